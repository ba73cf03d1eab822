// Disc images are told by their content: the root folders of their ISO 9660 or UDF file system,
// read from images genisoimage makes here, also with one of the two file systems wiped.
#include "detect/DiscImage.h"
#include "support/RunProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestrova;

namespace {

class DiscImages : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }

    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // An image of the folder `tree` made with the options given ("-udf" adds the UDF bridge).
    QString image(const QString& tree, const QString& name, const QStringList& options) const
    {
        const QString target = path(name);
        EXPECT_TRUE(test::RunProgram("genisoimage", QStringList{"-quiet"} + options +
                                                        QStringList{"-o", target, path(tree)}))
            << name.toStdString();
        return target;
    }

    // Overwrites `count` bytes at `offset` with zeros.
    static void wipe(const QString& file, qint64 offset, qint64 count)
    {
        QFile image(file);
        ASSERT_TRUE(image.open(QIODevice::ReadWrite));
        ASSERT_TRUE(image.seek(offset));
        ASSERT_EQ(image.write(QByteArray(count, '\0')), count);
    }

    QTemporaryDir m_dir;
};

const char* Name(ImageContent content)
{
    switch (content) {
    case ImageContent::Dvd:
        return "DVD";
    case ImageContent::Bluray:
        return "Blu-ray";
    case ImageContent::Other:
        return "other";
    case ImageContent::Unreadable:
        return "unreadable";
    }
    return "?";
}

} // namespace

TEST_F(DiscImages, ContentComesFromEitherFileSystem)
{
    writeFile("dvd/VIDEO_TS/VIDEO_TS.IFO", QByteArray(4096, 'i'));
    writeFile("dvd/VIDEO_TS/VTS_01_1.VOB", QByteArray(8192, 'v'));
    writeFile("dvd/AUDIO_TS/.keep", {});
    writeFile("bd/BDMV/index.bdmv", QByteArray(100, 'b'));
    writeFile("bd/BDMV/STREAM/00001.m2ts", QByteArray(6144, 's'));
    writeFile("bd/CERTIFICATE/id.bdmv", QByteArray(10, 'c'));
    // Names of disc folders that are files, and a disc folder one level down.
    writeFile("data/VIDEO_TS", "a file");
    writeFile("data/BDMV", "a file");
    writeFile("data/backup/VIDEO_TS/VIDEO_TS.IFO", QByteArray(2048, 'i'));

    const QString dvd = image("dvd", "dvd.iso", {"-udf"});
    const QString bluray = image("bd", "bd.iso", {"-udf", "-J"});
    const QString dvdIsoOnly = image("dvd", "dvd-iso9660.iso", {});
    const QString data = image("data", "data.iso", {"-udf", "-J", "-R"});
    const QString dataIsoOnly = image("data", "data-iso9660.iso", {});
    // UDF alone: the ISO 9660 descriptors wiped, as on a Blu-ray written without them.
    QStringList udfOnly;
    for (const QString& source : {dvd, bluray, data}) {
        const QString copy = source.chopped(4) + "-udf.iso";
        ASSERT_TRUE(QFile::copy(source, copy));
        for (qint64 sector = 16; sector < 19; ++sector)
            wipe(copy, sector * 2048, 6);
        udfOnly << copy;
    }
    // Cut within the root folder's data, and within the ISO 9660 descriptors.
    QFile::copy(dvd, path("cut.iso"));
    QFile::resize(path("cut.iso"), 17 * 2048);
    writeFile("noise.iso", QByteArray(600 * 2048, '\x5a'));
    writeFile("empty.iso", {});
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.iso")).constData(), 0600), 0);

    const struct {
        QString image;
        ImageContent content;
    } cases[] = {
        {dvd, ImageContent::Dvd},
        {bluray, ImageContent::Bluray},
        {dvdIsoOnly, ImageContent::Dvd},
        {data, ImageContent::Other},
        {dataIsoOnly, ImageContent::Other},
        {udfOnly[0], ImageContent::Dvd},
        {udfOnly[1], ImageContent::Bluray},
        {udfOnly[2], ImageContent::Other},
        {path("cut.iso"), ImageContent::Unreadable},
        {path("noise.iso"), ImageContent::Unreadable},
        {path("empty.iso"), ImageContent::Unreadable},
        {path("pipe.iso"), ImageContent::Unreadable},
        {path("missing.iso"), ImageContent::Unreadable},
        {path("dvd"), ImageContent::Unreadable},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(ReadImageContent(c.image)), Name(c.content)) << c.image.toStdString();
}

TEST_F(DiscImages, ContentDecidesWhateverTheSizeAndSizeOnlyWhenUnreadable)
{
    writeFile("dvd/VIDEO_TS/VIDEO_TS.IFO", QByteArray(4096, 'i'));
    writeFile("data/film.mkv", QByteArray(4096, 'm'));
    const QString smallDvd = image("dvd", "small-dvd.iso", {"-udf"});
    // Padded past 900 MB (sparse): a large image of data files is still no disc.
    const QString largeData = image("data", "large-data.iso", {"-udf"});
    ASSERT_TRUE(QFile::resize(largeData, 1000LL * 1024 * 1024));
    writeFile("small-noise.iso", QByteArray(2 * 1024 * 1024, '\x33'));
    // Unreadable and large: taken as a disc, as before content was read.
    writeFile("large-noise.iso", QByteArray(4096, '\x33'));
    ASSERT_TRUE(QFile::resize(path("large-noise.iso"), 1000LL * 1024 * 1024));

    EXPECT_TRUE(IsDiscImageFile(smallDvd));
    EXPECT_FALSE(IsDiscImageFile(largeData));
    EXPECT_FALSE(IsDiscImageFile(path("small-noise.iso")));
    EXPECT_TRUE(IsDiscImageFile(path("large-noise.iso")));
}
