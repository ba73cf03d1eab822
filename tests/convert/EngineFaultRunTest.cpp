// A job the engine fails says why in the engine's own words and blames the right side: a
// custom filter the engine does not know (the settings), a source that cannot be read any more
// (the source), an output folder on a full disk (the output). Real engines, generated clips.
#include "app/MainCore.h"
#include "convert/JobRow.h"
#include "support/FakeHost.h"
#include "support/RunProgram.h"
#include "support/SmallFileSystem.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

void MakeClip(const QString& path)
{
    ASSERT_TRUE(test::RunProgram("ffmpeg", {"-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=size=320x240:rate=25",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=48000",
                                            "-t",
                                            "2",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-c:a",
                                            "aac",
                                            "-y",
                                            path}));
}

class EngineFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core.lifecycle.startUp({}));
        core.devicePanel.setDeviceChosen(true);
        core.options.setIndex("brand", core.options.indexOf("brand", "Generic"));
        core.options.setIndex("model", core.options.indexOf("model", "AVI"));
        ASSERT_EQ(core.options.choiceText("model"), "AVI");
        clip = home.root() + "/clips/clip.mp4";
        QDir().mkpath(home.root() + "/clips");
        MakeClip(clip);
        out = home.root() + "/out/";
        QDir().mkpath(out);
        core.devicePanel.setOutputFolder(out);
    }
    void scan()
    {
        core.scanner.addFiles({clip});
        core.scanner.scanNow();
        ASSERT_EQ(core.queueControls.queue.cell(1, Q::Kind), "VIDEO");
    }
    // The message the one job ended with; the job must have failed.
    QString failedJobMessage()
    {
        QSignalSpy ended(&core.run, &ConversionRun::jobEnded);
        EXPECT_FALSE(core.run.goClick());
        EXPECT_EQ(ended.size(), 1);
        if (ended.isEmpty()) return {};
        EXPECT_EQ(ended[0][1].toString(), "FAILED ");
        return ended[0][2].toString();
    }

    test::TestHome home;
    test::FakeHost host;
    MainCore core{host, PACK_FOLDER};
    QString clip, out;
};

} // namespace

TEST_F(EngineFaults, ACustomFilterTheEngineLacksBlamesTheSettings)
{
    core.options.setIndex("codec", core.options.indexOf("codec", "mencoder_custom"));
    ASSERT_EQ(core.options.choiceText("codec"), "mencoder_custom");
    core.options.setText("customvf", "hflip"); // FFmpeg's name; MEncoder's is "mirror"
    scan();
    EXPECT_EQ(failedJobMessage(),
              "The engine refused the conversion settings: Option vf: hflip doesn't exist.");
}

TEST_F(EngineFaults, ASourceThatCannotBeReadBlamesTheSource)
{
    scan();
    // Gone bad between the scan and the conversion (a failing drive, a file written over).
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(200000, '\x5a'));
    file.close();
    const QString message = failedJobMessage();
    EXPECT_TRUE(message.startsWith("The source cannot be read: ")) << message.toStdString();
    EXPECT_FALSE(message.contains("could not write the output")) << message.toStdString();
}

TEST_F(EngineFaults, AFullDiskBlamesTheOutput)
{
    test::SmallFileSystem fs(out);
    MOUNT_OR_SKIP(fs);
    ASSERT_TRUE(fs.fill());
    scan();
    // MEncoder says nothing when it cannot write; the disk is measured.
    EXPECT_EQ(failedJobMessage(),
              "The output cannot be written: the disk of " + out + " is full (0 KB free)");
}
