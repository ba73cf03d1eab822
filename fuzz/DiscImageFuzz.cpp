// The file systems of a disc image: any bytes give a content or "unreadable", without a crash or
// a read past the end. The input is laid out as an image: the first half from sector 16 (the
// ISO 9660 volume descriptors), the second from sector 256 (the UDF anchor), zeros between.
#include "detect/DiscImage.h"

#include <cstddef>
#include <cstdint>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qsizetype half = qsizetype(size / 2);
    QByteArray image(16 * 2048, '\0');
    image.append(reinterpret_cast<const char*>(data), half);
    if (image.size() < 256 * 2048) image.resize(256 * 2048, '\0');
    image.append(reinterpret_cast<const char*>(data) + half, qsizetype(size) - half);
    ReadImageContentData(image);
    return 0;
}
