/*
 * Tells whether DVD video is CSS-scrambled by sampling 2048-byte packs and testing the PES
 * scrambling bits of their packets. CheckTitlePacks takes the title's set from VIDEO_TS.IFO and
 * gathers that set's VOB files, or every set's, as Parts; CheckFilePacks makes one Part of a
 * single file. CheckParts treats the parts as one run of packs, picks indexes, maps each to a file
 * offset and lets ReadPack classify the pack read there.
 */
#include "detect/ScrambledPacks.h"

#include "detect/IfoReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kestrova {

namespace {

constexpr qint64 PackSize = 2048;

enum class PackState { NoPack, Clear, Scrambled };

// One 2048-byte pack: an MPEG-2 pack header, then PES packets. Video (E0-EF), audio (C0-DF)
// and private stream 1 (BD: AC-3, DTS, LPCM, subpictures) carry the PES header whose first
// flag byte holds the two scrambling control bits; "00" is clear.
PackState ReadPack(const unsigned char* p)
{
    if (!(p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA)) return PackState::NoPack;
    // The top bits "01" mark an MPEG-2 pack header; MPEG-1 packs are not parsed and count as no
    // pack.
    if ((p[4] & 0xC0) != 0x40) return PackState::NoPack; // not an MPEG-2 pack header
    // Packets start after the 14-byte header plus the stuffing length in the low 3 bits of byte
    // 13: a value of 2 puts the first packet at 16.
    qint64 at = 14 + (p[13] & 7);
    // The bound keeps the read of p[at + 6] inside the pack; the walk also stops at the first
    // bytes that are no start code.
    while (at + 7 <= PackSize) {
        if (!(p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1)) break;
        const int id = p[at + 3];
        const int length = (p[at + 4] << 8) | p[at + 5];
        // Other ids, such as padding (BE) and private stream 2 (BF), have no such flags byte and
        // are only stepped over.
        const bool carriesFlags = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
        // "10" in the top bits confirms the MPEG-2 PES header; any nonzero value in bits 0x30
        // counts, and one such packet marks the whole pack.
        if (carriesFlags && (p[at + 6] & 0xC0) == 0x80 && (p[at + 6] & 0x30) != 0)
            return PackState::Scrambled;
        at += 6 + length;
    }
    return PackState::Clear;
}

struct Part {
    QString path;
    qint64 packs = 0;
};

PackCheck CheckParts(const QList<Part>& parts, int samplePacks)
{
    PackCheck check;
    qint64 total = 0;
    for (const Part& part : parts)
        total += part.packs;
    // With no whole pack the verdict stays Unreadable.
    if (total == 0) {
        check.detail = QStringLiteral("no pack to read");
        return check;
    }
    samplePacks = std::max(samplePacks, 2);
    // The first packs, then packs spread evenly over the rest.
    QList<qint64> wanted;
    // head is a quarter of the sample: 1024 over 10000 packs reads indexes 0 to 255, then 768
    // indexes from 256 in steps of 9744/768, about 12.7; a 100-pack file is read whole, as spread
    // is then 0.
    const qint64 head = std::min<qint64>(total, samplePacks / 4);
    for (qint64 i = 0; i < head; ++i)
        wanted.append(i);
    const qint64 spread = std::min<qint64>(total - head, samplePacks - head);
    for (qint64 i = 0; i < spread; ++i)
        wanted.append(head + (total - head) * i / spread);

    int partIndex = 0;
    qint64 partStart = 0;
    QFile file;
    bool opened = false;
    unsigned char pack[PackSize];
    for (qint64 index : wanted) {
        while (partIndex < parts.size() && index >= partStart + parts[partIndex].packs) {
            partStart += parts[partIndex].packs;
            ++partIndex;
            file.close();
            opened = false;
        }
        if (partIndex >= parts.size()) break;
        if (!opened) {
            file.setFileName(parts[partIndex].path);
            opened = file.open(QIODevice::ReadOnly);
            // A file that cannot be opened skips this index; the next index in the same part tries
            // to open it again.
            if (!opened) continue;
        }
        if (!file.seek((index - partStart) * PackSize) ||
            file.read(reinterpret_cast<char*>(pack), PackSize) != PackSize)
            continue;
        const PackState state = ReadPack(pack);
        if (state == PackState::NoPack) continue;
        ++check.packsRead;
        if (state == PackState::Scrambled) ++check.scrambledPacks;
    }
    check.detail = QStringLiteral("%1 of %2 packs read, %3 scrambled")
                       .arg(check.packsRead)
                       .arg(total)
                       .arg(check.scrambledPacks);
    if (check.packsRead == 0) {
        check.verdict = PackVerdict::Unreadable;
        check.detail = QStringLiteral("no pack could be read (%1 sectors)").arg(total);
    } else {
        check.verdict = check.scrambledPacks > 0 ? PackVerdict::Scrambled : PackVerdict::Clear;
    }
    return check;
}

// Returns disc when it is itself named VIDEO_TS in any case, else its VIDEO_TS child found
// case-insensitively, else disc itself.
QString VideoTsOf(const QString& disc)
{
    const QFileInfo info(QDir::cleanPath(disc));
    if (info.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return info.absoluteFilePath();
    const QDir dir(disc);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (name.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(name);
    return info.absoluteFilePath();
}

} // namespace

PackCheck CheckFilePacks(const QString& fileName, int samplePacks)
{
    const QFileInfo info(fileName);
    if (!info.isFile()) {
        PackCheck check;
        check.detail = QStringLiteral("%1 is no file").arg(QDir::toNativeSeparators(fileName));
        return check;
    }
    return CheckParts({Part{info.absoluteFilePath(), info.size() / PackSize}}, samplePacks);
}

PackCheck CheckTitlePacks(const QString& disc, int titleNumber)
{
    const QFileInfo info(disc);
    // A disc image is sampled as a whole; titleNumber plays no part.
    if (info.isFile()) return CheckFilePacks(disc);
    const QDir dir(VideoTsOf(disc));
    int set = 0;
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : entries) {
        if (name.compare(QLatin1String("VIDEO_TS.IFO"), Qt::CaseInsensitive) != 0) continue;
        const auto titles = ReadDvdTitleTable(dir.absoluteFilePath(name));
        // A missing table or a number outside 1..size leaves set at 0, so every set's VOB files
        // are read.
        if (titles && titleNumber >= 1 && titleNumber <= titles->size())
            set = titles->at(titleNumber - 1).titleSet;
    }
    // The title's own VOB files; every set's when the title table does not say.
    static const QRegularExpression vob(QStringLiteral("^VTS_(\\d\\d)_[1-9]\\.VOB$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QList<Part> parts;
    // Entries are sorted by name, so parts run set by set, 1 to 9; VTS_nn_0.VOB never matches.
    for (const QString& name : entries) {
        const QRegularExpressionMatch match = vob.match(name);
        if (!match.hasMatch() || (set > 0 && match.captured(1).toInt() != set)) continue;
        const QFileInfo file(dir.absoluteFilePath(name));
        parts.append(Part{file.absoluteFilePath(), file.size() / PackSize});
    }
    if (parts.isEmpty()) {
        PackCheck check;
        check.detail = QStringLiteral("no title files (VTS_nn_1.VOB) in %1")
                           .arg(QDir::toNativeSeparators(dir.absolutePath()));
        return check;
    }
    return CheckParts(parts, 1024);
}

} // namespace kestrova
