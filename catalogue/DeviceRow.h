#pragma once

#include <QString>
#include <array>

namespace kestrova {

// One device: 24 text columns, shared by the device table `devices` and the targets of the
// multi-device list `dq`.
struct DeviceRow {
    enum Column {
        Model = 0,
        Resolution = 1, // "320x240"
        VideoRate = 2,  // kbit/s
        AudioRate = 3,  // kbit/s
        Format = 4,     // format code
        Brand = 5,
        FrameRate = 6,
        Brightness = 7,
        Contrast = 8,
        Channels = 9, // "1" mono, "2" stereo, "3" 5.1
        Volume = 10,
        Passes = 11,
        Output = 12,          // output folder of a target, with a trailing separator
        ScreenRatingOn = 13,  // "Yes" or empty
        ScreenRating = 14,    // 10 to 9999900
        FullUpscaling = 21,   // "Yes" or empty
        ConstantQuality = 22, // "Yes" or empty
        QualityValue = 23,
        ColumnCount = 24
    };

    std::array<QString, ColumnCount> cells;

    QString& operator[](int column) { return cells[size_t(column)]; }
    const QString& operator[](int column) const { return cells[size_t(column)]; }
    bool operator==(const DeviceRow&) const = default;
};

} // namespace kestrova
