// HDR and 10-bit sources converted for standard-range devices: the output's mean colour is that
// of a reference FFmpeg makes of the same source with zscale (within the tolerances below), its
// colour tags say BT.709 standard range where the format carries them, and its rate is the
// source's. The clips are generated once for the whole program.

#include "EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

using namespace kestrova::encoder::test;

namespace {

// Templates of the format table, placeholders filled: H.264 in MP4 ("h264_ipod"), MPEG-4 Part 2
// in MP4 ("mpeg4_ipod") and in AVI ("xvid_mp3"), and the launcher's H.264 PSP row.
const std::string kX264Mp4 =
    "-ovc x264 -x264encopts profile=baseline:turbo=2:threads=auto:bitrate=800:vbv_maxrate=800:"
    "vbv_bufsize=2000:nocabac:level_idc=13:global_header:subq=4:subme=4:bframes=0:frameref=1:"
    "me=dia -oac faac -faacopts br=128:mpeg=4:object=2:raw -of lavf -lavfopts format=mp4";
const std::string kMpeg4Mp4 =
    "-ovc lavc -lavcopts aglobal=1:vglobal=1:aic=2:vcodec=mpeg4:vbitrate=800 -oac faac "
    "-faacopts br=128:mpeg=4:object=2:raw -of lavf -lavfopts format=mp4 -af channels=2,volume=5";
const std::string kXvidAvi = "-ovc lavc -oac mp3lame -lameopts vbr=0:cbr:aq=9:fast:br=128 "
                             "-lavcopts vcodec=mpeg4:vbitrate=800 -ffourcc XVID";
const std::string kPspLauncher = "-y -f psp -vcodec h264 -level 13 -b 800 -bt 768k -maxrate 768k "
                                 "-g 250 -coder 1 -acodec aac -ac 2 -ab 128k -vol 256";

// The references: the clips were made from a standard-range pattern whose white lies at
// 100 cd/m2 in the HLG clip and at 1000 cd/m2 in the PQ clip; zscale takes them straight back.
const std::string kToPattern = "tin=%s:pin=bt2020:min=bt2020nc:rin=tv:t=bt709:p=bt709:m=bt709:"
                               "r=tv";

struct Colour {
    double y = -1, u = -1, v = -1, sat = -1;
};

struct Tags {
    std::string range, matrix, transfer, primaries, rate;
};

std::string ffmpeg()
{
    const char* path = std::getenv("KESTROVA_FFMPEG");
    return path && *path ? path : "/usr/bin/ffmpeg";
}

std::string ffprobe()
{
    const char* path = std::getenv("KESTROVA_FFPROBE");
    return path && *path ? path : "/usr/bin/ffprobe";
}

// Mean colour of the picture at 0.5 s, brought to 480x270 limited-range 4:2:0 first, after the
// filters `before` (a reference's conversion).
Colour meanColour(const std::string& file, const std::string& before = "")
{
    const std::string chain = (before.empty() ? "" : before + ",") +
                              "scale=480:270:out_range=tv,format=yuv420p,signalstats,"
                              "metadata=print:file=-";
    const ProcessResult r =
        runProcess(ffmpeg(), {"-hide_banner", "-nostdin", "-loglevel", "error", "-ss", "0.5", "-i",
                              file, "-frames:v", "1", "-vf", chain, "-f", "null", "-"});
    Colour c;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const double value = std::atof(line.c_str() + eq + 1);
        if (line.find("signalstats.YAVG=") != std::string::npos) c.y = value;
        if (line.find("signalstats.UAVG=") != std::string::npos) c.u = value;
        if (line.find("signalstats.VAVG=") != std::string::npos) c.v = value;
        if (line.find("signalstats.SATAVG=") != std::string::npos) c.sat = value;
    }
    return c;
}

Tags tagsOf(const std::string& file)
{
    const ProcessResult r = runProcess(
        ffprobe(), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=color_range,color_space,color_transfer,color_primaries,avg_frame_rate",
                    "-of", "default=nw=1", file});
    std::map<std::string, std::string> fields;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    return {fields["color_range"], fields["color_space"], fields["color_transfer"],
            fields["color_primaries"], fields["avg_frame_rate"]};
}

// "30000/1001" as a number; the average rate of a one-second clip is a little off its rate.
double rateOf(const std::string& fraction)
{
    const std::size_t slash = fraction.find('/');
    const double den = slash == std::string::npos ? 1 : std::atof(fraction.c_str() + slash + 1);
    return den > 0 ? std::atof(fraction.c_str()) / den : 0;
}

std::string describe(const Colour& c)
{
    std::ostringstream out;
    out << "Y " << c.y << " U " << c.u << " V " << c.v << " saturation " << c.sat;
    return out.str();
}

class EncoderColour : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = makeTempDir("kestrova-colour-clips");
        if (s_dir.empty()) return;
        const ProcessResult r = runProcess("/bin/bash", {KESTROVA_COLOUR_CLIPS, s_dir, "1"});
        if (r.exitCode != 0) {
            std::fprintf(stderr, "%s\n", r.output.c_str());
            removeTree(s_dir);
            s_dir.clear();
        }
    }
    static void TearDownTestSuite() { removeTree(s_dir); }
    void SetUp() override
    {
        ASSERT_FALSE(s_dir.empty()) << "the colour clips could not be made";
        m_out = makeTempDir("kestrova-colour-out");
        ASSERT_FALSE(m_out.empty());
    }
    void TearDown() override { removeTree(m_out); }

    static std::string s_dir;
    std::string m_out;
};
std::string EncoderColour::s_dir;

// The tolerances, in 8-bit code values of the 480x270 picture: luma within 14 and the colour
// differences within 5 of the reference's, saturation at least 85 % of it. Untreated, the HLG
// clip reads 105 / 40 against the reference's 128 / 111 (luma / saturation), and the PQ clip
// 86 / 38 against 127 / 111. The tone-mapping keeps highlights apart (an HLG signal of 90 %
// stays below white) where the straight conversion clips all above 60 %: the HLG picture comes
// out some 11 darker than the straight reference.
void expectColourOf(const Colour& out, const Colour& ref)
{
    ASSERT_GE(ref.sat, 0) << "no reference";
    EXPECT_NEAR(out.y, ref.y, 14) << describe(out) << " against " << describe(ref);
    EXPECT_NEAR(out.u, ref.u, 5) << describe(out) << " against " << describe(ref);
    EXPECT_NEAR(out.v, ref.v, 5) << describe(out) << " against " << describe(ref);
    EXPECT_GE(out.sat, 0.85 * ref.sat) << describe(out) << " against " << describe(ref);
    EXPECT_LE(out.sat, 1.1 * ref.sat) << describe(out) << " against " << describe(ref);
}

TEST_F(EncoderColour, HdrAndDeepSourcesComeOutWithTheReferencesColoursAndTags)
{
    struct Source {
        const char* file;
        std::string reference; // filters making the reference of the source
        const char* rate;
    };
    const auto toPattern = [](const char* transfer, const char* npl) {
        std::string f = kToPattern;
        f.replace(f.find("%s"), 2, transfer);
        return "zscale=" + f + ":npl=" + npl;
    };
    const Source sources[] = {
        {"hlg-1080p60.mov", toPattern("arib-std-b67", "100"), "60/1"},
        {"pq-2160p.mkv", toPattern("smpte2084", "1000"), "30/1"},
        {"cam-10bit.mp4", "", "25/1"},
    };
    struct Row {
        const char* what;
        std::string templ;
        const char* ext;
        bool tagged; // BT.709 tags required (MP4); optional in AVI, but then BT.709
    };
    const Row rows[] = {{"H.264 in MP4", kX264Mp4, "mp4", true},
                        {"MPEG-4 Part 2 in MP4", kMpeg4Mp4, "mp4", true},
                        {"MPEG-4 Part 2 in AVI", kXvidAvi, "avi", false}};
    for (const Source& s : sources) {
        const std::string input = s_dir + "/" + s.file;
        const Colour ref = meanColour(input, s.reference);
        for (const Row& row : rows) {
            if (std::string(s.file) == "pq-2160p.mkv" && row.ext == std::string("avi")) continue;
            SCOPED_TRACE(std::string(s.file) + " as " + row.what);
            const std::string output = m_out + "/" + s.file + "." + row.ext;
            std::vector<std::string> args{input, "-vf", "scale=480:270"};
            for (const std::string& w : splitBlanks(row.templ))
                args.push_back(w);
            args.insert(args.end(), {"-o", output});
            const ProcessResult r = runProcess(KESTROVA_ENCODER, args);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            expectColourOf(meanColour(output), ref);
            const Tags tags = tagsOf(output);
            EXPECT_NEAR(rateOf(tags.rate), rateOf(s.rate), 0.01 * rateOf(s.rate)) << tags.rate;
            if (row.tagged || tags.primaries != "unknown") {
                EXPECT_EQ(tags.primaries, "bt709");
                EXPECT_EQ(tags.transfer, "bt709");
                EXPECT_EQ(tags.matrix, "bt709");
                EXPECT_EQ(tags.range, "tv");
            }
        }
    }
}

// The FFmpeg launcher's rows tone-map and tag too.
TEST_F(EncoderColour, TheLauncherToneMapsAndTags)
{
    const std::string input = s_dir + "/hlg-1080p60.mov";
    const std::string output = m_out + "/psp.mp4";
    std::vector<std::string> args{"-i", input};
    for (const std::string& w : splitBlanks(kPspLauncher))
        args.push_back(w);
    args.insert(args.end(), {"-vf", "scale=480:272", output});
    const ProcessResult r = runProcess(KESTROVA_FFMPEG_LAUNCHER, args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string reference = kToPattern;
    reference.replace(reference.find("%s"), 2, "arib-std-b67");
    expectColourOf(meanColour(output), meanColour(input, "zscale=" + reference + ":npl=100"));
    const Tags tags = tagsOf(output);
    EXPECT_EQ(tags.primaries + " " + tags.transfer + " " + tags.matrix + " " + tags.range,
              "bt709 bt709 bt709 tv");
    EXPECT_NEAR(rateOf(tags.rate), 60, 0.6) << tags.rate;
}

} // namespace
