// The message a later start sends to the running instance, as another process may send any
// bytes: read as the instance reads its socket (magic number and payload, then the argument
// list), without a crash, undefined behaviour or an allocation the bytes do not justify.
#include "app/SingleInstance.h"

#include <QBuffer>
#include <QDataStream>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments;
    if (DecodeArgumentList(bytes, &arguments) && arguments.size() > bytes.size() / 4) std::abort();

    QBuffer socket(&bytes);
    socket.open(QIODevice::ReadOnly);
    QDataStream in(&socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    quint32 magic = 0;
    QByteArray payload;
    in >> magic >> payload;
    if (!in.commitTransaction()) return 0;
    if (payload.size() > bytes.size()) std::abort();
    DecodeArgumentList(payload, &arguments);
    return 0;
}
