#pragma once

#include "catalogue/DeviceData.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace kestrova {

// The fixed, sorted list of brand names of the brand selector.
const QStringList& DeviceBrands();

// The brands of the selector that name a kind of device or of output (a container, a purpose,
// a class of device, a grouping of variants) rather than a maker or a maker's product line.
// The catalogue data does not tell them apart, so the list is kept here, in selector order.
const QStringList& CategoryBrands();
bool IsCategoryBrand(const QString& brand);

// The quality variants the catalogue adds to a device (see ExpandDevices).
enum class QualityVariant { None, Fast, Hq, Hqxt };
// What a variant converts to, in a sentence; empty for None.
QString QualityVariantText(QualityVariant variant);
// The line of the device panel that says what the three marks mean.
QString QualityVariantsNote();

// Expands base entries into catalogue rows:
//  - each entry under its own brand;
//  - a copies entry once more, unchanged, under each further brand;
//  - a variants entry with its " FAST", " HQ" and " HQXT" rows under its own brand, then the
//    base row and its three variants under each further brand;
//  - empty brightness, contrast, channels, volume and passes become "0", "0", "2", "5", "1";
//  - the Android grouping: rows of the brand "Android" whose model holds " HQXT", " HQ" or
//    " FAST" (tested in that order) move to "Android HQXT", "Android HQ", "Android FAST".
QList<DeviceRow> ExpandDevices(const QList<DeviceEntry>& entries);

// True for a model name of a quality variant: it holds " FAST", " HQXT" or " HQ".
bool IsVariantModelName(const QString& model);

// The quality variants of a row, in the order FAST, HQ, HQXT.
QList<DeviceRow> QualityVariants(const DeviceRow& base);

// `devices`: the device catalogue, built once at start-up and never changed.
class DeviceTable {
public:
    // Builds from the compiled-in data; lines that cannot be read are returned in `errors`.
    void load(QStringList* errors = nullptr);
    void load(const QList<DeviceEntry>& entries);

    const QList<DeviceRow>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }

    // Column 0 of every row of the brand, in table order.
    QStringList models(const QString& brand) const;
    // The first row with this brand and model, nullptr when none.
    const DeviceRow* find(const QString& brand, const QString& model) const;
    // The variant a row is: one the variant rule made from a base row of the catalogue. A
    // model of its own that is only named like one ("Innotab 2 HQ") is None.
    QualityVariant variantOf(const QString& brand, const QString& model) const;

    // The entries of the "Device list" page: "brand > model" for every row that is neither
    // a quality variant (by name) nor under an Android brand, sorted.
    QStringList deviceList() const;

private:
    QList<DeviceRow> m_rows;
    QHash<QString, qsizetype> m_firstRow; // "brand\nmodel" -> index of its first row
};

} // namespace kestrova
