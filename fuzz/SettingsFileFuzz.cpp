// The settings file: any bytes load without a crash or a stall, and what is saved after
// loading them loads again into the same options and saves the same bytes.
#include "settings/OptionText.h"
#include "settings/Options.h"
#include "settings/Secrets.h"
#include "settings/SettingsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Options first;
    Secrets firstSecrets;
    SettingsFile firstFile(first, firstSecrets);
    firstFile.read(bytes);
    const QByteArray saved = firstFile.bytes();
    if (!saved.isEmpty() && !saved.endsWith("\r\n")) std::abort();

    Options second;
    Secrets secondSecrets;
    SettingsFile secondFile(second, secondSecrets);
    secondFile.read(saved);
    for (const QString& name : SettingsFile::storedOptions())
        if (OptionValueText(first, name) != OptionValueText(second, name)) std::abort();
    if (firstFile.windowSize() != secondFile.windowSize()) std::abort();
    if (secondFile.bytes() != saved) std::abort();
    return 0;
}
