// Every encoder row of the conversion-format table, run on a generated H.264/AAC clip through
// the encoder that the kx401 pack writes as "mencoder3.exe", checked with ffprobe against what the
// row's template asks for.
//
// Run with --format-table to print one line per row instead of running the tests; with
// --silent as well, from a clip without sound.

#include "EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

using namespace kestrova::encoder::test;

namespace {

// Path of the encoder that the pack wrote. It stays empty until main fills it, and main does so
// before any test or worker thread reads it.
std::string g_encoder; // set by main

// What each row must produce from an H.264/AAC source, read off its template:
// container ("-of"/"-lavfopts format="), video codec ("-ovc"/"vcodec=", copy keeps H.264) and
// audio codec ("-oac"/"acodec=": faac is AAC, twolame MP2; copy keeps the source's AAC where
// the container takes it). "-" means no such stream. Rows that must be refused name a part of
// the message instead of a container.
struct Expectation {
    // Matched against the first column of the table; the first entry with an equal code wins.
    const char* code;
    // Either the container name that ffprobe reports or kRefused. It is compared by string
    // content, so another pointer to the same text counts as well.
    const char* container;
    // For a refused row this field holds a part of the message that the encoder must print, not a
    // codec.
    const char* video;
    // Empty for refused rows, which never reach the audio check.
    const char* audio;
};

constexpr const char* kRefused = "refused";

// Searched in order by expectationFor. Table rows that repeat a code all share the one entry found
// first.
const Expectation kExpected[] = {
    // H.264 + AAC (faac) in MP4-family containers.
    {"h264_ipod", "mp4", "h264", "aac"},
    {"h264_appletv", "mp4", "h264", "aac"},
    {"h264_nosound", "mp4", "h264", "-"},
    {"h264_sb", "mp4", "h264", "ac3"}, // -oac lavc acodec=ac3
    {"h264_mp3_mp4", "mp4", "h264", "mp3"},
    {"h264_mp3_avi", "avi", "h264", "mp3"},
    {"h264_ipod_hq", "mp4", "h264", "aac"},
    {"h264_bb", "mp4", "h264", "aac"},
    {"h264_xoom", "mp4", "h264", "aac"},
    {"h264_apple", "mp4", "h264", "aac"},
    {"h264_android", "mp4", "h264", "aac"},
    {"h264_generic", "mp4", "h264", "aac"},
    {"h264_bb_hq", "mp4", "h264", "aac"},
    {"h264_xoom_hq", "mp4", "h264", "aac"},
    {"h264_apple_hq", "mp4", "h264", "aac"},
    {"h264_android_hq", "mp4", "h264", "aac"},
    {"h264_generic_hq", "mp4", "h264", "aac"},
    {"h264_lv31", "mp4", "h264", "aac"},
    {"h264_lv31_hq", "mp4", "h264", "aac"},
    {"h264_lv41h", "mp4", "h264", "aac"},
    {"h264_lv41h_hq", "mp4", "h264", "aac"},
    {"mkv_h264_lv41h", "matroska", "h264", "aac"},
    {"mkv_h264_lv41h_hq", "matroska", "h264", "aac"},
    {"h264_appletv_hq", "mp4", "h264", "aac"},
    {"h264_5.1", "mov", "h264", "aac"},
    {"h264_5.1_mp4", "mov", "h264", "aac"}, // format=mov into a .mp4 name
    {"h264_5.1_hq", "mov", "h264", "aac"},
    {"h264_5.1_mp4_hq", "mov", "h264", "aac"},
    {"h264_xbox", "mp4", "h264", "aac"}, // format=mp4 into an .avi name
    {"h264_xbox_hq", "mp4", "h264", "aac"},
    {"h264_ps3", "psp", "h264", "aac"},
    {"h264_psp", "psp", "h264", "aac"},
    {"h264_ps3_hq", "psp", "h264", "aac"},
    {"h264_psp_hq", "psp", "h264", "aac"},
    {"h264_android_hqxt", "mp4", "h264", "aac"},
    {"h264_generic_hqxt", "mp4", "h264", "aac"},
    {"h264_apple_hqxt", "mp4", "h264", "aac"},
    {"DivX_Plus_HD", "matroska", "h264", "aac"},
    {"avi_h264_mp3_innotab2", "avi", "h264", "mp3"},
    {"avi_h264_mp3_innotab2_hq", "avi", "h264", "mp3"},
    {"avi_mjpeg_mp3_innotab2", "avi", "mjpeg", "mp3"},
    {"h264_aac_backup", "mp4", "h264", "aac"},
    {"h264_aac_backup_hq", "mp4", "h264", "aac"},
    // MPEG-4 Visual (lavc mpeg4, xvid) and friends.
    {"xvid_mp3_backup", "avi", "mpeg4", "mp3"},
    {"xvid_mp3_backup_hq", "avi", "mpeg4", "mp3"},
    {"divx_mp3_backup", "avi", "mpeg4", "mp3"},
    {"divx_mp3_backup_hq", "avi", "mpeg4", "mp3"},
    {"mpeg4_ipod", "mp4", "mpeg4", "aac"},
    {"mpeg4_generic", "mp4", "mpeg4", "aac"},
    {"3gp1_aac", "3gp", "mpeg4", "aac"},
    {"3gp_aac_mp4", "3gp", "mpeg4", "aac"},
    {"3gp1_amr-nb", kRefused, "No AMR-NB audio encoder is available on this system", ""},
    {"3gp1_amr-wb", kRefused, "No AMR-NB audio encoder", ""}, // its template asks libamr_nb
    {"3gp2_aac", "3g2", "mpeg4", "aac"},
    {"amv_mp2", "avi", "mpeg4", "mp2"},
    {"amv_mp2_avi", "avi", "mpeg4", "mp2"},
    {"divx4_copy", "avi", "mpeg4", "aac"},
    {"divx4_mp3", "avi", "mpeg4", "mp3"},
    {"divx5_copy", "avi", "mpeg4", "aac"},
    {"divx5_mp3", "avi", "mpeg4", "mp3"},
    {"divx5_nosound", "avi", "mpeg4", "-"},
    {"divx5_mp2", "avi", "mpeg4", "mp2"},
    {"divx5_mp3_cam", "avi", "mpeg4", "mp3"},
    {"divx5_mp3_palm", "avi", "mpeg4", "mp3"},
    {"divx5_mp3_sansa", "avi", "mpeg4", "mp3"},
    {"divx_mp3", "avi", "mpeg4", "mp3"},
    {"msmpeg4_mp3", "avi", "msmpeg4v3", "mp3"},
    {"xvid_mp3", "avi", "mpeg4", "mp3"},
    {"xvid_nosound", "avi", "mpeg4", "-"},
    {"xvid_mp2", "avi", "mpeg4", "mp2"},
    {"xvid_mp3_sansa", "avi", "mpeg4", "mp3"},
    {"xvid_copy", "avi", "mpeg4", "aac"},
    {"xvid_ac3", "avi", "mpeg4", "mp2"}, // despite its name: acodec=mp2
    {"x_xvid_mp3", "avi", "mpeg4", "mp3"},
    {"x_xvid_copy", "avi", "mpeg4", "aac"},
    {"mjpeg_mp3", "avi", "mjpeg", "mp3"},
    {"amv_mjpeg_mp3", "avi", "mjpeg", "mp3"},
    {"mjpeg_mov", "mov", "mjpeg", "pcm_s16be"}, // -oac pcm -format s16be
    // MPEG program streams: "-mpegopts format=dvd" is a DVD stream; it takes no AAC, so the
    // copy rows get AC-3 from an AAC source.
    {"mpeg2_mp2", "mpeg", "mpeg2video", "mp2"},
    {"mpeg2_mp2_hq", "mpeg", "mpeg2video", "mp2"},
    {"mpeg2_copy", "mpeg", "mpeg2video", "ac3"},
    {"mpeg2_copy_hq", "mpeg", "mpeg2video", "ac3"},
    {"mpeg1_rockbox", "mpeg", "mpeg1video", "mp3"},
    {"mpeg2_rockbox", "mpeg", "mpeg2video", "mp3"},
    {"wmv_wma", "asf", "wmv2", "wmav2"},
    {"wmv_wma_hq", "asf", "wmv2", "wmav2"},
    {"flv_mp3", "flv", "flv1", "mp3"},
    // Stream copies (the frame size stays the source's).
    {"copy_mpg", kRefused, "MPEG-PS cannot hold h264 video", ""},
    {"copy_avi", "avi", "h264", "aac"},
    {"copy_mp4", "mp4", "h264", "aac"},
    {"copy_aac_mp4", "mp4", "h264", "aac"},
    {"audio_mp3", "mp3", "-", "mp3"},
    {"_mp4_h264_aac", "mp4", "h264", "aac"},
    {"_mp4_h264_mp3", "mp4", "h264", "mp3"},
    {"_m4v_h264_mp3", "mp4", "h264", "mp3"},
    {"_mp4_fast_aac", "mp4", "mpeg4", "aac"},
    {"_m4v_fast_aac", "mp4", "mpeg4", "aac"},
    {"_mp4_fast_mp3", "mp4", "mpeg4", "mp3"},
    {"_m4v_fast_mp3", "mp4", "mpeg4", "mp3"},
    {"_mp4_xvid_aac", "mp4", "mpeg4", "aac"},
    {"_m4v_xvid_aac", "mp4", "mpeg4", "aac"},
    {"_mp4_xvid_copy", "mp4", "mpeg4", "aac"}, // "-lavfopts format=mp4" without "-of lavf"
    {"_m4v_xvid_copy", "mp4", "mpeg4", "aac"},
    {"_mp4_xvid_mp3", "mp4", "mpeg4", "mp3"},
    {"_m4v_xvid_mp3", "mp4", "mpeg4", "mp3"},
    {"_avi_fast_copy", "avi", "mpeg4", "aac"},
    {"_avi_fast_pcm", "avi", "mpeg4", "pcm_s16le"},
    {"_avi_fast_mp3", "avi", "mpeg4", "mp3"},
    {"_avi_h264_copy", "avi", "h264", "aac"},
    {"_avi_h264_pcm", "avi", "h264", "pcm_s16le"},
    {"_avi_h264_ac3", "avi", "h264", "ac3"},
    {"_avi_h264_mp3", "avi", "h264", "mp3"},
    {"_avi_xvid_ac3", "avi", "mpeg4", "ac3"},
    {"_avi_xvid_copy", "avi", "mpeg4", "aac"},
    {"_avi_xvid_pcm", "avi", "mpeg4", "aac"}, // its template says "-oac copy"
    {"_avi_xvid_mp3", "avi", "mpeg4", "mp3"},
    {"_avi_divx5_ac3", "avi", "mpeg4", "ac3"},
    {"_avi_divx5_copy", "avi", "mpeg4", "aac"},
    {"_avi_divx5_mp3", "avi", "mpeg4", "mp3"},
    {"_mkv_h264_aac", "matroska", "h264", "aac"},
    {"_mkv_h264_mp3", "matroska", "h264", "mp3"},
    {"_mkv_fast_aac", "matroska", "mpeg4", "aac"},
    {"_mkv_fast_mp3", "matroska", "mpeg4", "mp3"},
    {"_mkv_xvid_aac", "matroska", "mpeg4", "aac"},
    {"_mkv_xvid_ac3", "matroska", "mpeg4", "ac3"},
    {"_mkv_xvid_mp3", "matroska", "mpeg4", "mp3"},
    {"_m4v_h264_aac", "mp4", "h264", "aac"},
    {"_m4v_h264_ac3", "mp4", "h264", "ac3"},
    {"_m4v_fast_ac3", "mp4", "mpeg4", "ac3"},
    {"_m4v_xvid_ac3", "mp4", "mpeg4", "ac3"},
};

// Linear search over kExpected. It returns a pointer into the static array, or nullptr when the
// table has a code that the test does not know.
const Expectation* expectationFor(const std::string& code)
{
    for (const Expectation& e : kExpected)
        if (code == e.code) return &e;
    return nullptr;
}

// One encoder line of the table: its code, its command template, and the extension given to the
// output file.
struct Row {
    std::string code;
    std::string templ;
    std::string extension;
};

// The table is read again on each call. If the file cannot be opened, getline fails at once and
// the result is empty, which the size assertion of the first test catches.
std::vector<Row> encoderRows()
{
    std::vector<Row> rows;
    std::ifstream in(KESTROVA_FORMAT_TABLE);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' carry no row.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::size_t start = 0;
        // Tab splitting: "a\tb\tc\td" gives four columns, and a trailing tab adds an empty fifth.
        // On the last piece, find returns npos and substr takes the rest of the line.
        for (;;) {
            std::size_t tab = line.find('\t', start);
            cols.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // Only lines with exactly four columns whose second column is "mencoder" are kept, leaving
        // out the custom row. File order and repeated codes are kept.
        if (cols.size() == 4 && cols[1] == "mencoder" && cols[0] != "mencoder_custom")
            rows.push_back({cols[0], cols[2], cols[3]});
    }
    return rows;
}

// Scanning resumes after the inserted text, so a replacement that contains `from` is not replaced
// again. For example, ("$vbr/$vbr", "$vbr", "800") gives "800/800".
std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

// The command line as the program composes it for a one-pass conversion.
std::vector<std::string> commandFor(const Row& row, const std::string& input,
                                    const std::string& output)
{
    // Each placeholder gets a fixed value, so every row runs with the same settings; "$vm1:" is
    // dropped outright.
    std::string t = row.templ;
    t = replaceAll(t, "$vm1:", "");
    t = replaceAll(t, "$vbr", "800");
    t = replaceAll(t, "$abr", "128");
    t = replaceAll(t, "$ac", "2");
    t = replaceAll(t, "$vol", "5");
    // The input file name goes first, ahead of every option, and the output follows "-o" at the
    // end.
    std::vector<std::string> args{input};
    // Stream-copy rows get no scale filter, which is why verdict expects the source's 640x360
    // frame for them.
    const bool copiesVideo = t.find("-ovc copy") != std::string::npos;
    if (!copiesVideo) {
        args.push_back("-vf");
        // Templates that name vcodec=h263 are scaled to 176x144; every other encoding row is
        // scaled to 320x240.
        args.push_back(t.find("vcodec=h263") != std::string::npos ? "scale=176:144"
                                                                  : "scale=320:240");
    }
    // The template's words follow the scale filter, in their own order.
    for (const std::string& w : splitBlanks(t))
        args.push_back(w);
    args.push_back("-o");
    args.push_back(output);
    return args;
}

// The result of one row: where it read and wrote, how the encoder process ended, and what ffprobe
// found. media stays default-constructed when no file was written.
struct Outcome {
    Row row;
    std::string input;
    std::string output;
    ProcessResult run;
    MediaInfo media;
    bool outputExists = false;
};

// Converts every row, two at a time.
std::vector<Outcome> convertAll(const std::vector<Row>& rows, const std::string& input,
                                const std::string& outDir)
{
    // Preallocated so that each worker writes only the slot of the index it drew. No lock is
    // needed, and the results come back in row order.
    std::vector<Outcome> outcomes(rows.size());
    // Shared counter: each post-increment hands out an index exactly once, whichever thread takes
    // it.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // i is assigned in the condition before any use. Each thread stops at its first index past
        // the end, so the counter ends up to two beyond rows.size().
        for (std::size_t i; (i = next++) < rows.size();) {
            Outcome& o = outcomes[i];
            o.row = rows[i];
            o.input = input;
            // The index prefix keeps names distinct when a code has several rows. For example, row
            // 7 with code xvid_copy and extension avi writes "7_xvid_copy.avi".
            o.output =
                outDir + "/" + std::to_string(i) + "_" + rows[i].code + "." + rows[i].extension;
            o.run = runProcess(g_encoder, commandFor(o.row, o.input, o.output));
            o.outputExists = fileExists(o.output);
            // Probing happens only when a file exists; otherwise the default MediaInfo is kept.
            if (o.outputExists) o.media = probeMedia(o.output);
        }
    };
    // Both threads are joined before returning, so every outcome has been filled.
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    return outcomes;
}

std::string tail(const std::string& text, std::size_t n)
{
    // Keeps the last n characters. With 5000 characters and n = 3000 it returns characters 2000 to
    // 4999; shorter text is returned whole.
    return text.size() <= n ? text : text.substr(text.size() - n);
}

// Checks one outcome against its expectation; returns what is wrong ("" when right). From a
// source without sound (`silent`), an output has no sound either, but for the PSP, which
// needs a silent track; audio alone cannot be made.
std::string verdict(const Outcome& o, bool silent)
{
    const Expectation* e = expectationFor(o.row.code);
    if (!e) return "no expectation for this row in the test";
    const bool audioOnly = std::string(e->video) == "-";
    // Two cases must end in refusal: rows marked kRefused, and audio-only rows run from a silent
    // source.
    if (std::string(e->container) == kRefused || (silent && audioOnly)) {
        const std::string message =
            std::string(e->container) == kRefused ? e->video : "The source has no sound";
        std::string wrong;
        // A refusal needs a nonzero exit, the message somewhere in the output, and no file. Each
        // missing part adds its own note, so the result is "" only when all three hold.
        if (o.run.exitCode == 0) wrong += "exit status 0; ";
        if (o.run.output.find(message) == std::string::npos)
            wrong += "message \"" + message + "\" missing; ";
        if (o.outputExists) wrong += "an output file was written; ";
        return wrong;
    }
    std::string wrong;
    // A nonzero exit is noted, but checking goes on so that the report also shows what the file
    // holds.
    if (o.run.exitCode != 0) wrong += "exit status " + std::to_string(o.run.exitCode) + "; ";
    // Without a readable file there is nothing to compare field by field.
    if (!o.media.readable) return wrong + "no readable output";
    // Appends "what got (want want); ", so several mismatches of one row show up together.
    auto check = [&](const char* what, const std::string& got, const std::string& want) {
        if (got != want) wrong += std::string(what) + " " + got + " (want " + want + "); ";
    };
    check("container", o.media.container, e->container);
    // An absent stream reads as an empty codec and is written as "-" to match the table's
    // notation.
    check("video", o.media.videoCodec.empty() ? "-" : o.media.videoCodec, e->video);
    // From a source with sound, the table's audio is expected. From a silent one, "psp" expects
    // "aac" and every other container expects "-". For example, silent h264_psp wants aac, and
    // silent h264_ipod wants none.
    const std::string audio = !silent || std::string(e->audio) == "-" ? e->audio
                              : o.media.container == "psp"            ? "aac"
                                                                      : "-";
    check("audio", o.media.audioCodec.empty() ? "-" : o.media.audioCodec, audio);
    // Audio-only rows have no frame to measure.
    if (std::string(e->video) != "-") {
        const bool copied = o.row.templ.find("-ovc copy") != std::string::npos;
        const std::string size =
            std::to_string(o.media.width) + "x" + std::to_string(o.media.height);
        check("size", size, copied ? "640x360" : "320x240");
    }
    // Outputs shorter than two seconds are reported.
    if (o.media.duration < 2.0) wrong += "duration " + std::to_string(o.media.duration) + "; ";
    // The sound as long as the picture, where the container tells both.
    if (o.media.videoDuration > 0 && o.media.audioDuration > 0 &&
        std::abs(o.media.videoDuration - o.media.audioDuration) > 0.25)
        wrong += "picture " + std::to_string(o.media.videoDuration) + " s, sound " +
                 std::to_string(o.media.audioDuration) + " s; ";
    return wrong;
}

// Shared fixture: the clips are made once for the whole suite, used by every test, and removed
// after the last one.
class FormatTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_fx = makeFixtures(false); }
    static void TearDownTestSuite() { removeTree(s_fx.dir); }
    static Fixtures s_fx;
};
Fixtures FormatTable::s_fx;

TEST_F(FormatTable, EveryEncoderRowHasAnExpectation)
{
    const std::vector<Row> rows = encoderRows();
    // At least 131 rows must be read. An empty or truncated table would otherwise pass the loop
    // below without checking anything.
    ASSERT_GE(rows.size(), 131u);
    for (const Row& r : rows)
        EXPECT_NE(expectationFor(r.code), nullptr) << r.code;
}

TEST_F(FormatTable, EveryRowConvertsAsItsTemplateAsks)
{
    ASSERT_FALSE(s_fx.dir.empty()) << "the test clips could not be made";
    const std::string outDir = s_fx.dir + "/table";
    std::filesystem::create_directory(outDir);
    // Rows are converted two at a time, and each outcome is judged against an H.264/AAC source
    // with sound.
    for (const Outcome& o : convertAll(encoderRows(), s_fx.h264Clip, outDir)) {
        const std::string wrong = verdict(o, false);
        EXPECT_EQ(wrong, "") << o.row.code << "\n--- encoder output (end) ---\n"
                             << tail(o.run.output, 3000);
    }
    // Nothing but the outputs is left in the folder: no intermediate files.
    for (const std::string& name : listDir(outDir)) {
        // A file counts as an output only if some row's "_code.ext" ends its name with something
        // in front of it, such as the index in "12_h264_ipod.mp4".
        bool isOutput = false;
        for (const Row& r : encoderRows())
            if (name.size() > r.code.size() + r.extension.size() &&
                name.ends_with("_" + r.code + "." + r.extension))
                isOutput = true;
        EXPECT_TRUE(isOutput) << "stray file " << name;
    }
}

// A camera or screen clip without sound through one row of each container and way of making
// the sound: outputs without sound, but for the PSP's silent track; audio alone is refused.
TEST_F(FormatTable, SilentSourcesConvertWithEveryContainer)
{
    ASSERT_FALSE(s_fx.dir.empty()) << "the test clips could not be made";
    const std::string outDir = s_fx.dir + "/silent";
    std::filesystem::create_directory(outDir);
    // One row for each container and kind of sound handling that the silent check covers.
    const std::vector<std::string> codes = {
        "h264_ipod",     "h264_mp3_avi", "h264_psp",      "h264_5.1",  "mkv_h264_lv41h",
        "3gp1_aac",      "3gp2_aac",     "xvid_copy",     "xvid_mp2",  "mjpeg_mov",
        "mpeg2_mp2",     "mpeg2_copy",   "mpeg1_rockbox", "wmv_wma",   "flv_mp3",
        "copy_avi",      "copy_mp4",     "copy_aac_mp4",  "audio_mp3", "_avi_h264_ac3",
        "_m4v_h264_ac3", "amv_mp2"};
    const std::vector<Row> all = encoderRows(); // a code may have several rows: the first
    std::vector<Row> rows;
    for (const std::string& code : codes)
        for (const Row& r : all)
            if (r.code == code) {
                rows.push_back(r);
                break;
            }
    // Every listed code must exist in the table; otherwise the comparison would silently cover
    // fewer rows.
    ASSERT_EQ(rows.size(), codes.size());
    for (const Outcome& o : convertAll(rows, s_fx.silentClip, outDir))
        EXPECT_EQ(verdict(o, true), "") << o.row.code << "\n--- encoder output (end) ---\n"
                                        << tail(o.run.output, 3000);
}

// The copy row into an MPEG program stream works for an MPEG-2/MP2 source (the engine copies
// both streams itself).
TEST_F(FormatTable, CopyIntoMpegProgramStreamKeepsAnMpeg2Source)
{
    ASSERT_FALSE(s_fx.dir.empty());
    for (const Row& r : encoderRows()) {
        // Only the first copy_mpg row is run; the return below ends the test there.
        if (r.code != "copy_mpg") continue;
        // The file name contains a space, so the path is passed as a single argument.
        const std::string out = s_fx.dir + "/copy of mpeg2.mpg";
        ProcessResult run = runProcess(g_encoder, commandFor(r, s_fx.mpeg2Clip, out));
        EXPECT_EQ(run.exitCode, 0) << tail(run.output, 3000);
        MediaInfo m = probeMedia(out);
        EXPECT_EQ(m.container, "mpeg");
        EXPECT_EQ(m.videoCodec, "mpeg2video");
        EXPECT_EQ(m.audioCodec, "mp2");
        // A copy keeps the source's 640-pixel width, since no scale filter is added.
        EXPECT_EQ(m.width, 640);
        return;
    }
    FAIL() << "copy_mpg is not in the table";
}

// Listing mode runs without gtest, so it makes and removes its own clips. It returns 1 when the
// clips fail or any row differs, and 0 otherwise.
int printTable(bool silent)
{
    Fixtures fx = makeFixtures(false);
    if (fx.dir.empty()) {
        std::fprintf(stderr, "the test clips could not be made (is ffmpeg installed?)\n");
        return 1;
    }
    const std::string outDir = fx.dir + "/table";
    std::filesystem::create_directory(outDir);
    // The header's column widths match the row format below, so the columns line up.
    std::printf("%-26s %-8s %-9s %-11s %-10s %-9s %8s %6s  %s\n", "code", "status", "container",
                "video", "audio", "frame", "KiB", "secs", "problem");
    int bad = 0;
    for (const Outcome& o :
         convertAll(encoderRows(), silent ? fx.silentClip : fx.h264Clip, outDir)) {
        const std::string wrong = verdict(o, silent);
        const Expectation* e = expectationFor(o.row.code);
        const bool refused = e && std::string(e->container) == kRefused;
        // A row that is refused as expected prints "refused", not "ok"; any difference prints
        // "FAIL" and counts toward the exit status.
        std::string status = wrong.empty() ? (refused ? "refused" : "ok") : "FAIL";
        if (!wrong.empty()) ++bad;
        std::string size =
            o.media.width ? std::to_string(o.media.width) + "x" + std::to_string(o.media.height)
                          : "-";
        // Sizes are rounded up to whole KiB: 1 byte shows 1, 1024 shows 1, 1025 shows 2, and a
        // missing file shows 0.
        const long long bytes = o.outputExists ? fileSize(o.output) : 0;
        std::printf("%-26s %-8s %-9s %-11s %-10s %-9s %8lld %6.2f  %s\n", o.row.code.c_str(),
                    status.c_str(), o.media.readable ? o.media.container.c_str() : "-",
                    o.media.videoCodec.empty() ? "-" : o.media.videoCodec.c_str(),
                    o.media.audioCodec.empty() ? "-" : o.media.audioCodec.c_str(), size.c_str(),
                    (bytes + 1023) / 1024, o.run.seconds, wrong.c_str());
    }
    removeTree(fx.dir);
    std::printf("%d row(s) not as expected\n", bad);
    return bad == 0 ? 0 : 1;
}

// The encoder as the program runs it: "mencoder3.exe" written into an engine folder by the
// kx401 pack.
std::string engineFolderEncoder()
{
    // mkdtemp replaces the X's in place, so `folder` then names the created directory.
    char folder[] = "/tmp/kestrova-engines-XXXXXX";
    if (!::mkdtemp(folder)) return {};
    void* pack = ::dlopen(KESTROVA_PACK401, RTLD_NOW | RTLD_LOCAL);
    using Extract = const char* (*)(const char*);
    // The pack's entry point takes the destination folder with a trailing slash; any non-null
    // return counts as written.
    const auto extract = pack ? reinterpret_cast<Extract>(::dlsym(pack, "Extract401")) : nullptr;
    const std::string destination = std::string(folder) + "/";
    const bool written = extract && extract(destination.c_str()) != nullptr;
    // The pack is closed once extraction is over; the files it wrote remain.
    if (pack) ::dlclose(pack);
    // An empty result makes main stop with status 1.
    if (!written) return {};
    // The captureless lambda, as atexit requires, finds the folder through g_encoder. It therefore
    // depends on main storing this return value there.
    std::atexit([] { removeTree(std::filesystem::path(g_encoder).parent_path().string()); });
    return destination + "mencoder3.exe";
}

} // namespace

int main(int argc, char** argv)
{
    // The encoder is extracted before the flags are read, so both the listing and the test runs
    // need the pack.
    g_encoder = engineFolderEncoder();
    if (g_encoder.empty()) {
        std::fprintf(stderr, "the kx401 pack could not write its engines\n");
        return 1;
    }
    bool listing = false, silent = false;
    // Either flag is recognised anywhere on the command line.
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::string(argv[i]) == "--format-table";
        silent = silent || std::string(argv[i]) == "--silent";
    }
    // Listing mode returns before gtest is initialised, so no test runs.
    if (listing) return printTable(silent);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
