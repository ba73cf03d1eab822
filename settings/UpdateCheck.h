#pragma once

#include "settings/UpdateRelease.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace kestrova {

class AppLog;
class CoreHost;
class Options;
class Secrets;
class WindowState;
struct WorkingFolders;

// The update check: downloads the web site's two release files ("kx4old.txt", the previous
// release, and "kx4new.txt", the current one) into "Temp/" of the settings folder, compares the
// current release's build text with the program's own, and offers the release page (or, when
// up to date, the previous release's page) in the browser. Nothing is downloaded to run and
// the program keeps running.
//
// The site is the setting `website` (the built-in address when it is not usable). With "Use
// Proxy" checked the downloads go through that proxy with its user name and the password from
// the secret store; otherwise through the system's proxy settings. Only an answer with status
// 200 counts (redirects are not followed), each file may hold at most 64 KiB, and the whole
// check gives up after `TimeLimitMs`; the downloads never block the window.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    struct Services {
        Options& options;
        Secrets& secrets;
        AppLog& log;
        WindowState& window;
        CoreHost& host;
        const WorkingFolders& folders;
    };

    enum class Verdict { UpToDate, Offered, Failed };
    struct Result {
        Verdict verdict = Verdict::Failed;
        update::Channel channel = update::Channel::Official;
        QString current;  // the first line of "kx4new.txt"
        QString previous; // the first line of "kx4old.txt"
        QUrl page;        // the current release's page
        QUrl previousPage;
        QString problem; // why the check failed
    };

    static constexpr int TimeLimitMs = 15000;

    explicit UpdateCheck(const Services& services, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Where the release pages go (the desktop's browser); without one nothing is opened.
    void setOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }
    // The whole check's bound (tests shorten it).
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

    // CheckOfficialRelease and CheckBetaRelease: the captions, the downloads and the questions.
    // A check asked for while one runs is passed over.
    void checkOfficialRelease();
    void checkBetaRelease();
    // The downloads and the comparison only: no caption, no question (`kestrova-cli
    // --check-update`). `finished` tells the outcome.
    void fetch(update::Channel channel);

    bool busy() const { return m_running; }
    // The hidden texts: `v` the previous release's file, `w` the current release's file.
    const QString& previousText() const { return m_v; }
    const QString& currentText() const { return m_w; }

    // The site in use and its name in the captions (the host).
    QUrl site() const;
    static QString siteName(const QUrl& site) { return site.host(); }

signals:
    void finished(const kestrova::UpdateCheck::Result& result);

private:
    void start(update::Channel channel, bool interactive);
    void downloadNext();
    void downloadFile(const QUrl& address, const QString& path);
    void replyReadable();
    // Moves what arrived into the file; false when the file is full or cannot take it.
    bool takeBytes();
    void replyFinished();
    void allDownloaded();
    void present(Result result);
    void fail(const QString& problem);
    void finish(const Result& result);
    void openPage(const QUrl& page);
    bool configureProxy(QString* problem);
    QString tempFolder() const;

    Services m_services;
    std::function<void(const QUrl&)> m_opener;
    int m_timeLimitMs = TimeLimitMs;
    bool m_running = false;
    bool m_interactive = false;
    update::Channel m_channel = update::Channel::Official;
    QUrl m_site;
    QStringList m_pending; // release files still to download
    QString m_fileName;    // the release file being downloaded
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile* m_file = nullptr;
    qint64 m_received = 0;
    QString m_abortReason;
    QTimer m_deadline;
    QString m_v, m_w;
};

} // namespace kestrova
