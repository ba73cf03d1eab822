#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kestrova::update {

// The rules of the update check that need no network: reading a release file of the web site
// and composing the addresses on the site. Everything here is pure, so that hostile files and
// addresses can be tried without a server.

// A release file is read only up to this size; a larger one is refused whole.
constexpr qsizetype MaxReleaseFileBytes = 64 * 1024;

// The release files on the site and their local copies in the settings folder's "Temp/".
inline const QString PreviousReleaseFile = QStringLiteral("kx4old.txt");
inline const QString CurrentReleaseFile = QStringLiteral("kx4new.txt");

enum class Channel { Official, Beta };

struct ReleaseFile {
    bool understood = false;
    QString build;   // the first line, a build text such as "Build 4.6.1.0"
    QString text;    // the whole file, every line end (CR LF, LF or CR) made a CR
    QString problem; // why the file was not understood
};

// Reads a downloaded release file: UTF-8 text of at most `MaxReleaseFileBytes` whose first line
// is "Build " and four numbers joined by "." (nothing more, nothing less). Anything else (an
// empty file, binary bytes, an HTML page, a first line with blanks, "/", "@", "?" or "#") is
// not understood, with the reason.
ReleaseFile ReadReleaseFile(const QByteArray& bytes);

// "Build " and four numbers of at most nine digits, joined by ".".
bool IsBuildText(const QString& line);

// The site address: https with a host and nothing else (an optional port), or http to
// 127.0.0.1 or localhost. Empty when `text` is usable, otherwise why not.
QString SiteAddressProblem(const QString& text);
// The usable site address as scheme, host and port (a trailing "/" dropped); an invalid
// address when `text` is not usable.
QUrl SiteUrl(const QString& text);
// The site the help pages and the check use: the setting's address when usable, otherwise the
// built-in one.
QString EffectiveSite(const QString& setting);

// site + "/" + name: a release file of the site.
QUrl SiteFileUrl(const QUrl& site, const QString& name);

// The release page of a build: site + "/" + the build text percent-encoded as one path
// segment + the channel's page path. Invalid unless the address keeps the site's scheme, host
// and port and stays below the site's root (a build text such as ".." or "a/b" cannot leave
// it).
QUrl ReleasePageUrl(const QUrl& site, const QString& build, Channel channel);
// The page the beta channel opens after the release page: site + "/beta/".
QUrl BetaPageUrl(const QUrl& site);

// Whether `address` lies on `site`: same scheme, host and port, no user name, and a path of
// its own without "." or ".." segments.
bool IsOnSite(const QUrl& site, const QUrl& address);

} // namespace kestrova::update
