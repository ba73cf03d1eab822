#include "settings/UpdateRelease.h"

#include "base/Version.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace kestrova::update {

namespace {

QString PagePath(Channel channel)
{
    return channel == Channel::Beta ? QStringLiteral("/beta.html")
                                    : QStringLiteral("/release.html");
}

QString Origin(const QUrl& url)
{
    QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port() >= 0) text += QLatin1Char(':') + QString::number(url.port());
    return text;
}

} // namespace

bool IsBuildText(const QString& line)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\ABuild [0-9]{1,9}\\.[0-9]{1,9}\\.[0-9]{1,9}\\.[0-9]{1,9}\\z"));
    return pattern.match(line).hasMatch();
}

ReleaseFile ReadReleaseFile(const QByteArray& bytes)
{
    ReleaseFile file;
    if (bytes.isEmpty()) {
        file.problem = QStringLiteral("the file is empty");
        return file;
    }
    if (bytes.size() > MaxReleaseFileBytes) {
        file.problem =
            QStringLiteral("the file is larger than %1 KiB").arg(MaxReleaseFileBytes / 1024);
        return file;
    }
    if (bytes.contains('\0')) {
        file.problem = QStringLiteral("the file is not text");
        return file;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        file.problem = QStringLiteral("the file is not UTF-8 text");
        return file;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const qsizetype end = text.indexOf(QLatin1Char('\r'));
    const QString first = end < 0 ? text : text.left(end);
    if (!IsBuildText(first)) {
        file.problem = QStringLiteral("its first line is not \"Build \" and four numbers");
        return file;
    }
    file.understood = true;
    file.build = first;
    file.text = text;
    return file;
}

QString SiteAddressProblem(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("the address is empty");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a web address").arg(trimmed);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == QLatin1String("http")) {
        if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))
            return QStringLiteral("only https is allowed (http only to 127.0.0.1 or localhost)");
    } else if (scheme != QLatin1String("https")) {
        return QStringLiteral("only https is allowed (http only to 127.0.0.1 or localhost)");
    }
    if (!url.userInfo().isEmpty()) return QStringLiteral("the address holds a user name");
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("the address holds a query or a fragment (\"?\" or \"#\")");
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return QStringLiteral("the address holds a path; give the site alone");
    return {};
}

QUrl SiteUrl(const QString& text)
{
    if (!SiteAddressProblem(text).isEmpty()) return {};
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    QUrl site;
    site.setScheme(url.scheme().toLower());
    site.setHost(url.host().toLower());
    site.setPort(url.port());
    return site;
}

QString EffectiveSite(const QString& setting)
{
    const QUrl site = SiteUrl(setting);
    return site.isValid() ? Origin(site) : WebSite;
}

QUrl SiteFileUrl(const QUrl& site, const QString& name)
{
    return QUrl(Origin(site) + QLatin1Char('/') + name, QUrl::StrictMode);
}

bool IsOnSite(const QUrl& site, const QUrl& address)
{
    if (!site.isValid() || !address.isValid() || address.isRelative()) return false;
    if (address.scheme().toLower() != site.scheme().toLower() ||
        address.host().toLower() != site.host().toLower() || address.port() != site.port() ||
        !address.userInfo().isEmpty())
        return false;
    const QString path = address.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')) || path.size() < 2) return false;
    for (const QString& segment : path.mid(1).split(QLatin1Char('/'))) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (decoded == QLatin1String(".") || decoded == QLatin1String("..")) return false;
    }
    return true;
}

QUrl ReleasePageUrl(const QUrl& site, const QString& build, Channel channel)
{
    if (!site.isValid() || build.isEmpty()) return {};
    // Every byte but letters, digits, "-", ".", "_" and "~" is encoded ("/" included), so the
    // text stays one segment; a segment "." or ".." fails the site check below.
    const QByteArray segment = QUrl::toPercentEncoding(build);
    const QUrl page(Origin(site) + QLatin1Char('/') + QString::fromLatin1(segment) +
                        PagePath(channel),
                    QUrl::StrictMode);
    if (!IsOnSite(site, page) || page.hasQuery() || page.hasFragment()) return {};
    return page;
}

QUrl BetaPageUrl(const QUrl& site)
{
    return QUrl(Origin(site) + QStringLiteral("/beta/"), QUrl::StrictMode);
}

} // namespace kestrova::update
