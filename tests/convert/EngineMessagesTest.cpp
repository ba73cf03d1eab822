#include "convert/EngineMessages.h"

#include <gtest/gtest.h>

using namespace kestrova;

TEST(EngineMessages, KeepsWhatTheEngineSaidBesidesProgress)
{
    EngineMessages m;
    EXPECT_EQ(m.summary(), "");
    m.add("MEncoder 1.5-12.2.0 (C) 2000-2022 MPlayer Team", true);
    m.add("Pos:   1.0s     30f ( 50%) 30.00fps Trem:   0min   0mb  A-V:0.000 [1000:128]", true);
    m.add("frame=   30 fps=0.0 q=2.0 size=  100kB time=00:00:01.00 bitrate= 800kbits/s", true);
    m.add("   ", true);
    // A line written in pieces arrives as growing snapshots: it is kept once, whole.
    m.add("Error writing", true);
    m.add("Error writing file: No space left", false);
    m.add("Error writing file: No space left on device", false);
    m.add("Exiting... (End of file)", true);
    EXPECT_EQ(m.lines(), (QStringList{"MEncoder 1.5-12.2.0 (C) 2000-2022 MPlayer Team",
                                      "Error writing file: No space left on device",
                                      "Exiting... (End of file)"}));
    // The line that says what went wrong wins over the last one.
    EXPECT_EQ(m.summary(), "Error writing file: No space left on device");

    m.clear();
    m.add("Opening video decoder", true);
    m.add("Video stream is mandatory!", true);
    EXPECT_EQ(m.summary(), "Video stream is mandatory!");

    // The encoder's verdict comes last and names the cause, over FFmpeg's words before it.
    m.clear();
    m.add("Cannot determine format of input stream 0:0 after EOF", true);
    m.add("Error marking filters as finished", true);
    m.add("Kestrova encoder: No usable output: the source has no picture frame", true);
    EXPECT_EQ(m.summary(), "Kestrova encoder: No usable output: the source has no picture frame");
}

TEST(EngineMessages, KeepsOnlyTheLastLines)
{
    EngineMessages m;
    for (int i = 0; i < 100; ++i)
        m.add(QString("line %1").arg(i), true);
    ASSERT_EQ(m.lines().size(), EngineMessages::Kept);
    EXPECT_EQ(m.lines().first(), QString("line %1").arg(100 - EngineMessages::Kept));
    EXPECT_EQ(m.summary(), "line 99");
}
