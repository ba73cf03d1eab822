// How command lines are read and turned into engine and FFmpeg command lines (no media).

#include "EncoderPlan.h"
#include "EncoderArgs.h"
#include "EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova::encoder;
using kestrova::encoder::test::splitBlanks;

namespace {

// Splits a whole command string at blanks through the shared test helper. An argument that has to
// hold a blank, such as the disc folder in the disc test, cannot be written this way and is pushed
// into the vector by hand instead.
std::vector<std::string> words(const std::string& text)
{
    return splitBlanks(text);
}

// Rebuilds one line from the arguments with a single blank between them, so expectations can be
// written as plain text. Argument boundaries are lost: one argument "-o x" and the two arguments
// "-o" and "x" join the same way. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

// Matches the sequence only as whole arguments, because both the line and the sequence are padded
// with one blank. So "-c:a aac" is found in "... -c:a aac -b:a ..." but not in "-c:a aac_x".
// Checks that call find on joined() directly match any substring instead. That is why some
// expected strings end in a blank or in the next option.
bool contains(const std::vector<std::string>& args, const std::string& sequence)
{
    return (" " + joined(args) + " ").find(" " + sequence + " ") != std::string::npos;
}

// A source with sound, H.264 video and AAC at 96000, not marked as a regular file. Plans made from
// it therefore leave decoderArgs empty, as the last check of the file-source test shows. The 96000
// comes back as "-b:a 96k" when a copied sound is turned into AC-3 for a DVD stream.
SourceInfo h264Aac(int channels = 2)
{
    return SourceInfo::basic(true, "h264", "aac", channels, 96000);
}

// Options the program adds around a template reach the engine as they were, in order.
const std::string kAround =
    "-vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 /v/in.mkv -ss 12.5 -endpos 580 -ofps 25 "
    "-vf harddup,scale=320:184, TEMPLATE -aspect 1.7778 -aid 1 -forcedsubsonly -sid 990 "
    "-noautosub -subcc 1 -subfont-autoscale 3 -subfont-text-scale 2 -spuaa 4 -font "
    "/e/mplayer/subfont.ttf -o /out/clip.EXT";

// find takes the first "TEMPLATE" and then the first "EXT". Because the template goes in first, an
// "EXT" inside a template would be replaced instead of the one in the output name. The lengths 8
// and 3 are the lengths of the two markers, and both markers must be present.
std::vector<std::string> around(const std::string& templ, const std::string& ext)
{
    std::string s = kAround;
    s.replace(s.find("TEMPLATE"), 8, templ);
    s.replace(s.find("EXT"), 3, ext);
    return words(s);
}

// Whether the word after an option is its value depends on the option, not on a leading dash.
// "-delay -0.5" takes "-0.5" as its value, but "-subcc" takes nothing, so the following
// "-subfont-autoscale 3" stays a separate option. toArgv must give back every word unchanged and
// in the same order.
TEST(EncoderArgs, OptionsValuesAndInputsAreToldApart)
{
    ArgList a = ArgList::parse(words(
        "-nosound dvd://3 -dvd-device /media/DISC -delay -0.5 -subcc -subfont-autoscale 3 -o x"));
    EXPECT_EQ(a.firstInput(), "dvd://3");
    EXPECT_EQ(a.last("delay"), "-0.5");
    EXPECT_EQ(a.last("dvd-device"), "/media/DISC");
    EXPECT_TRUE(a.has("subcc"));
    EXPECT_EQ(a.last("subfont-autoscale"), "3");
    EXPECT_EQ(joined(a.toArgv()),
              "-nosound dvd://3 -dvd-device /media/DISC -delay -0.5 -subcc -subfont-autoscale 3 "
              "-o x");
    // Here the value after "-o" begins with a dash and holds a blank, and it is still read as the
    // output name; the input follows it.
    EXPECT_EQ(ArgList::parse({"-o", "-dash name.mp4", "in.mp4"}).last("o"), "-dash name.mp4");
}

TEST(EncoderPlan, RoutesFollowWhatTheEngineCanEncode)
{
    // Each row gives the route the plan must take and the word sequences FFmpeg's command must
    // hold. The channel count defaults to 2 and is raised only in the mix-down row.
    struct Case {
        const char* what;
        std::string templ;
        const char* ext;
        Route route;
        std::vector<std::string> ffmpegHas; // sequences FFmpeg must get
        int sourceChannels = 2;
    };
    // Piped rows are audio work handed to FFmpeg: faac, lavc ac3 or mp2, pcm, and copies into mp4
    // or a DVD stream. Direct rows are mp3lame, wmav2 through lavc, and no sound; there the engine
    // writes the file itself and FFmpeg gets no command.
    const Case cases[] = {
        {"faac into mp4",
         "-ovc x264 -x264encopts bitrate=800 -oac faac -faacopts "
         "br=128:mpeg=4:object=2:raw -of lavf -lavfopts format=mp4",
         "mp4",
         Route::Piped,
         {"-c:a aac -b:a 128k", "-f mp4", "-c:v copy"}},
        {"mkv is matroska",
         "-ovc x264 -x264encopts bitrate=800 -oac faac -faacopts br=96 "
         "-of lavf -lavfopts format=mkv",
         "mkv",
         Route::Piped,
         {"-b:a 96k -f matroska"}},
        {"ac3 into avi keeps the fourcc and makes H.264 Annex B",
         "-channels 6 -ovc x264 -x264encopts bitrate=800 -ffourcc XVID -oac lavc -lavcopts "
         "acodec=ac3:abitrate=192 -af channels=2",
         "avi",
         Route::Piped,
         {"-bsf:v h264_mp4toannexb", "-tag:v XVID", "-c:a ac3 -b:a 192k", "-f avi"}},
        {"mp2 with six channels is mixed down",
         "-channels 6 -ovc lavc -oac lavc -lavcopts "
         "vcodec=mpeg4:vbitrate=800:acodec=mp2:br=128",
         "avi",
         Route::Piped,
         {"-c:a mp2 -b:a 128k -ac 2"},
         6},
        {"pcm as big-endian into mov",
         "-ovc lavc -oac pcm -format s16be -lavcopts "
         "vcodec=mjpeg -ffourcc mjpa -of lavf -lavfopts "
         "format=mov,i_certify_that_my_video_stream_does_not_use_b_frames",
         "mov",
         Route::Piped,
         {"-tag:v mjpa", "-c:a pcm_s16be", "-f mov"}},
        {"copy of AAC into a DVD stream becomes AC-3",
         "-channels 6 -af channels=2 -of mpeg -mpegopts format=dvd:tsaf -ovc lavc -oac copy "
         "-lavcopts vcodec=mpeg2video",
         "mpg",
         Route::Piped,
         {"-c:a ac3 -b:a 96k", "-f dvd"}},
        {"copy into mp4 without -of",
         "-ovc xvid -xvidencopts bitrate=800 -oac copy -af "
         "channels=2 -lavfopts format=mp4",
         "mp4",
         Route::Piped,
         {"-c:a aac", "-f mp4"}},
        {"mp3lame stays with the engine",
         "-ovc lavc -oac mp3lame -lameopts br=128 -lavcopts "
         "vcodec=mpeg4",
         "avi",
         Route::Direct,
         {}},
        {"wmav2 stays with the engine",
         "-ovc lavc -oac lavc -lavcopts "
         "vcodec=wmv2:acodec=wmav2:abitrate=128 -of lavf "
         "-lavfopts format=asf",
         "wmv",
         Route::Direct,
         {}},
        {"no sound", "-ovc lavc -nosound -lavcopts vcodec=mpeg4", "avi", Route::Direct, {}},
    };
    for (const Case& c : cases) {
        // Names the case in every failure message inside the loop.
        SCOPED_TRACE(c.what);
        const std::vector<std::string> args = around(c.templ, c.ext);
        // The route check is an ASSERT, so the later checks, which differ by route, are skipped
        // once the route is wrong. The refusal text is printed to explain a plan that was refused.
        Plan p = makePlan(args, h264Aac(c.sourceChannels));
        ASSERT_EQ(p.route, c.route) << p.refusal;
        // Both routes report the path given after -o as the output, even though on the piped route
        // the engine itself writes somewhere else.
        EXPECT_EQ(p.output, std::string("/out/clip.") + c.ext);
        for (const std::string& s : c.ffmpegHas)
            EXPECT_TRUE(contains(p.ffmpegArgs, s)) << s << " in " << joined(p.ffmpegArgs);
        // What the program added around the template is passed on untouched and in order.
        const std::string before = "-vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 /v/in.mkv -ss "
                                   "12.5 -endpos 580 -ofps 25 -vf harddup,scale=320:184,";
        const std::string after = "-aspect 1.7778 -aid 1 -forcedsubsonly -sid 990 -noautosub "
                                  "-subcc 1 -subfont-autoscale 3 -subfont-text-scale 2 -spuaa 4 "
                                  "-font /e/mplayer/subfont.ttf";
        // rfind with a start position of 0 returns 0 only when the line begins with before, so
        // this is a prefix test.
        EXPECT_EQ(joined(p.engineArgs).rfind(before, 0), 0u) << joined(p.engineArgs);
        EXPECT_TRUE(contains(p.engineArgs, after)) << joined(p.engineArgs);
        // On the piped route the engine encodes only the picture. It writes PCM sound in Matroska
        // to file descriptor 3, and FFmpeg writes the final sound and container.
        if (c.route == Route::Piped) {
            EXPECT_TRUE(contains(p.engineArgs, "-oac pcm"));
            EXPECT_TRUE(
                contains(p.engineArgs, "-of lavf -lavfopts format=matroska -o /proc/self/fd/3"));
            // Options that only concern the final file, or an audio encoder the engine no longer
            // runs, must be gone from the engine's line. So must the real output path.
            for (const char* gone : {"-faacopts", "-ffourcc", "-mpegopts", "-format", "-o /out"})
                EXPECT_FALSE(joined(p.engineArgs).find(gone) != std::string::npos) << gone;
            // FFmpeg's last word is the real output with a "file:" prefix, so FFmpeg reads it as a
            // plain file path.
            EXPECT_EQ(p.ffmpegArgs.back(), std::string("file:/out/clip.") + c.ext);
        } else {
            // Direct plans leave ffmpegArgs empty and keep the real output path as the engine's
            // last word.
            EXPECT_TRUE(p.ffmpegArgs.empty());
            EXPECT_EQ(p.engineArgs.back(), std::string("/out/clip.") + c.ext);
        }
    }
}

// Old lavc options are rewritten into the forms the newer library takes. trell stays as it is; cbp
// and mv0 become mpv_flags inside a single "o"; lmin and lmax move into that "o" on the lambda
// scale; and br next to acodec becomes abitrate.
TEST(EncoderPlan, OutdatedLavcOptionsAreMended)
{
    // The {} source has no size, rate or streams. lmin=1 becomes 118 (1 × 118), and mpeg2video
    // gets its BT.709 tags in the same "o". vqmin and dc pass through after the "o". The audio's
    // second -lavcopts stays separate, with br=192 renamed abitrate=192.
    Plan p = makePlan(around("-of mpeg -mpegopts format=dvd:tsaf -ovc lavc -oac twolame "
                             "-twolameopts br=128 -lavcopts "
                             "vcodec=mpeg2video:trell:cbp:mv0:vqmin=1:lmin=1:dc=10 -lavcopts "
                             "acodec=mp2:br=192",
                             "mpg"),
                      {});
    // One "o" (the engine passes only the last one on), with the colour tags.
    EXPECT_TRUE(contains(p.engineArgs,
                         "-lavcopts vcodec=mpeg2video:trell:o=mpv_flags=+cbp_rd+mv0,lmin=118,"
                         "color_primaries=bt709,color_trc=bt709,colorspace=bt709,color_range=tv:"
                         "vqmin=1:dc=10 -lavcopts acodec=mp2:abitrate=192"))
        << joined(p.engineArgs);
    // MPEG-4's level joins the same "o".
    SourceInfo source = h264Aac();
    // The source size is needed to choose an MPEG-4 level for the plan below.
    source.width = 640;
    source.height = 360;
    p = makePlan(
        around("-ovc lavc -oac mp3lame -lavcopts vcodec=mpeg4:mv0:lmax=31:vbitrate=800", "avi"),
        source);
    // lmax=31 becomes 3658 (31 × 118), and level=4 joins the flags in the same "o". vratetol=400
    // is added after the command's vbitrate=800, as half of it.
    EXPECT_TRUE(contains(p.engineArgs, "-lavcopts vcodec=mpeg4:o=mpv_flags=+mv0,lmax=3658,level=4:"
                                       "vbitrate=800:vratetol=400"))
        << joined(p.engineArgs);
}

// The engine's lavf muxer (used for the pipe) crashes on x264 video without global headers.
// x264 says its picture is BT.709 standard range, unless the command says otherwise.
TEST(EncoderPlan, X264IntoLavfGetsGlobalHeadersAndColourTags)
{
    // Each row gives the exact x264encopts the engine must get. Colour tags are appended after the
    // command's own options. global_header is added only where lavf carries the picture: mp4, mkv,
    // or faac into avi, which is piped.
    struct Case {
        std::string templ;
        const char* ext;
        const char* x264;
    };
    // In the fourth row, an existing global_header keeps its place and is not added again. In the
    // last row the command already sets colorprim, so no tags are added; " -oac" proves that
    // nothing follows.
    const Case cases[] = {
        {"-ovc x264 -x264encopts bitrate=800 -oac faac -of lavf -lavfopts format=mp4", "mp4",
         "bitrate=800:colorprim=bt709:transfer=bt709:colormatrix=bt709:global_header"},
        {"-ovc x264 -x264encopts bitrate=800 -oac mp3lame -of lavf -lavfopts format=mkv", "mkv",
         "bitrate=800:colorprim=bt709:transfer=bt709:colormatrix=bt709:global_header"},
        {"-ovc x264 -x264encopts bitrate=800 -oac mp3lame", "avi",
         "bitrate=800:colorprim=bt709:transfer=bt709:colormatrix=bt709"},
        {"-ovc x264 -x264encopts global_header:bitrate=800 -oac faac", "avi",
         "global_header:bitrate=800:colorprim=bt709:transfer=bt709:colormatrix=bt709"},
        {"-ovc x264 -x264encopts bitrate=800:colorprim=bt470bg -oac mp3lame", "avi",
         "bitrate=800:colorprim=bt470bg -oac"},
    };
    for (const Case& c : cases) {
        Plan p = makePlan(around(c.templ, c.ext), h264Aac());
        // contains needs whole words, so the option list must end exactly where the row says.
        EXPECT_TRUE(contains(p.engineArgs, std::string("-x264encopts ") + c.x264))
            << joined(p.engineArgs);
    }
}

TEST(EncoderPlan, ImpossibleConversionsAreRefused)
{
    struct Case {
        std::string templ;
        const char* ext;
        SourceInfo source;
        const char* message;
    };
    // Each row names the exact refusal message. The cases are missing AMR encoders, H.264 video
    // copied into MPEG-PS, and an audio-only output from a source that has no sound.
    const Case cases[] = {
        {"-ovc lavc -oac lavc -lavcopts vcodec=h263:acodec=libamr_nb:abitrate=12200", "3gp",
         h264Aac(), "No AMR-NB audio encoder is available on this system"},
        {"-ovc lavc -oac lavc -lavcopts vcodec=mpeg4:acodec=libamr_wb", "3gp", h264Aac(),
         "No AMR-WB audio encoder is available on this system"},
        {"-channels 6 -af channels=2 -of mpeg -ovc copy -oac copy", "mpg", h264Aac(),
         "MPEG-PS cannot hold h264 video: choose a format that re-encodes the video"},
        {"-ovc copy -oac mp3lame -lameopts br=128 -of rawaudio", "mp3",
         SourceInfo::basic(false, "h264", "", 0, 0),
         "The source has no sound: no audio file can be made of it"},
    };
    for (const Case& c : cases) {
        Plan p = makePlan(around(c.templ, c.ext), c.source);
        EXPECT_EQ(p.route, Route::Refuse);
        EXPECT_EQ(p.refusal, c.message);
    }
    // The same copy of an MPEG-2 source with MP2 sound is the engine's own work.
    Plan ok = makePlan(around("-of mpeg -ovc copy -oac copy", "mpg"),
                       SourceInfo::basic(true, "mpeg2video", "mp2", 2, 128000));
    EXPECT_EQ(ok.route, Route::Direct);
}

TEST(EncoderPlan, FirstPassOnlyEncodesTheVideo)
{
    // With pass=1 the sound is dropped: -oac faac and its faacopts disappear, -nosound is placed
    // just before the output, and the passlogfile stays. The plan is Direct even though faac into
    // mp4 would otherwise be piped.
    Plan p = makePlan(around("-ovc x264 -x264encopts pass=1:turbo=2:bitrate=800 -oac faac "
                             "-faacopts br=128 -of lavf -lavfopts format=mp4 -af channels=2 "
                             "-passlogfile /e/temp/clip.txt",
                             "mp4"),
                      {});
    EXPECT_TRUE(p.firstPass);
    EXPECT_EQ(p.route, Route::Direct);
    EXPECT_TRUE(contains(p.engineArgs, "-passlogfile /e/temp/clip.txt"));
    EXPECT_TRUE(contains(p.engineArgs, "-nosound -o /out/clip.mp4"));
    EXPECT_FALSE(contains(p.engineArgs, "-oac faac"));
    EXPECT_EQ(joined(p.engineArgs).find("faacopts"), std::string::npos);
}

// A file source is read through FFmpeg, which hands the engine the streams the command chose,
// upright, deinterlaced where interlaced, at one rate, from the starting point on.
TEST(EncoderPlan, FileSourcesAreReadThroughTheDecoder)
{
    // A probed regular file with 6 AAC channels at 96000, two audio streams (AAC and AC-3), a
    // subtitle stream and a second picture stream. The ids 0x100–0x102 act as MPEG-TS PIDs in the
    // "-aid 258" row. The chapters run 0–60, 60–125.5 and 125.5–300 s.
    const auto file = [](const std::string& format, const std::string& rate,
                         const std::string& average) {
        SourceInfo s = SourceInfo::basic(true, "h264", "aac", 6, 96000);
        s.regularFile = true;
        s.formatName = format;
        s.baseRate = rate;
        s.averageRate = average;
        s.streams = {{0, "video", "h264", 0x100, false, {}},
                     {1, "audio", "aac", 0x101, false, {}},
                     {2, "audio", "ac3", 0x102, false, {}},
                     {3, "subtitle", "subrip", -1, false, {}},
                     {4, "video", "mjpeg", -1, true, {}}};
        s.chapterStarts = {0, 60, 125.5};
        s.chapterEnds = {60, 125.5, 300};
        return s;
    };
    // Changes the codec in the source summary and in stream 1 together, so the plan sees MP3 in
    // both places.
    const auto withMp3 = [](SourceInfo s) {
        s.audioCodec = s.streams[1].codec = "mp3";
        return s;
    };
    const std::string x264Aac = "-ovc x264 -x264encopts bitrate=800 -oac faac -faacopts br=128 "
                                "-of lavf -lavfopts format=mp4";
    // decoderHas entries are searched as substrings of the joined line. Each entry may span
    // several arguments but must appear in exactly that order. The engine lists are checked the
    // same way.
    struct Case {
        const char* what;
        std::string command;
        SourceInfo source;
        std::vector<std::string> decoderHas; // sequences, in order within each
        std::vector<std::string> engineHas;
        std::vector<std::string> engineLacks;
    };
    // Worked rows. -ss 12.5 becomes an input seek and -endpos 580 becomes "-t 580.000". "-aid 1"
    // maps the second audio stream (0:2) in Matroska; in AVI "-aid 2" is stream index 2; in
    // MPEG-TS 258 = 0x102 is stream 2's PID. A 48/1 base rate that averages 30/1 gives fps=30/1.
    // "-chapter 2-3" starts at 60 s and lasts 300 − 60 = 240 s.
    const Case cases[] = {
        {"the usual command: time range, decoder and demuxer options, first audio",
         "-vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 /v/in.ts -ss 12.5 -endpos 580 "
         "-vf harddup,scale=320:184, " +
             x264Aac + " -channels 6 -af channels=2 -o /o/a.mp4",
         file("mpegts", "25/1", "25/1"),
         {"-ss 12.500 -i file:/v/in.ts -t 580.000",
          "-map 0:0 -vf yadif=mode=send_frame:deint=interlaced,fps=25/1:start_time=-0.01,"
          "setpts=PTS-STARTPTS -c:v rawvideo -pix_fmt yuv420p -map 0:1 -af asetpts=PTS-0/TB,"
          "aresample=async=1:min_hard_comp=100000:first_pts=0 -c:a pcm_s16le -ac 6 -sn -dn -f "
          "nut pipe:1"},
         {"-demuxer lavf", "- -vf harddup,scale=320:184,"},
         {"-vc", "-lavdopts", "-ss", "-endpos", "/v/in.ts"}},
        {"the second audio stream, and the device's rate",
         "/v/in.mkv -ofps 15 -aid 1 " + x264Aac + " -o /o/a.mp4",
         file("matroska,webm", "30/1", "30/1"),
         {"fps=15:", "-map 0:2 -af ", " -c:a pcm_s16le -ac 2"},
         {"-ofps 15"},
         {"-aid"}},
        {"AVI numbers streams by their place in the file",
         "/v/in.avi -aid 2 " + x264Aac + " -o /o/a.mp4",
         file("avi", "25/1", "25/1"),
         {"-map 0:2"},
         {},
         {}},
        {"a PID names the stream in MPEG-TS",
         "/v/in.ts -aid 258 " + x264Aac + " -o /o/a.mp4",
         file("mpegts", "25/1", "25/1"),
         {"-map 0:2"},
         {},
         {}},
        {"a variable rate becomes a standard constant rate near its average",
         "/v/in.mp4 " + x264Aac + " -o /o/a.mp4",
         file("mov,mp4,m4a,3gp,3g2,mj2", "48/1", "30/1"),
         {"fps=30/1:"},
         {},
         {}},
        {"the deinterlace option deinterlaces every frame",
         "/v/in.ts -vf mj=ox,scale=320:240 " + x264Aac + " -o /o/a.mp4",
         file("mpegts", "25/1", "25/1"),
         {"yadif=mode=send_frame:deint=all,fps=25/1"},
         {"-vf scale=320:240"},
         {"mj=ox", "yadif"}},
        {"scenes are read from the chapters",
         "/v/in.mkv -chapter 2-3 " + x264Aac + " -o /o/a.mp4",
         file("matroska,webm", "25/1", "25/1"),
         {"-ss 60.000 -i file:/v/in.mkv -t 240.000"},
         {},
         {"-chapter"}},
        {"copied sound stays as it is; external subtitles keep their times",
         "/v/in.mkv -ss 10 -ovc lavc -oac copy -lavcopts vcodec=mpeg4 -sub /v/in.srt -o "
         "/o/a.avi",
         withMp3(file("matroska,webm", "25/1", "25/1")),
         {"-map 0:1 -c:a copy"},
         {"-subdelay -10.000", "-sub /v/in.srt"},
         {}},
        {"no sound",
         "/v/in.mkv -ovc lavc -nosound -lavcopts vcodec=mpeg4 -o /o/a.avi",
         file("matroska,webm", "25/1", "25/1"),
         {"-an -sn"},
         {"-nosound"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Commands here are complete, so they are split directly rather than built through
        // around().
        const Plan p = makePlan(words(c.command), c.source);
        // A refused plan has nothing to check, so the loop stops there and prints the refusal.
        ASSERT_NE(p.route, Route::Refuse) << p.refusal;
        for (const std::string& part : c.decoderHas)
            EXPECT_TRUE(joined(p.decoderArgs).find(part) != std::string::npos)
                << part << " in " << joined(p.decoderArgs);
        for (const std::string& part : c.engineHas)
            EXPECT_TRUE(joined(p.engineArgs).find(part) != std::string::npos)
                << part << " in " << joined(p.engineArgs);
        // These are substring checks, so a forbidden word is caught even inside a longer argument.
        for (const std::string& part : c.engineLacks)
            EXPECT_EQ(joined(p.engineArgs).find(part), std::string::npos)
                << part << " in " << joined(p.engineArgs);
    }

    // Read as before: stream copies of the picture, the source's own subtitles, discs, and
    // inputs that were not probed.
    SourceInfo withSubtitles = file("matroska,webm", "25/1", "25/1");
    EXPECT_TRUE(makePlan(words("/v/in.mkv -ovc copy -oac copy -o /o/a.avi"), withSubtitles)
                    .decoderArgs.empty());
    const Plan subtitles =
        makePlan(words("/v/in.mkv -sid 0 " + x264Aac + " -o /o/a.mp4"), withSubtitles);
    EXPECT_TRUE(subtitles.decoderArgs.empty());
    EXPECT_FALSE(subtitles.notes.empty());
    EXPECT_FALSE(makePlan(words("/v/in.mkv -sid 990 " + x264Aac + " -o /o/a.mp4"), withSubtitles)
                     .decoderArgs.empty());
    EXPECT_TRUE(makePlan(words("dvd://1 -dvd-device /m/D " + x264Aac + " -o /o/a.mp4"), {})
                    .decoderArgs.empty());
    EXPECT_TRUE(
        makePlan(words("/v/in.mkv " + x264Aac + " -o /o/a.mp4"), h264Aac()).decoderArgs.empty());
}

// The constant rate is laid out from the first picture frame (a quarter of a source frame
// early), and the sound starts with it: a picture that starts behind the sound, or after a
// starting point between two frames, keeps every frame and its place against the sound.
TEST(EncoderPlan, TheRateStartsAtTheFirstPictureFrame)
{
    // The sound starts at the file's start and the picture at videoStart. Base and average rate
    // are the same, and no stream has a PID.
    const auto source = [](const char* format, double fileStart, double videoStart,
                           const char* rate) {
        SourceInfo s = SourceInfo::basic(true, "h264", "aac", 2, 128000);
        s.regularFile = true;
        s.formatName = format;
        s.baseRate = s.averageRate = rate;
        s.startTime = fileStart;
        s.streams = {{0, "video", "h264", -1, false, videoStart},
                     {1, "audio", "aac", -1, false, fileStart}};
        return s;
    };
    const std::string x264Aac = "-ovc x264 -x264encopts bitrate=800 -oac faac -of lavf "
                                "-lavfopts format=mp4 -o /o/a.mp4";
    // picture and sound are substrings of the decoder line, so a row need only give the part it
    // tests.
    struct Case {
        const char* what;
        std::string command;
        SourceInfo source;
        const char* picture; // the rate step of the decoder's picture chain
        const char* sound;   // its sound chain
    };
    // At 24000/1001 a frame lasts 0.041708 s, and a quarter of it is 0.010427 s. In the first row
    // the picture starts at 0.021, so start_time = 0.021 − 0.010427 = 0.010573 and the sound moves
    // back 0.021. In the second row the quarter is taken of the source's 1/50 s frame, not of
    // -ofps 25, which gives −0.005.
    const Case cases[] = {
        {"a film behind AAC sound: a quarter of 1/23.976 s before 0.021 s", "/v/in.mkv " + x264Aac,
         source("matroska,webm", 0, 0.021, "24000/1001"),
         "fps=24000/1001:start_time=0.010573,setpts=PTS-STARTPTS",
         "asetpts=PTS-0.021/TB,aresample=async=1:min_hard_comp=100000:first_pts=0"},
        {"a picture from the file's start", "/v/in.mp4 -ofps 25 " + x264Aac,
         source("mov,mp4,m4a,3gp,3g2,mj2", 0, 0, "50/1"), "fps=25:start_time=-0.005,",
         "asetpts=PTS-0/TB,"},
        {"MPEG-TS: times from the sound's start; the picture's first frame held one frame",
         "/v/in.ts " + x264Aac, source("mpegts", 1.4, 1.442333, "24000/1001"),
         "fps=24000/1001:start_time=-0.009802,", "asetpts=PTS-0.000625/TB,"},
        {"a broadcast whose picture starts 0.32 s after the sound: eight frames held",
         "/v/in.ts " + x264Aac, source("mpegts", 1.4, 1.721, "25/1"), "fps=25/1:start_time=-0.009,",
         "asetpts=PTS-0.001/TB,"},
        {"MPEG-TS read without its sound starts with the picture",
         "/v/in.ts -ovc lavc -nosound -lavcopts vcodec=mpeg4 -o /o/a.avi",
         source("mpegts", 1.4, 1.442333, "24000/1001"), "fps=24000/1001:start_time=-0.010427,",
         "-an"},
        {"from a starting point between two frames: the next frame", "/v/in.ts -ss 3.52 " + x264Aac,
         source("mpegts", 1.4, 1.442333, "24000/1001"), "fps=24000/1001:start_time=0.015406,",
         "asetpts=PTS-0.025833/TB,"},
        {"from a starting point before the picture starts", "/v/in.mkv -ss 0.01 " + x264Aac,
         source("matroska,webm", 0, 0.021, "24000/1001"), "fps=24000/1001:start_time=0.000573,",
         "asetpts=PTS-0.011/TB,"},
        {"a picture that starts before the file's start: sound filled in front",
         "/v/in.mp4 " + x264Aac, source("mov,mp4,m4a,3gp,3g2,mj2", 0.05, 0, "25/1"),
         "fps=25/1:start_time=-0.06,", "asetpts=PTS+0.05/TB,"},
    };
    // MPEG-TS rows count from the sound at 1.4 s. A picture 0.042333 s later is held back one
    // frame, leaving 0.000625; start_time is then 0.000625 − 0.010427 = −0.009802. At 25/1, 0.321
    // s holds eight 0.04 s frames and leaves 0.001, giving −0.009. Without sound only the quarter
    // frame remains: −0.010427.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With -ss 3.52 the next frame is at 0.042333 + 84 × 0.041708 ≈ 3.545833. That is 0.025833
        // later, so start_time is 0.015406. With -ss 0.01 the picture comes 0.011 s later, giving
        // 0.000573. A picture 0.05 s before the file's start gives PTS+0.05 and −0.05 − 0.01 =
        // −0.06.
        const std::string decoder = joined(makePlan(words(c.command), c.source).decoderArgs);
        EXPECT_NE(decoder.find(c.picture), std::string::npos) << decoder;
        EXPECT_NE(decoder.find(c.sound), std::string::npos) << decoder;
    }
    // Subtitle files are timed on the source: they move with the pipe's start.
    const Plan subtitles = makePlan(words("/v/in.mkv -sub /v/in.srt " + x264Aac),
                                    source("matroska,webm", 0, 0.021, "24000/1001"));
    // The picture starts 0.021 s into this source, so the subtitle file is moved back by that
    // much.
    EXPECT_TRUE(contains(subtitles.engineArgs, "-subdelay -0.021")) << joined(subtitles.engineArgs);
}

// A crop and a scale at the head of the engine's chain are done before the pipe where FFmpeg
// does them exactly, after the deinterlacing and the rate, so that the engine gets the picture
// at its final size, and its display size, which keeps the source's shape.
TEST(EncoderPlan, TheDecoderCropsAndScalesBeforeThePipe)
{
    // A probed MPEG-TS file with MPEG-2 video and AC-3 sound, at the given size, rate, rotation
    // and sample aspect. The last row passes 0×0 for a source of unknown size.
    const auto source = [](long width, long height, const char* rate, int rotation = 0,
                           double sampleAspect = 0) {
        SourceInfo s = SourceInfo::basic(true, "mpeg2video", "ac3", 2, 192000);
        s.regularFile = true;
        s.formatName = "mpegts";
        s.baseRate = s.averageRate = rate;
        s.width = width;
        s.height = height;
        s.rotation = rotation;
        s.sampleAspect = sampleAspect;
        s.streams = {{0, "video", "mpeg2video", 0x100, false, {}},
                     {1, "audio", "ac3", 0x101, false, {}}};
        return s;
    };
    const std::string x264Aac = " -ovc x264 -x264encopts bitrate=1000 -oac faac -of lavf "
                                "-lavfopts format=mp4";
    // These are the parts every decoder chain shares: the deinterlacer, the 25/1 rate started a
    // quarter frame (0.01 s) early, and the restart of time stamps.
    const std::string yadif = "yadif=mode=send_frame:deint=interlaced,";
    const std::string tv25 = "fps=25/1:start_time=-0.01,";
    const std::string end = ",setpts=PTS-STARTPTS";
    // decoderChain is compared whole with the word after -vf. engineHas entries are substrings of
    // the engine's line.
    struct Case {
        const char* what;
        SourceInfo source;
        std::string options; // between the input and the template
        std::string decoderChain;
        std::vector<std::string> engineHas;
    };
    const Case cases[] = {
        {"1080i for a phone: deinterlaced, then made small before the pipe",
         source(1920, 1080, "25/1"),
         "-vf harddup,scale=960:544, -aspect 1.7778",
         yadif + tv25 + "scale=960:544:flags=bicubic" + end,
         {"- -vf dsize=1920:1080,harddup, ", "-aspect 1.7778"}},
        {"the borders cut and counted in the shape; the deinterlace option",
         source(1920, 1080, "25/1"),
         "-vf yadif,crop=1920:800:0:140,harddup,scale=960:400, -aspect 16:9",
         "yadif=mode=send_frame:deint=all," + tv25 +
             "crop=1920:800:0:140,scale=960:400:flags=bicubic" + end,
         {"- -vf dsize=1920:800,harddup, ", "-aspect 16:9"}},
        {"anamorphic PAL with its sides cut: the shape of its pixels carried",
         source(720, 576, "25/1", 0, 64.0 / 45),
         "-vf crop=704:576:8:0,harddup,scale=640:288,",
         yadif + tv25 + "crop=704:576:8:0,scale=640:288:flags=bicubic" + end,
         {"- -vf dsize=1001:576,harddup, "}},
        {"a crop on odd lines goes to even ones, as the engine's does",
         source(1920, 1080, "25/1"),
         "-vf crop=1920:1074:0:3,scale=960:536",
         yadif + tv25 + "crop=1920:1074:0:2,scale=960:536:flags=bicubic" + end,
         {"- -vf dsize=1920:1074 "}},
        {"4K with the border detection's crop; the whole source's aspect becomes the crop's",
         source(3840, 2160, "30/1"),
         "-vf crop=3840:1600:0:280,harddup,scale=960:400, -aspect 1.7778",
         yadif + "fps=30/1:start_time=-0.008333,crop=3840:1600:0:280,scale=960:400:flags=bicubic" +
             end,
         {"- -vf dsize=3840:1600,harddup, ", "-aspect 1.7778"}},
        {"a phone clip stored on its side: the crop is in the upright picture, centred",
         source(1920, 1080, "30/1", 90),
         "-vf crop=1080:1904,harddup,scale=360:640,",
         yadif + "fps=30/1:start_time=-0.008333,crop=1080:1904:0:8,scale=360:640:flags=bicubic" +
             end,
         {"- -vf dsize=1080:1904,harddup, "}},
        {"the command's scaler; the filters after the scale stay with the engine",
         source(1280, 720, "25/1"),
         "-vf scale=640:360,expand=640:480, -sws 9",
         yadif + tv25 + "scale=640:360:flags=lanczos" + end,
         {"- -vf dsize=1280:720,expand=640:480, ", "-sws 9"}},
        // Left to the engine as they were.
        {"a display size before the scale",
         source(1920, 1080, "25/1"),
         "-vf dsize=4/3,scale=640:480",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf dsize=4/3,scale=640:480 "}},
        {"a scale that enlarges",
         source(640, 360, "25/1"),
         "-vf harddup,scale=960:544,",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf harddup,scale=960:544, "}},
        {"a scale that keeps a side",
         source(1920, 1080, "25/1"),
         "-vf scale=960:-2",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf scale=960:-2 "}},
        {"a crop beyond the picture",
         source(1280, 720, "25/1"),
         "-vf crop=1280:720:0:8,scale=640:352",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf crop=1280:720:0:8,scale=640:352 "}},
        {"an aspect that cannot be read",
         source(1280, 720, "25/1"),
         "-vf crop=1280:640,scale=640:320 -aspect wide",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf crop=1280:640,scale=640:320 ", "-aspect wide"}},
        {"scaler options of the engine's own",
         source(1280, 720, "25/1"),
         "-vf scale=640:360 -ssf cgb=1",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf scale=640:360 -ssf"}},
        {"a source of unknown size",
         source(0, 0, "25/1"),
         "-vf harddup,scale=960:544,",
         yadif + tv25 + "setpts=PTS-STARTPTS",
         {"- -vf harddup,scale=960:544, "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The options sit between the input and the template, so each row's filters come first, as
        // in the program's commands.
        const Plan p =
            makePlan(words("/v/in.ts " + c.options + x264Aac + " -o /o/a.mp4"), c.source);
        // The picture chain is the word after the first -vf. The two asserts guard the dereference
        // that follows.
        const auto vf = std::find(p.decoderArgs.begin(), p.decoderArgs.end(), "-vf");
        ASSERT_NE(vf, p.decoderArgs.end()) << joined(p.decoderArgs);
        ASSERT_NE(vf + 1, p.decoderArgs.end());
        EXPECT_EQ(*(vf + 1), c.decoderChain);
        for (const std::string& part : c.engineHas)
            EXPECT_NE(joined(p.engineArgs).find(part), std::string::npos)
                << part << " in " << joined(p.engineArgs);
    }
}

// MEncoder's MPEG program stream muxer drops the end of the sound, and it misreads AC-3 it
// copies from the pipe: FFmpeg makes that sound and writes such files.
TEST(EncoderPlan, FfmpegWritesTheSoundOfProgramStreamsAndCopiedAc3)
{
    // An MPEG-PS file with MPEG-2 video and the given sound codec and bit rate; 0x1e0 and 0x80 are
    // the streams' ids.
    const auto source = [](const char* audio, long bitRate) {
        SourceInfo s = SourceInfo::basic(true, "mpeg2video", audio, 2, bitRate);
        s.regularFile = true;
        s.formatName = "mpeg";
        s.baseRate = s.averageRate = "25/1";
        s.streams = {{0, "video", "mpeg2video", 0x1e0, false, {}},
                     {1, "audio", audio, 0x80, false, {}}};
        return s;
    };
    struct Case {
        const char* what;
        std::string templ;
        const char* ext;
        SourceInfo source;
        Route route;
        std::vector<std::string> ffmpegHas;
        // The decoder passes sound as PCM wherever it is re-encoded, and as a copy where the
        // engine takes the copy itself.
        const char* decoderSound; // how the decoder hands on the sound
    };
    // Sound copied into an MPEG stream is encoded again as MP2 at the source's 192k. AC-3 copied
    // into AVI is encoded as AC-3 at the source's 448k. MP2 copied into AVI and MP3 into AVI stay
    // with the engine.
    const Case cases[] = {
        {"MP2 by twolame into a DVD stream",
         "-of mpeg -mpegopts format=dvd:tsaf -ovc lavc -oac twolame -twolameopts br=128 "
         "-ofps 30000/1001 -lavcopts vcodec=mpeg2video:vbitrate=800",
         "mpg",
         source("ac3", 448000),
         Route::Piped,
         {"-c:a mp2 -b:a 128k -f dvd"},
         "-c:a pcm_s16le"},
        {"MP3 by LAME into an MPEG stream",
         "-of mpeg -ovc lavc -oac mp3lame -lameopts vbr=0:cbr:aq=9:fast:br=160 -lavcopts "
         "vcodec=mpeg1video",
         "mpg",
         source("mp2", 192000),
         Route::Piped,
         {"-c:a libmp3lame -b:a 160k -f mpeg"},
         "-c:a pcm_s16le"},
        {"a copy into an MPEG stream",
         "-of mpeg -ovc lavc -oac copy -lavcopts vcodec=mpeg2video",
         "mpg",
         source("mp2", 192000),
         Route::Piped,
         {"-c:a mp2 -b:a 192k -f mpeg"},
         "-c:a pcm_s16le"},
        {"a copy of AC-3 into AVI",
         "-ovc lavc -oac copy -lavcopts vcodec=mpeg4",
         "avi",
         source("ac3", 448000),
         Route::Piped,
         {"-c:a ac3 -b:a 448k -f avi"},
         "-c:a pcm_s16le"},
        {"a copy of MP2 into AVI stays the engine's",
         "-ovc lavc -oac copy -lavcopts vcodec=mpeg4",
         "avi",
         source("mp2", 192000),
         Route::Direct,
         {},
         "-c:a copy"},
        {"MP3 into AVI stays the engine's",
         "-ovc lavc -oac mp3lame -lameopts br=128 -lavcopts vcodec=mpeg4",
         "avi",
         source("mp2", 192000),
         Route::Direct,
         {},
         "-c:a pcm_s16le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plan p =
            makePlan(words(std::string("/v/in.mpg ") + c.templ + " -o /o/a." + c.ext), c.source);
        ASSERT_EQ(p.route, c.route) << p.refusal;
        for (const std::string& part : c.ffmpegHas)
            EXPECT_TRUE(contains(p.ffmpegArgs, part)) << part << " in " << joined(p.ffmpegArgs);
        EXPECT_NE(joined(p.decoderArgs).find(c.decoderSound), std::string::npos)
            << joined(p.decoderArgs);
        // On the piped route the engine sends PCM and no longer writes the MPEG stream itself.
        if (c.route == Route::Piped) {
            EXPECT_TRUE(contains(p.engineArgs, "-oac pcm"));
            EXPECT_FALSE(contains(p.engineArgs, "-of mpeg"));
        }
    }
    // A copied picture is read and muxed by the engine itself, as before.
    EXPECT_EQ(
        makePlan(words("/v/in.mpg -of mpeg -ovc copy -oac copy -o /o/a.mpg"), source("mp2", 192000))
            .route,
        Route::Direct);
}

// FFmpeg's PSP muxer takes no file without sound: a silent source gets a silent track.
TEST(EncoderPlan, PspFilesOfSilentSourcesGetASilentTrack)
{
    // An mp4 input encoded with x264 and faac into the psp format.
    const std::string psp = "/v/in.mp4 -ovc x264 -x264encopts bitrate=500 -oac faac -faacopts "
                            "br=128 -of lavf -lavfopts format=psp -o /o/a.mp4";
    SourceInfo silent = SourceInfo::basic(false, "h264", "", 0, 0);
    const Plan p = makePlan(words(psp), silent);
    ASSERT_EQ(p.route, Route::Piped);
    // The silent track is a second input from lavfi's anullsrc. The picture comes from the pipe
    // ("0:v?", allowed to be missing) and the sound from input 1. -shortest ends the file with the
    // picture, because anullsrc does not end.
    EXPECT_TRUE(contains(p.ffmpegArgs, "-i pipe:3 -f lavfi -i anullsrc=r=48000:cl=stereo -map "
                                       "0:v? -map 1:a -c:v copy"))
        << joined(p.ffmpegArgs);
    EXPECT_TRUE(contains(p.ffmpegArgs, "-c:a aac -b:a 128k -shortest -f psp"))
        << joined(p.ffmpegArgs);
    // The plan also records a note that a track was added.
    EXPECT_FALSE(p.notes.empty());
    // With sound, or into another container: nothing added.
    for (const Plan& other :
         {makePlan(words(psp), h264Aac()),
          makePlan(words(std::string(psp).replace(psp.find("psp"), 3, "mp4")), silent)})
        EXPECT_EQ(joined(other.ffmpegArgs).find("anullsrc"), std::string::npos)
            << joined(other.ffmpegArgs);
}

// lavc's one-pass rate control keeps within half a second of the asked rate; MPEG-4 Part 2
// says the level that holds its frame size, frame rate and bit rate.
TEST(EncoderPlan, LavcEncodingsHoldTheirRateAndMpeg4SaysItsLevel)
{
    // hd is a probed 1280×720 MP4 at 30/1 with no stream ids.
    SourceInfo hd = SourceInfo::basic(true, "h264", "aac", 2, 128000);
    hd.regularFile = true;
    hd.formatName = "mov,mp4,m4a,3gp,3g2,mj2";
    hd.baseRate = hd.averageRate = "30/1";
    hd.width = 1280;
    hd.height = 720;
    hd.streams = {{0, "video", "h264", -1, false, {}}, {1, "audio", "aac", -1, false, {}}};
    SourceInfo upright = hd; // stored lying, shown 720x1280
    // Rotation −90 makes the shown size 720×1280, and the upright row's level is worked out from
    // that size.
    upright.rotation = -90;
    struct Case {
        const char* what;
        std::string options; // between the input and the output
        SourceInfo source;
        const char* lavcopts;
    };
    // vratetol is half of vbitrate in kbit/s: 1000 → 500, 64 → 32, 300 → 150. 800000 is read as
    // bit/s, so 800 kbit/s → 400. The upright source scaled to -2:240 is 240 × 720 / 1280 = 135
    // wide. The command's own tolerance or level is kept. A second pass gets no vratetol, and
    // vqscale gets a level without one.
    const Case cases[] = {
        {"640x360 at 30 frames and 1000 kbit/s: Simple level 4a",
         "-vf scale=640:360 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1000", hd,
         "vcodec=mpeg4:vbitrate=1000:vratetol=500:o=level=4"},
        {"176x144 at 15 frames and 64 kbit/s: level 1",
         "-ofps 15 -vf scale=176:144 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=64", hd,
         "vbitrate=64:vratetol=32:o=level=1"},
        {"352x288 at 1000 kbit/s: beyond level 3's rate",
         "-vf scale=352:288 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1000", hd, ":o=level=4"},
        {"720p: level 6", "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=2000", hd, ":o=level=6"},
        {"1080p: more than any level holds, the highest",
         "-vf scale=1920:1080 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=8000", hd, ":o=level=6"},
        {"B-frames: Advanced Simple level 5",
         "-vf crop=1280:720:0:0,scale=640:480 -ovc lavc -lavcopts "
         "vcodec=mpeg4:vmax_b_frames=1:vbitrate=1200",
         hd, ":o=level=5"},
        {"the rate in bit/s", "-vf scale=320:240 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=800000",
         hd, "vbitrate=800000:vratetol=400:o=level=4"},
        {"an upright phone video: 135x240, not 427x240",
         "-vf scale=-2:240 -ovc lavc -lavcopts vcodec=mpeg4:vbitrate=300", upright,
         "vratetol=150:o=level=3"},
        {"a level of the command's own, and its own tolerance",
         "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=900:vratetol=2000:o=level=3", hd,
         "vcodec=mpeg4:vbitrate=900:vratetol=2000:o=level=3 "},
        {"a second pass keeps its rate control",
         "-vf scale=320:240 -ovc lavc -lavcopts vcodec=mpeg4:vpass=2:vbitrate=800", hd,
         "vcodec=mpeg4:vpass=2:vbitrate=800:o=level=4 "},
        {"other lavc encoders hold their rate, without a level",
         "-ovc lavc -lavcopts vcodec=wmv2:vbitrate=1000", hd,
         "vcodec=wmv2:vbitrate=1000:vratetol=500 "},
        {"constant quality: a level for size and rate alone",
         "-vf scale=320:240 -ovc lavc -lavcopts vcodec=mpeg4:vqscale=3", hd,
         "vcodec=mpeg4:vqscale=3:o=level=3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plan p =
            makePlan(words("/v/in.mp4 " + c.options + " -oac mp3lame -o /o/a.avi"), c.source);
        // The blank added at the end lets a row end in " " to show that nothing follows its last
        // option.
        const std::string engine = joined(p.engineArgs) + " ";
        EXPECT_NE(engine.find(c.lavcopts), std::string::npos) << engine;
    }
}

TEST(EncoderPlan, DiscTitlesEndAtTheTitlesEnd)
{
    // Navigation would play the title again and again; a title number ends with the title.
    const std::string x264Aac = "-ovc x264 -x264encopts bitrate=500 -oac faac -of lavf";
    struct Case {
        const char* input;
        const char* read;
    } cases[] = {
        {"dvdnav://2", "dvd://2"},
        {"DVDNAV://12", "dvd://12"},
        {"dvd://3", "dvd://3"},
        {"/v/dvdnav://x.mpg", "/v/dvdnav://x.mpg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{"-dvd-device", "/m/My dvdnav:// Disc", c.input};
        for (const std::string& w : words(x264Aac + " -o /o/a.mp4"))
            argv.push_back(w);
        const Plan p = makePlan(argv, {});
        const std::string line = joined(p.engineArgs);
        // The rewritten input is searched with a blank on each side, so it must be a whole word of
        // the engine's line.
        EXPECT_NE(line.find(std::string(" ") + c.read + " "), std::string::npos) << line;
        // The disc folder is passed on as it came.
        EXPECT_NE(line.find("/m/My dvdnav:// Disc"), std::string::npos) << line;
    }
}

} // namespace

// An HDR picture is tone-mapped to BT.709 after the rate step (on the kept frames) and before
// the time stamps start again; a standard-range picture, 10-bit or not, is only converted to
// 8-bit 4:2:0 (FFmpeg's dithering). Dolby Vision converts from its base picture, profile 5
// (no standard base) is refused unless the picture is copied.
TEST(EncoderPlan, HdrPicturesAreToneMappedOnTheirWayIn)
{
    // A 60/1 HEVC MP4 whose streams both start at 0, with the given transfer, primaries and matrix
    // in tv range. Rows that have no profile pass −1 for the two profile fields.
    const auto source = [](const char* transfer, const char* primaries, const char* matrix,
                           int dvProfile, int dvBase) {
        SourceInfo s = SourceInfo::basic(true, "hevc", "aac", 2, 128000);
        s.regularFile = true;
        s.formatName = "mov,mp4,m4a,3gp,3g2,mj2";
        s.baseRate = s.averageRate = "60/1";
        s.startTime = 0;
        s.streams = {{0, "video", "hevc", -1, false, 0.0}, {1, "audio", "aac", -1, false, 0.0}};
        s.colour = {transfer, primaries, matrix, "tv"};
        s.dolbyVisionProfile = dvProfile;
        s.dolbyVisionBase = dvBase;
        return s;
    };
    // The two tone-mapping chains differ only in their input transfer. Each converts to linear
    // BT.709 with a nominal peak of 100, tone-maps with mobius in 32-bit float RGB, and returns to
    // tv-range BT.709 yuv420p with error-diffusion dither.
    const std::string hlgToSdr =
        "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt709:npl=100,"
        "format=gbrpf32le,tonemap=tonemap=mobius:param=0.5:desat=0,zscale=t=bt709:m=bt709:r=tv:"
        "d=error_diffusion,format=yuv420p";
    const std::string pqToSdr =
        "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:rin=tv:t=linear:p=bt709:npl=100,"
        "format=gbrpf32le,tonemap=tonemap=mobius:param=0.5:desat=0,zscale=t=bt709:m=bt709:r=tv:"
        "d=error_diffusion,format=yuv420p";
    const std::string x264Aac = "/v/in.mov -ovc x264 -x264encopts bitrate=800 -oac faac "
                                "-of lavf -lavfopts format=mp4 -o /o/a.mp4";
    // At 60/1 a quarter frame is 1/240 s, so the rate starts 0.004167 s early.
    const std::string rate = "yadif=mode=send_frame:deint=interlaced,fps=60/1:start_time=-0.004167";
    struct Case {
        const char* what;
        SourceInfo source;
        std::string chain; // the decoder's picture chain
    };
    // An HDR10 source with no matrix is read as bt2020nc. The profile 8 rows take the chain of
    // their base transfer. Standard-range and untagged pictures get nothing between the rate step
    // and setpts.
    const Case cases[] = {
        {"HLG", source("arib-std-b67", "bt2020", "bt2020nc", -1, -1),
         rate + "," + hlgToSdr + ",setpts=PTS-STARTPTS"},
        {"HDR10 whose matrix is not told", source("smpte2084", "bt2020", "", -1, -1),
         rate + "," + pqToSdr + ",setpts=PTS-STARTPTS"},
        {"Dolby Vision 8.4: its HLG base", source("arib-std-b67", "bt2020", "bt2020nc", 8, 4),
         rate + "," + hlgToSdr + ",setpts=PTS-STARTPTS"},
        {"Dolby Vision 8.1: its HDR10 base", source("smpte2084", "bt2020", "bt2020nc", 8, 1),
         rate + "," + pqToSdr + ",setpts=PTS-STARTPTS"},
        {"10-bit standard range", source("bt709", "bt709", "bt709", -1, -1),
         rate + ",setpts=PTS-STARTPTS"},
        {"a picture that says nothing of its colour", source("", "", "", -1, -1),
         rate + ",setpts=PTS-STARTPTS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plan p = makePlan(words(x264Aac), c.source);
        EXPECT_EQ(p.route, Route::Piped);
        // The chain must sit directly between -vf and the raw yuv420p output.
        EXPECT_TRUE(contains(p.decoderArgs, "-vf " + c.chain + " -c:v rawvideo -pix_fmt yuv420p"))
            << joined(p.decoderArgs);
    }

    // A profile 5 source with no colour data is refused, and both argument lists are left empty.
    // With picture and sound copied, the same source is not refused.
    const SourceInfo profile5 = source("", "", "", 5, 0);
    const Plan refused = makePlan(words(x264Aac), profile5);
    EXPECT_EQ(refused.route, Route::Refuse);
    EXPECT_NE(refused.refusal.find("Dolby Vision profile 5 without a standard base picture"),
              std::string::npos)
        << refused.refusal;
    EXPECT_TRUE(refused.decoderArgs.empty() && refused.engineArgs.empty());
    EXPECT_NE(makePlan(words("/v/in.mov -ovc copy -oac copy -of lavf -lavfopts format=mp4 "
                             "-o /o/a.mp4"),
                       profile5)
                  .route,
              Route::Refuse);
}

// Every re-encoded picture is BT.709 standard range and says so where its format can: x264
// and MPEG-2 in their own streams, MP4, MOV, 3GP and Matroska in the container (FFmpeg writes
// those whose picture cannot say it, and 3GP through its MP4 muxer under the 3GP brand).
// AVI, ASF and FLV pictures other than H.264 carry no colour. A copied picture keeps its own.
TEST(EncoderPlan, OutputsAreTaggedStandardRangeBt709)
{
    // FFmpeg output options that mark the picture as BT.709 tv range in the container.
    const std::string tags =
        "-color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv";
    struct Case {
        const char* what;
        std::string templ;
        const char* ext;
        Route route;
        std::vector<std::string> engineHas, ffmpegHas;
        // Checked for every row, so a row with containerTags false also proves that the tags are
        // absent from FFmpeg's line.
        bool containerTags;
    };
    // 3GP and 3G2 go through the mp4 muxer under the brands 3gp5 and 3g2a. MPEG-2 gets the tags
    // through lavc's "o", followed by vratetol=400. MPEG-4 in AVI gets only level=4, followed
    // directly by -oac. The copied picture row expects no tags at all.
    const Case cases[] = {
        {"MPEG-4 in MP4 with MP3: FFmpeg makes the MP3 and writes the MP4",
         "-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=800 -oac mp3lame -lameopts cbr:br=128 -of lavf "
         "-lavfopts format=mp4",
         "mp4",
         Route::Piped,
         {},
         {"-c:v copy " + tags + " -c:a libmp3lame -b:a 128k -f mp4"},
         true},
        {"Xvid in Matroska with MP3",
         "-ovc xvid -xvidencopts bitrate=800 -oac mp3lame -lameopts br=128 -of lavf -lavfopts "
         "format=mkv",
         "mkv",
         Route::Piped,
         {},
         {"-c:v copy " + tags + " -c:a libmp3lame -b:a 128k -f matroska"},
         true},
        {"MPEG-4 in 3GP: the MP4 muxer under the 3GP brand",
         "-ovc lavc -oac faac -faacopts br=64 -lavcopts vcodec=mpeg4:vbitrate=800 -of lavf "
         "-lavfopts format=3gp",
         "3gp",
         Route::Piped,
         {},
         {"-c:v copy " + tags + " -c:a aac -b:a 64k -brand 3gp5 -f mp4"},
         true},
        {"MPEG-4 in 3G2",
         "-ovc lavc -oac faac -lavcopts vcodec=mpeg4 -of lavf -lavfopts format=3g2",
         "3g2",
         Route::Piped,
         {},
         {"-brand 3g2a -f mp4"},
         true},
        {"MJPEG in MOV",
         "-ovc lavc -oac pcm -format s16be -lavcopts vcodec=mjpeg -of lavf -lavfopts format=mov",
         "mov",
         Route::Piped,
         {},
         {"-c:v copy " + tags + " -c:a pcm_s16be -f mov"},
         true},
        {"MPEG-2 in MPEG-PS: in the MPEG-2 stream",
         "-of mpeg -mpegopts format=dvd:tsaf -ovc lavc -oac twolame -lavcopts "
         "vcodec=mpeg2video:vbitrate=800",
         "mpg",
         Route::Piped,
         {"-lavcopts vcodec=mpeg2video:vbitrate=800:o=color_primaries=bt709,color_trc=bt709,"
          "colorspace=bt709,color_range=tv:vratetol=400"},
         {},
         false},
        {"x264 in AVI: in the H.264 stream",
         "-ovc x264 -x264encopts bitrate=800 -oac mp3lame",
         "avi",
         Route::Direct,
         {"-x264encopts bitrate=800:colorprim=bt709:transfer=bt709:"
          "colormatrix=bt709"},
         {},
         false},
        {"x264 in MP4: in the stream and the container",
         "-ovc x264 -x264encopts bitrate=800 -oac faac -of lavf -lavfopts format=mp4",
         "mp4",
         Route::Piped,
         {"colormatrix=bt709"},
         {"-c:v copy " + tags},
         true},
        {"MPEG-4 in AVI: no colour to say",
         "-ovc lavc -lavcopts vcodec=mpeg4 -oac mp3lame",
         "avi",
         Route::Direct,
         {"-lavcopts vcodec=mpeg4:o=level=4 -oac"},
         {},
         false},
        {"WMV in ASF",
         "-ovc lavc -oac lavc -lavcopts vcodec=wmv2:acodec=wmav2 -of lavf "
         "-lavfopts format=asf",
         "wmv",
         Route::Direct,
         {"-lavcopts vcodec=wmv2:acodec=wmav2 "},
         {},
         false},
        {"a copied picture keeps its own colour",
         "-ovc copy -oac faac -of lavf -lavfopts format=mp4",
         "mp4",
         Route::Piped,
         {},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row uses a 640×360 H.264 source with AAC, so routes and MPEG-4 levels depend only
        // on the template.
        SourceInfo source = h264Aac();
        source.width = 640;
        source.height = 360;
        const Plan p = makePlan(words("/v/in.mkv " + c.templ + " -o /o/a." + c.ext), source);
        EXPECT_EQ(p.route, c.route);
        for (const std::string& s : c.engineHas)
            EXPECT_NE(joined(p.engineArgs).find(s), std::string::npos) << joined(p.engineArgs);
        for (const std::string& s : c.ffmpegHas)
            EXPECT_NE(joined(p.ffmpegArgs).find(s), std::string::npos) << joined(p.ffmpegArgs);
        EXPECT_EQ(joined(p.ffmpegArgs).find(tags) != std::string::npos, c.containerTags)
            << joined(p.ffmpegArgs);
    }
}
