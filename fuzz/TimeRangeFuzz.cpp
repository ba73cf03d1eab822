// The time range and scene choices of a queue row, as the user typed them: any text builds a
// part list without a crash, with at least one entry and at most the scene-part bound, and
// nothing but options and numbers reaches the command line (scene numbers are taken as they
// are, a negative one included: the engine refuses it).
//
// The first byte chooses the switches: bit 0 a scene range, bit 1 a scene split, bit 2 the
// begin trim, bit 3 the end trim, bit 4 the test limit. The rest is the cells, one a line:
// range start, range end, length, first scene, last scene, scenes per part, scenes.
#include "convert/TimeRange.h"
#include "detect/QueueRow.h"
#include "settings/Options.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static Options options;
    const uint8_t state = data[0];
    options.setChecked(QStringLiteral("trimb"), state & 4);
    options.setChecked(QStringLiteral("trime"), state & 8);
    options.setChecked(QStringLiteral("spSkinCheckRadioBox4x"), state & 16);

    const QStringList cells =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
            .split(QLatin1Char('\n'));
    QStringList row(Q::ColumnCount);
    row[Q::SceneRangeOn] = (state & 1) ? QStringLiteral("Yes") : QStringLiteral("No");
    row[Q::SplitOn] = (state & 2) ? QStringLiteral("Yes") : QStringLiteral("No");
    const int columns[] = {Q::RangeStart, Q::RangeEnd,      Q::Length, Q::FirstScene,
                           Q::LastScene,  Q::ScenesPerPart, Q::Scenes};
    for (int i = 0; i < int(std::size(columns)) && i < cells.size(); ++i)
        row[columns[i]] = cells[i];

    const PartList parts = BuildPartList(row, options);
    if (parts.entries.isEmpty() || parts.entries.size() > MaxSceneParts) std::abort();
    static const QRegularExpression commandText(
        QStringLiteral("^( |-chapter|-ss|-endpos|-t|-?[0-9]+(\\.[0-9]+)?(--?[0-9]+)?)*$"));
    for (const QString& entry : parts.entries + QStringList{parts.ffmpegOptions}) {
        if (!commandText.match(entry).hasMatch()) std::abort();
        ScenePartName(entry, 1, QStringLiteral("7"), options);
    }
    return 0;
}
