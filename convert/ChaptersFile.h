#pragma once

#include <QString>

namespace kestrova {

// The chapters file that "mp4chaps.exe -i" reads beside an MP4 output, made from the chapter
// list of the queue row.

// The chapter list of a queue row (column 71, "Chapters: h:mm:ss.mmm,...") for an output that
// starts `start` seconds into the source and, when `end` is above `start`, ends there: every
// start time moves back by `start`, and those before the start or from the end on are left
// out (a mark exactly at the start becomes 0). Entries that are no time ([[H:]M:]S[.fraction])
// are left out and counted in `dropped`. Without a start or an end the entries that are times
// stay as they are written. Empty when no time is left.
QString ChapterListForPart(const QString& chapterList, double start, double end,
                           int* dropped = nullptr);

// The text of the chapters file of "mp4chaps.exe -i": the chapter list with every
// "chapters:" (any case) and every blank removed, each "," turned into " Chapter " and a line
// break (CR LF); each line numbered from 1 gets "Chapter <n>" (after ". " when the line holds
// no "."), and " ." becomes ".". "Chapters: 0:00:00.000,0:05:12.500,0:10:00.000" gives
// "0:00:00.000 Chapter 1", "0:05:12.500 Chapter 2" and "0:10:00.000".
QString ChaptersFileText(const QString& chapterList);

// The chapters file that belongs to an output: the path with the first occurrence of "." +
// its extension removed, followed by ".chapters.txt".
QString ChaptersFilePath(const QString& outputPath);

} // namespace kestrova
