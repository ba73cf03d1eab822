#include "base/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrova {

namespace {

QString xdgConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : env;
}

QString location(QStandardPaths::StandardLocation where)
{
    return QStandardPaths::writableLocation(where);
}

} // namespace

void SpecialFolders::enumerate()
{
    shlfld1.clear();
    shlfld2.clear();
    shlfld3.clear();
    auto add = [this](const QString& path, const QString& display, const char* constant) {
        shlfld1 << (path.isEmpty() ? QStringLiteral("_") : QDir::cleanPath(path));
        shlfld2 << display;
        shlfld3 << QLatin1String(constant);
    };
    using SP = QStandardPaths;
    add(location(SP::DesktopLocation), QStringLiteral("Desktop"), "CSIDL_DESKTOP");
    add(location(SP::DocumentsLocation), QStringLiteral("My Documents"), "CSIDL_PERSONAL");
    add(location(SP::MusicLocation), QStringLiteral("My Music"), "CSIDL_MYMUSIC");
    add(location(SP::MoviesLocation), QStringLiteral("My Videos"), "CSIDL_MYVIDEO");
    add(location(SP::PicturesLocation), QStringLiteral("My Pictures"), "CSIDL_MYPICTURES");
    add(location(SP::GenericDataLocation), QStringLiteral("Application Data"), "CSIDL_APPDATA");
    add(location(SP::GenericCacheLocation), QStringLiteral("Local Application Data"),
        "CSIDL_LOCAL_APPDATA");
    add(location(SP::HomeLocation), QDir::home().dirName(), "CSIDL_PROFILE");
    add(QStringLiteral("/usr/share/fonts"), QStringLiteral("Fonts"), "CSIDL_FONTS");
    // "Send To" is the list of programs a file can be opened with.
    add(location(SP::ApplicationsLocation), QStringLiteral("SendTo"), "CSIDL_SENDTO");
    add(xdgConfigHome() + QStringLiteral("/autostart"), QStringLiteral("Startup"), "CSIDL_STARTUP");
    add(location(SP::TempLocation), QStringLiteral("Temp"), "CSIDL_TEMP");
}

QString SpecialFolders::byConstant(const QString& constantName) const
{
    const qsizetype i = shlfld3.indexOf(constantName);
    if (i < 0 || shlfld1.at(i) == QLatin1String("_")) return {};
    return shlfld1.at(i);
}

QString SpecialFolders::byDisplayName(const QString& displayName) const
{
    const qsizetype i = shlfld2.indexOf(displayName);
    if (i < 0 || shlfld1.at(i) == QLatin1String("_")) return {};
    return shlfld1.at(i);
}

QString SpecialFolders::myVideos() const
{
    const QString path = byConstant(QStringLiteral("CSIDL_MYVIDEO"));
    return path.isEmpty() ? byDisplayName(QStringLiteral("My Videos")) : path;
}

QString SpecialFolders::myDocuments() const
{
    const QString path = byConstant(QStringLiteral("CSIDL_PERSONAL"));
    return path.isEmpty() ? byDisplayName(QStringLiteral("My Documents")) : path;
}

} // namespace kestrova
