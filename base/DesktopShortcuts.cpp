#include "base/DesktopShortcuts.h"
#include "base/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace kestrova {

namespace {

const char* const kVideoTypes =
    "video/mp4;video/x-matroska;video/x-msvideo;video/mpeg;video/quicktime;video/webm;"
    "video/x-flv;video/3gpp;video/x-ms-wmv;video/x-ms-asf;video/mp2t;video/x-m4v;"
    "video/ogg;video/dv;application/x-cd-image;inode/directory;";

// Unescapes a value of a desktop entry ("\s", "\n", "\t", "\r", "\\").
QString unescapeValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            if (n == QLatin1Char('s'))
                out += QLatin1Char(' ');
            else if (n == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                out += QLatin1Char('\t');
            else if (n == QLatin1Char('r'))
                out += QLatin1Char('\r');
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// Escapes a plain value (such as Path) of a desktop entry.
QString escapeValue(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    out.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return out;
}

} // namespace

QString ShortcutPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".desktop"));
}

QString DesktopExecQuote(const QString& path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The whole Exec value is itself a string value: its backslashes are escaped again.
    return escapeValue(quoted);
}

bool CreateShortcut(const QString& folder, const QString& name, const QString& programFile,
                    const QString& programFolder, bool openWithFiles, QString* error)
{
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("Cannot create %1").arg(folder);
        return false;
    }
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    text += QStringLiteral("Name=%1\n").arg(escapeValue(name));
    text += QStringLiteral("Comment=Convert videos for your devices\n");
    text +=
        QStringLiteral("Exec=%1%2\n")
            .arg(DesktopExecQuote(programFile), openWithFiles ? QStringLiteral(" %F") : QString());
    text += QStringLiteral("Path=%1\n").arg(escapeValue(programFolder));
    text += QStringLiteral("Terminal=false\n");
    if (openWithFiles) {
        text += QStringLiteral("MimeType=%1\n").arg(QLatin1String(kVideoTypes));
        text += QStringLiteral("NoDisplay=true\n");
    }
    return SaveWholeFile(ShortcutPath(folder, name), text.toUtf8(), error);
}

bool DeleteShortcut(const QString& folder, const QString& name)
{
    return QFile::remove(ShortcutPath(folder, name));
}

QString ResolveShortcut(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        return target.isEmpty() ? info.symLinkTarget() : target;
    }
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    bool inEntry = false;
    QString type;
    QString url;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("URL"))
            url = value;
    }
    if (type != QLatin1String("Link") || url.isEmpty()) return {};
    const QUrl parsed(url);
    if (parsed.isLocalFile()) return parsed.toLocalFile();
    if (parsed.scheme().isEmpty() && url.startsWith(QLatin1Char('/'))) return url;
    return {};
}

} // namespace kestrova
