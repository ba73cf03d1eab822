#pragma once

#include <QString>

#include <functional>

namespace kestrova {

class Options;
class SettingsFile;

// The custom engine settings of the "mencoder_custom" format: a free engine command line
// (`customcode`), the output extension (`customext`) and extra video filters (`customvf`).
// The options hold the live texts: each editor writes its option at every change, and the run
// and `kestrova-cli` read them there.
QString DefaultCustomCode();
inline constexpr char kDefaultCustomExtension[] = "avi";
inline constexpr char kDefaultCustomFilters[] = "unsharp=l3x3:0.5c3x3:0.5";

struct CustomEngineSettings {
    QString code = DefaultCustomCode();
    QString extension = QString::fromLatin1(kDefaultCustomExtension);
    QString filters = QString::fromLatin1(kDefaultCustomFilters);

    // The live texts of the options.
    static CustomEngineSettings fromOptions(const Options& options);
    // Puts the texts into the options.
    void applyTo(Options& options) const;
};

// Whether `text` can be the custom video filters: one filter text that stays one argument of
// "-vf" (no blank, quote or control character). Empty is allowed: no extra filter.
bool IsCustomFilterText(const QString& text);
// Why `customvf` refuses `text`; empty when it takes it.
QString CustomFilterProblem(const QString& text);

// The controls the sample command line reads.
struct SampleControls {
    QString videoRate;    // the text of `vq`
    QString audioRate;    // the text of `aq`
    int channelIndex = 1; // `ac`: 0 "Mono", 1 "Stereo", 2 "5.1"
    int volume = 5;       // `jvtrackbar1`
};

// "Generate": the sample command line of the custom settings, with the engine of the custom
// format in `engineFolder` (ending in "/"). The placeholders are filled in the order "$abr",
// "$vbr", "$vm1" (by nothing), "$ac" (1, 2 or 6 channels) and "$vol", the text trimmed after
// each.
QString CustomSampleCommand(const CustomEngineSettings& settings, const QString& engineFolder,
                            const SampleControls& controls);

// The settings file keeps each text twice ("Custom_Code:" and so on): the editor's, then the
// stored one, which wins on reading. After the file was read the options take the stored
// texts (a stored filter text that is not one filter is logged and the option keeps its
// text); before it is written the stored texts take the options'.
void TakeStoredCustomSettings(const SettingsFile& file, Options& options,
                              const std::function<void(const QString&)>& log = {});
void KeepCustomSettings(SettingsFile& file, const Options& options);

} // namespace kestrova
