/*
 * Reads and writes the program's line-based settings file, mapping each line to an option in
 * Options, a named variable, a flag, or a secret handed to Secrets. A single table, Entries,
 * drives both directions. read splits the bytes at each CR or LF and tries each line first as a
 * bare word (readFlag), then as a "key:" prefix, the older proxy user key, or an
 * "Option:name=value" line (readValue). bytes walks the same table in order, appends CRLF-ended
 * lines, and then adds every generic option. The last value read for each key is kept in
 * m_lastRead, so a value that can no longer be written as one line falls back to what the file
 * held.
 */
#include "settings/SettingsFile.h"

#include "base/NumberText.h"
#include "base/WholeFile.h"
#include "settings/OptionText.h"
#include "settings/Options.h"
#include "settings/Secrets.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace kestrova {

namespace {

// Says how an entry is read and written. On and Off entries are bare words, and so are the Special
// entries "DriveWarningShown" and "NoAppend"; the other keys end in ':' and carry a value after
// them.
enum class Kind {
    On,         // a word written while the option is checked; it checks the option
    Off,        // a word written while the option is unchecked; it unchecks the option
    Value,      // key and the option's value
    ValueIfSet, // as Value, written only when the value is not empty
    NotDefault, // as Value, written only when the value is not the option's default
    Decimal,    // key and the option's number in the shortest decimal form
    Doubled,    // key and the option's text, then key and the stored variable
    Variable,   // key and a variable of the caller
    Special,    // handled by its key
};

// option names the option in Options and is null for Variable entries and most Special entries.
// twice writes the line two times. anyCase lets readFlag also match the lower-cased line.
struct Entry {
    const char* key;
    Kind kind;
    const char* option = nullptr;
    bool twice = false;
    bool anyCase = false; // a word that also fires in other letter cases
};

// The entries in the order written.
const QList<Entry>& Entries()
{
    // Built once, on first use. The order of this list is the order of lines in a saved file.
    // readValue takes the first value key that begins the line, so a key that begins a later key
    // would hide it.
    static const QList<Entry> entries = [] {
        using E = Entry;
        QList<E> list{
            {"NoDriveWarning", Kind::Off, "drivewarning"},
            {"DriveWarningShown", Kind::Special},
            {"Profile:", Kind::Special, "profilebox"},
            {"Tivo:", Kind::Special},
            {"deintcmd:", Kind::Value, "deintcmd"},
            {"NoAppend", Kind::Special, nullptr, false, true},
            {"Prio:", Kind::Value, "prioritybox1"},
            {"Theme:", Kind::Variable},
            {"ScaleValue:", Kind::Value, "spSkinSpinEdit6"},
            {"CRF_Value:", Kind::Value, "crf_value"},
            {"DelayValue:", Kind::Value, "spSkinSpinEdit7"},
            {"CropPoints:", Kind::Value, "croppoints"},
            {"StartFolder:", Kind::Value, "spSkinLabel4"},
            {"FixMTS", Kind::On, "fixmts"},
            {"deltempfiles", Kind::On, "deltemp"},
            {"CustomTab", Kind::On, "customtab", false, true},
            {"noenablecore", Kind::Off, "enable_corecount"},
            {"doenablefontmkv", Kind::On, "enablefonta"},
            {"noenablefontcc", Kind::Off, "enablefontb"},
            {"dosamebitrate", Kind::On, "same_bitrate"},
            {"CameraFix", Kind::On, "audiorate", false, true},
            {"DecoderFix", Kind::On, "decoder_fix", false, true},
            {"enabledir", Kind::On, "startdir"},
            {"enabledowngrade", Kind::On, "downgrade", true},
            {"MyFont:", Kind::Value, "subtitle_font"},
            {"FontFolder:", Kind::ValueIfSet, "font_folder"},
            {"NoFramerate", Kind::On, "nofps"},
            {"NoAudioID", Kind::On, "noaid"},
        };
        // The engine choices: "dvd-scan_1" ... "blurayconvert3".
        static const char* const kEngineWords[] = {
            "dvd-scan_1",     "dvd-preview_1", "dvd-convert_1",  "dvd-scan_2",     "dvd-preview_2",
            "dvd-convert_2",  "dvd-scan_3",    "dvd-preview_3",  "dvd-convert_3",  "videoscan1",
            "videopreview1",  "videoconvert1", "videoscan2",     "videopreview2",  "videoconvert2",
            "videoscan3",     "videopreview3", "videoconvert3",  "blurayscan1",    "bluraypreview1",
            "blurayconvert1", "blurayscan2",   "bluraypreview2", "blurayconvert2", "blurayscan3",
            "bluraypreview3", "blurayconvert3"};
        static const char* const kEngineOptions[] = {
            "dvd_scan_1x",      "dvd_preview_1",    "dvd_convert_1",    "dvd_scan_2x",
            "dvd_preview_2",    "dvd_convert_2",    "dvd_scan_3x",      "dvd_preview_3",
            "dvd_convert_3",    "video_scan_1",     "video_preview_1",  "video_convert_1",
            "video_scan_2",     "video_preview_2",  "video_convert_2",  "video_scan_3",
            "video_preview_3",  "video_convert_3",  "bluray_scan_1",    "bluray_preview_1",
            "bluray_convert_1", "bluray_scan_2",    "bluray_preview_2", "bluray_convert_2",
            "bluray_scan_3",    "bluray_preview_3", "bluray_convert_3"};
        // The two arrays pair up by index: word i checks option i. 27 is the length of each, so
        // adding a choice means lengthening both arrays and this count.
        for (int i = 0; i < 27; ++i)
            list.append({kEngineWords[i], Kind::On, kEngineOptions[i]});
        list += QList<E>{
            {"EnhanceVideo", Kind::On, "vf_enhance"},
            {"EnableDRC", Kind::On, "enabledrc"},
            {"DoEnableChapters", Kind::On, "mp4chapters"},
            {"FixMKV", Kind::On, "fixMKV"},
            {"FixAVI", Kind::On, "FixAVI"},
            {"Fix3GP", Kind::On, "fix3gp"},
            {"DoFixFLV", Kind::On, "fixflv"},
            {"NoIVTCDVD", Kind::Off, "ivtc_dvd"},
            {"NoDrop", Kind::On, "nodrop"},
            {"DoIVTCMKV", Kind::On, "ivtc_mkv"},
            {"DoIVTCBR", Kind::On, "ivtc_br"},
            {"DoFixMP4", Kind::On, "fixmp4"},
            {"DoFixM4V", Kind::On, "fixm4v"},
            {"doMP3", Kind::On, "doMP3"},
            {"doFixMOV", Kind::On, "fixmov"},
            {"DoCRF", Kind::On, "enable_crf"},
            {"Custom_Resolution:", Kind::Variable, nullptr, true},
            {"Custom_Code:", Kind::Doubled, "customcode"},
            {"Custom_Ext:", Kind::Doubled, "customext"},
            {"Custom_vf:", Kind::Doubled, "customvf"},
            {"EnableProxy", Kind::On, "useproxy"},
            {"ProxyServer:", Kind::Value, "proxyserver"},
            {"ProxyPort:", Kind::Value, "proxyport"},
            {"ProxyUserName:", Kind::Value, "proxyusername"},
            {"ProxyPassword:", Kind::Special},
            {"EmbedName", Kind::On, "extrasubx"},
            {"WaterMark", Kind::On, "watermarkx"},
            {"TextMark:", Kind::Value, "spSkinEdit4"},
            {"AlbumArt", Kind::On, "albumart"},
            {"PowerUser", Kind::On, "PowerUser"},
            {"useepisodes", Kind::On, "useeps"},
            {"Crop1", Kind::On, "radiobutton1"},
            {"Speed0", Kind::On, "speed0"},
            {"Bluray1", Kind::On, "bluray"},
            {"Speed2", Kind::On, "speed2"},
            {"EnableJOIN", Kind::On, "enablejoin"},
            {"TrimBegin", Kind::On, "trimb"},
            {"CheckUpdate", Kind::On, "checkforupdates"},
            {"WebSite:", Kind::NotDefault, "website"},
            {"TrimBValue:", Kind::Value, "trimbv"},
            {"TrimEnd", Kind::On, "trime"},
            {"TrimEValue:", Kind::Value, "trimev"},
            {"ShowCPU", Kind::On, "showcpu"},
            {"DoPlaylist", Kind::On, "cplaylist"},
            {"NoPowerMGT", Kind::Off, "powermgt"},
            {"DontSmallScale", Kind::Off, "smallscale"},
            {"FPSLock", Kind::On, "lockfps"},
            {"DoCache", Kind::On, "cache"},
            {"NoTransfer", Kind::Off, "enablefiletransfer"},
            {"NoRename", Kind::Off, "frename"},
            {"ForcedOnly", Kind::On, "forcedx"},
            {"NoFast", Kind::Off, "fast"},
            {"Streaming", Kind::On, "mp4streaming"},
            {"ifinuse", Kind::On, "finuse"},
            {"NoMKVSub", Kind::On, "nosubx2"},
            {"UTFSubs", Kind::On, "utf_subs"},
            {"ExportSubs", Kind::On, "export_subs"},
            {"NoMKVEmbedded", Kind::Off, "mkvembeddedx"},
            {"ChangeVideoSpeed", Kind::On, "enableSpeed"},
            {"SetVideoSpeed:", Kind::Decimal, "spSkinSpinEdit9"},
            {"Rotate090", Kind::On, "rotate1"},
            {"Rotate180", Kind::On, "rotate2"},
            {"Rotate270", Kind::On, "rotate3"},
            {"NoNormalize", Kind::Off, "normalize"},
            {"MaximizeValue:", Kind::Decimal, "volnormvalue"},
            {"Failsafe-Value:", Kind::Decimal, "failsafe"},
            {"Crop2x", Kind::On, "radiobutton3"},
            {"Crop3", Kind::On, "radiobutton4x"},
            {"Crop4", Kind::On, "radiobutton12"},
            {"Crop5", Kind::On, "RADIOBUTTON15"},
            {"DefaultAudio", Kind::On, "checkbox4"},
            {"AskScan", Kind::On, "askscanx"},
            {"AudioLang1:", Kind::Value, "combobox4"},
            {"AudioLang2:", Kind::Value, "combobox5"},
            {"DefaultSubs", Kind::On, "checkbox5"},
            {"SubsLang1:", Kind::Value, "combobox6"},
            {"SubsLang2:", Kind::Value, "combobox7"},
            {"SubsNoAudio", Kind::On, "checkbox7"},
            {"Episode", Kind::On, "episodes"},
            {"NoNumbering", Kind::On, "nonumber"},
            {"shutdown", Kind::On, "shutdown1"},
            {"selfexit", Kind::On, "selfexit"},
            {"FullAuto", Kind::On, "checkbox2"},
            {"AlwaysSubs", Kind::On, "checkbox8y"},
            {"NoScanOnStart", Kind::Off, "checkbox9x"},
            {"NoMonitorInsert", Kind::Off, "checkbox10"},
            {"NoFront", Kind::Off, "tofront"},
            {"DontEject", Kind::Off, "checkbox11"},
            {"DoRemember", Kind::On, "checkbox12"},
            {"DoIgnore", Kind::On, "checkbox13"},
            {"Source=Destination", Kind::On, "videofolder"},
            {"KeepStructure", Kind::On, "videostructure"},
            {"Test:", Kind::On, "spSkinCheckRadioBox4x"},
            {"DoUpscaling", Kind::On, "spSkinCheckRadioBox10"},
            {"DoDelay", Kind::On, "spSkinCheckRadioBox15"},
            {"SaveState", Kind::On, "spSkinCheckRadioBox12x"},
            {"LoadState", Kind::On, "spSkinCheckRadioBox13"},
            {"TestValue:", Kind::Value, "limit"},
            {"ChapterInterval:", Kind::Value, "chapinterval"},
            {"Corecount:", Kind::Value, "corecount"},
            {"beforecmd:", Kind::ValueIfSet, "spSkinLabel2"},
            {"after cmd:", Kind::ValueIfSet, "spSkinLabel3"},
            {"avchdfps:", Kind::Value, "fpstext"},
            {"explorer", Kind::Off, "spSkinCheckRadioBox4"},
            {"Minimized", Kind::On, "spSkinCheckRadioBox5"},
            {"Tray", Kind::On, "spSkinCheckRadioBox6"},
            {"SendTo", Kind::On, "spSkinCheckRadioBox7"},
            {"Startup", Kind::On, "spSkinCheckRadioBox8"},
            {"Dvdnav", Kind::On, "dvdnav"},
            {"ClosedCaption", Kind::On, "cc"},
            {"CMD1", Kind::On, "cmd1visible"},
            {"CMD2", Kind::On, "cmd2visible"},
            {"SRTScale", Kind::On, "spSkinCheckRadioBox14"},
            {"DoFilesizewarning", Kind::On, "warning"},
            {"WarningValue:", Kind::Value, "spSkinSpinEdit8"},
            {"DoDVDScaleSpeed", Kind::On, "enableSWSDVDx"},
            {"DVDScaleSpeedValue:", Kind::Value, "swsdvd"},
            {"DoOtherScaleSpeed", Kind::On, "enableSWSother"},
            {"OtherScaleSpeedValue:", Kind::Value, "swsother"},
            {"H264quality:", Kind::Value, "subq"},
            {"SaveStatus", Kind::On, "savestatus"},
            {"QM_SIZE_W:", Kind::Variable},
            {"QM_SIZE_H:", Kind::Variable},
            {"Sarnell", Kind::On, "Sarnellx"},
            {"_crthumb", Kind::On, "crthumb"},
            {"_srcthumb", Kind::On, "srcthumb"},
            {"_destthumb", Kind::On, "destthumb"},
            {"_resthumb", Kind::On, "resthumb"},
            {"_thumbres:", Kind::Value, "thumbres"},
            {"_timethumb", Kind::On, "timethumb"},
            {"_thumbtime:", Kind::Value, "thumbtime"},
            {"_renthumb", Kind::On, "renthumb"},
            {"_thumbren:", Kind::Value, "thumbren"},
            {"_locthumb", Kind::On, "locthumb"},
            {"_thumbfld:", Kind::Value, "spSkinLabel5"},
            {"_subfolthumb", Kind::On, "subfolthumb"},
            {"_thumbsub:", Kind::Value, "thumbsub"},
            {"Monitor:", Kind::Value, "monitorvalue"},
            {"Minimum:", Kind::Value, "spSkinSpinEdit5"},
            {"Do De-Interlace", Kind::On, "deint"},
        };
        return list;
    }();
    return entries;
}

// Options the file does not keep.
const QSet<QString>& NotStored()
{
    // "Turn off computer when done" lasts for the run only.
    static const QSet<QString> names{QStringLiteral("shutdown2")};
    return names;
}

// The prefix of the lines for generic options, which are written as "Option:name=value".
const QString kGenericKey = QStringLiteral("Option:");
// Lines longer than 64 KiB (65536 bytes) are logged and skipped when reading, not parsed.
constexpr qsizetype kLongestLine = 64 * 1024;

// False when this release has no such option, or the option is of another kind; callers then leave
// it alone.
bool IsDefined(const QString& name, OptionKind kind)
{
    const OptionDef* d = Options::definition(name);
    return d && d->kind == kind;
}

// The options with an entry of their own.
const QSet<QString>& KeyedOptions()
{
    // radiobutton2 and speed1 are added by hand because no word stands for them. Options in this
    // set never get a generic line.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const Entry& e : Entries())
            if (e.option) set.insert(QLatin1String(e.option));
        // The choices that no word stands for: no crop word, no speed word.
        set << QStringLiteral("radiobutton2") << QStringLiteral("speed1");
        return set;
    }();
    return names;
}

// The options of the "Global settings" pages without an entry of their own, and the options
// whose word is written in their default state (so that a missing word cannot restore the other
// one): each is kept as "Option:name=value".
const QStringList& GenericOptions()
{
    // The list has two parts. First come the Global-panel options with no entry that are not in
    // NotStored. Then come the check options outside radio groups whose word is written in their
    // default state. For example, an Off word on an option that defaults to unchecked is written
    // only while unchecked. A file without that word would then leave the option as it was, so the
    // option is also kept as a generic line.
    static const QStringList generic = [] {
        QStringList names;
        for (const OptionDef& d : Options::definitions()) {
            const QString name = QLatin1String(d.name);
            if (d.panel == OptionPanel::Global && !KeyedOptions().contains(name) &&
                !NotStored().contains(name))
                names << name;
        }
        for (const Entry& e : Entries()) {
            if (e.kind != Kind::On && e.kind != Kind::Off) continue;
            const OptionDef* d = Options::definition(QLatin1String(e.option));
            if (d && d->kind == OptionKind::Check &&
                RadioGroupOf(QLatin1String(e.option)).isEmpty() &&
                d->defaultValue.toBool() == (e.kind == Kind::On))
                names << QLatin1String(e.option);
        }
        return names;
    }();
    return generic;
}

QString ShortestDecimal(double value)
{
    // Uses Qt's shortest round-trip form: 1.5 gives "1.5" and 2.0 gives "2".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool HasLineBreak(const QString& value)
{
    // Values are written one per line, so a value holding CR or LF cannot be saved as it is.
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
}

} // namespace

SettingsFile::SettingsFile(Options& options, Secrets& secrets, LogSink log)
    : m_options(options)
    , m_secrets(secrets)
    , m_log(std::move(log))
{}

// Does nothing when no sink was given.
void SettingsFile::log(const QString& message) const
{
    if (m_log) m_log(message);
}

QStringList SettingsFile::storedOptions()
{
    // Each name appears once, in write order: entry options this release defines, then
    // radiobutton2 and speed1 when defined, then the generic options not already listed.
    QStringList names;
    for (const Entry& e : Entries())
        if (e.option && Options::definition(QLatin1String(e.option)) &&
            !names.contains(QLatin1String(e.option)))
            names << QLatin1String(e.option);
    for (const char* name : {"radiobutton2", "speed1"})
        if (Options::definition(QLatin1String(name))) names << QLatin1String(name);
    for (const QString& name : GenericOptions())
        if (!names.contains(name)) names << name;
    return names;
}

QSize SettingsFile::windowSize() const
{
    const int w = ParseInteger(variable(QStringLiteral("QM_SIZE_W")));
    const int h = ParseInteger(variable(QStringLiteral("QM_SIZE_H")));
    // A width or height outside 1..999 gives an invalid QSize. For example, a width of 1200 makes
    // the whole size ignored.
    if (w < 1 || w > 999 || h < 1 || h > 999) return {};
    return {w, h};
}

void SettingsFile::setWindowSize(const QSize& size)
{
    // Kept as variables, which bytes writes as the QM_SIZE_W and QM_SIZE_H lines.
    setVariable(QStringLiteral("QM_SIZE_W"), QString::number(size.width()));
    setVariable(QStringLiteral("QM_SIZE_H"), QString::number(size.height()));
}

// --- Reading ------------------------------------------------------------------------------

bool SettingsFile::load(const QString& settingsFolder)
{
    // The reset comes before the file is opened, so a missing or unreadable file still leaves
    // these options at their reset values. A missing file returns false without a log line.
    resetBeforeReading();
    const QString path = QDir(settingsFolder).filePath(fileName());
    QFile file(path);
    if (!file.exists()) return false;
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Unable to read %1: %2").arg(path, file.errorString()));
        return false;
    }
    read(file.readAll());
    return true;
}

// These options get fixed states before each read, because their words are written in one state
// only. An absent word then means the other state: the four checkboxes come back unchecked,
// checkbox9x comes back checked, and the four language lists go back to index 24.
void SettingsFile::resetBeforeReading()
{
    for (const char* name : {"checkbox4", "checkbox5", "checkbox7", "checkbox8y"})
        if (IsDefined(QLatin1String(name), OptionKind::Check))
            m_options.setChecked(QLatin1String(name), false);
    if (IsDefined(QStringLiteral("checkbox9x"), OptionKind::Check))
        m_options.setChecked(QStringLiteral("checkbox9x"), true);
    for (const char* name : {"combobox4", "combobox5", "combobox6", "combobox7"})
        if (IsDefined(QLatin1String(name), OptionKind::Choice))
            m_options.setIndex(QLatin1String(name), 24);
}

void SettingsFile::read(const QByteArray& bytes)
{
    resetBeforeReading();
    // Clears the state of each read, so counts, last values and flags from an earlier file do not
    // carry over.
    m_seen.clear();
    m_lastRead.clear();
    m_noAppend = false;
    m_driveWarningShown = false;
    m_unknownLines = 0;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // The loop runs up to i == size, so a last line without a line end is still read. CR and LF
    // each end a line, so CRLF leaves an empty line, which the length check skips.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && bytes.at(i) != '\r' && bytes.at(i) != '\n') continue;
        const qsizetype length = i - start;
        if (length > kLongestLine)
            log(QStringLiteral("Settings: skipped a line of %1 bytes").arg(length));
        else if (length > 0)
            readLine(bytes.mid(start, length));
        start = i + 1;
    }
    if (m_unknownLines > 0)
        log(QStringLiteral("Settings: skipped %1 unknown lines").arg(m_unknownLines));
    // A TiVo key with this exact value is also removed when it comes from the store rather than
    // from the file.
    if (m_secrets.value(Secrets::Key::TivoKey) == QLatin1String("mj=ox"))
        m_secrets.setValue(Secrets::Key::TivoKey, QString());
}

void SettingsFile::readLine(const QByteArray& raw)
{
    // The line is read as UTF-8 and trimmed for matching. The raw bytes go along as well, so
    // secrets can be taken in their original 8-bit form.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty()) return;
    if (!readFlag(line) && !readValue(line, raw)) ++m_unknownLines;
    // The hook runs after each non-empty line, whether or not the line matched.
    if (m_lineHook) m_lineHook();
}

bool SettingsFile::readFlag(const QString& line)
{
    // Built once: exact words for every On, Off and bare Special entry, plus lower-cased words for
    // anyCase entries, so "noappend" also matches. Special keys ending in ':' carry values and are
    // left to readValue.
    static const auto words = [] {
        QHash<QString, int> exact, anyCase;
        for (int i = 0; i < Entries().size(); ++i) {
            const Entry& e = Entries().at(i);
            if (e.kind != Kind::On && e.kind != Kind::Off && e.kind != Kind::Special) continue;
            const QString key = QLatin1String(e.key);
            if (key.endsWith(QLatin1Char(':')) && e.kind == Kind::Special) continue;
            exact.insert(key, i);
            if (e.anyCase) anyCase.insert(key.toLower(), i);
        }
        return std::make_pair(exact, anyCase);
    }();
    int i = words.first.value(line, -1);
    if (i < 0) i = words.second.value(line.toLower(), -1);
    if (i < 0) return false;
    const Entry& e = Entries().at(i);
    const QString name = e.option ? QLatin1String(e.option) : QString();
    // Only two bare Special words exist. NoAppend is matched without case, because its entry is
    // anyCase, and any other bare Special word sets the drive-warning flag.
    if (e.kind == Kind::Special) {
        if (line.compare(QLatin1String("NoAppend"), Qt::CaseInsensitive) == 0)
            m_noAppend = true;
        else
            m_driveWarningShown = true;
        return true;
    }
    // Returns true so that the line is not counted as unknown.
    if (!IsDefined(name, OptionKind::Check)) return true; // an option of a later release
    const bool on = e.kind == Kind::On;
    m_options.setChecked(name, on);
    // Checking one option of a radio group unchecks the rest, so when several words of one group
    // appear, the last one read wins.
    if (on)
        for (const QString& other : RadioGroupOf(name))
            if (other != name && IsDefined(other, OptionKind::Check))
                m_options.setChecked(other, false);
    return true;
}

bool SettingsFile::readValue(const QString& line, const QByteArray& raw)
{
    // Finds the first entry whose key ends in ':' and begins the line; the order of Entries
    // decides between keys that share a beginning.
    const Entry* found = nullptr;
    QString key;
    for (const Entry& e : Entries()) {
        if (e.kind == Kind::On || e.kind == Kind::Off) continue;
        const QLatin1String k(e.key);
        if (!k.endsWith(QLatin1Char(':')) || !line.startsWith(k)) continue;
        found = &e;
        key = k;
        break;
    }
    // The older key of the proxy user name.
    if (!found && line.startsWith(QLatin1String("ProxyUser:"))) {
        key = QStringLiteral("ProxyUser:");
        setOptionValue(key, QStringLiteral("proxyusername"), line.mid(key.size()).trimmed(), false);
        return true;
    }
    if (!found && line.startsWith(kGenericKey)) {
        const QString rest = line.mid(kGenericKey.size());
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        const QString name = rest.left(eq).trimmed();
        // An unknown name or a line without '=' is logged and returns true, so the line is not
        // counted again among the unknown lines.
        if (eq < 0 || !GenericOptions().contains(name)) {
            log(QStringLiteral("Settings: skipped an unknown option line"));
            return true;
        }
        // Generic values are read as decimals, matching the way bytes writes them.
        setOptionValue(kGenericKey + name, name, rest.mid(eq + 1).trimmed(), true);
        return true;
    }
    if (!found) return false;

    const QString value = line.mid(key.size()).trimmed();
    // m_seen counts each key's occurrences for Doubled entries. m_lastRead keeps the last value,
    // which appendLine falls back to.
    const int seen = ++m_seen[key];
    m_lastRead.insert(key, value);
    // The variable's name is the key without its ':', so "Custom_Code:" gives "Custom_Code".
    const QString variableName = key.chopped(1);
    switch (found->kind) {
    case Kind::Value:
    case Kind::ValueIfSet:
        setOptionValue(key, QLatin1String(found->option), value, false);
        break;
    case Kind::NotDefault: {
        // A value that OptionTextProblem rejects is logged and leaves the option as it was.
        const QString problem = OptionTextProblem(QLatin1String(found->option), value);
        if (problem.isEmpty())
            setOptionValue(key, QLatin1String(found->option), value, false);
        else
            log(QStringLiteral("Settings: %1 skipped: %2").arg(key, problem));
        break;
    }
    case Kind::Decimal:
        setOptionValue(key, QLatin1String(found->option), value, true);
        break;
    case Kind::Doubled:
        // The first entry is the edit field, the later one the stored value.
        if (seen == 1) setOptionValue(key, QLatin1String(found->option), value, false);
        setVariable(variableName, value);
        break;
    case Kind::Variable:
        setVariable(variableName, value);
        break;
    case Kind::Special: {
        // The bytes after the key as they stand in the file (they may not be UTF-8).
        const QByteArray keyBytes(found->key);
        // The key's bytes are found in the untrimmed raw line. The bytes after them are trimmed of
        // whitespace and passed on unconverted.
        const QByteArray bytes = raw.mid(raw.indexOf(keyBytes) + keyBytes.size()).trimmed();
        if (key == QLatin1String("Profile:")) {
            setVariable(variableName, value);
            const QString name = QStringLiteral("profilebox");
            // The variable always keeps the name read. The choice is selected only when Options
            // has an item with that text; otherwise the index stays as it was.
            const int index = m_options.indexOf(name, value);
            if (index >= 0) m_options.setIndex(name, index);
        } else if (key == QLatin1String("Tivo:")) {
            // A TiVo line with exactly this value is logged and dropped, so it never becomes the
            // secret.
            if (value == QLatin1String("mj=ox"))
                log(QStringLiteral("Settings: the TiVo key \"mj=ox\" was discarded"));
            else if (!bytes.isEmpty())
                m_secrets.takeLegacyValue(Secrets::Key::TivoKey, bytes);
        } else if (key == QLatin1String("ProxyPassword:")) {
            if (!bytes.isEmpty()) m_secrets.takeLegacyValue(Secrets::Key::ProxyPassword, bytes);
        }
        break;
    }
    case Kind::On:
    case Kind::Off:
        break;
    }
    return true;
}

void SettingsFile::setOptionValue(const QString& key, const QString& name, const QString& value,
                                  bool decimal)
{
    // Turns the text into the option's kind. A name this release does not define is skipped
    // without a log line.
    const OptionDef* d = Options::definition(name);
    if (!d) return; // an option of a later release
    switch (d->kind) {
    case OptionKind::Check:
        // Only "1" and "0" are accepted for a check option.
        if (value == QLatin1String("1") || value == QLatin1String("0"))
            m_options.setChecked(name, value == QLatin1String("1"));
        else
            log(QStringLiteral("Settings: %1 is not on or off, skipped").arg(key));
        break;
    case OptionKind::Number: {
        double number = 0;
        if (decimal) {
            bool ok = false;
            number = value.toDouble(&ok);
            if (!ok || !std::isfinite(number)) {
                log(QStringLiteral("Settings: %1 is not a number, skipped").arg(key));
                return;
            }
        } else {
            number = ParseInteger(value);
        }
        // An out-of-range number is logged, then passed to setNumber as read.
        if (number < d->min || number > d->max)
            log(QStringLiteral("Settings: %1 lies outside %2 to %3, clamped")
                    .arg(key, ShortestDecimal(d->min), ShortestDecimal(d->max)));
        m_options.setNumber(name, number);
        break;
    }
    case OptionKind::Choice: {
        const int index = ParseInteger(value);
        // Accepts -1 through items - 1: with 3 items, "-1" and "2" are applied, while "3" is
        // logged and skipped.
        if (index < -1 || index >= m_options.items(name).size()) {
            log(QStringLiteral("Settings: %1 has no entry %2, skipped").arg(key, value));
            return;
        }
        m_options.setIndex(name, index);
        break;
    }
    case OptionKind::Text:
        // Text is stored as read, already trimmed.
        m_options.setText(name, value);
        break;
    }
}

// --- Writing ------------------------------------------------------------------------------

QString SettingsFile::optionValue(const QString& name, bool decimal) const
{
    // The reverse of setOptionValue. A check option gives "1" or "0". A number is rounded to an
    // integer unless decimal is set, so 2.6 gives "3", or "2.6" with decimal.
    const OptionDef* d = Options::definition(name);
    switch (d->kind) {
    case OptionKind::Check:
        return m_options.checked(name) ? QStringLiteral("1") : QStringLiteral("0");
    case OptionKind::Number: {
        const double value = m_options.number(name);
        return decimal ? ShortestDecimal(value) : QString::number(qRound64(value));
    }
    case OptionKind::Choice:
        return QString::number(m_options.index(name));
    case OptionKind::Text:
        return m_options.text(name);
    }
    return {};
}

void SettingsFile::appendLine(QByteArray& out, const QString& key, const QString& value)
{
    // Writes key, value and CRLF as UTF-8. A value with a line break is replaced by the value last
    // read for that key, and the line is left out when none was read. Generic keys are never
    // recorded in m_lastRead, so such generic lines are always left out.
    QString written = value;
    if (HasLineBreak(value)) {
        log(QStringLiteral("Settings: the value of %1 holds a line break and was not saved")
                .arg(key));
        if (!m_lastRead.contains(key)) return;
        written = m_lastRead.value(key);
    }
    out += key.toUtf8() + written.toUtf8() + "\r\n";
}

QByteArray SettingsFile::bytes()
{
    QByteArray out;
    // Walks Entries in write order. Entries for options this release does not define are skipped.
    for (const Entry& e : Entries()) {
        const QString key = QLatin1String(e.key);
        const QString name = e.option ? QLatin1String(e.option) : QString();
        const OptionDef* d = e.option ? Options::definition(name) : nullptr;
        if (e.option && !d) continue; // an option of a later release
        switch (e.kind) {
        case Kind::On:
        case Kind::Off:
            // A word is written only while its option is in the word's state, and twice writes it
            // two times.
            if (m_options.checked(name) == (e.kind == Kind::On))
                for (int n = 0; n < (e.twice ? 2 : 1); ++n)
                    out += key.toUtf8() + "\r\n";
            break;
        case Kind::Value:
            appendLine(out, key, optionValue(name, false));
            break;
        case Kind::ValueIfSet:
            // An empty value writes no line at all.
            if (!optionValue(name, false).isEmpty()) appendLine(out, key, optionValue(name, false));
            break;
        case Kind::NotDefault: {
            // A value the option does not take (a site address half typed) is not kept.
            const QString value = optionValue(name, false);
            const QString problem = OptionTextProblem(name, value);
            if (!problem.isEmpty())
                log(QStringLiteral("Settings: %1 not saved: %2").arg(key, problem));
            else if (value != d->defaultValue.toString())
                appendLine(out, key, value);
            break;
        }
        case Kind::Decimal:
            appendLine(out, key, optionValue(name, true));
            break;
        case Kind::Doubled: {
            const QString field = m_options.text(name);
            appendLine(out, key, field);
            const QString variableName = key.chopped(1);
            // The first line comes from the edit field. The second comes from the variable, or
            // repeats the field when no variable was read or set.
            appendLine(out, key,
                       m_variables.contains(variableName) ? variable(variableName) : field);
            break;
        }
        case Kind::Variable: {
            const QString variableName = key.chopped(1);
            QString value = variable(variableName);
            // A variable with no value gets "0" for Theme and "320x240" for Custom_Resolution. Any
            // other variable, which here means the window size, writes no line.
            if (!m_variables.contains(variableName)) {
                if (variableName == QLatin1String("Theme"))
                    value = QStringLiteral("0");
                else if (variableName == QLatin1String("Custom_Resolution"))
                    value = QStringLiteral("320x240");
                else
                    break; // the window size, when there is no window
            }
            for (int n = 0; n < (e.twice ? 2 : 1); ++n)
                appendLine(out, key, value);
            break;
        }
        case Kind::Special:
            if (key == QLatin1String("DriveWarningShown")) {
                if (m_driveWarningShown) out += "DriveWarningShown\r\n";
            } else if (key == QLatin1String("NoAppend")) {
                if (m_noAppend) out += "NoAppend\r\n";
            } else if (key == QLatin1String("Profile:")) {
                const int index = m_options.index(name);
                // Writes the selected choice's text, or the name read from the file when nothing
                // is selected.
                appendLine(out, key,
                           index >= 0 ? m_options.choiceText(name)
                                      : variable(QStringLiteral("Profile")));
            } else if (key == QLatin1String("Tivo:")) {
                const QByteArray legacy = m_secrets.legacyValue(Secrets::Key::TivoKey);
                // The TiVo line is written only while legacy bytes are pending; the raw bytes go
                // out unconverted.
                if (!legacy.isEmpty()) out += "Tivo:" + legacy + "\r\n";
            } else if (key == QLatin1String("ProxyPassword:")) {
                // This line is written on every save, with nothing after the key when no legacy
                // bytes are pending.
                out +=
                    "ProxyPassword:" + m_secrets.legacyValue(Secrets::Key::ProxyPassword) + "\r\n";
            }
            break;
        }
    }
    // Generic lines come after all entries, in GenericOptions order, with numbers written as
    // decimals.
    for (const QString& name : GenericOptions())
        appendLine(out, kGenericKey + name + QLatin1Char('='), optionValue(name, true));
    return out;
}

bool SettingsFile::save(const QString& settingsFolder, QString* error)
{
    log(QStringLiteral("Saving settings..."));
    const QDir folder(settingsFolder);
    // The folder and its Profiles and Temp subfolders are created before the file is written.
    QDir().mkpath(folder.path());
    folder.mkpath(QStringLiteral("Profiles"));
    folder.mkpath(QStringLiteral("Temp"));
    const QString path = folder.filePath(fileName());
    QString reason;
    const bool saved = SaveWholeFile(path, bytes(), &reason);
    // On failure the message is both logged and, when error is non-null, handed back to the
    // caller.
    if (!saved) {
        const QString message =
            QStringLiteral("Unable to save the settings to %1: %2").arg(path, reason);
        log(message);
        if (error) *error = message;
    }
    // Logs an empty message after each save attempt, successful or not.
    log(QString());
    return saved;
}

} // namespace kestrova
