// The file type lists: any bytes parse or are refused with a reason, without a crash; what
// parses is a list of plausible extensions, and the list as the program saves it parses back
// to the same entries.
#include "detect/ExtensionLists.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList entries;
    QString problem;
    const bool parsed = ExtensionLists::ParseList(bytes, &entries, &problem);
    if (parsed != problem.isEmpty()) std::abort();
    if (!parsed) return 0;
    if (entries.isEmpty()) std::abort();
    for (const QString& entry : entries)
        if (entry.isEmpty() || entry.size() > 16 || entry != entry.toLower() ||
            entry.contains(QLatin1Char(' ')) || entry.contains(QLatin1Char('.')))
            std::abort();
    QByteArray saved;
    for (const QString& entry : entries)
        saved += entry.toUtf8() + "\r\n";
    QStringList again;
    if (!ExtensionLists::ParseList(saved, &again, nullptr) || again != entries) std::abort();
    return 0;
}
