#include "app/MainCore.h"
#include "detect/QueueRow.h"
#include "support/FakeHost.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;
using R = DeviceRow;

namespace {

class DevicePanelControls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.lifecycle.startUp({})); }

    // The user picks a brand and then a model in the selectors.
    void choose(const QString& brand, const QString& model)
    {
        core.options.setIndex("brand", core.options.indexOf("brand", brand));
        core.options.setIndex("model", core.options.indexOf("model", model));
        ASSERT_EQ(core.options.choiceText("model"), model);
    }
    const DeviceRow& target() const { return core.devicePanel.dq.current(); }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, "/opt/kestrova"};
};

} // namespace

TEST_F(DevicePanelControls, StartUpFillsTheFirstTargetWithTheDefaultDevice)
{
    EXPECT_EQ(core.devicePanel.dq.currentIndex(), 1);
    EXPECT_EQ(target()[R::Brand], "Amazon");
    EXPECT_EQ(target()[R::Model], "Kindle Fire 1");
    EXPECT_EQ(target()[R::Output], home.videos());
    EXPECT_EQ(core.options.items("multidevicebox"), QStringList{"01 Kindle Fire 1"});
    EXPECT_EQ(core.views.current(), View::AddVideos);
}

TEST_F(DevicePanelControls, ChoosingAModelCopiesItsRowAndLoadsTheControls)
{
    core.options.setChecked("spSkinCheckRadioBox10", true);
    choose("Apple", "iPhone 4");
    const QStringList expected{"iPhone 4", " 960 x  640", "1000",       "128", "h264_apple",
                               "Apple",    "30",          "0",          "0",   "2",
                               "5",        "1",           home.videos()};
    for (int column = 0; column < expected.size(); ++column)
        EXPECT_EQ(target()[column], expected[column]) << "column " << column;
    for (int column = 13; column < R::ColumnCount; ++column)
        EXPECT_EQ(target()[column], column == R::QualityValue ? "24" : "") << "column " << column;

    const Options& o = core.options;
    EXPECT_EQ(o.choiceText("codec"), "h264_apple");
    EXPECT_EQ(o.choiceText("screensize"), " 960 x  640");
    EXPECT_EQ(o.number("vq"), 1000);
    EXPECT_EQ(o.number("aq"), 128);
    EXPECT_EQ(o.choiceText("ac"), "Stereo");
    EXPECT_EQ(o.number("frps"), 30);
    EXPECT_EQ(o.number("jvtrackbar1"), 5);
    EXPECT_EQ(o.choiceText("pass"), "1 Pass");
    EXPECT_FALSE(o.checked("spSkinCheckRadioBox10")); // the catalogue row has no upscaling
    EXPECT_EQ(o.items("multidevicebox"), QStringList{"01 iPhone 4"});
    EXPECT_EQ(core.views.current(), View::Device);
    EXPECT_EQ(test::LogMessages(core.log).last(), "Apple iPhone 4 profile selected");
    EXPECT_FALSE(core.devicePanel.state().infoVisible);
}

TEST_F(DevicePanelControls, RateFactorsAndRangesShapeTheVideoRate)
{
    const struct {
        const char* brand;
        const char* model;
        const char* videoRate;
        bool info;
    } cases[] = {
        {"Apple", "iPhone 4 FAST", "1200", true},
        {"Apple", "iPhone 4 HQ", "1100", true},
        {"Apple", "iPhone 4 HQXT", "900", true},
        {"VTech", "Innotab 2 HQ", "770", true},          // data, not a variant, but named like one
        {"Streaming", "iPhone   64 Kbps", "100", false}, // 20 is below the control's range
        {"Streaming", "iPhone  128 Kbps", "100", false},
    };
    for (const auto& c : cases) {
        choose(c.brand, c.model);
        EXPECT_EQ(target()[R::VideoRate], c.videoRate) << c.model;
        EXPECT_EQ(core.options.number("vq"), QString(c.videoRate).toInt()) << c.model;
        EXPECT_EQ(core.devicePanel.state().infoVisible, c.info) << c.model;
    }
}

TEST_F(DevicePanelControls, SizesWithoutASelectorItemKeepTheCatalogueText)
{
    choose("Apple", "iPhone 4");
    const int before = core.options.index("screensize");
    choose("Streaming", "iPhone   64 Kbps");
    EXPECT_EQ(target()[R::Resolution], "96x64");
    EXPECT_EQ(core.options.index("screensize"), before);
    core.options.setIndex("screensize", 0); // the user picks a size
    EXPECT_EQ(target()[R::Resolution], "  64 x   24");
}

TEST_F(DevicePanelControls, CodesWithoutAFormatRowConvertWithTheirEquivalent)
{
    const struct {
        const char* brand;
        const char* model;
        const char* format;
    } cases[] = {
        {"Sony", "PSP", "h264_psp"},
        {"Video Only", "H264 Video", "h264_nosound"},
        {"Backup", "DVD DIVX BACKUP", "divx5_copy"},
        {"Microsoft", "DVD XVID BACKUP", "xvid_copy"},
        {"VTech", "Innotab 3 HQ", "avi_h264_mp3_innotab2"},
    };
    for (const auto& c : cases) {
        choose("Apple", "iPhone 4"); // a different format first
        choose(c.brand, c.model);
        EXPECT_EQ(target()[R::Format], c.format) << c.model;
        EXPECT_EQ(core.options.choiceText("codec"), c.format) << c.model;
    }
}

TEST_F(DevicePanelControls, AudioRateAndModeFollowEachOther)
{
    choose("Apple", "iPhone 4");
    Options& o = core.options;
    o.setIndex("ac", 2);
    EXPECT_EQ(o.number("aq"), 224);
    EXPECT_EQ(target()[R::AudioRate], "224");
    EXPECT_EQ(target()[R::Channels], "3");
    o.setNumber("aq", 192);
    EXPECT_EQ(o.choiceText("ac"), "Stereo");
    EXPECT_EQ(target()[R::Channels], "2");
    o.setNumber("aq", 288);
    EXPECT_EQ(o.choiceText("ac"), "5.1");
    EXPECT_EQ(target()[R::AudioRate], "288");
    o.setNumber("aq", 32);
    EXPECT_EQ(o.choiceText("ac"), "Mono");
    EXPECT_EQ(target()[R::Channels], "1");

    // The other controls write their columns too.
    o.setIndex("pass", 1);
    o.setChecked("dCRF", true);
    o.setNumber("dCRFvalue", 40);
    o.setNumber("jvtrackbar2", 3);
    EXPECT_EQ(target()[R::Passes], "2");
    EXPECT_EQ(target()[R::ConstantQuality], "Yes");
    EXPECT_EQ(target()[R::QualityValue], "35");
    EXPECT_EQ(target()[R::Brightness], "15");
}

TEST_F(DevicePanelControls, BrandsWithoutModelsAndTheScreenRating)
{
    choose("Apple", "iPhone 4");
    const DeviceRow before = target();
    core.options.setIndex("brand", core.options.indexOf("brand", "iPad"));
    EXPECT_TRUE(core.options.items("model").isEmpty());
    EXPECT_EQ(target(), before);
    EXPECT_FALSE(core.devicePanel.state().screenRatingVisible);

    core.options.setIndex("brand", core.options.indexOf("brand", "HandheldPC"));
    EXPECT_TRUE(core.devicePanel.state().screenRatingVisible);
    EXPECT_EQ(target()[R::Brand], "HandheldPC"); // its first model was selected
    core.options.setChecked("spSkinCheckRadioBox9", true);
    core.options.setNumber("rating", 500);
    EXPECT_EQ(target()[R::ScreenRatingOn], "Yes");
    EXPECT_EQ(target()[R::ScreenRating], "500");
}

TEST_F(DevicePanelControls, SearchAndDeviceListLeadToADevice)
{
    core.options.setText("searchbox", "IPHONE 4");
    QSignalSpy changed(&core.devicePanel, &DevicePanel::devicePanelChanged);
    core.devicePanel.searchClick();
    EXPECT_EQ(changed.size(), 2); // "searching", then "search" again
    const QStringList& results = core.devicePanel.state().searchResults;
    EXPECT_TRUE(results.contains("Apple > iPhone 4"));
    EXPECT_FALSE(results.contains("Apple > iPhone 4 HQ"));
    EXPECT_EQ(core.devicePanel.state().searchCaption, "search");
    EXPECT_TRUE(core.devicePanel.state().searchEnabled);

    core.devicePanel.selectDeviceEntry("apple > IPHONE 4");
    EXPECT_EQ(target()[R::Model], "iPhone 4");
    EXPECT_EQ(core.options.choiceText("brand"), "Apple");
    const QStringList log = test::LogMessages(core.log);
    const auto selections = std::count_if(log.begin(), log.end(), [](const QString& line) {
        return line.endsWith(" profile selected");
    });
    EXPECT_EQ(selections, 2); // start-up, then this choice once

    core.devicePanel.selectDeviceEntry("no results...");
    EXPECT_EQ(target()[R::Model], "iPhone 4");

    EXPECT_EQ(core.devicePanel.state().deviceListStatus, "Generating device list, please wait..");
    core.devicePanel.openDeviceList();
    EXPECT_EQ(core.devicePanel.state().deviceList.size(), 1568);
    EXPECT_EQ(core.devicePanel.state().deviceListStatus, "1567 Device profiles");
    core.devicePanel.selectDeviceEntry("Sony > PSP");
    EXPECT_EQ(target()[R::Model], "PSP");
}

TEST_F(DevicePanelControls, LoadingATargetOfAnotherBrandFollowsItsBrand)
{
    choose("Apple", "iPhone 4");
    DeviceRow psp = *core.devicePanel.devices.find("Sony", "PSP 3000");
    psp[R::VideoRate] = "junk"; // not a number: counts as 0, clamped to the range
    psp[R::Output] = "/media/films/";
    core.devicePanel.dq.current() = psp;
    core.devicePanel.dqClick();
    EXPECT_EQ(core.options.choiceText("brand"), "Sony");
    EXPECT_EQ(core.options.choiceText("model"), "PSP 3000");
    EXPECT_EQ(target()[R::VideoRate], "100");
    EXPECT_EQ(target()[R::Format], "h264_psp");
    EXPECT_EQ(core.folders.outputFolder, "/media/films/");
    EXPECT_TRUE(core.flags.gridClicksEnabled);
}

TEST_F(DevicePanelControls, AnAddedTargetWaitsForTheUsersChoice)
{
    choose("Apple", "iPhone 4");
    host.answer = true;
    core.devicePanel.addDeviceClick();
    MultiDeviceList& dq = core.devicePanel.dq;
    ASSERT_EQ(dq.deviceCount(), 2);
    EXPECT_EQ(dq.currentIndex(), 2);
    EXPECT_TRUE(target()[R::Model].isEmpty()); // nothing copied from target 1
    EXPECT_EQ(target()[R::Output], home.videos());
    EXPECT_EQ(core.options.index("brand"), -1); // the brand selector waits for a choice
    EXPECT_TRUE(core.options.items("model").isEmpty());
    EXPECT_EQ(dq.row(1)[R::Model], "iPhone 4");

    choose("Sony", "PSP");
    EXPECT_EQ(dq.row(2)[R::Model], "PSP");
    EXPECT_EQ(dq.row(1)[R::Model], "iPhone 4");
    EXPECT_EQ(core.options.items("multidevicebox"), QStringList({"01 iPhone 4", "02 PSP"}));

    // Going back to a target that still waits shows no brand again.
    core.devicePanel.addDeviceClick();
    core.options.setIndex("multidevicebox", 0);
    EXPECT_EQ(core.options.choiceText("brand"), "Apple");
    core.options.setIndex("multidevicebox", 2);
    EXPECT_EQ(core.options.index("brand"), -1);
    EXPECT_EQ(dq.row(1)[R::Model], "iPhone 4");
    EXPECT_EQ(dq.row(2)[R::Model], "PSP");
}

TEST_F(DevicePanelControls, GoPassesOverWaitingTargetsAndRefusesWhenAllWait)
{
    host.answer = true;
    core.devicePanel.addDeviceClick(); // target 2 waits
    core.options.setIndex("multidevicebox", 0);
    core.devicePanel.deleteDeviceClick(); // target 1 goes: only the waiting one is left
    ASSERT_EQ(core.devicePanel.dq.deviceCount(), 1);
    ASSERT_EQ(core.devicePanel.dq.chosenCount(), 0);
    EXPECT_EQ(core.options.index("brand"), -1);

    const int row = core.queueControls.queue.identifyRow();
    core.queueControls.queue.setCell(row, Q::Number, "00001");
    core.queueControls.queue.setCell(row, Q::Kind, "VIDEO");
    core.queueControls.queue.setCell(row, Q::Convert, "Yes");
    QSignalSpy refused(&core.run, &ConversionRun::goRefused);
    EXPECT_FALSE(core.run.goClick());
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0][0].toString(),
              "No device chosen: pick a brand and a model on the device panel first.");
    EXPECT_FALSE(core.flags.conversionActive);
}

TEST_F(DevicePanelControls, AnEntryLookedAtIsDescribedWithoutBeingChosen)
{
    choose("Apple", "iPhone 4");
    const DeviceRow before = target();
    const struct {
        const char* entry;
        const char* detail;
    } cases[] = {
        {"Sony > PSP",
         "Sony > PSP: avc_psp, 480x272, video 500 kbit/s, audio 128 kbit/s stereo, 30 frames/s"},
        {"sony > psp", // as selectDeviceEntry takes it
         "Sony > PSP: avc_psp, 480x272, video 500 kbit/s, audio 128 kbit/s stereo, 30 frames/s"},
        {"no results...", ""},
        {"Sony > No such model", ""},
        {"no mark", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core.devicePanel.describeDeviceEntry(c.entry), c.detail) << c.entry;
    EXPECT_EQ(target(), before);
}

// What counts as the user's choice of device, which "Go" waits for: the user's own picks, and
// not what the program does to the targets by itself.
TEST(DeviceChoice, OnlyTheUsersPicksCountAsAChoice)
{
    using Act = std::function<void(MainCore&, test::FakeHost&)>;
    const struct {
        const char* action;
        Act act;
        bool chosen;
    } cases[] = {
        {"start-up alone, with the default device", [](MainCore&, test::FakeHost&) {}, false},
        {"a search result or device-list entry",
         [](MainCore& core, test::FakeHost&) {
             core.devicePanel.selectDeviceEntry("Apple > iPhone 4");
         },
         true},
        {"an entry that names no device",
         [](MainCore& core, test::FakeHost&) {
             core.devicePanel.selectDeviceEntry("no results...");
         },
         false},
        {"the brand selector (its first model follows)",
         [](MainCore& core, test::FakeHost&) {
             core.options.setIndex("brand", core.options.indexOf("brand", "Apple"));
         },
         true},
        {"the model selector",
         [](MainCore& core, test::FakeHost&) { core.options.setIndex("model", 1); }, true},
        // The new target waits for a device; the first is still the default.
        {"Add device, answered Yes",
         [](MainCore& core, test::FakeHost& host) {
             host.answer = true;
             core.devicePanel.addDeviceClick();
         },
         false},
        {"Add device, answered No",
         [](MainCore& core, test::FakeHost& host) {
             host.answer = false;
             core.devicePanel.addDeviceClick();
         },
         false},
        {"the target loaded into the controls again",
         [](MainCore& core, test::FakeHost&) { core.devicePanel.dqClick(); }, false},
        {"Clear All", [](MainCore& core, test::FakeHost&) { core.devicePanel.clearAllClick(); },
         false},
        {"another output folder",
         [](MainCore& core, test::FakeHost&) { core.devicePanel.setOutputFolder("/media/x"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        test::TestHome home;
        test::FakeHost host;
        MainCore core{host, "/opt/kestrova"};
        ASSERT_TRUE(core.lifecycle.startUp({}));
        c.act(core, host);
        EXPECT_EQ(core.devicePanel.deviceChosen(), c.chosen);
    }
}

TEST_F(DevicePanelControls, TheTargetsAreNamedWithTheirFoldersAndEveryChangeIsSignalled)
{
    DevicePanel& panel = core.devicePanel;
    QSignalSpy changed(&panel, &DevicePanel::targetsChanged);
    EXPECT_EQ(panel.targetsText(), "Amazon > Kindle Fire 1");
    EXPECT_EQ(panel.targetOutputFolders(), QStringList{home.videos()});

    choose("Apple", "iPhone 4");
    EXPECT_EQ(panel.targetsText(), "Apple > iPhone 4");
    EXPECT_GE(changed.count(), 1);
    changed.clear();
    panel.addDeviceClick(); // answered "Yes"
    EXPECT_GE(changed.count(), 1);
    choose("Sony", "PSP");
    EXPECT_EQ(panel.targetsText(), "2 devices: Apple > iPhone 4, Sony > PSP");
    changed.clear();
    panel.setOutputFolder("/media/films");
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(panel.targetOutputFolders(), QStringList({home.videos(), "/media/films/"}));

    changed.clear();
    panel.deleteDeviceClick(); // the PSP, which is current
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(panel.targetsText(), "Apple > iPhone 4");
    EXPECT_EQ(panel.targetOutputFolders(), QStringList{home.videos()});

    changed.clear();
    panel.setDeviceChosen(false);
    EXPECT_EQ(changed.count(), 1);
    panel.setDeviceChosen(false);
    EXPECT_EQ(changed.count(), 1); // no change, no signal
}
