#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace kestrova {

class AppLog;
class EngineRunner;
class Options;

// Every composed engine command starts with this placeholder where the executable belongs.
inline constexpr char kEnginePlaceholder[] = "the*engine";

// One radio group of the Engines page: the build that runs one source kind at one stage.
// Choice 1 is the "Original" build, 2 "Quillon", 3 "Quillon 2".
struct EngineChoiceGroup {
    const char* kind;                   // "dvd", "video" or "bluray"
    const char* stage;                  // "scan", "preview" or "convert" ("crop" uses "convert")
    std::array<const char*, 3> options; // the option names of choices 1 to 3
    std::array<const char*, 3> settingsLines; // the flag line saved for a checked choice
    int defaultChoice;                        // 1 to 3
};
const QList<EngineChoiceGroup>& EngineChoiceGroups();

// The option groups that behave as radio buttons: the nine engine groups and the encoder
// speed presets `speed0`, `speed1`, `speed2`. Checking one option of a group clears the
// others; the Engines and options pages call this when a choice is clicked. Returns false
// (and changes nothing) for an option that belongs to no group.
bool CheckRadioOption(Options& options, const QString& name);

// Decoder threads for `corecount` processors: half of it, halves to the even neighbour,
// at least 1 (1 -> 1, 2 -> 1, 3 -> 2, 5 -> 2, 6 -> 3).
int DecoderThreadCount(int corecount);

// The shortest decimal text of a number, with "." and without exponent: 0.4, 1.1, 250,
// -0.25. Noise below a millionth (from adding steps of 0.1) is rounded away.
QString ShortestDecimalText(double value);

// What the engine selection reads besides the command line.
struct EngineSelectionInput {
    const Options& options;
    QString engineFolder;       // EngineFolder, ending in "/"
    QString subtitleFontPath;   // the file chosen in `subtitle_font`; empty keeps the built-in font
    bool pickyDiscScan = false; // the disc title scan found a disc that fails with player build 1
};

// SelectEngine as a pure rule: `commandLine` with its placeholder replaced by the quoted
// executable of the build chosen for `kind` ("video", "video*", "dvd", "bluray") and
// `stage` ("scan", "preview", "crop", "convert"), and with the option patches that depend
// on that build or that every conversion gets last. Lines for the application log are
// appended to `logLines` (a line of one blank separates groups).
//
// Option text is patched only outside double-quoted stretches, so a file name such as
// "Show - Part 1.mp4" is never changed by a rule that inserts options at " -".
// An unknown kind or stage picks no build and leaves the placeholder in place (the engine
// then fails to start with that name).
QString SelectEngineCommand(const QString& commandLine, QString kind, const QString& stage,
                            const EngineSelectionInput& in, QStringList* logLines = nullptr);

// A disc whose default access fails, by volume label. The values override what the
// options give: strip-VIDEO_TS 1 reads the drive root instead of its VIDEO_TS folder,
// use-dvdnav 1 reads with menu navigation ("dvdnav:") and 0 without ("dvd:"), engine 1
// forces build 1 and 2 forces build 2 (0 keeps the chosen build).
struct DiscQuirk {
    const char* label;
    int stripVideoTs;
    int useDvdnav;
    int engine;
};
const QList<DiscQuirk>& DiscQuirkTable();

// A disc label as the tables compare it: CleanTitle, then lower case.
QString NormalizedDiscLabel(const QString& label);

// ApplyDiscQuirks as a pure rule, for a DVD conversion command and the disc's volume label
// (queue column 57). On Linux a drive-root DVD input is the mount point followed by
// "/VIDEO_TS"; reading the drive root removes that "/VIDEO_TS".
QString ApplyDiscQuirksTo(const QString& commandLine, const QString& label, const Options& options,
                          QStringList* logLines = nullptr,
                          const QList<DiscQuirk>& table = DiscQuirkTable());

// ApplyDiscQuirks on the runner's command line, writing to the log.
void ApplyDiscQuirks(EngineRunner& runner, const Options& options, AppLog& log,
                     const QString& label);

// Disc labels for which the disc title scan sets `pickyDiscScan` (discs that fail to scan
// with player build 1).
bool IsPickyDiscLabel(const QString& label);

// Disc labels whose conversion always reads the drive root (the root-access list of the
// conversion finishing rules).
bool NeedsDriveRootAccess(const QString& label);

// The first-run choice: while `firstRun` is set, the first engine output line outside a
// conversion run that mentions "AMD Athlon" makes DVD conversions use build 3 and clears
// `firstRun`. Returns true when it did. Call it for every engine output line.
bool ApplyFirstRunEngineChoice(const QString& line, bool conversionRun, bool& firstRun,
                               Options& options);

} // namespace kestrova
