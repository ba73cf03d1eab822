// GridStream reading: any bytes load into grids of a few column counts without a crash, the
// grid keeps its column count, and what was loaded saves and loads back unchanged.
#include "base/Grid.h"
#include "base/GridFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype rowEnds = std::count(bytes.cbegin(), bytes.cend(), char(0x01));
    for (const int columns : {1, 3, 24, 73}) {
        Grid loaded(columns, 5);
        loaded.setCell(1, 0, QStringLiteral("before"));
        QString error;
        const bool ok = ReadGridStream(loaded, bytes, &error);
        if (ok != error.isEmpty()) std::abort();
        if (loaded.columnCount() != columns) std::abort();
        if (loaded.rowCount() != std::max<qsizetype>(rowEnds, 1)) std::abort();

        const QByteArray saved = GridStreamBytes(loaded);
        Grid again(columns);
        if (!ReadGridStream(again, saved)) std::abort();
        if (!(again == loaded)) std::abort();
        if (GridStreamBytes(again) != saved) std::abort();
    }
    return 0;
}
