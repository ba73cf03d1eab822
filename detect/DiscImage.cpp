#include "detect/DiscImage.h"

#include "detect/SourcePaths.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <sys/stat.h>

namespace kestrova {

namespace {

// Both file systems of a DVD or Blu-ray image count in sectors of 2048 bytes.
constexpr qint64 SectorSize = 2048;
// A root folder larger than this is no disc's; it is not read.
constexpr qint64 MaxRootBytes = 1024 * 1024;

quint16 Le16(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 2 > bytes.size()) return 0;
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

quint32 Le32(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size()) return 0;
    return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 |
           quint32(uchar(bytes[at + 2])) << 16 | quint32(uchar(bytes[at + 3])) << 24;
}

// The image, read in pieces that must lie wholly inside it: a file, or bytes in memory.
class ImageFile {
public:
    explicit ImageFile(const QString& path)
        : m_file(path)
    {
        // Only a regular file is opened: a named pipe would wait for a writer.
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return;
        if (m_file.open(QIODevice::ReadOnly)) m_size = m_file.size();
    }
    explicit ImageFile(const QByteArray& bytes)
        : m_bytes(bytes)
        , m_size(bytes.size())
        , m_inMemory(true)
    {}

    // `count` bytes from `offset`; empty when they are not all in the image.
    QByteArray read(qint64 offset, qint64 count)
    {
        if (offset < 0 || count <= 0 || offset > m_size || count > m_size - offset) return {};
        if (m_inMemory) return m_bytes.mid(offset, count);
        if (!m_file.isOpen() || !m_file.seek(offset)) return {};
        QByteArray bytes = m_file.read(count);
        return bytes.size() == count ? bytes : QByteArray();
    }
    QByteArray sector(qint64 number)
    {
        return number >= 0 && number < m_size / SectorSize ? read(number * SectorSize, SectorSize)
                                                           : QByteArray();
    }

private:
    QFile m_file;
    QByteArray m_bytes;
    qint64 m_size = 0;
    bool m_inMemory = false;
};

// What a reader found: no file system of its kind, one it cannot read, or the root's folders.
struct RootFolders {
    enum State { Absent, NotRead, Read } state = Absent;
    QStringList names;
};

RootFolders NotRead()
{
    return {RootFolders::NotRead, {}};
}

// --- ISO 9660 ------------------------------------------------------------------------------

RootFolders Iso9660Root(ImageFile& image)
{
    // The volume descriptors start at sector 16; the primary one holds the root's record.
    for (qint64 n = 16; n < 16 + 32; ++n) {
        const QByteArray descriptor = image.sector(n);
        if (descriptor.size() != SectorSize || descriptor.mid(1, 5) != "CD001")
            return n == 16 ? RootFolders{} : NotRead();
        const uchar type = uchar(descriptor[0]);
        if (type == 255) return NotRead(); // the set ended without a primary descriptor
        if (type != 1) continue;
        const quint16 blockSize = Le16(descriptor, 128);
        if (blockSize != 512 && blockSize != 1024 && blockSize != 2048) return NotRead();
        const QByteArray root = descriptor.mid(156, 34);
        const quint32 length = Le32(root, 10);
        if (length == 0 || length > MaxRootBytes) return NotRead();
        const QByteArray folder = image.read(qint64(Le32(root, 2)) * blockSize, length);
        if (folder.isEmpty()) return NotRead();
        RootFolders found{RootFolders::Read, {}};
        qsizetype at = 0;
        while (at < folder.size()) {
            const int recordLength = uchar(folder[at]);
            if (recordLength == 0) { // the rest of the block is unused
                at = (at / blockSize + 1) * blockSize;
                continue;
            }
            const int nameLength = recordLength >= 34 ? uchar(folder[at + 32]) : 0;
            if (recordLength < 34 || at + recordLength > folder.size() ||
                33 + nameLength > recordLength)
                return NotRead();
            const bool isFolder = (uchar(folder[at + 25]) & 0x02) != 0;
            const QByteArray name = folder.mid(at + 33, nameLength);
            // 0x00 and 0x01 name the folder itself and its parent.
            if (isFolder && nameLength > 0 && uchar(name[0]) > 1)
                found.names << QString::fromLatin1(name).section(QLatin1Char(';'), 0, 0);
            at += recordLength;
        }
        return found;
    }
    return NotRead();
}

// --- UDF -----------------------------------------------------------------------------------

// A descriptor tag of the kind `id` whose checksum holds.
bool Tagged(const QByteArray& bytes, quint16 id)
{
    if (bytes.size() < 16 || Le16(bytes, 0) != id) return false;
    uchar sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uchar(sum + uchar(bytes[i]));
    return sum == uchar(bytes[4]);
}

// A file identifier: compression 8 is one byte a character, 16 two (big-endian).
QString UdfName(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return {};
    if (uchar(bytes[0]) == 8) return QString::fromLatin1(bytes.mid(1));
    QString name;
    if (uchar(bytes[0]) == 16)
        for (qsizetype i = 1; i + 1 < bytes.size(); i += 2)
            name += QChar(ushort(uchar(bytes[i]) << 8 | uchar(bytes[i + 1])));
    return name;
}

RootFolders UdfRoot(ImageFile& image)
{
    // The anchor at sector 256 points to the volume descriptors.
    const QByteArray anchor = image.sector(256);
    if (!Tagged(anchor, 2)) return {};
    const quint32 sequenceSectors = std::min<quint32>(Le32(anchor, 16) / SectorSize, 64);
    const quint32 sequenceStart = Le32(anchor, 20);
    QHash<quint16, quint32> partitionStarts; // partition number -> first sector
    QByteArray volume;                       // the logical volume descriptor
    for (quint32 i = 0; i < sequenceSectors; ++i) {
        const QByteArray descriptor = image.sector(qint64(sequenceStart) + i);
        const quint16 id = Le16(descriptor, 0);
        if (!Tagged(descriptor, id) || id == 8) break; // 8 ends the sequence
        if (id == 5) partitionStarts.insert(Le16(descriptor, 22), Le32(descriptor, 188));
        if (id == 6 && volume.isEmpty()) volume = descriptor;
    }
    if (volume.isEmpty() || Le32(volume, 212) != SectorSize) return NotRead();

    // The partition maps, by reference number: a plain map or a sparable one (whose blocks
    // are where they say unless a defect moved them). Metadata and virtual partitions are
    // not read.
    QList<qint64> starts;
    const qsizetype mapsEnd = 440 + qsizetype(std::min<quint32>(Le32(volume, 264), SectorSize));
    qsizetype at = 440;
    for (quint32 m = 0; m < Le32(volume, 268) && at + 2 <= mapsEnd; ++m) {
        const int type = uchar(volume[at]);
        const int length = uchar(volume[at + 1]);
        if (length < 2 || at + length > std::min<qsizetype>(mapsEnd, volume.size()))
            return NotRead();
        quint16 number = 0;
        bool plain = false;
        if (type == 1 && length == 6) {
            number = Le16(volume, at + 4);
            plain = true;
        } else if (type == 2 && length == 64 &&
                   volume.mid(at + 5, 23).startsWith("*UDF Sparable Partition")) {
            number = Le16(volume, at + 38);
            plain = true;
        }
        starts << (plain && partitionStarts.contains(number) ? qint64(partitionStarts[number])
                                                             : qint64(-1));
        at += length;
    }
    auto block = [&](quint16 reference, quint32 number, qint64 bytes) -> QByteArray {
        if (reference >= starts.size() || starts[reference] < 0) return {};
        return image.read((starts[reference] + number) * SectorSize, bytes);
    };

    // The file set descriptor names the root folder's entry.
    const QByteArray fileSet = block(Le16(volume, 256), Le32(volume, 252), SectorSize);
    if (!Tagged(fileSet, 256)) return NotRead();
    const quint16 rootReference = Le16(fileSet, 408);
    const QByteArray entry = block(rootReference, Le32(fileSet, 404), SectorSize);
    const bool extended = Tagged(entry, 266);
    if (!extended && !Tagged(entry, 261)) return NotRead();
    const qint64 attributes = Le32(entry, extended ? 208 : 168);
    const qint64 descriptorsLength = Le32(entry, extended ? 212 : 172);
    const qint64 descriptorsStart = (extended ? 216 : 176) + attributes;
    if (descriptorsStart + descriptorsLength > entry.size()) return NotRead();

    // The folder's data: inside the entry, or in the extents its allocation descriptors give.
    QByteArray folder;
    const int allocation = Le16(entry, 34) & 7;
    if (allocation == 3) {
        folder = entry.mid(descriptorsStart, descriptorsLength);
    } else if (allocation == 0 || allocation == 1) {
        const int size = allocation == 0 ? 8 : 16;
        for (qint64 a = descriptorsStart; a + size <= descriptorsStart + descriptorsLength;
             a += size) {
            const quint32 raw = Le32(entry, a);
            const qint64 length = raw & 0x3FFFFFFF;
            if (length == 0) break;
            if ((raw >> 30) != 0) return NotRead(); // unrecorded or continued elsewhere
            if (folder.size() + length > MaxRootBytes) return NotRead();
            const quint16 reference = allocation == 0 ? rootReference : Le16(entry, a + 8);
            const QByteArray part = block(reference, Le32(entry, a + 4), length);
            if (part.isEmpty()) return NotRead();
            folder += part;
        }
    } else {
        return NotRead();
    }

    // Its file identifier descriptors.
    RootFolders found{RootFolders::Read, {}};
    for (qsizetype d = 0; d + 38 <= folder.size();) {
        if (!Tagged(folder.mid(d, 16), 257)) return NotRead();
        const int characteristics = uchar(folder[d + 18]);
        const int nameLength = uchar(folder[d + 19]);
        const int useLength = Le16(folder, d + 36);
        if (d + 38 + useLength + nameLength > folder.size()) return NotRead();
        // Bit 1: a folder; bit 3: the parent.
        if ((characteristics & 0x02) && !(characteristics & 0x08) && nameLength > 0)
            found.names << UdfName(folder.mid(d + 38 + useLength, nameLength));
        d += (38 + useLength + nameLength + 3) / 4 * 4;
    }
    return found;
}

ImageContent ByFolders(const QStringList& names)
{
    for (const QString& name : names)
        if (name.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
            return ImageContent::Dvd;
    for (const QString& name : names)
        if (name.compare(QLatin1String("BDMV"), Qt::CaseInsensitive) == 0)
            return ImageContent::Bluray;
    return ImageContent::Other;
}

ImageContent ReadContent(ImageFile& image)
{
    // A DVD has both file systems; a Blu-ray may have UDF only, or a small ISO 9660 part beside
    // it that holds none of the disc. Neither holding a disc is known only when every file
    // system present was read.
    const RootFolders iso = Iso9660Root(image);
    if (iso.state == RootFolders::Read && ByFolders(iso.names) != ImageContent::Other)
        return ByFolders(iso.names);
    const RootFolders udf = UdfRoot(image);
    if (udf.state == RootFolders::Read) return ByFolders(udf.names);
    if (udf.state == RootFolders::Absent && iso.state == RootFolders::Read)
        return ImageContent::Other;
    return ImageContent::Unreadable;
}

} // namespace

ImageContent ReadImageContent(const QString& path)
{
    ImageFile image(path);
    return ReadContent(image);
}

ImageContent ReadImageContentData(const QByteArray& image)
{
    ImageFile bytes(image);
    return ReadContent(bytes);
}

bool IsDiscImageFile(const QString& path)
{
    switch (ReadImageContent(path)) {
    case ImageContent::Dvd:
    case ImageContent::Bluray:
        return true;
    case ImageContent::Other:
        return false;
    case ImageContent::Unreadable:
        break;
    }
    return IsLargeImage(path);
}

} // namespace kestrova
