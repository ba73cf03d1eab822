#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// What the built-in player of a device family decodes, by codec (catalogue/device-limits.tsv).
struct CodecLimits {
    QString brand;        // "*": every brand
    QString model;        // an exact name, or a prefix ending in "*"
    double h264Level = 0; // the highest H.264 level played; 0: not stated
    enum class Mpeg4 { Unstated, Box, None };
    Mpeg4 mpeg4 = Mpeg4::Unstated; // MPEG-4 Part 2: a largest box, or not played
    int mpeg4Width = 0, mpeg4Height = 0;
    int mpeg4Rate = 0; // the highest MPEG-4 Part 2 video rate, kbit/s; 0: not stated

    bool matches(const QString& deviceBrand, const QString& deviceModel) const;
};

// The text of catalogue/device-limits.tsv, compiled into the program.
extern const char* const DeviceLimitsData;

class DeviceLimits {
public:
    // Reads the data file; a line that cannot be read is reported in `errors` and skipped.
    explicit DeviceLimits(const QString& text, QStringList* errors = nullptr);
    // The compiled-in table.
    static const DeviceLimits& builtin();

    // The limits of the family a device belongs to (the first line that matches); nullptr
    // when none are stated.
    const CodecLimits* find(const QString& brand, const QString& model) const;
    const QList<CodecLimits>& families() const { return m_families; }

private:
    QList<CodecLimits> m_families;
    // The families by exact model name, and those named by a prefix, as indexes into
    // m_families: the catalogue asks for every entry it expands.
    QMultiHash<QString, qsizetype> m_byModel;
    QList<qsizetype> m_byPrefix;
};

} // namespace kestrova
