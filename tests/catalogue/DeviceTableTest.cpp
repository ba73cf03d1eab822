#include "catalogue/DeviceTable.h"
#include "catalogue/FormatTable.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

DeviceEntry entry(const QString& brand, const QString& model, const QString& listing)
{
    QStringList errors;
    const QList<DeviceEntry> parsed = ParseDeviceData(
        brand + "\t" + model + "\t854x480\t800\t128\th264_xoom\t30\t\t\t" + listing, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    return parsed.value(0);
}

QStringList column(const QList<DeviceRow>& rows, int c)
{
    QStringList out;
    for (const DeviceRow& r : rows)
        out << r[c];
    return out;
}

DeviceTable builtIn()
{
    DeviceTable table;
    QStringList errors;
    table.load(&errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    return table;
}

} // namespace

TEST(DeviceTable, VariantsAndFurtherBrandsExpandInOrder)
{
    const QList<DeviceRow> rows = ExpandDevices({entry("Android", "101 G9", "variants:Archos")});
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(column(rows, R::Model),
              QStringList({"101 G9", "101 G9 FAST", "101 G9 HQ", "101 G9 HQXT", "101 G9",
                           "101 G9 FAST", "101 G9 HQ", "101 G9 HQXT"}));
    EXPECT_EQ(column(rows, R::Brand),
              QStringList({"Android", "Android FAST", "Android HQ", "Android HQXT", "Archos",
                           "Archos", "Archos", "Archos"}));
    EXPECT_EQ(column(rows, R::Format),
              QStringList({"h264_xoom", "mpeg4_generic", "h264_generic_hq", "h264_generic_hqxt",
                           "h264_xoom", "mpeg4_generic", "h264_generic_hq", "h264_generic_hqxt"}));
    EXPECT_EQ(column(rows, R::AudioRate),
              QStringList({"128", "128", "160", "160", "128", "128", "160", "160"}));
    EXPECT_EQ(column(rows, R::ConstantQuality),
              QStringList({"", "", "", "Yes", "", "", "", "Yes"}));
    EXPECT_EQ(column(rows, R::QualityValue), QStringList({"", "", "", "23", "", "", "", "23"}));
    for (const DeviceRow& row : rows) {
        EXPECT_EQ(row[R::VideoRate], "800"); // the rate factors apply on selection
        EXPECT_EQ(row[R::Brightness], "0");
        EXPECT_EQ(row[R::Contrast], "0");
        EXPECT_EQ(row[R::Channels], "2");
        EXPECT_EQ(row[R::Volume], "5");
        EXPECT_EQ(row[R::Passes], "1");
    }
    // Cross-listed rows differ only in their brand.
    for (int i = 0; i < 4; ++i) {
        DeviceRow archos = rows[4 + i];
        archos[R::Brand] = rows[i][R::Brand];
        EXPECT_EQ(archos, rows[i]);
    }
}

TEST(DeviceTable, CopiesPlainRowsAndTheAndroidGrouping)
{
    const QList<DeviceRow> rows = ExpandDevices(
        {entry("Backup", "DVD XVID BACKUP", "copies:XBOX 360,Sony,Microsoft"),
         entry("Generic", "MPEG2", "plain"), entry("Android", "Star HQ", "plain"),
         entry("Android", "Turbo FAST", "plain"), entry("Android", "Pro HQXT", "plain"),
         entry("Android FAST", "Kept", "plain")});
    EXPECT_EQ(column(rows, R::Brand),
              QStringList({"Backup", "XBOX 360", "Sony", "Microsoft", "Generic", "Android HQ",
                           "Android FAST", "Android HQXT", "Android FAST"}));
    EXPECT_EQ(column(rows, R::Model).count("DVD XVID BACKUP"), 4);
}

TEST(DeviceTable, UnreadableLinesAreReportedAndSkipped)
{
    QStringList errors;
    const QList<DeviceEntry> entries =
        ParseDeviceData("# comment\n"
                        "Apple\tiPod Video\t320x240\t300\t128\th264_ipod\t30\t\t\tvariants\n"
                        "Apple\ttoo few fields\n"
                        "Apple\tBad listing\t320x240\t300\t128\th264_ipod\t30\t\t\tsometimes\n"
                        "Apple\tBad quality\t320x240\t300\t128\th264_ipod\t30\t\tMaybe\tplain\n"
                        "Apple\tNo brands\t320x240\t300\t128\th264_ipod\t30\t\t\tcopies:\n",
                        &errors);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].listing, DeviceEntry::Listing::Variants);
    EXPECT_EQ(errors.size(), 4);
    EXPECT_TRUE(errors[0].startsWith("line 3: "));
}

TEST(DeviceTable, StreamingAndChildrensTabletRowsComeFirst)
{
    const DeviceTable table = builtIn();
    ASSERT_GE(table.size(), 50);
    const QList<DeviceRow>& rows = table.rows();
    EXPECT_EQ(rows[0][R::Model], "iPhone   64 Kbps");
    EXPECT_EQ(rows[5][R::Model], "iPhone 1024Kbps");
    EXPECT_EQ(rows[29][R::Model], "Windows Phone 1024Kbps");
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(rows[i][R::Brand], "Streaming");
        EXPECT_EQ(rows[i][R::Format], "h264_ipod_hq");
        EXPECT_EQ(rows[i][R::FrameRate], "30");
    }
    const DeviceRow* droid = table.find("Streaming", "Droid  128 Kbps");
    ASSERT_NE(droid, nullptr);
    EXPECT_EQ((*droid)[R::Resolution], "200x112");
    EXPECT_EQ((*droid)[R::VideoRate], "80");
    EXPECT_EQ((*droid)[R::Channels], "1");

    // The first children's tablet entries: each VTech row directly followed by its copy.
    const int first = int(table.rows().indexOf(*table.find("VTech", "Innotab 1")));
    ASSERT_GE(first, 30);
    for (int i = 0; i < 20; i += 2) {
        EXPECT_EQ(rows[first + i][R::Brand], "VTech");
        EXPECT_EQ(rows[first + i + 1][R::Brand], "Innotab");
        EXPECT_EQ(rows[first + i + 1][R::Model], rows[first + i][R::Model]);
    }
    const DeviceRow* innotab2 = table.find("VTech", "Innotab 2");
    ASSERT_NE(innotab2, nullptr);
    EXPECT_EQ((*innotab2)[R::Format], "avi_mjpeg_mp3_innotab2");
    EXPECT_EQ((*innotab2)[R::Channels], "1");
    EXPECT_EQ((*innotab2)[R::ConstantQuality], "Yes");
    EXPECT_EQ((*innotab2)[R::QualityValue], "16");
    const DeviceRow* hq = table.find("Innotab", "Innotab 2 HQ");
    ASSERT_NE(hq, nullptr); // data, not a generated variant
    EXPECT_EQ((*hq)[R::AudioRate], "128");
    EXPECT_EQ((*hq)[R::Format], "avi_avc_mp3_innotab2");
    EXPECT_FALSE(table.deviceList().contains("VTech > Innotab 2 HQ"));
    EXPECT_TRUE(table.deviceList().contains("VTech > Innotab 2"));
}

TEST(DeviceTable, EveryRowNamesAKnownBrandAndFormat)
{
    const DeviceTable table = builtIn();
    const QStringList& brands = DeviceBrands();
    EXPECT_EQ(brands.size(), 127);
    EXPECT_EQ(brands[4], "Amazon");
    FormatTable formats;
    formats.load();
    // Five codes have no format row of their own and stand for an existing one.
    const QSet<QString> unlisted{"avc_psp", "avc_nosound", "divx_copy_backup", "xvid_copy_backup",
                                 "avi_avc_mp3_innotab2"};
    QSet<QPair<QString, QString>> seen;
    for (const DeviceRow& row : table.rows()) {
        EXPECT_TRUE(brands.contains(row[R::Brand])) << row[R::Brand].toStdString();
        EXPECT_TRUE(formats.find(ResolvedFormatCode(row[R::Format])))
            << row[R::Format].toStdString();
        EXPECT_EQ(formats.find(row[R::Format]) == nullptr, unlisted.contains(row[R::Format]))
            << row[R::Format].toStdString();
        EXPECT_FALSE(seen.contains({row[R::Brand], row[R::Model]}))
            << row[R::Brand].toStdString() << " > " << row[R::Model].toStdString();
        seen.insert({row[R::Brand], row[R::Model]});
    }
    EXPECT_TRUE(table.models("iPad").isEmpty());
}

TEST(DeviceTable, TellingRowsHoldTheirValues)
{
    const DeviceTable table = builtIn();
    struct Case {
        const char* brand;
        const char* model;
        const char* size;
        const char* video;
        const char* audio;
        const char* format;
        const char* fps;
    };
    const Case cases[] = {
        {"Apple", "iPod Video", "320x240", "300", "128", "h264_ipod", "30"},
        {"Apple", "iPhone 4", "960x640", "1000", "128", "h264_apple", "30"},
        {"Apple", "iPod Touch 4 HD", "1280x720", "2250", "160", "h264_apple_hq", "24"},
        {"Apple", "AppleTV", "1920x1080", "5000", "160", "h264_apple", "30"},
        {"Sony", "PS3", "1920x1080", "5000", "160", "h264_ps3", "30"},
        {"Streaming", "XBMC", "1920x1080", "3500", "160", "h264_android_hqxt", "30"},
        {"XBMC", "XBMC HQXT", "1920x1080", "3500", "160", "h264_generic_hqxt", "30"},
    };
    for (const Case& c : cases) {
        const DeviceRow* row = table.find(c.brand, c.model);
        ASSERT_NE(row, nullptr) << c.brand << " > " << c.model;
        EXPECT_EQ((*row)[R::Resolution], c.size) << c.model;
        EXPECT_EQ((*row)[R::VideoRate], c.video) << c.model;
        EXPECT_EQ((*row)[R::AudioRate], c.audio) << c.model;
        EXPECT_EQ((*row)[R::Format], c.format) << c.model;
        EXPECT_EQ((*row)[R::FrameRate], c.fps) << c.model;
    }
    // Each model is followed by its variants in the model list.
    const QStringList apple = table.models("Apple");
    const qsizetype i = apple.indexOf("iPhone 4");
    ASSERT_GE(i, 0);
    EXPECT_EQ(apple.mid(i, 4),
              QStringList({"iPhone 4", "iPhone 4 FAST", "iPhone 4 HQ", "iPhone 4 HQXT"}));
}

TEST(DeviceTable, CatalogueHasItsDesignedShape)
{
    const DeviceTable table = builtIn();
    EXPECT_EQ(table.size(), 9075);
    QMap<QString, int> brands;
    for (const DeviceRow& row : table.rows())
        ++brands[row[R::Brand]];
    EXPECT_EQ(brands.size(), 126);
    const QMap<QString, int> families{
        {"Android", 900},       {"Android FAST", 898}, {"Android HQ", 898}, {"Android HQXT", 898},
        {"Samsung", 639},       {"LG", 494},           {"HTC", 437},        {"Motorola", 292},
        {"Huawei", 252},        {"Sony", 237},         {"Acer", 220},       {"Nokia", 189},
        {"ZTE", 172},           {"Archos", 171},       {"Blackberry", 170}, {"Windows Mobile", 170},
        {"Windows Phone", 148}, {"Yarvik", 124},       {"Microsoft", 120},  {"Apple", 116}};
    for (auto it = families.begin(); it != families.end(); ++it)
        EXPECT_EQ(brands.value(it.key()), it.value()) << it.key().toStdString();
    // Android lists base rows only, its variant brands the same models in the same order.
    QStringList base = table.models("Android");
    base.removeAll("Android MP4"); // plain copies have no variants
    base.removeAll("X2");
    for (const char* suffix : {" FAST", " HQ", " HQXT"}) {
        QStringList expected;
        for (const QString& model : base)
            expected << model + suffix;
        EXPECT_EQ(table.models(QString("Android") + suffix), expected) << suffix;
    }
    EXPECT_EQ(table.deviceList().size(), 1568);

    QMap<QString, int> codes;
    QSet<QString> sizes, videoRates, audioRates, frameRates;
    for (const DeviceRow& row : table.rows()) {
        ++codes[row[R::Format]];
        sizes << row[R::Resolution];
        videoRates << row[R::VideoRate];
        audioRates << row[R::AudioRate];
        frameRates << row[R::FrameRate];
    }
    // The PS3 takes the H.264 format made for it (h264_ps3) in place of xvid_mp3; the FAST
    // variant of the Chromecast, which plays no MPEG-4 Part 2, takes its own format.
    EXPECT_EQ(codes.size(), 69);
    const QMap<QString, int> frequent{
        {"h264_ipod", 965}, {"h264_android", 626}, {"h264_xoom", 519},
        {"divx5_mp3", 73},  {"h264_ipod_hq", 38},  {"3gp1_amr-nb", 31},
        {"h264_apple", 23}, {"mpeg4_ipod", 17},    {"xvid_mp3", 15}};
    for (auto it = frequent.begin(); it != frequent.end(); ++it)
        EXPECT_EQ(codes.value(it.key()), it.value()) << it.key().toStdString();
    // No box is larger than what its device decodes: the screens beyond 1080p are capped.
    EXPECT_EQ(sizes.size(), 57);
    EXPECT_TRUE(sizes.contains("80x48") && sizes.contains("1920x1080"));
    EXPECT_FALSE(sizes.contains("2048x1536") || sizes.contains("3264x2448"));
    EXPECT_EQ(videoRates.size(), 32);
    EXPECT_TRUE(videoRates.contains("20") && videoRates.contains("5000"));
    EXPECT_EQ(audioRates, QSet<QString>({"32", "64", "96", "128", "160", "192"}));
    EXPECT_EQ(frameRates, QSet<QString>({"12", "15", "18", "20", "24", "25", "30"}));
}

TEST(DeviceTable, VariantsAreToldFromModelsNamedLikeThem)
{
    const DeviceTable table = builtIn();
    using V = QualityVariant;
    const struct {
        const char* brand;
        const char* model;
        V variant;
    } cases[] = {
        {"Apple", "iPhone 4", V::None},         {"Apple", "iPhone 4 FAST", V::Fast},
        {"Apple", "iPhone 4 HQ", V::Hq},        {"Apple", "iPhone 4 HQXT", V::Hqxt},
        {"Android HQ", "101 G9 HQ", V::Hq},     // moved away from its base row's brand
        {"Archos", "101 G9 HQXT", V::Hqxt},     // under a further brand
        {"VTech", "Innotab 2 HQ", V::None},     // a device of its own, named like a variant
        {"Apple", "No such model HQ", V::None}, // not in the catalogue
        {"Android", "101 G9 HQ", V::None},      // not under this brand
    };
    for (const auto& c : cases)
        EXPECT_EQ(table.variantOf(c.brand, c.model), c.variant) << c.brand << " > " << c.model;

    for (const V variant : {V::Fast, V::Hq, V::Hqxt})
        EXPECT_FALSE(QualityVariantText(variant).isEmpty());
    EXPECT_TRUE(QualityVariantText(V::None).isEmpty());
    EXPECT_TRUE(QualityVariantText(V::Fast).contains("MPEG-4 Part 2"));
    EXPECT_TRUE(QualityVariantText(V::Hqxt).contains("level 4.1"));
}

TEST(DeviceTable, CategoriesAreBrandsOfTheSelectorAndNoMaker)
{
    const DeviceTable table = builtIn();
    const QStringList& brands = DeviceBrands();
    for (const QString& category : CategoryBrands())
        EXPECT_TRUE(brands.contains(category)) << category.toStdString();
    for (const char* category : {"Audio Only", "AVI", "Backup", "Android HQ", "Streaming"})
        EXPECT_TRUE(IsCategoryBrand(category)) << category;
    for (const char* maker : {"Apple", "Sony", "Samsung", "Archos", "Amazon"})
        EXPECT_FALSE(IsCategoryBrand(maker)) << maker;
    // The brands stay in catalogue order: a stored choice points at the same brand.
    EXPECT_EQ(brands.indexOf("Audio Only"), 14);
    EXPECT_EQ(brands[4], "Amazon");
}
