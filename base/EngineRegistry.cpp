#include "base/EngineRegistry.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kestrova {

namespace {

using F = EngineFamily;
using P = EnginePack;

// clang-format off
constexpr std::array kEngines{
    EngineInfo{"ffmpeg.exe",         F::Ffmpeg,  P::Kx401, "conversions, crop and thumbnails",   3, false},
    EngineInfo{"ffmpeg2.exe",        F::Ffmpeg,  P::Kx401, "conversions, crop and thumbnails",   4, false},
    EngineInfo{"mplayer.exe",        F::Player,  P::Kx401, "identification, disc scanning, preview", 8, true},
    EngineInfo{"mplayer2.exe",       F::Player,  P::Kx401, "identification, disc scanning, preview", 9, true},
    EngineInfo{"mplayer3.exe",       F::Player,  P::Kx401, "identification, disc scanning, preview", 10, true},
    EngineInfo{"mencoder.exe",       F::Encoder, P::Kx401, "conversions",                        12, false},
    EngineInfo{"mencoder2.exe",      F::Encoder, P::Kx401, "conversions",                        13, false},
    EngineInfo{"mencoder3.exe",      F::Encoder, P::Kx401, "conversions",                        14, false},
    // Runs beside the player during identification and ends with it, never by name.
    EngineInfo{"ffprobe.exe",        F::Tool,    P::Kx401, "identification: stream facts",       0, false},
    // Used when present in EngineFolder; no pack carries them.
    EngineInfo{"mplayer4.exe",       F::Player,  P::None,  "as its siblings",                    11, true},
    EngineInfo{"mencoder4.exe",      F::Encoder, P::None,  "as its siblings",                    15, false},
    EngineInfo{"mkvmerge.exe",       F::Tool,    P::Kx402, "MKV fix",                            1, false},
    EngineInfo{"mp4box.exe",         F::Tool,    P::Kx402, "compatibility fix",                  7, false},
    EngineInfo{"faststart.exe",      F::Tool,    P::Kx402, "fast-start fix",                     2, false},
    EngineInfo{"mp4chaps.exe",       F::Tool,    P::Kx402, "chapters",                           0, false},
    EngineInfo{"fuzemux.exe",        F::Tool,    P::Kx402, "joining",                            0, false},
    EngineInfo{"AtomicParseley.exe", F::Tool,    P::Kx402, "cover art in MP4 files",             0, false},
    EngineInfo{"tivo.exe",           F::Tool,    P::Kx403, "TiVo decoding",                      6, false},
    EngineInfo{"qmscript.exe",       F::Script,  P::None,  "script-driven conversions",          5, false},
};
// clang-format on

} // namespace

std::span<const EngineInfo> EngineRegistry()
{
    return kEngines;
}

const EngineInfo* FindEngine(const QString& fileName)
{
    for (const EngineInfo& e : kEngines)
        if (fileName.compare(QLatin1String(e.fileName), Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

QStringList KillAllEnginesOrder()
{
    std::vector<const EngineInfo*> killed;
    for (const EngineInfo& e : kEngines)
        if (e.killAllOrder > 0) killed.push_back(&e);
    std::sort(killed.begin(), killed.end(),
              [](auto* a, auto* b) { return a->killAllOrder < b->killAllOrder; });
    QStringList names;
    for (const EngineInfo* e : killed)
        names << QLatin1String(e->fileName);
    return names;
}

QStringList KillPlayersOrder()
{
    QStringList names;
    for (const EngineInfo& e : kEngines)
        if (e.killPlayers) names << QLatin1String(e.fileName);
    return names;
}

} // namespace kestrova
