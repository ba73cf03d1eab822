// Resource pack kx401: the player, encoder and ffmpeg engines, and the stream reader.
#include "respack/PackWriter.h"

// Each engine's bytes lie between kx_NAME_begin and kx_NAME_end; the zero byte the macro adds sits
// after the end label, so it is not part of the payload.
KX_INCBIN(ffmpeg, KX_FFMPEG);
KX_INCBIN(mplayer, KX_MPLAYER);
KX_INCBIN(mencoder, KX_MENCODER);
KX_INCBIN(ffprobe, KX_FFPROBE);

namespace {

using kestrova::packs::Payload;

// Several resource names share one embedded engine, so table entries asking for any of them get
// the same bytes.
const Payload kPayloads[] = {
    {"ffmpeg", kx_ffmpeg_begin, kx_ffmpeg_end},
    {"ffmpeg2", kx_ffmpeg_begin, kx_ffmpeg_end},
    {"mplayer", kx_mplayer_begin, kx_mplayer_end},
    {"mplayer2", kx_mplayer_begin, kx_mplayer_end},
    {"mplayer3", kx_mplayer_begin, kx_mplayer_end},
    {"mencoder", kx_mencoder_begin, kx_mencoder_end},
    {"mencoder2", kx_mencoder_begin, kx_mencoder_end},
    {"mencoder3", kx_mencoder_begin, kx_mencoder_end},
    {"ffprobe", kx_ffprobe_begin, kx_ffprobe_end},
};

} // namespace

// C linkage and default visibility export this under its plain, unmangled name.
extern "C" __attribute__((visibility("default"))) const char* Extract401(const char* destination)
{
    using namespace kestrova::packs;
    // The result is ExtractPack's: the pack version on success, or nullptr with errno set.
    return ExtractPack(destination, Kx401, kPayloads, Kx401Version);
}
