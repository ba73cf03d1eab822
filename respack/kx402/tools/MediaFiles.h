#pragma once

// Just enough of the MP4 and AVI file structures to tell how a file is laid out.

#include <cstdint>
#include <string>

namespace kestrova::tools {

struct Mp4Layout {
    bool readable = false;  // a sequence of boxes that fills the file, with ftyp, moov, mdat
    std::string majorBrand; // from the ftyp box, e.g. "isom", "MSNV", "M4V "
    bool moovFirst = false; // the index comes before the media data (streaming layout)
};

Mp4Layout ReadMp4Layout(const std::string& path);

// The FFmpeg muxer that writes files of this major brand ("psp", "ipod", "mov", "3gp", "3g2"
// or "mp4"), so that a rewritten file keeps the flavour the device asked for.
std::string MuxerForBrand(const std::string& majorBrand);

struct AviLayout {
    bool readable = false;      // RIFF chunks that fill the file, the first one "AVI "
    int riffChunks = 0;         // "AVI " plus any OpenDML "AVIX" continuations
    bool hasHeaderList = false; // LIST hdrl
    bool hasMovieList = false;  // LIST movi
    bool hasIndex = false;      // idx1 in the first RIFF chunk
    bool openDml = false;       // OpenDML structures (indx, odml list, AVIX)
    std::uint64_t size = 0;
};

AviLayout ReadAviLayout(const std::string& path);

} // namespace kestrova::tools
