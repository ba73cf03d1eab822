#include "LegacyArguments.h"

#include "base/SdrConversion.h"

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
    // Options that were removed: "-deinterlace" is the yadif filter (joined to a "-vf" of
    // the same command), "-sameq" a high constant quality, "-loop_input" the image2 "-loop".
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-i") {
            ++i;
        } else if (args[i] == "-sameq") {
            args[i] = "-q:v";
            args.insert(args.begin() + std::ptrdiff_t(i) + 1, "2");
            ++i;
        } else if (args[i] == "-loop_input") {
            args[i] = "-loop";
            args.insert(args.begin() + std::ptrdiff_t(i) + 1, "1");
            ++i;
        } else if (args[i] == "-deinterlace") {
            const auto filters = std::find(args.begin(), args.end(), "-vf");
            if (filters != args.end() && filters + 1 != args.end()) {
                *(filters + 1) = "yadif," + *(filters + 1);
                args.erase(args.begin() + std::ptrdiff_t(i));
                --i;
            } else {
                args[i] = "-vf";
                args.insert(args.begin() + std::ptrdiff_t(i) + 1, "yadif");
                ++i;
            }
        }
    }
    // A "-t" after the last output name no longer limits that output (and an input looped
    // with "-loop 1" would then never end): it moves in front of the output name.
    const std::size_t n = args.size();
    if (n >= 3 && args[n - 2] == "-t" && args[n - 3].rfind('-', 0) != 0 &&
        (n < 4 || args[n - 4] != "-i"))
        std::rotate(args.end() - 3, args.end() - 2, args.end());
    // Checked on Debian's FFmpeg 5.1 and left as they are, because they still mean what the
    // table wants: "-f psp" and "-f ipod" (MP4 muxers with those brands), "-vcodec h264"
    // (libx264), "-level 13" (level 1.3), "-bt" (bitrate tolerance), "-maxrate" (libx264
    // warns that it ignores it without "-bufsize", but encodes), "-coder 1" (CABAC),
    // "-g", "-acodec aac" (the native encoder, no longer experimental), "-ac", "-ab",
    // "-ar 24000" and "-vol 256" (deprecated, 256 is unchanged volume).
    return args;
}

std::vector<std::string> DeinterlaceInterlacedFrames(std::vector<std::string> args)
{
    constexpr const char* filter = "yadif=deint=interlaced";
    bool encodes = false;
    std::ptrdiff_t chain = -1;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        if (option == "-i") {
            ++i;
        } else if (option == "-vcodec" || option == "-c:v" || option == "-codec:v") {
            encodes = value != "copy";
            ++i;
        } else if (option == "-vf" || option == "-filter:v") {
            if (value.find("yadif") != std::string::npos) return args;
            chain = std::ptrdiff_t(i) + 1;
            ++i;
        } else if (option == "-filter_complex" || option == "-lavfi") {
            return args;
        }
    }
    if (!encodes || args.empty() || args.back().rfind('-', 0) == 0) return args;
    if (chain >= 0) {
        args[std::size_t(chain)] = std::string(filter) + "," + args[std::size_t(chain)];
    } else {
        args.insert(args.end() - 1, {"-vf", filter});
    }
    return args;
}

bool EncodesPicture(const std::vector<std::string>& args)
{
    bool encodes = false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-i") {
            ++i;
        } else if (args[i] == "-vcodec" || args[i] == "-c:v" || args[i] == "-codec:v") {
            encodes = args[i + 1] != "copy";
            ++i;
        }
    }
    return encodes;
}

std::vector<std::string> ToStandardRange(std::vector<std::string> args,
                                         const std::string& toSdrFilters, bool deepSource)
{
    bool ownGraph = false, pixelFormat = false;
    std::ptrdiff_t chain = -1;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "-i") {
            ++i;
        } else if (option == "-vf" || option == "-filter:v") {
            chain = std::ptrdiff_t(i) + 1;
            ++i;
        } else if (option == "-filter_complex" || option == "-lavfi") {
            ownGraph = true;
        } else if (option == "-pix_fmt") {
            pixelFormat = true;
        }
    }
    if (!EncodesPicture(args) || args.back().rfind('-', 0) == 0) return args;
    if (!ownGraph && !toSdrFilters.empty()) {
        if (chain >= 0)
            args[std::size_t(chain)] += "," + toSdrFilters;
        else
            args.insert(args.end() - 1, {"-vf", toSdrFilters});
    }
    if (!ownGraph && deepSource && !pixelFormat)
        args.insert(args.end() - 1, {"-pix_fmt", "yuv420p"});
    args.insert(args.end() - 1, colour::kSdrTagOptions.begin(), colour::kSdrTagOptions.end());
    return args;
}

std::string FirstInput(const std::vector<std::string>& args)
{
    const auto input = std::find(args.begin(), args.end(), "-i");
    return input != args.end() && input + 1 != args.end() ? *(input + 1) : std::string();
}

bool WritesPspFile(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-i") {
            ++i;
        } else if (args[i] == "-f") {
            // A format in front of an input is the input's.
            if (args[i + 1] == "psp" && (i + 2 >= args.size() || args[i + 2] != "-i")) return true;
            ++i;
        }
    }
    return false;
}

std::vector<std::string> WithSilentTrack(std::vector<std::string> args)
{
    const auto input = std::find(args.begin(), args.end(), "-i");
    if (input == args.end() || input + 2 >= args.end() || args.back().rfind('-', 0) == 0)
        return args;
    const std::ptrdiff_t after = input - args.begin() + 2;
    args.insert(args.end() - 1, "-shortest");
    args.insert(args.begin() + after, {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
    return args;
}

} // namespace kestrova::ffmpeg
