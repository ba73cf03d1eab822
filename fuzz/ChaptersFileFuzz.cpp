// A chapter list as a queue row may hold it (whatever identification or a saved queue put
// there): the chapters-file writer turns any text into a file, shifted by any start and end,
// and the chapters reader of "mp4chaps.exe" reads every file the writer makes, one mark per
// line, and makes chapter spans of it without a crash.
//
// The first two bytes are the start and the end in seconds; the rest is the chapter list.
#include "Chapters.h"
#include "convert/ChaptersFile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const double start = data[0];
    const double end = data[1];
    const QString list = QString::fromUtf8(reinterpret_cast<const char*>(data + 2),
                                           static_cast<qsizetype>(size - 2));
    int dropped = 0;
    const QString part = ChapterListForPart(list, start, end, &dropped);
    if (part.isEmpty()) return 0;
    const std::string text = ChaptersFileText(part).toStdString();
    std::string error;
    const auto marks = tools::ParseChaptersFile(text, error);
    if (!marks) std::abort(); // the writer made a file the tool refuses
    if (marks->size() != static_cast<std::size_t>(QString::fromStdString(text).count("\r\n")))
        std::abort();
    tools::ChapterSpans(*marks, 3600 * 1000);
    // The reader on its own takes any text.
    std::string ignored;
    tools::ParseChaptersFile(std::string(reinterpret_cast<const char*>(data), size), ignored);
    return 0;
}
