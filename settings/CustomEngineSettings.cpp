#include "settings/CustomEngineSettings.h"

#include "settings/Options.h"
#include "settings/SettingsFile.h"

namespace kestrova {

namespace {

const QString CodeOption = QStringLiteral("customcode");
const QString ExtensionOption = QStringLiteral("customext");
const QString FiltersOption = QStringLiteral("customvf");

} // namespace

QString DefaultCustomCode()
{
    return QStringLiteral(
        "-oac mp3lame -lameopts cbr:br=$abr:mode=0 -ovc x264 -x264encopts "
        "bitrate=$vbr:frameref=3:trellis=1:partitions=all:8x8dct:bframes=3:b_pyramid:"
        "weight_b:me=umh:subq=6:$vm1:threads=auto  -ffourcc h264 -af "
        "channels=$ac,volume=$vol");
}

CustomEngineSettings CustomEngineSettings::fromOptions(const Options& options)
{
    CustomEngineSettings settings;
    settings.code = options.text(CodeOption);
    settings.extension = options.text(ExtensionOption);
    settings.filters = options.text(FiltersOption);
    // A filter text that is not one argument never reaches a command line.
    if (!IsCustomFilterText(settings.filters)) settings.filters.clear();
    return settings;
}

void CustomEngineSettings::applyTo(Options& options) const
{
    options.setText(CodeOption, code);
    options.setText(ExtensionOption, extension);
    options.setText(FiltersOption, filters);
}

bool IsCustomFilterText(const QString& text)
{
    for (const QChar c : text)
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
            c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

QString CustomFilterProblem(const QString& text)
{
    if (IsCustomFilterText(text)) return {};
    return QStringLiteral("The custom video filters must be one filter text, without blanks or "
                          "quotes: %1")
        .arg(text);
}

QString CustomSampleCommand(const CustomEngineSettings& settings, const QString& engineFolder,
                            const SampleControls& controls)
{
    QString text = QLatin1Char('"') + engineFolder + QStringLiteral("mencoder2.exe\" -vf ") +
                   settings.filters + QLatin1Char(' ') + settings.code +
                   QStringLiteral(" \"source_video.avi\" -o \"converted_video.") +
                   settings.extension + QLatin1Char('"');
    static const char* const channels[] = {"1", "2", "6"};
    const int index = controls.channelIndex;
    const QString channelCount =
        index >= 0 && index <= 2 ? QLatin1String(channels[index]) : QString();
    const std::pair<const char*, QString> fills[] = {
        {"$abr", controls.audioRate},
        {"$vbr", controls.videoRate},
        {"$vm1", QString()},
        {"$ac", channelCount},
        {"$vol", QString::number(controls.volume)},
    };
    for (const auto& [placeholder, value] : fills)
        text = text.replace(QLatin1String(placeholder), value).trimmed();
    return text;
}

void TakeStoredCustomSettings(const SettingsFile& file, Options& options,
                              const std::function<void(const QString&)>& log)
{
    const std::pair<const char*, const QString*> keys[] = {
        {"Custom_Code", &CodeOption},
        {"Custom_Ext", &ExtensionOption},
        {"Custom_vf", &FiltersOption},
    };
    for (const auto& [key, option] : keys) {
        // Not in the file: the option keeps its text.
        if (!file.hasVariable(QLatin1String(key))) continue;
        const QString stored = file.variable(QLatin1String(key));
        if (*option == FiltersOption && !IsCustomFilterText(stored)) {
            if (log)
                log(QStringLiteral("Settings: Custom_vf is not one filter text, skipped: ") +
                    stored);
            continue;
        }
        options.setText(*option, stored);
    }
    if (!IsCustomFilterText(options.text(FiltersOption))) {
        if (log)
            log(QStringLiteral("Settings: Custom_vf is not one filter text, skipped: ") +
                options.text(FiltersOption));
        options.setText(FiltersOption, QString::fromLatin1(kDefaultCustomFilters));
    }
}

void KeepCustomSettings(SettingsFile& file, const Options& options)
{
    file.setVariable(QStringLiteral("Custom_Code"), options.text(CodeOption));
    file.setVariable(QStringLiteral("Custom_Ext"), options.text(ExtensionOption));
    file.setVariable(QStringLiteral("Custom_vf"), options.text(FiltersOption));
}

} // namespace kestrova
