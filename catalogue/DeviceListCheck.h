#pragma once

#include "base/GridFiles.h"

#include <QString>

namespace kestrova {

class FormatTable;
class Grid;
class MultiDeviceList;

// A device list read from a file (a saved profile, the saved state) is outside input: its
// cells go into command lines as text. Every cell of a target row must be what the control
// that writes its column can write: a whole number in the control's range (video and audio
// rate, frame rate, brightness and contrast as 5 times their bar, channels 1 to 3, volume,
// passes, screen rating, constant-quality value), a known format code, a frame size "W x H"
// of digits, "Yes" or empty for the check boxes, an absolute output folder, and a model and
// brand without control characters. An empty cell is a value no control set yet and passes.
// The title row and the unused columns are read by nothing and are not checked.

// Why `value` cannot stand in `column` of a target; empty when it can.
QString DeviceCellProblem(int column, const QString& value, const FormatTable& formats);

// The first cell of `grid` (as read from the CellListFile `file`) that a device list cannot
// hold, as a message naming the file, the line, the column and the value; empty when the list
// passes. A list must have 24 columns and at least one target.
QString DeviceListProblem(const Grid& grid, const FormatTable& formats, const QString& file);

// Reads a device list from the bytes of a CellListFile named `file` into `list`. A file that
// cannot be read whole, or holds a cell that fails the check, is refused: the message says
// why and `list` is left as it was.
bool ReadDeviceList(MultiDeviceList& list, const QByteArray& bytes, const FormatTable& formats,
                    const QString& file, QString* error);
// The same from the file itself; Missing when there is none (the list is as it was).
GridLoad LoadDeviceList(MultiDeviceList& list, const QString& path, const FormatTable& formats,
                        QString* error);

} // namespace kestrova
