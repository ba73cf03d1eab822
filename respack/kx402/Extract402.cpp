// Resource pack kx402: tools for post-processing and the black picture.
#include "respack/PackWriter.h"

// Each KX_INCBIN line provides the kx_<name>_begin and kx_<name>_end pointers used in kPayloads
// below.
KX_INCBIN(atomicparsley, KX_ATOMICPARSLEY);
KX_INCBIN(black, KX_BLACK);
KX_INCBIN(faststart, KX_FASTSTART);
KX_INCBIN(fuzemux, KX_FUZEMUX);
KX_INCBIN(mkvmerge, KX_MKVMERGE);
KX_INCBIN(mp4box, KX_MP4BOX);
KX_INCBIN(mp4chaps, KX_MP4CHAPS);

namespace {

using kestrova::packs::Payload;

// Pairs each payload's name with its byte range; the names are used as they stand.
const Payload kPayloads[] = {
    {"AtomicParseley", kx_atomicparsley_begin, kx_atomicparsley_end},
    {"black", kx_black_begin, kx_black_end},
    {"faststart", kx_faststart_begin, kx_faststart_end},
    {"fuzemux", kx_fuzemux_begin, kx_fuzemux_end},
    {"mkvmerge", kx_mkvmerge_begin, kx_mkvmerge_end},
    {"mp4box", kx_mp4box_begin, kx_mp4box_end},
    {"mp4chaps", kx_mp4chaps_begin, kx_mp4chaps_end},
};

} // namespace

// Exported with C linkage and default visibility so the function can be found by its plain name.
// It returns whatever ExtractPack returns for this pack and its version.
extern "C" __attribute__((visibility("default"))) const char* Extract402(const char* destination)
{
    using namespace kestrova::packs;
    return ExtractPack(destination, Kx402, kPayloads, Kx402Version);
}
