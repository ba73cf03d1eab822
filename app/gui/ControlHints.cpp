#include "app/gui/ControlHints.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QWidget>

namespace kestrova {

namespace {

struct Hint {
    const char* control; // object name
    const char* toolTip; // null where the control sets its own
    const char* icon;    // freedesktop icon name, or null
};

const Hint Hints[] = {
    // The run button bar.
    {"Add videos", "Add files, folders or discs to the queue", "list-add"},
    {"Queue", "Show the queue of titles to convert and their settings", "view-list-text"},
    {"Modify", "Choose the device, the format and the quality", "preferences-desktop"},
    {"Status", "Show the progress of the conversions and the finished files", "view-list-details"},
    {"Global settings", "Show or hide the program's settings", "preferences-system"},
    {"File History", "Show the files converted before", "document-open-recent"},
    {"Go", "Convert every enabled title of the queue (Ctrl+Return)", "media-playback-start"},
    {"Skip", "Stop the current file and go on with the next one", "media-skip-forward"},
    {"Wait", "Pause before the next part; press again to go on", "media-playback-pause"},
    {"Stop", "Stop the conversions; finished files are kept", "media-playback-stop"},
    {"prioritybox1", "How much processor time the converting engine gets", nullptr},
    // "Add videos".
    {"Scan DVD(s)", "Add the titles of every disc in a drive", "media-optical"},
    {"Add file(s)", "Choose video files to convert (Ctrl+O)", "document-open"},
    {"Add folder", "Add every video of a folder (Ctrl+Shift+O)", "folder-open"},
    {"previous", "Files left out because they were converted before", nullptr},
    {"Add selected", "Convert the selected files again", nullptr},
    {"Add all", "Convert all these files again", nullptr},
    // The queue.
    {"StringGrid1", "The titles to convert; click one to change its settings", nullptr},
    {"Move selection up", "Convert the selected titles earlier", "go-up"},
    {"Move selection down", "Convert the selected titles later", "go-down"},
    {"Join selection into 1 file", "Convert the selected titles into one file", nullptr},
    {"Split", "Convert the selected title in several parts", nullptr},
    {"Duplicate", "Add a copy of the selected title, to convert it twice", "edit-copy"},
    {"Remove selection", "Take the selected titles out of the queue (Delete)", "list-remove"},
    {"Empty Queue", "Take every title out of the queue", "edit-clear"},
    {"edit2", "The name of the converted file, without folder and extension", nullptr},
    {"combobox2", "The sound track to convert", nullptr},
    {"combobox3", "The subtitles to burn into the picture", nullptr},
    {"Custom subs", "Use a subtitle file (.srt) of your own for this title", nullptr},
    {"spSkinEdit1", "The name every renamed title starts with", nullptr},
    {"spSkinEdit2", "The number of the first title; each next title counts up", nullptr},
    {"spSkinEdit3", "Text after the number", nullptr},
    {"Rename", "Give the titles numbered names: name, number, suffix", nullptr},
    // The device panel.
    {"brand", "The maker or kind of the device", nullptr},
    {"model", "The device model; FAST, HQ and HQXT are faster or better variants of it", nullptr},
    {"Add device", "Convert for one more device", "list-add"},
    {"Del. device", "Stop converting for the device shown", "list-remove"},
    {"Clear All", "Convert for the device shown only", "edit-clear"},
    {"multidevicebox", "The devices each title is converted for", nullptr},
    {"Save profile", "Save the device list under a name, to choose it again later",
     "document-save"},
    {"profilebox", "A saved device list: choosing it makes it the device list", nullptr},
    // The custom engine settings.
    {"reset_custom", "Put the default custom command line, extension and filters back", nullptr},
    {"generatecmd", "Show the command line the custom settings make", nullptr},
    {"save_custom", "Save the sample command line as a shell script", "document-save"},
    {"searchbox", "Find a device by part of its name", nullptr},
    {"searchbutton", "Find devices whose name contains the text", "edit-find"},
    {"searchresults", "Devices found: click one to choose it", nullptr},
    {"devicelistbox",
     "Every device of the catalogue: click one to see it, double-click to choose it", nullptr},
    {"info", "What this format is and which devices play it", "help-about"},
    {"jvedit2", "Where the converted files are written", nullptr},
    {"Browse", "Choose the folder for the converted files", "folder-open"},
    {"Edit", "Type the folder for the converted files", nullptr},
    // The status view.
    {"g2", "Each conversion of the run and how it went", nullptr},
    {"progressbar1", "Progress of the part being converted", nullptr},
    {"Open folder", nullptr, "folder-open"},
    {"Play", nullptr, "media-playback-start"},
    // "Global settings".
    {"Start over", "Start the program afresh, with an empty queue", nullptr},
    {"Reset to defaults", "Set every setting back to its first value", "edit-undo"},
    // "Automation".
    {"speedbutton2", "Show the files converted before and the watched folders",
     "document-open-recent"},
    {"spSkinSpeedButton16", "Look for new files in the watched folders now", nullptr},
    // The history window.
    {"database", "Files converted before and the device each was converted for", nullptr},
    {"button1", "Forget the selected files: they are converted again when found", "list-remove"},
    {"spSkinSpeedButton1", "Count the selected files as converted for every device", nullptr},
    {"spSkinSpeedButton2", "Choose files to count as converted for every device", "list-add"},
    {"spSkinSpeedButton3", "Forget every file converted before", "edit-clear"},
    {"search_text", "The text to find in the history", nullptr},
    {"search1", "Select the next row that contains the text (Return)", "edit-find"},
    {"track", "Folders whose new files are converted unattended", nullptr},
    {"spSkinSpeedButton4", "Choose a folder whose new files are converted", "folder-open"},
    {"JvSpeedButton3", "Stop watching the selected folder", "list-remove"},
    {"Button2", "Stop watching every folder", "edit-clear"},
};

// The style's pictures for the icons the desktop's theme may lack.
QStyle::StandardPixmap StylePicture(const QString& name)
{
    static const QHash<QString, QStyle::StandardPixmap> pictures = {
        {QStringLiteral("media-playback-start"), QStyle::SP_MediaPlay},
        {QStringLiteral("media-playback-stop"), QStyle::SP_MediaStop},
        {QStringLiteral("media-playback-pause"), QStyle::SP_MediaPause},
        {QStringLiteral("media-skip-forward"), QStyle::SP_MediaSkipForward},
        {QStringLiteral("media-optical"), QStyle::SP_DriveDVDIcon},
        {QStringLiteral("document-open"), QStyle::SP_DialogOpenButton},
        {QStringLiteral("folder-open"), QStyle::SP_DirOpenIcon},
        {QStringLiteral("document-open-recent"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("view-list-details"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("view-list-text"), QStyle::SP_FileDialogListView},
        {QStringLiteral("preferences-system"), QStyle::SP_ComputerIcon},
        {QStringLiteral("preferences-desktop"), QStyle::SP_DesktopIcon},
        {QStringLiteral("list-add"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("list-remove"), QStyle::SP_DialogDiscardButton},
        {QStringLiteral("edit-clear"), QStyle::SP_DialogResetButton},
        {QStringLiteral("edit-undo"), QStyle::SP_BrowserReload},
        {QStringLiteral("edit-copy"), QStyle::SP_FileDialogListView},
        {QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("go-up"), QStyle::SP_ArrowUp},
        {QStringLiteral("go-down"), QStyle::SP_ArrowDown},
        {QStringLiteral("help-about"), QStyle::SP_MessageBoxInformation},
        {QStringLiteral("application-exit"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("text-x-generic"), QStyle::SP_FileIcon},
    };
    return pictures.value(name, QStyle::SP_CustomBase);
}

} // namespace

QIcon ThemeIcon(const QString& name)
{
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    const QStyle::StandardPixmap picture = StylePicture(name);
    if (picture == QStyle::SP_CustomBase) return {};
    return QApplication::style()->standardIcon(picture);
}

void ApplyControlHints(QWidget* root)
{
    for (const Hint& hint : Hints) {
        const QString name = QLatin1String(hint.control);
        QList<QWidget*> controls = root->findChildren<QWidget*>(name);
        if (root->objectName() == name) controls << root;
        for (QWidget* control : controls) {
            if (hint.toolTip && control->toolTip().isEmpty())
                control->setToolTip(QLatin1String(hint.toolTip));
            auto* button = qobject_cast<QAbstractButton*>(control);
            if (button && hint.icon && button->icon().isNull())
                button->setIcon(ThemeIcon(QLatin1String(hint.icon)));
        }
    }
}

} // namespace kestrova
