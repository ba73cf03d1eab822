#pragma once

#include "catalogue/DeviceTable.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace kestrova {

// Rate factor of the quality variants: with H the catalogue rate / 100 rounded (halves to
// the even neighbour), a model holding " FAST" gets H x 120, " HQ" H x 110 and " HQXT"
// H x 90, tested in that order (so " HQXT", which also holds " HQ", ends with H x 90).
// Other models keep their rate.
QString VariantVideoRate(const QString& model, const QString& catalogueRate);

// The search of the device panel: "brand > model" for every row whose lower-cased
// "brand model" contains the lower-cased text, variants left out, sorted; the single entry
// "no results..." when nothing matches (an empty text matches nothing).
QStringList SearchDevices(const DeviceTable& table, const QString& text);

// What a catalogue row gives a target, for the device panel's detail line: its format, frame
// size, video rate (as choosing the row sets it, see VariantVideoRate), audio rate and mode
// and frame rate, e.g. "h264_apple, 960x640, video 1000 kbit/s, audio 128 kbit/s stereo,
// 30 frames/s".
QString DeviceSummary(const DeviceRow& row);

// A search result or device-list entry split into brand and model (trimmed); nothing for
// "no results..." or a text without ">".
std::optional<std::pair<QString, QString>> SplitDeviceEntry(const QString& entry);

// Audio modes of the `ac` selector.
enum class AudioMode { None = -1, Mono = 0, Stereo = 1, Surround = 2 };

// The mode after the audio rate changed to `rate` (kbit/s).
AudioMode AudioModeForRate(int rate, AudioMode mode);
// The rate after the audio mode changed to `mode`.
int AudioRateForMode(AudioMode mode, int rate);

} // namespace kestrova
