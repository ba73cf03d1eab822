#include "base/NumberText.h"
#include "support/TestHome.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestrova;

namespace {

// A locale with "," as its decimal point is in force for the length of a test.
class CommaLocale {
public:
    CommaLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~CommaLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

TEST(NumberText, ParseNumberReadsEngineNumbersWhateverTheLocale)
{
    CommaLocale german;
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"23,976", 23.976},  {"23.976", 23.976},
        {" 25 ", 25},        {"-2.5", -2.5},
        {"1e3", 1000},       {"12345678901", 12345678901.0},
        {"123456789012", 0}, {"", 0},
        {"abc", 0},          {"1,5,5", 0},
        {"1,000", 1},        {"ID_LENGTH2", 2},
        {"ID_LENGTH=2", 0},  {"inf", 0},
        {"nan", 0},          {"12 34", 0},
        {"0x10", 0},         {"5423.52", 5423.52},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.expected) << c.text;
}

TEST(NumberText, ParseIntegerAcceptsOnlyShortWholeNumbers)
{
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"480", 480},
        {" 720 ", 720},
        {"480.0", 0},
        {"", 0},
        {"   ", 0},
        {"12345678", 12345678},
        {"123456789", 0},
        {"-5", -5},
        {"0x10", 0},
        {"1,000", 0},
        {"ID_VIDEO_HEIGHT480", 480},
        {"ID_VIDEO_HEIGHT=480", 0},
        {"853x480", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.expected) << c.text;
}

TEST(NumberText, RoundingTakesHalvesToTheEvenNeighbour)
{
    const struct {
        double value;
        qint64 expected;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {3.5, 4},
                 {2.4, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {5423.52, 5424},
                 {1e300, 1000000000000000},
                 {-1e300, -1000000000000000},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(NumberText, ClockTexts)
{
    const struct {
        double seconds;
        const char* expected;
    } clocks[] = {{3909, "1:05:09"},     {0, "0:00:00"},
                  {-5, "0:00:00"},       {59.5, "0:01:00"},
                  {58.5, "0:00:58"},     {5423.52, "1:30:24"},
                  {360000, "100:00:00"}, {1e300, "277777777777:46:40"}};
    for (const auto& c : clocks)
        EXPECT_EQ(FormatClock(c.seconds), c.expected) << c.seconds;

    const struct {
        double milliseconds;
        const char* expected;
    } precise[] = {
        {297130, "0:04:57.130"}, {0, "0:00:00.000"},
        {-1, "0:00:00.000"},     {999.9, "0:00:00.999"},
        {1500, "0:00:01.500"},   {3723004, "1:02:03.004"},
        {541000, "0:09:01.000"}, {std::numeric_limits<double>::quiet_NaN(), "0:00:00.000"}};
    for (const auto& c : precise)
        EXPECT_EQ(FormatClockMs(c.milliseconds), c.expected) << c.milliseconds;
}

TEST(NumberText, ClockToSecondsDropsOrKeepsTheFraction)
{
    const struct {
        const char* text;
        const char* whole;
        const char* withFraction;
    } cases[] = {
        {"01:02:03", "3723", "3723"},
        {"00:01:23.45", "83", "83.45"},
        {"00:01:23,45", "83", "83.45"},
        {"0:01:23.450", "83", "83.450"},
        {" 1:00:00.5 ", "3600", "3600.5"},
        {"1:30", "90", "90"},
        {"N/A", "0", "0"},
        {"", "0", "0"},
        {"xx:01:00", "60", "60"},
        {"100:00:00.00", "360000", "360000.00"},
        {"999999999999999:00:00", "0", "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockToSeconds(c.text), c.whole) << c.text;
        EXPECT_EQ(ClockToSecondsFraction(c.text), c.withFraction) << c.text;
    }
}

TEST(NumberText, StatusLinePositions)
{
    const struct {
        const char* line;
        int playback;
        double conversion;
    } cases[] = {
        {"A:  12.3 V:  12.4 A-V:  0.100", 12, 6},
        {"A:   1.2 V:   1.3 A-V: -0.100 ct: 0.000", 1, 0},
        {"V:   7.6   0/  0 ??% ??% ??,?% 0 0", 8, 2},
        {"A:  20.5 V:   3.0 A-V: 17.500", 20, 14},
        {"A: 100.0 V: 250.7 A-V: -150.7", 251, 245},
        {"A:  42.0 (42.0) of 120.0 (02:00.0)  0.1% ", 42, 36},
        {"Pos:   3.0s     75f ( 2%)", 0, 0},
        {"", 0, 0},
        {"A: 99999999999999999999 V: x.y", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaybackPosition(c.line), c.playback) << c.line;
        QString last;
        EXPECT_DOUBLE_EQ(ConversionPosition(c.line, &last), c.conversion) << c.line;
        EXPECT_EQ(last, c.line);
    }
}
