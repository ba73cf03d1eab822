/*
 * Turns the bytes of DVD IFO files into plain structures: a title set file (VTS) into a TIFO with
 * its video, audio, subpicture and program chain data, and a video manager file (VMG) into its
 * list of titles. Every field is read through Bytes, which checks bounds and throws IfoFault on
 * any read past the end. Read, ReadChain and ReadTimeCode also throw IfoFault for values that make
 * no sense. The public functions catch the fault and return nothing, putting its reason in
 * `error`. ReadIfo and ReadDvdTitleTable first load the whole file with ReadWhole and prefix the
 * reason with the file's name. Language names come from one static table, built on first use from
 * DvdLanguageData.
 */
#include "detect/IfoReader.h"

#include "detect/DvdLanguageData.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <cmath>

namespace kestrova {

namespace {

// A read that leaves the file or a field that makes no sense ends the reading of the file.
struct IfoFault {
    QString reason;
};

// Bounded big-endian reads over the bytes of one file.
class Bytes {
public:
    // Only a reference is kept, so the array must outlive this object; each caller here builds it
    // over data that lives for the whole parse.
    explicit Bytes(const QByteArray& data)
        : m_data(data)
    {}

    qint64 size() const { return m_data.size(); }

    void need(qint64 offset, qint64 length, const char* what) const
    {
        // Comparing against size() - length, rather than adding offset and length, cannot overflow
        // when an offset from a sector number is huge. With 3000 bytes, offset 2999 and length 2
        // fail, because 2999 > 2998.
        if (offset < 0 || length < 0 || offset > size() - length)
            throw IfoFault{QStringLiteral("%1 at byte %2 lies past the end of the file (%3 bytes)")
                               .arg(QLatin1String(what))
                               .arg(offset)
                               .arg(size())};
    }
    quint8 u8(qint64 offset, const char* what) const
    {
        need(offset, 1, what);
        return static_cast<quint8>(m_data[offset]);
    }
    quint16 u16(qint64 offset, const char* what) const
    {
        need(offset, 2, what);
        // The whole field is checked first, so the fault names the field at its own start. Bytes
        // 0x12 0x34 give 0x1234.
        return static_cast<quint16>((u8(offset, what) << 8) | u8(offset + 1, what));
    }
    quint32 u32(qint64 offset, const char* what) const
    {
        need(offset, 4, what);
        return (quint32(u16(offset, what)) << 16) | u16(offset + 2, what);
    }
    QByteArray text(qint64 offset, qint64 length, const char* what) const
    {
        need(offset, length, what);
        return m_data.mid(offset, length);
    }

private:
    const QByteArray& m_data;
};

// Sector numbers stored in the headers are multiplied by this to give byte offsets.
constexpr qint64 SectorSize = 2048;
// A title set's program chain table holds fewer than 10000 chains.
constexpr int MaxChains = 9999;

// The value of a field of bits, counted from 1 at the most significant of `width` bits.
int Bits(unsigned value, int width, int first, int last)
{
    // `first` only sets the field's width; the shift uses `last`. For value 0xC000, width 16 and
    // bits 1 to 2: count 2, shift 14, mask 3, result 3.
    const int count = last - first + 1;
    return static_cast<int>((value >> (width - last)) & ((1u << count) - 1));
}

QString Pick(std::initializer_list<const char*> table, int index, const char* otherwise)
{
    // A negative or too large index gives `otherwise`, so an unlisted code can never index past
    // the table.
    if (index >= 0 && index < static_cast<int>(table.size()))
        return QString::fromUtf8(table.begin()[index]);
    return QString::fromUtf8(otherwise);
}

int Bcd(quint8 byte)
{
    // 0x59 gives 59. 0x5A gives -1, because a nibble above 9 is not decimal.
    const int high = byte >> 4;
    const int low = byte & 15;
    if (high > 9 || low > 9) return -1;
    return high * 10 + low;
}

struct TimeCode {
    qint64 ms = 0;
    int frameRate = 25;
};

// A 4-byte time code: hours, minutes, seconds in BCD; the frame byte's top two bits are the
// rate ("11" is 30 frames per second, anything else 25), its other six the frames in BCD.
TimeCode ReadTimeCode(const Bytes& bytes, qint64 offset, const char* what)
{
    const quint8 h = bytes.u8(offset, what);
    const quint8 m = bytes.u8(offset + 1, what);
    const quint8 s = bytes.u8(offset + 2, what);
    const quint8 f = bytes.u8(offset + 3, what);
    const int hours = Bcd(h);
    const int minutes = Bcd(m);
    const int seconds = Bcd(s);
    // The mask drops the two rate bits before decoding the frame count.
    const int frames = Bcd(f & 0x3F);
    if (hours < 0 || minutes < 0 || seconds < 0 || frames < 0)
        throw IfoFault{QStringLiteral("%1 at byte %2 is no time code (%3)")
                           .arg(QLatin1String(what))
                           .arg(offset)
                           .arg(QString::fromLatin1(bytes.text(offset, 4, what).toHex(' ')))};
    if (hours >= 24)
        throw IfoFault{QStringLiteral("%1 at byte %2 is %3 hours long")
                           .arg(QLatin1String(what))
                           .arg(offset)
                           .arg(hours)};
    TimeCode code;
    // For 01 30 15 C5, the rate is 30 and the frames are 5, so round(5 × 33.33) = 167 ms. With
    // 1:30:15, the total is 5415167 ms.
    code.frameRate = (f >> 6) == 3 ? 30 : 25;
    code.ms = (qint64(hours) * 3600 + minutes * 60 + seconds) * 1000 +
              std::llround(frames * (1000.0 / code.frameRate));
    return code;
}

QHash<QByteArray, QString> LoadLanguages()
{
    QHash<QByteArray, QString> table;
    // Lines starting with '#', empty lines and lines without a tab are skipped. The code is the
    // text before the tab, kept untrimmed, and the name is the trimmed text after it. A repeated
    // code keeps its last row.
    const QList<QByteArray> lines = QByteArray(DvdLanguageData).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith('#') || line.isEmpty()) continue;
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0) continue;
        table.insert(line.left(tab), QString::fromUtf8(line.mid(tab + 1)).trimmed());
    }
    return table;
}

const QHash<QByteArray, QString>& Languages()
{
    // The table is built once, on the first call, and shared by every later call.
    static const QHash<QByteArray, QString> table = LoadLanguages();
    return table;
}

// The table's name of a code; the empty code's name ("???") for any other.
QString LanguageOf(const QByteArray& code)
{
    const auto& table = Languages();
    const auto found = table.constFind(code);
    if (found != table.constEnd() && !code.isEmpty()) return *found;
    return table.value(QByteArray(), QStringLiteral("???"));
}

QString FileName(const QString& path)
{
    // Error messages name only the file, not its folder.
    return QFileInfo(path).fileName();
}

// All offsets here are relative to `at`, the chain's first byte. The stream control bytes go one
// per stream: 2 bytes apart for audio, from +12, and 4 bytes apart for subpictures, from +28. Each
// one's top bit gives '1' or '0'.
TProgramChain ReadChain(const Bytes& bytes, qint64 at, int audioCount, int subpictureCount)
{
    TProgramChain chain;
    chain.programCount = bytes.u8(at + 2, "the program count");
    chain.cellCount = bytes.u8(at + 3, "the cell count");
    const TimeCode time = ReadTimeCode(bytes, at + 4, "the chain's playing time");
    chain.playbackMs = time.ms;
    chain.playbackTime = IfoClock(time.ms);
    for (int i = 0; i < audioCount; ++i)
        chain.audioAvailable +=
            (bytes.u8(at + 12 + 2 * i, "an audio stream control") & 0x80) ? '1' : '0';
    for (int j = 0; j < subpictureCount; ++j)
        chain.subpictureAvailable +=
            (bytes.u8(at + 28 + 4 * j, "a subpicture stream control") & 0x80) ? '1' : '0';
    // A chain with no programs stops here, so its map and chapter lists stay empty and the map
    // offsets are never read.
    if (chain.programCount == 0) return chain;

    const qint64 map = at + bytes.u16(at + 230, "the program map offset");
    const qint64 cells = at + bytes.u16(at + 232, "the cell table offset");
    for (int p = 0; p < chain.programCount; ++p)
        chain.programMap.append(bytes.u8(map + p, "the program map"));
    qint64 start = 0;
    for (int p = 0; p < chain.programCount; ++p) {
        const int first = chain.programMap[p];
        // A program runs to the cell before the next program's entry cell, and the last one runs
        // to cellCount. With map [1,3,6] and 7 cells, the programs cover cells 1–2, 3–5 and 6–7.
        const int last = p + 1 < chain.programCount ? chain.programMap[p + 1] - 1 : chain.cellCount;
        qint64 length = 0;
        // An entry cell of 0, or a map that does not rise, gives a chapter of length zero rather
        // than a fault.
        if (first >= 1 && last >= first) {
            if (last > chain.cellCount)
                throw IfoFault{QStringLiteral("program %1 ends at cell %2 of %3")
                                   .arg(p + 1)
                                   .arg(last)
                                   .arg(chain.cellCount)};
            for (int cell = first; cell <= last; ++cell)
                length +=
                    ReadTimeCode(bytes, cells + (cell - 1) * 24 + 4, "a cell's playing time").ms;
        }
        chain.chapterLengths.append(IfoClock(length));
        // Each start is the sum of the lengths before it. It is never compared with playbackMs,
        // which comes from the chain's own time code.
        chain.chapterStarts.append(IfoClock(start));
        chain.chapterStartsMs.append(start);
        start += length;
    }
    return chain;
}

TIFO Read(const Bytes& bytes)
{
    if (bytes.text(0, 12, "the file's mark") != "DVDVIDEO-VTS")
        throw IfoFault{QStringLiteral("it is no title set file (no \"DVDVIDEO-VTS\" mark)")};
    TIFO ifo;
    // Bits 1–2 of the 16-bit video attributes give the coding, 3–4 the standard, 5–6 the aspect
    // and 13–14 the resolution. Aspect codes 1 and 2 show as "...".
    const quint16 video = bytes.u16(512, "the video attributes");
    ifo.coding = Pick({"MPEG1", "MPEG2"}, Bits(video, 16, 1, 2), "...");
    ifo.standard = Pick({"NTSC", "PAL"}, Bits(video, 16, 3, 4), "...");
    ifo.aspect = Pick({"4:3", "...", "...", "16:9"}, Bits(video, 16, 5, 6), "...");
    const int resolution = Bits(video, 16, 13, 14);
    // For any other standard, the resolution stays empty.
    if (ifo.standard == QLatin1String("NTSC"))
        ifo.resolution = Pick({"720x480", "704x480", "352x480", "352x240"}, resolution, "...");
    else if (ifo.standard == QLatin1String("PAL"))
        ifo.resolution = Pick({"720x576", "704x576", "352x576", "352x288"}, resolution, "...");

    // Each audio stream has 8 bytes of attributes, starting at 516. The count is checked before
    // any of them is read.
    ifo.audioCount = bytes.u16(514, "the audio stream count");
    if (ifo.audioCount > 8)
        throw IfoFault{QStringLiteral("it names %1 audio streams (a title set has at most 8)")
                           .arg(ifo.audioCount)};
    for (int i = 0; i < ifo.audioCount; ++i) {
        const qint64 at = 516 + 8 * i;
        const quint16 attributes = bytes.u16(at, "an audio stream's attributes");
        TAudioStream stream;
        stream.coding = Pick({"AC3", "...", "MPEG1", "MPEG2", "LPCM", "...", "DTS", "unspecified"},
                             Bits(attributes, 16, 1, 3), "unspecified");
        const int type = Bits(attributes, 16, 5, 6);
        // The two bits are shown as decimal digits: 2 gives 10, 3 gives 11.
        stream.languageType = (type >> 1) * 10 + (type & 1);
        // A stored 5 gives 6 channels.
        stream.channels = Bits(attributes, 16, 14, 16) + 1;
        const QByteArray code = bytes.text(at + 2, 2, "an audio stream's language");
        stream.languageCode = QString::fromLatin1(code);
        stream.languageName = LanguageOf(code);
        stream.extension = Pick({"unspecified", "normal", "for visually impaired",
                                 "director's comments", "alternate director's comments"},
                                bytes.u8(at + 5, "an audio stream's code extension"), "...");
        ifo.audioStreams.append(stream);
    }
    // Subpicture entries are 6 bytes each, from 598, with the language code at byte 2 of each;
    // hence 600 + 6j.
    const int subpictures = bytes.u16(596, "the subpicture stream count");
    if (subpictures > 32)
        throw IfoFault{QStringLiteral("it names %1 subpicture streams (a title set has at most 32)")
                           .arg(subpictures)};
    for (int j = 0; j < subpictures; ++j)
        ifo.subpictureLanguages.append(
            LanguageOf(bytes.text(600 + 6 * j, 2, "a subpicture stream's language")));

    // The program chain table: its sector and every chain's offset as full 32-bit values.
    const qint64 table = qint64(bytes.u32(204, "the program chain table's sector")) * SectorSize;
    // The first two bytes of the table hold the chain count. Each chain's offset, at table + 12 +
    // 8k, is counted from the table's start.
    ifo.chainCount = bytes.u16(table, "the program chain count");
    if (ifo.chainCount > MaxChains)
        throw IfoFault{QStringLiteral("it names %1 program chains (a title set has fewer than %2)")
                           .arg(ifo.chainCount)
                           .arg(MaxChains + 1)};
    for (int k = 0; k < ifo.chainCount; ++k) {
        const qint64 chain =
            table + bytes.u32(table + 12 + 8 * qint64(k), "a program chain offset");
        // The set's stream counts tell ReadChain how many control bytes to read for each chain.
        ifo.chains.append(ReadChain(bytes, chain, ifo.audioCount, subpictures));
    }
    return ifo;
}

std::optional<QByteArray> ReadWhole(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = FileName(fileName) + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    // Title set files are small; a file of more than 16 MiB is none.
    constexpr qint64 Largest = 16 * 1024 * 1024;
    // The size is checked before anything is read, so an oversized file is refused without loading
    // it.
    if (file.size() > Largest) {
        if (error)
            *error = FileName(fileName) +
                     QStringLiteral(": %1 bytes, too large for an IFO file").arg(file.size());
        return std::nullopt;
    }
    return file.read(Largest);
}

} // namespace

QString IfoClock(qint64 milliseconds)
{
    // A negative value shows as 0. 5415167 gives "1:30:15.167": 5415 s make 1 hour, 90 % 60 = 30
    // minutes and 15 seconds.
    if (milliseconds < 0) milliseconds = 0;
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

QString IfoLanguageName(const QByteArray& code)
{
    return LanguageOf(code);
}

std::optional<TIFO> ReadIfoData(const QByteArray& data, QString* error)
{
    try {
        // A fault thrown anywhere in Read or ReadChain ends here. The reason goes to `error` only
        // when a pointer is given.
        return Read(Bytes(data));
    } catch (const IfoFault& fault) {
        if (error) *error = fault.reason;
        return std::nullopt;
    }
}

std::optional<TIFO> ReadIfo(const QString& fileName, QString* error)
{
    // ReadWhole has already prefixed its own error with the file name. Here the parse reason gets
    // the same prefix.
    const std::optional<QByteArray> data = ReadWhole(fileName, error);
    if (!data) return std::nullopt;
    QString reason;
    std::optional<TIFO> ifo = ReadIfoData(*data, &reason);
    if (!ifo && error) *error = FileName(fileName) + QStringLiteral(": ") + reason;
    return ifo;
}

std::optional<QList<DvdTitleEntry>> ReadDvdTitleTableData(const QByteArray& data, QString* error)
{
    try {
        const Bytes bytes(data);
        // The title table's sector is at 196 and the count is at its start. Title entries are 12
        // bytes each from table + 8, with the chapter count at +2, the set at +6 and the number in
        // the set at +7.
        if (bytes.text(0, 12, "the file's mark") != "DVDVIDEO-VMG")
            throw IfoFault{
                QStringLiteral("it is no video manager file (no \"DVDVIDEO-VMG\" mark)")};
        const qint64 table = qint64(bytes.u32(196, "the title table's sector")) * SectorSize;
        const int count = bytes.u16(table, "the title count");
        if (count > 99)
            throw IfoFault{QStringLiteral("it names %1 titles (a DVD has at most 99)").arg(count)};
        QList<DvdTitleEntry> titles;
        for (int t = 0; t < count; ++t) {
            const qint64 at = table + 8 + 12 * t;
            DvdTitleEntry entry;
            entry.chapterCount = bytes.u16(at + 2, "a title's chapter count");
            entry.titleSet = bytes.u8(at + 6, "a title's set");
            entry.titleInSet = bytes.u8(at + 7, "a title's number in its set");
            titles.append(entry);
        }
        return titles;
    } catch (const IfoFault& fault) {
        if (error) *error = fault.reason;
        return std::nullopt;
    }
}

std::optional<QList<DvdTitleEntry>> ReadDvdTitleTable(const QString& videoTsIfo, QString* error)
{
    const std::optional<QByteArray> data = ReadWhole(videoTsIfo, error);
    if (!data) return std::nullopt;
    QString reason;
    auto titles = ReadDvdTitleTableData(*data, &reason);
    if (!titles && error) *error = FileName(videoTsIfo) + QStringLiteral(": ") + reason;
    return titles;
}

std::optional<int> TitleChainIndex(const QByteArray& vtsIfoData, int titleInSet)
{
    try {
        const Bytes bytes(vtsIfoData);
        // The part-of-title table's sector is at 200. A title's list offset, at table + 8 + 4(n −
        // 1), is counted from the table. The list's first entry names a chain from 1, which is
        // returned counting from 0 to index TIFO::chains.
        const qint64 table =
            qint64(bytes.u32(200, "the part-of-title table's sector")) * SectorSize;
        const int count = bytes.u16(table, "the title count of the set");
        // A title outside 1 to count gives nothing, as does chain 0 or any fault below. No reason
        // is reported either way.
        if (titleInSet < 1 || titleInSet > count) return std::nullopt;
        const qint64 list =
            table + bytes.u32(table + 8 + 4 * qint64(titleInSet - 1), "a title's parts");
        const int chain = bytes.u16(list, "the first part's program chain");
        if (chain < 1) return std::nullopt;
        return chain - 1;
    } catch (const IfoFault&) {
        return std::nullopt;
    }
}

} // namespace kestrova
