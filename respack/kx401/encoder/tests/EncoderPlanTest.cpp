// How command lines are read and turned into engine and FFmpeg command lines (no media).

#include "EncoderPlan.h"
#include "EncoderArgs.h"
#include "EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrova::encoder;
using kestrova::encoder::test::splitBlanks;

namespace {

std::vector<std::string> words(const std::string& text)
{
    return splitBlanks(text);
}

std::string joined(const std::vector<std::string>& args)
{
    std::string out;
    for (const std::string& a : args)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

bool contains(const std::vector<std::string>& args, const std::string& sequence)
{
    return (" " + joined(args) + " ").find(" " + sequence + " ") != std::string::npos;
}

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

std::vector<std::string> around(const std::string& templ, const std::string& ext)
{
    std::string s = kAround;
    s.replace(s.find("TEMPLATE"), 8, templ);
    s.replace(s.find("EXT"), 3, ext);
    return words(s);
}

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
    EXPECT_EQ(ArgList::parse({"-o", "-dash name.mp4", "in.mp4"}).last("o"), "-dash name.mp4");
}

TEST(EncoderPlan, RoutesFollowWhatTheEngineCanEncode)
{
    struct Case {
        const char* what;
        std::string templ;
        const char* ext;
        Route route;
        std::vector<std::string> ffmpegHas; // sequences FFmpeg must get
        int sourceChannels = 2;
    };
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
        SCOPED_TRACE(c.what);
        const std::vector<std::string> args = around(c.templ, c.ext);
        Plan p = makePlan(args, h264Aac(c.sourceChannels));
        ASSERT_EQ(p.route, c.route) << p.refusal;
        EXPECT_EQ(p.output, std::string("/out/clip.") + c.ext);
        for (const std::string& s : c.ffmpegHas)
            EXPECT_TRUE(contains(p.ffmpegArgs, s)) << s << " in " << joined(p.ffmpegArgs);
        // What the program added around the template is passed on untouched and in order.
        const std::string before = "-vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 /v/in.mkv -ss "
                                   "12.5 -endpos 580 -ofps 25 -vf harddup,scale=320:184,";
        const std::string after = "-aspect 1.7778 -aid 1 -forcedsubsonly -sid 990 -noautosub "
                                  "-subcc 1 -subfont-autoscale 3 -subfont-text-scale 2 -spuaa 4 "
                                  "-font /e/mplayer/subfont.ttf";
        EXPECT_EQ(joined(p.engineArgs).rfind(before, 0), 0u) << joined(p.engineArgs);
        EXPECT_TRUE(contains(p.engineArgs, after)) << joined(p.engineArgs);
        if (c.route == Route::Piped) {
            EXPECT_TRUE(contains(p.engineArgs, "-oac pcm"));
            EXPECT_TRUE(
                contains(p.engineArgs, "-of lavf -lavfopts format=matroska -o /proc/self/fd/3"));
            for (const char* gone : {"-faacopts", "-ffourcc", "-mpegopts", "-format", "-o /out"})
                EXPECT_FALSE(joined(p.engineArgs).find(gone) != std::string::npos) << gone;
            EXPECT_EQ(p.ffmpegArgs.back(), std::string("file:/out/clip.") + c.ext);
        } else {
            EXPECT_TRUE(p.ffmpegArgs.empty());
            EXPECT_EQ(p.engineArgs.back(), std::string("/out/clip.") + c.ext);
        }
    }
}

TEST(EncoderPlan, OutdatedLavcOptionsAreMended)
{
    Plan p = makePlan(around("-of mpeg -mpegopts format=dvd:tsaf -ovc lavc -oac twolame "
                             "-twolameopts br=128 -lavcopts "
                             "vcodec=mpeg2video:trell:cbp:mv0:vqmin=1:lmin=1:dc=10 -lavcopts "
                             "acodec=mp2:br=192",
                             "mpg"),
                      {});
    EXPECT_TRUE(contains(p.engineArgs,
                         "-lavcopts vcodec=mpeg2video:trell:o=mpv_flags=+cbp_rd+mv0:vqmin=1:o="
                         "lmin=118:dc=10 -lavcopts acodec=mp2:abitrate=192"))
        << joined(p.engineArgs);
}

// The engine's lavf muxer (used for the pipe) crashes on x264 video without global headers.
TEST(EncoderPlan, X264IntoLavfGetsGlobalHeaders)
{
    struct Case {
        std::string templ;
        const char* ext;
        const char* x264;
    };
    const Case cases[] = {
        {"-ovc x264 -x264encopts bitrate=800 -oac faac -of lavf -lavfopts format=mp4", "mp4",
         "bitrate=800:global_header"},
        {"-ovc x264 -x264encopts bitrate=800 -oac mp3lame -of lavf -lavfopts format=mkv", "mkv",
         "bitrate=800:global_header"},
        {"-ovc x264 -x264encopts bitrate=800 -oac mp3lame", "avi", "bitrate=800"},
        {"-ovc x264 -x264encopts global_header:bitrate=800 -oac faac", "avi",
         "global_header:bitrate=800"},
    };
    for (const Case& c : cases) {
        Plan p = makePlan(around(c.templ, c.ext), h264Aac());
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
    const Case cases[] = {
        {"-ovc lavc -oac lavc -lavcopts vcodec=h263:acodec=libamr_nb:abitrate=12200", "3gp",
         h264Aac(), "No AMR-NB audio encoder is available on this system"},
        {"-ovc lavc -oac lavc -lavcopts vcodec=mpeg4:acodec=libamr_wb", "3gp", h264Aac(),
         "No AMR-WB audio encoder is available on this system"},
        {"-channels 6 -af channels=2 -of mpeg -ovc copy -oac copy", "mpg", h264Aac(),
         "MPEG-PS cannot hold h264 video: choose a format that re-encodes the video"},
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
    const auto file = [](const std::string& format, const std::string& rate,
                         const std::string& average) {
        SourceInfo s = SourceInfo::basic(true, "h264", "aac", 6, 96000);
        s.regularFile = true;
        s.formatName = format;
        s.baseRate = rate;
        s.averageRate = average;
        s.streams = {{0, "video", "h264", 0x100, false},
                     {1, "audio", "aac", 0x101, false},
                     {2, "audio", "ac3", 0x102, false},
                     {3, "subtitle", "subrip", -1, false},
                     {4, "video", "mjpeg", -1, true}};
        s.chapterStarts = {0, 60, 125.5};
        s.chapterEnds = {60, 125.5, 300};
        return s;
    };
    const std::string x264Aac = "-ovc x264 -x264encopts bitrate=800 -oac faac -faacopts br=128 "
                                "-of lavf -lavfopts format=mp4";
    struct Case {
        const char* what;
        std::string command;
        SourceInfo source;
        std::vector<std::string> decoderHas; // sequences, in order within each
        std::vector<std::string> engineHas;
        std::vector<std::string> engineLacks;
    };
    const Case cases[] = {
        {"the usual command: time range, decoder and demuxer options, first audio",
         "-vc ffh264,mpeg12,ffvc1, -lavdopts threads=2 /v/in.ts -ss 12.5 -endpos 580 "
         "-vf harddup,scale=320:184, " +
             x264Aac + " -channels 6 -af channels=2 -o /o/a.mp4",
         file("mpegts", "25/1", "25/1"),
         {"-ss 12.500 -i file:/v/in.ts -t 580.000",
          "-map 0:0 -vf yadif=mode=send_frame:deint=interlaced,fps=25/1 -c:v rawvideo -pix_fmt "
          "yuv420p -map 0:1 -c:a pcm_s16le -ac 6 -sn -dn -f nut pipe:1"},
         {"-demuxer lavf", "- -vf harddup,scale=320:184,"},
         {"-vc", "-lavdopts", "-ss", "-endpos", "/v/in.ts"}},
        {"the second audio stream, and the device's rate",
         "/v/in.mkv -ofps 15 -aid 1 " + x264Aac + " -o /o/a.mp4",
         file("matroska,webm", "30/1", "30/1"),
         {"fps=15", "-map 0:2 -c:a pcm_s16le -ac 2"},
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
         {"fps=30/1"},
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
         file("matroska,webm", "25/1", "25/1"),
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
        const Plan p = makePlan(words(c.command), c.source);
        ASSERT_NE(p.route, Route::Refuse) << p.refusal;
        for (const std::string& part : c.decoderHas)
            EXPECT_TRUE(joined(p.decoderArgs).find(part) != std::string::npos)
                << part << " in " << joined(p.decoderArgs);
        for (const std::string& part : c.engineHas)
            EXPECT_TRUE(joined(p.engineArgs).find(part) != std::string::npos)
                << part << " in " << joined(p.engineArgs);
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
        EXPECT_NE(line.find(std::string(" ") + c.read + " "), std::string::npos) << line;
        // The disc folder is passed on as it came.
        EXPECT_NE(line.find("/m/My dvdnav:// Disc"), std::string::npos) << line;
    }
}

} // namespace
