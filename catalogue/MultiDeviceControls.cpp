// Loading the current target of the multi-device list into the device panel's controls.
#include "base/Flags.h"
#include "base/SpecialFolders.h"
#include "base/WorkingFolders.h"
#include "catalogue/DevicePanel.h"
#include "catalogue/ScreenSizes.h"
#include "settings/Options.h"

namespace kestrova {

// The caller passes a value already in the control's units; the column and factor go on to
// writeTargetNumber, which stores the control's value into that column of the current target.
void DevicePanel::loadNumber(const QString& control, int value, int column, int factor)
{
    // A value outside the control's range is clamped; the clamped value goes back into the
    // row even when the control already showed it.
    options.setNumber(control, value);
    writeTargetNumber(control, column, factor);
}

void DevicePanel::dqClick()
{
    using R = DeviceRow;
    // While the flag is off, any call that reaches dqClick from the handlers of the controls set
    // below returns at once; it is turned back on before the closing signals.
    if (!flags.gridClicksEnabled) return;
    flags.gridClicksEnabled = false;
    // The title row is never edited.
    if (dq.currentIndex() <= 0) dq.setCurrentIndex(1);
    options.setChecked(QStringLiteral("spSkinCheckRadioBox10"),
                       dq.current()[R::FullUpscaling] == QLatin1String("Yes"));
    // The row's own folder wins when it has one; an empty row takes the panel's current folder, so
    // the two agree afterwards.
    auto syncOutputFolder = [this] {
        QString& output = dq.current()[R::Output];
        if (!output.isEmpty())
            folders.outputFolder = output;
        else
            output = folders.outputFolder;
    };
    // Filled before syncOutputFolder first runs, so an empty row receives this default rather than
    // an empty folder.
    if (folders.outputFolder.isEmpty())
        folders.outputFolder = WithTrailingSlash(specialFolders.myVideos());
    emit freeSpaceDue();
    syncOutputFolder();

    // The controls' handlers write into the row while it loads, so its values are read from
    // a copy taken before.
    const DeviceRow row = dq.current();
    // A target without a model leaves the controls as they were; only the upscaling check box and
    // the output folder follow it.
    if (!row[R::Model].isEmpty()) {
        options.setIndex(QStringLiteral("brand"),
                         options.indexOf(QStringLiteral("brand"), row[R::Brand]));
        options.setIndex(QStringLiteral("model"),
                         options.indexOf(QStringLiteral("model"), row[R::Model]));
        // An alias code resolves to the row of its shared format; with no matching row the codec
        // selector keeps its choice, yet formatChange still runs.
        const int format = codecgrid.indexOf(ResolvedFormatCode(row[R::Format]));
        if (format >= 0) options.setIndex(QStringLiteral("codec"), format);
        formatChange();
        // E.g. a cell "320x240" selects " 320 x  240" and the cell is rewritten in that padded
        // form; an unknown size leaves selector and cell as they are.
        const int size = ScreenSizeIndex(row[R::Resolution]);
        if (size >= 0) {
            options.setIndex(QStringLiteral("screensize"), size);
            dq.current()[R::Resolution] = options.choiceText(QStringLiteral("screensize"));
        }
        loadNumber(QStringLiteral("jvtrackbar1"), CellNumber(row[R::Volume]), R::Volume);
        // Brightness and contrast cells hold five times the slider value: a cell of 52 sets the
        // slider to 10, by integer division.
        loadNumber(QStringLiteral("jvtrackbar2"), CellNumber(row[R::Brightness]) / 5, R::Brightness,
                   5);
        loadNumber(QStringLiteral("jvtrackbar3"), CellNumber(row[R::Contrast]) / 5, R::Contrast, 5);
        // Applied again once the brand, model, format and size handlers have run.
        syncOutputFolder();
        loadNumber(QStringLiteral("vq"), CellNumber(row[R::VideoRate]), R::VideoRate);
        // Without a rating in the row, the rating control and its check box keep their previous
        // values.
        if (!row[R::ScreenRating].isEmpty()) {
            loadNumber(QStringLiteral("rating"), CellNumber(row[R::ScreenRating]), R::ScreenRating);
            options.setChecked(QStringLiteral("spSkinCheckRadioBox9"),
                               row[R::ScreenRatingOn] == QLatin1String("Yes"));
        }
        // Any non-empty text checks the box; an empty quality value loads as 24.
        options.setChecked(QStringLiteral("dCRF"), !row[R::ConstantQuality].isEmpty());
        loadNumber(QStringLiteral("dCRFvalue"),
                   row[R::QualityValue].isEmpty() ? 24 : CellNumber(row[R::QualityValue]),
                   R::QualityValue);
        loadNumber(QStringLiteral("frps"), CellNumber(row[R::FrameRate]), R::FrameRate);
        // Set without loadNumber, so nothing is written back here; the audio handlers below run
        // afterwards.
        options.setNumber(QStringLiteral("aq"), CellNumber(row[R::AudioRate]));
        // The channels cell counts from 1 and the selector from 0: a cell "2" selects index 1.
        options.setIndex(QStringLiteral("ac"), CellNumber(row[R::Channels]) - 1);
        audioModeChange();
        audioRateChange();
        options.setIndex(QStringLiteral("pass"), CellNumber(row[R::Passes]) - 1);
        // Rewritten from the selector's actual index, so the cell holds the pass count the
        // selector shows.
        dq.current()[R::Passes] = QString::number(options.index(QStringLiteral("pass")) + 1);
    }
    flags.gridClicksEnabled = true;
    // Three or more rows means two or more targets; the panel change is signalled only when that
    // state flips.
    const bool several = dq.rowCount() >= 3;
    if (m_state.multiDeviceVisible != several) {
        m_state.multiDeviceVisible = several;
        emit devicePanelChanged();
    }
    emit targetsChanged();
}

} // namespace kestrova
