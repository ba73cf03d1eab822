#pragma once

#include <QList>
#include <QString>

namespace kestrova::test {

// A Blu-ray folder written at test time: BDMV/index.bdmv, BDMV/MovieObject.bdmv, one
// playlist per title (its chapters as entry marks), one clip per title: a transport stream
// of 192-byte packets made by FFmpeg (H.264 video on PID 0x1011, AC-3 audio in the given
// language on PID 0x1100) with its clip information, whose entry-point map lists the key
// frames (one a second).
struct BlurayTitle {
    int seconds = 4;
    QList<int> chapterStarts{0}; // seconds
};

struct BlurayFixtureParts {
    bool index = true; // BDMV/index.bdmv
    bool epMap = true; // the clips' entry-point maps
};

// Writes the disc into `folder` (created); returns an empty text, or what failed.
QString WriteBlurayFolder(const QString& folder, const QList<BlurayTitle>& titles,
                          const QString& audioLanguage = QStringLiteral("eng"),
                          BlurayFixtureParts parts = {});

} // namespace kestrova::test
