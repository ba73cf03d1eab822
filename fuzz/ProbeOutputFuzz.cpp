// FFprobe's answer: any bytes read as its JSON without a crash or undefined behaviour; facts
// that were read go into a queue row, which keeps its 73 cells.
#include "detect/SourceProbe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SourceFacts facts = ParseProbeOutput(bytes);
    if (!facts.valid) return 0;
    if (const ProbeStream* video = facts.video()) {
        if (video->attachedPicture) std::abort();
        if (video->rotation != 0 && video->rotation != 90 && video->rotation != 180 &&
            video->rotation != 270)
            std::abort();
    }
    QStringList row(73);
    row[3] = QStringLiteral("720x576");
    row[6] = QStringLiteral("25.000");
    ApplySourceFacts(facts, row);
    if (row.size() != 73) std::abort();
    return 0;
}
