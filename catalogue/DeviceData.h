#pragma once

#include "catalogue/DeviceRow.h"

#include <QList>
#include <QStringList>

namespace kestrova {

// A base entry of the device catalogue as the data file gives it.
struct DeviceEntry {
    enum class Listing {
        Plain,    // under its own brand only
        Copies,   // also, unchanged, under each further brand
        Variants, // with its FAST, HQ and HQXT variants, under its own and each further brand
    };

    DeviceRow row; // columns 0 to 6, optionally 9, 22 and 23
    Listing listing = Listing::Plain;
    QStringList furtherBrands;
};

// The text of catalogue/devices.txt, compiled into the program.
extern const char* const DeviceData;

// Reads the data file: "#" comment lines, then one entry a line with TAB-separated fields
// brand, model, size, video kbit/s, audio kbit/s, format, fps, channels (empty: stereo),
// constant quality ("Yes 23" or empty), listing ("plain", "copies:A,B", "variants" or
// "variants:A,B"). A line that cannot be read is reported in `errors` and skipped.
QList<DeviceEntry> ParseDeviceData(const QString& text, QStringList* errors = nullptr);

} // namespace kestrova
