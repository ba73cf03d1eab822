// The pure parts of the tools: the chapters file, chapter spans, the metadata file FFmpeg
// reads, where the chapters file is looked for, and ffprobe's flat output.
#include "Chapters.h"
#include "ToolSupport.h"

#include <gtest/gtest.h>

namespace kestrova::tools {
namespace {

// One row of the parse table: the input, whether it must parse, the expected (start in
// milliseconds, title) pairs, and for a refusal a prefix the error text has to begin with.
struct ParseCase {
    const char* name;
    std::string text;
    bool ok;
    std::vector<std::pair<std::int64_t, std::string>> marks; // or the error's start
    std::string error = {};
};

TEST(ChaptersFile, ReadsTheLinesKestrovaWritesAndRefusesOthers)
{
    const std::vector<ParseCase> cases = {
        {"as written for three start times",
         "0:00:00.000 Chapter 1\r\n0:05:12.500 Chapter 2\r\n0:10:00.000",
         true,
         {{0, "Chapter 1"}, {312500, "Chapter 2"}, {600000, "Chapter 3"}}},
        {"start times without fraction keep their dot",
         "0:00:00. Chapter 1\r\n0:01:02. Chapter 2\r\n",
         true,
         {{0, "Chapter 1"}, {62000, "Chapter 2"}}},
        {"byte order mark, blank lines, tabs, LF only",
         "\xEF\xBB\xBF\n  00:00:01.25\tIntro\n\n1:00:00.0004 Ende \xC3\xBC\n",
         true,
         {{1250, "Intro"}, {3600000, "Ende \xC3\xBC"}}},
        {"fraction rounded to milliseconds, minutes and seconds only",
         "1:02.0625 A\n7 B\n",
         true,
         {{62063, "A"}, {7000, "B"}}},
        {"titles are taken as they are",
         "0:00:01 a = b; #c \"d\" $(touch x)\n",
         true,
         {{1000, "a = b; #c \"d\" $(touch x)"}}},
        {"empty file", "", true, {}},
        {"no time", "0:00:00.000 Chapter 1\r\nChapter 2\r\n", false, {}, "line 2 "},
        {"too many fields", "1:2:3:4 A\n", false, {}, "line 1 "},
        {"letters in the fraction", "0:00:01.5x A\n", false, {}, "line 1 "},
        {"negative", "-5 A\n", false, {}, "line 1 "},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto marks = ParseChaptersFile(c.text, error);
        // An assert here stops the row before `marks` is dereferenced when it holds no value.
        ASSERT_EQ(marks.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        // The sizes are checked first so that the indexing below stays in range.
        ASSERT_EQ(marks->size(), c.marks.size());
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ((*marks)[i].startMs, c.marks[i].first);
            EXPECT_EQ((*marks)[i].title, c.marks[i].second);
        }
    }
}

// Spans are sorted by start. When starts repeat, the first title is kept ("B" rather than "B2"). A
// start at or past the duration yields no span, and every span ends at the next start or at the
// duration; marks at 0, 1500 and 3000 with 3000 ms give [0,1500) and [1500,3000).
TEST(ChaptersFile, SpansAreOrderedUniqueAndEndWithTheFile)
{
    struct Case {
        const char* name;
        std::vector<ChapterMark> marks;
        std::int64_t durationMs;
        std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> spans;
    };
    const std::vector<Case> cases = {
        {"last start at the end is no chapter",
         {{0, "A"}, {1500, "B"}, {3000, "C"}},
         3000,
         {{0, 1500, "A"}, {1500, 3000, "B"}}},
        {"unordered and doubled starts",
         {{2000, "B"}, {0, "A"}, {2000, "B2"}},
         2500,
         {{0, 2000, "A"}, {2000, 2500, "B"}}},
        {"nothing before the end", {{5000, "A"}}, 3000, {}},
        {"first chapter need not start at zero", {{1000, "A"}}, 3000, {{1000, 3000, "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ChapterSpan> spans = ChapterSpans(c.marks, c.durationMs);
        ASSERT_EQ(spans.size(), c.spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_EQ(spans[i].startMs, std::get<0>(c.spans[i]));
            EXPECT_EQ(spans[i].endMs, std::get<1>(c.spans[i]));
            EXPECT_EQ(spans[i].title, std::get<2>(c.spans[i]));
        }
    }
}

// Starts are 0, interval seconds apart, for as long as they stay below the duration: 3001 ms still
// gets a start at 3000, 3000 ms does not. An interval of 0 gives no marks, and titles count from
// "Chapter 1".
TEST(ChaptersFile, IntervalMarksCoverTheFile)
{
    const struct {
        std::int64_t interval, durationMs;
        std::vector<std::int64_t> starts;
    } cases[] = {
        {1, 3000, {0, 1000, 2000}},
        {1, 3001, {0, 1000, 2000, 3000}},
        {300, 3000, {0}},
        {300, 900000, {0, 300000, 600000}},
        {0, 3000, {}},
    };
    for (const auto& c : cases) {
        const std::vector<ChapterMark> marks = IntervalChapters(c.interval, c.durationMs);
        ASSERT_EQ(marks.size(), c.starts.size()) << c.interval << " " << c.durationMs;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].startMs, c.starts[i]);
            EXPECT_EQ(marks[i].title, "Chapter " + std::to_string(i + 1));
        }
    }
}

// The characters '=', ';', '#', a backslash and a carriage return each get a backslash before them
// in the title line.
TEST(ChaptersFile, MetadataEscapesWhatFfmpegWouldRead)
{
    EXPECT_EQ(MetadataText({{0, 1500, "a=b;c#d\\e\rf"}, {1500, 3000, "Zwei \xC3\xBC"}}),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=a\\=b\\;c\\#d\\\\e\\\rf\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Zwei \xC3\xBC\n");
    // A trailing backslash would hide the line end from FFmpeg's reader: such a title goes
    // in an option, and the file keeps the lines apart.
    EXPECT_EQ(MetadataText({{0, 1500, "a\\\\"}}),
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=a\n");
    // A backslash inside the title needs no option; one at the end does.
    EXPECT_TRUE(TitleNeedsOption("a\\"));
    EXPECT_FALSE(TitleNeedsOption("a\\b"));
}

// The first candidate replaces the last extension of the file name with ".chapters.txt". A dot in
// a folder name or a leading dot does not count as an extension. The second candidate, formed by
// dropping the first ".mp4" anywhere in the path, appears only when it differs from the first,
// which is why "/v/Film.mp4" yields one entry.
TEST(ChaptersFile, IsLookedForNextToTheMediaFile)
{
    const struct {
        std::string media;
        std::vector<std::string> candidates;
    } cases[] = {
        {"/v/Film.mp4", {"/v/Film.chapters.txt"}},
        {"/v/a.b.mp4", {"/v/a.b.chapters.txt"}},
        // Kestrova removes the first occurrence of ".mp4" from the whole path.
        {"/v/x.mp4 y/Film.mp4", {"/v/x.mp4 y/Film.chapters.txt", "/v/x y/Film.mp4.chapters.txt"}},
        {"/v.d/Film", {"/v.d/Film.chapters.txt"}},
        {"/v/.hidden", {"/v/.hidden.chapters.txt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChaptersFileCandidates(c.media), c.candidates);
}

// Entries are grouped by their numeric index, so the entries of "stream.x" are dropped. CRLF
// endings are accepted, escaped quotes and "\$" lose their backslash, and lines without '=' are
// skipped.
TEST(ProbeOutput, FlatEntriesBecomeStreamsAndChapters)
{
    const MediaInfo info = ParseFlatProbe("streams.stream.0.codec_name=\"h264\"\n"
                                          "streams.stream.0.codec_type=\"video\"\n"
                                          "streams.stream.1.codec_type=\"audio\"\n"
                                          "streams.stream.1.codec_tag_string=\"mp4a\"\r\n"
                                          "streams.stream.x.codec_type=\"data\"\n"
                                          "chapters.chapter.0.start_time=\"1.500000\"\n"
                                          "chapters.chapter.0.tags.title=\"a \\\"b\\\" \\$(c)\"\n"
                                          "format.format_name=\"avi\"\n"
                                          "format.duration=\"3.040000\"\n"
                                          "garbage without equals sign\n");
    EXPECT_EQ(info.formatName, "avi");
    // The duration is parsed from the quoted text "3.040000" into seconds.
    EXPECT_DOUBLE_EQ(info.duration, 3.04);
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].codec, "h264");
    EXPECT_EQ(info.streams[1].tag, "mp4a");
    EXPECT_EQ(info.count("audio"), 1);
    ASSERT_EQ(info.chapters.size(), 1u);
    EXPECT_DOUBLE_EQ(info.chapters[0].start, 1.5);
    EXPECT_EQ(info.chapters[0].title, "a \"b\" $(c)");
}

} // namespace
} // namespace kestrova::tools
