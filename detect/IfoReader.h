#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova {

// The title set information files of a DVD (VIDEO_TS/VTS_nn_0.IFO): their video, audio and
// subpicture attributes and, per program chain, its playing time, its programs (the
// chapters) and the cells they consist of. All numbers in the files are big-endian. Table and
// chain offsets are read as the full 32-bit values the files store, so tables that lie past
// the first 64 KiB are read where they are.

// One audio stream of a title set.
struct TAudioStream {
    int languageType = 0; // the two language-type bits as decimal digits: 0, 1, 10 or 11
    QString languageName; // from the language table ("???" for a code it does not hold)
    QString languageCode; // the two characters as stored
    QString coding;       // "AC3", "MPEG1", "MPEG2", "LPCM", "DTS", "..." or "unspecified"
    int channels = 0;     // stored value + 1
    QString extension;    // code extension: "unspecified", "normal", ...
};

// One program chain of a title set.
struct TProgramChain {
    int programCount = 0;          // programs (chapters) P
    int cellCount = 0;             // cells
    QString playbackTime;          // "h:mm:ss.zzz"
    qint64 playbackMs = 0;         // the same in milliseconds
    QList<int> programMap;         // entry cell number of each program
    QStringList chapterLengths;    // "h:mm:ss.zzz" per program
    QStringList chapterStarts;     // "h:mm:ss.zzz" per program, the first "0:00:00.000"
    QList<qint64> chapterStartsMs; // the same in milliseconds
    QString audioAvailable;        // "1" or "0" per audio stream of the title set
    QString subpictureAvailable;   // "1" or "0" per subpicture stream
};

// What one title set file holds.
struct TIFO {
    int audioCount = 0;
    QList<TAudioStream> audioStreams;
    QString aspect;     // "4:3", "16:9" or "..."
    QString standard;   // "NTSC", "PAL" or "..."
    QString coding;     // "MPEG1" or "MPEG2"
    QString resolution; // "720x480", ...; empty for a standard that is neither NTSC nor PAL
    QStringList subpictureLanguages; // language name per subpicture stream
    int chainCount = 0;
    QList<TProgramChain> chains;
};

// ReadIfo: reads one title set file. Nothing when the file cannot be read or lacks the
// "DVDVIDEO-VTS" mark, a read would go past its end, a time code is not valid (not binary-coded
// decimal, or 24 hours or more), a program ends past its chain's cells, or the file names more
// than 8 audio streams, 32 subpicture streams or 9999 program chains; `error`, when given, then
// says why ("VTS_01_0.IFO: the program chain count at byte 4096 lies past the end of the file (3000
// bytes)").
std::optional<TIFO> ReadIfo(const QString& fileName, QString* error = nullptr);
// The same on the bytes of a file (the file reader and the fuzz target use it).
std::optional<TIFO> ReadIfoData(const QByteArray& data, QString* error = nullptr);

// The name of a two-letter DVD language code from the reader's table of 144 rows (English
// names of the older ISO 639 forms, native names for some): "  " gives "Not Specified",
// "de" gives "Deutsch", a code the table does not hold gives "???".
QString IfoLanguageName(const QByteArray& code);

// "h:mm:ss.zzz" of milliseconds: the hours without leading zero, three millisecond digits.
QString IfoClock(qint64 milliseconds);

// The title table of a DVD's VIDEO_TS.IFO: for each title (numbered from 1 as the engine
// numbers them) its title set and the title's number within that set. A table of more than 99
// titles is refused.
struct DvdTitleEntry {
    int titleSet = 0;     // nn of VTS_nn_0.IFO
    int titleInSet = 0;   // the title's number in the set
    int chapterCount = 0; // as the title table states it
};
std::optional<QList<DvdTitleEntry>> ReadDvdTitleTable(const QString& videoTsIfo,
                                                      QString* error = nullptr);
std::optional<QList<DvdTitleEntry>> ReadDvdTitleTableData(const QByteArray& data,
                                                          QString* error = nullptr);

// The program chain (index into TIFO::chains) that a title of a set starts with, read from
// the set's part-of-title table; nothing when the file does not say.
std::optional<int> TitleChainIndex(const QByteArray& vtsIfoData, int titleInSet);

} // namespace kestrova
