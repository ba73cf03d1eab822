// CellListFile reading: any bytes load without a crash; a failed read says why; the rows come
// from the cells the input holds, never from its counts alone; what was loaded saves and
// loads back unchanged.
#include "base/Grid.h"
#include "base/GridFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnds = bytes.count('\n') + bytes.count('\r');
    for (const int columns : {1, 24}) {
        const Grid before = [columns] {
            Grid grid(columns, 3);
            grid.setCell(2, 0, QStringLiteral("before"));
            return grid;
        }();
        Grid loaded = before;
        QString error;
        const bool ok = ReadCellList(loaded, bytes, &error);
        if (ok != error.isEmpty()) std::abort();
        // Every row but the first needs at least one line of its own.
        if (!(loaded == before) && loaded.rowCount() > lineEnds + 1) std::abort();

        const QByteArray saved = CellListBytes(loaded);
        Grid again;
        if (!ReadCellList(again, saved)) std::abort();
        if (!(again == loaded)) std::abort();
        if (CellListBytes(again) != saved) std::abort();
    }
    return 0;
}
