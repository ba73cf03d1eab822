#include "settings/OptionTables.h"

namespace kestrova {

// The Engines page and the options the engine selection patches read. The three choices
// of each engine group and the encoder speed presets act as radio buttons: exactly one of
// each group is checked (CheckRadioOption in convert/EngineSelection.h keeps it so).
// `corecount` and `enable_corecount` are core options; `subtitle_font` is SubtitleFonts.
const QList<OptionDef>& EngineOptionDefinitions()
{
    using K = OptionKind;
    // clang-format off
    static const QList<OptionDef> options{
        // DVD
        {"dvd_scan_1x",           K::Check, "Original", true},
        {"dvd_scan_2x",           K::Check, "Quillon", false},
        {"dvd_scan_3x",           K::Check, "Quillon 2", false},
        {"dvd_preview_1",         K::Check, "Original", false},
        {"dvd_preview_2",         K::Check, "Quillon", true},
        {"dvd_preview_3",         K::Check, "Quillon 2", false},
        {"dvd_convert_1",         K::Check, "Original", false},
        {"dvd_convert_2",         K::Check, "Quillon", true},
        {"dvd_convert_3",         K::Check, "Quillon 2", false},
        // VIDEO FILES
        {"video_scan_1",          K::Check, "Original", false},
        {"video_scan_2",          K::Check, "Quillon", false},
        {"video_scan_3",          K::Check, "Quillon 2", true},
        {"video_preview_1",       K::Check, "Original", false},
        {"video_preview_2",       K::Check, "Quillon", false},
        {"video_preview_3",       K::Check, "Quillon 2", true},
        {"video_convert_1",       K::Check, "Original", false},
        {"video_convert_2",       K::Check, "Quillon", false},
        {"video_convert_3",       K::Check, "Quillon 2", true},
        // BLURAY
        {"bluray_scan_1",         K::Check, "Original", false},
        {"bluray_scan_2",         K::Check, "Quillon", false},
        {"bluray_scan_3",         K::Check, "Quillon 2", true},
        {"bluray_preview_1",      K::Check, "Original", false},
        {"bluray_preview_2",      K::Check, "Quillon", false},
        {"bluray_preview_3",      K::Check, "Quillon 2", true},
        {"bluray_convert_1",      K::Check, "Original", false},
        {"bluray_convert_2",      K::Check, "Quillon", false},
        {"bluray_convert_3",      K::Check, "Quillon 2", true},
        // Patches of the engine command
        {"fixm4v",                K::Check, "Fix M4V", false},
        {"normalize",             K::Check, "Maximize volume (experimental) % of Max", true},
        {"volnormvalue",          K::Number, "Maximize volume (experimental) % of Max", 40, 1, 100},
        {"enabledrc",             K::Check, "AC3 Dynamic Range Control", false},
        {"spSkinSpinEdit10",      K::Number, "AC3 Dynamic Range Control", 0.5, 0.1, 1.0, {}, 0.1},
        {"enableSpeed",           K::Check, "Timesaver video speed:", false},
        {"spSkinSpinEdit9",       K::Number, "Timesaver video speed:", 1.1, 0.01, 3.0, {}, 0.01},
        {"spSkinCheckRadioBox14", K::Check, "SRT/MKV subtitle font scale:", false},
        {"spSkinSpinEdit6",       K::Number, "SRT/MKV subtitle font scale:", 2, 1, 8},
        {"utf_subs",              K::Check, "UTF Subs", false},
        {"decoder_fix",           K::Check, "Decoder Fix", false},
        {"enablefontb",           K::Check, "SRT/Closed Caption font", true},
        {"enablefonta",           K::Check, "MKV subtitle font", false},
        {"mkvembeddedx",          K::Check, "MKV Embedded subtitle fonts", true},
        {"spSkinCheckRadioBox15", K::Check, "Audio delay (in miliseconds):", false},
        {"spSkinSpinEdit7",       K::Number, "Audio delay (in miliseconds):", 250, -5000, 5000},
        {"nodrop",                K::Check, "No framedrop", false},
        {"dvdnav",                K::Check, "Standard DVD access (default disabled)", false},
        {"cache",                 K::Check, "Use conversion buffer  (experimental. can cause memory errors on some computers)", false},
        {"deint",                 K::Check, "Deinterlace", false},
        {"deintcmd",              K::Text, "Deinterlace filter:", QStringLiteral("mj=ox")},
        {"speed0",                K::Check, "Faster speed for MP4 (lower quality)", false},
        {"speed1",                K::Check, "Normal speed for MP4 (good quality)", true},
        {"speed2",                K::Check, "Slower speed for MP4 (higher quality)", false},
        {"audiorate",             K::Check, "Camera Fix", false},
        {"fast",                  K::Check, "Faster DVD conversions (default enabled)", true},
    };
    // clang-format on
    return options;
}

} // namespace kestrova
