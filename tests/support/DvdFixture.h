#pragma once

#include <QString>

namespace kestrova::test {

// The test DVD that tests/support/make-dvd.sh makes (NTSC, two titles of 12.95 s and 7 s,
// chapters every 5 s, AC-3 tracks "en" and "de", one "en" subtitle stream), made once per test
// run and shared by every test that asks: it lives in a folder under the temporary folder named
// after the script's contents (KESTROVA_DVD_FIXTURE overrides it), and concurrent tests wait for
// the one that makes it.
struct DvdFixture {
    bool ok = false;
    QString error;           // why it could not be made
    QString root;            // the cache folder
    QString folder;          // root + "/dvd": holds VIDEO_TS
    QString videoTs;         // folder + "/VIDEO_TS"
    QString image;           // root + "/dvd.iso"
    QString scrambledFolder; // a copy of `folder` whose packets have their scrambling bits set
};

// The fixture, made on first use. Tests call GTEST_SKIP (or fail) when `ok` is false.
const DvdFixture& GeneratedDvd();

// Sets the PES scrambling control bits ("10") of every video, audio and private stream 1
// packet in the packs of an MPEG program stream file; true when at least one was set.
bool ScramblePacks(const QString& fileName);

} // namespace kestrova::test
