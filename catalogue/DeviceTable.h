#pragma once

#include "catalogue/DeviceData.h"

#include <QList>
#include <QStringList>

namespace kestrova {

// The fixed, sorted list of brand names of the brand selector.
const QStringList& DeviceBrands();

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
    void load(const QList<DeviceEntry>& entries) { m_rows = ExpandDevices(entries); }

    const QList<DeviceRow>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }

    // Column 0 of every row of the brand, in table order.
    QStringList models(const QString& brand) const;
    // The first row with this brand and model, nullptr when none.
    const DeviceRow* find(const QString& brand, const QString& model) const;

    // The entries of the "Device list" page: "brand > model" for every row that is neither
    // a quality variant (by name) nor under an Android brand, sorted.
    QStringList deviceList() const;

private:
    QList<DeviceRow> m_rows;
};

} // namespace kestrova
