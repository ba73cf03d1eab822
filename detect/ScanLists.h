#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// A path that a scan cycle did not queue, with the reason, which names the option that
// changes it where one does: a file the user named (added, dropped or given on the command
// line) that is not a video, or any file or folder, named or found, that cannot be read as a
// source (not a regular file, a name that is not valid UTF-8).
struct PassedOverFile {
    QString path;
    QString reason;
    bool operator==(const PassedOverFile&) const = default;
};

// The status line after a scan cycle that passed over paths: how many and why, e.g.
// "2 file(s) refused: notes.txt: <reason>; photo.jpg: <reason>" (the first three named, the
// rest counted). Empty when nothing was passed over.
QString RefusedFilesText(const QList<PassedOverFile>& passedOver);

// The working lists of one scan cycle, emptied after it.
struct ScanLists {
    QStringList listBox2;          // `ListBox2`: the sorted batch taken from the pending list
    QStringList folderlist;        // folders of the cycle
    QStringList folderlist2;       // folders already walked
    QStringList filelist;          // files found
    QStringList named;             // the files among them that were named directly, not found
    QList<PassedOverFile> unnamed; // files and sub-folders of folders that Qt cannot name
    QStringList filelist2;
    QStringList voblist;  // disc candidates: drive roots, disc folders, images, VOB files
    QStringList dvdbox;   // disc sources to scan
    QStringList videobox; // video files to identify
    QStringList filelist3;

    void clear() { *this = ScanLists(); }
};

} // namespace kestrova
