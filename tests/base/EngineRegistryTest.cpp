#include "base/EngineRegistry.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(EngineRegistry, KillListsFollowTheirOrder)
{
    EXPECT_EQ(KillAllEnginesOrder(),
              QStringList({"mkvmerge.exe", "faststart.exe", "ffmpeg.exe", "ffmpeg2.exe",
                           "qmscript.exe", "tivo.exe", "mp4box.exe", "mplayer.exe", "mplayer2.exe",
                           "mplayer3.exe", "mplayer4.exe", "mencoder.exe", "mencoder2.exe",
                           "mencoder3.exe", "mencoder4.exe"}));
    EXPECT_EQ(KillPlayersOrder(),
              QStringList({"mplayer.exe", "mplayer2.exe", "mplayer3.exe", "mplayer4.exe"}));
}

TEST(EngineRegistry, LooksUpWithoutRegardToCase)
{
    ASSERT_NE(FindEngine("MENCODER3.EXE"), nullptr);
    EXPECT_EQ(FindEngine("mencoder3.exe")->family, EngineFamily::Encoder);
    EXPECT_EQ(FindEngine("AtomicParseley.exe")->pack, EnginePack::Kx402);
    EXPECT_EQ(FindEngine("tivo.exe")->pack, EnginePack::Kx403);
    EXPECT_EQ(FindEngine("mplayer4.exe")->pack, EnginePack::None);
    EXPECT_EQ(FindEngine("bash"), nullptr);
}
