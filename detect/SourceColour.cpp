/*
 * Turns an identified source colour into notes for the user and into one queue cell, and reads
 * that cell back. cell() writes "key=value" fields in a fixed order and FromCell() accepts them in
 * any order, so a colour whose values hold no blanks comes back equal. dvBase() maps the Dolby
 * Vision compatibility id to what a player without Dolby Vision shows; notes() and cell() both
 * build on it.
 */
#include "detect/SourceColour.h"

namespace kestrova {

QString SourceColour::dvBase() const
{
    // Without a base layer in the record the result is empty, which notes() then reports as "(no
    // compatible base)".
    if (!dolbyVision() || !dvBaseLayer) return {};
    switch (dvCompatibility) {
    case 1:
    case 6:
        return QStringLiteral("hdr10");
    case 2:
        return QStringLiteral("sdr");
    case 4:
        return QStringLiteral("hlg");
    default:
        return {};
    }
}

QStringList SourceColour::notes() const
{
    QStringList notes;
    if (depth > 8) notes << QStringLiteral("%1-bit").arg(depth);
    if (dolbyVision()) {
        QString note = QStringLiteral("Dolby Vision %1").arg(dvProfile);
        // An id of 0 is left off: profile 5 with id 0 gives "Dolby Vision 5".
        if (dvCompatibility > 0) note += QLatin1Char('.') + QString::number(dvCompatibility);
        if (dvBase().isEmpty()) note += QStringLiteral(" (no compatible base)");
        notes << note;
    }
    // Only `transfer` decides the HDR note; `trc` plays no part here.
    if (transfer == QLatin1String("pq"))
        notes << (mastering.isEmpty() ? QStringLiteral("HDR (PQ)") : QStringLiteral("HDR10"));
    else if (transfer == QLatin1String("hlg"))
        notes << QStringLiteral("HDR (HLG)");
    return notes;
}

QString SourceColour::cell() const
{
    QStringList fields{QStringLiteral("transfer=") + transfer};
    // Empty values are left out, so FromCell() leaves those fields at their defaults.
    const auto add = [&fields](const char* key, const QString& value) {
        if (!value.isEmpty()) fields << QLatin1String(key) + QLatin1Char('=') + value;
    };
    add("trc", trc);
    add("primaries", primaries);
    add("matrix", matrix);
    add("range", range);
    add("pixels", pixels);
    // Depth is always written, even the default 8.
    fields << QStringLiteral("depth=%1").arg(depth);
    add("mastering", mastering);
    if (maxContentLight > 0 || maxFrameLight > 0)
        fields << QStringLiteral("cll=%1,%2").arg(maxContentLight).arg(maxFrameLight);
    if (dolbyVision()) {
        fields << QStringLiteral("dv=%1.%2").arg(dvProfile).arg(dvCompatibility)
               << QStringLiteral("dvlevel=%1").arg(dvLevel);
        // Three cases: "none", the readable base's name, or "other" for a base layer with an
        // unmapped id; FromCell() only tells "none" from the rest.
        add("dvbase", dvBaseLayer ? (dvBase().isEmpty() ? QStringLiteral("other") : dvBase())
                                  : QStringLiteral("none"));
    }
    return fields.join(QLatin1Char(' '));
}

SourceColour SourceColour::FromCell(const QString& cell)
{
    SourceColour colour;
    for (const QString& field : cell.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        // Skips fields without "=" and fields with an empty key.
        if (equals <= 0) continue;
        const QString key = field.left(equals), value = field.mid(equals + 1);
        if (key == QLatin1String("transfer"))
            colour.transfer = value;
        else if (key == QLatin1String("trc"))
            colour.trc = value;
        else if (key == QLatin1String("primaries"))
            colour.primaries = value;
        else if (key == QLatin1String("matrix"))
            colour.matrix = value;
        else if (key == QLatin1String("range"))
            colour.range = value;
        else if (key == QLatin1String("pixels"))
            colour.pixels = value;
        else if (key == QLatin1String("depth"))
            colour.depth = value.toInt();
        else if (key == QLatin1String("mastering"))
            colour.mastering = value;
        else if (key == QLatin1String("cll")) {
            colour.maxContentLight = value.section(QLatin1Char(','), 0, 0).toInt();
            // A missing second part reads as 0: "cll=1000" gives 1000 and 0.
            colour.maxFrameLight = value.section(QLatin1Char(','), 1, 1).toInt();
        } else if (key == QLatin1String("dv")) {
            bool ok = false;
            const int profile = value.section(QLatin1Char('.'), 0, 0).toInt(&ok);
            // A profile that is not a number leaves -1, so the colour does not count as Dolby
            // Vision.
            if (ok) colour.dvProfile = profile;
            colour.dvCompatibility = value.section(QLatin1Char('.'), 1, 1).toInt();
        } else if (key == QLatin1String("dvlevel"))
            colour.dvLevel = value.toInt();
        else if (key == QLatin1String("dvbase"))
            colour.dvBaseLayer = value != QLatin1String("none");
    }
    return colour;
}

} // namespace kestrova
