#pragma once

#include <string>
#include <vector>

namespace kestrova::encoder {

// The levels of MPEG-4 Visual (Part 2) that an encoding signals in its header. FFmpeg's MPEG-4
// encoder writes level 1 unless told otherwise, so every output claimed "Simple Profile level
// 1" (176x144 at 64 kbit/s), whatever its size; players that check the level refuse it.

// One level of the compiled-in table (mpeg4-levels.tsv).
struct Mpeg4Level {
    bool advancedSimple = false; // a level of the Advanced Simple profile, else of Simple
    std::string name;            // "4a"
    int code = 0;                // the level as the encoder writes it: FFmpeg's "level"
    long macroblocksPerSecond = 0;
    long macroblocksPerFrame = 0;
    long kbps = 0;
};

// The table's text, one level a line: profile (SP or ASP) TAB name TAB code TAB macroblocks
// per second TAB macroblocks per frame TAB kbit/s; lines starting with "#" are comments.
extern const char* const Mpeg4LevelData;

// The levels, lowest first within each profile.
const std::vector<Mpeg4Level>& mpeg4Levels();

// What a level must hold. A value of 0 is not known and not checked.
struct Mpeg4Stream {
    bool advancedSimple = false;
    long width = 0; // the encoded picture in pixels, rounded up to whole macroblocks
    long height = 0;
    double frameRate = 0;
    double kbps = 0; // the larger of the bit rate and the maximum rate
};

bool mpeg4LevelHolds(const Mpeg4Level& level, const Mpeg4Stream& stream);

// The lowest level of the stream's profile that holds it; the highest of the profile when none
// does. Null only when the table is empty.
const Mpeg4Level* fittingMpeg4Level(const Mpeg4Stream& stream);

} // namespace kestrova::encoder
