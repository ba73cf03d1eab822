/*
 * Tests how a settings file of CRLF-ended lines is built from a set of options and secrets and
 * read back into them. The tests cover round trips of every stored option, the fixed order of
 * keys, lines that are refused or clamped, bad bytes, the web site rule, and saving to a folder.
 * Each test builds one or more Fixture objects whose SettingsFile is bound to that fixture's own
 * Options and Secrets, so read() changes those objects and bytes() renders them. Whatever the file
 * reports goes into the fixture's logged list. The last group checks SetOptionFromText, the text
 * parser that MakeDifferent and the order test use to turn radio choices on.
 */
#include "settings/SettingsFile.h"

#include "settings/OptionText.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "support/ReadOnlyMount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// A settings file over its own options and secrets, with the lines it logs.
struct Fixture {
    // Starts from the option defaults; read() writes into it and bytes() renders it.
    Options options;
    Secrets secrets;
    // Every line the file reports, in order; loggedAbout searches it.
    QStringList logged;
    // Declared after options, secrets and logged because members are built in declaration order,
    // so the three exist before the file is constructed with them; the lambda appends each
    // reported line to logged.
    SettingsFile file{options, secrets, [this](const QString& line) { logged << line; }};

    // Two profile entries, so MakeDifferent's choice case has more than one item to move to, and
    // one name holds "JOIN" for the profile edge case.
    Fixture() { options.setItems("profilebox", {"Default", "My JOIN profile"}); }

    // Only forwards to the file; some tests read several times into the same fixture and check the
    // state after each read.
    void read(const QByteArray& bytes) { file.read(bytes); }
    // True when any logged line holds text as a substring, and false when nothing was logged.
    bool loggedAbout(const QString& text) const
    {
        for (const QString& line : logged)
            if (line.contains(text)) return true;
        return false;
    }
};

// Gives option `name` a value other than its default (a radio choice: checks another one of
// its group, or itself when it is not the default).
void MakeDifferent(Options& options, const QString& name)
{
    // Dereferenced without a check, so name must be a defined option.
    const OptionDef& d = *Options::definition(name);
    switch (d.kind) {
    case OptionKind::Check: {
        // Empty for a plain check box; otherwise the names of the radio choices that share a group
        // with name.
        const QStringList group = RadioGroupOf(name);
        if (group.isEmpty()) {
            // A plain check is simply flipped.
            options.setChecked(name, !d.defaultValue.toBool());
        } else if (!d.defaultValue.toBool()) {
            // A radio choice that is off by default becomes the selected one of its group when
            // turned on.
            ASSERT_TRUE(SetOptionFromText(options, name, "on", nullptr));
        } else {
            // A radio choice that is on by default cannot be turned off alone, so a sibling is
            // selected: the first member, or the second when name is first. In a group {a, b, c},
            // a gives b and c gives a.
            const QString other = group.at(group.indexOf(name) == 0 ? 1 : 0);
            // ASSERT_TRUE in a void helper returns only from MakeDifferent, and the calling test
            // then fails.
            ASSERT_TRUE(SetOptionFromText(options, other, "on", nullptr));
        }
        break;
    }
    case OptionKind::Number: {
        const double value = d.defaultValue.toDouble();
        // Steps up once, or wraps to the minimum when that would pass the maximum. With default
        // 1.1, step 0.1 and max 3 the value becomes 1.2; with the default at 3 it becomes the
        // minimum.
        options.setNumber(name, value + d.step <= d.max ? value + d.step : d.min);
        break;
    }
    case OptionKind::Choice: {
        // A choice with a single item has no other value to take, hence the assertion below.
        const int count = int(options.items(name).size());
        ASSERT_GT(count, 1) << name.toStdString();
        // The next index wraps around: with default 2 of 3 items the result is 0.
        options.setIndex(name, (d.defaultValue.toInt() + 1) % count);
        break;
    }
    case OptionKind::Text: {
        // Non-ASCII letters check that text survives the encoding on the way through the file.
        QString value = QStringLiteral("Ünïcode value of ") + name + " = Tray utdown";
        // The web site takes nothing but a site address.
        if (!OptionTextProblem(name, value).isEmpty()) value = "https://mirror.example.net:8443";
        options.setText(name, value);
        break;
    }
    }
}

// The option rendered as text, so checks, numbers, choices and texts can all be compared the same
// way.
QString Value(const Options& options, const QString& name)
{
    return OptionValueText(options, name);
}

QStringList Lines(const QByteArray& bytes)
{
    // Splits only on CRLF, so a lone CR or LF stays inside a line.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // A trailing CRLF leaves an empty last element, which is dropped: "A\r\nB\r\n" gives ["A",
    // "B"], and empty bytes give an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

TEST(SettingsFile, KeepsEveryOptionOfTheGlobalPages)
{
    // The names of the options that the file writes and reads.
    const QStringList stored = SettingsFile::storedOptions();
    for (const OptionDef& d : Options::definitions()) {
        // d.name is a C string, so it is compared through QLatin1String.
        if (d.panel == OptionPanel::Global && QLatin1String(d.name) != QLatin1String("shutdown2")) {
            EXPECT_TRUE(stored.contains(QLatin1String(d.name))) << d.name;
        }
    }
    EXPECT_FALSE(stored.contains("shutdown2")); // "Turn off computer when done" lasts the run
}

// Each option on its own away from its default, then all of them together, survive a save
// and a load into options that start from their defaults.
TEST(SettingsFile, EveryOptionSurvivesSaveAndLoad)
{
    // Every stored option is tried, one at a time in its own fixture.
    const QStringList stored = SettingsFile::storedOptions();
    // all gathers every non-radio option moved off its default at once. Radio choices are left out
    // because selecting one member of a group unselects the others, so later calls would undo
    // earlier ones.
    Fixture all;
    for (const QString& name : stored) {
        Fixture saved;
        MakeDifferent(saved.options, name);
        // Guards the check below: if MakeDifferent left the rendered value unchanged, a passing
        // round trip would prove nothing.
        ASSERT_NE(Value(saved.options, name), Value(Fixture().options, name)) << name.toStdString();
        if (RadioGroupOf(name).isEmpty()) MakeDifferent(all.options, name);
        // Starts from defaults, so only what the bytes carry can make it match saved.
        Fixture loaded;
        loaded.read(saved.file.bytes());
        // Every stored option is compared, not only the changed one, so a key that spills into
        // another option is caught too.
        for (const QString& other : stored)
            EXPECT_EQ(Value(loaded.options, other), Value(saved.options, other))
                << "after changing " << name.toStdString() << ": " << other.toStdString();
    }
    // The combined fixture must survive a round trip as a whole.
    Fixture loaded;
    loaded.read(all.file.bytes());
    for (const QString& name : stored)
        EXPECT_EQ(Value(loaded.options, name), Value(all.options, name)) << name.toStdString();
    // Written again, the file is the same.
    EXPECT_EQ(loaded.file.bytes(), all.file.bytes());
}

TEST(SettingsFile, ListsTheKeysInOrderWithCrLf)
{
    // The entries in the order written; doubled keys twice.
    const QStringList order = {"NoDriveWarning",
                               "DriveWarningShown",
                               "Profile:",
                               "Tivo:",
                               "deintcmd:",
                               "NoAppend",
                               "Prio:",
                               "Theme:",
                               "ScaleValue:",
                               "CRF_Value:",
                               "DelayValue:",
                               "CropPoints:",
                               "StartFolder:",
                               "FixMTS",
                               "CustomTab",
                               "noenablecore",
                               "doenablefontmkv",
                               "noenablefontcc",
                               "dosamebitrate",
                               "CameraFix",
                               "DecoderFix",
                               "enabledir",
                               "enabledowngrade",
                               "enabledowngrade",
                               "MyFont:",
                               "FontFolder:",
                               "NoFramerate",
                               "NoAudioID",
                               "dvd-convert_1",
                               "dvd-scan_2",
                               "dvd-preview_3",
                               "videoscan1",
                               "videopreview1",
                               "videoconvert2",
                               "blurayscan1",
                               "blurayconvert1",
                               "bluraypreview2",
                               "EnhanceVideo",
                               "EnableDRC",
                               "DoEnableChapters",
                               "FixMKV",
                               "FixAVI",
                               "Fix3GP",
                               "DoFixFLV",
                               "NoIVTCDVD",
                               "NoDrop",
                               "DoIVTCMKV",
                               "DoIVTCBR",
                               "DoFixMP4",
                               "DoFixM4V",
                               "doMP3",
                               "doFixMOV",
                               "DoCRF",
                               "Custom_Resolution:",
                               "Custom_Resolution:",
                               "Custom_Code:",
                               "Custom_Code:",
                               "Custom_Ext:",
                               "Custom_Ext:",
                               "Custom_vf:",
                               "Custom_vf:",
                               "EnableProxy",
                               "ProxyServer:",
                               "ProxyPort:",
                               "ProxyUserName:",
                               "ProxyPassword:",
                               "EmbedName",
                               "WaterMark",
                               "TextMark:",
                               "AlbumArt",
                               "PowerUser",
                               "useepisodes",
                               "Speed0",
                               "Bluray1",
                               "EnableJOIN",
                               "TrimBegin",
                               "CheckUpdate",
                               "TrimBValue:",
                               "TrimEnd",
                               "TrimEValue:",
                               "ShowCPU",
                               "DoPlaylist",
                               "NoPowerMGT",
                               "DontSmallScale",
                               "FPSLock",
                               "DoCache",
                               "NoTransfer",
                               "NoRename",
                               "ForcedOnly",
                               "NoFast",
                               "Streaming",
                               "ifinuse",
                               "UTFSubs",
                               "ExportSubs",
                               "NoMKVEmbedded",
                               "ChangeVideoSpeed",
                               "SetVideoSpeed:",
                               "Rotate090",
                               "Rotate180",
                               "Rotate270",
                               "NoNormalize",
                               "MaximizeValue:",
                               "Failsafe-Value:",
                               "Crop4",
                               "AskScan",
                               "Episode",
                               "NoNumbering",
                               "shutdown",
                               "selfexit",
                               "FullAuto",
                               "NoScanOnStart",
                               "NoMonitorInsert",
                               "NoFront",
                               "DontEject",
                               "DoRemember",
                               "DoIgnore",
                               "Source=Destination",
                               "KeepStructure",
                               "Test:",
                               "DoUpscaling",
                               "DoDelay",
                               "SaveState",
                               "LoadState",
                               "TestValue:",
                               "ChapterInterval:",
                               "Corecount:",
                               "beforecmd:",
                               "after cmd:",
                               "avchdfps:",
                               "Minimized",
                               "Tray",
                               "SendTo",
                               "Startup",
                               "Dvdnav",
                               "ClosedCaption",
                               "CMD1",
                               "CMD2",
                               "SRTScale",
                               "DoFilesizewarning",
                               "WarningValue:",
                               "DoDVDScaleSpeed",
                               "DVDScaleSpeedValue:",
                               "DoOtherScaleSpeed",
                               "OtherScaleSpeedValue:",
                               "H264quality:",
                               "SaveStatus",
                               "QM_SIZE_W:",
                               "QM_SIZE_H:",
                               "Sarnell",
                               "_crthumb",
                               "_destthumb",
                               "_resthumb",
                               "_thumbres:",
                               "_timethumb",
                               "_thumbtime:",
                               "_renthumb",
                               "_thumbren:",
                               "_locthumb",
                               "_thumbfld:",
                               "_subfolthumb",
                               "_thumbsub:",
                               "Monitor:",
                               "Minimum:",
                               "Do De-Interlace"};

    Fixture f;
    // Every plain check is flipped from its default, and the radio choices, texts and file values
    // below are set, so that each key of the list appears in the file.
    for (const OptionDef& d : Options::definitions())
        if (d.kind == OptionKind::Check && RadioGroupOf(QLatin1String(d.name)).isEmpty())
            f.options.setChecked(QLatin1String(d.name), !d.defaultValue.toBool());
    // Radio choices are selected by name through the same text parser that scripts use.
    for (const char* choice :
         {"dvd_scan_2x", "dvd_preview_3", "dvd_convert_1", "video_scan_1", "video_preview_1",
          "video_convert_2", "bluray_scan_1", "bluray_preview_2", "bluray_convert_1", "speed0",
          "radiobutton12", "destthumb"})
        ASSERT_TRUE(SetOptionFromText(f.options, choice, "on", nullptr));
    f.options.setText("font_folder", "/usr/share/fonts/");
    f.options.setText("spSkinLabel2", "/bin/true");
    f.options.setText("spSkinLabel3", "/bin/true");
    // These three are values of the file itself, not options.
    f.file.setNoAppend(true);
    f.file.setDriveWarningShown(true);
    f.file.setWindowSize({800, 600});
    // Sets the Tivo key through the legacy path so that a "Tivo:" line is written with a value.
    f.secrets.takeLegacyValue(Secrets::Key::TivoKey, "1234567890");

    const QByteArray bytes = f.file.bytes();
    // Equal counts of CRLF and LF mean no line ends with a bare LF.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
    // Equal counts of CRLF and CR mean no bare CR appears anywhere.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\r'));
    QStringList keys;
    for (const QString& line : Lines(bytes)) {
        // The first "Option:" line ends the part with a fixed order.
        if (line.startsWith("Option:")) break; // options without a key of their own follow
        QString key = line;
        // A valued key keeps its colon, so "Custom_Code:-ovc x264" gives "Custom_Code:"; a flag
        // word without a colon, such as "Source=Destination", is kept whole.
        if (const qsizetype colon = line.indexOf(':'); colon >= 0) key = line.left(colon + 1);
        // Flag words of language options come with the stream options of another table.
        if (!order.contains(key)) continue;
        keys << key;
    }
    // Compares the whole sequence, so the order and each doubled key both count.
    EXPECT_EQ(keys, order);
    // Pins the first four lines exactly: the Profile line carries no value here, since the next
    // line follows it directly.
    EXPECT_TRUE(bytes.startsWith("NoDriveWarning\r\nDriveWarningShown\r\nProfile:\r\nTivo:"));
}

TEST(SettingsFile, EdgeCasesOfTheFile)
{
    { // "Custom_Code:" twice: the edit field takes the first, the stored value the second.
        Fixture f;
        // The same key twice, with different values.
        f.read("Custom_Code:-ovc lavc\r\nCustom_Code:-ovc x264\r\n");
        // variable() holds the second value.
        EXPECT_EQ(f.file.variable("Custom_Code"), "-ovc x264");
        EXPECT_EQ(f.options.text("customcode"), "-ovc lavc");
    }
    { // Only sizes within 1..999 both ways are restored.
        Fixture f;
        // Width 1409 is over 999, so no size is restored.
        f.read("QM_SIZE_W:1409\r\nQM_SIZE_H:707\r\n");
        EXPECT_FALSE(f.file.windowSize().isValid());
        // Both sides are in range, so the size is taken.
        f.read("QM_SIZE_W:900\r\nQM_SIZE_H:707\r\n");
        EXPECT_EQ(f.file.windowSize(), QSize(900, 707));
        // Width 0 is under 1, so nothing is restored.
        f.read("QM_SIZE_W:0\r\nQM_SIZE_H:707\r\n");
        EXPECT_FALSE(f.file.windowSize().isValid());
    }
    { // A file with only "NoFast": that option off, every other at its default.
        Fixture f, defaults;
        // "NoFast" turns the option named fast off.
        f.read("NoFast\r\n");
        EXPECT_FALSE(f.options.checked("fast"));
        // All defined options are checked here, not only the stored ones.
        for (const OptionDef& d : Options::definitions()) {
            if (QLatin1String(d.name) != QLatin1String("fast")) {
                EXPECT_EQ(Value(f.options, d.name), Value(defaults.options, d.name)) << d.name;
            }
        }
    }
    { // A profile name with "JOIN" selects the profile and checks nothing.
        Fixture f;
        f.read("Profile:My JOIN profile\r\n");
        // The word JOIN inside the profile name must not count as the JOIN flag word.
        EXPECT_FALSE(f.options.checked("enablejoin"));
        EXPECT_EQ(f.options.choiceText("profilebox"), "My JOIN profile");
    }
    { // The monitor interval is recomputed after every line.
        Fixture f;
        int lines = 0;
        // The hook counts the calls the file makes while reading.
        f.file.setLineHook([&lines] { ++lines; });
        // Three calls for four lines: the empty line and the empty tail after the last CRLF add
        // none, while the unknown word still counts.
        f.read("Monitor:30\r\nNoFast\r\n\r\nunknown\r\n");
        EXPECT_EQ(lines, 3);
    }
    { // "DoDVDScaleSpeed" saved and read back.
        Fixture saved, loaded;
        // A name with mixed case and a trailing x, written and read back.
        saved.options.setChecked("enableSWSDVDx", true);
        loaded.read(saved.file.bytes());
        EXPECT_TRUE(loaded.options.checked("enableSWSDVDx"));
    }
    { // An empty proxy password: the key with nothing after it, read back empty.
        Fixture saved, loaded;
        // An empty password is still written as a line with the key and nothing after it.
        EXPECT_TRUE(Lines(saved.file.bytes()).contains("ProxyPassword:"));
        loaded.read(saved.file.bytes());
        // The empty value reads back as an empty secret.
        EXPECT_TRUE(loaded.secrets.value(Secrets::Key::ProxyPassword).isEmpty());
    }
}

// Keys inside values fire nothing; a flag word fires only as the whole line, a valued key
// only at the start of one.
TEST(SettingsFile, ValuesFireNoKeys)
{
    struct Case {
        QByteArray line;
        // The option that must keep its default value when the line alone is read.
        const char* option; // stays at its default
    };
    // Each line holds some key's text inside a value, inside a longer word, or with a different
    // case.
    const Case cases[] = {
        {"TextMark:converted by utdown", "shutdown1"},
        {"StartFolder:/home/me/Shutdown/x", "shutdown1"},
        {"StartFolder:/home/me/Startup", "spSkinCheckRadioBox8"},
        {"_thumbfld:/media/Tray", "spSkinCheckRadioBox6"},
        {"Profile:JOIN", "enablejoin"},
        {"beforecmd:/bin/NoFast", "fast"},
        {"TextMark:CMD1", "cmd1visible"},
        {"after cmd:x PowerUser", "PowerUser"},
        {"NoFastX", "fast"},
        {"xshutdown", "shutdown1"},
        {"Shutdown", "shutdown1"}, // flag words other than the few lower-case ones keep case
        {"Minimize", "spSkinCheckRadioBox5"},
        {"JOIN", "enablejoin"},
    };
    for (const Case& c : cases) {
        Fixture f, defaults;
        // Each case is read on its own into a fresh fixture and compared with defaults.
        f.read(c.line + "\r\n");
        EXPECT_EQ(Value(f.options, c.option), Value(defaults.options, c.option))
            << c.line.constData();
    }
    Fixture f;
    // The accepted forms: surrounding spaces are trimmed, the listed words match in other cases,
    // and "ProxyUser:" sets the proxy user name as well.
    f.read("  Tray  \r\ncustomtab\r\nCAMERAFIX\r\ndecoderFix\r\nnoappend\r\nProxyUser:anna\r\n");
    EXPECT_TRUE(f.options.checked("spSkinCheckRadioBox6"));
    EXPECT_TRUE(f.options.checked("customtab"));
    // The assertions pin which option each line sets: "CAMERAFIX" sets audiorate.
    EXPECT_TRUE(f.options.checked("audiorate"));
    EXPECT_TRUE(f.options.checked("decoder_fix"));
    EXPECT_TRUE(f.file.noAppend());
    EXPECT_EQ(f.options.text("proxyusername"), "anna");
}

TEST(SettingsFile, RefusedAndOutOfRangeValues)
{
    { // A value with a line break is not written; the value read from the file stays.
        Fixture f;
        // The option behind "TextMark:" gets a value with a line break.
        f.options.setText("spSkinEdit4", "two\nlines");
        EXPECT_FALSE(f.file.bytes().contains("two"));
        // Joining the lines shows that the key is missing entirely, not just its value.
        EXPECT_FALSE(Lines(f.file.bytes()).join('|').contains("TextMark:"));
        // The refusal is reported, naming the key.
        EXPECT_TRUE(f.loggedAbout("TextMark:"));
        f.read("TextMark:old mark\r\n");
        // A CR is refused just like an LF, and the value read earlier is written in its place.
        f.options.setText("spSkinEdit4", "new\rmark");
        EXPECT_TRUE(Lines(f.file.bytes()).contains("TextMark:old mark"));
    }
    { // A speed that is not a number is skipped and reading goes on.
        Fixture f;
        // "fast" is not a number; the next line must still apply.
        f.read("SetVideoSpeed:fast\r\nNoFast\r\n");
        // The speed stays at 1.1 because the line was skipped.
        EXPECT_DOUBLE_EQ(f.options.number("spSkinSpinEdit9"), 1.1);
        EXPECT_FALSE(f.options.checked("fast"));
        EXPECT_TRUE(f.loggedAbout("SetVideoSpeed:"));
        // A valid speed on a later read is accepted.
        f.read("SetVideoSpeed:0.75\r\n");
        EXPECT_DOUBLE_EQ(f.options.number("spSkinSpinEdit9"), 0.75);
    }
    struct Case {
        QByteArray line;
        const char* option;
        QString value;
    };
    // Each line either is clamped into range or leaves its option unchanged, and either way the
    // file logs something. Examples: 99 becomes 35; -6000 becomes -5000; a monitor value of 0
    // becomes 1; 1e300 becomes 3; nan keeps 1.1; a speed of 9 given as an option line becomes 4.
    const Case cases[] = {
        {"CRF_Value:99", "crf_value", "35"},
        {"CRF_Value:123456789", "crf_value", "16"}, // over 8 characters: 0, then clamped
        {"DelayValue:-6000", "spSkinSpinEdit7", "-5000"},
        {"Monitor:0", "monitorvalue", "1"},
        {"SetVideoSpeed:1e300", "spSkinSpinEdit9", "3"},
        {"SetVideoSpeed:nan", "spSkinSpinEdit9", "1.1"},
        {"avchdfps:99", "fpstext", "60000/1001"}, // no such entry: ignored
        {"Prio:-7", "prioritybox1", "NORMAL"},
        {"Option:playspeedvalue=9", "playspeedvalue", "4"},
        {"Option:keepfailed=maybe", "keepfailed", "off"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.read(c.line + "\r\n");
        EXPECT_EQ(Value(f.options, c.option), c.value) << c.line.constData();
        // Every case, clamped or ignored, must leave at least one logged line.
        EXPECT_FALSE(f.logged.isEmpty()) << c.line.constData();
    }
}

TEST(SettingsFile, TheTivoPlaceholderIsDiscarded)
{
    Fixture f;
    // This value is thrown away: the secret stays empty, and with no secret no "Tivo:" line is
    // written.
    f.read("Tivo:mj=ox\r\n");
    EXPECT_TRUE(f.secrets.value(Secrets::Key::TivoKey).isEmpty());
    EXPECT_FALSE(f.file.bytes().contains("Tivo:"));
    // A ten-digit key on a later read is kept.
    f.read("Tivo:0123456789\r\n");
    EXPECT_EQ(f.secrets.value(Secrets::Key::TivoKey), "0123456789");
}

// Whatever the bytes, reading ends, keeps what it understood and logs what it skipped.
TEST(SettingsFile, BadInputLoadsWhatItCan)
{
    { // Random bytes.
        Fixture f;
        // One MiB of noise.
        QByteArray noise(1 << 20, '\0');
        // A fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(17);
        for (char& c : noise)
            c = char(random.bounded(256));
        f.read(noise);
        Fixture again;
        // Whatever the noise set must come back unchanged through a write and a read.
        again.read(f.file.bytes());
        for (const QString& name : SettingsFile::storedOptions())
            EXPECT_EQ(Value(again.options, name), Value(f.options, name)) << name.toStdString();
    }
    { // A file cut in the middle of a line; lone CRs; NUL bytes.
        Fixture f;
        // A lone CR ends a line here, and a NUL sits at the end of "NoRename".
        const char text[] = "NoFast\rTray\rNoRename\0\r\nTextMark:half a li";
        // sizeof text - 1 drops only the terminating NUL, since the length is given explicitly and
        // the embedded NUL stays in the bytes.
        f.read(QByteArray(text, sizeof text - 1));
        EXPECT_FALSE(f.options.checked("fast"));
        EXPECT_TRUE(f.options.checked("spSkinCheckRadioBox6"));
        EXPECT_TRUE(f.options.checked("frename"));
        // The last line has no line end and is still read.
        EXPECT_EQ(f.options.text("spSkinEdit4"), "half a li");
    }
    { // Keys without values, repeated keys: the last one holds.
        Fixture f;
        // A key with an empty value, a key repeated twice, and the thumb-subfolder key in two
        // spellings.
        f.read("TextMark:\r\nProfile:\r\nCRF_Value:20\r\nCRF_Value:30\r\nThumbsub:\r\n"
               "_thumbsub:\r\n");
        EXPECT_EQ(f.options.text("spSkinEdit4"), "");
        // Of the two CRF lines, the second one holds.
        EXPECT_EQ(f.options.number("crf_value"), 30);
        EXPECT_EQ(f.options.text("thumbsub"), "");
    }
    { // A 100 MB line is skipped whole, without a stall; the lines around it count.
        Fixture f;
        // The huge value sits between two short lines, which must both still apply.
        QByteArray bytes = "Tray\r\nTextMark:";
        bytes += QByteArray(100 * 1024 * 1024, 'x');
        bytes += "\r\nNoFast\r\n";
        QElapsedTimer timer;
        timer.start();
        f.read(bytes);
        // Twenty seconds bound the time, so a scan that stalls on the long line fails.
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_TRUE(f.options.checked("spSkinCheckRadioBox6"));
        EXPECT_FALSE(f.options.checked("fast"));
        // The text keeps its default because the whole long line was skipped.
        EXPECT_EQ(f.options.text("spSkinEdit4"), "converted with Kestrova 4");
        EXPECT_TRUE(f.loggedAbout("skipped a line"));
    }
}

TEST(SettingsFile, SavesInOneStepAndReportsAFailure)
{
    QTemporaryDir dir;
    Fixture f;
    f.options.setChecked("PowerUser", true);
    QString error;
    // Save returns false and fills error on failure; the message is printed here when it fails.
    ASSERT_TRUE(f.file.save(dir.path(), &error)) << error.toStdString();
    // Saving also creates the Profiles and Temp subfolders.
    EXPECT_TRUE(QDir(dir.path()).exists("Profiles"));
    EXPECT_TRUE(QDir(dir.path()).exists("Temp"));
    EXPECT_TRUE(f.loggedAbout("Saving settings..."));
    QFile saved(dir.filePath("vsettings.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), f.file.bytes());
    // Only one file is left in the folder, so nothing else stays behind after the save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"vsettings.txt"});
    Fixture loaded;
    // load takes the folder and reads the file saved into it.
    EXPECT_TRUE(loaded.file.load(dir.path()));
    EXPECT_TRUE(loaded.options.checked("PowerUser"));
    // A path that does not exist gives false.
    EXPECT_FALSE(Fixture().file.load(dir.filePath("nothing here")));

    // A folder nothing can be written to, even by root.
    test::ReadOnlyMount readOnly(dir.filePath("ro"));
    // Where the mount is not allowed the rest is skipped; the checks above still count.
    if (!readOnly.mounted()) GTEST_SKIP() << "mounting a read-only folder is not permitted";
    error.clear();
    EXPECT_FALSE(f.file.save(dir.filePath("ro"), &error));
    // The error names the folder that could not be written.
    EXPECT_TRUE(error.contains(dir.filePath("ro"))) << error.toStdString();
    EXPECT_TRUE(f.loggedAbout("Unable to save the settings"));
}

TEST(OptionText, SetsOptionsAsScriptsGiveThem)
{
    Options options;
    QString problem;
    // A check takes "on"; a number takes its digits.
    EXPECT_TRUE(SetOptionFromText(options, "PowerUser", "on", &problem));
    EXPECT_TRUE(options.checked("PowerUser"));
    EXPECT_TRUE(SetOptionFromText(options, "crf_value", "30", &problem));
    EXPECT_EQ(options.number("crf_value"), 30);
    // A list choice takes its index as digits, and the fps choice takes its entry's text.
    EXPECT_TRUE(SetOptionFromText(options, "prioritybox1", "3", &problem));
    EXPECT_EQ(options.index("prioritybox1"), 3);
    EXPECT_TRUE(SetOptionFromText(options, "fpstext", "25", &problem));
    EXPECT_EQ(options.choiceText("fpstext"), "25");
    // Selecting one radio choice unselects its sibling.
    EXPECT_TRUE(SetOptionFromText(options, "radiobutton3", "on", &problem));
    EXPECT_FALSE(options.checked("radiobutton2"));

    struct Bad {
        const char* name;
        const char* value;
        const char* problem;
    };
    // Each pair is refused, and the problem text carries a hint: the closest name for a
    // misspelling, the range for numbers, the accepted words or entries, and the need to check
    // another choice rather than turn a radio choice off.
    const Bad bad[] = {
        {"PowerUsr", "on", "closest: PowerUser"},  {"crf_value", "99", "from 16 to 35"},
        {"crf_value", "fast", "from 16 to 35"},    {"PowerUser", "maybe", "on or off"},
        {"fpstext", "17", "takes one of"},         {"radiobutton3", "off", "check another"},
        {"spSkinEdit4", "two\nlines", "one line"},
    };
    for (const Bad& b : bad) {
        problem.clear();
        EXPECT_FALSE(SetOptionFromText(options, b.name, b.value, &problem)) << b.name;
        // problem is cleared before each case so the hint must come from that case.
        EXPECT_TRUE(problem.contains(b.problem)) << problem.toStdString();
    }
}

// The web site address is kept only when it is not the built-in one, and a line with an
// address the update check may not use is skipped.
TEST(SettingsFile, KeepsTheWebSiteOnlyWhenItDiffers)
{
    Fixture defaults;
    // The default address writes no line.
    EXPECT_FALSE(defaults.file.bytes().contains("WebSite:"));

    Fixture saved;
    // A loopback address differs from the default, so it is written and read back.
    saved.options.setText("website", "http://127.0.0.1:8080");
    EXPECT_TRUE(Lines(saved.file.bytes()).contains("WebSite:http://127.0.0.1:8080"));
    Fixture loaded;
    loaded.read(saved.file.bytes());
    EXPECT_EQ(loaded.options.text("website"), "http://127.0.0.1:8080");

    // An address the update check may not use, a user part in the address, and an empty value are
    // each skipped with a log line. The option keeps its default, and no line is written
    // afterwards.
    for (const char* bad : {"WebSite:http://evil.example", "WebSite:file:///etc",
                            "WebSite:https://user@evil.example", "WebSite:"}) {
        SCOPED_TRACE(bad);
        Fixture read;
        read.read(QByteArray(bad) + "\r\n");
        EXPECT_EQ(read.options.text("website"), Options::definition("website")->defaultValue);
        EXPECT_TRUE(read.loggedAbout("WebSite: skipped"));
        EXPECT_FALSE(read.file.bytes().contains("WebSite:"));
    }
    // A half-typed address is not saved.
    Fixture typed;
    // A path that is only partly typed is refused at save time and reported, and no line is
    // written.
    typed.options.setText("website", "https://mirror.example.net/do");
    EXPECT_FALSE(typed.file.bytes().contains("WebSite:"));
    EXPECT_TRUE(typed.loggedAbout("WebSite: not saved"));
}
