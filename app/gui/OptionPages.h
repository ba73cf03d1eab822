#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

namespace kestrova {

class Options;
class Secrets;
struct WorkingFolders;

// The option pages of "Global settings". Each page lists its groups, each group its rows in
// order; a row is one option by control name, or a check box and the value it switches
// ("trimb+trimbv"), or a secret ("secret:proxypassword", "secret:tivokey"), or a text that
// explains the rows above it ("note:..."). Options that no table defines are left out.
struct OptionGroup {
    const char* caption; // the group box, or empty for rows without a box
    QStringList rows;
};
struct OptionPageDef {
    const char* title;
    QList<OptionGroup> groups;
};
const QList<OptionPageDef>& OptionPageDefinitions();
// The title of the page shown only while the custom page is switched on.
QString CustomOptionPageTitle();

// Controls whose rules come in a later version: they are shown, kept and restored, but
// cannot be changed yet.
const QSet<QString>& LaterOptions();
QString LaterOptionToolTip();

// The controls that show only while "Power User" is checked.
const QSet<QString>& PowerUserOptions();

// The option names (and secrets) that a row shows.
QStringList RowNames(const QString& row);

// A text under an option that explains it.
QLabel* OptionNote(const QString& text, QWidget* parent);

// The folder dialog: parent, caption, start folder; the chosen folder, empty when cancelled.
using FolderChooser = std::function<QString(QWidget*, const QString&, const QString&)>;
// "Browse" ("Select Thumbnail folder", from the folder shown or else the documents folder)
// and "Clear" (back to the documents folder) of the thumbnail location on `pages`; the label keeps
// a trailing "/".
void ConnectThumbnailFolderButtons(QWidget* pages, Options& options, const WorkingFolders& folders,
                                   const FolderChooser& chooseFolder);

// One scrolling page of bound controls.
QWidget* BuildOptionPage(const OptionPageDef& page, Options& options, Secrets& secrets);

} // namespace kestrova
