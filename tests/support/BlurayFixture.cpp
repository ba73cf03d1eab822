// The Blu-ray test disc: the BDMV structures written byte by byte (big-endian, bit fields
// most significant first) around clips that FFmpeg makes.
#include "support/BlurayFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kestrova::test {

namespace {

// Appends bit fields, most significant bit first.
class Bits {
public:
    // Shifts the value's low `width` bits into m_current from the highest down, and every eighth
    // bit flushes a byte. put(0x1011, 16) appends 0x10 then 0x11. Two calls of put(1, 4) append
    // 0x11 once the second completes the byte.
    void put(quint64 value, int width)
    {
        for (int bit = width - 1; bit >= 0; --bit) {
            m_current = quint8((m_current << 1) | ((value >> bit) & 1));
            if (++m_count == 8) {
                m_bytes.append(char(m_current));
                m_current = 0;
                m_count = 0;
            }
        }
    }
    // Each character goes in as eight bits, so text after an unfinished byte is shifted like any
    // other field.
    void text(const char* characters, int size)
    {
        for (int i = 0; i < size; ++i)
            put(quint8(characters[i]), 8);
    }
    void zeros(int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            put(0, 8);
    }
    // Appends straight to the finished bytes, as size only counts them, so callers keep their
    // fields to whole bytes before calling either.
    void bytes(const QByteArray& data) { m_bytes.append(data); }
    int size() const { return int(m_bytes.size()); }
    const QByteArray& data() const { return m_bytes; }
    // Writes a 32-bit number at byte `at` (a length or an address filled in afterwards).
    void patch32(int at, quint32 value)
    {
        // Stores the value most significant byte first over four bytes already written, such as an
        // offset field reserved as zeros in a header.
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    }

private:
    QByteArray m_bytes;
    // The partial byte being filled and how many of its bits are set. Both return to zero after
    // each flush.
    quint8 m_current = 0;
    int m_count = 0;
};

// True only when the file opens for writing and every byte is written.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A key frame of a clip: its time stamp and the number of the 192-byte packet it starts in.
struct KeyFrame {
    quint64 pts = 0; // 90 kHz
    quint32 packet = 0;
};

// What the structures need from a clip: its first and end time stamps, its size in 192-byte
// packets, and its key frames in file order.
struct Clip {
    quint64 firstPts = 0; // 90 kHz
    quint64 endPts = 0;
    quint32 packets = 0;
    QList<KeyFrame> keyFrames;
};

// Runs a program to its end within 120 s. An empty result means success and fills output with
// standard output. Otherwise the text names the program and its error output. Not starting,
// running too long, crashing and a non-zero exit all count as failure.
QString Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") +
               QString::fromUtf8(process.readAllStandardError());
    if (output) *output = process.readAllStandardOutput();
    return {};
}

QString MakeClip(const QString& path, int seconds, const QString& language, Clip& clip)
{
    // Makes a test picture with a 440 Hz tone for the given seconds. Video is H.264 with a key
    // frame every 25 frames and no B-frames, and audio is AC-3 tagged with the language. The
    // result is an M2TS stream of 192-byte packets. At 25 frames per second this gives one key
    // frame each second.
    QString error = Run(QStringLiteral("ffmpeg"), {"-v",
                                                   "error",
                                                   "-y",
                                                   "-f",
                                                   "lavfi",
                                                   "-i",
                                                   "testsrc=size=320x240:rate=25",
                                                   "-f",
                                                   "lavfi",
                                                   "-i",
                                                   "sine=f=440:sample_rate=48000",
                                                   "-t",
                                                   QString::number(seconds),
                                                   "-c:v",
                                                   "libx264",
                                                   "-preset",
                                                   "ultrafast",
                                                   "-g",
                                                   "25",
                                                   "-keyint_min",
                                                   "25",
                                                   "-sc_threshold",
                                                   "0",
                                                   "-bf",
                                                   "0",
                                                   "-pix_fmt",
                                                   "yuv420p",
                                                   "-c:a",
                                                   "ac3",
                                                   "-b:a",
                                                   "96k",
                                                   "-metadata:s:a:0",
                                                   "language=" + language,
                                                   "-f",
                                                   "mpegts",
                                                   "-mpegts_m2ts_mode",
                                                   "1",
                                                   path});
    if (!error.isEmpty()) return error;
    QByteArray packets;
    // Lists each video packet as pts,pos,flags, one per line, which the loop below reads by
    // position.
    error = Run(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts,pos,flags",
                 "-of", "csv=p=0", path},
                &packets);
    if (!error.isEmpty()) return error;
    bool first = true;
    for (const QByteArray& line : packets.split('\n')) {
        // Lines with fewer than three fields, such as an empty last line, are skipped.
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 3) continue;
        const quint64 pts = fields[0].toULongLong();
        if (first) clip.firstPts = pts;
        first = false;
        // The end is one frame past the latest time stamp: 90000 ticks per second divided by 25
        // frames is 3600.
        clip.endPts = std::max(clip.endPts, pts + 3600); // one frame at 25 per second
        // A flag field beginning with K marks a key frame. Its byte position divided by 192 is its
        // packet number, so position 38400 is packet 200.
        if (fields[2].startsWith('K'))
            clip.keyFrames << KeyFrame{pts, quint32(fields[1].toUInt() / 192)};
    }
    // The packet count is the whole file size in 192-byte packets.
    clip.packets = quint32(QFileInfo(path).size() / 192);
    if (clip.keyFrames.isEmpty()) return QStringLiteral("no key frame in ") + path;
    return {};
}

// Every structure file starts with its four-letter type and the text "0200".
void Header(Bits& b, const char* type)
{
    b.text(type, 4);
    b.text("0200", 4);
}

// Offsets count from the start of the file. The 8 header bytes, two 32-bit fields and 24 zeros
// make 40 bytes. The 4-byte length and 34 bytes of application information bring this to 78, the
// index start written first.
QByteArray IndexFile(int titles)
{
    Bits b;
    Header(b, "INDX");
    b.put(78, 32); // index start
    b.put(0, 32);  // no extension data
    b.zeros(24);
    // Application information: 34 bytes.
    b.put(34, 32);
    b.zeros(34);
    Bits index;
    // Each movie-object reference is 2 + 14 + 16 + 32 bits, eight bytes, naming the object by
    // number.
    auto movieObject = [&index](int object) {
        index.put(0, 2); // movie playback
        index.put(0, 14);
        index.put(object, 16);
        index.put(0, 32);
    };
    index.put(1, 2); // first play: a movie object
    index.put(0, 30);
    movieObject(0);
    index.put(1, 2); // top menu
    index.put(0, 30);
    movieObject(0);
    // Title number n points to movie object n, matching the movie object file that
    // WriteBlurayFolder writes with the same count.
    index.put(titles, 16);
    for (int title = 0; title < titles; ++title) {
        index.put(1, 2); // movie object
        index.put(0, 2);
        index.put(0, 28);
        movieObject(title);
    }
    // The index length is only known once all entries are written, so the entries go into their
    // own buffer first.
    b.put(index.size(), 32);
    b.bytes(index.data());
    return b.data();
}

QByteArray MovieObjectFile(int objects)
{
    Bits b;
    Header(b, "MOBJ");
    b.put(0, 32); // no extension data
    b.zeros(28);
    // The length counts the 4 reserved bytes, the 2-byte object count and 4 bytes per object, so
    // three objects give 18.
    b.put(4 + 2 + 4 * objects, 32);
    b.put(0, 32);
    b.put(objects, 16);
    for (int object = 0; object < objects; ++object) {
        b.put(0, 16); // resume, menu-call and title-search flags
        b.put(0, 16); // no navigation command
    }
    return b.data();
}

// Stream number table of a play item: one video and one audio stream.
QByteArray StreamTable(const QString& language)
{
    Bits s;
    // The counts come first: one video stream, one audio stream, and ten zero bytes for the other
    // kinds.
    s.put(0, 16);
    s.put(1, 8); // video
    s.put(1, 8); // audio
    s.zeros(5);  // presentation graphics, interactive graphics, secondary, picture in picture
    s.zeros(5);
    // Video: entry (type 1, PID), attributes (H.264, 1080p... as the player does not care,
    // 25 per second).
    s.put(9, 8);
    // Each stream entry is 9 bytes after its length byte: a type, the two-byte PID and six zeros.
    // The attributes that follow are 5 bytes after theirs: a coding type, two four-bit fields and
    // padding.
    s.put(1, 8);
    s.put(0x1011, 16);
    s.zeros(6);
    s.put(5, 8);
    s.put(0x1B, 8);
    s.put(6, 4);
    s.put(3, 4);
    s.zeros(3);
    // Audio: AC-3, stereo, 48 kHz, its language.
    s.put(9, 8);
    // The audio entry has the same shape. The three language letters fill the end of its
    // attributes in place of padding.
    s.put(1, 8);
    s.put(0x1100, 16);
    s.zeros(6);
    s.put(5, 8);
    s.put(0x81, 8);
    s.put(3, 4);
    s.put(1, 4);
    s.text(language.left(3).toLatin1().constData(), 3);
    // The table carries its own 16-bit length before the entries, and PlaylistFile places it at
    // the end of the play item.
    Bits table;
    table.put(s.size(), 16);
    table.bytes(s.data());
    return table.data();
}

QByteArray PlaylistFile(int clipNumber, const Clip& clip, const QList<int>& chapterStarts,
                        const QString& language)
{
    // Play item times are in 45 kHz ticks, half the 90 kHz time stamps, so a first time stamp of
    // 126000 becomes 63000.
    const quint32 in = quint32(clip.firstPts / 2); // 45 kHz
    const quint32 out = quint32(clip.endPts / 2);
    Bits b;
    Header(b, "MPLS");
    b.put(0, 32); // play list start, filled in below
    b.put(0, 32); // mark list start
    b.put(0, 32); // no extension data
    b.zeros(20);
    // Application information: sequential playback.
    b.put(14, 32);
    b.put(0, 8);
    b.put(1, 8);
    b.put(0, 16);
    b.zeros(8);
    b.put(0, 16);
    // The 8 header bytes, three offsets and 20 zeros make 40 bytes. The 4-byte length and 14 bytes
    // of application information bring the play list to byte 58, which is patched into the offset
    // at byte 8.
    const int listStart = b.size();
    b.patch32(8, quint32(listStart));

    Bits item;
    // The clip name is the clip number as five digits with leading zeros, followed by M2TS, so
    // clip 1 refers to 00001.m2ts.
    item.text(QStringLiteral("%1").arg(clipNumber, 5, 10, QLatin1Char('0')).toLatin1().constData(),
              5);
    item.text("M2TS", 4);
    item.put(0, 11);
    item.put(0, 1); // one angle
    item.put(1, 4); // connection condition
    item.put(0, 8); // STC id
    item.put(in, 32);
    item.put(out, 32);
    item.zeros(8); // user operation mask
    item.put(0, 1);
    item.put(0, 7);
    item.put(0, 8); // no still
    item.put(0, 16);
    item.bytes(StreamTable(language));
    Bits list;
    list.put(0, 16);
    list.put(1, 16); // play items
    list.put(0, 16); // sub-paths
    // The item's length is known only after it is built, so the item is made in its own buffer and
    // appended behind its 16-bit size.
    list.put(item.size(), 16);
    list.bytes(item.data());
    b.put(list.size(), 32);
    b.bytes(list.data());

    const int markStart = b.size();
    // The mark list begins right after the play list, and its offset at byte 12 is filled in now
    // that it is known.
    b.patch32(12, quint32(markStart));
    Bits marks;
    marks.put(chapterStarts.size(), 16);
    for (int start : chapterStarts) {
        marks.put(0, 8);
        marks.put(1, 8); // entry mark
        marks.put(0, 16);
        // Chapter starts are seconds from the clip's start at 45000 ticks per second, so a chapter
        // at 60 s sits at in + 2700000.
        marks.put(in + quint32(start) * 45000, 32);
        marks.put(0xFFFF, 16);
        marks.put(0, 32);
    }
    b.put(marks.size(), 32);
    b.bytes(marks.data());
    return b.data();
}

QByteArray ClipInfoFile(const Clip& clip, const QString& language, bool epMap)
{
    Bits b;
    // Five 32-bit offsets at bytes 8 to 27 are reserved as zeros and patched as each section is
    // reached. The fifth, at byte 24, stays zero. With the 12 zeros after them, the first section
    // starts at byte 40.
    Header(b, "HDMV");
    for (int i = 0; i < 5; ++i)
        b.put(0, 32); // sequence, program, entry points, marks, extension: filled in below
    b.zeros(12);
    // Clip information.
    Bits info;
    info.put(0, 16);
    info.put(1, 8); // clip stream type
    info.put(1, 8); // main movie
    info.put(0, 31);
    info.put(0, 1);
    info.put(48000000, 32); // recording rate
    info.put(clip.packets, 32);
    info.zeros(128);
    info.put(30, 16); // transport stream type information
    info.put(0x80, 8);
    info.text("HDMV", 4);
    info.zeros(25);
    b.put(info.size(), 32);
    b.bytes(info.data());

    // Each section's offset is where the file has reached before that section's length and content
    // are appended.
    b.patch32(8, quint32(b.size())); // sequence information
    Bits sequence;
    sequence.put(0, 8);
    sequence.put(1, 8); // one ATC sequence
    sequence.put(0, 32);
    sequence.put(1, 8); // one STC sequence
    sequence.put(0, 8);
    sequence.put(0x1001, 16); // PCR
    sequence.put(0, 32);
    sequence.put(clip.firstPts / 2, 32);
    sequence.put(clip.endPts / 2, 32);
    b.put(sequence.size(), 32);
    b.bytes(sequence.data());

    b.patch32(12, quint32(b.size())); // program information
    Bits program;
    program.put(0, 8);
    program.put(1, 8); // one program
    program.put(0, 32);
    program.put(0x0100, 16); // program map PID
    program.put(2, 8);       // streams
    program.put(0, 8);
    program.put(0x1011, 16);
    program.put(21, 8);
    program.put(0x1B, 8);
    program.put(6, 4);
    program.put(3, 4);
    program.put(3, 4); // 16:9
    program.put(0, 4);
    program.zeros(18);
    program.put(0x1100, 16);
    program.put(21, 8);
    program.put(0x81, 8);
    program.put(3, 4);
    program.put(1, 4);
    program.text(language.left(3).toLatin1().constData(), 3);
    program.zeros(16);
    b.put(program.size(), 32);
    b.bytes(program.data());

    b.patch32(16, quint32(b.size())); // entry points
    Bits cpi;
    cpi.put(0, 12);
    cpi.put(1, 4); // an entry-point map
    const int mapStart = cpi.size();
    // Without epMap, the map is written with no coarse or fine entries.
    const int frames = epMap ? int(clip.keyFrames.size()) : 0;
    // A coarse entry wherever the high bits of the time or of the packet number change.
    struct Coarse {
        int fine;
        quint64 pts;
        quint32 packet;
    };
    QList<Coarse> coarse;
    // The first key frame always opens a coarse entry. Later ones open a new one only when the
    // time stamp above bit 19 or the packet number above bit 17 changes. With key frames 90000
    // ticks apart, the time stamp changes above bit 19 about every 524288 / 90000, or 5.8, key
    // frames.
    for (int i = 0; i < frames; ++i) {
        const KeyFrame& frame = clip.keyFrames[i];
        if (coarse.isEmpty() || (coarse.last().pts >> 19) != (frame.pts >> 19) ||
            (coarse.last().packet >> 17) != (frame.packet >> 17))
            coarse << Coarse{i, frame.pts, frame.packet};
    }
    cpi.put(0, 8);
    cpi.put(1, 8); // one stream: the video
    cpi.put(0x1011, 16);
    cpi.put(0, 10);
    cpi.put(1, 4); // video stream type
    cpi.put(coarse.size(), 16);
    cpi.put(frames, 18);
    // The stream map's address counts from mapStart and points past this 4-byte field: 12 bytes
    // written so far, minus the 2 before the map, plus 4, gives 14.
    const int streamStart = cpi.size() + 4 - mapStart;
    cpi.put(streamStart, 32);
    // The stream's map: coarse entries, then fine entries.
    cpi.put(4 + 8 * coarse.size(), 32);
    for (const Coarse& entry : std::as_const(coarse)) {
        // A coarse entry holds the index of its first fine entry, 14 time stamp bits from bit 19
        // up, and the packet number with its low 17 bits cleared.
        cpi.put(entry.fine, 18);
        cpi.put((entry.pts >> 19) & 0x3FFF, 14);
        cpi.put(entry.packet & ~quint32(0x1FFFF), 32);
    }
    for (int i = 0; i < frames; ++i) {
        const KeyFrame& frame = clip.keyFrames[i];
        // A fine entry holds 4 flag bits, time stamp bits 9 to 19 and the low 17 bits of the
        // packet number, 32 bits in all: the parts its coarse entry leaves out.
        cpi.put(0, 1);
        cpi.put(1, 3);
        cpi.put((frame.pts >> 9) & 0x7FF, 11);
        cpi.put(frame.packet & 0x1FFFF, 17);
    }
    b.put(cpi.size(), 32);
    b.bytes(cpi.data());
    // The mark section is empty: its offset goes at byte 20 and its length is zero.
    b.patch32(20, quint32(b.size())); // marks: none
    b.put(0, 32);
    return b.data();
}

} // namespace

QString WriteBlurayFolder(const QString& folder, const QList<BlurayTitle>& titles,
                          const QString& audioLanguage, BlurayFixtureParts parts)
{
    // Every BDMV subfolder is made, even the ones left empty, and any failure ends the call with
    // an error.
    const QString bdmv = folder + QStringLiteral("/BDMV");
    for (const char* sub :
         {"PLAYLIST", "CLIPINF", "STREAM", "BACKUP", "AUXDATA", "BDJO", "JAR", "META"})
        if (!QDir().mkpath(bdmv + QLatin1Char('/') + QLatin1String(sub)))
            return QStringLiteral("cannot create ") + bdmv;
    // index.bdmv is written only when parts.index asks for it, while MovieObject.bdmv is always
    // written.
    if (parts.index &&
        !WriteFile(bdmv + QStringLiteral("/index.bdmv"), IndexFile(int(titles.size()))))
        return QStringLiteral("cannot write index.bdmv");
    if (!WriteFile(bdmv + QStringLiteral("/MovieObject.bdmv"), MovieObjectFile(int(titles.size()))))
        return QStringLiteral("cannot write MovieObject.bdmv");
    for (int t = 0; t < titles.size(); ++t) {
        // Title t gets number t + 1 as five digits, so the first title's files are 00001.m2ts,
        // 00001.clpi and 00001.mpls.
        const QString number = QStringLiteral("%1").arg(t + 1, 5, 10, QLatin1Char('0'));
        Clip clip;
        const QString error =
            MakeClip(bdmv + QStringLiteral("/STREAM/") + number + QStringLiteral(".m2ts"),
                     titles[t].seconds, audioLanguage, clip);
        if (!error.isEmpty()) return error;
        // The clip is made first, because its clip information and playlist are built from the
        // time stamps and packets read back from it.
        if (!WriteFile(bdmv + QStringLiteral("/CLIPINF/") + number + QStringLiteral(".clpi"),
                       ClipInfoFile(clip, audioLanguage, parts.epMap)) ||
            !WriteFile(bdmv + QStringLiteral("/PLAYLIST/") + number + QStringLiteral(".mpls"),
                       PlaylistFile(t + 1, clip, titles[t].chapterStarts, audioLanguage)))
            return QStringLiteral("cannot write the structures of title ") + number;
    }
    // An empty text means the whole folder was written.
    return {};
}

} // namespace kestrova::test
