// A release file of the update check's web site: any bytes are read without a crash, and the
// release page made from whatever first line it names (understood or not) lies on the site,
// or no page is made.
//
// The first byte chooses the site (https, http to 127.0.0.1 with a port, localhost) and the
// channel; the rest is the file.
#include "settings/UpdateRelease.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova::update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const QUrl sites[] = {SiteUrl(QStringLiteral("https://kestrova.example.org")),
                                 SiteUrl(QStringLiteral("http://127.0.0.1:8080")),
                                 SiteUrl(QStringLiteral("http://localhost"))};
    const QUrl& site = sites[data[0] % 3];
    const Channel channel = (data[0] & 4) ? Channel::Beta : Channel::Official;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const ReleaseFile file = ReadReleaseFile(bytes);
    if (file.understood != IsBuildText(file.build)) std::abort();
    if (file.understood != file.problem.isEmpty()) std::abort();

    // The first line as it stands, and the whole text, both tried as build texts.
    const qsizetype end = bytes.indexOf('\n');
    for (const QString& build : {file.build, QString::fromUtf8(end < 0 ? bytes : bytes.left(end)),
                                 QString::fromUtf8(bytes)}) {
        const QUrl page = ReleasePageUrl(site, build, channel);
        if (!page.isValid()) {
            if (file.understood && build == file.build) std::abort();
            continue;
        }
        if (!IsOnSite(site, page) || page.hasQuery() || page.hasFragment()) std::abort();
        const QUrl again(page.toString(QUrl::FullyEncoded), QUrl::StrictMode);
        if (again.scheme() != site.scheme() || again.host() != site.host() ||
            again.port() != site.port() ||
            again.path(QUrl::FullyEncoded).count(QLatin1Char('/')) != 2)
            std::abort();
    }
    // The site address rules with the same bytes as a setting.
    const QString text = QString::fromUtf8(bytes);
    const QUrl chosen = SiteUrl(text);
    if (chosen.isValid() != SiteAddressProblem(text).isEmpty()) std::abort();
    if (chosen.isValid() && chosen.scheme() != QLatin1String("https") &&
        chosen.host() != QLatin1String("127.0.0.1") && chosen.host() != QLatin1String("localhost"))
        std::abort();
    return 0;
}
