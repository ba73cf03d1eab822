/*
 * Parses the compiled-in tab-separated level table once into a vector, then checks or picks levels
 * for a stream by counting its picture in 16x16 macroblocks. mpeg4LevelHolds compares macroblocks
 * per frame, per second and the bit rate against one level, skipping any stream value of 0.
 * fittingMpeg4Level relies on the table's order and returns the first level of the stream's
 * profile that holds it, or else the profile's last level seen.
 */
#include "Mpeg4Level.h"

#include <cstdlib>
#include <sstream>

namespace kestrova::encoder {

namespace {

std::vector<Mpeg4Level> readLevels()
{
    std::vector<Mpeg4Level> levels;
    std::istringstream in(Mpeg4LevelData);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        // Lines without exactly six fields or with an unknown profile are dropped silently; a
        // non-numeric number field becomes 0.
        if (f.size() != 6 || (f[0] != "SP" && f[0] != "ASP")) continue;
        levels.push_back({f[0] == "ASP", f[1], std::atoi(f[2].c_str()), std::atol(f[3].c_str()),
                          std::atol(f[4].c_str()), std::atol(f[5].c_str())});
    }
    return levels;
}

long macroblocks(long pixels)
{
    // Rounds up to whole macroblocks: 720 gives 45, 721 gives 46.
    return (pixels + 15) / 16;
}

} // namespace

const std::vector<Mpeg4Level>& mpeg4Levels()
{
    // Parsed on the first call only; every later call returns the same vector.
    static const std::vector<Mpeg4Level> levels = readLevels();
    return levels;
}

bool mpeg4LevelHolds(const Mpeg4Level& level, const Mpeg4Stream& s)
{
    const long frame = macroblocks(s.width) * macroblocks(s.height);
    if (level.advancedSimple != s.advancedSimple || frame > level.macroblocksPerFrame) return false;
    // Example: 1280x720 is 80*45 = 3600 macroblocks, 108000 a second at 30 fps; the 1e-6 lets a
    // value exactly at the limit pass.
    if (s.frameRate > 0 && double(frame) * s.frameRate > double(level.macroblocksPerSecond) + 1e-6)
        return false;
    return !(s.kbps > 0 && s.kbps > double(level.kbps) + 1e-6);
}

const Mpeg4Level* fittingMpeg4Level(const Mpeg4Stream& stream)
{
    const Mpeg4Level* highest = nullptr;
    for (const Mpeg4Level& level : mpeg4Levels()) {
        if (level.advancedSimple != stream.advancedSimple) continue;
        if (mpeg4LevelHolds(level, stream)) return &level;
        highest = &level;
    }
    return highest;
}

} // namespace kestrova::encoder
