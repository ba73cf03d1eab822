/*
 * Tests that turn FFprobe's JSON into SourceFacts with ParseProbeOutput, then merge those facts
 * into a player's queue row with ApplySourceFacts, which returns a log of what it changed or
 * noted. Cells maps a column to its text, and RowOf widens it into a full row. Json builds a probe
 * answer with one video stream and any audio streams wanted. The colour test checks SourceColour's
 * notes and cell text, its round trip through FromCell, and the NeedsFirstFrame then
 * ApplyFirstFrame path. The last test runs a real ffprobe through SourceProbe's start then
 * collect, and scripted programs that fail or hang.
 */
#include "detect/SourceProbe.h"
#include "detect/QueueRow.h"
#include "support/RunProgram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace kestrova;

namespace {

using Cells = std::map<int, QString>;

// FFprobe's answer for a phone recording held upright: the picture is stored on its side,
// and the display matrix turns it a quarter counter-clockwise.
const char* const PhoneJson = R"({
  "streams": [
    {"index": 0, "codec_name": "h264", "codec_type": "video", "width": 320, "height": 180,
     "sample_aspect_ratio": "1:1", "display_aspect_ratio": "16:9", "field_order": "progressive",
     "r_frame_rate": "30/1", "avg_frame_rate": "30/1",
     "disposition": {"default": 1, "attached_pic": 0},
     "tags": {"language": "und", "handler_name": "VideoHandler"},
     "side_data_list": [{"side_data_type": "Display Matrix",
                         "displaymatrix": "\n00000000: 0 -65536 0\n", "rotation": 90}]},
    {"index": 1, "codec_name": "aac", "codec_type": "audio", "sample_rate": "48000",
     "channels": 2, "r_frame_rate": "0/0", "avg_frame_rate": "0/0", "tags": {"language": "und"}}
  ],
  "format": {"filename": "file:/v/phone.mov", "nb_streams": 2,
             "format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "2.000000"}
})";

// The row the player makes of a 320x240 H.264 file with an untagged AAC track, before the
// facts are applied.
Cells PlayerRow()
{
    // Columns not listed here, such as AudioTracks, SourceNotes, Chapters and Colour, come out of
    // RowOf empty. Aspect 1.3333 is 320/240 to four places.
    return {{Q::Kind, "VIDEO"},
            {Q::Length, "2.00"},
            {Q::Width, "320"},
            {Q::Height, "240"},
            {Q::FrameRate, "25.000"},
            {Q::Aspect, "1.3333"},
            {Q::IdentifiedAspect, "1.3333"},
            {Q::VideoOutput, "320x240 => 320x240 Planar YV12"},
            {Q::DisplayWidth, "320"},
            {Q::DisplayHeight, "240"},
            {Q::RangeStart, "0"},
            {Q::RangeEnd, "2.00"},
            {Q::Duration, "0:00:02"},
            {Q::RangeSeconds, "2"},
            {Q::FileName, "clip.mp4"}};
}

// Builds a row of Q::ColumnCount empty strings and writes each given cell into it, so every key
// must be a column index below Q::ColumnCount.
QStringList RowOf(const Cells& cells)
{
    QStringList row(Q::ColumnCount);
    for (const auto& [column, text] : cells)
        row[column] = text;
    return row;
}

// One video stream (and the audio streams given) in FFprobe's form.
QByteArray Json(const QString& videoFields, const QStringList& audio = {},
                const QString& format = "mov,mp4,m4a,3gp,3g2,mj2")
{
    // The video stream is always index 0 and has codec_type video. Its fields follow the default
    // codec_name, so the caller's text must begin without a comma.
    QString streams =
        R"({"index": 0, "codec_type": "video", "codec_name": "h264", )" + videoFields + "}";
    // Audio streams are numbered from 1 in the order given, so the first audio stream is index 1,
    // as the expected "stream 1" track lines need.
    int index = 1;
    for (const QString& fields : audio)
        streams +=
            QString(R"(, {"index": %1, "codec_type": "audio", )").arg(index++) + fields + "}";
    // Every built answer has a length of 2.0 seconds. The container defaults to the MP4 family,
    // and cases pass "avi" or "mpegts" to test numbering that depends on the container.
    return QString(R"({"streams": [%1], "format": {"format_name": "%2", "duration": "2.0"}})")
        .arg(streams, format)
        .toUtf8();
}

// A 320x240 picture with square pixels at a constant 25 frames a second. It matches PlayerRow, so
// applying it alone should change no cell.
const QString Plain = R"("width": 320, "height": 240, "sample_aspect_ratio": "1:1",
    "display_aspect_ratio": "4:3", "field_order": "progressive", "r_frame_rate": "25/1",
    "avg_frame_rate": "25/1")";
// An AAC stream with no tags, so it has no language to report.
const QString Aac = R"("codec_name": "aac", "channels": 2, "sample_rate": "48000")";

} // namespace

// Checks the fields ParseProbeOutput reads from a full answer, how it settles rotation, that cover
// pictures don't count as video, and which answers it rejects.
TEST(SourceProbe, ReadsFfprobeAnswers)
{
    const SourceFacts facts = ParseProbeOutput(PhoneJson);
    ASSERT_TRUE(facts.valid);
    EXPECT_EQ(facts.formatName, "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_DOUBLE_EQ(facts.duration, 2.0);
    ASSERT_EQ(facts.streams.size(), 2);
    const ProbeStream& video = facts.streams[0];
    EXPECT_EQ(video.index, 0);
    EXPECT_EQ(video.type, "video");
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 180);
    EXPECT_EQ(video.sampleAspect, "1:1");
    EXPECT_EQ(video.displayAspect, "16:9");
    EXPECT_EQ(video.baseRate, "30/1");
    EXPECT_EQ(video.averageRate, "30/1");
    EXPECT_EQ(video.fieldOrder, "progressive");
    EXPECT_EQ(video.rotation, 270); // a quarter counter-clockwise is three clockwise
    EXPECT_FALSE(video.attachedPicture);
    const ProbeStream& audio = facts.streams[1];
    EXPECT_EQ(audio.index, 1);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.language, "und");
    // video() points into the streams list itself, here at the first entry.
    EXPECT_EQ(facts.video(), &facts.streams[0]);

    // Rotation: the display matrix (counter-clockwise) wins over the "rotate" tag (clockwise).
    const struct {
        // Each field text is appended to Plain after a comma to form one video stream.
        const char* fields;
        // Clockwise turn expected, always one of 0, 90, 180 or 270.
        int rotation;
    } turns[] = {
        {R"("tags": {"rotate": "90"})", 90},
        {R"("tags": {"rotate": "-90"})", 270},
        {R"("tags": {"rotate": "180"})", 180},
        {R"("tags": {"rotate": "90x"})", 0},
        {R"("side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}])", 90},
        {R"("side_data_list": [{"side_data_type": "Display Matrix", "rotation": 180}])", 180},
        {R"("side_data_list": [{"side_data_type": "Display Matrix", "rotation": -180.0}])", 180},
        {R"("side_data_list": [{"side_data_type": "Display Matrix", "rotation": 45}])", 0},
        {R"("side_data_list": [{"side_data_type": "Display Matrix", "rotation": 0}],
            "tags": {"rotate": "90"})",
         0},
        {R"("side_data_list": [{"side_data_type": "Mastering display metadata"}],
            "tags": {"rotate": "270"})",
         270},
    };
    // The rotate tag is clockwise and is taken as is, so -90 becomes 270. The matrix value is
    // counter-clockwise, so -90 becomes 90 and -180.0 becomes 180. A turn that is not a quarter,
    // like 45, or a tag that is not a number, like "90x", gives 0. A display matrix of 0 still
    // beats a tag of 90. Side data of another type is not a matrix, so the tag's 270 stands.
    for (const auto& turn : turns) {
        const SourceFacts turned = ParseProbeOutput(Json(Plain + ", " + turn.fields));
        ASSERT_TRUE(turned.valid) << turn.fields;
        EXPECT_EQ(turned.streams[0].rotation, turn.rotation) << turn.fields;
    }

    // A cover picture is no video.
    const SourceFacts song = ParseProbeOutput(
        R"({"streams": [{"index": 0, "codec_type": "audio", "codec_name": "mp3"},
                        {"index": 1, "codec_type": "video", "codec_name": "mjpeg",
                         "r_frame_rate": "90000/1", "disposition": {"attached_pic": 1}}],
            "format": {"format_name": "mp3", "duration": "N/A"}})");
    // A duration of "N/A" still parses, and the answer stays valid.
    ASSERT_TRUE(song.valid);
    // The only video stream is flagged attached_pic, so video() finds none and returns nullptr.
    EXPECT_EQ(song.video(), nullptr);
    // "N/A" is read as a length of 0.
    EXPECT_EQ(song.duration, 0);

    // Each of these is rejected: empty text, text that is not JSON, a top-level array, an object
    // with neither streams nor format, a cut-off object, and FFprobe's error object.
    for (const char* garbage : {"", "not json", "[1, 2]", "{}", R"({"streams": [)",
                                R"({"error": {"code": -2, "string": "No such file"}})"})
        EXPECT_FALSE(ParseProbeOutput(garbage).valid) << garbage;
}

// Each case lays its player cells over PlayerRow, applies the parsed facts, and expects only the
// listed cells to change, with exactly the given log lines in order.
TEST(SourceProbe, CorrectsOnlyWhatThePlayerGotWrongOrLeftOut)
{
    // The log lines are expected in order. The notes written to SourceNotes are the same texts
    // without the detail, joined with ", ".
    struct Case {
        const char* name;
        QByteArray json;
        Cells player;  // cells that differ from PlayerRow() before
        Cells changed; // cells that differ from the player's row after
        QStringList log;
    };
    // Tagged "und", the language FFprobe gives when none is set. The expected track lines carry no
    // -alang for it, just as for an untagged stream.
    const QString twoAudio = Aac + R"(, "tags": {"language": "und"})";
    // Rotation traces: the phone clip's 320x180 turned 270 becomes 180x320, so Aspect is 180/320 =
    // 0.5625. The anamorphic 720x576 shows as 768x576; turned 90 it is stored 576x720 and shown
    // 576x768, so Aspect is 576/768 = 0.75. A turn of 180 keeps the sizes and only adds a note.
    // Frame rate: 30000/1001 prints as 29.970 and matches. An average of 41.498 against the
    // player's 48.000 replaces the rate and notes variable rate. An average of 29.37 against
    // 30.000 only adds the note. An empty rate is filled from 25/1.
    const Case cases[] = {
        {"plain file: nothing changes",
         Json(Plain, {Aac}),
         {{Q::AudioTracks, "0_LANG=eng"}},
         {},
         {}},
        {"NTSC rate as the player prints it",
         Json(R"("width": 320, "height": 240, "r_frame_rate": "30000/1001",
                 "avg_frame_rate": "30000/1001")"),
         {{Q::FrameRate, "29.970"}},
         {},
         {}},
        {"phone recording",
         PhoneJson,
         {{Q::Width, "320"},
          {Q::Height, "180"},
          {Q::FrameRate, "30.000"},
          {Q::Aspect, "1.7778"},
          {Q::IdentifiedAspect, "1.7778"},
          {Q::VideoOutput, "320x180 => 320x180 Planar YV12"},
          {Q::DisplayWidth, "320"},
          {Q::DisplayHeight, "180"}},
         {{Q::Width, "180"},
          {Q::Height, "320"},
          {Q::Aspect, "0.5625"},
          {Q::IdentifiedAspect, "0.5625"},
          {Q::VideoOutput, "180x320 => 180x320 Planar YV12"},
          {Q::DisplayWidth, "180"},
          {Q::DisplayHeight, "320"},
          {Q::AudioTracks, "[lavf] stream 1: audio (aac), -aid 0"},
          {Q::SourceNotes, "rotated 270"}},
         {"rotated 270, shown as 180x320", "1 audio stream"}},
        {"anamorphic picture turned by the rotate tag",
         Json(R"("width": 720, "height": 576, "sample_aspect_ratio": "16:15",
                 "display_aspect_ratio": "4:3", "r_frame_rate": "25/1", "avg_frame_rate": "25/1",
                 "tags": {"rotate": "90"})"),
         {{Q::Width, "720"},
          {Q::Height, "576"},
          {Q::VideoOutput, "720x576 => 768x576 Planar YV12"},
          {Q::DisplayWidth, "768"},
          {Q::DisplayHeight, "576"},
          {Q::AudioTracks, "1_LANG=eng"}},
         {{Q::Width, "576"},
          {Q::Height, "720"},
          {Q::Aspect, "0.7500"},
          {Q::IdentifiedAspect, "0.7500"},
          {Q::VideoOutput, "576x720 => 576x768 Planar YV12"},
          {Q::DisplayWidth, "576"},
          {Q::DisplayHeight, "768"},
          {Q::SourceNotes, "rotated 90"}},
         {"rotated 90, shown as 576x768"}},
        {"upside down: only noted",
         Json(Plain + R"(, "side_data_list": [{"side_data_type": "Display Matrix",
                                              "rotation": 180}])"),
         {{Q::AudioTracks, "x"}},
         {{Q::SourceNotes, "rotated 180"}},
         {"rotated 180"}},
        {"24 then 60 frames a second",
         Json(R"("width": 320, "height": 240, "r_frame_rate": "48/1",
                 "avg_frame_rate": "1019904/24577")"),
         {{Q::FrameRate, "48.000"}, {Q::AudioTracks, "x"}},
         {{Q::FrameRate, "41.498"}, {Q::SourceNotes, "variable rate"}},
         {"frame rate 41.498, not 48.000", "variable rate"}},
        {"phone rate near a standard one",
         Json(R"("width": 320, "height": 240, "r_frame_rate": "30/1",
                 "avg_frame_rate": "2937/100")"),
         {{Q::FrameRate, "30.000"}, {Q::AudioTracks, "x"}},
         {{Q::SourceNotes, "variable rate"}},
         {"variable rate"}},
        {"rate the player left out",
         Json(Plain),
         {{Q::FrameRate, ""}, {Q::AudioTracks, "x"}},
         {{Q::FrameRate, "25.000"}},
         {"frame rate 25.000"}},
        {"interlaced transport stream",
         Json(R"("codec_name": "mpeg2video", "width": 720, "height": 576, "field_order": "tt",
                 "r_frame_rate": "25/1", "avg_frame_rate": "25/1")",
              {R"("codec_name": "mp2", "tags": {"language": "eng"})"}, "mpegts"),
         {{Q::Width, "720"}, {Q::Height, "576"}},
         {{Q::AudioTracks, "[lavf] stream 1: audio (mp2), -aid 0, -alang eng"},
          {Q::SourceNotes, "interlaced"}},
         {"1 audio stream", "interlaced"}},
        {"two untagged audio streams in MP4",
         Json(Plain, {twoAudio, twoAudio}),
         {},
         {{Q::AudioTracks,
           "[lavf] stream 1: audio (aac), -aid 0\r\n[lavf] stream 2: audio (aac), -aid 1"}},
         {"2 audio streams"}},
        {"AVI: the player's AVI reader numbers by stream index",
         Json(Plain,
              {R"("codec_name": "mp3")", R"("codec_name": "ac3", "tags": {"language": "ger"})"},
              "avi"),
         {},
         {{Q::AudioTracks, "[lavf] stream 1: audio (mp3), -aid 1\r\n"
                           "[lavf] stream 2: audio (ac3), -aid 2, -alang ger"}},
         {"2 audio streams"}},
        {"no length from the player",
         R"({"streams": [], "format": {"format_name": "mpegts", "duration": "123.456789"}})",
         {{Q::Length, ""},
          {Q::RangeStart, ""},
          {Q::RangeEnd, ""},
          {Q::Duration, ""},
          {Q::RangeSeconds, ""}},
         {{Q::Length, "123.46"},
          {Q::RangeStart, "0"},
          {Q::RangeEnd, "123.46"},
          {Q::Duration, "0:02:03"},
          {Q::RangeSeconds, "123"}},
         {"length 123.46 s"}},
        {"song with a cover picture",
         R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "mjpeg",
                          "r_frame_rate": "90000/1", "avg_frame_rate": "0/0",
                          "disposition": {"attached_pic": 1}}],
             "format": {"format_name": "mp3", "duration": "2.0"}})",
         {{Q::AudioTracks, "x"}},
         {},
         {}},
        {"MP4 chapters, which the player does not list",
         R"({"streams": [], "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2"},
             "chapters": [{"id": 0, "start_time": "0.000000", "end_time": "12.500000"},
                          {"id": 1, "start_time": "12.500000", "end_time": "31.250000"},
                          {"id": 2, "start_time": "31.250000", "end_time": "40.000000"}]})",
         {{Q::AudioTracks, "x"}},
         {{Q::Chapters, "Chapters: 0:00:00.000,0:00:12.500,0:00:31.250,"}},
         {"3 chapters"}},
        {"the player's Matroska chapters stay",
         R"({"streams": [], "format": {"format_name": "matroska,webm"},
             "chapters": [{"id": 1, "start_time": "0.000000"},
                          {"id": 2, "start_time": "0.699000"}]})",
         {{Q::AudioTracks, "x"}, {Q::Chapters, "Chapters: 0:00:00.000,0:00:00.700,"}},
         {},
         {}},
        {"an empty chapter list of the player is filled",
         R"({"streams": [], "format": {"format_name": "matroska,webm"},
             "chapters": [{"id": 1, "start_time": "5.0004"}, {"id": 2, "end_time": "6.0"}]})",
         {{Q::AudioTracks, "x"}, {Q::Chapters, "Chapters: "}},
         {{Q::Chapters, "Chapters: 0:00:05.000,"}},
         {"1 chapter"}},
        {"FFprobe failed", "", {{Q::FrameRate, "48.000"}}, {}, {}},
    };
    // Length: 123.456789 s fills an empty Length and RangeEnd as 123.46, Duration as 0:02:03 and
    // RangeSeconds as 123. Chapters: each start time is written as H:MM:SS.mmm followed by a
    // comma. A chapter without a start time is left out, and 5.0004 rounds to 5.000. Chapters the
    // player listed stay as they are, but a bare "Chapters: " is filled. Invalid facts (empty
    // JSON) change nothing and log nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-empty AudioTracks cell such as "x" is kept as the player wrote it. That keeps
        // audio out of most cases. When it is empty, it is filled with one "[lavf] stream N: audio
        // (codec), -aid K" line per stream, joined by CRLF. K counts from 0 except for AVI, where
        // it is the stream index. -alang is added only for a real language.
        Cells before = PlayerRow();
        for (const auto& [column, text] : c.player)
            before[column] = text;
        // The expected row is the starting row with only the case's changed cells replaced.
        Cells after = before;
        for (const auto& [column, text] : c.changed)
            after[column] = text;
        QStringList row = RowOf(before);
        const QStringList log = ApplySourceFacts(ParseProbeOutput(c.json), row);
        row[Q::Colour].clear(); // the colour has cases of its own
        // The whole row is compared, so a change to any cell outside c.changed fails the case.
        EXPECT_EQ(row, RowOf(after));
        EXPECT_EQ(log, c.log);
    }
}

// The side data FFprobe prints for HDR10 and Dolby Vision streams and frames.
const QString Mastering = R"({"side_data_type": "Mastering display metadata",
    "red_x": "34000/50000", "red_y": "16000/50000", "green_x": "13250/50000",
    "green_y": "34500/50000", "blue_x": "7500/50000", "blue_y": "3000/50000",
    "white_point_x": "15635/50000", "white_point_y": "16450/50000",
    "min_luminance": "50/10000", "max_luminance": "10000000/10000"})";
// A light level of 1000 peak and 400 average. It shows in the cell as "cll=1000,400".
const QString LightLevel =
    R"({"side_data_type": "Content light level metadata", "max_content": 1000, "max_average": 400})";
// Builds the configuration record for a profile, level, base-layer flag and compatibility id. It
// shows in the cell as dv=profile.compatibility, dvlevel and dvbase. The cases trace this: ids 1
// and 4 give hdr10 and hlg, id 0 gives other, and a base-layer flag of 0 gives none.
QString DoviRecord(int profile, int level, int base, int compatibility)
{
    return QString(R"({"side_data_type": "DOVI configuration record", "dv_version_major": 1,
        "dv_version_minor": 0, "dv_profile": %1, "dv_level": %2, "rpu_present_flag": 1,
        "el_present_flag": 0, "bl_present_flag": %3, "dv_bl_signal_compatibility_id": %4})")
        .arg(profile)
        .arg(level)
        .arg(base)
        .arg(compatibility);
}
// A 10-bit BT.2020 HEVC stream with no transfer. The trailing comma and space let each case append
// its own color_transfer or side data.
const QString Hevc10 = R"("codec_name": "hevc", "width": 1920, "height": 1080,
    "pix_fmt": "yuv420p10le", "color_range": "tv", "color_space": "bt2020nc",
    "color_primaries": "bt2020", "r_frame_rate": "30/1", "avg_frame_rate": "30/1", )";

// Checks the colour facts read from the video stream: their notes, their cell text and its round
// trip, when the first frame must be read, and how ApplyFirstFrame fills or leaves HDR metadata.
TEST(SourceProbe, ReadsTheColourOfTheVideo)
{
    // The cell tail shared by every Hevc10 case.
    const QString bt2020 = "primaries=bt2020 matrix=bt2020nc range=tv pixels=yuv420p10le depth=10";
    // The cell keeps the numerators of the mastering fractions in the order green, blue, red,
    // white point, then luminance as maximum and minimum. The light level follows as cll.
    const QString hdr10 = "mastering=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                          "L(10000000,50) cll=1000,400";
    const struct Case {
        const char* name;
        // Fields of the one video stream, given to Json with no audio.
        QString video; // the fields of the video stream
        // Notes run in the order bit depth, configuration record, HDR kind. 8-bit SDR gives none,
        // and a record with no usable base adds "(no compatible base)".
        QString notes;
        // The keys run transfer, trc, primaries, matrix, range, pixels, depth, mastering, cll,
        // then the record. A value of "unknown" is left out, and transfer is "sdr" when neither
        // HLG nor PQ is signalled. Depth comes from bits_per_raw_sample when given, else from the
        // pixel format.
        QString cell;
    } cases[] = {
        {"8-bit H.264 without tags", Plain, "", "transfer=sdr depth=8"},
        {"8-bit BT.709, range and matrix said",
         R"("width": 320, "height": 240, "pix_fmt": "yuvj420p", "color_range": "pc",
            "color_space": "bt709", "color_transfer": "bt709", "color_primaries": "bt709",
            "r_frame_rate": "25/1", "avg_frame_rate": "25/1")",
         "",
         "transfer=sdr trc=bt709 primaries=bt709 matrix=bt709 range=pc pixels=yuvj420p depth=8"},
        {"10-bit 4:2:2 camera clip, open values left out",
         R"("width": 320, "height": 240, "pix_fmt": "yuv422p10le", "color_range": "tv",
            "color_space": "unknown", "color_transfer": "unknown", "color_primaries": "unknown",
            "bits_per_raw_sample": "10", "r_frame_rate": "25/1", "avg_frame_rate": "25/1")",
         "10-bit", "transfer=sdr range=tv pixels=yuv422p10le depth=10"},
        {"12-bit by the raw sample size",
         R"("width": 320, "height": 240, "pix_fmt": "yuv444p12le", "bits_per_raw_sample": "12",
            "r_frame_rate": "25/1", "avg_frame_rate": "25/1")",
         "12-bit", "transfer=sdr pixels=yuv444p12le depth=12"},
        {"HLG phone clip", Hevc10 + R"("color_transfer": "arib-std-b67")", "10-bit, HDR (HLG)",
         "transfer=hlg trc=arib-std-b67 " + bt2020},
        {"PQ without mastering data", Hevc10 + R"("color_transfer": "smpte2084")",
         "10-bit, HDR (PQ)", "transfer=pq trc=smpte2084 " + bt2020},
        {"HDR10 with the metadata in the container",
         Hevc10 + R"("color_transfer": "smpte2084", "side_data_list": [)" + Mastering + ", " +
             LightLevel + "]",
         "10-bit, HDR10", "transfer=pq trc=smpte2084 " + bt2020 + " " + hdr10},
        {"Dolby Vision 8.4: a phone's HLG clip",
         Hevc10 + R"("color_transfer": "arib-std-b67", "side_data_list": [)" +
             DoviRecord(8, 5, 1, 4) + "]",
         "10-bit, Dolby Vision 8.4, HDR (HLG)",
         "transfer=hlg trc=arib-std-b67 " + bt2020 + " dv=8.4 dvlevel=5 dvbase=hlg"},
        {"Dolby Vision 8.1 over HDR10",
         Hevc10 + R"("color_transfer": "smpte2084", "side_data_list": [)" + Mastering + ", " +
             DoviRecord(8, 6, 1, 1) + "]",
         "10-bit, Dolby Vision 8.1, HDR10",
         "transfer=pq trc=smpte2084 " + bt2020 +
             " mastering=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)"
             " dv=8.1 dvlevel=6 dvbase=hdr10"},
        {"Dolby Vision 5: no base layer a player without it can show",
         R"("codec_name": "hevc", "width": 3840, "height": 1608, "pix_fmt": "yuv420p10le",
            "color_range": "pc", "r_frame_rate": "24/1", "avg_frame_rate": "24/1",
            "side_data_list": [)" +
             DoviRecord(5, 6, 1, 0) + "]",
         "10-bit, Dolby Vision 5 (no compatible base)",
         "transfer=sdr range=pc pixels=yuv420p10le depth=10 dv=5.0 dvlevel=6 dvbase=other"},
        {"an enhancement layer alone",
         Hevc10 + R"("color_transfer": "smpte2084", "side_data_list": [)" + DoviRecord(7, 6, 0, 6) +
             "]",
         "10-bit, Dolby Vision 7.6 (no compatible base), HDR (PQ)",
         "transfer=pq trc=smpte2084 " + bt2020 + " dv=7.6 dvlevel=6 dvbase=none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceFacts facts = ParseProbeOutput(Json(c.video));
        ASSERT_NE(facts.video(), nullptr);
        const SourceColour& colour = facts.video()->colour;
        EXPECT_EQ(colour.notes().join(", "), c.notes);
        EXPECT_EQ(colour.cell(), c.cell);
        // The cell text alone must rebuild an equal SourceColour, so every kept field has to be
        // written into the cell.
        EXPECT_EQ(SourceColour::FromCell(colour.cell()), colour);
        // Only PQ without a mastering display has its first frame read.
        EXPECT_EQ(NeedsFirstFrame(facts),
                  c.cell.startsWith("transfer=pq") && !c.cell.contains("mastering="));

        // AudioTracks is set to keep the track list out of the log, so the colour notes are the
        // only source of log lines checked below.
        QStringList row = RowOf(PlayerRow());
        row[Q::AudioTracks] = "x";
        const QStringList log = ApplySourceFacts(facts, row);
        // The colour cell from ApplySourceFacts matches the SourceColour's own text.
        EXPECT_EQ(row[Q::Colour], c.cell);
        EXPECT_EQ(row[Q::SourceNotes], c.notes);
        // Each colour note must also appear in the log as its own line.
        for (const QString& note : colour.notes())
            EXPECT_TRUE(log.contains(note)) << log.join(", ").toStdString();
    }

    // The colour notes follow those of the picture; the first frame brings HDR10's metadata
    // where the container had none, and leaves what the container said.
    SourceFacts pq =
        ParseProbeOutput(Json(Hevc10 + R"("color_transfer": "smpte2084", "field_order": "tt")"));
    // The frame's unrecognised SEI entry is skipped. The mastering and light-level records are
    // taken because the container had neither.
    ApplyFirstFrame(
        R"({"frames": [{"side_data_list": [)" + Mastering.toUtf8() + ", " + LightLevel.toUtf8() +
            R"(, {"side_data_type": "H.26[45] User Data Unregistered SEI message"}]}]})",
        pq);
    // Once the frame has supplied mastering data, the facts no longer ask for a first frame.
    EXPECT_FALSE(NeedsFirstFrame(pq));
    QStringList row = RowOf(PlayerRow());
    row[Q::AudioTracks] = "x";
    ApplySourceFacts(pq, row);
    // The "interlaced" note from field order "tt" comes before the colour notes. HDR (PQ) turns
    // into HDR10 now that mastering data is present.
    EXPECT_EQ(row[Q::SourceNotes], "interlaced, 10-bit, HDR10");
    EXPECT_EQ(row[Q::Colour], "transfer=pq trc=smpte2084 " + bt2020 + " " + hdr10);
    SourceFacts said = ParseProbeOutput(Json(Hevc10 + R"("color_transfer": "smpte2084",
        "side_data_list": [{"side_data_type": "Content light level metadata",
                            "max_content": 600, "max_average": 100}])"));
    // The container already gave a light level of 600, so the frame's 1000 must not replace it.
    ApplyFirstFrame(R"({"frames": [{"side_data_list": [)" + LightLevel.toUtf8() + "]}]}", said);
    EXPECT_EQ(said.video()->colour.maxContentLight, 600);
    // Frame text that is not JSON must leave the facts as they were, so mastering stays empty.
    ApplyFirstFrame("not json", said);
    EXPECT_TRUE(said.video()->colour.mastering.isEmpty());
}

// FFprobe's whole answer for a phone's HDR recording held upright: HEVC Main 10 with a Dolby
// Vision 8.4 record over an HLG base layer, turned by its display matrix, with AAC sound and the
// metadata track phones write.
const char* const PhoneHdrJson = R"({
  "streams": [
    {"index": 0, "codec_name": "hevc", "profile": "Main 10", "codec_type": "video",
     "codec_tag_string": "hvc1", "width": 1920, "height": 1080, "coded_width": 1920,
     "coded_height": 1080, "sample_aspect_ratio": "1:1", "display_aspect_ratio": "16:9",
     "pix_fmt": "yuv420p10le", "level": 123, "color_range": "tv", "color_space": "bt2020nc",
     "color_transfer": "arib-std-b67", "color_primaries": "bt2020", "chroma_location": "left",
     "r_frame_rate": "30/1", "avg_frame_rate": "30/1", "time_base": "1/600",
     "start_time": "0.000000", "duration": "5.000000", "bit_rate": "9451021",
     "disposition": {"default": 1, "attached_pic": 0},
     "tags": {"creation_time": "2026-06-01T10:00:00.000000Z", "language": "und",
              "handler_name": "Core Media Video", "encoder": "HEVC"},
     "side_data_list": [
       {"side_data_type": "DOVI configuration record", "dv_version_major": 1,
        "dv_version_minor": 0, "dv_profile": 8, "dv_level": 4, "rpu_present_flag": 1,
        "el_present_flag": 0, "bl_present_flag": 1, "dv_bl_signal_compatibility_id": 4},
       {"side_data_type": "Display Matrix",
        "displaymatrix": "\n00000000:            0       65536           0\n", "rotation": -90}]},
    {"index": 1, "codec_name": "aac", "codec_type": "audio", "sample_rate": "44100",
     "channels": 2, "r_frame_rate": "0/0", "avg_frame_rate": "0/0",
     "tags": {"language": "und", "handler_name": "Core Media Audio"}},
    {"index": 2, "codec_type": "data", "codec_tag_string": "mebx", "r_frame_rate": "0/0",
     "avg_frame_rate": "0/0", "tags": {"handler_name": "Core Media Metadata"}}
  ],
  "format": {"filename": "file:/v/IMG_0001.MOV", "nb_streams": 3,
             "format_name": "mov,mp4,m4a,3gp,3g2,mj2", "duration": "5.000000"}
})";

// Runs one full probe answer through parse and apply, checking rotation, colour and log together.
TEST(SourceProbe, ReadsAPhonesDolbyVisionRecording)
{
    // AudioTracks is set so no track line joins the log; Colour and SourceNotes start empty.
    QStringList row = RowOf({{Q::Length, "5.00"},
                             {Q::Width, "1920"},
                             {Q::Height, "1080"},
                             {Q::FrameRate, "30.000"},
                             {Q::Aspect, "1.7778"},
                             {Q::DisplayWidth, "1920"},
                             {Q::DisplayHeight, "1080"},
                             {Q::AudioTracks, "x"}});
    const SourceFacts facts = ParseProbeOutput(PhoneHdrJson);
    const QStringList log = ApplySourceFacts(facts, row);
    // The matrix's -90 counter-clockwise becomes a clockwise 90. Its note leads, ahead of the
    // colour notes.
    EXPECT_EQ(row[Q::SourceNotes], "rotated 90, 10-bit, Dolby Vision 8.4, HDR (HLG)");
    EXPECT_EQ(row[Q::Colour], "transfer=hlg trc=arib-std-b67 primaries=bt2020 matrix=bt2020nc "
                              "range=tv pixels=yuv420p10le depth=10 dv=8.4 dvlevel=4 dvbase=hlg");
    // 1920x1080 turned a quarter is shown 1080 wide.
    EXPECT_EQ(row[Q::Width], "1080");
    // The log gives the rotation with the shown size, then each colour note on its own line. The
    // data stream adds nothing.
    EXPECT_EQ(log, (QStringList{"rotated 90, shown as 1080x1920", "10-bit", "Dolby Vision 8.4",
                                "HDR (HLG)"}));
    // The base-layer kind can be read back from the cell text alone.
    EXPECT_EQ(SourceColour::FromCell(row[Q::Colour]).dvBase(), "hlg");
}

// Checks that SourceProbe passes a file name that looks like an option to a real ffprobe, and
// returns invalid facts quickly for bad output, a failing exit, a hang or a missing program.
TEST(SourceProbe, RunsFfprobeOnAnyNameAndGivesUpOnProbesThatFail)
{
    // The directory and everything written into it are removed when the test ends.
    QTemporaryDir dir;
    // A name that reads as an option and as a protocol.
    const QString odd = dir.path() + "/-i:odd name.mp4";
    // Makes a one-second 160x120 clip with ffmpeg's lavfi test source, so the probe below has a
    // real file.
    ASSERT_TRUE(test::RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                            "testsrc=size=160x120:rate=25", "-t", "1", "-c:v",
                                            "libx264", "-preset", "ultrafast", odd}));
    // One probe object serves this run and every failing run below, so start must be callable
    // again after collect.
    SourceProbe probe;
    // Arguments are the program, the file to probe and the working directory.
    probe.start("/usr/bin/ffprobe", odd, dir.path());
    // collect waits for the answer, bounded by the given limit, and returns the parsed facts.
    const SourceFacts facts = probe.collect(20);
    ASSERT_TRUE(facts.valid);
    ASSERT_NE(facts.video(), nullptr);
    EXPECT_EQ(facts.video()->width, 160);
    EXPECT_NEAR(facts.duration, 1.0, 0.1);

    // Writes a shell script with the given body, makes it executable by its owner, and returns its
    // path to use in place of ffprobe.
    auto script = [&dir](const char* name, const QByteArray& text) {
        const QString path = dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + text + "\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const struct {
        QString program;
        // The limit passed to collect. Only the hung script gets a short one, so that collect must
        // cut it off.
        int limit;
    } failing[] = {
        {script("garbage", "echo '{\"streams\": [{'"), 20},
        {script("failed", "echo '{\"streams\": []}'; exit 1"), 20},
        {script("hung", "exec sleep 60"), 1},
        {dir.path() + "/missing", 20},
    };
    // Each program is one way for the probe to fail: output cut off mid-object, valid JSON with
    // exit status 1 (so a failing exit must spoil the answer), a sleep that outlasts its limit,
    // and a path with no program.
    for (const auto& f : failing) {
        SCOPED_TRACE(f.program.toStdString());
        QElapsedTimer clock;
        clock.start();
        probe.start(f.program, odd, dir.path());
        EXPECT_FALSE(probe.collect(f.limit).valid);
        // Each case must end within 5 seconds. The hung script has to be stopped at its limit, and
        // the others have to be seen as failed without waiting out their limit of 20.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}
