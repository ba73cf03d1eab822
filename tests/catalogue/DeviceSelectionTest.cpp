#include "catalogue/DeviceSelection.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova;

TEST(DeviceSelection, VariantRatesScaleTheRateTakenToHundreds)
{
    const struct {
        const char* model;
        const char* rate;
        const char* expected;
    } cases[] = {
        {"iPhone 4", "1000", "1000"},    {"iPhone 4 FAST", "1000", "1200"},
        {"iPhone 4 HQ", "1000", "1100"}, {"iPhone 4 HQXT", "1000", "900"},
        {"101 G9 FAST", "800", "960"},   {"101 G9 HQ", "800", "880"},
        {"101 G9 HQXT", "800", "720"},   {"Innotab 2 HQ", "700", "770"}, // data, not a variant
        {"X FAST", "450", "480"},                                        // 4.5 rounds to the even 4
        {"X FAST", "550", "720"},                                        // 5.5 rounds to the even 6
        {"Touch HD (HQ)", "900", "900"}, // "(HQ)" has no blank before HQ
    };
    for (const auto& c : cases)
        EXPECT_EQ(VariantVideoRate(c.model, c.rate), c.expected) << c.model << " " << c.rate;
}

TEST(DeviceSelection, SearchFindsBaseModelsWithoutRegardToCase)
{
    DeviceTable table;
    table.load();
    const QStringList ipods = SearchDevices(table, "IPOD");
    EXPECT_TRUE(ipods.contains("Apple > iPod Video"));
    for (const QString& entry : ipods) {
        EXPECT_TRUE(entry.toLower().contains("ipod")) << entry.toStdString();
        EXPECT_FALSE(entry.contains(" FAST") || entry.contains(" HQ")) << entry.toStdString();
    }
    EXPECT_TRUE(std::is_sorted(ipods.begin(), ipods.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }));
    EXPECT_EQ(SearchDevices(table, ""), QStringList{"no results..."});
    EXPECT_EQ(SearchDevices(table, "no such device anywhere"), QStringList{"no results..."});
    EXPECT_TRUE(SearchDevices(table, "apple ipod video").contains("Apple > iPod Video"));
}

TEST(DeviceSelection, EntriesSplitAtTheirFirstMark)
{
    EXPECT_EQ(SplitDeviceEntry("Apple > iPhone 4"),
              std::make_pair(QString("Apple"), QString("iPhone 4")));
    EXPECT_EQ(SplitDeviceEntry("Backup > DIVX  720")->second, "DIVX  720");
    EXPECT_FALSE(SplitDeviceEntry("no results..."));
    EXPECT_FALSE(SplitDeviceEntry("nothing to split"));
}

TEST(DeviceSelection, AudioRateAndModeFollowEachOther)
{
    using M = AudioMode;
    EXPECT_EQ(AudioRateForMode(M::Surround, 128), 224);
    EXPECT_EQ(AudioModeForRate(192, M::Surround), M::Stereo);
    EXPECT_EQ(AudioModeForRate(288, M::Stereo), M::Surround);
    EXPECT_EQ(AudioModeForRate(96, M::Mono), M::Stereo);
    EXPECT_EQ(AudioModeForRate(96, M::None), M::Stereo);
    EXPECT_EQ(AudioModeForRate(32, M::Stereo), M::Mono);
    EXPECT_EQ(AudioModeForRate(64, M::Mono), M::Mono);
    EXPECT_EQ(AudioRateForMode(M::Mono, 128), 64);
    EXPECT_EQ(AudioRateForMode(M::Stereo, 32), 64);
    EXPECT_EQ(AudioRateForMode(M::Stereo, 128), 128);
}

TEST(DeviceSelection, SummaryTellsWhatARowGivesATarget)
{
    DeviceTable table;
    table.load();
    const struct {
        const char* brand;
        const char* model;
        const char* summary;
    } cases[] = {
        {"Apple", "iPhone 4",
         "h264_apple, 960x640, video 1000 kbit/s, audio 128 kbit/s stereo, 30 "
         "frames/s"},
        {"Streaming", "iPhone   64 Kbps",
         "h264_ipod_hq, 96x64, video 20 kbit/s, audio 32 kbit/s mono, 30 frames/s"},
        // Named like a variant: choosing it scales the rate, and so does the summary.
        {"VTech", "Innotab 2 HQ",
         "avi_avc_mp3_innotab2, 480x272, video 770 kbit/s, audio 128 kbit/s stereo, 30 frames/s"},
    };
    for (const auto& c : cases) {
        const DeviceRow* row = table.find(c.brand, c.model);
        ASSERT_TRUE(row) << c.model;
        EXPECT_EQ(DeviceSummary(*row), c.summary) << c.model;
    }
}
