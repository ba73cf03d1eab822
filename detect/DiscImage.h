#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova {

// What a disc image file holds, read from its own file system without mounting it: the names in
// its root folder, through ISO 9660 (the DVD-Video bridge) or UDF.
enum class ImageContent {
    Dvd,        // a "VIDEO_TS" folder in the root
    Bluray,     // a "BDMV" folder in the root
    Other,      // a file system was read; it holds neither
    Unreadable, // no ISO 9660 or UDF file system this reader understands
};
ImageContent ReadImageContent(const QString& path);
// The same for an image held in memory.
ImageContent ReadImageContentData(const QByteArray& image);

// An image file the disc scanner takes: one whose content is a DVD or a Blu-ray, whatever its
// size. An image whose file system cannot be read (UDF 2.50 metadata partitions, other file
// systems, noise) counts as a disc when it is large (IsLargeImage), as before content was read.
bool IsDiscImageFile(const QString& path);

} // namespace kestrova
