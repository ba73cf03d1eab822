#include "base/LineAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using kestrova::LineAssembler;

namespace {

using Reports = std::vector<std::pair<std::string, bool>>;

struct Case {
    const char* name;
    std::vector<std::string> pieces;
    Reports expected; // every report, the final one when the pipe closes included
};

Reports run(const std::vector<std::string>& pieces)
{
    Reports got;
    LineAssembler assembler(
        [&](const QByteArray& line, bool flag) { got.emplace_back(line.toStdString(), flag); });
    for (const std::string& p : pieces)
        assembler.feed(p.data(), qsizetype(p.size()));
    assembler.finish();
    return got;
}

std::string xs(size_t n)
{
    return std::string(n, 'x');
}

// clang-format off
const std::vector<Case> kCases{
    {"one line", {"abc\n"},
     {{"abc", true}, {"", true}, {"", false}}},
    {"several lines in one piece", {"a\nb\nc"},
     {{"a", true}, {"b", true}, {"c", true}, {"c", false}}},
    {"line split across pieces", {"abc", "def\n"},
     {{"abc", true}, {"abcdef", false}, {"", true}, {"", false}}},
    {"rewrite keeps the tail of the longer text", {"0123456789\r", "abcdefghi"},
     {{"0123456789", true}, {"abcdefghi9", false}, {"abcdefghi9", false}}},
    {"carriage return within a piece", {"long line\rshort\n"},
     {{"shortline", true}, {"", true}, {"", false}}},
    {"CR LF ends a line", {"abc\r\n"},
     {{"abc", true}, {"", true}, {"", false}}},
    {"line feed in a piece of its own", {"50%\r", "\n"},
     {{"50%", true}, {"50%", false}, {"", true}, {"", false}}},
    {"NUL and bell are blanks, tab is eight", {std::string("a\0b\ac\td\n", 8)},
     {{"a b c        d", true}, {"", true}, {"", false}}},
    {"backspace moves left and erases nothing", {"abc\b\bX\n"},
     {{"aXc", true}, {"", true}, {"", false}}},
    {"backspace stops at column 0", {"\b\b\bab\n"},
     {{"ab", true}, {"", true}, {"", false}}},
    {"no final line feed", {"tail"},
     {{"tail", true}, {"tail", false}}},
    {"line longer than a piece", {xs(1024), xs(500) + "\n"},
     {{xs(1024), true}, {xs(1524), false}, {"", true}, {"", false}}},
    {"progress line rewritten many times", {"Pos: 1.0s\r", "Pos: 2.0s\r", "Pos: 10.0s\r", "Pos: 9s"},
     {{"Pos: 1.0s", true}, {"Pos: 2.0s", false}, {"Pos: 10.0s", false}, {"Pos: 9s.0s", false},
      {"Pos: 9s.0s", false}}},
    {"empty output", {},
     {{"", true}}},
};
// clang-format on

} // namespace

TEST(LineAssembler, ReportsSnapshotsAtLineFeedsAndPieceEnds)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.pieces), c.expected);
    }
}

// Lines completed by a line feed: a report is one exactly when the next report starts a
// new line.
std::vector<std::string> completedLines(const Reports& reports)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i + 1 < reports.size(); ++i)
        if (reports[i + 1].second) lines.push_back(reports[i].first);
    return lines;
}

TEST(LineAssembler, PieceBoundariesChangeNoCompletedLine)
{
    const std::string stream = "frame=  1 fps=0.0\rframe= 12 fps=11\r\nDuration: 00:00:03.00\n"
                               "a\tb\b\bc\r\nlast";
    const std::vector<std::string> expected{"frame= 12 fps=110", "Duration: 00:00:03.00",
                                            "a" + std::string(7, ' ') + "cb"};
    EXPECT_EQ(completedLines(run({stream})), expected);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        for (size_t cut2 = cut + 1; cut2 <= stream.size(); cut2 += 7) {
            const Reports got =
                run({stream.substr(0, cut), stream.substr(cut, cut2 - cut), stream.substr(cut2)});
            EXPECT_EQ(completedLines(got), expected) << "cuts at " << cut << ", " << cut2;
            EXPECT_EQ(got.back(), std::make_pair(std::string("last"), false));
        }
    }
}
