#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

class WindowState;

// What the platform says of the file system that holds a folder: where it is mounted and
// how many bytes the user may still write to it.
struct FreeSpace {
    QString mountPoint;
    qint64 bytesAvailable = 0;
};

// Reads the file system of an existing folder; no value when it cannot be read (no medium,
// an unreadable mount).
using FreeSpaceReader = std::function<std::optional<FreeSpace>(const QString& folder)>;

// The desktop's answer (QStorageInfo): the mount point and the bytes available to the user,
// as `df` reports them.
std::optional<FreeSpace> ReadFreeSpace(const QString& folder);

// The folder whose file system a path lives on: the path itself when it exists, else its
// nearest existing parent. Empty for an empty or relative path.
QString MeasuredFolder(const QString& folder);

// The status bar's free-space text for an output folder: "Drive " + mount point + ": " +
// megabytes (of 1,048,576 bytes, rounded halves to even, with the locale's thousands
// separator) + " MB Available"; the folder + " Drive not present" when its file system cannot
// be read. No value (the text stays as it is) for an empty or relative folder and for
// "Output", the title of the device list's output-folder column.
std::optional<QString> FreeSpaceText(const QString& folder, const FreeSpaceReader& reader,
                                     const QLocale& locale = QLocale());

// `ShowFreeSpace`: puts the free-space text of a folder into the main window's `spaceleft`.
// The reader may be replaced (tests give a file system of their own making).
class FreeSpaceDisplay : public QObject {
    Q_OBJECT
public:
    explicit FreeSpaceDisplay(WindowState& window, QObject* parent = nullptr);

    void show(const QString& folder);
    void setReader(FreeSpaceReader reader) { m_reader = std::move(reader); }

private:
    WindowState& m_window;
    FreeSpaceReader m_reader = ReadFreeSpace;
};

} // namespace kestrova
