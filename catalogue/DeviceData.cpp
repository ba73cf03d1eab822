#include "catalogue/DeviceData.h"

namespace kestrova {

namespace {

enum Field { Brand, Model, Size, Video, Audio, Format, Fps, Channels, Quality, Listing, Count };

bool readListing(const QString& text, DeviceEntry& entry)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? text : text.left(colon);
    if (colon >= 0) {
        for (const QString& brand : text.mid(colon + 1).split(QLatin1Char(',')))
            if (!brand.trimmed().isEmpty()) entry.furtherBrands << brand.trimmed();
        if (entry.furtherBrands.isEmpty()) return false;
    }
    if (kind == QLatin1String("plain") && colon < 0)
        entry.listing = DeviceEntry::Listing::Plain;
    else if (kind == QLatin1String("copies") && colon >= 0)
        entry.listing = DeviceEntry::Listing::Copies;
    else if (kind == QLatin1String("variants"))
        entry.listing = DeviceEntry::Listing::Variants;
    else
        return false;
    return true;
}

} // namespace

QList<DeviceEntry> ParseDeviceData(const QString& text, QStringList* errors)
{
    QList<DeviceEntry> entries;
    int number = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        ++number;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        DeviceEntry entry;
        bool ok = f.size() == Count && !f[Brand].isEmpty() && !f[Model].isEmpty() &&
                  readListing(f[Listing], entry);
        if (ok) {
            DeviceRow& row = entry.row;
            row[DeviceRow::Brand] = f[Brand];
            row[DeviceRow::Model] = f[Model];
            row[DeviceRow::Resolution] = f[Size];
            row[DeviceRow::VideoRate] = f[Video];
            row[DeviceRow::AudioRate] = f[Audio];
            row[DeviceRow::Format] = f[Format];
            row[DeviceRow::FrameRate] = f[Fps];
            row[DeviceRow::Channels] = f[Channels];
            const QStringList quality = f[Quality].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (quality.size() == 2 && quality[0] == QLatin1String("Yes")) {
                row[DeviceRow::ConstantQuality] = quality[0];
                row[DeviceRow::QualityValue] = quality[1];
            } else if (!quality.isEmpty()) {
                ok = false;
            }
        }
        if (!ok) {
            if (errors) *errors << QStringLiteral("line %1: %2").arg(number).arg(line);
            continue;
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace kestrova
