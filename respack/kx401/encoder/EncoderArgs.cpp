/*
 * Turns an encoder command line into an ordered list of tokens, lets callers read and edit options
 * in place, and writes the list back out as arguments; it also splits and joins colon-separated
 * sub-option strings. parse decides for each option whether the next argument is its value, using
 * the two tables below and a number test, and toArgv reverses that with a single leading dash.
 * Every query and edit matches tokens by option name without dashes, and positional tokens have an
 * empty name. Edits change, remove or insert tokens but never reorder the rest, so untouched
 * arguments come back out where they were.
 */
#include "EncoderArgs.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrova::encoder {

namespace {

// Options of the engine that take no value. Every other option takes the next argument,
// except that an option this list does not know only takes it when it does not look like
// an option itself.
constexpr std::array kFlags = {"nosound",
                               "novideo",
                               "noodml",
                               "noautosub",
                               "autosub",
                               "forcedsubsonly",
                               "utf8",
                               "unicode",
                               "nounicode",
                               "noskip",
                               "ass",
                               "noass",
                               "embeddedfonts",
                               "noembeddedfonts",
                               "quiet",
                               "really-quiet",
                               "v",
                               "idx",
                               "forceidx",
                               "noidx",
                               "nocache",
                               "nofontconfig",
                               "fontconfig",
                               "overlapsub",
                               "nooverlapsub",
                               "flip",
                               "noflip",
                               "nosub",
                               "noextbased",
                               "extbased",
                               "correct-pts",
                               "nocorrect-pts",
                               "ni",
                               "noni",
                               "nobps",
                               "bps",
                               "hr-edl-seek",
                               "nohr-edl-seek",
                               "noautoexpand",
                               "nortc",
                               "encodedups",
                               "noencodedups",
                               "odml",
                               "skipinput",
                               "noskipinput",
                               "psprobe-quiet",
                               "lavdopts-help",
                               "list-options",
                               "nodouble",
                               "double",
                               "demuxer-help",
                               "dvdnav-help",
                               "ass-use-margins",
                               "noass-use-margins",
                               "subfont-autoscale-help",
                               "vobsubout-help",
                               "mc-help"};

// Options of the engine that always take a value, even one that starts with '-'.
constexpr std::array kValued = {"o",
                                "of",
                                "oac",
                                "ovc",
                                "lavfopts",
                                "lavcopts",
                                "x264encopts",
                                "xvidencopts",
                                "lameopts",
                                "faacopts",
                                "twolameopts",
                                "mpegopts",
                                "af",
                                "vf",
                                "af-adv",
                                "vf-add",
                                "vf-pre",
                                "af-add",
                                "ss",
                                "endpos",
                                "frames",
                                "ofps",
                                "fps",
                                "srate",
                                "channels",
                                "aid",
                                "vid",
                                "sid",
                                "slang",
                                "alang",
                                "sub",
                                "vobsub",
                                "vobsubid",
                                "font",
                                "subfont",
                                "subfont-autoscale",
                                "subfont-text-scale",
                                "subfont-osd-scale",
                                "subfont-blur",
                                "subfont-outline",
                                "subpos",
                                "subwidth",
                                "subcp",
                                "subdelay",
                                "subfps",
                                "spuaa",
                                "spugauss",
                                "chapter",
                                "dvdangle",
                                "dvd-device",
                                "bluray-device",
                                "cdrom-device",
                                "vc",
                                "ac",
                                "vfm",
                                "afm",
                                "lavdopts",
                                "ffourcc",
                                "aspect",
                                "delay",
                                "a52drc",
                                "cache",
                                "passlogfile",
                                "format",
                                "audiofile",
                                "audio-demuxer",
                                "demuxer",
                                "info",
                                "force-avi-aspect",
                                "vobsubout",
                                "vobsuboutindex",
                                "vobsuboutid",
                                "speed",
                                "mc",
                                "skiplimit",
                                "noconfig",
                                "include",
                                "profile",
                                "edl",
                                "edlout",
                                "tsprog",
                                "tsprobe",
                                "sub-bg-color",
                                "sub-bg-alpha",
                                "sub-fuzziness",
                                "autosync",
                                "rawvideo",
                                "rawaudio",
                                "sws",
                                "ssf",
                                "zoom",
                                "xy",
                                "sb",
                                "dumpfile",
                                "sub-demuxer",
                                "audio-delay",
                                "forceidx-size",
                                "priority",
                                "msglevel",
                                "ass-force-style",
                                "ass-line-spacing",
                                "ass-font-scale",
                                "ass-color",
                                "ass-border-color",
                                "ass-styles"};

// Compares the name exactly and with case, against each entry in turn.
template <std::size_t N> bool listed(const std::array<const char*, N>& list, std::string_view name)
{
    return std::any_of(list.begin(), list.end(), [&](const char* s) { return name == s; });
}

// Accepts an optional sign followed only by digits, '.', ':' or '/', so "-3", "1:30" and
// "24000/1001" pass, while "-x" does not.
bool looksLikeNumber(std::string_view text)
{
    if (text.empty()) return false;
    // A leading sign is skipped before the character test.
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // A lone "-" or "+" is not a number.
    if (i >= text.size()) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), [](char c) {
        // The cast to unsigned char keeps isdigit defined for chars with the high bit set.
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '/';
    });
}

} // namespace

// Walks argv once. An option either becomes a flag or consumes the following argument as its
// value, in which case i is advanced past it.
ArgList ArgList::parse(const std::vector<std::string>& argv)
{
    ArgList list;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // An empty argument, a lone "-", anything not starting with '-', and everything after "--"
        // becomes a positional token.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            list.m_tokens.push_back({std::string(), a, true});
            continue;
        }
        if (a == "--") {
            // The engine takes everything after "--" as file names; keep the marker itself.
            list.m_tokens.push_back(ArgToken::flag("-"));
            optionsEnded = true;
            continue;
        }
        // Strips one or two dashes, so "--vf" and "-vf" both give "vf"; toArgv writes "-vf" for
        // either.
        std::string name = a.substr(a[1] == '-' ? 2 : 1);
        bool takesValue;
        // Known flags are tested first, so a name in both tables counts as a flag; "subcc" is
        // decided before kValued is consulted.
        if (listed(kFlags, name)) {
            takesValue = false;
        } else if (name == "subcc") {
            // Newer builds want a channel number, older ones none.
            takesValue = i + 1 < argv.size() && looksLikeNumber(argv[i + 1]);
        } else if (listed(kValued, name)) {
            // A valued option that ends the line has nothing to take and becomes a flag.
            takesValue = i + 1 < argv.size();
        } else {
            // An unknown option takes the next argument when it is empty, does not start with '-',
            // or is a number: "-foo -3" takes "-3", but "-foo -bar" leaves "-bar" as an option of
            // its own.
            takesValue = i + 1 < argv.size() && (argv[i + 1].empty() || argv[i + 1][0] != '-' ||
                                                 looksLikeNumber(argv[i + 1]));
        }
        if (takesValue) {
            list.m_tokens.push_back(ArgToken::withValue(std::move(name), argv[i + 1]));
            ++i;
        } else {
            list.m_tokens.push_back(ArgToken::flag(std::move(name)));
        }
    }
    return list;
}

// Emits each positional token as it is, and each option as "-" plus its name, followed by its
// value when it has one; for example, tokens vf="scale=640:-2" and a positional "in.mkv" give
// "-vf", "scale=640:-2", "in.mkv".
std::vector<std::string> ArgList::toArgv() const
{
    std::vector<std::string> out;
    for (const ArgToken& t : m_tokens) {
        if (t.isPositional()) {
            out.push_back(t.value);
            continue;
        }
        // The "-" token that parse made from "--" is written back as "--".
        out.push_back(t.option == "-" ? std::string("--") : "-" + t.option);
        if (t.hasValue) out.push_back(t.value);
    }
    return out;
}

// Flags and valued options both count; an empty name matches any positional token.
bool ArgList::has(std::string_view option) const
{
    return std::any_of(m_tokens.begin(), m_tokens.end(),
                       [&](const ArgToken& t) { return t.option == option; });
}

// Scans from the end so the last occurrence wins. For a flag the result is an engaged empty
// string, not nullopt.
std::optional<std::string> ArgList::last(std::string_view option) const
{
    for (auto it = m_tokens.rbegin(); it != m_tokens.rend(); ++it)
        if (it->option == option) return it->value;
    return std::nullopt;
}

// Flags contribute empty strings, so the count matches the number of occurrences.
std::vector<std::string> ArgList::all(std::string_view option) const
{
    std::vector<std::string> out;
    for (const ArgToken& t : m_tokens)
        if (t.option == option) out.push_back(t.value);
    return out;
}

// A "-" (stdin) or any argument after "--" can be the result, since both are positional.
std::optional<std::string> ArgList::firstInput() const
{
    for (const ArgToken& t : m_tokens)
        if (t.isPositional()) return t.value;
    return std::nullopt;
}

void ArgList::removeAll(std::string_view option)
{
    std::erase_if(m_tokens, [&](const ArgToken& t) { return t.option == option; });
}

// A flag that matches becomes valued. When nothing matches, the option is appended at the very
// end, after any positional arguments.
void ArgList::setAll(std::string_view option, const std::string& value)
{
    bool found = false;
    for (ArgToken& t : m_tokens) {
        if (t.option != option) continue;
        t.value = value;
        t.hasValue = true;
        found = true;
    }
    if (!found) m_tokens.push_back(ArgToken::withValue(std::string(option), value));
}

// When `before` is absent, find_if returns end() and the insert appends.
void ArgList::insertBefore(std::string_view before, ArgToken token)
{
    auto it = std::find_if(m_tokens.begin(), m_tokens.end(),
                           [&](const ArgToken& t) { return t.option == before; });
    m_tokens.insert(it, std::move(token));
}

// Parts with no '=' get no value; empty parts such as "a::b" or a trailing ':' are dropped; only
// the first '=' splits, so "x=a=b" gives x with value "a=b". Trace for "a=1:b": the first part
// "a=1" gives (a, 1), then "b" gives (b, none).
std::vector<SubOption> splitSubOptions(std::string_view text)
{
    std::vector<SubOption> out;
    std::size_t start = 0;
    // The test is <=, so the final part, which has no colon after it, is still read.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        // After the last part, end is the text's size, so start becomes size + 1 and the loop
        // stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            std::size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.push_back({std::string(part), std::nullopt});
            else
                out.push_back({std::string(part.substr(0, eq)), std::string(part.substr(eq + 1))});
        }
        start = end + 1;
    }
    return out;
}

// Reverses splitSubOptions, except that dropped empty parts stay dropped; a value that is an empty
// string is written as "name=".
std::string joinSubOptions(const std::vector<SubOption>& options)
{
    std::string out;
    for (const SubOption& o : options) {
        if (!out.empty()) out += ':';
        out += o.name;
        if (o.value) out += '=' + *o.value;
    }
    return out;
}

// All matches are scanned and the last one is kept. A sub-option with no value yields an engaged
// empty string, so "b" in "a=1:b" is found.
std::optional<std::string> subOptionValue(std::string_view text, std::string_view name)
{
    std::optional<std::string> found;
    for (const SubOption& o : splitSubOptions(text))
        if (o.name == name) found = o.value.value_or(std::string());
    return found;
}

bool hasSubOption(std::string_view text, std::string_view name)
{
    // True even for a bare name with no '='.
    return subOptionValue(text, name).has_value();
}

} // namespace kestrova::encoder
