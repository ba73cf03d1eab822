#include "LegacyArguments.h"

#include <algorithm>
#include <cstddef>

namespace kestrova::ffmpeg {

namespace {

// Older FFmpeg read the value of "-b" in kbit/s; today it is bit/s, so "-b 800" asks for
// 800 bit/s (libx264 stops with "bitrate not specified", libxvid makes an unwatchable file).
// A plain number below this bound cannot have been meant as bit/s by the format table; a
// value with a unit ("800k") or a large one ("800000") already is bit/s and stays.
constexpr unsigned long kLegacyKbitBound = 100000;

bool IsPlainNumberBelowBound(const std::string& text)
{
    if (text.empty() || text.size() > 6) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoul(text) < kLegacyKbitBound;
}

} // namespace

std::vector<std::string> MendLegacyArguments(std::vector<std::string> args)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        std::string& value = args[i + 1];
        if (option == "-i") {
            // An input name is never an option, whatever it looks like.
            ++i;
        } else if (option == "-b" && IsPlainNumberBelowBound(value)) {
            // "-b" is the old spelling of the video bitrate; only that spelling is mended,
            // "-b:v", "-ab" and the rest are left alone.
            value += 'k';
            ++i;
        } else if (option == "-vcodec" && value == "xvid") {
            // The Xvid encoder lost its short name "xvid"; it is "libxvid" now.
            value = "libxvid";
            ++i;
        }
    }
    // Checked on Debian's FFmpeg 5.1 and left as they are, because they still mean what the
    // table wants: "-f psp" and "-f ipod" (MP4 muxers with those brands), "-vcodec h264"
    // (libx264), "-level 13" (level 1.3), "-bt" (bitrate tolerance), "-maxrate" (libx264
    // warns that it ignores it without "-bufsize", but encodes), "-coder 1" (CABAC),
    // "-g", "-acodec aac" (the native encoder, no longer experimental), "-ac", "-ab",
    // "-ar 24000" and "-vol 256" (deprecated, 256 is unchanged volume).
    return args;
}

} // namespace kestrova::ffmpeg
