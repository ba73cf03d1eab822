/*
 * Runs the update check as a chain of asynchronous steps. `start` sets up a network manager, the
 * proxy and the temp folder, and `downloadNext` takes the pending release files one at a time;
 * `downloadFile` streams each reply into a new local file, and `replyFinished` judges the answer
 * and then moves on or fails. When both files are on disk, `allDownloaded` reads them back and
 * builds the Result, which it finishes with at once or, for an interactive check, hands to
 * `present` for the questions. `fail` is the common exit for errors and for the deadline. Every
 * check that starts ends in `finish`, which clears `m_running` and emits `finished`.
 */
#include "settings/UpdateCheck.h"

#include "base/AppLog.h"
#include "base/CoreHost.h"
#include "base/Version.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "settings/Options.h"
#include "settings/Secrets.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrova {

using update::Channel;

namespace {

// The proxy settings of the system (the proxy environment variables, or the desktop's), asked
// per address.
class SystemProxies : public QNetworkProxyFactory {
public:
    // No proxy of its own: the system's answer for each query is passed through, so every address
    // can get its own proxy.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        return systemProxyForQuery(query);
    }
};

const QString kLatestTitle = QStringLiteral("Latest version");

QString LatestText()
{
    return QStringLiteral("You are using the latest version of ") + ProductName;
}

} // namespace

UpdateCheck::UpdateCheck(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    m_deadline.setSingleShot(true);
    // The timer covers the whole check. With a reply in flight, the reason is stored and the reply
    // aborted, so `replyFinished` reports it; otherwise the check is failed directly. With 15000
    // ms the text reads "no answer within 15 s"; with 2500 ms it reads "2.5 s".
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const QString reason =
            QStringLiteral("no answer within %1 s").arg(m_timeLimitMs / 1000.0, 0, 'g', 3);
        if (m_reply) {
            m_abortReason = reason;
            m_reply->abort();
        } else if (m_running) {
            fail(reason);
        }
    });
}

UpdateCheck::~UpdateCheck()
{
    // Disconnecting keeps a reply that outlives this object from calling its slots.
    if (m_reply) m_reply->disconnect(this);
    delete m_file;
}

QUrl UpdateCheck::site() const
{
    return update::SiteUrl(
        update::EffectiveSite(m_services.options.text(QStringLiteral("website"))));
}

QString UpdateCheck::tempFolder() const
{
    return WithTrailingSlash(m_services.folders.settingsFolder) + QStringLiteral("Temp/");
}

void UpdateCheck::checkOfficialRelease()
{
    start(Channel::Official, true);
}

void UpdateCheck::checkBetaRelease()
{
    start(Channel::Beta, true);
}

void UpdateCheck::fetch(Channel channel)
{
    start(channel, false);
}

void UpdateCheck::start(Channel channel, bool interactive)
{
    // A second request is only logged: it gets no `finished` signal, and the running check is left
    // untouched.
    if (m_running) {
        m_services.log.write(QStringLiteral("Update check: a check is under way already"));
        return;
    }
    m_running = true;
    m_interactive = interactive;
    m_channel = channel;
    // Until this check succeeds, `previousText` and `currentText` stay empty, so stale texts from
    // an earlier check are never offered.
    m_v.clear();
    m_w.clear();
    const QString setting = m_services.options.text(QStringLiteral("website"));
    const QString problem = update::SiteAddressProblem(setting);
    if (!problem.isEmpty())
        m_services.log.write(
            QStringLiteral("Update check: the web site address is not usable (%1); "
                           "%2 is asked instead")
                .arg(problem, WebSite));
    m_site = site();
    if (m_interactive)
        m_services.window.setCaption(QStringLiteral("Connecting to ") + siteName(m_site));
    m_services.log.write(QStringLiteral("Update check: connecting to ") +
                         m_site.toString(QUrl::FullyEncoded));
    // Each check gets its own manager. `finish` releases it with deleteLater.
    m_network = new QNetworkAccessManager(this);
    QString proxyProblem;
    // A failed proxy set-up ends the check before the deadline starts; `fail` stops the timer
    // anyway.
    if (!configureProxy(&proxyProblem)) {
        fail(proxyProblem);
        return;
    }
    const QString folder = tempFolder();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("the folder %1 cannot be made").arg(folder));
        return;
    }
    // The previous release's file is fetched first, because `downloadNext` takes from the front.
    m_pending = {update::PreviousReleaseFile, update::CurrentReleaseFile};
    m_deadline.start(m_timeLimitMs);
    downloadNext();
}

bool UpdateCheck::configureProxy(QString* problem)
{
    const Options& options = m_services.options;
    if (!options.checked(QStringLiteral("useproxy"))) {
        // The manager takes ownership of the factory.
        m_network->setProxyFactory(new SystemProxies);
        return true;
    }
    const QString server = options.text(QStringLiteral("proxyserver")).trimmed();
    const QString portText = options.text(QStringLiteral("proxyport")).trimmed();
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // The server is checked before the port. "8080" passes, while "0", "70000" or "abc" are
    // refused, so the cast to quint16 below never truncates.
    if (server.isEmpty()) {
        *problem = QStringLiteral("\"Use Proxy\" is checked, but no proxy server is set");
        return false;
    }
    if (!ok || port < 1 || port > 65535) {
        *problem =
            QStringLiteral("the proxy port \"%1\" is not a number from 1 to 65535").arg(portText);
        return false;
    }
    m_network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, server, quint16(port),
                                      options.text(QStringLiteral("proxyusername")),
                                      m_services.secrets.value(Secrets::Key::ProxyPassword)));
    return true;
}

void UpdateCheck::downloadNext()
{
    if (m_pending.isEmpty()) {
        allDownloaded();
        return;
    }
    m_fileName = m_pending.takeFirst();
    const QString path = tempFolder() + m_fileName;
    // `downloadFile` opens with NewOnly, which fails on an existing file, so a leftover copy must
    // go first.
    if (QFile::exists(path) && !QFile::remove(path)) {
        fail(QStringLiteral("the old copy %1 cannot be deleted").arg(path));
        return;
    }
    downloadFile(update::SiteFileUrl(m_site, m_fileName), path);
}

// DownloadFile: the file is made anew (it was deleted) and filled as the answer comes.
void UpdateCheck::downloadFile(const QUrl& address, const QString& path)
{
    m_file = new QFile(path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString reason = m_file->errorString();
        fail(QStringLiteral("%1 cannot be made: %2").arg(path, reason));
        return;
    }
    m_received = 0;
    m_abortReason.clear();
    QNetworkRequest request(address);
    // Redirects are not followed: a 3xx answer comes back as the reply and is refused later, since
    // only status 200 is accepted. AlwaysNetwork bypasses any cached copy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, address.toString(QUrl::FullyEncoded));
    m_reply = m_network->get(request);
    connect(m_reply, &QIODevice::readyRead, this, &UpdateCheck::replyReadable);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::replyFinished);
}

void UpdateCheck::replyReadable()
{
    // Once an abort reason is set, further data is ignored. A failed `takeBytes` aborts the reply,
    // and its `finished` then carries that reason.
    if (m_reply && m_abortReason.isEmpty() && !takeBytes()) m_reply->abort();
}

bool UpdateCheck::takeBytes()
{
    const QByteArray bytes = m_reply->readAll();
    m_received += bytes.size();
    // The count grows before anything is written, so the chunk that crosses the limit is never
    // written.
    if (m_received > update::MaxReleaseFileBytes) {
        m_abortReason = QStringLiteral("the file is larger than %1 KiB")
                            .arg(update::MaxReleaseFileBytes / 1024);
    } else if (m_file->write(bytes) != bytes.size()) {
        m_abortReason = QStringLiteral("%1 cannot be written: %2")
                            .arg(m_file->fileName(), m_file->errorString());
    }
    return m_abortReason.isEmpty();
}

void UpdateCheck::replyFinished()
{
    QNetworkReply* reply = m_reply;
    // Only the reply currently tracked is handled; a stale or foreign `finished` is ignored.
    if (!reply || sender() != reply) return;
    // Drains bytes that arrived after the last readyRead.
    if (m_abortReason.isEmpty()) takeBytes();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    // Reading the attributes after deleteLater is still valid, because deletion waits for the
    // event loop.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString problem = m_abortReason;
    // The first problem found wins. An abort reason comes first. Status 0 means no HTTP answer at
    // all, so the network error is used. Then any status other than 200 counts, e.g. "the server
    // answered 404 Not Found", or "the server answered 301" once trimmed with an empty phrase.
    // Then any reply error, then a failed flush.
    if (problem.isEmpty() && status == 0) problem = reply->errorString();
    if (problem.isEmpty() && status != 200)
        problem = QStringLiteral("the server answered %1 %2")
                      .arg(status)
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                      .trimmed();
    if (problem.isEmpty() && reply->error() != QNetworkReply::NoError)
        problem = reply->errorString();
    if (problem.isEmpty() && !m_file->flush())
        problem = QStringLiteral("%1 cannot be written: %2")
                      .arg(m_file->fileName(), m_file->errorString());
    // The file is closed before the next download starts or the copies are read back.
    delete m_file;
    m_file = nullptr;
    if (!problem.isEmpty()) {
        fail(m_fileName + QStringLiteral(": ") + problem);
        return;
    }
    downloadNext();
}

void UpdateCheck::allDownloaded()
{
    // Stopping the timer here keeps the user's time spent on the questions out of the limit.
    m_deadline.stop();
    // The local copies are read back, as the site gave them.
    const auto load = [this](const QString& name) {
        QFile file(tempFolder() + name);
        QByteArray bytes;
        // At most one byte past the limit is read. A file that cannot be opened gives empty bytes
        // to ReadReleaseFile.
        if (file.open(QIODevice::ReadOnly)) bytes = file.read(update::MaxReleaseFileBytes + 1);
        return update::ReadReleaseFile(bytes);
    };
    const update::ReleaseFile previous = load(update::PreviousReleaseFile);
    const update::ReleaseFile current = load(update::CurrentReleaseFile);
    // The previous release's file is checked first, so its problem is the one reported when both
    // fail.
    for (const auto& [file, name] : {std::pair{&previous, update::PreviousReleaseFile},
                                     std::pair{&current, update::CurrentReleaseFile}})
        if (!file->understood) {
            fail(QStringLiteral("the release file %1 was not understood: %2")
                     .arg(name, file->problem));
            return;
        }
    m_v = previous.text;
    m_w = current.text;
    Result result;
    result.channel = m_channel;
    result.current = current.build;
    result.previous = previous.build;
    result.page = update::ReleasePageUrl(m_site, current.build, m_channel);
    result.previousPage = update::ReleasePageUrl(m_site, previous.build, m_channel);
    if (!result.page.isValid() || !result.previousPage.isValid()) {
        fail(QStringLiteral("no release page on the site can be made"));
        return;
    }
    // This is an exact text comparison: any difference, even an older build on the site, counts as
    // Offered.
    result.verdict = current.build == BuildText ? Verdict::UpToDate : Verdict::Offered;
    m_services.log.write(QStringLiteral("Update check: the site's release is %1, the previous one "
                                        "%2; this is %3")
                             .arg(current.build, previous.build, BuildText));
    // A `fetch` ends here, with no captions or questions.
    if (!m_interactive) {
        finish(result);
        return;
    }
    m_services.window.setCaption(QStringLiteral("Connection successfull"));
    // The questions wait for the user: they are asked once the download has been let go.
    QTimer::singleShot(0, this, [this, result] { present(result); });
}

void UpdateCheck::present(Result result)
{
    const bool beta = result.channel == Channel::Beta;
    CoreHost& host = m_services.host;
    // There are three outcomes. A new build asks to download it and opens its page, plus the beta
    // page for beta. Being up to date on beta, or with "downgrade" checked, offers the previous
    // release. Otherwise a plain notice is shown.
    if (result.verdict == Verdict::Offered) {
        const QString title =
            QStringLiteral("Version ") + result.current + QStringLiteral(" availiable");
        const QString text = QStringLiteral("Current: ") + BuildText + QStringLiteral("\r\r") +
                             QStringLiteral("New: ") + m_w + QStringLiteral("\r\r") +
                             QStringLiteral("Download?\r");
        if (host.askPlainText(title, text)) {
            openPage(result.page);
            if (beta) openPage(update::BetaPageUrl(m_site));
        }
    } else if (beta || m_services.options.checked(QStringLiteral("downgrade"))) {
        const QString text = LatestText() + QStringLiteral("\r\r") +
                             QStringLiteral("Do you want to downgrade to ") + result.previous +
                             QStringLiteral("?\r");
        if (host.askPlainText(kLatestTitle, text)) openPage(result.previousPage);
    } else {
        host.informPlainText(kLatestTitle, LatestText());
    }
    m_services.window.resetCaption();
    finish(result);
}

void UpdateCheck::openPage(const QUrl& page)
{
    m_services.log.write(QStringLiteral("Update check: opening ") +
                         page.toString(QUrl::FullyEncoded));
    // Without an opener the page is only logged.
    if (m_opener) m_opener(page);
}

void UpdateCheck::fail(const QString& problem)
{
    m_deadline.stop();
    // The reply is disconnected before the abort, so its `finished` cannot reach `replyFinished`
    // and fail the check twice.
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    delete m_file;
    m_file = nullptr;
    m_services.log.write(QStringLiteral("Update check failed: ") + problem);
    if (m_interactive)
        m_services.window.setCaption(QStringLiteral("Can not make a connection with ") +
                                     siteName(m_site));
    // The verdict stays at its default, Failed.
    Result result;
    result.channel = m_channel;
    result.problem = problem;
    finish(result);
}

void UpdateCheck::finish(const Result& result)
{
    // `m_running` is cleared before the emit, so a slot on `finished` may start a new check. The
    // manager goes by deleteLater, since this may run inside one of its own signals.
    m_running = false;
    m_pending.clear();
    if (m_network) {
        m_network->deleteLater();
        m_network = nullptr;
    }
    emit finished(result);
}

} // namespace kestrova
