// Options of the "Global settings" pages that no other table holds: automation, disc titles,
// MP4 extras, power, updates and proxy, the custom engine settings, fonts, thumbnails and the
// visibility of the engine command line and the log.
#include "settings/OptionTables.h"
#include "settings/CustomEngineSettings.h"

#include "base/Version.h"
#include "catalogue/ScreenSizes.h"

namespace kestrova {

namespace {

using K = OptionKind;

// The thumbnail sizes: the frame sizes up to 2048 x 1536 without the few wide phone sizes.
QStringList ThumbnailSizeItems()
{
    static const QStringList left = {QStringLiteral("1136 x  640"), QStringLiteral("1280 x  768"),
                                     QStringLiteral("1334 x  750"), QStringLiteral("1366 x  768"),
                                     QStringLiteral("1704 x  960"), QStringLiteral("1920 x 1280")};
    QStringList items;
    for (const QString& size : ScreenSizeItems()) {
        if (!left.contains(size)) items << size;
        if (size == QLatin1String("2048 x 1536")) break;
    }
    return items;
}

// The frame rates of "AVCHD Camera Framerate:"; the default is entry 9, "60000/1001".
const QStringList kCameraFrameRates{
    QStringLiteral("10"),         QStringLiteral("12"), QStringLiteral("15"),
    QStringLiteral("24000/1001"), QStringLiteral("24"), QStringLiteral("25"),
    QStringLiteral("30000/1001"), QStringLiteral("30"), QStringLiteral("50"),
    QStringLiteral("60000/1001"), QStringLiteral("60"),
};

} // namespace

const QList<OptionDef>& MoreOptionDefinitions()
{
    // clang-format off
    static const QList<OptionDef> options{
        // Automation
        {"checkbox9x",         K::Check,  "Scan for DVD's on startup", true},
        {"checkbox10",         K::Check,  "Monitor DVD's on insert", true},
        {"checkbox11",         K::Check,  "Eject DVD when done", true},
        {"monitorvalue",       K::Number, "Check for new files every ", 1, 1, 1440, {}, 5},
        {"enablefiletransfer", K::Check,  "Transfer files after conversion", true},
        // Disc titles
        {"askscanx",           K::Check,  "Ask for DVD track selection.", false},
        {"episodes",           K::Check,  "Automatic Movie  / Episode recognition", false},
        {"nonumber",           K::Check,  "Disable track numbering for DVD tracks", false},
        {"spSkinSpinEdit5",    K::Number, "Minimum playtime filter for DVD selections ", 600, 2, 36000},
        // MP4 extras and the watermark text
        {"mp4chapters",        K::Check,  "Insert chapter/scene markers in MP4 files.", false},
        {"chapinterval",       K::Number, " minute intervals for non-DVD sources", 5, 1, 30},
        {"mp4streaming",       K::Check,  "Enable streaming for MP4 files", false},
        {"albumart",           K::Check,  "Enable Albumart for MP4 files", false},
        {"spSkinEdit4",        K::Text,   "Mark your video with:", QStringLiteral("converted with Kestrova 4")},
        // Output size and quality
        {"warning",            K::Check,  "Warn for filesizes over ", false},
        {"spSkinSpinEdit8",    K::Number, "MB (default 2000)", 2000, 1, 10000},
        {"croppoints",         K::Number, "Border-detection scan position count: ", 5, 1, 15},
        {"subq",               K::Number, "H264 Conversion Quality", 4, 1, 6},
        {"fpstext",            K::Choice, "AVCHD Camera Framerate:", 9, 0, 0, kCameraFrameRates},
        // Power
        {"powermgt",           K::Check,  "Block Power Management", true},
        {"shutdown1",          K::Check,  "Shutdown computer when done", false},
        {"shutdown2",          K::Check,  "Turn off computer when done", false},
        // Updates and proxy (the proxy password is a secret, not an option)
        {"downgrade",          K::Check,  "Enable downgrade if you are using the latest version.", false},
        {"website",            K::Text,   "Web site:", WebSite},
        {"useproxy",           K::Check,  "Use Proxy", false},
        {"proxyserver",        K::Text,   "Proxy server:", QString()},
        {"proxyport",          K::Text,   "Proxy port:", QString()},
        {"proxyusername",      K::Text,   "Proxy user name:", QString()},
        // Custom engine settings
        {"customtab",          K::Check,  "Custom Mencoder Settings", false},
        {"customcode",         K::Text,   " Custom commandline: ", DefaultCustomCode()},
        {"customext",          K::Text,   "Custom extension:", QString::fromLatin1(kDefaultCustomExtension)},
        {"customvf",           K::Text,   "Custom video filter:", QString::fromLatin1(kDefaultCustomFilters)},
        // Profiles and fonts
        // On the device panel: `panel6`.
        {"profilebox",         K::Choice, " Conversion profile:", -1, 0, 0, {}, 1, OptionPanel::Device},
        {"font_folder",        K::Text,   "Fonts folder:", QString()},
        {"subtitle_font",      K::Text,   "SRT/Closed Caption font", QString()},
        // Thumbnails
        {"crthumb",            K::Check,  "Generate Thumbnail image", false},
        {"srcthumb",           K::Check,  "Use source video for Thumbnail creation", true},
        {"destthumb",          K::Check,  "Use created video for Thumbnail creation", false},
        {"resthumb",           K::Check,  "Resize Thumbnail:", false},
        {"thumbres",           K::Choice, "Resize Thumbnail:", -1, 0, 0, ThumbnailSizeItems()},
        {"timethumb",          K::Check,  "Time Offset:", false},
        {"thumbtime",          K::Number, " Seconds", 15, 1, 90},
        {"renthumb",           K::Check,  "Rename Thumbnail:", false},
        {"thumbren",           K::Text,   "Rename Thumbnail:", QStringLiteral("th_")},
        {"locthumb",           K::Check,  "Thumbail location:", false},
        {"spSkinLabel5",       K::Text,   "Thumbail location:", QString()},
        {"subfolthumb",        K::Check,  "Sub folder", false},
        {"thumbsub",           K::Text,   "Sub folder", QStringLiteral("Thumbs")},
        {"Sarnellx",           K::Check,  "Enable Sarnell image (for our Sarnell Android app)", false},
        // What the main window shows: the engine command line `Edit1` and the log memo
        {"cmd1visible",        K::Check,  "Show the engine command line", false},
        {"cmd2visible",        K::Check,  "Show the log", false},
    };
    // clang-format on
    return options;
}

} // namespace kestrova
