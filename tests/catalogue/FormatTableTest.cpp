/*
 * Checks the loaded format table against fixed expectations: its row count, how rows spread over
 * engines and extensions, the case-insensitive order of its codes, the one code listed twice, and
 * the exact text kept in chosen templates. Each test builds its own table through loaded(), which
 * calls load() on a fresh FormatTable, so no state passes between tests. The last test calls
 * SortFormatRows directly on a hand-made list to pin down how letter case is ordered.
 */
#include "catalogue/FormatTable.h"

#include <QCollator>
#include <QMap>
#include <gtest/gtest.h>

using namespace kestrova;

namespace {

FormatTable loaded()
{
    FormatTable table;
    table.load();
    return table;
}

} // namespace

TEST(FormatTable, HoldsEveryRowSortedByCode)
{
    const FormatTable table = loaded();
    // 135 rows hold only 134 distinct codes, because h264_ipod appears twice; the engine counts
    // below add up to the same 135 (132 + 3).
    ASSERT_EQ(table.size(), 135);
    QMap<QString, int> engines, extensions;
    for (const FormatRow& row : table.rows()) {
        ++engines[row.engine];
        ++extensions[row.extension];
    }
    EXPECT_EQ(engines.value("mencoder"), 132);
    EXPECT_EQ(engines.value("ffmpeg"), 3);
    // Extensions are compared case-sensitively, so "MP4" is counted apart from "mp4"; the fifteen
    // counts sum to 135.
    const QMap<QString, int> expected{{"avi", 46}, {"mp4", 46}, {"mkv", 10},       {"m4v", 10},
                                      {"mpg", 7},  {"3gp", 3},  {"mov", 3},        {"MP4", 2},
                                      {"wmv", 2},  {"mp3", 1},  {"3g2", 1},        {"amv", 1},
                                      {"amvx", 1}, {"flv", 1},  {"$custom_ext", 1}};
    EXPECT_EQ(extensions, expected);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QStringList codes = table.codes();
    // Equal neighbours pass because compare returns 0 for them, which the duplicated h264_ipod
    // pair needs.
    for (qsizetype i = 1; i < codes.size(); ++i)
        EXPECT_LE(collator.compare(codes[i - 1], codes[i]), 0) << codes[i].toStdString();
    // The one code defined twice: adjacent, identical.
    const int ipod = table.indexOf("h264_ipod");
    ASSERT_GE(ipod, 0);
    EXPECT_EQ(codes.count("h264_ipod"), 2);
    // The test relies on indexOf giving the first of the pair, since the row after it is taken as
    // the duplicate.
    EXPECT_EQ(table.rows()[ipod], table.rows()[ipod + 1]);
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 134);
}

TEST(FormatTable, KeepsTemplatesByteForByte)
{
    const FormatTable table = loaded();
    struct Case {
        const char* code;
        const char* templateTail; // the template ends with this
        const char* extension;
    };
    // Tails keep their trailing spaces, so endsWith fails if loading trims templates.
    const Case cases[] = {
        {"h264_nosound", "format=mp4 ", "mp4"},
        {"copy_mpg", "-of mpeg -ovc copy -oac copy ", "mpg"},
        {"mpeg2_copy", "vstrict=0 ", "mpg"},
        {"mpeg2_copy_hq", "vstrict=0 ", "mpg"},
        {"h264_psp2", "-ab $abrk -vol 256", "MP4"},
        {"mpeg4_psp", "-ab $abrk -vol 256", "MP4"},
        {"h264_ipod2", "-ab $abrk -vol 256", "mp4"},
        {"mencoder_custom", "$custom_code", "$custom_ext"},
    };
    for (const Case& c : cases) {
        const FormatRow* row = table.find(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_TRUE(row->templ.endsWith(c.templateTail)) << c.code;
        EXPECT_EQ(row->extension, c.extension) << c.code;
    }
    // The double spaces in these expected strings are part of the template text, so they check
    // that runs of spaces survive loading.
    EXPECT_TRUE(table.find("flv_mp3")->templ.contains("vbitrate=$vbr  -of lavf"));
    EXPECT_TRUE(table.find("_mp4_h264_aac")->templ.startsWith("-channels 6  -ovc x264"));
    EXPECT_TRUE(table.find("_mkv_xvid_aac")->templ.contains("-channels 6  -ovc"));
    EXPECT_EQ(table.find("_avi_xvid_pcm")->templ, table.find("_avi_xvid_copy")->templ);
    EXPECT_TRUE(table.find("3gp1_amr-wb")->templ.contains("acodec=libamr_nb"));
    EXPECT_EQ(table.find("h264_ipod")->cell(FormatRow::Engine), "mencoder");
    EXPECT_EQ(table.find("H264_IPOD"), nullptr); // lookups are exact
    EXPECT_EQ(table.find("avc_psp"), nullptr);
}

TEST(FormatTable, ExchangeSortOrdersWithoutRegardToCase)
{
    QList<FormatRow> rows{{"b", "", "1", ""},
                          {"_x", "", "", ""},
                          {"A", "", "", ""},
                          {"b", "", "2", ""},
                          {"a2", "", "", ""}};
    SortFormatRows(rows);
    QStringList codes;
    for (const FormatRow& r : rows)
        codes << r.code;
    // "_x" sorts ahead of the letters and "A" ahead of "a2", which shows case is ignored; the two
    // "b" rows are not told apart, so their relative order is left unchecked.
    EXPECT_EQ(codes, QStringList({"_x", "A", "a2", "b", "b"}));
}
