#pragma once

#include <QStringList>

namespace kestrova {

// The working lists of one scan cycle, emptied after it.
struct ScanLists {
    QStringList listBox2;    // `ListBox2`: the sorted batch taken from the pending list
    QStringList folderlist;  // folders of the cycle
    QStringList folderlist2; // folders already walked
    QStringList filelist;    // files found
    QStringList filelist2;
    QStringList voblist;  // disc candidates: drive roots, disc folders, images, VOB files
    QStringList dvdbox;   // disc sources to scan
    QStringList videobox; // video files to identify
    QStringList filelist3;

    void clear() { *this = ScanLists(); }
};

} // namespace kestrova
