#pragma once

#include <QString>

namespace kestrova {

// Whether a DVD title is scrambled (CSS). Debian's engines cannot descramble and ignore the
// scrambling bits of the packs, so a scrambled title would convert into noise: the scan reads
// a sample of the title's packs itself and looks at the PES scrambling control bits of every
// video, audio and private-stream packet in them.

enum class PackVerdict {
    Clear,      // packs were read and none is scrambled
    Scrambled,  // at least one packet has its scrambling bits set
    Unreadable, // no pack could be read (no title files, a file that cannot be opened)
};

struct PackCheck {
    PackVerdict verdict = PackVerdict::Unreadable;
    qint64 packsRead = 0;      // 2048-byte packs that start with a pack header
    qint64 scrambledPacks = 0; // of those, the packs with a scrambled packet
    QString detail;            // what was read, for the log
};

// The packs of one file (a VOB or a disc image): up to `samplePacks` packs spread evenly over
// the file, and the first ones.
PackCheck CheckFilePacks(const QString& fileName, int samplePacks = 1024);

// The packs of title `titleNumber` (from 1) of a DVD: a DVD folder (VIDEO_TS or the folder
// holding it) reads the title's own VOB files (VTS_nn_1.VOB...; the set comes from
// VIDEO_TS.IFO, every set when it cannot be read); a disc image is read as a whole.
PackCheck CheckTitlePacks(const QString& disc, int titleNumber);

} // namespace kestrova
