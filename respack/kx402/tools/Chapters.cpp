/*
 * Turns chapter marks into FFmpeg's metadata text. Marks come either from a chapters file, parsed
 * line by line into start times in milliseconds and titles, or from a fixed interval. ChapterSpans
 * then sorts them, drops duplicates and marks past the end, and gives each its end time before
 * MetadataText writes them out. Titles ending in a backslash lose that backslash in the text, and
 * TitleNeedsOption picks them out so they can be passed another way.
 */
#include "Chapters.h"

#include <algorithm>

namespace kestrova::tools {

namespace {

// Leaves out '\n', because lines are split on it first; '\r' is included so CR LF line ends trim
// away.
constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view Trim(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

bool AllDigits(std::string_view text)
{
    // The nine-digit cap keeps stoll in range and the arithmetic well inside int64. Even three
    // fields of 999999999 give about 999999999 × 3661 × 1000, roughly 3.7e15 ms.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// [[H:]M:]S[.fraction] in milliseconds.
std::optional<std::int64_t> ParseStart(std::string_view text)
{
    // Example: "1:02:03.4567" gives fields 1, 2 and 3, so 3723 s or 3723000 ms. The fraction "456"
    // adds 456 ms, and its fourth digit 7 rounds up to 3723457. "5." gives 5000. ".5" fails,
    // because the field before the dot is empty.
    std::string_view fraction;
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (!fraction.empty() && !AllDigits(fraction)) return std::nullopt;
    }
    std::int64_t seconds = 0;
    int fields = 0;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::string_view field = text.substr(0, colon);
        // An empty field, as in "1::2" or a trailing colon, fails; so does a fourth field.
        if (!AllDigits(field) || ++fields > 3) return std::nullopt;
        seconds = seconds * 60 + std::stoll(std::string(field));
        if (colon == std::string_view::npos) break;
        text = text.substr(colon + 1);
    }
    std::int64_t ms = seconds * 1000;
    if (!fraction.empty()) {
        // Pads or cuts the fraction to exactly three digits: "5" becomes "500" (500 ms), and
        // "4567" becomes "456".
        const std::string digits = std::string(fraction.substr(0, 3)) +
                                   std::string(3 - std::min<std::size_t>(3, fraction.size()), '0');
        ms += std::stoll(digits);
        // Rounds half up on the fourth digit only; later digits are ignored.
        if (fraction.size() > 3 && fraction[3] >= '5') ++ms;
    }
    return ms;
}

// ffmetadata values escape '=', ';', '#', '\' and line breaks with a backslash. FFmpeg's
// reader takes an escaped backslash at the end of a value for an escaped line break, so
// trailing backslashes are left out here (see TitleNeedsOption).
std::string EscapeMetadata(std::string_view text)
{
    // Every trailing backslash is dropped, not just one.
    while (!text.empty() && text.back() == '\\')
        text.remove_suffix(1);
    std::string escaped;
    for (char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::optional<std::vector<ChapterMark>> ParseChaptersFile(std::string_view text, std::string& error)
{
    // Skips the UTF-8 byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<ChapterMark> marks;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without '\n' ends the loop. Blank lines still count toward the line number
        // used in errors.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty()) continue;

        // The start runs up to the first blank; the rest of the line, trimmed, is the title.
        const std::size_t blank = line.find_first_of(kBlanks);
        const std::optional<std::int64_t> start = ParseStart(line.substr(0, blank));
        if (!start) {
            error = "line " + std::to_string(lineNumber) + " does not start with a time: \"" +
                    std::string(line) + "\"";
            return std::nullopt;
        }
        std::string title(blank == std::string_view::npos ? std::string_view()
                                                          : Trim(line.substr(blank)));
        // The number is the chapter's position among the chapters read so far, so blank lines do
        // not shift it.
        if (title.empty()) title = "Chapter " + std::to_string(marks.size() + 1);
        marks.push_back({*start, std::move(title)});
    }
    return marks;
}

std::vector<ChapterMark> IntervalChapters(std::int64_t intervalSeconds, std::int64_t durationMs)
{
    std::vector<ChapterMark> marks;
    if (intervalSeconds <= 0) return marks;
    const std::int64_t step = intervalSeconds * 1000;
    // The start == 0 test guarantees one chapter even when durationMs is zero or negative.
    // Example: an interval of 300 s over 900000 ms gives starts 0, 300000 and 600000.
    for (std::int64_t start = 0; start == 0 || start < durationMs; start += step)
        marks.push_back({start, "Chapter " + std::to_string(marks.size() + 1)});
    return marks;
}

std::vector<ChapterSpan> ChapterSpans(std::vector<ChapterMark> marks, std::int64_t durationMs)
{
    // Stable, so marks with equal starts keep file order, and the first one's title is the one
    // kept below.
    std::stable_sort(marks.begin(), marks.end(), [](const ChapterMark& a, const ChapterMark& b) {
        return a.startMs < b.startMs;
    });
    std::vector<ChapterSpan> spans;
    for (ChapterMark& mark : marks) {
        // Sorted by start, so every later mark also starts at or after the end.
        if (mark.startMs >= durationMs) break;
        if (!spans.empty() && spans.back().startMs == mark.startMs) continue;
        // The previous span ends where this one starts; the last span keeps durationMs as its end.
        if (!spans.empty()) spans.back().endMs = mark.startMs;
        spans.push_back({mark.startMs, durationMs, std::move(mark.title)});
    }
    return spans;
}

std::string MetadataText(const std::vector<ChapterSpan>& spans)
{
    // With TIMEBASE 1/1000, the START and END values are in milliseconds.
    std::string text = ";FFMETADATA1\n";
    for (const ChapterSpan& span : spans) {
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(span.startMs) +
                "\nEND=" + std::to_string(span.endMs) + "\ntitle=" + EscapeMetadata(span.title) +
                "\n";
    }
    return text;
}

bool TitleNeedsOption(const std::string& title)
{
    return !title.empty() && title.back() == '\\';
}

std::vector<std::string> ChaptersFileCandidates(const std::string& mediaPath)
{
    // Only '/' counts as a separator. A dot directly after the slash, as in "/v/.hidden", is not
    // taken as an extension.
    const std::size_t slash = mediaPath.rfind('/');
    const std::size_t dot = mediaPath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension) return {mediaPath + ".chapters.txt"};

    std::vector<std::string> candidates{mediaPath.substr(0, dot) + ".chapters.txt"};
    std::string composed = mediaPath;
    // Example: for "/v/x.mp4.old.mp4" the first candidate is "/v/x.mp4.old.chapters.txt". Removing
    // the first ".mp4" gives "/v/x.old.mp4.chapters.txt", so both are returned.
    composed.erase(composed.find(mediaPath.substr(dot)), mediaPath.size() - dot);
    composed += ".chapters.txt";
    if (composed != candidates.front()) candidates.push_back(std::move(composed));
    return candidates;
}

} // namespace kestrova::tools
