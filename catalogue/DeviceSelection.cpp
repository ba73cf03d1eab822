/*
 * Turns catalogue rows into the device panel's texts and keeps the audio controls consistent.
 * SplitDeviceEntry takes apart the "brand > model" entries that SearchDevices builds, and rejects
 * its "no results..." placeholder. DeviceSummary shows the rate that VariantVideoRate gives. The
 * two audio functions each adjust one value after the other one changed.
 */
#include "catalogue/DeviceSelection.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace kestrova {

QString VariantVideoRate(const QString& model, const QString& catalogueRate)
{
    const int rate = catalogueRate.toInt();
    // Example: rate "1250" gives 12.5, which rounds to 12, so a " FAST" model gets 1440. An
    // unreadable rate reads as 0, so every variant gets "0".
    const int hundreds = int(std::nearbyint(rate / 100.0)); // halves go to the even neighbour
    QString result = catalogueRate;
    if (model.contains(QLatin1String(" FAST"))) result = QString::number(hundreds * 120);
    if (model.contains(QLatin1String(" HQ"))) result = QString::number(hundreds * 110);
    if (model.contains(QLatin1String(" HQXT"))) result = QString::number(hundreds * 90);
    return result;
}

QStringList SearchDevices(const DeviceTable& table, const QString& text)
{
    QStringList found;
    const QString wanted = text.toLower();
    if (!wanted.isEmpty()) {
        for (const DeviceRow& row : table.rows()) {
            const QString& model = row[DeviceRow::Model];
            // The test looks for the marks anywhere in the name, so a model whose own name holds "
            // HQ" or " FAST" is left out as well.
            if (IsVariantModelName(model)) continue;
            const QString& brand = row[DeviceRow::Brand];
            if ((brand + QLatin1Char(' ') + model).toLower().contains(wanted))
                found << brand + QStringLiteral(" > ") + model;
        }
    }
    if (found.isEmpty()) return {QStringLiteral("no results...")};
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return found;
}

QString DeviceSummary(const DeviceRow& row)
{
    const char* const modes[] = {"mono", "stereo", "5.1"};
    const int channels = row[DeviceRow::Channels].toInt();
    // An empty or unreadable channel cell reads as 0 and, like any value outside 1 to 3, shows as
    // stereo.
    const QString mode = channels >= 1 && channels <= 3 ? QLatin1String(modes[channels - 1])
                                                        : QStringLiteral("stereo");
    return QStringLiteral("%1, %2, video %3 kbit/s, audio %4 kbit/s %5, %6 frames/s")
        .arg(row[DeviceRow::Format], row[DeviceRow::Resolution],
             VariantVideoRate(row[DeviceRow::Model], row[DeviceRow::VideoRate]),
             row[DeviceRow::AudioRate], mode, row[DeviceRow::FrameRate]);
}

std::optional<std::pair<QString, QString>> SplitDeviceEntry(const QString& entry)
{
    if (entry == QLatin1String("no results...")) return std::nullopt;
    // The entry is split at the first '>', so "Apple > iPhone 4" gives ("Apple", "iPhone 4").
    const qsizetype mark = entry.indexOf(QLatin1Char('>'));
    if (mark < 0) return std::nullopt;
    return std::make_pair(entry.left(mark).trimmed(), entry.mid(mark + 1).trimmed());
}

AudioMode AudioModeForRate(int rate, AudioMode mode)
{
    // Each rule runs on the result of the one before. Rate 300 with Mono becomes Stereo by the
    // second rule, then Surround by the last. Rate 100 with Surround drops to Stereo. None stays
    // None at 64 or below.
    if (rate < 224 && mode == AudioMode::Surround) mode = AudioMode::Stereo;
    if (rate > 64 && (mode == AudioMode::Mono || mode == AudioMode::None)) mode = AudioMode::Stereo;
    if (rate < 64 && (mode == AudioMode::Stereo || mode == AudioMode::Surround))
        mode = AudioMode::Mono;
    if (rate > 257 && int(mode) < int(AudioMode::Surround)) mode = AudioMode::Surround;
    return mode;
}

int AudioRateForMode(AudioMode mode, int rate)
{
    // None never changes the rate. Mono caps it at 64, and Stereo and Surround raise it to at
    // least 64 and 224.
    if (mode == AudioMode::Mono && rate > 64) return 64;
    if (mode == AudioMode::Stereo && rate < 64) return 64;
    if (mode == AudioMode::Surround && rate < 224) return 224;
    return rate;
}

} // namespace kestrova
