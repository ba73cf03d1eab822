#pragma once

#include <QString>
#include <QStringList>
#include <span>

namespace kestrova {

// Which resource pack unpacks an engine into EngineFolder.
enum class EnginePack { None, Kx401, Kx402, Kx403 };

enum class EngineFamily { Player, Encoder, Ffmpeg, Tool, Script };

// One engine executable. Every engine is started from EngineFolder by a quoted full path
// under this file name (".exe" kept so that every command rule stays literal).
struct EngineInfo {
    const char* fileName;
    EngineFamily family;
    EnginePack pack;
    const char* startedFor;
    int killAllOrder; // position in KillAllEngines, 0 when KillAllEngines leaves it alone
    bool killPlayers; // ended by KillPlayers
};

// The registry: one table every part of the program uses.
std::span<const EngineInfo> EngineRegistry();

// Looks an executable up by file name (without regard to case); nullptr when unknown.
const EngineInfo* FindEngine(const QString& fileName);

// File names KillAllEngines ends, in its order.
QStringList KillAllEnginesOrder();

// File names KillPlayers ends, in its order.
QStringList KillPlayersOrder();

} // namespace kestrova
