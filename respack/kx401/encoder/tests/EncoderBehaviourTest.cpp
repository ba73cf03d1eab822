// How the encoder behaves around a conversion: stopping, hostile names, broken input, missing
// engines, two passes.

#include "EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace kestrova::encoder::test;

namespace {

// Templates as the format table has them, placeholders filled.
const std::string kX264Aac =
    "-ovc x264 -x264encopts profile=baseline:turbo=2:threads=auto:bitrate=800:"
    "vbv_maxrate=800:vbv_bufsize=2000:nocabac:level_idc=13:global_header:subq=4:subme=4:"
    "bframes=0:frameref=1:me=dia -oac faac -faacopts br=128:mpeg=4:object=2:raw -of lavf "
    "-lavfopts format=mp4 -af channels=2,volume=5";
// Same video as kX264Aac but with MP3 audio and no -of lavf; the tests call this the
// MEncoder-alone route and expect an AVI with MP3 audio.
const std::string kX264Mp3Avi =
    "-ovc x264 -x264encopts profile=baseline:turbo=2:threads=auto:bitrate=800:"
    "vbv_maxrate=800:vbv_bufsize=2000:nocabac:level_idc=13:global_header:subq=4:subme=4:"
    "bframes=0:frameref=1:me=dia -oac mp3lame -lameopts vbr=0:cbr:aq=9:fast:br=128 "
    "-af channels=2,volume=5";
// Stream copy into MP4; used only with the broken source.
const std::string kCopyMp4 =
    "-channels 6 -af channels=2 -ovc copy -oac copy -of lavf "
    "-lavfopts format=mp4,i_certify_that_my_video_stream_does_not_use_b_frames";

// Builds the engine's argument list: the input, a fixed scale to 320x240 (the tests check width
// 320), the template split at blanks, then -o and the output.
std::vector<std::string> command(const std::string& input, const std::string& templ,
                                 const std::string& output)
{
    std::vector<std::string> args{input, "-vf", "scale=320:240"};
    for (const std::string& w : splitBlanks(templ))
        args.push_back(w);
    args.push_back("-o");
    args.push_back(output);
    return args;
}

class EncoderBehaviour : public ::testing::Test {
protected:
    // Made once for all tests; when that fails the directory is empty and every SetUp assertion
    // fails.
    static void SetUpTestSuite() { s_fx = makeFixtures(true); }
    static void TearDownTestSuite() { removeTree(s_fx.dir); }
    void SetUp() override
    {
        ASSERT_FALSE(s_fx.dir.empty()) << "the test clips could not be made";
        // A fresh folder per test, so the listDir checks see only this test's files.
        m_dir = makeTempDir("kestrova-encoder-out");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override { removeTree(m_dir); }

    static Fixtures s_fx;
    std::string m_dir;
};
Fixtures EncoderBehaviour::s_fx;

// Stop sends SIGINT to the whole process group: the encoder ends soon, with a playable file,
// no process left behind and nothing in the folder but the output.
TEST_F(EncoderBehaviour, InterruptLeavesAPlayableOutputAndNoStrays)
{
    struct Case {
        const char* route;
        std::string templ;
        const char* extension;
    };
    // One case per route: FFmpeg completing the AAC audio into MP4, and MEncoder writing the AVI
    // by itself.
    const Case cases[] = {{"FFmpeg completes the audio", kX264Aac, "mp4"},
                          {"MEncoder alone", kX264Mp3Avi, "avi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        const std::string out = m_dir + "/stopped." + c.extension;
        SpawnOptions options;
        // Own process group, so that kill(-pid) below reaches the encoder and every engine it
        // started, as Stop does.
        options.ownProcessGroup = true;
        RunningProcess p =
            startProcess(KESTROVA_ENCODER, command(s_fx.longClip, c.templ, out), options);
        ASSERT_GT(p.pid, 0);
        // Stop once the output holds pictures (its header and some data), however busy the
        // machine is.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // 64 KiB of output is taken as header plus some picture data.
        const auto written = [&out] {
            std::error_code error;
            const auto size = std::filesystem::file_size(out, error);
            return !error && size >= 64 * 1024;
        };
        // When 30 s pass without that much output, SIGINT is sent anyway and the checks below
        // report the result.
        while (std::chrono::steady_clock::now() < deadline && !written())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(kill(-p.pid, SIGINT), 0);
        const auto sent = std::chrono::steady_clock::now();
        ProcessResult r = finishProcess(p);
        const double afterStop =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();

        EXPECT_LT(afterStop, 4.0);
        // A negative exit code stands for death by signal; SIGINT must be handled, not fatal.
        EXPECT_GE(r.exitCode, 0) << "the encoder died of the signal\n" << r.output;
        // Cleared so that the ESRCH checked below can only come from this kill call.
        errno = 0;
        // Signal 0 only probes: -1 with ESRCH means no process of the group is left.
        EXPECT_EQ(kill(-p.pid, 0), -1) << "a process of the group is still running";
        EXPECT_EQ(errno, ESRCH);
        MediaInfo m = probeMedia(out);
        EXPECT_TRUE(m.readable) << r.output;
        EXPECT_GT(m.duration, 0.5);
        EXPECT_LT(m.duration, 39.0) << "the conversion did not stop";
        // Only the output may remain: no temporary or pass files left in the folder.
        EXPECT_EQ(listDir(m_dir), std::vector<std::string>{"stopped." + std::string(c.extension)});
        // Removed so the next case starts from an empty folder.
        std::filesystem::remove(out);
    }
}

// Names with blanks, quotes, command substitutions, a leading dash, a line break and non-ASCII
// letters are file names and nothing else, for input and output, on both routes.
TEST_F(EncoderBehaviour, HostileFileNamesAreOnlyNames)
{
    // If a shell ever saw this name, the substitutions would create pwned files, which the listDir
    // check below would catch.
    const std::string input = "in 'q' \"dq\" $(touch pwned-in) `touch pwned-bq`.mp4";
    std::filesystem::copy_file(s_fx.h264Clip, m_dir + "/" + input);
    struct Case {
        const char* route;
        std::string templ;
        std::string output;
        const char* container;
        const char* audio;
    };
    // The outputs add a line break, non-ASCII letters, ";", "&" and "rm -rf"; both start with "-"
    // so they could be read as options.
    const Case cases[] = {
        {"FFmpeg completes the audio", kX264Aac, "-out 'q' \"dq\" $(touch pwned) ü\nx.mp4", "mp4",
         "aac"},
        {"MEncoder alone", kX264Mp3Avi, "-out; rm -rf x & $(touch pwned2) ñ.avi", "avi", "mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        SpawnOptions options;
        options.workingDirectory = m_dir; // relative names: the leading dash stays leading
        ProcessResult r = runProcess(KESTROVA_ENCODER, command(input, c.templ, c.output), options);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        MediaInfo m = probeMedia(m_dir + "/" + c.output);
        EXPECT_EQ(m.container, c.container);
        EXPECT_EQ(m.videoCodec, "h264");
        EXPECT_EQ(m.audioCodec, c.audio);
        std::vector<std::string> names = listDir(m_dir);
        std::sort(names.begin(), names.end());
        // Both lists are sorted so the comparison does not depend on the order listDir returns.
        std::vector<std::string> expected{input, c.output};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "something besides the conversion ran";
        std::filesystem::remove(m_dir + "/" + c.output);
    }
}

// A source that is no video, or an engine that is missing: a non-zero exit, a message, and no
// output file.
TEST_F(EncoderBehaviour, FailuresExitNonZeroWithoutOutput)
{
    const std::string broken = m_dir + "/broken.mp4";
    // A text file with a video's extension.
    std::ofstream(broken) << "This is a text file, not a video.\n";
    struct Case {
        const char* what;
        bool brokenInput;
        std::string templ;
        std::vector<std::string> env;
        const char* message;
    };
    // The last two cases point an engine path at a file that does not exist through its
    // environment variable; the message must name that engine.
    const Case cases[] = {
        {"broken source, FFmpeg route", true, kX264Aac, {}, "No usable output"},
        {"broken source, MEncoder alone", true, kX264Mp3Avi, {}, "No usable output"},
        {"broken source, stream copy", true, kCopyMp4, {}, "No usable output"},
        {"no MEncoder",
         false,
         kX264Mp3Avi,
         {"KESTROVA_MENCODER=/nonexistent/mencoder"},
         "MEncoder cannot be run"},
        {"no FFmpeg, which reads the source",
         false,
         kX264Aac,
         {"KESTROVA_FFMPEG=/nonexistent/ffmpeg"},
         "FFmpeg, which reads the source, cannot be run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = m_dir + "/out.mp4";
        // Removes the previous case's output so that fileExists checks only this run.
        std::filesystem::remove(out);
        SpawnOptions options;
        options.extraEnvironment = c.env;
        ProcessResult r =
            runProcess(KESTROVA_ENCODER,
                       command(c.brokenInput ? broken : s_fx.h264Clip, c.templ, out), options);
        EXPECT_GT(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fileExists(out));
    }
    // A playable file of the same name from an earlier run does not make a failure a success;
    // it is not this run's to delete either.
    const std::string earlier = m_dir + "/earlier.mp4";
    // A playable file already at the output path, which the failing run then targets.
    std::filesystem::copy_file(s_fx.h264Clip, earlier);
    ProcessResult r = runProcess(KESTROVA_ENCODER, command(broken, kX264Mp3Avi, earlier));
    EXPECT_GT(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("No usable output"), std::string::npos) << r.output;
    // Still playable: the failed run neither deleted it nor left a broken file in its place.
    EXPECT_TRUE(probeMedia(earlier).readable);
}

// Sources of a frame or a few convert like any other; one whose picture stream holds no frame
// at all fails with that reason, not with FFmpeg's words about something else.
TEST_F(EncoderBehaviour, VeryShortSourcesConvertAndOneWithoutAFrameSaysSo)
{
    const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25"};
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=sample_rate=48000"};
    const std::vector<std::string> h264 = {"-c:v",      "libx264", "-preset",
                                           "ultrafast", "-c:a",    "aac"};
    struct Case {
        const char* file;
        std::vector<std::vector<std::string>> make; // joined, the output name last
        const char* message;                        // "" : it converts
    };
    // At the 25 fps of the pattern, 0.04 s is one frame and 0.2 s five; the MPEG-2 clip has two
    // frames and no sound.
    const Case cases[] = {
        {"one frame.mp4", {picture, tone, {"-t", "0.04"}, h264}, ""},
        {"point two.mp4", {picture, tone, {"-t", "0.2"}, h264}, ""},
        {"two frames.mpg", {picture, {"-frames:v", "2", "-c:v", "mpeg2video"}}, ""},
        // A picture stream without a frame beside half a second of sound.
        {"no frame.mkv",
         {picture,
          tone,
          {"-filter_complex", "[0:v]trim=end_frame=0[v]", "-map", "[v]", "-map", "1:a", "-t",
           "0.5"},
          h264},
         "No usable output: the source has no picture frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = m_dir + "/" + c.file;
        // Quiet FFmpeg options that overwrite; the case's parts follow and the source name goes
        // last as the output.
        std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
        for (const auto& part : c.make)
            args.insert(args.end(), part.begin(), part.end());
        args.push_back(source);
        ASSERT_EQ(runProcess("/usr/bin/ffmpeg", args).exitCode, 0);
        // Each source is converted on both routes.
        for (const std::string& templ : {kX264Aac, kX264Mp3Avi}) {
            const std::string out = m_dir + "/out" + (templ == kX264Aac ? ".mp4" : ".avi");
            std::filesystem::remove(out);
            const ProcessResult r = runProcess(KESTROVA_ENCODER, command(source, templ, out));
            // An empty message means the source must convert.
            if (*c.message) {
                EXPECT_GT(r.exitCode, 0) << r.output;
                EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
                EXPECT_FALSE(fileExists(out));
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.output;
                const MediaInfo m = probeMedia(out);
                EXPECT_EQ(m.videoCodec, "h264") << r.output;
                EXPECT_EQ(m.width, 320);
            }
        }
    }
}

// Pass 1 writes the statistics where -passlogfile says (its output may be /dev/null); pass 2
// uses them and writes the real file.
TEST_F(EncoderBehaviour, TwoPassesUseThePassLogFile)
{
    struct Case {
        const char* encoder;
        std::string pass1;
        std::string pass2;
    };
    const std::string lavc = "-ovc lavc -lavcopts aglobal=1:vglobal=1:aic=2:vcodec=mpeg4:"
                             "PASS:vbitrate=800 -oac faac -faacopts br=128 -of lavf "
                             "-lavfopts format=mp4 -af channels=2,volume=5";
    std::string x264 = kX264Aac;
    // A replacement of zero length inserts "PASS:" before the first "bitrate=800", giving
    // "threads=auto:PASS:bitrate=800".
    x264.replace(x264.find("bitrate=800"), 0, "PASS:");
    // Takes the template by value and replaces its first "PASS" (four characters) with the pass
    // options, so each case gets its own copy.
    auto with = [](std::string t, const std::string& pass) {
        return t.replace(t.find("PASS"), 4, pass);
    };
    const Case cases[] = {
        {"x264", with(x264, "pass=1:turbo=2"), with(x264, "pass=2")},
        {"lavc", with(lavc, "vpass=1:turbo"), with(lavc, "vpass=2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        // A log name with blanks, one for each encoder, so the cases do not share statistics.
        const std::string log = m_dir + "/pass log " + c.encoder + ".txt";
        const std::string out = m_dir + "/two pass.mp4";
        // Pass 1's picture output is thrown away; only the log file matters.
        std::vector<std::string> first = command(s_fx.h264Clip, c.pass1, "/dev/null");
        first.insert(first.end(), {"-passlogfile", log});
        ProcessResult r1 = runProcess(KESTROVA_ENCODER, first);
        EXPECT_EQ(r1.exitCode, 0) << r1.output;
        // A non-empty log shows pass 1 wrote its statistics where -passlogfile pointed.
        EXPECT_GT(fileSize(log), 0);

        std::vector<std::string> second = command(s_fx.h264Clip, c.pass2, out);
        // Pass 2 is given the same log that pass 1 wrote.
        second.insert(second.end(), {"-passlogfile", log});
        ProcessResult r2 = runProcess(KESTROVA_ENCODER, second);
        EXPECT_EQ(r2.exitCode, 0) << r2.output;
        MediaInfo m = probeMedia(out);
        EXPECT_EQ(m.container, "mp4");
        EXPECT_EQ(m.audioCodec, "aac");
        // Width 320 comes from the scale filter in command.
        EXPECT_EQ(m.width, 320);
    }
}

} // namespace
