#include "base/DesktopShortcuts.h"
#include "app/MainCore.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kestrova;
using kestrova::test::FakeHost;
using kestrova::test::TestHome;

TEST(DesktopShortcuts, OptionsCreateAndDeleteBothShortcuts)
{
    TestHome home;
    FakeHost host;
    MainCore core(host);
    core.lifecycle.startUp({});
    const QString sendTo = ShortcutPath(home.dataHome() + "/applications", "Kestrova");
    const QString startup = ShortcutPath(home.configHome() + "/autostart", "Kestrova");

    core.options.setChecked("spSkinCheckRadioBox7", true);
    core.options.setChecked("spSkinCheckRadioBox8", true);
    QFile file(sendTo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(text.contains(" %F\n"));
    EXPECT_TRUE(text.contains("MimeType=video/mp4;"));
    EXPECT_TRUE(text.contains("Path=" + core.folders.programFolder + "\n"));
    EXPECT_TRUE(QFile::exists(startup));

    core.options.setChecked("spSkinCheckRadioBox7", false);
    core.options.setChecked("spSkinCheckRadioBox8", false);
    EXPECT_FALSE(QFile::exists(sendTo));
    EXPECT_FALSE(QFile::exists(startup));
}

TEST(DesktopShortcuts, ExecQuotesAwkwardProgramPaths)
{
    EXPECT_EQ(DesktopExecQuote("/opt/k/kestrova"), "\"/opt/k/kestrova\"");
    EXPECT_EQ(DesktopExecQuote("/opt/my apps/k$1\"q`%"), R"("/opt/my apps/k\\$1\\"q\\`%%")");
    EXPECT_EQ(DesktopExecQuote(R"(/a\b)"), R"("/a\\\\b")");
}

TEST(DesktopShortcuts, ResolveShortcutFollowsLinksAndLinkFiles)
{
    TestHome home;
    const QString target = home.writeFile("videos/movie one.mkv");
    const QString link = home.root() + "/link.mkv";
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(ResolveShortcut(link), target);

    const QString desktop =
        home.writeFile("clip.desktop", ("[Desktop Entry]\nType=Link\nName=Clip\nURL=" +
                                        QUrl::fromLocalFile(target).toString() + "\n")
                                           .toUtf8());
    EXPECT_EQ(ResolveShortcut(desktop), target);

    const QString app =
        home.writeFile("app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    EXPECT_EQ(ResolveShortcut(app), "");
    const QString web =
        home.writeFile("web.desktop", "[Desktop Entry]\nType=Link\nURL=https://x/\n");
    EXPECT_EQ(ResolveShortcut(web), "");
    EXPECT_EQ(ResolveShortcut(target), ""); // a plain file is no shortcut
    EXPECT_EQ(ResolveShortcut(home.root() + "/none.desktop"), "");
    const QString dangling = home.root() + "/dangling";
    ASSERT_TRUE(QFile::link(home.root() + "/gone.mkv", dangling));
    EXPECT_EQ(ResolveShortcut(dangling), home.root() + "/gone.mkv");
}
