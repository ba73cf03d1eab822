/*
 * Builds the device catalogue from base entries and answers lookups on it. ExpandDevices turns
 * each entry into rows: either copies under further brands, or FAST, HQ and HQXT variants.
 * AppendQualityVariants keeps each variant's format, box and rate within the DeviceLimits of its
 * base device. ExpandDevices then fills default columns and moves Android variants to their own
 * brands. DeviceTable::load stores these rows together with an index from brand and model to the
 * first matching row. find, models, variantOf and deviceList read that state, so load must run
 * first.
 */
#include "catalogue/DeviceTable.h"

#include "catalogue/DeviceLimits.h"

#include <QCollator>

#include <algorithm>

namespace kestrova {

// The list is built once, on the first call, as a function-local static, and every caller gets a
// reference to the same list.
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

const QStringList& CategoryBrands()
{
    // All 18 names here also appear in DeviceBrands with the same spelling.
    static const QStringList categories{
        "Android FAST",  "Android HQ", "Android HQXT", "Audio Only", "AVI",        "Backup",
        "Bluray Player", "Car System", "Experimental", "Generic",    "HandheldPC", "M4V",
        "Misc",          "MKV",        "MP4",          "PocketPC",   "Streaming",  "Video Only"};
    return categories;
}

bool IsCategoryBrand(const QString& brand)
{
    // The match is exact and case-sensitive, so "avi" is not a category.
    return CategoryBrands().contains(brand);
}

QString QualityVariantText(QualityVariant variant)
{
    // None, and any value outside the four enumerators, falls through to the empty string at the
    // end.
    switch (variant) {
    case QualityVariant::None:
        break;
    case QualityVariant::Fast:
        return QStringLiteral("FAST: MPEG-4 Part 2 video, quick to convert, at a little more bit "
                              "rate (the device's own format where its player does not take "
                              "MPEG-4 Part 2).");
    case QualityVariant::Hq:
        return QStringLiteral("HQ: H.264 video encoded with more care for a better picture at "
                              "the same size, and 160 kbit/s sound.");
    case QualityVariant::Hqxt:
        return QStringLiteral("HQXT: H.264 at level 4.1 with constant quality, the best picture "
                              "and the slowest to convert, and 160 kbit/s sound (as HQ where the "
                              "player stops below level 4.1).");
    }
    return {};
}

QString QualityVariantsNote()
{
    return QStringLiteral("FAST = MPEG-4 Part 2, quick; HQ = better H.264; HQXT = H.264 at "
                          "level 4.1, best and slowest. Unmarked models use the device's own "
                          "format.");
}

namespace {

QString RowKey(const QString& brand, const QString& model)
{
    // The newline keeps apart keys that a space would merge: brand "Car System" with model "X" and
    // brand "Car" with model "System X" give different keys.
    return brand + QLatin1Char('\n') + model;
}

// The texts the expansion writes into thousands of rows, shared by all of them.
struct SharedTexts {
    // Rows receive copies of these members. QString's implicit sharing lets those copies refer to
    // one buffer instead of holding a new text per row.
    QString fast = QStringLiteral(" FAST"), hq = QStringLiteral(" HQ"),
            hqxt = QStringLiteral(" HQXT");
    QString audio160 = QStringLiteral("160");
    QString fastFormat = QStringLiteral("mpeg4_generic"),
            hqFormat = QStringLiteral("h264_generic_hq"),
            hqxtFormat = QStringLiteral("h264_generic_hqxt");
    QString yes = QStringLiteral("Yes"), quality23 = QStringLiteral("23");
    QString zero = QStringLiteral("0"), two = QStringLiteral("2"), five = QStringLiteral("5"),
            one = QStringLiteral("1");
    QString androidHqxt = QStringLiteral("Android HQXT"), androidHq = QStringLiteral("Android HQ"),
            androidFast = QStringLiteral("Android FAST");
};

const SharedTexts& Texts()
{
    // The texts are constructed on the first call and kept until exit, so every row copies from
    // the same instances.
    static const SharedTexts texts;
    return texts;
}

// The box "WxH" within a largest box, each side on its own; the text as it was when it fits
// or cannot be read.
QString BoxWithin(const QString& box, int maxWidth, int maxHeight)
{
    // Each side is clamped on its own, so the aspect ratio can change. Within 640x480, "800x400"
    // gives "640x400" and "1280x720" gives "640x480". A text without exactly one 'x', or with a
    // side that is not a number, comes back unchanged.
    const QStringList sides = box.split(QLatin1Char('x'));
    bool width = false, height = false;
    const int w = sides.size() == 2 ? sides[0].toInt(&width) : 0;
    const int h = sides.size() == 2 ? sides[1].toInt(&height) : 0;
    if (!width || !height || (w <= maxWidth && h <= maxHeight)) return box;
    return QStringLiteral("%1x%2").arg(std::min(w, maxWidth)).arg(std::min(h, maxHeight));
}

// FAST: MPEG-4 Part 2 at the base rates; HQ: H.264 with 160 kbit/s audio; HQXT: as HQ with
// constant quality 23. A variant keeps within what the device's player decodes: FAST takes
// the MPEG-4 Part 2 box and rate of its family, or the device's own format where MPEG-4 Part 2
// is not played; HQXT (level 4.1) takes the HQ format where the player stops below level 4.1.
void AppendQualityVariants(QList<DeviceRow>& rows, const DeviceRow& base)
{
    const SharedTexts& t = Texts();
    // A device with no entry in the limits gets a null pointer. Both flags below are then false,
    // so the variants use the generic formats. An H.264 level of 0 counts as unknown, not as below
    // 4.1.
    const CodecLimits* limits =
        DeviceLimits::builtin().find(base[DeviceRow::Brand], base[DeviceRow::Model]);
    const bool noMpeg4 = limits && limits->mpeg4 == CodecLimits::Mpeg4::None;
    const bool belowLevel41 = limits && limits->h264Level > 0 && limits->h264Level < 4.1;
    // The members refer to Texts() or to cells of `base`. So `base` must not be an element of
    // `rows`, because appending to `rows` could move it.
    struct Variant {
        const QString& suffix;
        const QString* audio; // nullptr: the base row's
        const QString& format;
        bool constantQuality;
    };
    const Variant variants[] = {
        {t.fast, nullptr, noMpeg4 ? base[DeviceRow::Format] : t.fastFormat, false},
        {t.hq, &t.audio160, t.hqFormat, false},
        {t.hqxt, &t.audio160, belowLevel41 ? t.hqFormat : t.hqxtFormat, true},
    };
    for (const Variant& v : variants) {
        // Each variant starts as a full copy of the base and keeps every column except those set
        // below.
        DeviceRow& row = rows.emplace_back(base);
        row[DeviceRow::Model] += v.suffix;
        if (v.audio) row[DeviceRow::AudioRate] = *v.audio;
        row[DeviceRow::Format] = v.format;
        // Cleared explicitly, so FAST and HQ never inherit constant quality from a base that has
        // it.
        row[DeviceRow::ConstantQuality] = v.constantQuality ? t.yes : QString();
        row[DeviceRow::QualityValue] = v.constantQuality ? t.quality23 : QString();
    }
    // The three rows just appended are FAST, HQ and HQXT, so FAST is third from the end. Only FAST
    // is clamped. Its box is fitted to the MPEG-4 Part 2 limits. Its rate is cut to a cap above
    // zero, e.g. "1500" with a cap of 1000 becomes "1000". An unreadable rate reads as 0 and is
    // kept.
    if (limits && limits->mpeg4 == CodecLimits::Mpeg4::Box) {
        DeviceRow& fast = rows[rows.size() - 3];
        fast[DeviceRow::Resolution] =
            BoxWithin(fast[DeviceRow::Resolution], limits->mpeg4Width, limits->mpeg4Height);
        if (limits->mpeg4Rate > 0 && fast[DeviceRow::VideoRate].toInt() > limits->mpeg4Rate)
            fast[DeviceRow::VideoRate] = QString::number(limits->mpeg4Rate);
    }
}

} // namespace

bool IsVariantModelName(const QString& model)
{
    // The marks are matched anywhere in the name, so "X HQ Pro" counts here, while variantOf,
    // which tests the ending, returns None for it.
    return model.contains(QLatin1String(" FAST")) || model.contains(QLatin1String(" HQXT")) ||
           model.contains(QLatin1String(" HQ"));
}

QList<DeviceRow> QualityVariants(const DeviceRow& base)
{
    // The list starts empty, so the three rows sit at indices 0, 1 and 2 in FAST, HQ, HQXT order;
    // variantOf relies on this.
    QList<DeviceRow> rows;
    AppendQualityVariants(rows, base);
    return rows;
}

QList<DeviceRow> ExpandDevices(const QList<DeviceEntry>& entries)
{
    const SharedTexts& t = Texts();
    QList<DeviceRow> rows;
    // This is only a capacity hint; an entry that produces more rows just grows the list.
    rows.reserve(entries.size() * 7);
    for (const DeviceEntry& entry : entries) {
        // The entry's row goes in before anything derived from it. Rows follow input order, so
        // when two entries repeat a brand and model, find returns the earlier one.
        rows << entry.row;
        switch (entry.listing) {
        case DeviceEntry::Listing::Plain:
            break;
        case DeviceEntry::Listing::Copies:
            for (const QString& brand : entry.furtherBrands)
                rows.emplace_back(entry.row)[DeviceRow::Brand] = brand;
            break;
        case DeviceEntry::Listing::Variants:
            AppendQualityVariants(rows, entry.row);
            for (const QString& brand : entry.furtherBrands) {
                // Under each further brand the base row goes in before its variants, giving the
                // order base, FAST, HQ, HQXT.
                DeviceRow& base = rows.emplace_back(entry.row);
                base[DeviceRow::Brand] = brand;
                // A copy is passed because `base` refers into `rows`, and the appends inside can
                // reallocate the list.
                AppendQualityVariants(rows, DeviceRow(base));
            }
            break;
        }
    }
    // Defaults are applied after expansion so that copies and variants get them too. Only empty
    // cells are filled; a cell that already holds a value keeps it.
    const std::pair<int, const QString*> defaults[] = {{DeviceRow::Brightness, &t.zero},
                                                       {DeviceRow::Contrast, &t.zero},
                                                       {DeviceRow::Channels, &t.two},
                                                       {DeviceRow::Volume, &t.five},
                                                       {DeviceRow::Passes, &t.one}};
    for (DeviceRow& row : rows) {
        for (const auto& [column, value] : defaults)
            if (row[column].isEmpty()) row[column] = *value;
        // Only the exact brand "Android" is regrouped, so its base rows stay under "Android".
        // Model "Tab HQXT" goes to "Android HQXT", not to "Android HQ".
        if (row[DeviceRow::Brand] != QLatin1String("Android")) continue;
        const QString& model = row[DeviceRow::Model];
        // " HQXT" first: " HQ" is part of it.
        if (model.contains(t.hqxt))
            row[DeviceRow::Brand] = t.androidHqxt;
        else if (model.contains(t.hq))
            row[DeviceRow::Brand] = t.androidHq;
        else if (model.contains(t.fast))
            row[DeviceRow::Brand] = t.androidFast;
    }
    return rows;
}

void DeviceTable::load(QStringList* errors)
{
    // Decodes the compiled-in data as UTF-8, parses it into entries and hands them to the other
    // overload.
    load(ParseDeviceData(QString::fromUtf8(DeviceData), errors));
}

QStringList DeviceTable::models(const QString& brand) const
{
    QStringList models;
    // A linear scan with an exact, case-sensitive brand match. An unknown brand gives an empty
    // list, and a model listed twice appears twice.
    for (const DeviceRow& row : m_rows)
        if (row[DeviceRow::Brand] == brand) models << row[DeviceRow::Model];
    return models;
}

void DeviceTable::load(const QList<DeviceEntry>& entries)
{
    // A second load discards the previous rows and index, so pointers returned by find are no
    // longer valid.
    m_rows = ExpandDevices(entries);
    m_firstRow.clear();
    // Example: if rows 3 and 9 share a key, row 9 is stored first and row 3 then overwrites it, so
    // find returns row 3.
    m_firstRow.reserve(m_rows.size());
    // From the last row up: of two rows with one name, the first one is found.
    for (qsizetype index = m_rows.size() - 1; index >= 0; --index)
        m_firstRow[RowKey(m_rows[index][DeviceRow::Brand], m_rows[index][DeviceRow::Model])] =
            index;
}

const DeviceRow* DeviceTable::find(const QString& brand, const QString& model) const
{
    // A hash lookup on the same key that load builds. The pointer refers into m_rows and lasts
    // until the next load.
    const auto found = m_firstRow.constFind(RowKey(brand, model));
    return found == m_firstRow.constEnd() ? nullptr : &m_rows[*found];
}

QualityVariant DeviceTable::variantOf(const QString& brand, const QString& model) const
{
    const SharedTexts& t = Texts();
    // " HQXT" before " HQ"; the index is the variant's place in QualityVariants.
    const std::pair<const QString*, QualityVariant> suffixes[] = {{&t.hqxt, QualityVariant::Hqxt},
                                                                  {&t.hq, QualityVariant::Hq},
                                                                  {&t.fast, QualityVariant::Fast}};
    for (const auto& [suffix, variant] : suffixes) {
        // The first suffix the model ends with decides the result; a model that ends with none of
        // them gives None.
        if (!model.endsWith(*suffix)) continue;
        const DeviceRow* row = find(brand, model);
        // The Android grouping moved the variants away from their base rows' brand.
        const bool android = brand.startsWith(QLatin1String("Android "));
        // Brand "Android HQ" with model "Nexus HQ" is checked against base "Android" / "Nexus".
        // "Acer" / "Iconia FAST" is checked against "Acer" / "Iconia".
        const DeviceRow* base =
            find(android ? QStringLiteral("Android") : brand, model.chopped(suffix->size()));
        if (!row || !base) return QualityVariant::None;
        // Maps the variant to its index in QualityVariants: FAST 0, HQ 1, HQXT 2.
        const int place = variant == QualityVariant::Fast ? 0
                          : variant == QualityVariant::Hq ? 1
                                                          : 2;
        // The variant is rebuilt from the base row, which already holds its defaults. Its brand is
        // set to the row's own, which matters after the Android grouping. The row counts as that
        // variant only when all 24 cells match.
        DeviceRow expected = QualityVariants(*base).at(place);
        expected[DeviceRow::Brand] = brand;
        return expected == *row ? variant : QualityVariant::None;
    }
    return QualityVariant::None;
}

QStringList DeviceTable::deviceList() const
{
    QStringList list;
    for (const DeviceRow& row : m_rows) {
        // The Android test is a case-sensitive substring match, so it drops all four Android
        // brands and any other brand that holds the word.
        if (IsVariantModelName(row[DeviceRow::Model]) ||
            row[DeviceRow::Brand].contains(QLatin1String("Android")))
            continue;
        list << row[DeviceRow::Brand] + QStringLiteral(" > ") + row[DeviceRow::Model];
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so entries the collator ranks equal keep their table order. The collator
    // uses the default locale, so the order can differ between systems.
    std::stable_sort(list.begin(), list.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return list;
}

} // namespace kestrova
