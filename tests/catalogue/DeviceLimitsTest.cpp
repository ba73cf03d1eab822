// The catalogue against what each device family's player decodes: no row, variant or copy,
// asks for a frame, codec or rate beyond it, and the variants follow the family's limits.
#include "catalogue/DeviceLimits.h"
#include "catalogue/DeviceTable.h"
#include "catalogue/FormatTable.h"
#include "convert/H264Level.h"

#include <gtest/gtest.h>

using namespace kestrova;
using R = DeviceRow;

namespace {

enum class Codec { H264, Mpeg4, Other };

Codec CodecOf(const FormatTable& formats, const QString& deviceCode)
{
    const FormatRow* row = formats.find(ResolvedFormatCode(deviceCode));
    if (!row) return Codec::Other;
    if (row->templ.contains(QLatin1String("x264"))) return Codec::H264;
    if (row->templ.contains(QLatin1String("vcodec=mpeg4")) ||
        row->templ.contains(QLatin1String("-ovc xvid")))
        return Codec::Mpeg4;
    return Codec::Other;
}

QString BaseModel(QString model)
{
    for (const char* suffix : {" HQXT", " HQ", " FAST"})
        if (model.endsWith(QLatin1String(suffix))) return model.chopped(qstrlen(suffix));
    return model;
}

qint64 Macroblocks(int width, int height)
{
    return qint64((width + 15) / 16) * ((height + 15) / 16);
}

qint64 MaxFrameMacroblocks(double level)
{
    for (const H264LevelLimits& limits : H264Levels())
        if (qFuzzyCompare(limits.name.toDouble(), level)) return limits.maxFs;
    return 0;
}

// What is wrong with a row for its family; empty when it keeps within.
QString Beyond(const DeviceRow& row, const FormatTable& formats)
{
    const QString brand = row[R::Brand].startsWith(QLatin1String("Android "))
                              ? QStringLiteral("Android")
                              : row[R::Brand];
    const CodecLimits* family = DeviceLimits::builtin().find(brand, BaseModel(row[R::Model]));
    if (!family) return {};
    const QStringList box = row[R::Resolution].split('x');
    const int w = box.value(0).toInt(), h = box.value(1).toInt();
    switch (CodecOf(formats, row[R::Format])) {
    case Codec::H264: {
        const qint64 frame = Macroblocks(w, h);
        if (family->h264Level > 0 && frame > MaxFrameMacroblocks(family->h264Level))
            return QStringLiteral("H.264 frame of %1 macroblocks beyond level %2")
                .arg(frame)
                .arg(family->h264Level);
        if (family->h264Level > 0 && family->h264Level < 4.1 &&
            row[R::Format] == QLatin1String("h264_generic_hqxt"))
            return QStringLiteral("level 4.1 format for a level %1 player").arg(family->h264Level);
        return {};
    }
    case Codec::Mpeg4:
        if (family->mpeg4 == CodecLimits::Mpeg4::None) return QStringLiteral("MPEG-4 Part 2");
        if (family->mpeg4 == CodecLimits::Mpeg4::Box &&
            Macroblocks(w, h) > Macroblocks(family->mpeg4Width, family->mpeg4Height))
            return QStringLiteral("MPEG-4 Part 2 at ") + row[R::Resolution];
        if (family->mpeg4Rate > 0 && row[R::VideoRate].toInt() > family->mpeg4Rate)
            return QStringLiteral("MPEG-4 Part 2 at %1 kbit/s").arg(row[R::VideoRate]);
        return {};
    case Codec::Other:
        return {};
    }
    return {};
}

} // namespace

TEST(DeviceLimits, EveryRowKeepsWithinWhatItsFamilyDecodes)
{
    QStringList errors;
    EXPECT_EQ(DeviceLimits(QString::fromUtf8(DeviceLimitsData), &errors).families().size(),
              DeviceLimits::builtin().families().size());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    DeviceTable devices;
    devices.load();
    FormatTable formats;
    formats.load();
    int checked = 0;
    QStringList wrong;
    for (const DeviceRow& row : devices.rows()) {
        const QString why = Beyond(row, formats);
        if (!why.isEmpty()) wrong << row[R::Brand] + " > " + row[R::Model] + ": " + why;
        checked += DeviceLimits::builtin().find(row[R::Brand], BaseModel(row[R::Model])) ? 1 : 0;
    }
    EXPECT_GT(checked, 100); // the families are found, under their own brand and their copies
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

TEST(DeviceLimits, VariantsFollowTheFamilysCodecLimits)
{
    DeviceTable devices;
    devices.load();
    struct Case {
        const char* brand;
        const char* model;
        const char* size;
        const char* rate;
        const char* format;
    };
    const Case cases[] = {
        // Apple players take MPEG-4 Part 2 up to 640x480 at 2.5 Mbit/s.
        {"Apple", "iPad 3 FAST", "640x480", "2500", "mpeg4_generic"},
        {"Apple", "AppleTV FAST", "640x480", "2500", "mpeg4_generic"},
        {"Apple", "iPhone 5 FAST", "640x480", "1500", "mpeg4_generic"},
        {"Apple", "iPod Video FAST", "320x240", "300", "mpeg4_generic"},
        // Level 3.0 and 3.1 players get the HQ format (level 1.3, raised as the frame needs).
        {"Apple", "iPhone 3GS HQXT", "480x320", "800", "h264_generic_hq"},
        {"Apple", "iPod Classic HQXT", "320x240", "500", "h264_generic_hq"},
        {"Apple", "iPhone 4 HQXT", "960x640", "1000", "h264_generic_hq"},
        {"Apple", "iPhone 5 HQXT", "1136x640", "1500", "h264_generic_hqxt"},
        // Players without MPEG-4 Part 2 get their own format as FAST.
        {"Android FAST", "Chromecast FAST", "1920x1080", "3000", "h264_android"},
        {"Roku", "Roku XDS FAST", "1280x720", "2000", "h264_lv41h"},
        // The Xbox 360 plays no H.264 in AVI; its generic copy is H.264 in MP4.
        {"XBOX 360", "MP4 AVC AAC", "1920x1080", "2500", "_mp4_h264_aac"},
        // Families without stated limits keep the rule as it was.
        {"Android FAST", "Nexus 7 FAST", nullptr, nullptr, "mpeg4_generic"},
    };
    for (const Case& c : cases) {
        const DeviceRow* row = devices.find(c.brand, c.model);
        ASSERT_NE(row, nullptr) << c.model;
        if (c.size) {
            EXPECT_EQ((*row)[R::Resolution], c.size) << c.model;
        }
        if (c.rate) {
            EXPECT_EQ((*row)[R::VideoRate], c.rate) << c.model;
        }
        EXPECT_EQ((*row)[R::Format], c.format) << c.model;
    }
}

TEST(DeviceLimits, UnreadableLinesAreReported)
{
    QStringList errors;
    const DeviceLimits limits(QStringLiteral("# comment\n"
                                             "Apple\tiPhone 1\t3.0\t640x480\t2500\n"
                                             "Apple\tiPhone 3G\tthree\t640x480\t2500\n"
                                             "Apple\tiPhone 3GS\t3.0\t640by480\t2500\n"
                                             "Apple\tiPod\t3.0\n"
                                             "*\tChromecast\t4.1\tnone\t-\n"),
                              &errors);
    EXPECT_EQ(limits.families().size(), 2);
    EXPECT_EQ(errors.size(), 3);
    ASSERT_NE(limits.find("Android", "Chromecast"), nullptr);
    EXPECT_EQ(limits.find("Android", "Chromecast")->mpeg4, CodecLimits::Mpeg4::None);
    EXPECT_EQ(limits.find("Apple", "iPhone 3G"), nullptr);
}
