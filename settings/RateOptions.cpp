#include "settings/OptionTables.h"

namespace kestrova {

namespace {

using K = OptionKind;

// Frame rate, bit rate, audio, subtitles and the time range. "No framedrop" (`nodrop`) sits
// with the picture options, "Forced Subtitles only" (`forcedx`) and the "Number(Auto)" field
// with the core ones.
// clang-format off
const QList<OptionDef> kOptions{
    // Frame rate
    {"nofps",                 K::Check,  "Don't adjust framerate", false},
    {"lockfps",               K::Check,  "Framerate lock", false},
    {"ivtc_dvd",              K::Check,  "Inverse Telecine (DVD)", true},
    {"ivtc_br",               K::Check,  "Inverse Telecine (BR)", false},
    {"ivtc_mkv",              K::Check,  "Inverse Telecine (MKV)", false},
    // Bit rate
    {"same_bitrate",          K::Check,  "don't increase bitrate for avi files", false},
    // Audio and subtitles
    {"noaid",                 K::Check,  "Don't use audio ID selection", false},
    {"cc",                    K::Check,  "Enable Closed Caption (if available)", false},
    {"export_subs",           K::Check,  "Export DVD Subtitles", false},
    {"watermarkx",            K::Check,  "Mark your video with:", false},
    {"extrasubx",             K::Check,  "Overlay video name at the beginning of your video", false},
    // Time range and parts
    {"trimb",                 K::Check,  "Trim", false},
    {"trimbv",                K::Number, " seconds from the beginning of each file", 1, 1, 300},
    {"trime",                 K::Check,  "Trim", false},
    {"trimev",                K::Number, " seconds from the end of each file", 1, 1, 600},
    {"spSkinCheckRadioBox4x", K::Check,  "Convert only ", false},
    {"limit",                 K::Number, " minute of each file", 1, 1, 30},
    {"useeps",                K::Check,  "Use Episode number for scene split conversions", false},
};
// clang-format on

} // namespace

const QList<OptionDef>& RateOptionDefinitions()
{
    return kOptions;
}

} // namespace kestrova
