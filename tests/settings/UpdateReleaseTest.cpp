/*
 * Checks the functions behind the update check that need no server. ReadReleaseFile turns a
 * release file's bytes into its build text, its whole text and a problem. SiteAddressProblem,
 * SiteUrl and EffectiveSite judge the configured web site. ReleasePageUrl, BetaPageUrl and
 * IsOnSite build and test the pages opened from it. Each table row runs under SCOPED_TRACE, so a
 * failing case names itself.
 */
#include "settings/UpdateRelease.h"
#include "base/Version.h"

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::update;

// Each release file the site might serve, and whether it names a build.
TEST(UpdateRelease, ReleaseFilesAreUnderstoodOnlyWithABuildTextFirst)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* build; // nullptr: not understood
    };
    // A build is understood only when the first line, after an optional byte-order mark, is
    // exactly "Build " followed by four dot-separated numbers. In these rows, nine digits in a
    // number pass and ten fail. The whole file must also be text: the binary and not-UTF-8 rows
    // fail though their first line is valid.
    const Case cases[] = {
        {"CR LF lines", "Build 4.7.0.0\r\nFaster scans\r\n", "Build 4.7.0.0"},
        {"LF lines", "Build 4.7.0.0\nFaster scans\n", "Build 4.7.0.0"},
        {"lone CRs", "Build 4.7.0.0\rFaster scans\r", "Build 4.7.0.0"},
        {"no line end", "Build 4.6.1.0", "Build 4.6.1.0"},
        {"long numbers", "Build 123456789.0.0.1\n", "Build 123456789.0.0.1"},
        {"empty", "", nullptr},
        {"only a line end", "\r\n", nullptr},
        {"binary", QByteArray("Build 4.7.0.0\n\0\x01\x02", 17), nullptr},
        {"not UTF-8", "Build 4.7.0.0\n\xff\xfe notes", nullptr},
        {"HTML", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", nullptr},
        {"lower case", "build 4.7.0.0\n", nullptr},
        {"blank before", " Build 4.7.0.0\n", nullptr},
        {"blank after", "Build 4.7.0.0 \n", nullptr},
        {"two blanks", "Build  4.7.0.0\n", nullptr},
        {"three numbers", "Build 4.7.0\n", nullptr},
        {"five numbers", "Build 4.7.0.0.1\n", nullptr},
        {"ten digits", "Build 4444444444.7.0.0\n", nullptr},
        {"dot segments", "Build 4.7.0.0/../../evil\n", nullptr},
        {"parent folder", "../Build 4.7.0.0\n", nullptr},
        {"user name", "Build 4.7.0.0@evil.example\n", nullptr},
        {"query", "Build 4.7.0.0?x=1\n", nullptr},
        {"fragment", "Build 4.7.0.0#top\n", nullptr},
        {"tab", "Build\t4.7.0.0\n", nullptr},
        {"a byte-order mark is passed over",
         "\xef\xbb\xbf"
         "Build 4.7.0.0\n",
         "Build 4.7.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReleaseFile file = ReadReleaseFile(c.bytes);
        // A file is either understood, with a build and no problem, or refused, with a problem and
        // no build.
        EXPECT_EQ(file.understood, c.build != nullptr);
        if (c.build) {
            EXPECT_EQ(file.build, QString::fromLatin1(c.build));
            EXPECT_TRUE(file.problem.isEmpty());
        } else {
            EXPECT_TRUE(file.build.isEmpty());
            EXPECT_FALSE(file.problem.isEmpty());
        }
    }
}

TEST(UpdateRelease, TheWholeTextKeepsItsLinesWithCarriageReturns)
{
    // CR LF, LF and lone CR all become one CR, and the rest of the text is kept as given, markup
    // included.
    EXPECT_EQ(ReadReleaseFile("Build 4.7.0.0\r\nFaster\nscans\rdone").text,
              "Build 4.7.0.0\rFaster\rscans\rdone");
    EXPECT_EQ(ReadReleaseFile("Build 4.7.0.0\r\n<b>bold</b>\r\n").text,
              "Build 4.7.0.0\r<b>bold</b>\r");
}

TEST(UpdateRelease, LargeFilesAreRefusedWhole)
{
    QByteArray bytes = "Build 4.7.0.0\n";
    // Pads to exactly MaxReleaseFileBytes, which is accepted. One byte more is refused, even
    // though the first line is valid.
    bytes += QByteArray(MaxReleaseFileBytes - bytes.size(), 'x');
    EXPECT_TRUE(ReadReleaseFile(bytes).understood);
    bytes += 'x';
    const ReleaseFile file = ReadReleaseFile(bytes);
    EXPECT_FALSE(file.understood);
    EXPECT_EQ(file.problem, "the file is larger than 64 KiB");
}

TEST(UpdateRelease, SiteAddressesAreHttpsOrLocalHttp)
{
    struct Case {
        const char* text;
        const char* site; // nullptr: refused
    };
    const Case cases[] = {
        {"https://kestrova.example.org", "https://kestrova.example.org"},
        {"https://Kestrova.Example.org/", "https://kestrova.example.org"},
        {" https://mirror.example.net:8443 ", "https://mirror.example.net:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:1234/", "http://localhost:1234"},
        {"http://kestrova.example.org", nullptr},
        {"http://127.0.0.1.evil.example", nullptr},
        {"ftp://kestrova.example.org", nullptr},
        {"file:///etc/passwd", nullptr},
        {"https://user:pw@kestrova.example.org", nullptr},
        {"https://kestrova.example.org/downloads", nullptr},
        {"https://kestrova.example.org/?x=1", nullptr},
        {"https://kestrova.example.org/#top", nullptr},
        {"kestrova.example.org", nullptr},
        {"", nullptr},
        {"https://", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString problem = SiteAddressProblem(QString::fromLatin1(c.text));
        // A refused address gives a problem text and an invalid SiteUrl, so callers can test
        // either.
        EXPECT_EQ(problem.isEmpty(), c.site != nullptr) << problem.toStdString();
        if (c.site)
            EXPECT_EQ(SiteUrl(QString::fromLatin1(c.text)), QUrl(QString::fromLatin1(c.site)));
        else
            EXPECT_FALSE(SiteUrl(QString::fromLatin1(c.text)).isValid());
    }
    // EffectiveSite normalizes an accepted address and falls back to WebSite for a refused one.
    EXPECT_EQ(EffectiveSite("http://localhost:99/"), "http://localhost:99");
    EXPECT_EQ(EffectiveSite("ftp://elsewhere.example"), WebSite);
    EXPECT_EQ(EffectiveSite(WebSite), WebSite);
}

TEST(UpdateRelease, ReleasePagesStayOnTheSite)
{
    const QUrl site = SiteUrl("http://127.0.0.1:8080");
    // Release pages take the build text as one percent-encoded path segment, followed by
    // release.html or beta.html depending on the channel.
    EXPECT_EQ(SiteFileUrl(site, CurrentReleaseFile), QUrl("http://127.0.0.1:8080/kx4new.txt"));
    EXPECT_EQ(ReleasePageUrl(site, "Build 4.7.0.0", Channel::Official),
              QUrl("http://127.0.0.1:8080/Build%204.7.0.0/release.html"));
    EXPECT_EQ(ReleasePageUrl(site, "Build 4.7.0.0", Channel::Beta),
              QUrl("http://127.0.0.1:8080/Build%204.7.0.0/beta.html"));
    EXPECT_EQ(BetaPageUrl(site), QUrl("http://127.0.0.1:8080/beta/"));

    // Whatever the text, the page is one segment below the site's root, or none at all.
    for (const char* build : {"../../etc", "a/b", "x@evil.example", "a?b", "a#b", "a b\\c",
                              "//evil.example", "%2e%2e", "\xc3\xa9t\xc3\xa9"}) {
        SCOPED_TRACE(build);
        // Whatever the text holds, slashes, at signs, question marks, hashes and percent signs are
        // encoded into the one segment. The encoded path therefore has exactly two slashes, and
        // the host and port stay the site's.
        const QUrl page = ReleasePageUrl(site, QString::fromUtf8(build), Channel::Official);
        ASSERT_TRUE(page.isValid());
        EXPECT_EQ(page.host(), "127.0.0.1");
        EXPECT_EQ(page.port(), 8080);
        EXPECT_FALSE(page.hasQuery());
        EXPECT_FALSE(page.hasFragment());
        EXPECT_EQ(page.path(QUrl::FullyEncoded).count('/'), 2);
        EXPECT_TRUE(page.path().endsWith("/release.html"));
    }
    // Texts that would name the current or parent folder, or nothing, give no page.
    for (const char* build : {"..", ".", ""})
        EXPECT_FALSE(ReleasePageUrl(site, QString::fromLatin1(build), Channel::Official).isValid())
            << build;

    // A URL is on the site only with the same scheme, host and port, no user name, and a path that
    // does not climb above the root. "/a/../../x" goes up two levels from a depth of one.
    EXPECT_FALSE(IsOnSite(site, QUrl("http://127.0.0.1:8081/x")));
    EXPECT_FALSE(IsOnSite(site, QUrl("https://127.0.0.1:8080/x")));
    EXPECT_FALSE(IsOnSite(site, QUrl("http://evil@127.0.0.1:8080/x")));
    EXPECT_FALSE(IsOnSite(site, QUrl("http://127.0.0.1:8080/a/../../x")));
    EXPECT_TRUE(IsOnSite(site, QUrl("http://127.0.0.1:8080/a/x")));
}
