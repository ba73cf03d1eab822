#include "EncoderPlan.h"

#include "EncoderArgs.h"
#include "Mpeg4Level.h"
#include "base/SourceRate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace kestrova::encoder {

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool oneOf(std::string_view s, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

long toLong(std::string_view s, long fallback)
{
    std::string text(s);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(v)) return fallback;
    return std::lround(v);
}

// The container the command asks for: FFmpeg's muxer name ("" = guess from the file name)
// and the family that decides which audio it may hold.
struct Container {
    std::string muxer;
    std::string family; // avi, mpeg, dvd, mp4, 3gp, mov, matroska, asf, flv, raw, other
};

std::string familyOfMuxer(const std::string& muxer)
{
    if (muxer == "avi") return "avi";
    if (oneOf(muxer, {"mpeg", "vob", "vcd", "svcd", "mpeg1system", "mpeg2video"})) return "mpeg";
    if (muxer == "dvd") return "dvd";
    if (oneOf(muxer, {"mp4", "ipod", "psp", "f4v", "ismv"})) return "mp4";
    if (oneOf(muxer, {"3gp", "3g2"})) return "3gp";
    if (muxer == "mov") return "mov";
    if (oneOf(muxer, {"matroska", "webm"})) return "matroska";
    if (muxer == "asf") return "asf";
    if (muxer == "flv") return "flv";
    return "other";
}

std::string familyOfExtension(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "other";
    std::string ext = lower(path.substr(dot + 1));
    if (ext == "avi") return "avi";
    if (oneOf(ext, {"mpg", "mpeg", "vob", "m2p"})) return "mpeg";
    if (oneOf(ext, {"mp4", "m4v", "m4a"})) return "mp4";
    if (oneOf(ext, {"3gp", "3g2"})) return "3gp";
    if (ext == "mov") return "mov";
    if (oneOf(ext, {"mkv", "mka", "webm"})) return "matroska";
    if (oneOf(ext, {"wmv", "asf", "wma"})) return "asf";
    if (ext == "flv") return "flv";
    return "other";
}

std::string lavfFormat(const ArgList& args)
{
    std::string format;
    for (const std::string& opts : args.all("lavfopts"))
        if (auto f = subOptionValue(opts, "format")) format = *f;
    // "format=mov,i_certify_that_..." : what follows the comma are muxer flags.
    format = lower(format.substr(0, format.find(',')));
    if (format == "mkv") format = "matroska";
    return format;
}

Container outputContainer(const ArgList& args, const std::string& output)
{
    const std::string of = lower(args.last("of").value_or(""));
    const std::string lavf = lavfFormat(args);
    // A lavf format without "-of lavf" still says what the file must be.
    if (of == "lavf" || (of.empty() && !lavf.empty() && lavf != "avi")) {
        if (lavf.empty()) return {"", familyOfExtension(output)};
        return {lavf, familyOfMuxer(lavf)};
    }
    if (of == "mpeg") {
        std::string mpeg;
        for (const std::string& opts : args.all("mpegopts"))
            if (auto f = subOptionValue(opts, "format")) mpeg = lower(*f);
        if (mpeg == "dvd") return {"dvd", "dvd"};
        if (mpeg == "xvcd") return {"vcd", "mpeg"};
        if (mpeg == "xsvcd") return {"svcd", "mpeg"};
        return {"mpeg", "mpeg"};
    }
    if (of == "rawaudio") return {"", "raw"};
    if (of.empty() || of == "avi") return {"avi", "avi"};
    return {"", "other"};
}

// FFmpeg encoder for an audio codec name, or "" when there is none.
std::string encoderFor(const std::string& codec)
{
    if (codec == "mp3") return "libmp3lame";
    if (codec == "vorbis") return "libvorbis";
    if (codec == "opus") return "libopus";
    if (oneOf(codec, {"aac", "mp2", "ac3", "eac3", "flac", "wmav1", "wmav2", "alac"})) return codec;
    if (codec.rfind("pcm_", 0) == 0 && codec != "pcm_dvd" && codec != "pcm_bluray") return codec;
    return "";
}

bool containerTakes(const std::string& family, const std::string& codec)
{
    if (family == "avi")
        return oneOf(codec, {"mp3", "mp2", "ac3", "aac", "pcm_s16le", "pcm_u8", "wmav2", "eac3"});
    if (family == "mpeg") return oneOf(codec, {"mp2", "mp3", "ac3"});
    if (family == "dvd") return oneOf(codec, {"mp2", "ac3"});
    if (family == "mp4") return oneOf(codec, {"aac", "mp3", "ac3", "eac3", "alac"});
    if (family == "3gp") return codec == "aac";
    if (family == "mov")
        return oneOf(codec, {"aac", "mp3", "ac3", "alac", "pcm_s16le", "pcm_s16be", "pcm_s24le",
                             "pcm_s24be", "pcm_u8", "pcm_f32le", "pcm_f32be"});
    if (family == "matroska")
        return oneOf(codec, {"aac", "mp3", "mp2", "ac3", "eac3", "flac", "vorbis", "opus",
                             "pcm_s16le", "pcm_s24le", "alac", "wmav2"});
    if (family == "asf") return oneOf(codec, {"wmav2", "wmav1", "mp3"});
    if (family == "flv") return oneOf(codec, {"mp3", "aac"});
    if (family == "raw") return oneOf(codec, {"aac", "mp3", "mp2", "ac3", "flac"});
    return true;
}

std::string fallbackCodec(const std::string& family)
{
    if (family == "avi" || family == "flv" || family == "raw") return "mp3";
    if (family == "mpeg") return "mp2";
    if (family == "dvd") return "ac3";
    if (family == "asf") return "wmav2";
    return "aac";
}

// Streams the engine itself can copy into its own muxers.
bool engineCopies(const std::string& family, const std::string& codec)
{
    if (family == "avi" || family == "mpeg") return oneOf(codec, {"mp3", "mp2", "ac3"});
    if (family == "dvd") return oneOf(codec, {"mp2", "ac3"});
    return false;
}

std::string rawMuxer(const std::string& codec)
{
    if (codec == "aac") return "adts";
    return codec; // mp3, mp2, ac3, flac
}

long snapBitRate(const std::string& codec, long kbit)
{
    static constexpr std::array<long, 14> mp2 = {32,  48,  56,  64,  80,  96,  112,
                                                 128, 160, 192, 224, 256, 320, 384};
    static constexpr std::array<long, 19> ac3 = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                 192, 224, 256, 320, 384, 448, 512, 576, 640};
    auto nearest = [kbit](const auto& table) {
        long best = table[0];
        for (long v : table)
            if (std::labs(v - kbit) < std::labs(best - kbit)) best = v;
        return best;
    };
    if (codec == "mp2") return nearest(mp2);
    if (codec == "ac3" || codec == "eac3") return nearest(ac3);
    return std::clamp(kbit, 8L, 640L);
}

int maxChannels(const std::string& codec)
{
    if (oneOf(codec, {"mp2", "mp3", "wmav1", "wmav2"})) return 2;
    if (oneOf(codec, {"ac3", "eac3"})) return 6;
    return 8;
}

// The number of channels the engine's audio chain delivers.
int outputChannels(const ArgList& args, const SourceInfo& source)
{
    std::optional<int> fromFilters;
    for (const std::string& chain : args.all("af")) {
        std::size_t start = 0;
        while (start <= chain.size()) {
            std::size_t end = chain.find(',', start);
            if (end == std::string::npos) end = chain.size();
            std::string_view filter = std::string_view(chain).substr(start, end - start);
            for (std::string_view name : {"channels=", "pan="})
                if (filter.substr(0, name.size()) == name) {
                    std::string_view count = filter.substr(name.size());
                    count = count.substr(0, count.find(':'));
                    long n = toLong(count, 0);
                    if (n > 0) fromFilters = static_cast<int>(n);
                }
            start = end + 1;
        }
    }
    if (fromFilters) return *fromFilters;
    int asked = static_cast<int>(toLong(args.last("channels").value_or("2"), 2));
    if (source.audioChannels > 0) asked = std::min(asked, source.audioChannels);
    return std::max(asked, 1);
}

// lavc options that newer libavcodec builds dropped, and the spelling they take now.
void mendLavcOptions(ArgList& args)
{
    for (ArgToken& t : args.tokens()) {
        if (t.option != "lavcopts") continue;
        std::vector<SubOption> in = splitSubOptions(t.value);
        std::vector<SubOption> out;
        std::string flags;
        std::optional<std::size_t> flagsAt;
        for (const SubOption& o : in) {
            if (!o.value && (o.name == "cbp" || o.name == "mv0")) {
                flags += o.name == "cbp" ? "+cbp_rd" : "+mv0";
                if (!flagsAt) {
                    flagsAt = out.size();
                    out.push_back({"o", std::string()});
                }
            } else if ((o.name == "lmin" || o.name == "lmax") && o.value) {
                // Now in lambda units: one quantiser step is 118.
                double q = std::strtod(o.value->c_str(), nullptr);
                out.push_back({"o", o.name + "=" + std::to_string(std::lround(q * 118.0))});
            } else if (o.name == "br" && o.value) {
                out.push_back({"abitrate", o.value});
            } else {
                out.push_back(o);
            }
        }
        if (flagsAt) out[*flagsAt].value = "mpv_flags=" + flags;
        // The engine passes only the last "o" on: several become one, where the first was.
        std::vector<SubOption> merged;
        std::optional<std::size_t> first;
        for (const SubOption& o : out) {
            if (o.name == "o" && o.value && first) {
                *merged[*first].value += "," + *o.value;
                continue;
            }
            if (o.name == "o" && o.value) first = merged.size();
            merged.push_back(o);
        }
        t.value = joinSubOptions(merged);
    }
}

// The engine's lavf muxer crashes on x264 video without global headers.
void ensureX264GlobalHeader(ArgList& args)
{
    if (lower(args.last("ovc").value_or("")) != "x264") return;
    bool found = false;
    for (const std::string& opts : args.all("x264encopts"))
        found = found || hasSubOption(opts, "global_header");
    if (found) return;
    for (ArgToken& t : args.tokens())
        if (t.option == "x264encopts") {
            t.value += t.value.empty() ? "global_header" : ":global_header";
            return;
        }
    args.insertBefore("o", ArgToken::withValue("x264encopts", "global_header"));
}

std::string lavcValue(const ArgList& args, std::string_view name)
{
    std::string value;
    for (const std::string& opts : args.all("lavcopts"))
        if (auto v = subOptionValue(opts, name)) value = *v;
    return lower(value);
}

bool isFirstPass(const ArgList& args)
{
    for (const char* opt : {"x264encopts", "xvidencopts"})
        for (const std::string& v : args.all(opt))
            if (subOptionValue(v, "pass") == "1") return true;
    for (const std::string& v : args.all("lavcopts"))
        if (subOptionValue(v, "vpass") == "1") return true;
    return false;
}

std::string pcmCodecForFormat(const std::string& format)
{
    static const std::array<std::pair<const char*, const char*>, 10> map = {{
        {"s16be", "pcm_s16be"},
        {"s16le", "pcm_s16le"},
        {"u8", "pcm_u8"},
        {"s8", "pcm_s8"},
        {"s24le", "pcm_s24le"},
        {"s24be", "pcm_s24be"},
        {"s32le", "pcm_s32le"},
        {"s32be", "pcm_s32be"},
        {"floatle", "pcm_f32le"},
        {"floatbe", "pcm_f32be"},
    }};
    for (const auto& [name, codec] : map)
        if (format == name) return codec;
    return "";
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool isDiscInput(const std::string& input)
{
    const std::string l = lower(input);
    return l.rfind("dvd://", 0) == 0 || l.rfind("dvdnav://", 0) == 0;
}

// "83.5", "1:23.5" or "0:01:23.5" in seconds; nothing for text that is no time.
std::optional<double> clockSeconds(std::string_view text)
{
    double total = 0;
    std::size_t start = 0;
    int fields = 0;
    while (start <= text.size()) {
        std::size_t colon = text.find(':', start);
        if (colon == std::string_view::npos) colon = text.size();
        const std::string part(text.substr(start, colon - start));
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (part.empty() || end != part.c_str() + part.size() || !std::isfinite(v) || v < 0)
            return std::nullopt;
        total = total * 60 + v;
        ++fields;
        start = colon + 1;
    }
    if (fields > 3) return std::nullopt;
    return total;
}

std::string secondsText(double seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

// A number with up to six decimals and no trailing zeros: "0.01057", "-0.0025", "0".
std::string decimalText(double value)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", value);
    std::string text = buf;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
}

std::optional<long> wholeNumber(std::string_view text)
{
    const std::string t(text);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

std::vector<const StreamInfo*> streamsOfType(const SourceInfo& source, std::string_view type)
{
    std::vector<const StreamInfo*> out;
    for (const StreamInfo& s : source.streams)
        if (s.type == type && !s.attachedPicture) out.push_back(&s);
    return out;
}

// The stream an engine id ("-aid", "-sid") names. The identify runs number streams per kind
// from 0, except in AVI files, whose own demuxer gives the stream's place in the file; an id
// that fits neither may be the container's own (a PID, an MPEG-PS stream id).
const StreamInfo* streamForId(const SourceInfo& source, std::string_view type, long id)
{
    const std::vector<const StreamInfo*> list = streamsOfType(source, type);
    const bool avi = source.formatName == "avi";
    for (const StreamInfo* s : list)
        if (avi && s->index == id) return s;
    if (!avi && id >= 0 && static_cast<std::size_t>(id) < list.size())
        return list[static_cast<std::size_t>(id)];
    for (const StreamInfo* s : list)
        if (s->id == id) return s;
    return nullptr;
}

// Subtitles of the source itself are drawn by the engine from the source: they do not travel
// through the pipe.
bool drawsSourceSubtitles(const ArgList& args, const SourceInfo& source)
{
    if (streamsOfType(source, "subtitle").empty()) return false;
    if (args.has("slang")) return true;
    const auto sid = args.last("sid");
    if (!sid) return false;
    const auto id = wholeNumber(*sid);
    return id && streamForId(source, "subtitle", *id) != nullptr;
}

bool isDeinterlaceFilter(std::string_view filter)
{
    const std::string f = lower(filter);
    const std::string name = f.substr(0, f.find('='));
    if (oneOf(name, {"yadif", "kerndeint", "mcdeint", "lavcdeint"}) || f == "mj=ox") return true;
    if (name != "pp" || f.size() < 4) return false;
    // "pp=lb", "pp=li/..."  : a postprocessing chain whose first filter deinterlaces.
    const std::string first = f.substr(3, f.find_first_of("/:|", 3) - 3);
    return oneOf(first, {"lb", "li", "ci", "md", "fd", "l5"});
}

bool isTelecineFilter(std::string_view filter)
{
    const std::string f = lower(filter);
    const std::string name = f.substr(0, f.find('='));
    return oneOf(name, {"pullup", "filmdint", "ivtc", "detc", "softpulldown", "telecine"});
}

// Splits a filter chain at its commas; an empty element (a trailing comma) is kept.
std::vector<std::string> filterList(std::string_view chain)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= chain.size()) {
        std::size_t comma = chain.find(',', start);
        if (comma == std::string_view::npos) comma = chain.size();
        out.emplace_back(chain.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// The setting's default deinterlace filter text, "mj=ox", is no filter of the engine: it
// stands for the engine's own deinterlacer.
void nameEngineDeinterlacer(ArgList& args)
{
    for (ArgToken& t : args.tokens()) {
        if (t.option != "vf") continue;
        std::vector<std::string> filters = filterList(t.value);
        std::string joined;
        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (lower(filters[i]) == "mj=ox") filters[i] = "yadif";
            joined += (i ? "," : "") + filters[i];
        }
        t.value = joined;
    }
}

// The engine lets lavc's one-pass rate control stray by 8000 kbit from the asked bit rate
// ("vratetol"): more than a short clip holds, so MPEG-4 Part 2 and the other lavc encoders
// came out some 30 % above their rate. Half a second of the rate keeps them within a few
// percent. A tolerance of the command's own, and the passes of a two-pass encoding, are
// left as they are.
void holdLavcBitRate(ArgList& args)
{
    ArgToken* video = nullptr;
    long kbit = 0;
    for (ArgToken& t : args.tokens()) {
        if (t.option != "lavcopts") continue;
        if (hasSubOption(t.value, "vratetol") || hasSubOption(t.value, "vpass")) return;
        if (auto rate = subOptionValue(t.value, "vbitrate")) {
            video = &t;
            kbit = toLong(*rate, 0);
        }
    }
    if (kbit > 16000) kbit /= 1000; // bit/s, as the engine reads large values
    if (!video || kbit <= 0) return;
    video->value += ":vratetol=" + std::to_string(std::max(kbit / 2, 4L));
}

// The picture the engine encodes: the source as shown (turned upright) through the crop,
// scale, expand and rotate filters of the command's last "-vf" chain. 0 x 0 when the source's
// size is not known.
std::pair<long, long> encodedSize(const ArgList& args, const SourceInfo& source)
{
    long w = source.width, h = source.height;
    if (std::abs(source.rotation) % 180 == 90) std::swap(w, h);
    if (w <= 0 || h <= 0) return {0, 0};
    const std::string chain = args.last("vf").value_or("");
    for (const std::string& filter : filterList(chain)) {
        const std::size_t eq = filter.find('=');
        const std::string name = lower(filter.substr(0, eq));
        std::vector<long> a;
        if (eq != std::string::npos)
            for (const SubOption& o : splitSubOptions(filter.substr(eq + 1)))
                a.push_back(o.value ? 0 : toLong(o.name, 0));
        const long aw = a.size() > 0 ? a[0] : 0, ah = a.size() > 1 ? a[1] : 0;
        if (name == "crop") {
            if (aw > 0) w = std::min(aw, w);
            if (ah > 0) h = std::min(ah, h);
        } else if (name == "scale") {
            // 0 and -1 keep a side; -2 and -3 follow the other side's change.
            const long oldW = w, oldH = h;
            if (aw > 0) w = aw;
            if (ah > 0) h = ah;
            if (aw < -1 && ah > 0) w = (oldW * ah + oldH / 2) / oldH;
            if (ah < -1 && aw > 0) h = (oldH * aw + oldW / 2) / oldW;
        } else if (name == "expand") {
            // Positive: the expanded size, never smaller; negative: added to the size.
            w = aw > 0 ? std::max(w, aw) : w - aw;
            h = ah > 0 ? std::max(h, ah) : h - ah;
        } else if (name == "rotate") {
            std::swap(w, h);
        }
    }
    return {w, h};
}

// Adds "name=value" to the libavcodec options ("o") of a "-lavcopts" value: the engine passes
// only the last "o" on, so they all go into one.
void addAvOption(ArgToken& lavcopts, const std::string& option)
{
    std::vector<SubOption> opts = splitSubOptions(lavcopts.value);
    for (auto o = opts.rbegin(); o != opts.rend(); ++o)
        if (o->name == "o" && o->value) {
            *o->value += "," + option;
            lavcopts.value = joinSubOptions(opts);
            return;
        }
    lavcopts.value += (lavcopts.value.empty() ? "o=" : ":o=") + option;
}

// True when a "-lavcopts" value sets the libavcodec option `name` through "o".
bool setsAvOption(const std::string& lavcopts, const std::string& name)
{
    for (const SubOption& o : splitSubOptions(lavcopts))
        if (o.name == "o" && o.value &&
            ("," + *o.value).find("," + name + "=") != std::string::npos)
            return true;
    return false;
}

// FFmpeg's MPEG-4 Part 2 encoder signals level 1 unless told its level: an encoding of lavc's
// "mpeg4" gets the lowest level of its profile (Simple; Advanced Simple with B-frames or
// quarter-pixel motion) that holds its frame size, frame rate and bit rate, from the level
// table. A level the command gives itself is kept.
void signalMpeg4Level(ArgList& args, const SourceInfo& source)
{
    ArgToken* video = nullptr;
    for (ArgToken& t : args.tokens())
        if (t.option == "lavcopts" && subOptionValue(t.value, "vcodec")) video = &t;
    if (!video || lower(subOptionValue(video->value, "vcodec").value_or("")) != "mpeg4") return;
    if (setsAvOption(video->value, "level")) return;

    Mpeg4Stream stream;
    std::tie(stream.width, stream.height) = encodedSize(args, source);
    if (stream.width <= 0 || stream.height <= 0) return;
    stream.advancedSimple =
        toLong(subOptionValue(video->value, "vmax_b_frames").value_or("0"), 0) > 0 ||
        hasSubOption(video->value, "qpel");
    long kbit = toLong(subOptionValue(video->value, "vbitrate").value_or("0"), 0);
    if (kbit > 16000) kbit /= 1000; // bit/s, as the engine reads large values
    const long maxRate = toLong(subOptionValue(video->value, "vrc_maxrate").value_or("0"), 0);
    stream.kbps = double(std::max(kbit, maxRate));
    rates::FrameRate rate;
    if (auto fps = args.last("ofps")) rate = rates::ParseRate(*fps);
    if (!rate.valid())
        if (auto fps = args.last("fps")) rate = rates::ParseRate(*fps);
    if (!rate.valid())
        rate = rates::ConstantOutputRate(rates::ParseRate(source.baseRate),
                                         rates::ParseRate(source.averageRate))
                   .rate;
    stream.frameRate = rate.value();
    if (const Mpeg4Level* level = fittingMpeg4Level(stream))
        addAvOption(*video, "level=" + std::to_string(level->code));
}

// The video encoders whose own stream says its colour: x264 (its VUI) and MPEG-2 (its sequence
// display extension). Their outputs are tagged BT.709 standard range in any container.
bool videoCarriesColour(const ArgList& args, const std::string& ovc)
{
    return ovc == "x264" || (ovc == "lavc" && lavcValue(args, "vcodec") == "mpeg2video");
}

// Containers that carry a picture's colour whatever its codec (MP4 and MOV "colr", Matroska's
// colour elements): every re-encoded picture in them is tagged.
bool containerCarriesColour(const std::string& family)
{
    return oneOf(family, {"mp4", "3gp", "mov", "matroska"});
}

// Every picture the engine encodes is BT.709 standard range (an HDR source was converted on
// its way in): encoders that can say so are told to. Colour options of the command's own stay.
void tagSdrColour(ArgList& args, const std::string& ovc)
{
    if (ovc == "x264") {
        for (const std::string& opts : args.all("x264encopts"))
            if (hasSubOption(opts, "colorprim") || hasSubOption(opts, "colormatrix")) return;
        for (ArgToken& t : args.tokens())
            if (t.option == "x264encopts") {
                t.value += (t.value.empty() ? "" : ":") + std::string(colour::kX264SdrTags);
                return;
            }
        args.insertBefore("o", ArgToken::withValue("x264encopts", colour::kX264SdrTags));
        return;
    }
    if (!videoCarriesColour(args, ovc)) return;
    ArgToken* video = nullptr;
    for (ArgToken& t : args.tokens())
        if (t.option == "lavcopts" && subOptionValue(t.value, "vcodec")) video = &t;
    if (!video || setsAvOption(video->value, "color_primaries") ||
        setsAvOption(video->value, "colorspace"))
        return;
    addAvOption(*video, colour::kLavcSdrTags);
}

// Options that say how the engine reads and decodes the input: the decoded stream in the
// pipe needs none of them.
constexpr std::array kReadingOptions = {"vc",
                                        "vfm",
                                        "ac",
                                        "afm",
                                        "lavdopts",
                                        "demuxer",
                                        "audio-demuxer",
                                        "cache",
                                        "ni",
                                        "noni",
                                        "idx",
                                        "forceidx",
                                        "noidx",
                                        "forceidx-size",
                                        "tsprog",
                                        "tsprobe",
                                        "psprobe-quiet",
                                        "correct-pts",
                                        "nocorrect-pts",
                                        "a52drc",
                                        "vid",
                                        "aid",
                                        "ss",
                                        "chapter"};

// Where picture and sound start on the time line of the FFmpeg that reads the source, in
// seconds: it starts at the file's start, or at the starting point `start`. A picture stream
// may start later than the file (behind the sound: by the AAC encoder's delay in MKV and MP4
// files, by some tenths of a second in MPEG-TS); after a starting point, the first frame is the
// first one from there on, counted at the stream's rate, and the sound is cut exactly there.
// FFmpeg starts the time line of an MPEG-TS or MPEG-PS file read from its start with the
// earliest of the streams it reads (`audio` may be null), not with the file's. Both 0 when the
// times are not known.
struct StreamStarts {
    double picture = 0;
    double sound = 0;
};
StreamStarts streamStarts(const SourceInfo& source, const StreamInfo& video,
                          const StreamInfo* audio, double start)
{
    if (!source.startTime || !video.startTime) return {};
    double fileStart = *source.startTime;
    if (start <= 0 && oneOf(source.formatName, {"mpegts", "mpeg"})) {
        double earliest = *video.startTime;
        if (audio && audio->startTime) earliest = std::min(earliest, *audio->startTime);
        fileStart = std::max(fileStart, earliest);
    }
    const double picture = *video.startTime - fileStart;
    const double sound = audio && audio->startTime ? *audio->startTime - fileStart : picture;
    if (start <= 0) return {picture, sound};
    const double past = start - picture; // the starting point past the first frame
    const rates::FrameRate rate = rates::ParseRate(source.baseRate);
    StreamStarts after{std::max(-past, 0.0), std::max(sound - start, 0.0)};
    if (past > 0 && rate.valid() && rate.value() <= 240)
        after.picture = std::ceil(past * rate.value() - 1e-3) / rate.value() - past;
    return after;
}

// MEncoder's scalers by their "-sws" number, as FFmpeg names them.
constexpr std::array<const char*, 11> kScalers = {
    "fast_bilinear", "bilinear", "bicubic", "experimental", "neighbor", "area",
    "bicublin",      "gauss",    "sinc",    "lanczos",      "spline"};

// The scaler of a picture made smaller before the pipe when the command names none: MEncoder's
// own default.
constexpr const char* kDecoderScaler = "bicubic";

// The arguments of a filter ("crop=720:400:0:88" : 720, 400, 0, 88) when all are whole numbers.
std::optional<std::vector<long>> wholeArguments(std::string_view filter)
{
    std::vector<long> out;
    const std::size_t eq = filter.find('=');
    if (eq == std::string_view::npos) return out;
    for (const SubOption& o : splitSubOptions(std::string(filter.substr(eq + 1)))) {
        const std::optional<long> v = o.value ? std::nullopt : wholeNumber(o.name);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

// A crop and a scale at the head of the engine's filter chain (the frame doubling "harddup"
// may stand among them) are done by the FFmpeg that decodes the source, when they can be done
// there exactly: after the rate is made constant, so that only the frames that are kept are
// filtered, and before the pipe, so that raw frames of 4K and full-size TV pictures do not
// cross it. A scale is taken over only when it does not enlarge the picture. The engine gets
// the picture at its final size, and its display size in front of the rest of its chain: the
// whole source's shape ("-aspect", or the shape of its pixels) narrowed or widened by the crop,
// as the engine's own crop and scale would have carried it. Interlaced frames are deinterlaced
// whole before they are made small: taking one field a frame instead, for outputs at most a
// field high, halved the decoder's work but measured less like the true pictures. Anything
// else stays with the engine as it was.
// Returns FFmpeg's filters (",crop=...,scale=...", each with its comma), or "".
std::string decoderGeometry(ArgList& args, const SourceInfo& source)
{
    std::string g;
    long width = source.width, height = source.height;
    if (std::abs(source.rotation) % 180 == 90) std::swap(width, height);
    ArgToken* chain = nullptr;
    for (ArgToken& t : args.tokens()) {
        if (oneOf(t.option, {"vf-add", "vf-pre", "vf-del", "vf-clr", "ssf"})) return g;
        if (t.option != "vf") continue;
        if (chain) return g; // more than one chain: left to the engine's rules
        chain = &t;
    }
    if (!chain || width <= 0 || height <= 0) return g;
    std::string scaler = kDecoderScaler;
    if (auto sws = args.last("sws")) {
        const std::optional<long> n = wholeNumber(*sws);
        if (!n || *n < 0 || *n >= long(kScalers.size())) return g;
        scaler = kScalers[static_cast<std::size_t>(*n)];
    }

    struct Box {
        long w, h, x, y;
    };
    std::optional<Box> crop;
    std::optional<std::pair<long, long>> scale;
    std::vector<std::string> kept;
    long w = width, h = height;
    bool head = true;
    for (const std::string& filter : filterList(chain->value)) {
        const std::string name = lower(filter.substr(0, filter.find('=')));
        const std::optional<std::vector<long>> a = wholeArguments(filter);
        if (head && filter == "harddup") {
            kept.push_back(filter);
            continue;
        }
        if (head && name == "crop" && !crop && a && (a->size() == 2 || a->size() == 4)) {
            // The engine centres a crop without a place, and puts it on even lines and columns.
            Box b{(*a)[0], (*a)[1], a->size() == 4 ? (*a)[2] : -1, a->size() == 4 ? (*a)[3] : -1};
            if (b.x < 0) b.x = (w - b.w) / 2;
            if (b.y < 0) b.y = (h - b.h) / 2;
            b.x &= ~1L;
            b.y &= ~1L;
            if (b.w > 0 && b.h > 0 && b.w % 2 == 0 && b.h % 2 == 0 && b.x + b.w <= w &&
                b.y + b.h <= h) {
                crop = b;
                w = b.w;
                h = b.h;
                continue;
            }
        }
        if (head && name == "scale" && a && a->size() == 2 && (*a)[0] > 0 && (*a)[1] > 0 &&
            (*a)[0] <= w && (*a)[1] <= h) {
            scale = {(*a)[0], (*a)[1]};
            head = false;
            continue;
        }
        head = false;
        kept.push_back(filter);
    }
    if (!crop && !scale) return g;
    // The shape of the picture the engine gets: an "-aspect" is the whole source's; without
    // one, the source's pixels have theirs.
    double aspect = 0;
    if (auto given = args.last("aspect")) {
        aspect = ratioValue(*given);
        if (aspect <= 0) return g;
    } else {
        double pixel = source.sampleAspect > 0 ? source.sampleAspect : 1;
        if (std::abs(source.rotation) % 180 == 90) pixel = 1 / pixel;
        aspect = pixel * double(width) / double(height);
    }
    aspect *= double(w) * double(height) / (double(width) * double(h));

    if (crop)
        g += ",crop=" + std::to_string(crop->w) + ":" + std::to_string(crop->h) + ":" +
             std::to_string(crop->x) + ":" + std::to_string(crop->y);
    if (scale)
        g += ",scale=" + std::to_string(scale->first) + ":" + std::to_string(scale->second) +
             ":flags=" + scaler;

    // The engine's chain starts with the display size (in pixels of the source's height, as
    // the engine counted it), which its own crop and scale would have carried along.
    std::string rest =
        "dsize=" + std::to_string(std::lround(aspect * double(h))) + ":" + std::to_string(h);
    for (const std::string& filter : kept)
        rest += "," + filter;
    chain->value = rest;
    return g;
}

// Reads the source through FFmpeg: MEncoder's own demuxers and decoders get many everyday
// files wrong (MPEG-2 and MPEG-PS audio, the rate of H.264 in MPEG-TS, empty AVI frames,
// variable rates, rotation, interlacing). FFmpeg decodes the chosen streams, turns the picture
// upright, deinterlaces the frames that are interlaced, makes the rate constant and writes
// raw picture and PCM sound (or the sound as it is, when the engine copies it) in NUT into a
// pipe; the engine reads that and does all it was asked, filters and encoders included.
void readThroughDecoder(ArgList& args, const SourceInfo& source, Plan& plan, bool copySound)
{
    const std::string input = args.firstInput().value_or("");
    const StreamInfo* video = nullptr;
    for (const StreamInfo* s : streamsOfType(source, "video")) {
        video = s;
        break;
    }
    if (!video) return;

    // Where to start and how long to read.
    std::optional<double> start, length;
    bool keepEndpos = false;
    if (auto ss = args.last("ss")) start = clockSeconds(*ss);
    if (auto chapter = args.last("chapter")) {
        const std::string c = *chapter;
        const std::size_t dash = c.find('-');
        const long first = wholeNumber(c.substr(0, dash)).value_or(0);
        const long last =
            dash == std::string::npos ? 0 : wholeNumber(c.substr(dash + 1)).value_or(0);
        const long count = static_cast<long>(source.chapterStarts.size());
        if (first >= 1 && first <= count) {
            start = source.chapterStarts[static_cast<std::size_t>(first - 1)];
            if (last >= first && last <= count)
                length = source.chapterEnds[static_cast<std::size_t>(last - 1)] - *start;
        }
    }
    if (auto endpos = args.last("endpos")) {
        if (auto seconds = clockSeconds(*endpos))
            length = *seconds;
        else
            keepEndpos = true; // a size ("10mb"): the engine counts the bytes it writes
    }

    // The picture: upright (FFmpeg's rotation), deinterlaced, at one rate.
    bool forceDeinterlace = false, telecine = false;
    for (ArgToken& t : args.tokens()) {
        if (t.option != "vf") continue;
        std::vector<std::string> kept;
        for (const std::string& f : filterList(t.value)) {
            if (isDeinterlaceFilter(f)) {
                forceDeinterlace = true;
                continue;
            }
            telecine = telecine || isTelecineFilter(f);
            kept.push_back(f);
        }
        std::string joined;
        for (std::size_t i = 0; i < kept.size(); ++i)
            joined += (i ? "," : "") + kept[i];
        t.value = joined;
    }
    std::erase_if(args.tokens(),
                  [](const ArgToken& t) { return t.option == "vf" && t.value.empty(); });
    std::string rate;
    if (auto fps = args.last("fps")) rate = *fps;
    if (rate.empty() && !telecine)
        if (auto ofps = args.last("ofps")) rate = *ofps;
    if (rate.empty()) {
        const rates::RateDecision d = rates::ConstantOutputRate(
            rates::ParseRate(source.baseRate), rates::ParseRate(source.averageRate));
        rate = std::to_string(d.rate.num) + "/" + std::to_string(d.rate.den);
        if (d.variable)
            plan.notes.push_back("The source's frame rate varies: it is made constant at " +
                                 secondsText(d.rate.value()) + " frames per second");
    }
    // The sound: the stream the command chose, as PCM unless it is to be copied.
    const bool noSound = args.has("nosound");
    const StreamInfo* audio = nullptr;
    if (!noSound) {
        if (auto aid = args.last("aid"))
            if (auto id = wholeNumber(*aid)) audio = streamForId(source, "audio", *id);
        if (!audio)
            for (const StreamInfo* s : streamsOfType(source, "audio")) {
                audio = s;
                break;
            }
    }

    const bool copyAudio = copySound && audio;

    // The constant rate is laid out from the first picture frame, a quarter of a source frame
    // early: every frame then lies well inside one step of the rate, however its timestamp was
    // rounded, and none is taken for its neighbour. Laid out from 0, a film whose picture starts
    // half a frame late (behind AAC sound) repeats a third of its frames, and a 50 or 59.94
    // frame source halved keeps its frames unevenly. The engine starts picture and sound
    // together: the sound is cut or filled with silence to start where the picture does, and a
    // picture that starts whole frames after the sound holds its first frame for them, so that
    // no sound is lost.
    const StreamStarts starts = streamStarts(source, *video, audio, start.value_or(0));
    const rates::FrameRate outRate = rates::ParseRate(rate);
    double begin = starts.picture; // the pipe's start on FFmpeg's time line
    if (audio && !copyAudio && outRate.valid() && starts.picture > starts.sound)
        begin -=
            std::floor((starts.picture - starts.sound) * outRate.value() + 1e-6) / outRate.value();
    rates::FrameRate frameStep = rates::ParseRate(source.baseRate);
    if (!frameStep.valid() || frameStep.value() > 240) frameStep = outRate;
    const double quarter = frameStep.valid() ? 0.25 / frameStep.value() : 0;
    std::string filters = std::string(forceDeinterlace ? "yadif=mode=send_frame:deint=all"
                                                       : "yadif=mode=send_frame:deint=interlaced") +
                          ",fps=" + rate + ":start_time=" + decimalText(begin - quarter) +
                          decoderGeometry(args, source);
    // Stages that work on the picture at its final size join here, after the geometry.
    const std::string toSdr = colourFilters(source);
    if (!toSdr.empty()) filters += "," + toSdr;
    filters += ",setpts=PTS-STARTPTS";

    plan.decodedSource = input;
    plan.decodedStream = video->index;
    plan.decodedStart = start && *start > 0 ? *start : 0;
    std::vector<std::string>& d = plan.decoderArgs;
    d = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "error"};
    if (audio && (audio->codec == "ac3" || audio->codec == "eac3"))
        if (auto drc = args.last("a52drc")) d.insert(d.end(), {"-drc_scale", *drc});
    if (start && *start > 0) d.insert(d.end(), {"-ss", secondsText(*start)});
    d.insert(d.end(), {"-i", "file:" + input});
    if (length && *length > 0) d.insert(d.end(), {"-t", secondsText(*length)});
    d.insert(d.end(), {"-map", "0:" + std::to_string(video->index), "-vf", filters, "-c:v",
                       "rawvideo", "-pix_fmt", "yuv420p"});
    if (audio) {
        d.insert(d.end(), {"-map", "0:" + std::to_string(audio->index)});
        if (copyAudio) {
            d.insert(d.end(), {"-c:a", "copy"});
        } else {
            int channels = static_cast<int>(toLong(args.last("channels").value_or("2"), 2));
            channels = std::clamp(channels, 1, 8);
            if (audio == streamsOfType(source, "audio").front() && source.audioChannels > 0)
                channels = std::min(channels, source.audioChannels);
            const std::string shift =
                begin < 0 ? "+" + decimalText(-begin) : "-" + decimalText(begin);
            d.insert(d.end(), {"-af",
                               "asetpts=PTS" + shift +
                                   "/TB,aresample=async=1:min_hard_comp=100000:first_pts=0",
                               "-c:a", "pcm_s16le", "-ac", std::to_string(channels)});
        }
    } else {
        d.push_back("-an");
    }
    d.insert(d.end(), {"-sn", "-dn", "-f", "nut", "pipe:1"});

    // External subtitles are timed on the source: the pipe starts with the first picture frame
    // from the starting point on.
    const double pipeStart = plan.decodedStart + begin;
    if (std::fabs(pipeStart) >= 0.0005 && (args.has("sub") || args.has("vobsub"))) {
        double delay = 0;
        if (auto sd = args.last("subdelay")) delay = std::strtod(sd->c_str(), nullptr);
        args.setAll("subdelay", secondsText(delay - pipeStart));
    }

    // The engine reads the pipe.
    for (const char* option : kReadingOptions)
        args.removeAll(option);
    if (!keepEndpos) args.removeAll("endpos");
    for (ArgToken& t : args.tokens())
        if (t.isPositional() && t.value == input) {
            t.value = "-";
            break;
        }
    args.tokens().insert(args.tokens().begin(), ArgToken::withValue("demuxer", "lavf"));
}

} // namespace

double ratioValue(const std::string& text)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return 0;
    if (*end == ':' || *end == '/') {
        const char* below = end + 1;
        const double divisor = std::strtod(below, &end);
        value = end != below && divisor > 0 ? value / divisor : 0;
    }
    return *end == '\0' && std::isfinite(value) && value > 0 ? value : 0;
}

std::string mainInput(const std::vector<std::string>& args)
{
    return ArgList::parse(args).firstInput().value_or("");
}

std::string colourFilters(const SourceInfo& source)
{
    return colour::ToSdrFilters(source.colour);
}

std::string colourRefusal(const SourceInfo& source)
{
    // Profile 5 keeps its picture in Dolby's own colour space, which only a Dolby Vision
    // decoder turns into colours: read as it is, it shows purple and green.
    if (source.dolbyVisionProfile >= 0 && source.dolbyVisionBase == 0)
        return "The source is Dolby Vision profile " + std::to_string(source.dolbyVisionProfile) +
               " without a standard base picture: its colours can be shown only by a Dolby "
               "Vision player, and no converter here can turn them into a standard picture";
    return "";
}

bool needsSourceProbe(const std::vector<std::string>& argv)
{
    const ArgList args = ArgList::parse(argv);
    const std::string ovc = lower(args.last("ovc").value_or(""));
    const std::string oac = lower(args.last("oac").value_or(""));
    const std::string input = args.firstInput().value_or("");
    const bool file = !input.empty() && input != "-" && input.find("://") == std::string::npos;
    return file || (oac == "copy" && !args.has("nosound")) || ovc == "copy";
}

Plan makePlan(const std::vector<std::string>& argv, const SourceInfo& probed)
{
    Plan plan;
    ArgList args = ArgList::parse(argv);
    plan.output = args.last("o").value_or("test.avi"); // the engine's own default name
    plan.needsSource = needsSourceProbe(argv);

    // MEncoder never ends a title read through DVD navigation: it plays the title again and
    // again. A title is read by its number instead, which ends at the title's end.
    for (ArgToken& token : args.tokens()) {
        if (!token.isPositional()) continue;
        if (lower(token.value).rfind("dvdnav://", 0) == 0)
            token.value = "dvd://" + token.value.substr(9);
        break;
    }

    SourceInfo source = probed;
    if (!source.probed && isDiscInput(args.firstInput().value_or(""))) {
        // Disc titles are MPEG-2 video with AC-3 audio.
        source = SourceInfo::basic(true, "mpeg2video", "ac3", 6, 0);
    }

    const std::string ovc = lower(args.last("ovc").value_or(""));
    const bool noSound = args.has("nosound");
    const std::string oac = noSound ? std::string() : lower(args.last("oac").value_or(""));
    const Container container = outputContainer(args, plan.output);

    // Conversions that cannot succeed here end before anything runs.
    if (oac == "lavc") {
        const std::string acodec = lavcValue(args, "acodec");
        if (acodec.find("amr_nb") != std::string::npos ||
            acodec.find("amrnb") != std::string::npos) {
            plan.route = Route::Refuse;
            plan.refusal = "No AMR-NB audio encoder is available on this system";
            return plan;
        }
        if (acodec.find("amr_wb") != std::string::npos ||
            acodec.find("amrwb") != std::string::npos) {
            plan.route = Route::Refuse;
            plan.refusal = "No AMR-WB audio encoder is available on this system";
            return plan;
        }
    }
    if (ovc == "copy" && (container.family == "mpeg" || container.family == "dvd") &&
        source.probed && !source.videoCodec.empty() &&
        !oneOf(source.videoCodec, {"mpeg1video", "mpeg2video"})) {
        plan.route = Route::Refuse;
        plan.refusal = "MPEG-PS cannot hold " + source.videoCodec +
                       " video: choose a format that re-encodes the video";
        return plan;
    }

    if (ovc != "copy" && !colourRefusal(source).empty()) {
        plan.route = Route::Refuse;
        plan.refusal = colourRefusal(source);
        return plan;
    }

    if (container.family == "raw" && source.probed && !source.hasAudio) {
        plan.route = Route::Refuse;
        plan.refusal = "The source has no sound: no audio file can be made of it";
        return plan;
    }

    mendLavcOptions(args);
    if (ovc != "copy") tagSdrColour(args, ovc);
    if (ovc == "lavc") {
        holdLavcBitRate(args);
        signalMpeg4Level(args, source);
    }
    nameEngineDeinterlacer(args);
    const bool subtitlesDrawn = source.regularFile && drawsSourceSubtitles(args, source);
    const bool viaDecoder = source.regularFile && ovc != "copy" && !subtitlesDrawn &&
                            !streamsOfType(source, "video").empty();
    // MEncoder's MPEG program stream muxer loses the last half second or so of the sound
    // (whatever the audio codec): FFmpeg makes the sound of such an output and writes it,
    // unless the picture is copied, which MEncoder reads and muxes itself. MEncoder's muxers
    // write no colour either: FFmpeg writes the containers that carry it (MP4, MOV, 3GP,
    // Matroska) for a picture that does not say its colour itself.
    const bool tagsContainer = ovc != "copy" && containerCarriesColour(container.family);
    const bool ffmpegMuxesStream =
        ((container.family == "mpeg" || container.family == "dvd") && ovc != "copy") ||
        (tagsContainer && !videoCarriesColour(args, ovc));
    // MEncoder copies MP2, MP3 and AC-3 sound into its own muxers; AC-3 that came through the
    // pipe it misreads (its rate and length), dropping frames to match.
    const bool engineCopiesSound = oac == "copy" && source.probed && source.hasAudio &&
                                   engineCopies(container.family, source.audioCodec) &&
                                   !ffmpegMuxesStream &&
                                   !(viaDecoder && oneOf(source.audioCodec, {"ac3", "eac3"}));
    if (subtitlesDrawn && ovc != "copy")
        plan.notes.push_back("The source's own subtitles are drawn: MEncoder reads the "
                             "source itself");
    if (viaDecoder) readThroughDecoder(args, source, plan, engineCopiesSound);
    const bool lavfWithoutOf = !args.has("of") && container.family != "avi" &&
                               container.family != "other" && args.has("lavfopts");
    auto directArgs = [&](ArgList a) {
        if (lavfWithoutOf) a.insertBefore("lavfopts", ArgToken::withValue("of", "lavf"));
        if (lower(a.last("of").value_or("")) == "lavf") ensureX264GlobalHeader(a);
        return a.toArgv();
    };

    if (isFirstPass(args)) {
        // Pass 1 only collects the video statistics.
        plan.firstPass = true;
        ArgList a = args;
        for (const char* opt : {"oac", "faacopts", "lameopts", "twolameopts", "nosound"})
            a.removeAll(opt);
        a.insertBefore("o", ArgToken::flag("nosound"));
        plan.engineArgs = directArgs(a);
        return plan;
    }

    // Which audio the engine cannot make itself, and what FFmpeg should make instead.
    std::string codec;
    long kbit = 0;
    if (oac == "faac") {
        codec = "aac";
        kbit = 128;
        for (const std::string& opts : args.all("faacopts"))
            if (auto br = subOptionValue(opts, "br")) kbit = toLong(*br, 128);
    } else if (oac == "lavc") {
        std::string acodec = lavcValue(args, "acodec");
        if (acodec.empty()) acodec = "mp2"; // the engine's default
        if (acodec == "ac3_fixed") acodec = "ac3";
        if (acodec == "mp2fixed") acodec = "mp2";
        if (oneOf(acodec, {"ac3", "mp2", "aac", "eac3"})) {
            codec = acodec;
            kbit = toLong(lavcValue(args, "abitrate"), 224);
            if (kbit <= 0) kbit = 224;
        }
    } else if (oac == "pcm" && args.has("format")) {
        codec = pcmCodecForFormat(lower(args.last("format").value_or("")));
    } else if (ffmpegMuxesStream && oac == "twolame") {
        codec = "mp2";
        kbit = 224; // the engine's default
        for (const std::string& opts : args.all("twolameopts"))
            if (auto br = subOptionValue(opts, "br")) kbit = toLong(*br, 224);
    } else if (ffmpegMuxesStream && oac == "mp3lame") {
        codec = "mp3";
        kbit = 128;
        for (const std::string& opts : args.all("lameopts"))
            if (auto br = subOptionValue(opts, "br")) kbit = toLong(*br, 128);
    } else if (oac == "copy" && source.probed) {
        if (!source.hasAudio) {
            // Nothing to copy: the engine would stop at the missing stream.
            args.removeAll("oac");
            args.insertBefore("o", ArgToken::flag("nosound"));
        } else if (!engineCopiesSound) {
            codec = source.audioCodec;
            if (!containerTakes(container.family, codec) || encoderFor(codec).empty()) {
                const std::string instead = fallbackCodec(container.family);
                plan.notes.push_back("The output cannot take the source's " + codec +
                                     " audio as it is: it gets " + instead + " audio");
                codec = instead;
            }
            kbit = source.audioBitRate > 0 ? (source.audioBitRate + 500) / 1000 : 192;
        }
    }

    if (codec.empty()) {
        plan.route = Route::Direct;
        plan.engineArgs = directArgs(args);
        return plan;
    }

    if (!containerTakes(container.family, codec)) {
        const std::string instead = fallbackCodec(container.family);
        plan.notes.push_back("The output cannot hold " + codec + " audio: it gets " + instead +
                             " audio");
        codec = instead;
    }

    // The engine: video exactly as asked, audio as PCM in Matroska, into the pipe.
    plan.route = Route::Piped;
    ArgList e = args;
    for (const char* opt :
         {"faacopts", "lameopts", "twolameopts", "format", "of", "lavfopts", "mpegopts", "ffourcc"})
        e.removeAll(opt);
    e.setAll("oac", "pcm");
    ensureX264GlobalHeader(e);
    e.removeAll("o");
    for (ArgToken t :
         {ArgToken::withValue("of", "lavf"), ArgToken::withValue("lavfopts", "format=matroska"),
          ArgToken::withValue("o", kPipeWritePath)})
        e.append(std::move(t));
    plan.engineArgs = e.toArgv();

    // FFmpeg: the video as it comes, the audio encoded, the container asked for.
    std::vector<std::string>& f = plan.ffmpegArgs;
    f = {"-hide_banner", "-nostdin", "-nostats", "-loglevel", "warning",
         "-f",           "matroska", "-i",       kPipeReadUrl};
    // The PSP's muxer (and the device) take no file without sound: a source without sound gets
    // a silent track as long as the picture.
    const bool silence = container.muxer == "psp" && source.probed && !source.hasAudio;
    if (silence) {
        f.insert(f.end(), {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"});
        plan.notes.push_back("The source has no sound: the output gets a silent track, which "
                             "the device needs");
    }
    const bool raw = container.family == "raw";
    if (raw) {
        f.insert(f.end(), {"-map", "0:a", "-vn"});
    } else {
        f.insert(f.end(), {"-map", "0:v?", "-map", silence ? "1:a" : "0:a?", "-c:v", "copy"});
        const bool h264 =
            ovc == "x264" || (ovc == "copy" && source.videoCodec == "h264") ||
            (ovc == "lavc" && lavcValue(args, "vcodec").find("264") != std::string::npos);
        if (h264 && oneOf(container.family, {"avi", "mpeg", "dvd"}))
            f.insert(f.end(), {"-bsf:v", "h264_mp4toannexb"});
        if (auto fourcc = args.last("ffourcc");
            fourcc && !fourcc->empty() && oneOf(container.family, {"avi", "mov"}))
            f.insert(f.end(), {"-tag:v", fourcc->substr(0, 4)});
        if (tagsContainer)
            f.insert(f.end(), colour::kSdrTagOptions.begin(), colour::kSdrTagOptions.end());
    }
    f.insert(f.end(), {"-c:a", encoderFor(codec)});
    if (codec.rfind("pcm_", 0) != 0 && codec != "flac" && codec != "alac" && kbit > 0) {
        kbit = snapBitRate(codec, kbit);
        f.insert(f.end(), {"-b:a", std::to_string(kbit) + "k"});
    }
    const int channels = outputChannels(args, source);
    if (channels > maxChannels(codec))
        f.insert(f.end(), {"-ac", std::to_string(maxChannels(codec))});
    if (silence) f.push_back("-shortest");
    std::string muxer = raw ? rawMuxer(codec) : container.muxer;
    // FFmpeg's 3GP muxer writes no colour: the MP4 muxer writes the same boxes, "colr" among
    // them, under the 3GP brand.
    if (tagsContainer && container.family == "3gp" && !videoCarriesColour(args, ovc)) {
        const bool g2 = muxer == "3g2" || (muxer.empty() && lower(plan.output).ends_with(".3g2"));
        f.insert(f.end(), {"-brand", g2 ? "3g2a" : "3gp5"});
        muxer = "mp4";
    }
    if (!muxer.empty()) f.insert(f.end(), {"-f", muxer});
    f.insert(f.end(), {"-y", "file:" + plan.output});

    std::string what = upper(codec);
    if (kbit > 0 && codec.rfind("pcm_", 0) != 0) what += " " + std::to_string(kbit) + " kbit/s";
    plan.notes.insert(plan.notes.begin(), "Audio is encoded as " + what + " by FFmpeg");
    return plan;
}

} // namespace kestrova::encoder
