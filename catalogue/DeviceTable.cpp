#include "catalogue/DeviceTable.h"

#include <QCollator>

#include <algorithm>

namespace kestrova {

const QStringList& DeviceBrands()
{
    static const QStringList brands{"Acer",
                                    "Advent",
                                    "Ainol",
                                    "Aldi",
                                    "Amazon",
                                    "Android",
                                    "Android FAST",
                                    "Android HQ",
                                    "Android HQXT",
                                    "Anyka",
                                    "Apple",
                                    "Archos",
                                    "Asus",
                                    "Audi",
                                    "Audio Only",
                                    "AVI",
                                    "Backup",
                                    "Barnes Noble",
                                    "Blackberry",
                                    "Blu",
                                    "Bluray Player",
                                    "Brandev",
                                    "Car System",
                                    "Coby",
                                    "Cowon",
                                    "Creative",
                                    "Cube",
                                    "Curtis",
                                    "Dell",
                                    "Diamond",
                                    "Dingoo",
                                    "Disgo",
                                    "Dragon",
                                    "Droid",
                                    "Eden",
                                    "EFUN",
                                    "Ematic",
                                    "Epson",
                                    "Experimental",
                                    "Fuhu",
                                    "Fujitsu",
                                    "Garmin",
                                    "Generic",
                                    "GPX",
                                    "Haier",
                                    "HandheldPC",
                                    "HANNspree",
                                    "Hisense",
                                    "HKC",
                                    "HP",
                                    "HTC",
                                    "Huawei",
                                    "IBM",
                                    "Innotab",
                                    "Intertoys",
                                    "iPad",
                                    "iRiver",
                                    "Kingneed",
                                    "Kruitvat",
                                    "Kurio",
                                    "Kyocera",
                                    "Kyros",
                                    "Lenovo",
                                    "LG",
                                    "M4V",
                                    "MediaPortal",
                                    "Medion",
                                    "Meizu",
                                    "MicroMax",
                                    "Microsoft",
                                    "Misc",
                                    "MKV",
                                    "MOMO",
                                    "Motorola",
                                    "MP4",
                                    "MSI",
                                    "Nabi",
                                    "NATPC",
                                    "NEC",
                                    "Nextbook",
                                    "Nokia",
                                    "Novo",
                                    "NTT",
                                    "nVidia",
                                    "Olivetti",
                                    "Onda",
                                    "Onkyo",
                                    "Palm",
                                    "Pantech",
                                    "PLEX",
                                    "Ployer",
                                    "PocketPC",
                                    "PointofView",
                                    "Polaroid",
                                    "Power Acoustik",
                                    "ProLine",
                                    "ProScan",
                                    "PS3 Media Server",
                                    "Qware",
                                    "Roku",
                                    "Samsung",
                                    "Sansa",
                                    "Sony",
                                    "Streaming",
                                    "Sylvania",
                                    "Tivo",
                                    "Toshiba",
                                    "TVersity",
                                    "Video Only",
                                    "Viewsonic",
                                    "Vizio",
                                    "VTech",
                                    "Walmart",
                                    "Windows Mobile",
                                    "Windows Phone",
                                    "XBMC",
                                    "XBOX 360",
                                    "XBOX ONE",
                                    "Xiaomi",
                                    "XOLO",
                                    "XTEX",
                                    "Yarvik",
                                    "YouTube",
                                    "ZeniThink",
                                    "ZEPAD",
                                    "ZooStorm",
                                    "ZTE"};
    return brands;
}

bool IsVariantModelName(const QString& model)
{
    return model.contains(QLatin1String(" FAST")) || model.contains(QLatin1String(" HQXT")) ||
           model.contains(QLatin1String(" HQ"));
}

QList<DeviceRow> QualityVariants(const DeviceRow& base)
{
    struct Variant {
        const char* suffix;
        const char* audio; // nullptr: the base row's
        const char* format;
        const char* quality;
    };
    static const Variant variants[] = {
        {" FAST", nullptr, "mpeg4_generic", nullptr},
        {" HQ", "160", "h264_generic_hq", nullptr},
        {" HQXT", "160", "h264_generic_hqxt", "23"},
    };
    QList<DeviceRow> rows;
    for (const Variant& v : variants) {
        DeviceRow row = base;
        row[DeviceRow::Model] += QLatin1String(v.suffix);
        if (v.audio) row[DeviceRow::AudioRate] = QLatin1String(v.audio);
        row[DeviceRow::Format] = QLatin1String(v.format);
        row[DeviceRow::ConstantQuality] = v.quality ? QStringLiteral("Yes") : QString();
        row[DeviceRow::QualityValue] = v.quality ? QLatin1String(v.quality) : QString();
        rows << row;
    }
    return rows;
}

QList<DeviceRow> ExpandDevices(const QList<DeviceEntry>& entries)
{
    QList<DeviceRow> rows;
    rows.reserve(entries.size() * 5);
    auto under = [](DeviceRow row, const QString& brand) {
        row[DeviceRow::Brand] = brand;
        return row;
    };
    for (const DeviceEntry& entry : entries) {
        rows << entry.row;
        switch (entry.listing) {
        case DeviceEntry::Listing::Plain:
            break;
        case DeviceEntry::Listing::Copies:
            for (const QString& brand : entry.furtherBrands)
                rows << under(entry.row, brand);
            break;
        case DeviceEntry::Listing::Variants:
            rows << QualityVariants(entry.row);
            for (const QString& brand : entry.furtherBrands) {
                const DeviceRow base = under(entry.row, brand);
                rows << base << QualityVariants(base);
            }
            break;
        }
    }
    const std::pair<int, const char*> defaults[] = {{DeviceRow::Brightness, "0"},
                                                    {DeviceRow::Contrast, "0"},
                                                    {DeviceRow::Channels, "2"},
                                                    {DeviceRow::Volume, "5"},
                                                    {DeviceRow::Passes, "1"}};
    for (DeviceRow& row : rows) {
        for (const auto& [column, value] : defaults)
            if (row[column].isEmpty()) row[column] = QLatin1String(value);
        if (row[DeviceRow::Brand] != QLatin1String("Android")) continue;
        const QString& model = row[DeviceRow::Model];
        // " HQXT" first: " HQ" is part of it.
        if (model.contains(QLatin1String(" HQXT")))
            row[DeviceRow::Brand] = QStringLiteral("Android HQXT");
        else if (model.contains(QLatin1String(" HQ")))
            row[DeviceRow::Brand] = QStringLiteral("Android HQ");
        else if (model.contains(QLatin1String(" FAST")))
            row[DeviceRow::Brand] = QStringLiteral("Android FAST");
    }
    return rows;
}

void DeviceTable::load(QStringList* errors)
{
    load(ParseDeviceData(QString::fromUtf8(DeviceData), errors));
}

QStringList DeviceTable::models(const QString& brand) const
{
    QStringList models;
    for (const DeviceRow& row : m_rows)
        if (row[DeviceRow::Brand] == brand) models << row[DeviceRow::Model];
    return models;
}

const DeviceRow* DeviceTable::find(const QString& brand, const QString& model) const
{
    for (const DeviceRow& row : m_rows)
        if (row[DeviceRow::Model] == model && row[DeviceRow::Brand] == brand) return &row;
    return nullptr;
}

QStringList DeviceTable::deviceList() const
{
    QStringList list;
    for (const DeviceRow& row : m_rows) {
        if (IsVariantModelName(row[DeviceRow::Model]) ||
            row[DeviceRow::Brand].contains(QLatin1String("Android")))
            continue;
        list << row[DeviceRow::Brand] + QStringLiteral(" > ") + row[DeviceRow::Model];
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return list;
}

} // namespace kestrova
