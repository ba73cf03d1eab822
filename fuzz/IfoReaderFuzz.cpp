// The DVD's title set and video manager files: any bytes are read or refused with a reason,
// without a crash or a read past the end; what is read is bounded by what the file can hold.
#include "detect/IfoReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    if (const std::optional<TIFO> ifo = ReadIfoData(bytes, &error)) {
        if (ifo->audioStreams.size() > 8 || ifo->subpictureLanguages.size() > 32) std::abort();
        for (const TProgramChain& chain : ifo->chains) {
            if (chain.chapterStarts.size() != chain.programCount) std::abort();
            if (chain.playbackTime.isEmpty()) std::abort();
        }
    } else if (error.isEmpty()) {
        std::abort();
    }
    // The same bytes as the title table of a video manager file, and as a title set's titles.
    if (const auto titles = ReadDvdTitleTableData(bytes))
        if (titles->size() > 99) std::abort();
    for (int title = 0; title < 3; ++title)
        if (const auto chain = TitleChainIndex(bytes, title))
            if (*chain < 0) std::abort();
    return 0;
}
