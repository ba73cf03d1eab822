#include "settings/CustomEngineSettings.h"
#include "settings/OptionText.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// The sample with the default settings, 1500 kbit/s video, 128 kbit/s audio and volume 5,
// the engine folder given as "E:/x/".
QString Sample(int channelIndex, CustomEngineSettings settings = {})
{
    return CustomSampleCommand(settings, "E:/x/", {"1500", "128", channelIndex, 5});
}

} // namespace

TEST(CustomEngineSettings, GenerateFillsThePlaceholdersInOrder)
{
    EXPECT_EQ(Sample(1), "\"E:/x/mencoder2.exe\" -vf unsharp=l3x3:0.5c3x3:0.5 -oac mp3lame "
                         "-lameopts cbr:br=128:mode=0 -ovc x264 -x264encopts "
                         "bitrate=1500:frameref=3:trellis=1:partitions=all:8x8dct:bframes=3:"
                         "b_pyramid:weight_b:me=umh:subq=6::threads=auto  -ffourcc h264 -af "
                         "channels=2,volume=5 \"source_video.avi\" -o \"converted_video.avi\"");
    EXPECT_TRUE(Sample(0).contains("-af channels=1,volume=5 "));
    EXPECT_TRUE(Sample(2).contains("-af channels=6,volume=5 "));

    // "$abr" goes before "$ac" is looked for, and "$vbr" before "$vol".
    CustomEngineSettings own;
    own.code = "-a $abr $ac -v $vbr $vol $vm1";
    own.filters = "hqdn3d";
    own.extension = "mkv";
    EXPECT_EQ(Sample(2, own), "\"E:/x/mencoder2.exe\" -vf hqdn3d -a 128 6 -v 1500 5  "
                              "\"source_video.avi\" -o \"converted_video.mkv\"");

    // Nothing of the user's: still the program, the filter option, source and output.
    own.code.clear();
    own.filters.clear();
    own.extension.clear();
    EXPECT_EQ(Sample(1, own),
              "\"E:/x/mencoder2.exe\" -vf   \"source_video.avi\" -o \"converted_video.\"");
}

TEST(CustomEngineSettings, TheFiltersAreOneArgument)
{
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"unsharp=l3x3:0.5c3x3:0.5", true},
        {"scale=320:-2,hqdn3d", true},
        {"", true},
        {"hqdn3d -o /tmp/x", false},
        {"hqdn3d\t", false},
        {"eq2=\"1\"", false},
        {"eq2='1'", false},
        {"a\x01z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsCustomFilterText(QString::fromUtf8(c.text)), c.taken);
        Options options;
        QString problem;
        EXPECT_EQ(SetOptionFromText(options, "customvf", QString::fromUtf8(c.text), &problem),
                  c.taken);
        EXPECT_EQ(options.text("customvf"),
                  c.taken ? QString::fromUtf8(c.text) : QString(kDefaultCustomFilters));
        if (!c.taken) {
            EXPECT_TRUE(problem.contains("one filter text")) << problem.toStdString();
        }
    }
    // The run never takes a filter text an older file left in the option.
    Options options;
    options.setText("customvf", "a b");
    EXPECT_EQ(CustomEngineSettings::fromOptions(options).filters, "");
}

// The file keeps each text twice; the stored (second) one wins, and saving writes the live
// texts twice so that a change made through the editor or --set survives.
TEST(CustomEngineSettings, TheSettingsFileKeepsTheLiveTexts)
{
    Options options;
    Secrets secrets;
    QStringList log;
    SettingsFile file(options, secrets, [&log](const QString& line) { log << line; });
    EXPECT_EQ(options.text("customcode"), DefaultCustomCode());
    file.read("Custom_Code:-ovc lavc\r\nCustom_Code:-ovc x264\r\nCustom_Ext:mkv\r\n"
              "Custom_Ext:mp4x\r\nCustom_vf:hqdn3d\r\nCustom_vf:eq2 -o /x\r\n");
    TakeStoredCustomSettings(file, options, [&log](const QString& line) { log << line; });
    EXPECT_EQ(options.text("customcode"), "-ovc x264");
    EXPECT_EQ(options.text("customext"), "mp4x");
    EXPECT_EQ(options.text("customvf"), "hqdn3d"); // the stored text is no one filter
    EXPECT_TRUE(log.join("\n").contains("Custom_vf is not one filter text"));

    options.setText("customcode", "-ovc copy -oac copy");
    KeepCustomSettings(file, options);
    const QByteArray bytes = file.bytes();
    EXPECT_TRUE(bytes.contains("Custom_Code:-ovc copy -oac copy\r\nCustom_Code:-ovc copy -oac "
                               "copy\r\n"));
    Options again;
    SettingsFile second(again, secrets);
    second.read(bytes);
    TakeStoredCustomSettings(second, again);
    EXPECT_EQ(again.text("customcode"), "-ovc copy -oac copy");
    EXPECT_EQ(again.text("customext"), "mp4x");

    // A file without the keys leaves the defaults.
    Options fresh;
    SettingsFile empty(fresh, secrets);
    empty.read("FixMTS\r\n");
    TakeStoredCustomSettings(empty, fresh);
    EXPECT_EQ(fresh.text("customcode"), DefaultCustomCode());
    EXPECT_EQ(fresh.text("customvf"), kDefaultCustomFilters);
}
