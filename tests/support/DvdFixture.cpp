/*
 * Builds the shared test DVD once per process: CacheRoot picks a folder keyed to the script's
 * contents, Make runs the script there and sets the paths, and MakeScrambledCopy adds a copy whose
 * packets ScramblePacks marks as scrambled. That copy is built in a work folder and renamed into
 * place under a file lock.
 */
#include "support/DvdFixture.h"

#include "support/RunProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace kestrova::test {

namespace {

// Named after the first 12 hex digits of the script's SHA-1, so an edited script gets a new folder
// rather than an outdated disc.
QString CacheRoot()
{
    const QByteArray overridden = qgetenv("KESTROVA_DVD_FIXTURE");
    if (!overridden.isEmpty()) return QString::fromLocal8Bit(overridden);
    QFile script(QStringLiteral(MAKE_DVD_SCRIPT));
    QByteArray contents;
    if (script.open(QIODevice::ReadOnly)) contents = script.readAll();
    const QByteArray hash =
        QCryptographicHash::hash(contents, QCryptographicHash::Sha1).toHex().left(12);
    return QDir::tempPath() + QStringLiteral("/kestrova-dvd-") + QString::fromLatin1(hash);
}

// Copies recursively, hidden entries included; it stops at the first failure and leaves behind
// whatever was copied so far.
bool CopyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) return false;
    const QDir source(from);
    for (const QFileInfo& entry :
         source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + '/' + entry.fileName();
        if (entry.isDir()) {
            if (!CopyFolder(entry.filePath(), target)) return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// The scrambled copy: made beside the fixture, once, under a lock of its own.
bool MakeScrambledCopy(const QString& folder, const QString& scrambled, QString* error)
{
    QLockFile lock(scrambled + QStringLiteral(".lock"));
    // With 0, age alone does not make another holder's lock stale, so a slow copy is waited for.
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        *error = QStringLiteral("cannot lock ") + scrambled;
        return false;
    }
    // Checked after taking the lock: a test that waited finds the copy another one finished and
    // returns at once.
    if (QFileInfo::exists(scrambled + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO"))) return true;
    const QString work = scrambled + QStringLiteral(".work");
    QDir(work).removeRecursively();
    if (!CopyFolder(folder, work)) {
        *error = QStringLiteral("cannot copy ") + folder;
        return false;
    }
    bool any = false;
    const QDir videoTs(work + QStringLiteral("/VIDEO_TS"));
    // The pattern leaves out VTS_xx_0.VOB, so only title-set VOBs numbered 1 to 9 are changed.
    for (const QString& vob : videoTs.entryList({QStringLiteral("VTS_*_[1-9].VOB")}, QDir::Files))
        any = ScramblePacks(videoTs.filePath(vob)) || any;
    if (!any) {
        *error = QStringLiteral("no packet to scramble in ") + work;
        return false;
    }
    // The rename makes the finished copy appear whole, which is what the existence check above
    // relies on.
    if (!QDir().rename(work, scrambled)) {
        *error = QStringLiteral("cannot rename ") + work;
        return false;
    }
    return true;
}

DvdFixture Make()
{
    DvdFixture fixture;
    fixture.root = CacheRoot();
    QByteArray output;
    if (!RunProgram(QStringLiteral("bash"), {QStringLiteral(MAKE_DVD_SCRIPT), fixture.root},
                    &output)) {
        fixture.error = QStringLiteral("make-dvd.sh failed");
        return fixture;
    }
    fixture.folder = fixture.root + QStringLiteral("/dvd");
    fixture.videoTs = fixture.folder + QStringLiteral("/VIDEO_TS");
    fixture.image = fixture.root + QStringLiteral("/dvd.iso");
    fixture.scrambledFolder = fixture.root + QStringLiteral("/scrambled");
    if (!MakeScrambledCopy(fixture.folder, fixture.scrambledFolder, &fixture.error)) return fixture;
    fixture.ok = true;
    return fixture;
}

} // namespace

const DvdFixture& GeneratedDvd()
{
    // Made on the first call only; concurrent first calls wait for it.
    static const DvdFixture fixture = Make();
    return fixture;
}

bool ScramblePacks(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray data = file.readAll();
    bool any = false;
    constexpr int PackSize = 2048;
    // Only whole 2048-byte packs are looked at; a shorter tail is left as it is.
    for (qsizetype pack = 0; pack + PackSize <= data.size(); pack += PackSize) {
        auto* p = reinterpret_cast<unsigned char*>(data.data() + pack);
        if (!(p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA)) continue;
        if ((p[4] & 0xC0) != 0x40) continue; // MPEG-2 pack header
        // The PES packets start after the 14-byte pack header and its stuffing bytes, whose count
        // is in the low three bits of byte 13.
        int at = 14 + (p[13] & 7);
        while (at + 9 <= PackSize) {
            if (!(p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1)) break;
            const int id = p[at + 3];
            const int length = (p[at + 4] << 8) | p[at + 5];
            const bool scrambleable = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
            // 0x80 in the top bits marks an MPEG-2 PES header; masking with 0xCF clears the two
            // scrambling bits before 0x20 sets them to "10".
            if (scrambleable && (p[at + 6] & 0xC0) == 0x80) {
                p[at + 6] = static_cast<unsigned char>((p[at + 6] & 0xCF) | 0x20);
                any = true;
            }
            // Skips the six-byte start code, id and length plus the payload; bytes that are not a
            // start code end the pack.
            at += 6 + length;
        }
    }
    if (!any) return false;
    return file.seek(0) && file.write(data) == data.size();
}

} // namespace kestrova::test
