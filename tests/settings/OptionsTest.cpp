/*
 * Tests the options store: defaults, clamping of numbers, ignoring bad indexes, change signals
 * only on real changes, and errors on wrong names or types.
 */
#include "settings/Options.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(Options, DefaultsRangesAndChangeSignals)
{
    Options options;
    EXPECT_EQ(options.index("prioritybox1"), 1);
    EXPECT_EQ(options.choiceText("prioritybox1"), "NORMAL");
    EXPECT_FALSE(options.checked("savestatus"));

    QSignalSpy changed(&options, &Options::changed);
    // Numbers clamp to 1..32 here instead of being refused.
    options.setNumber("corecount", 0); // spin boxes clamp to their range
    EXPECT_EQ(options.number("corecount"), 1);
    options.setNumber("corecount", 99);
    EXPECT_EQ(options.number("corecount"), 32);
    options.setIndex("prioritybox1", 7); // out of range: ignored
    EXPECT_EQ(options.index("prioritybox1"), 1);
    options.setChecked("savestatus", true);
    options.setChecked("savestatus", true); // no change, no signal
    // Two signals in all, the last naming savestatus; the repeated setChecked adds none.
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.last().first().toString(), "savestatus");

    EXPECT_THROW(options.checked("no such option"), std::logic_error);
    // corecount is a number, so asking it as a check throws like an unknown name.
    EXPECT_THROW(options.checked("corecount"), std::logic_error);
    options.resetToDefaults();
    EXPECT_FALSE(options.checked("savestatus"));
}
