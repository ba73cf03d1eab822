#include "app/gui/CustomPage.h"

#include "app/MainCore.h"
#include "app/gui/AccessKeys.h"
#include "base/Version.h"
#include "base/WholeFile.h"
#include "settings/CustomEngineSettings.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace kestrova {

namespace {

QString GenerateSample(MainCore& core)
{
    const Options& options = core.options;
    SampleControls controls;
    controls.videoRate = QString::number(options.integer(QStringLiteral("vq")));
    controls.audioRate = QString::number(options.integer(QStringLiteral("aq")));
    controls.channelIndex = options.index(QStringLiteral("ac"));
    controls.volume = options.integer(QStringLiteral("jvtrackbar1"));
    return CustomSampleCommand(CustomEngineSettings::fromOptions(options),
                               core.folders.engineFolder, controls);
}

// "Save": a shell script of the sample, LF line ends, not executable; the dialog asks before
// replacing a file.
void SaveSample(MainCore& core, QWidget* parent, const QString& sample)
{
    QFileDialog dialog(parent, QStringLiteral("Save log file"),
                       QDir(core.folders.outputFolder).filePath(QStringLiteral("sample_command")),
                       QStringLiteral("Shell scripts (*.sh)"));
    dialog.setObjectName(QStringLiteral("spSkinSaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    QString reason;
    if (!SaveWholeFile(path, sample.toUtf8() + '\n', &reason))
        core.window.reportFailure(
            QStringLiteral("Unable to save the sample command line to %1: %2").arg(path, reason));
}

} // namespace

void CompleteCustomPage(QWidget* page, MainCore& core)
{
    if (auto* filters = page->findChild<QLineEdit*>(QStringLiteral("customvf"))) {
        // One filter text: what would split the "-vf" argument cannot be typed.
        static const QRegularExpression oneArgument(QStringLiteral("[^\\s\"']*"));
        filters->setValidator(new QRegularExpressionValidator(oneArgument, filters));
    }
    auto* sample = new QPlainTextEdit(page);
    sample->setObjectName(QStringLiteral("samplecmd"));
    sample->setReadOnly(true);
    sample->setMaximumHeight(sample->fontMetrics().lineSpacing() * 6);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, const char*> captions[] = {
        {"Reset", "reset_custom"}, {"Generate", "generatecmd"}, {"Save", "save_custom"}};
    for (const auto& [caption, name] : captions) {
        auto* button = new QPushButton(WithAccessKey(QLatin1String(caption)), page);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        const QString which = QLatin1String(name);
        QObject::connect(button, &QPushButton::clicked, page, [&core, page, sample, which] {
            if (which == QLatin1String("reset_custom"))
                CustomEngineSettings().applyTo(core.options);
            else if (which == QLatin1String("generatecmd"))
                sample->setPlainText(GenerateSample(core));
            else
                SaveSample(core, page, sample->toPlainText());
        });
    }
    buttons->addStretch();

    auto* layout = static_cast<QBoxLayout*>(page->layout());
    auto* caption = new QLabel(QStringLiteral(" Sample commandline: "), page);
    layout->insertLayout(layout->count() - 1, buttons); // above the closing stretch
    layout->insertWidget(layout->count() - 1, caption);
    layout->insertWidget(layout->count() - 1, sample);
}

} // namespace kestrova
