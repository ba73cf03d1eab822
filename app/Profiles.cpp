#include "app/Profiles.h"

#include "base/AppLog.h"
#include "base/CoreHost.h"
#include "base/Flags.h"
#include "base/Grid.h"
#include "base/GridFiles.h"
#include "base/Version.h"
#include "base/Views.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "catalogue/DeviceListCheck.h"
#include "catalogue/DevicePanel.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrova {

namespace {

const QString Selector = QStringLiteral("profilebox");
const QString Extension = QStringLiteral(".prf");

} // namespace

Profiles::Profiles(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    // A selection by the program loads the profile just as the user's does.
    connect(&services.options, &Options::changed, this, [this](const QString& name) {
        if (name == Selector) profileboxChange();
    });
}

QString Profiles::folder() const
{
    return WithTrailingSlash(m_services.folders.settingsFolder) + QStringLiteral("Profiles/");
}

void Profiles::writeLog(const QString& message)
{
    m_services.log.write(message);
}

void Profiles::fail(const QString& message)
{
    m_services.window.reportFailure(message);
}

QString Profiles::NameProblem(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("A profile needs a name.");
    bool control = false;
    for (const QChar c : trimmed)
        if (c.category() == QChar::Other_Control) control = true;
    if (control || trimmed.contains(QLatin1Char('/')) || trimmed == QLatin1String(".") ||
        trimmed == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot name a profile: a profile name is one file name, "
                              "without \"/\" or control characters.")
            .arg(trimmed);
    if ((trimmed + Extension).toUtf8().size() > 255)
        return QStringLiteral("The profile name is too long for a file name: %1").arg(trimmed);
    return {};
}

QString Profiles::pathOf(const QString& name) const
{
    const int index = indexOfName(name);
    return index >= 0 ? m_entries.at(index).path : folder() + name + Extension;
}

int Profiles::indexOfName(const QString& name) const
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).name == name) return i;
    return -1;
}

QList<Profiles::Entry> Profiles::List(const QString& folder)
{
    QList<Entry> entries;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString fileName = file.fileName();
        if (fileName.size() <= Extension.size() ||
            !fileName.endsWith(Extension, Qt::CaseInsensitive))
            continue;
        entries.append({fileName.chopped(Extension.size()).trimmed(), file.filePath()});
    }
    return entries;
}

void Profiles::loadProfileList()
{
    const QFileInfo dir(folder());
    if (dir.exists() && (!dir.isReadable() || !dir.isExecutable()))
        writeLog(QStringLiteral("Unable to read the profiles folder %1").arg(folder()));
    m_entries = List(folder());
    QStringList names;
    for (const Entry& entry : m_entries)
        names << entry.name;
    m_services.options.setItems(Selector, names);
    if (!m_entries.isEmpty()) m_services.options.setIndex(Selector, 0); // loads it
    if (panelVisible()) {
        writeLog(QStringLiteral("Loading custom profiles..."));
        writeLog(QString());
    }
    emit profilesChanged();
}

void Profiles::leaveGlobalSettings()
{
    if (m_services.views.current() == View::GlobalSettings) m_services.views.toggleGlobalSettings();
}

void Profiles::profileboxChange()
{
    const int index = m_services.options.index(Selector);
    if (index < 0 || index >= m_entries.size()) return;
    leaveGlobalSettings();
    DevicePanel& panel = m_services.devicePanel;
    QString error;
    const GridLoad loaded =
        LoadDeviceList(panel.dq, m_entries.at(index).path, panel.codecgrid, &error);
    if (loaded == GridLoad::Failed) {
        fail(QStringLiteral("The profile \"%1\" was not loaded: %2")
                 .arg(m_entries.at(index).name, error));
        return;
    }
    panel.dq.setCurrentIndex(1);
    panel.refreshDeviceSelector();
    panel.dqClick();
    if (loaded == GridLoad::Loaded && m_started && panel.dq.chosenCount() > 0)
        panel.setDeviceChosen(true);
}

bool Profiles::select(const QString& name)
{
    const int index = indexOfName(name);
    if (index < 0) return false;
    if (m_services.options.index(Selector) == index)
        profileboxChange();
    else
        m_services.options.setIndex(Selector, index);
    return true;
}

bool Profiles::load(const QString& name, QString* error)
{
    if (m_entries.isEmpty()) loadProfileList();
    const int index = indexOfName(name.trimmed());
    if (index < 0) {
        if (error) *error = QStringLiteral("no such profile: %1").arg(name);
        return false;
    }
    DevicePanel& panel = m_services.devicePanel;
    if (LoadDeviceList(panel.dq, m_entries.at(index).path, panel.codecgrid, error) !=
        GridLoad::Loaded) {
        if (error && error->isEmpty())
            *error = QStringLiteral("%1: no such file").arg(m_entries.at(index).path);
        return false;
    }
    {
        const GridClicksPause pause(m_services.flags);
        m_services.options.setIndex(Selector, index);
    }
    panel.dq.setCurrentIndex(1);
    panel.refreshDeviceSelector();
    panel.dqClick();
    panel.setDeviceChosen(panel.dq.chosenCount() > 0);
    return true;
}

QString Profiles::proposedName() const
{
    const QString selected = m_services.options.choiceText(Selector);
    if (selected == QLatin1String("lastprofile"))
        return m_services.options.choiceText(QStringLiteral("model")) + QStringLiteral("_profile");
    return selected;
}

bool Profiles::saveTo(const QString& path)
{
    QString error;
    const QString made = MakeFolder(folder());
    if (!made.isEmpty()) {
        fail(QStringLiteral("Unable to save the profile %1: %2").arg(path, made));
        return false;
    }
    if (!SaveCellList(m_services.devicePanel.dq.toGrid(), path, &error)) {
        fail(QStringLiteral("Unable to save the profile: ") + error);
        return false;
    }
    return true;
}

bool Profiles::save(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty()) return false;
    if (const QString problem = NameProblem(name); !problem.isEmpty()) {
        m_services.host.inform(ProductName, problem);
        return false;
    }
    const QString path = pathOf(name);
    if (QFileInfo::exists(path) &&
        !m_services.host.ask(ProductName,
                             QStringLiteral("You want to overwrite the selected profile?")))
        return false;
    if (!saveTo(path)) return false;
    loadProfileList();
    select(name);
    return true;
}

bool Profiles::rename(const QString& typed)
{
    const int selected = m_services.options.index(Selector);
    if (selected < 0 || selected >= m_entries.size()) return false;
    const QString name = typed.trimmed();
    if (name.isEmpty()) return false;
    if (const QString problem = NameProblem(name); !problem.isEmpty()) {
        m_services.host.inform(ProductName, problem);
        return false;
    }
    const QString oldPath = m_entries.at(selected).path;
    const QString newPath = pathOf(name);
    // The profile is written under its new name before the old file goes: a failed save
    // leaves the old profile as it was.
    if (!saveTo(newPath)) return false;
    const QString oldFile = QFileInfo(oldPath).canonicalFilePath();
    if (!oldFile.isEmpty() && oldFile != QFileInfo(newPath).canonicalFilePath() &&
        !QFile::remove(oldPath))
        writeLog(QStringLiteral("Unable to remove the old profile %1").arg(oldPath));
    loadProfileList();
    select(name);
    return true;
}

void Profiles::deleteSelected()
{
    const int selected = m_services.options.index(Selector);
    if (selected < 0 || selected >= m_entries.size()) return;
    if (!m_services.host.ask(
            ProductName, QStringLiteral("Are you sure you want to delete the selected profile?")))
        return;
    const QString path = m_entries.at(selected).path;
    if (QFileInfo::exists(path) && !QFile::remove(path))
        fail(QStringLiteral("Unable to delete the profile %1").arg(path));
    loadProfileList();
}

void Profiles::resetProfile()
{
    m_services.devicePanel.clearAllClick();
}

} // namespace kestrova
