#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <ostream>

// Failed comparisons of texts print the text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova {
class AppLog;
}

namespace kestrova::test {

// A fresh home folder for one test: HOME and the XDG variables point into a temporary
// folder, so no test touches the real home folder. The previous values come back when
// the object goes.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    QString configHome() const { return home() + QStringLiteral("/.config"); }
    QString runtimeDir() const { return m_dir.path() + QStringLiteral("/run"); }
    QString settingsFolder() const { return dataHome() + QStringLiteral("/Kestrova/"); }
    QString engineFolder() const { return home() + QStringLiteral("/.Kestrova/"); }
    QString videos() const { return home() + QStringLiteral("/Videos/"); }
    QString documents() const { return home() + QStringLiteral("/Documents/"); }

    // A file with the given contents; the folder is created.
    QString writeFile(const QString& relativePath, const QByteArray& contents = {}) const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// The messages of the log's lines, without their time stamps.
QStringList LogMessages(const AppLog& log);

// Runs the event loop until `done` holds or `timeoutMs` passed. Returns `done()`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

} // namespace kestrova::test
