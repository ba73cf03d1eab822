// The windows' icon: compiled in at every rendered size, and the icon theme's own when the
// desktop has one under the name the desktop entry uses.
#include "app/gui/ApplicationIcon.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Icon themes are looked up in this test's folder only, never in the machine's.
class ApplicationIconTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_themes.isValid());
        QIcon::setThemeSearchPaths({m_themes.path()});
        QIcon::setThemeName(QStringLiteral("testtheme"));
        writeFile(QStringLiteral("testtheme/index.theme"),
                  "[Icon Theme]\nName=testtheme\nDirectories=48x48/apps\n\n"
                  "[48x48/apps]\nSize=48\nType=Fixed\n");
    }

    void writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_themes.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir m_themes;
};

TEST_F(ApplicationIconTest, BundledIconHasEveryRenderedSizeDrawn)
{
    const QIcon icon = BundledIcon();
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The device's screen fills the middle; the corners stay clear.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

TEST_F(ApplicationIconTest, WithoutAThemeIconTheBundledOneIsUsed)
{
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(256, 256)).toImage(),
              BundledIcon().pixmap(QSize(256, 256)).toImage());
}

TEST_F(ApplicationIconTest, TheThemesIconUnderTheEntrysNameComesFirst)
{
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString folder = m_themes.filePath(QStringLiteral("testtheme/48x48/apps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(red.save(folder + QLatin1Char('/') + IconName + QStringLiteral(".png")));
    const QImage image = ApplicationIcon().pixmap(QSize(48, 48)).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QColor(image.pixel(24, 24)), QColor(Qt::red));
}

TEST(DesktopIdTest, IsTheIdOfTheInstalledDesktopFiles)
{
    EXPECT_EQ(DesktopId, QStringLiteral(KESTROVA_APP_ID));
}

} // namespace
} // namespace kestrova

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kestrova::test::TestHome home;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
