#pragma once

// The chapter marks of "mp4chaps.exe": read from the chapters file that Kestrova writes next
// to an output, or made at a fixed interval, and handed to FFmpeg as a metadata file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::tools {

struct ChapterMark {
    std::int64_t startMs = 0;
    std::string title;
};

// The chapters file: one chapter a line, "<start> <title>", the start as [[H:]M:]S[.fraction]
// (a trailing "." without fraction is allowed), the title optional. Blank lines are skipped,
// a UTF-8 byte order mark and CR LF line ends are accepted. A chapter without title is
// called "Chapter <n>" after its line. Without a value, `error` names the first line that
// cannot be read.
std::optional<std::vector<ChapterMark>> ParseChaptersFile(std::string_view text,
                                                          std::string& error);

// "Chapter 1", "Chapter 2", ... at 0, interval, 2 x interval, ... before the end.
std::vector<ChapterMark> IntervalChapters(std::int64_t intervalSeconds, std::int64_t durationMs);

// The marks as they end up in the file: in time order, one per start time, only those that
// start before the end; each runs until the next one starts, the last until the end.
struct ChapterSpan {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::string title;
};
std::vector<ChapterSpan> ChapterSpans(std::vector<ChapterMark> marks, std::int64_t durationMs);

// FFmpeg's metadata file ("ffmetadata") holding these chapters.
std::string MetadataText(const std::vector<ChapterSpan>& spans);
// True for a title that the metadata file cannot carry (one ending in a backslash): it is
// given to FFmpeg as a command-line option of its own ("-metadata:c:<n>").
bool TitleNeedsOption(const std::string& title);

// Where the chapters file of `mediaPath` may be, in the order to look: the path without its
// extension plus ".chapters.txt", then the name Kestrova composes (the first occurrence of
// "." + extension removed from the whole path) when that differs.
std::vector<std::string> ChaptersFileCandidates(const std::string& mediaPath);

} // namespace kestrova::tools
