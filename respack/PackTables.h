#pragma once

// The payload tables of the three resource packs, shared by the packs (which write the
// files) and the program (which checks whether a pack has anything to write).
//
// Targets are relative to the engine folder. The Windows packs also carried runtime and
// codec libraries (pthreadGC2, qtmlClient, QuickTime, regex2, wma9dmod, wmv9dmod, wmvadvd,
// wvc1dmod, zlib1, drv33260, drv43260, libiconv-2, libintl-8, magic1, pncrt) and Windows
// scripts (freespace.js, toipod.js) with a licence archive: on Linux the distribution's
// decoders and libraries cover all of that, so those entries are not listed here. The
// sub-folders are lower case ("codecs/", "mplayer/"), as every command line names them.

#include <array>
#include <cstddef>

namespace kestrova::packs {

struct PackEntry {
    const char* resource; // payload name inside the pack; one payload may feed several targets
    const char* target;   // path below the engine folder
};

inline constexpr const char* Kx401Version = "kx401.dll v4.6.0.1";
inline constexpr const char* Kx402Version = "kx402.dll v4.6.0.1";
inline constexpr const char* Kx403Version = "kx403.dll v4.6.0.1";

// Players, encoders and ffmpeg builds, and the stream reader that identification runs beside
// the player (an addition of this platform: the player misses rotation, variable frame rates,
// interlacing and the audio streams of most containers).
inline constexpr std::array<PackEntry, 9> Kx401{{
    {"ffmpeg", "ffmpeg.exe"},
    {"mplayer", "mplayer.exe"},
    {"mencoder", "mencoder.exe"},
    {"ffmpeg2", "ffmpeg2.exe"},
    {"mplayer2", "mplayer2.exe"},
    {"mencoder2", "mencoder2.exe"},
    {"mplayer3", "mplayer3.exe"},
    {"mencoder3", "mencoder3.exe"},
    {"ffprobe", "ffprobe.exe"},
}};

// Tools for post-processing, and the black picture behind audio-only sources.
inline constexpr std::array<PackEntry, 7> Kx402{{
    {"AtomicParseley", "AtomicParseley.exe"},
    {"black", "black.jpg"},
    {"faststart", "faststart.exe"},
    {"fuzemux", "fuzemux.exe"},
    {"mkvmerge", "mkvmerge.exe"},
    {"mp4box", "mp4box.exe"},
    {"mp4chaps", "mp4chaps.exe"},
}};

// Support files: the subtitle font and the TiVo decoder.
inline constexpr std::array<PackEntry, 2> Kx403{{
    {"subfont", "mplayer/subfont.ttf"},
    {"tivo", "tivo.exe"},
}};

// Sub-folders of the engine folder that the caller creates before extracting.
inline constexpr std::array<const char*, 2> EngineSubFolders{"codecs", "mplayer"};

} // namespace kestrova::packs
