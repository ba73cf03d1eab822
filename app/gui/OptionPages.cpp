/*
 * Describes the "Global settings" pages as one static table of pages, groups and row strings, and
 * turns a page into a scrolling widget whose controls are bound both ways to Options and Secrets.
 * BuildOptionPage passes each group's rows to AddRow. AddRow sends "note:" and "secret:" rows down
 * their own paths. Any other row is split on "+" into option names, names without a Global
 * definition are dropped, and each remaining option gets a control chosen by its kind. Side tables
 * mark options as disabled for later, as shown only to power users, or as carrying a thumbnail
 * hint. The thumbnail Browse and Clear buttons are created here but wired only by
 * ConnectThumbnailFolderButtons, which finds them by object name, so it has to run after the page
 * exists.
 */
#include "app/gui/OptionPages.h"

#include "app/gui/OptionsPage.h"
#include "app/gui/VerticalScroller.h"
#include "base/NumberText.h"
#include "base/WorkingFolders.h"
#include "convert/EngineSelection.h"
#include "settings/Options.h"
#include "settings/Secrets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// AddRow sends any row starting with "secret:" to SecretControl, which checks only for this exact
// string; every other secret row is treated as the TiVo key.
const char* const ProxyPasswordRow = "secret:proxypassword";
const char* const TivoKeyRow = "secret:tivokey";
// AddRow cuts this prefix's length off the row, so "note:(Check for new files ...)" is shown as
// "(Check for new files ...)".
const char* const NoteRow = "note:";

} // namespace

// clang-format off
const QList<OptionPageDef>& OptionPageDefinitions()
{
    // Built on the first call and shared after that. The order of pages, groups and rows here is
    // the order on screen. A row whose names have no Global definition is dropped without notice,
    // and a group left with no rows is not shown.
    static const QList<OptionPageDef> pages{
        {"General", {
            {"Start-up and closing", {"spSkinCheckRadioBox5", "spSkinCheckRadioBox6",
                "spSkinCheckRadioBox7", "spSkinCheckRadioBox8", "spSkinCheckRadioBox13",
                "spSkinCheckRadioBox12x", "savestatus", "showcpu", "drivewarning",
                "PowerUser", "cmd1visible", "cmd2visible", "customtab"}},
            {"Adding videos", {"startdir+spSkinLabel4", "doMP3", "bluray", "vobmark", "enablejoin",
                "useeps"}},
            {"Output", {"radiobutton4", "RadioButton5", "videofolder", "videostructure", "frename",
                "finuse", "Edit5", "cplaylist", "enablefiletransfer", "keepfailed"}},
            {"Around a conversion", {"spSkinLabel2", "spSkinLabel3", "spSkinCheckRadioBox4"}},
        }},
        {"Automation", {
            {"Watched folders", {
                "checkbox2", "note:(Automatically start conversions when new content (DVD / "
                    "Video files) are found or added)",
                "checkbox12", "note:(Remember folders added to Kestrova and check for new files "
                    "in these folders when Kestrova starts)",
                "checkbox13", "note:(If a file has already been converted, do not convert it "
                    "again)",
                "note:Files found in remembered folders are checked against the history "
                    "whether this is on or not, so each is converted once.",
                "monitorvalue", "note:(Check for new files in remembered folders at the selected "
                    "time-interval)",
                "tofront"}},
            {"Discs", {"checkbox9x", "checkbox10", "checkbox11", "askscanx", "episodes",
                "nonumber", "spSkinSpinEdit5"}},
            {"Parts of each file", {"spSkinCheckRadioBox4x+limit", "trimb+trimbv", "trime+trimev",
                "mp4chapters", "chapinterval"}},
        }},
        {"Language settings", {
            {"Audio", {"checkbox4", "combobox4", "combobox5", "noaid"}},
            {"Subtitles", {"checkbox5", "combobox6", "combobox7", "checkbox7", "checkbox8y",
                "nosubx2", "forcedx", "cc", "utf_subs", "export_subs"}},
            {"Subtitle fonts", {"mkvembeddedx", "enablefonta", "enablefontb", "subtitle_font",
                "font_folder", "spSkinCheckRadioBox14+spSkinSpinEdit6"}},
        }},
        {"Video Files", {
            {"Fixes", {"fixMKV", "fixmts", "fixflv", "fixmp4", "fixm4v", "fixmov", "FixAVI",
                "fix3gp", "deltemp", "audiorate", "decoder_fix", "fpstext"}},
            {"Borders", {"radiobutton1", "radiobutton2", "radiobutton3", "RADIOBUTTON15",
                "radiobutton12", "radiobutton4x", "croppoints"}},
            {"Picture", {"smallscale", "rotate1", "rotate2", "rotate3", "vf_enhance",
                "deint", "deintcmd", "enableSWSDVDx+swsdvd", "enableSWSother+swsother"}},
            {"Frame rate", {"nofps", "lockfps", "ivtc_dvd", "ivtc_br", "ivtc_mkv", "nodrop",
                "playspeed+playspeedvalue", "enableSpeed+spSkinSpinEdit9"}},
            {"Sound", {"normalize+volnormvalue", "enabledrc+spSkinSpinEdit10",
                "spSkinCheckRadioBox15+spSkinSpinEdit7", "same_bitrate"}},
            {"Encoding", {"enable_crf+crf_value", "speed0", "speed1", "speed2", "subq"}},
            {"MP4 files", {"mp4streaming", "albumart", "Sarnellx"}},
            {"Marks", {"extrasubx", "watermarkx", "spSkinEdit4", "warning+spSkinSpinEdit8"}},
            {"TiVo", {TivoKeyRow}},
        }},
        {"Engines", {
            {"DVD scan", {"dvd_scan_1x", "dvd_scan_2x", "dvd_scan_3x"}},
            {"DVD preview", {"dvd_preview_1", "dvd_preview_2", "dvd_preview_3"}},
            {"DVD convert", {"dvd_convert_1", "dvd_convert_2", "dvd_convert_3"}},
            {"VIDEO FILES scan", {"video_scan_1", "video_scan_2", "video_scan_3"}},
            {"VIDEO FILES preview", {"video_preview_1", "video_preview_2", "video_preview_3"}},
            {"VIDEO FILES convert", {"video_convert_1", "video_convert_2", "video_convert_3"}},
            {"BLURAY scan", {"bluray_scan_1", "bluray_scan_2", "bluray_scan_3"}},
            {"BLURAY preview", {"bluray_preview_1", "bluray_preview_2", "bluray_preview_3"}},
            {"BLURAY convert", {"bluray_convert_1", "bluray_convert_2", "bluray_convert_3"}},
            {"", {"enable_corecount+corecount", "failsafe", "dvdnav", "fast", "cache"}},
        }},
        {"Thumbs", {
            {"", {"crthumb", "srcthumb", "destthumb", "resthumb+thumbres", "timethumb+thumbtime",
                "renthumb+thumbren", "locthumb+spSkinLabel5", "subfolthumb+thumbsub"}},
        }},
        {"Power", {
            {"", {"powermgt", "shutdown1", "shutdown2", "selfexit"}},
        }},
        {"Updates and proxy", {
            {"Updates", {"checkforupdates", "downgrade", "website"}},
            {"Proxy", {"useproxy", "proxyserver", "proxyport", "proxyusername", ProxyPasswordRow}},
        }},
        {"Custom Mencoder Settings", {
            {"", {"note:Used with \"mencoder_custom\" as a conversion format in \"Modify\"",
                "customcode", "note:Vars: $vbr=video bitrate, $abr=audio bitrate, $ac=audio channels",
                "note:$vol=volume, $vm1=video mode (pass1/2)", "customext", "customvf",
                "note: Additional video filters such as blur, sharpen etc. "}},
        }},
    };
    return pages;
}

// Must equal the title of the last page in the table word for word, so the two have to change
// together.
QString CustomOptionPageTitle()
{
    return QStringLiteral("Custom Mencoder Settings");
}

// Each name here is built by AddRow but disabled through MarkLater, with LaterOptionToolTip as its
// tool tip.
const QSet<QString>& LaterOptions()
{
    static const QSet<QString> names{
        // The main window's own log view
        "cmd2visible",
    };
    return names;
}
// clang-format on

QString LaterOptionToolTip()
{
    return QStringLiteral("Comes in a later version of Kestrova; the setting is kept.");
}

// AddRow shows these controls only while "PowerUser" is checked; CompletePowerPage applies the
// same rule to the reason under "shutdown2".
const QSet<QString>& PowerUserOptions()
{
    static const QSet<QString> names{QStringLiteral("shutdown2")};
    return names;
}

// `parent` must not be null, because the indent is read from its style. The indent is the
// indicator width plus the caption spacing.
QLabel* OptionNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    // In line with the captions of the check boxes above it.
    note->setIndent(parent->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    parent->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    return note;
}

// "trimb+trimbv" gives ["trimb", "trimbv"]; a row without "+" gives a one-name list.
QStringList RowNames(const QString& row)
{
    return row.split(QLatin1Char('+'));
}

namespace {

// A check box, or a radio button when the option is one choice of a group: checking it
// clears the others of its group, and a click cannot clear it.
QAbstractButton* CheckControl(Options& options, const QString& name, QWidget* parent)
{
    // `def` is used without a null check, which holds only because AddRow calls ValueControl after
    // it has found a definition.
    const OptionDef* def = Options::definition(name);
    // CheckRadioOption is asked on a default Options only to learn whether the name is one choice
    // of a group, so the user's options are left alone; the same call on `options` in the click
    // handler applies the choice.
    Options probe;
    const bool radio = CheckRadioOption(probe, name);
    if (!radio) {
        auto* box = new QCheckBox(QLatin1String(def->caption), parent);
        BindCheck(box, options, name);
        return box;
    }
    auto* button = new QRadioButton(QLatin1String(def->caption), parent);
    button->setObjectName(name);
    // Qt's exclusion among sibling buttons is off, so which button is checked follows Options
    // alone: the click sets the choice, and the changed connection below updates each button.
    button->setAutoExclusive(false);
    button->setChecked(options.checked(name));
    QObject::connect(button, &QAbstractButton::clicked, &options,
                     [button, &options, name](bool on) {
                         // A click that would uncheck the button checks it again, so a choice can
                         // be left only by picking another one of its group.
                         if (on)
                             CheckRadioOption(options, name);
                         else
                             button->setChecked(true);
                     });
    QObject::connect(&options, &Options::changed, button,
                     [button, &options, name](const QString& which) {
                         if (which != name) return;
                         // Signals are blocked while the button copies the option, so the update
                         // does not feed back as a user change.
                         const QSignalBlocker block(button);
                         button->setChecked(options.checked(name));
                     });
    return button;
}

QWidget* ValueControl(Options& options, const QString& name, QWidget* parent)
{
    const OptionDef* def = Options::definition(name);
    // The option's kind picks the control, and each Bind function in OptionsPage.cpp names that
    // control after the option.
    switch (def->kind) {
    case OptionKind::Check:
        return CheckControl(options, name, parent);
    case OptionKind::Choice: {
        auto* box = new QComboBox(parent);
        BindChoice(box, options, name);
        return box;
    }
    case OptionKind::Number: {
        auto* box = new QDoubleSpinBox(parent);
        BindNumber(box, options, name);
        return box;
    }
    case OptionKind::Text: {
        auto* edit = new QLineEdit(parent);
        BindText(edit, options, name);
        return edit;
    }
    }
    return nullptr;
}

// A secret's field: never shown in clear, kept in the secret store; without a store the
// reason stands beside it.
QWidget* SecretControl(Secrets& secrets, const QString& row, QWidget* parent, QString* caption)
{
    // Both the key and the caption follow from whether this is the proxy row; the caption goes
    // back to AddRow through the out-parameter.
    const bool proxy = row == QLatin1String(ProxyPasswordRow);
    const Secrets::Key key = proxy ? Secrets::Key::ProxyPassword : Secrets::Key::TivoKey;
    *caption = proxy ? QStringLiteral("Password:") : QStringLiteral("Media access key:");
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // The field starts with the stored value, and password echo means the value is never shown in
    // clear.
    auto* edit = new QLineEdit(secrets.value(key), box);
    edit->setObjectName(proxy ? QStringLiteral("proxypassword") : QStringLiteral("tivokey"));
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit);
    // The secret is written only when editing ends and the text differs, so passing focus through
    // the field stores nothing; the reverse connection updates the field only for its own key and
    // only when the text differs.
    QObject::connect(edit, &QLineEdit::editingFinished, &secrets, [edit, &secrets, key] {
        if (edit->text() != secrets.value(key)) secrets.setValue(key, edit->text());
    });
    QObject::connect(&secrets, &Secrets::changed, edit, [edit, &secrets, key](Secrets::Key k) {
        if (k == key && edit->text() != secrets.value(key)) edit->setText(secrets.value(key));
    });
    auto* problem = new QLabel(box);
    problem->setObjectName(edit->objectName() + QStringLiteral("problem"));
    problem->setWordWrap(true);
    layout->addWidget(problem);
    // Runs again on every Secrets::changed, because whether the store is available is read fresh
    // each time. While there is no store, the label shows storeProblem and the tool tip says the
    // value lasts for this run only.
    const auto showProblem = [problem, edit, &secrets] {
        problem->setVisible(!secrets.storeAvailable());
        problem->setText(secrets.storeProblem());
        edit->setToolTip(secrets.storeAvailable()
                             ? QString()
                             : QStringLiteral("Kept for this run only: ") + secrets.storeProblem());
    };
    showProblem();
    QObject::connect(&secrets, &Secrets::changed, problem, showProblem);
    return box;
}

// The minimum play time of disc titles with its clock beside it: " (0:10:00) ".
QWidget* WithClockLabel(QWidget* control, Options& options, const QString& name)
{
    // The new box takes the control's old parent and the control moves into it, so AddRow puts the
    // box into the form in the control's place.
    auto* box = new QWidget(control->parentWidget());
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    control->setParent(box);
    line->addWidget(control);
    auto* clock = new QLabel(box);
    clock->setObjectName(QStringLiteral("spSkinStdLabel25"));
    line->addWidget(clock);
    line->addStretch();
    // The clock follows only changes of this option's name; other names are ignored.
    const auto show = [clock, &options, name] {
        clock->setText(QStringLiteral(" (") + FormatClock(options.number(name)) +
                       QStringLiteral(") "));
    };
    show();
    QObject::connect(&options, &Options::changed, clock, [show, name](const QString& which) {
        if (which == name) show();
    });
    return box;
}

// The hint lines of the "Thumbs" page.
QString ThumbnailHint(const QString& name)
{
    // Keyed by the first option name of each "Thumbs" row; any other name gives an empty string,
    // and AddRow then leaves the tool tip unset.
    static const QHash<QString, QString> hints{
        {QStringLiteral("crthumb"),
         QStringLiteral(" Kestrova will create a thumbnail image for each converted file")},
        {QStringLiteral("srcthumb"),
         QStringLiteral("Kestrova will use the original video/dvd to create the thumbnail image")},
        {QStringLiteral("destthumb"),
         QStringLiteral("Kestrova will use the created video file to create the thumbnail image.")},
        {QStringLiteral("renthumb"),
         QStringLiteral("Use this option to add this to the beginning of the file name, otherwise "
                        "Kestrova will use the original file name.")},
        {QStringLiteral("timethumb"),
         QStringLiteral(" Specify how far into the video you want the screenshot to be created, "
                        "otherwise 5 seconds will be used. ")},
        {QStringLiteral("resthumb"),
         QStringLiteral("Specify a size for the Thumbnail, otherwise the original dimentions will "
                        "be used.")},
        {QStringLiteral("subfolthumb"),
         QStringLiteral("Store Thumbnails in a sub folder located in the selected folder "
                        "location.")},
        {QStringLiteral("locthumb"),
         QStringLiteral("If selected, thumbnails will be saved in the selected folder location, "
                        "otherwise they will be saved in the video output location.")},
    };
    return hints.value(name);
}

// "Browse" (`thbrowse`) and "Clear" (`spSkinSpeedButton31`) of the thumbnail location; the
// window connects them (ConnectThumbnailFolderButtons).
void AddThumbnailFolderButtons(QHBoxLayout* line, QWidget* parent)
{
    // ConnectThumbnailFolderButtons searches for these object names and does nothing unless it
    // finds both, so renaming one leaves both buttons unconnected.
    auto* browse = new QPushButton(QStringLiteral("&Browse"), parent);
    browse->setObjectName(QStringLiteral("thbrowse"));
    browse->setToolTip(QStringLiteral("Choose the folder the thumbnails are written to"));
    auto* clear = new QPushButton(QStringLiteral("&Clear"), parent);
    clear->setObjectName(QStringLiteral("spSkinSpeedButton31"));
    clear->setToolTip(QStringLiteral("Set the thumbnail folder back to the documents folder"));
    line->addWidget(browse);
    line->addWidget(clear);
}

// The control stays bound, so the stored value is still loaded and kept; only editing is blocked.
void MarkLater(QWidget* control)
{
    control->setEnabled(false);
    control->setToolTip(LaterOptionToolTip());
}

// Adds a row to `form`; false when none of its options is defined.
bool AddRow(QFormLayout* form, const QString& row, Options& options, Secrets& secrets,
            QWidget* parent)
{
    // Notes and secrets are handled before any name lookup because they are not option names, and
    // they always count as added, so a group holding only notes is still shown.
    if (row.startsWith(QLatin1String(NoteRow))) {
        form->addRow(OptionNote(row.mid(int(qstrlen(NoteRow))), parent));
        return true;
    }
    if (row.startsWith(QLatin1String("secret:"))) {
        QString caption;
        QWidget* field = SecretControl(secrets, row, parent, &caption);
        form->addRow(caption, field);
        return true;
    }
    QList<QWidget*> controls;
    QStringList captions;
    for (const QString& name : RowNames(row)) {
        const OptionDef* def = Options::definition(name);
        // Undefined names and options of another panel are skipped, so a row can lose some or all
        // of its controls.
        if (!def || def->panel != OptionPanel::Global) continue;
        QWidget* control = ValueControl(options, name, parent);
        if (LaterOptions().contains(name)) MarkLater(control);
        if (const QString hint = ThumbnailHint(name); !hint.isEmpty()) control->setToolTip(hint);
        if (PowerUserOptions().contains(name)) {
            // Visibility starts from the current "PowerUser" state and then follows changes of
            // that option only.
            control->setVisible(options.checked(QStringLiteral("PowerUser")));
            QObject::connect(&options, &Options::changed, control,
                             [control, &options](const QString& which) {
                                 if (which == QLatin1String("PowerUser"))
                                     control->setVisible(options.checked(which));
                             });
        }
        controls << control;
        captions << QLatin1String(def->caption);
    }
    // Returning false lets BuildOptionPage drop a group to which no row was added.
    if (controls.isEmpty()) return false;
    const bool firstIsButton = qobject_cast<QAbstractButton*>(controls.first()) != nullptr;
    if (controls.size() == 1) {
        // A button carries its own caption, so it spans the form without a label; only the
        // "spSkinSpinEdit5" row gets the clock beside it.
        if (firstIsButton)
            form->addRow(controls.first());
        else if (row == QLatin1String("spSkinSpinEdit5"))
            form->addRow(captions.first(), WithClockLabel(controls.first(), options, row));
        else
            form->addRow(captions.first(), controls.first());
        return true;
    }
    // A check box and the value it switches; the value's own caption follows it when it
    // says more ("Convert only " [1] " minute of each file").
    auto* line = new QHBoxLayout;
    for (int i = 0; i < controls.size(); ++i) {
        line->addWidget(controls.at(i));
        // The second control's caption is shown only when it differs from the first one's, so the
        // same words never appear twice on a line.
        if (i > 0 && captions.at(i) != captions.first())
            line->addWidget(new QLabel(captions.at(i).trimmed(), parent));
    }
    // Only the thumbnail location row gets Browse and Clear, added after its controls and before
    // the stretch.
    if (row == QLatin1String("locthumb+spSkinLabel5")) AddThumbnailFolderButtons(line, parent);
    line->addStretch();
    form->addRow(line);
    return true;
}

} // namespace

QWidget* BuildOptionPage(const OptionPageDef& page, Options& options, Secrets& secrets)
{
    auto* content = new QWidget;
    // The page widget is named after its title, and groups are added in table order.
    content->setObjectName(QLatin1String(page.title));
    auto* layout = new QVBoxLayout(content);
    for (const OptionGroup& group : page.groups) {
        // An empty caption, meaning a first character of '\0', gives a plain widget without a
        // frame; its zero margins line its rows up with the page.
        QWidget* box =
            *group.caption
                ? static_cast<QWidget*>(new QGroupBox(QLatin1String(group.caption), content))
                : new QWidget(content);
        auto* form = new QFormLayout(box);
        if (!*group.caption) form->setContentsMargins(0, 0, 0, 0);
        bool any = false;
        for (const QString& row : group.rows)
            any = AddRow(form, row, options, secrets, box) || any;
        // A box with no rows is deleted together with its form layout, so an empty group leaves no
        // frame behind.
        if (any)
            layout->addWidget(box);
        else
            delete box;
    }
    layout->addStretch();
    return new VerticalScroller(content);
}

void ConnectThumbnailFolderButtons(QWidget* pages, Options& options, const WorkingFolders& folders,
                                   const FolderChooser& chooseFolder)
{
    // Both buttons are searched for by object name anywhere under `pages`; if either is missing,
    // nothing is connected.
    auto* browse = pages->findChild<QPushButton*>(QStringLiteral("thbrowse"));
    auto* clear = pages->findChild<QPushButton*>(QStringLiteral("spSkinSpeedButton31"));
    if (!browse || !clear) return;
    const QString label = QStringLiteral("spSkinLabel5");
    // The documents folder is known once the program has started.
    auto documents = [&folders] { return WithTrailingSlash(folders.documentsFolder); };
    QObject::connect(
        browse, &QPushButton::clicked, browse, [&options, browse, label, documents, chooseFolder] {
            QString start = options.text(label);
            // Browsing starts in the folder shown when it exists as a directory, and otherwise in
            // the documents folder.
            if (start.isEmpty() || !QFileInfo(start).isDir()) start = documents();
            const QString chosen =
                chooseFolder(browse->window(), QStringLiteral("Select Thumbnail folder"), start);
            // A cancelled dialog returns an empty string and leaves the text as it was. The
            // trailing slash is added in either case, so "/home/a/thumbs" becomes
            // "/home/a/thumbs/".
            if (!chosen.isEmpty()) options.setText(label, chosen);
            options.setText(label, WithTrailingSlash(options.text(label)));
        });
    // Clear writes the documents folder with its trailing slash into the same option that Browse
    // writes.
    QObject::connect(clear, &QPushButton::clicked, clear,
                     [&options, label, documents] { options.setText(label, documents()); });
}

} // namespace kestrova
