/*
 * Tests the DVD information-file readers and the chapter logic built on them. IfoBuilder writes
 * small title set files byte by byte. The first tests feed those bytes to ReadIfoData and check
 * the decoded attributes, chains and chapter times, and that damaged copies are refused with a
 * reason. DiscChapters tests cover converting the engine's CHAPTERS line, matching titles to
 * chains by length, and ReadIfoChapters clearing the busy flag from a timer. The GeneratedDvd
 * fixture tests read a generated disc, compare it with what mplayer prints, and run the
 * scrambled-pack check on folders, images and noise.
 */
#include "detect/IfoReader.h"
#include "base/AppLog.h"
#include "base/Flags.h"
#include "detect/DiscChapters.h"
#include "detect/ScrambledPacks.h"
#include "settings/Options.h"
#include "support/DvdFixture.h"
#include "support/RunProgram.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kestrova;

namespace {

// Builds a title set file byte by byte: the attributes at their fixed places, the program chain
// table at `tableSector` and each chain `chainGap` bytes after the one before it.
struct IfoBuilder {
    // One program chain as the builder lays it out. The reader derives each chapter's length by
    // adding up the cell times from a program's entry cell up to the next program's entry cell.
    struct Chain {
        QByteArray time;         // 4-byte time code
        QList<int> programMap;   // entry cell of each program
        QList<QByteArray> cells; // 4-byte time code of each cell
        quint8 audioControl = 0x80;
    };
    quint16 video = 0x0000; // MPEG1, NTSC, 4:3, 720x480
    // Pairs of a 16-bit attribute word and a two-letter language code, one pair per audio stream.
    QList<QPair<quint16, QByteArray>> audio{{0x0005, "en"}};
    QList<QByteArray> subpictures{"de"};
    QList<Chain> chains;
    // The chain table starts at tableSector * 2048. The default of 1 puts it at byte 2048, which
    // RefusesBrokenFilesWithAReason depends on.
    quint32 tableSector = 1;
    // The space reserved for each chain. It must hold the chain's header, its program map and 24
    // bytes per cell, or the next chain overwrites them.
    quint32 chainGap = 0x200;

    // Writes the value big-endian: the high byte first. put32 builds on this with the high half
    // first.
    static void put16(QByteArray& data, qint64 at, quint16 value)
    {
        data[at] = char(value >> 8);
        data[at + 1] = char(value);
    }
    static void put32(QByteArray& data, qint64 at, quint32 value)
    {
        put16(data, at, quint16(value >> 16));
        put16(data, at + 2, quint16(value));
    }

    // Writes each field at the offset the reader looks for it. The title set marker, table sector,
    // stream attributes and languages go first, then the chain table with one offset entry per
    // chain, then every chain at its offset.
    QByteArray build() const
    {
        const qint64 table = qint64(tableSector) * 2048;
        // With the defaults and two chains: 2048 + 16 + 16 + 512 * 3 = 3616 bytes. Reserving one
        // gap more than there are chains leaves room for the last chain's body.
        QByteArray data(table + 16 + 8 * chains.size() + chainGap * (chains.size() + 1), '\0');
        // The reader checks for this marker; 5000 bytes of garbage are refused with "no title set
        // file".
        data.replace(0, 12, "DVDVIDEO-VTS");
        // The chain table's sector is written at byte 204. MovedChainTableReadsTheSame reads and
        // rewrites these same four bytes.
        put32(data, 204, tableSector);
        put16(data, 512, video);
        // The stream count is written here, and then one 8-byte entry per stream from byte 516.
        // The entry holds the attribute word first and the language code two bytes after it.
        put16(data, 514, quint16(audio.size()));
        for (int i = 0; i < audio.size(); ++i) {
            put16(data, 516 + 8 * i, audio[i].first);
            data.replace(516 + 8 * i + 2, 2, audio[i].second);
            data[516 + 8 * i + 5] = 1;
        }
        // The subpicture count goes at 596, with 6-byte entries from 600 whose first two bytes are
        // the language.
        put16(data, 596, quint16(subpictures.size()));
        for (int j = 0; j < subpictures.size(); ++j)
            data.replace(600 + 6 * j, 2, subpictures[j]);
        // The table header begins with the chain count. The offsets that follow are relative to
        // the table's start, not to the file.
        put16(data, table, quint16(chains.size()));
        for (int k = 0; k < chains.size(); ++k) {
            // The first chain comes right after the 16-byte header and the 8 bytes per chain
            // entry. With two chains that is offset 32, then 32 + 0x200 = 544 for the second.
            const quint32 offset = 16 + 8 * quint32(chains.size()) + chainGap * quint32(k);
            // Chain k's offset goes at table + 12 + 8k, a full 32 bits. That is what lets
            // ReadsTablesPast64KiB place chains more than 64 KiB away.
            put32(data, table + 12 + 8 * k, offset);
            const qint64 at = table + offset;
            const Chain& chain = chains[k];
            // The program and cell counts are single bytes, so the builder can describe at most
            // 255 of each.
            data[at + 2] = char(chain.programMap.size());
            data[at + 3] = char(chain.cells.size());
            data.replace(at + 4, 4, chain.time);
            data[at + 12] = char(chain.audioControl);
            // The program map always sits 0xEC bytes into the chain. The cell table comes right
            // after it, one byte per program later.
            put16(data, at + 230, 0xEC);
            put16(data, at + 232, quint16(0xEC + chain.programMap.size()));
            for (int p = 0; p < chain.programMap.size(); ++p)
                data[at + 0xEC + p] = char(chain.programMap[p]);
            // Program entries are one byte each. Each cell's 4-byte time code is written 4 bytes
            // into its 24-byte record.
            for (int c = 0; c < chain.cells.size(); ++c)
                data.replace(at + 0xEC + chain.programMap.size() + 24 * c + 4, 4, chain.cells[c]);
        }
        return data;
    }
};

// Packs hours, minutes and seconds as one BCD byte each, so 23 becomes 0x23. The frame byte is
// passed through unchanged.
QByteArray Time(int h, int m, int s, quint8 frameByte)
{
    auto bcd = [](int v) { return char(((v / 10) << 4) | (v % 10)); };
    const char bytes[] = {bcd(h), bcd(m), bcd(s), char(frameByte)};
    return QByteArray(bytes, 4);
}

// A chain whose programs start at cells 1, 3 and 4 of five one-minute cells, and one of
// 1:30:23 and 10 frames at 25 frames per second with one program.
IfoBuilder TwoChains()
{
    // The time codes use frame byte 0x40 for the first chain. The second chain's frame byte also
    // carries 10 frames, which gives its .400 seconds.
    IfoBuilder builder;
    const QByteArray minute = Time(0, 1, 0, 0x40);
    builder.chains.append(
        {Time(0, 5, 0, 0x40), {1, 3, 4}, {minute, minute, minute, minute, minute}});
    // The last value sets audioControl to 0x00 instead of the default 0x80. The test expects
    // audioAvailable "0" for it.
    builder.chains.append({Time(1, 30, 23, 0x40 | 0x10), {1}, {Time(1, 30, 23, 0x50)}, 0x00});
    return builder;
}

} // namespace

// Reads TwoChains back and checks every decoded field. It then feeds the chains into a
// DiscChapters and checks the memo lines built from them.
TEST(IfoReader, ReadsAttributesChainsAndChapterTimes)
{
    QString error;
    // The error text is only meaningful when the result is empty. It is printed on failure to show
    // why a well-formed file was refused.
    const std::optional<TIFO> ifo = ReadIfoData(TwoChains().build(), &error);
    ASSERT_TRUE(ifo) << error.toStdString();
    EXPECT_EQ(ifo->coding, "MPEG1");
    EXPECT_EQ(ifo->standard, "NTSC");
    EXPECT_EQ(ifo->aspect, "4:3");
    EXPECT_EQ(ifo->resolution, "720x480");
    ASSERT_EQ(ifo->audioCount, 1);
    const TAudioStream& audio = ifo->audioStreams[0];
    EXPECT_EQ(audio.coding, "AC3");
    EXPECT_EQ(audio.languageType, 0);
    EXPECT_EQ(audio.channels, 6);
    EXPECT_EQ(audio.languageCode, "en");
    EXPECT_EQ(audio.languageName, "English");
    EXPECT_EQ(audio.extension, "normal");
    EXPECT_EQ(ifo->subpictureLanguages, QStringList{"Deutsch"});

    ASSERT_EQ(ifo->chainCount, 2);
    const TProgramChain& first = ifo->chains[0];
    EXPECT_EQ(first.programMap, (QList<int>{1, 3, 4}));
    // Programs start at cells 1, 3 and 4 of five one-minute cells. So program 1 spans cells 1–2 (2
    // min), program 2 spans cell 3 (1 min) and program 3 spans cells 4–5 (2 min), giving starts of
    // 0, 2 and 3 minutes.
    EXPECT_EQ(first.chapterLengths, (QStringList{"0:02:00.000", "0:01:00.000", "0:02:00.000"}));
    EXPECT_EQ(first.chapterStarts, (QStringList{"0:00:00.000", "0:02:00.000", "0:03:00.000"}));
    // One character per audio stream. With one stream and control byte 0x80 this is "1". No
    // subpicture control is written, so subpictures read "0".
    EXPECT_EQ(first.audioAvailable, "1");
    EXPECT_EQ(first.subpictureAvailable, "0");
    const TProgramChain& second = ifo->chains[1];
    // 10 frames at 25 frames per second are 0.4 s, and (3600 + 30 * 60 + 23) * 1000 + 400 =
    // 5423400 ms.
    EXPECT_EQ(second.playbackTime, "1:30:23.400");
    EXPECT_EQ(second.playbackMs, 5423400);
    EXPECT_EQ(second.audioAvailable, "0");

    // Each chain becomes an entry whose fourth value is its length in ms and whose last value is
    // its chapter line. IfoMemoLines then writes the length in seconds followed by that line, so
    // 300000 ms gives "300.000".
    DiscChapters disc;
    for (const TProgramChain& chain : ifo->chains)
        disc.chains.append(
            {1, 0, 0, chain.playbackMs, 40, "Chapters: " + chain.chapterStarts.join(',') + ","});
    EXPECT_EQ(IfoMemoLines(disc),
              (QStringList{"300.000", "Chapters: 0:00:00.000,0:02:00.000,0:03:00.000,", "5423.400",
                           "Chapters: 0:00:00.000,"}));
}

// Each case changes only the video and audio attribute words of TwoChains. The expected strings
// are the decoder's output for exactly those words. The stream's language "fr" should come out as
// "Français" in every case.
TEST(IfoReader, DecodesTheAttributeTables)
{
    struct Case {
        quint16 video;
        quint16 audio;
        const char *coding, *standard, *aspect, *resolution, *audioCoding;
        int languageType, channels;
    };
    const Case cases[] = {
        {0x0000, 0x0005, "MPEG1", "NTSC", "4:3", "720x480", "AC3", 0, 6},
        {0x5C04, 0x4401, "MPEG2", "PAL", "16:9", "704x576", "MPEG1", 1, 2},
        {0x5C0C, 0xC801, "MPEG2", "PAL", "16:9", "352x288", "DTS", 10, 2},
        {0x6000, 0x8C00, "MPEG2", "...", "4:3", "", "LPCM", 11, 1},
        {0x0008, 0xE007, "MPEG1", "NTSC", "4:3", "352x480", "unspecified", 0, 8},
    };
    // Failures print the word under test in hex, so a broken case can be found in the table.
    for (const Case& c : cases) {
        IfoBuilder builder = TwoChains();
        builder.video = c.video;
        builder.audio = {{c.audio, "fr"}};
        const auto ifo = ReadIfoData(builder.build());
        ASSERT_TRUE(ifo) << std::hex << c.video;
        EXPECT_EQ(ifo->coding, c.coding) << std::hex << c.video;
        EXPECT_EQ(ifo->standard, c.standard) << std::hex << c.video;
        EXPECT_EQ(ifo->aspect, c.aspect) << std::hex << c.video;
        EXPECT_EQ(ifo->resolution, c.resolution) << std::hex << c.video;
        EXPECT_EQ(ifo->audioStreams[0].coding, c.audioCoding) << std::hex << c.audio;
        EXPECT_EQ(ifo->audioStreams[0].languageType, c.languageType) << std::hex << c.audio;
        EXPECT_EQ(ifo->audioStreams[0].channels, c.channels) << std::hex << c.audio;
        EXPECT_EQ(ifo->audioStreams[0].languageName, "Français");
    }
}

TEST(IfoReader, NamesLanguagesFromItsTable)
{
    const QList<QPair<QByteArray, QString>> cases = {
        {"  ", "Not Specified"}, {"aa", "Afar"},       {"bn", "Bengali; Bangla"},
        {"cs", "Czech(Ceske)"},  {"de", "Deutsch"},    {"dz", "Bhutani"},
        {"es", "Espanol"},       {"in", "Indonesian"}, {"id", "Indonesian"},
        {"iw", "Hebrew"},        {"ji", "Yiddish"},    {"lv", "Latvian, Lettish"},
        {"om", "(Afan) Oromo"},  {"zu", "Zulu"},       {"", "???"},
        {"xx", "???"},           {"EN", "???"},        {QByteArray("\0\0", 2), "???"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(IfoLanguageName(code), name) << code.toStdString();
}

// Offsets are full 32-bit values: a table past the first 64 KiB and a chain more than 64 KiB
// after the table are read where they are, not at the truncated positions.
TEST(IfoReader, ReadsTablesPast64KiB)
{
    IfoBuilder builder = TwoChains();
    // 40 * 2048 = 81920 bytes, so the table's sector no longer fits the low 16 bits of a byte
    // offset.
    builder.tableSector = 40; // 80 KiB
    // The second chain sits 16 + 16 + 70000 = 70032 bytes after the table, more than a 16-bit
    // offset can hold.
    builder.chainGap = 70000; // the second chain 140 KB after the table
    const QByteArray data = builder.build();
    // The file is 81920 + 32 + 70000 * 3 = 291952 bytes. This makes sure the positions really lie
    // beyond 128 KiB.
    ASSERT_GT(data.size(), 0x10000 * 2);
    QString error;
    const auto ifo = ReadIfoData(data, &error);
    ASSERT_TRUE(ifo) << error.toStdString();
    ASSERT_EQ(ifo->chainCount, 2);
    EXPECT_EQ(ifo->chains[0].chapterStarts,
              (QStringList{"0:00:00.000", "0:02:00.000", "0:03:00.000"}));
    EXPECT_EQ(ifo->chains[1].playbackTime, "1:30:23.400");
}

// Broken files: each is refused with a reason, none crashes or reads past its end.
TEST(IfoReader, RefusesBrokenFilesWithAReason)
{
    // Every case patches or cuts a copy of this file, so each one differs from a readable file in
    // one way only.
    const QByteArray good = TwoChains().build();
    // Where the defaults put things in the good file: the chain table at sector 1 and the first
    // chain after its 32-byte header.
    const qint64 table = 2048;
    const qint64 chain = table + 16 + 16;
    struct Case {
        const char* name;
        std::function<QByteArray()> make;
        const char* reason; // a part of the reason ("": any reason)
    };
    // Returns a generator, not the data, so each case builds its own copy when it runs. The copy
    // and the patch bytes are captured by value.
    auto patched = [&](qint64 at, QByteArray bytes) {
        return [=] {
            QByteArray data = good;
            data.replace(at, bytes.size(), bytes);
            return data;
        };
    };
    // Patched counts are big-endian. 0x012C is 300 audio streams, 0x2710 is 10000 chains, and 0x28
    // is 40 subpictures. 0x0A and the low digit F of 0x4F are not BCD digits. 0x24 is 24 hours.
    // The program entry 9 points past the 5 cells of the first chain.
    const Case cases[] = {
        {"empty", [] { return QByteArray(); }, "past the end"},
        {"garbage", [] { return QByteArray(5000, '\xA7'); }, "no title set file"},
        {"cut in the attributes", [&] { return good.left(520); }, "past the end"},
        {"cut before the chain table", [&] { return good.left(2000); }, "past the end"},
        {"cut in a chain", [&] { return good.left(chain + 100); }, "past the end"},
        {"table sector past the end", patched(204, QByteArray("\x00\x10\x00\x00", 4)),
         "past the end"},
        {"table sector of 0xFFFFFFFF", patched(204, QByteArray("\xFF\xFF\xFF\xFF", 4)),
         "past the end"},
        {"chain offset past the end", patched(table + 12, QByteArray("\x7F\x00\x00\x00", 4)),
         "past the end"},
        {"chain count past the table", patched(table, QByteArray("\x03\x00", 2)), ""},
        {"time code not BCD", patched(chain + 4, QByteArray("\x0A", 1)), "no time code"},
        {"24 hours", patched(chain + 4, QByteArray("\x24", 1)), "24 hours"},
        {"frames not BCD", patched(chain + 7, QByteArray("\x4F", 1)), "no time code"},
        {"program past the cells", patched(chain + 0xEC + 2, QByteArray("\x09", 1)), "cell"},
        {"cell table past the end", patched(chain + 232, QByteArray("\xFF\xF0", 2)),
         "past the end"},
        {"300 audio streams", patched(514, QByteArray("\x01\x2C", 2)), "audio streams"},
        {"10000 chains", patched(table, QByteArray("\x27\x10", 2)), "program chains"},
        {"40 subpicture streams", patched(596, QByteArray("\x00\x28", 2)), "subpicture"},
    };
    for (const Case& c : cases) {
        QString error;
        // The error must contain the case's reason. An empty reason is contained in any string, so
        // "chain count past the table" only checks that the file is refused.
        EXPECT_FALSE(ReadIfoData(c.make(), &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.name << ": " << error.toStdString();
    }
}

// The video manager's title table: titles with their set and number in it, at most 99 of them.
TEST(IfoReader, ReadsTheTitleTable)
{
    // A video manager file with its title table at sector 1. The table has an 8-byte header and
    // one 12-byte entry per title.
    QByteArray data(2048 + 8 + 12 * 2, '\0');
    data.replace(0, 12, "DVDVIDEO-VMG");
    IfoBuilder::put32(data, 196, 1);
    IfoBuilder::put16(data, 2048, 2);
    for (int t = 0; t < 2; ++t) {
        // Title t gets 3 + t chapters, lies in set 1 + t and has number 2 - t in that set. So the
        // second title reads as 4 chapters, set 2, number 1.
        IfoBuilder::put16(data, 2048 + 8 + 12 * t + 2, quint16(3 + t)); // chapters
        data[2048 + 8 + 12 * t + 6] = char(1 + t);                      // set
        data[2048 + 8 + 12 * t + 7] = char(2 - t);                      // number in the set
    }
    const auto titles = ReadDvdTitleTableData(data);
    ASSERT_TRUE(titles);
    ASSERT_EQ(titles->size(), 2);
    EXPECT_EQ(titles->at(1).titleSet, 2);
    EXPECT_EQ(titles->at(1).titleInSet, 1);
    EXPECT_EQ(titles->at(1).chapterCount, 4);

    QString error;
    QByteArray many = data;
    // The table is grown to match, so the 100 titles are refused by the count check and not for
    // running past the end.
    IfoBuilder::put16(many, 2048, 100);
    many.append(QByteArray(12 * 100, '\0'));
    EXPECT_FALSE(ReadDvdTitleTableData(many, &error));
    EXPECT_TRUE(error.contains("100 titles")) << error.toStdString();
    // The two entries end at byte 2080. Cutting at 2060 stops inside the first entry.
    EXPECT_FALSE(ReadDvdTitleTableData(data.left(2060), &error));
    // A title set file has the wrong marker for a title table and must be refused.
    EXPECT_FALSE(ReadDvdTitleTableData(TwoChains().build(), &error)); // a title set file
}

TEST(IfoReader, ReadsFilesAndSaysWhyOneIsUnreadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("VTS_01_0.IFO");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the first 2300 of the 3616 bytes are written, so the chain data is incomplete.
    file.write(TwoChains().build().left(2300)); // cut in the second chain
    file.close();
    QString error;
    EXPECT_FALSE(ReadIfo(path, &error));
    // The error names the file without its folder, then gives the reason.
    EXPECT_TRUE(error.startsWith("VTS_01_0.IFO: ")) << error.toStdString();
    EXPECT_FALSE(ReadIfo(dir.filePath("missing.IFO"), &error));
    EXPECT_TRUE(error.startsWith("missing.IFO: ")) << error.toStdString();
    // A folder path is refused like an unreadable file.
    EXPECT_FALSE(ReadIfo(dir.path(), &error)); // a folder
}

TEST(DiscChapters, ConvertsTheEngineChapterLine)
{
    // Hours lose their leading zero. Missing or two-digit fractions are widened to three digits,
    // so ".13" becomes ".130". A trailing carriage return is dropped. Empty, unparsable or
    // non-CHAPTERS lines give an empty string.
    const QList<QPair<QString, QString>> cases = {
        {"CHAPTERS: 00:00:00.000,00:00:05.000,00:00:10.000,",
         "Chapters: 0:00:00.000,0:00:05.000,0:00:10.000,"},
        {"CHAPTERS: 00:00:00.000,01:02:03.456,\r", "Chapters: 0:00:00.000,1:02:03.456,"},
        {"CHAPTERS: 00:00:00,00:04:57.13,", "Chapters: 0:00:00.000,0:04:57.130,"},
        {"CHAPTERS: ", ""},
        {"CHAPTERS: 00:00:00.000,soon,", ""},
        {"ID_CHAPTERS=3", ""},
        {"", ""},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(ChapterLineFromEngine(line), expected) << line.toStdString();
    // 0:04:57.130 is 4 * 60 + 57 = 297 s, so 297130 ms.
    EXPECT_EQ(ChapterStartsMs("Chapters: 0:00:00.000,0:04:57.130,"), (QList<qint64>{0, 297130}));
    // A malformed start makes the whole list empty, not a partial one.
    EXPECT_TRUE(ChapterStartsMs("00:00,00:").isEmpty());
}

// Titles get the chain that starts them when its length agrees within one frame: the engine
// counts NTSC time codes at 29.97 frames, the reader at 30 ("12.934" against "12.933"), and two
// titles of equal length keep their own chapters.
TEST(DiscChapters, MatchesTitlesWithinOneFrame)
{
    // The third value of each chain is the title that starts it (0 for none) and the fourth is its
    // length in ms. By the cases, the fifth is how far a title's length may differ: 12.900 against
    // 12933 is 33 ms off and matches with 34, while 13.100 is 167 ms off and does not.
    DiscChapters disc;
    disc.chains = {
        {1, 0, 1, 12933, 34, "Chapters: 0:00:00.000,0:00:05.000,0:00:10.000,"},
        {1, 1, 2, 7000, 34, "Chapters: 0:00:00.000,0:00:05.000,"},
        {1, 2, 3, 7000, 34, "Chapters: 0:00:00.000,0:00:03.000,"},
        {2, 0, 0, 60000, 40, "Chapters: 0:00:00.000,0:00:30.000,"},
    };
    struct Case {
        int title;
        double length;
        const char* expected;
    };
    const Case cases[] = {
        {1, 12.934, "Chapters: 0:00:00.000,0:00:05.000,0:00:10.000,"},
        {1, 12.900, "Chapters: 0:00:00.000,0:00:05.000,0:00:10.000,"},
        {2, 7.000, "Chapters: 0:00:00.000,0:00:05.000,"},
        {3, 7.001, "Chapters: 0:00:00.000,0:00:03.000,"},
        {4, 60.040, "Chapters: 0:00:00.000,0:00:30.000,"}, // by length, a chain of no title
        {1, 13.100, ""},
        {5, 7.000, ""}, // equal to titles 2 and 3, whose chains are theirs
        {1, 0.0, ""},
    };
    // 60.040 against 60000 is 40 ms off, inside its chain's 40. Title 5 gets nothing because both
    // 7000 ms chains are claimed by titles 2 and 3. A zero length matches no chain.
    for (const Case& c : cases)
        EXPECT_EQ(ChaptersForTitle(disc, c.title, c.length), c.expected)
            << c.title << " " << c.length;

    // The engine's line stands in where the files give none (an image, unreadable files).
    const QString engine = "CHAPTERS: 00:00:00.000,00:00:04.000,";
    // A matching chain wins over the engine's line, which here lists different chapters.
    EXPECT_EQ(TitleChapterLine(disc, 2, 7.0, engine), "Chapters: 0:00:00.000,0:00:05.000,");
    // No chain matches 13.1 s, so the engine's line is converted to the chain line form and used.
    EXPECT_EQ(TitleChapterLine(disc, 1, 13.1, engine), "Chapters: 0:00:00.000,0:00:04.000,");
    EXPECT_EQ(TitleChapterLine(DiscChapters{}, 1, 7.0, engine),
              "Chapters: 0:00:00.000,0:00:04.000,");
    // Without chains and without an engine line the result is empty.
    EXPECT_EQ(TitleChapterLine(DiscChapters{}, 1, 7.0, ""), "");
}

TEST(DiscChapters, ReadIfoChaptersClearsEngineBusyByTimer)
{
    // Gives the test its own home for settings and logs.
    test::TestHome home;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("VIDEO_TS"));
    QFile file(dir.filePath("VIDEO_TS/VTS_01_0.IFO"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TwoChains().build());
    file.close();
    // Holds only the marker, so reading it fails. The test expects exactly one log line naming it.
    QFile broken(dir.filePath("VIDEO_TS/VTS_02_0.IFO"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("DVDVIDEO-VTS");
    broken.close();

    // Runs the same folder with mp4chapters on and off, with fresh flags, log and options each
    // time.
    for (bool on : {true, false}) {
        Flags flags;
        AppLog log(flags);
        Options options;
        options.setChecked("mp4chapters", on);
        QStringList memo{"left from before"};
        // Busy is set before the spy is attached, so the spy records only the change back to not
        // busy.
        flags.setEngineBusy(true);
        QSignalSpy cleared(&flags, &Flags::engineBusyChanged);
        // The disc folder is passed with a trailing slash, not its VIDEO_TS folder.
        ReadIfoChapters(dir.path() + "/", options, log, flags, memo);
        // Still busy right after the call returns. Only the timer may clear the flag, so the spy
        // needs an event loop to see it.
        EXPECT_TRUE(flags.engineBusy()) << on; // cleared later, by the timer
        // wait runs the event loop for up to 2 s until engineBusyChanged is emitted.
        ASSERT_TRUE(cleared.wait(2000)) << on;
        EXPECT_FALSE(flags.engineBusy());
        if (on) {
            // Memo is replaced, not appended to: two lines for each chain of the good file, as in
            // ReadsAttributesChainsAndChapterTimes.
            EXPECT_EQ(memo.size(), 4);
            EXPECT_EQ(memo.value(0), "300.000");
            EXPECT_EQ(memo.value(3), "Chapters: 0:00:00.000,");
            ASSERT_GE(log.lines().size(), 4);
            EXPECT_TRUE(log.lines()[1].endsWith("*  reading chapter information"))
                << log.lines()[1].toStdString();
            EXPECT_TRUE(log.lines().filter("VTS_02_0.IFO").size() == 1) << "the broken file";
        } else {
            // With the option off nothing is read or logged, yet the busy flag is still cleared.
            EXPECT_EQ(memo, QStringList{"left from before"});
            EXPECT_TRUE(log.lines().isEmpty());
        }
    }

    // A folder without title set files: an empty list, a log line, and the flag still cleared.
    Flags flags;
    // The same call on a folder with no VIDEO_TS. Memo is emptied and the flag clears as before.
    AppLog log(flags);
    Options options;
    options.setChecked("mp4chapters", true);
    QTemporaryDir empty;
    QStringList memo{"x"};
    flags.setEngineBusy(true);
    QSignalSpy cleared(&flags, &Flags::engineBusyChanged);
    ReadIfoChapters(empty.path(), options, log, flags, memo);
    ASSERT_TRUE(cleared.wait(2000));
    EXPECT_TRUE(memo.isEmpty());
    // A second spy is set up the same way so the timer's clearing can be awaited here too.
    EXPECT_FALSE(log.lines().filter("No VIDEO_TS folder").isEmpty());
}

// The generated DVD read back, and compared with what the engine says of it.
class GeneratedDvd : public ::testing::Test {
protected:
    // Every test of the fixture fails at once with the fixture's own error when the generated disc
    // could not be made.
    void SetUp() override
    {
        if (!dvd.ok) GTEST_FAIL() << dvd.error.toStdString();
    }

    // The values parsed from mplayer's identify output for one title.
    struct EngineTitle {
        double length = 0;
        QString chapters; // column-71 form of its CHAPTERS line
        QStringList audioLanguages, subtitleLanguages;
    };
    // What `mplayer -identify` prints of a title of a DVD folder or image.
    static EngineTitle Identify(const QString& device, int title)
    {
        // The engine's stdout for the title, including ID_ lines and its CHAPTERS line.
        QByteArray out;
        test::RunProgram("mplayer",
                         {"-identify", "-frames", "0", "-vo", "null", "-ao", "null", "-nolirc",
                          "-noconfig", "all", "-dvd-device", device,
                          QString("dvd://%1").arg(title)},
                         &out);
        EngineTitle result;
        // Lines are trimmed before matching. Only the LENGTH line of the asked title is used. The
        // audio and subtitle language lists collect every matching line in the order printed.
        for (const QString& line : QString::fromUtf8(out).split('\n')) {
            const QString l = line.trimmed();
            if (l.startsWith(QString("ID_DVD_TITLE_%1_LENGTH=").arg(title)))
                result.length = l.section('=', 1).toDouble();
            else if (l.startsWith("CHAPTERS:"))
                result.chapters = ChapterLineFromEngine(l);
            else if (l.startsWith("ID_AID_") && l.contains("_LANG="))
                result.audioLanguages << l.section('=', 1);
            else if (l.startsWith("ID_SID_") && l.contains("_LANG="))
                result.subtitleLanguages << l.section('=', 1);
        }
        return result;
    }

    // Starts of two chapter lines agree within one frame.
    static void ExpectSameChapters(const QString& ours, const QString& engine)
    {
        // Both lines go through ChapterStartsMs, so a malformed line gives an empty list and fails
        // the size or non-empty check.
        const QList<qint64> a = ChapterStartsMs(ours);
        const QList<qint64> b = ChapterStartsMs(engine);
        ASSERT_EQ(a.size(), b.size()) << ours.toStdString() << " / " << engine.toStdString();
        ASSERT_FALSE(a.isEmpty());
        // 34 ms covers one frame at 29.97 frames per second. These ASSERTs only leave the helper,
        // so the calling test goes on after a failure.
        for (int i = 0; i < a.size(); ++i)
            EXPECT_LE(std::abs(a[i] - b[i]), 34)
                << ours.toStdString() << " / " << engine.toStdString();
    }

    // The generated disc's paths and status. Every test reads from it through this reference.
    const test::DvdFixture& dvd = test::GeneratedDvd();
};

TEST_F(GeneratedDvd, TitleSetReadsAsAuthored)
{
    QString error;
    const auto ifo = ReadIfo(dvd.videoTs + "/VTS_01_0.IFO", &error);
    ASSERT_TRUE(ifo) << error.toStdString();
    EXPECT_EQ(ifo->standard, "NTSC");
    EXPECT_EQ(ifo->coding, "MPEG2");
    EXPECT_EQ(ifo->resolution, "720x480");
    ASSERT_EQ(ifo->audioCount, 2);
    EXPECT_EQ(ifo->audioStreams[0].languageCode, "en");
    EXPECT_EQ(ifo->audioStreams[0].languageName, "English");
    EXPECT_EQ(ifo->audioStreams[1].languageName, "Deutsch");
    EXPECT_EQ(ifo->audioStreams[0].coding, "AC3");
    EXPECT_EQ(ifo->audioStreams[0].channels, 2);
    EXPECT_EQ(ifo->subpictureLanguages, QStringList{"English"});
    ASSERT_EQ(ifo->chainCount, 2);
    // The expected chains of title set 1: about 12.95 s with 3 chapters and 7 s with 2. Both have
    // two audio streams marked present, giving "11", and one subpicture stream.
    const double lengths[] = {12.95, 7.0};
    const int chapters[] = {3, 2};
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(ifo->chains[k].playbackMs / 1000.0, lengths[k], 0.1) << k;
        EXPECT_EQ(ifo->chains[k].chapterStarts.size(), chapters[k]) << k;
        EXPECT_EQ(ifo->chains[k].audioAvailable, "11") << k;
        EXPECT_EQ(ifo->chains[k].subpictureAvailable, "1") << k;
    }
}

// Chapters per disc agree with the engine's CHAPTERS line of each title, for the folder, under
// a path with capitals, blanks and non-ASCII letters, and for the image.
TEST_F(GeneratedDvd, ChaptersAgreeWithTheEngine)
{
    // A copy under a path with blanks, shell characters, quotes and non-ASCII letters. Both the
    // reader and the engine must cope with it.
    QTemporaryDir dir;
    const QString odd = dir.filePath("My DVDs/Ünïcode Disc $(x) 'q'");
    ASSERT_TRUE(QDir().mkpath(odd + "/VIDEO_TS"));
    for (const QString& name : QDir(dvd.videoTs).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(dvd.videoTs + "/" + name, odd + "/VIDEO_TS/" + name));

    // The disc folder, its VIDEO_TS folder with a trailing slash, and the odd copy must all read
    // alike.
    for (const QString& folder : {dvd.folder, dvd.videoTs + "/", odd}) {
        const DiscChapters disc = ReadDiscChapters(folder);
        EXPECT_TRUE(disc.log.isEmpty()) << disc.log.join('\n').toStdString();
        ASSERT_EQ(disc.chains.size(), 2);
        for (int title : {1, 2}) {
            const EngineTitle engine = Identify(folder, title);
            ASSERT_GT(engine.length, 0) << folder.toStdString() << " " << title;
            EXPECT_NEAR(engine.length, title == 1 ? 12.95 : 7.0, 0.1);
            EXPECT_EQ(engine.audioLanguages, (QStringList{"en", "de"}));
            EXPECT_EQ(engine.subtitleLanguages, QStringList{"en"});
            // Our chapters are chosen by the engine's own length for the title. This exercises the
            // one-frame matching against real NTSC times.
            const QString ours = ChaptersForTitle(disc, title, engine.length);
            ExpectSameChapters(ours, engine.chapters);
            // Chains come out in title order, so chain k starts title k + 1.
            EXPECT_EQ(disc.chains[title - 1].titleNumber, title);
        }
    }
    // The image: the engine's line of each title, in column 71's form.
    const DiscChapters folder = ReadDiscChapters(dvd.folder);
    // The image is never read by our reader. The chains read from the folder are compared with the
    // engine's view of the image.
    for (int title : {1, 2}) {
        const EngineTitle engine = Identify(dvd.image, title);
        ExpectSameChapters(folder.chains[title - 1].chapterLine, engine.chapters);
    }
}

// The generated file with its chain table moved past 64 KiB reads the same.
TEST_F(GeneratedDvd, MovedChainTableReadsTheSame)
{
    QFile file(dvd.videoTs + "/VTS_01_0.IFO");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const auto before = ReadIfoData(original);
    ASSERT_TRUE(before);
    // The table's sector is big-endian at bytes 204–207, as IfoBuilder writes it.
    const quint32 sector = (quint8(original[204]) << 24) | (quint8(original[205]) << 16) |
                           (quint8(original[206]) << 8) | quint8(original[207]);
    const QByteArray table = original.mid(qint64(sector) * 2048);
    // Keeps everything before the table and pads with zeros to sector 40. Everything from the
    // table on is appended after the padding.
    QByteArray moved = original.left(qint64(sector) * 2048);
    moved.append(QByteArray(40 * 2048 - moved.size(), '\0'));
    moved.append(table);
    // Points the file at sector 40. Chain offsets are relative to the table, so moving it together
    // with everything after it keeps them valid.
    moved[204] = 0;
    moved[205] = 0;
    moved[206] = 0;
    moved[207] = 40;
    const auto after = ReadIfoData(moved);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->chains.size(), before->chains.size());
    // Chapter starts and lengths must be the same whatever the table's position.
    for (int k = 0; k < before->chains.size(); ++k) {
        EXPECT_EQ(after->chains[k].chapterStarts, before->chains[k].chapterStarts);
        EXPECT_EQ(after->chains[k].playbackMs, before->chains[k].playbackMs);
    }
}

// A disc whose title set files are missing or broken gives a log line and no chapters.
TEST_F(GeneratedDvd, BrokenOrMissingTitleSetFiles)
{
    // VIDEO_TS gets only the VOB files of the generated disc, with no IFO files.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("VIDEO_TS")));
    for (const QString& name : QDir(dvd.videoTs).entryList({"*.VOB"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(dvd.videoTs + "/" + name, dir.filePath("VIDEO_TS/" + name)));
    // Called with the parent of VIDEO_TS. It logs the absence of title set files and returns no
    // chains.
    DiscChapters vobsOnly = ReadDiscChapters(dir.path());
    EXPECT_TRUE(vobsOnly.chains.isEmpty());
    EXPECT_FALSE(vobsOnly.log.filter("No title set file").isEmpty());
    // The pack check reads the VOBs themselves, so it still works without the IFO files.
    EXPECT_EQ(CheckTitlePacks(dir.path(), 1).verdict, PackVerdict::Clear);

    QFile original(dvd.videoTs + "/VTS_01_0.IFO");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray data = original.readAll();
    // Only bytes 206–207 of the table's sector are used. This is enough while the sector fits in
    // 16 bits.
    const qint64 table = qint64(quint8(data[206]) << 8 | quint8(data[207])) * 2048;
    // Cuts at the empty file, in the header, in the attribute area and just past the table's
    // start. Each must be refused.
    for (qint64 cut : {qint64(0), qint64(100), qint64(600), table + 10}) {
        QFile file(dir.filePath("VIDEO_TS/VTS_01_0.IFO"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data.left(cut));
        file.close();
        const DiscChapters disc = ReadDiscChapters(dir.filePath("VIDEO_TS"));
        EXPECT_TRUE(disc.chains.isEmpty()) << cut;
        // Each failure is logged with the file name and a reason, and gives no chapters for the
        // title.
        EXPECT_FALSE(disc.log.filter("Chapters not read: VTS_01_0.IFO: ").isEmpty()) << cut;
        EXPECT_TRUE(ChaptersForTitle(disc, 1, 12.95).isEmpty());
    }
}

// Scrambled packs are found in the title's VOBs; the clear folder and image are clear; a file
// of random bytes holds no pack.
TEST_F(GeneratedDvd, ScrambledPacksAreFound)
{
    // Title 1 of the scrambled folder, addressed through the disc folder. Title 2 is then
    // addressed through its VIDEO_TS folder.
    const PackCheck scrambled = CheckTitlePacks(dvd.scrambledFolder, 1);
    EXPECT_EQ(scrambled.verdict, PackVerdict::Scrambled) << scrambled.detail.toStdString();
    EXPECT_GT(scrambled.scrambledPacks, 0);
    EXPECT_EQ(CheckTitlePacks(dvd.scrambledFolder + "/VIDEO_TS", 2).verdict,
              PackVerdict::Scrambled);

    // A clear verdict only counts when over 100 packs were actually read. An empty scan cannot
    // pass as clear.
    for (const QString& clear : {dvd.folder, dvd.videoTs + "/", dvd.image}) {
        const PackCheck check = CheckTitlePacks(clear, 1);
        EXPECT_EQ(check.verdict, PackVerdict::Clear)
            << clear.toStdString() << ": " << check.detail.toStdString();
        EXPECT_GT(check.packsRead, 100) << clear.toStdString();
    }

    // The scrambled folder as an image: read as a whole, its scrambled packs are found too.
    QTemporaryDir dir;
    const QString image = dir.filePath("scrambled.iso");
    // Builds a UDF DVD-video image of the scrambled folder with genisoimage, so the image path is
    // tested on scrambled packs too.
    ASSERT_TRUE(test::RunProgram(
        "genisoimage", {"-quiet", "-dvd-video", "-udf", "-o", image, dvd.scrambledFolder}));
    EXPECT_EQ(CheckTitlePacks(image, 1).verdict, PackVerdict::Scrambled);

    QFile noise(dir.filePath("noise.iso"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    // 64 sectors of 2048 bytes with no valid file system or packs.
    QByteArray bytes(2048 * 64, '\0');
    // A fixed seed gives the same bytes on every run. Taking the top byte of each state avoids the
    // short cycles of this generator's low bits.
    quint32 state = 12345;
    for (char& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = char(state >> 24);
    }
    noise.write(bytes);
    noise.close();
    // Noise and a missing path are Unreadable, not Clear.
    EXPECT_EQ(CheckTitlePacks(noise.fileName(), 1).verdict, PackVerdict::Unreadable);
    EXPECT_EQ(CheckTitlePacks(dir.filePath("missing"), 1).verdict, PackVerdict::Unreadable);
}
