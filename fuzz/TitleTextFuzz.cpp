// Titles from disc labels and folder names, and device names: any text cleans without a crash
// into a name of at most 50 characters without the characters that are turned into blanks.
#include "detect/TitleText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& name : {CleanTitle(text), CleanDeviceName(text)}) {
        if (name.size() > 50) std::abort();
        for (const char c : {'<', '>', '_', '[', ']', '"'})
            if (name.contains(QLatin1Char(c))) std::abort();
    }
    return 0;
}
