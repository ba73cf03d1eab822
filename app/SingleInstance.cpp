#include "app/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace kestrova {

namespace {
constexpr quint32 kMagic = 0x4b535431; // "KST1"
constexpr qint64 kMaxMessage = 4 * 1024 * 1024;
constexpr int kTimeoutMs = 3000;
} // namespace

QString SingleInstance::defaultServerName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("kestrova-instance"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kestrova-%1").arg(::getuid()));
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{}

SingleInstance::~SingleInstance()
{
    close();
}

bool SingleInstance::socketIsOurs() const
{
    // In a shared temporary folder another user could put a socket of theirs in our place;
    // arguments are only ever handed to a process of the same user.
    const QFileInfo socketFile(m_serverName);
    return !socketFile.exists() || socketFile.ownerId() == ::getuid();
}

bool SingleInstance::otherInstanceRunning() const
{
    if (!socketIsOurs()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    return socket.waitForConnected(kTimeoutMs);
}

bool SingleInstance::sendToRunningInstance(const QStringList& arguments) const
{
    if (!socketIsOurs()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << arguments;
    }
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << payload;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
    // The running instance answers with one byte once it has taken the list.
    if (!socket.waitForReadyRead(kTimeoutMs)) return false;
    return socket.read(1) == "1";
}

bool SingleInstance::listen(QString* error)
{
    if (m_server) return true;
    if (!socketIsOurs()) {
        if (error) *error = m_serverName + QStringLiteral(" belongs to another user");
        return false;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = server->listen(m_serverName);
    // A socket left behind by an instance that did not end cleanly.
    if (!listening && server->serverError() == QAbstractSocket::AddressInUseError &&
        !otherInstanceRunning()) {
        QLocalServer::removeServer(m_serverName);
        listening = server->listen(m_serverName);
    }
    if (!listening) {
        if (error) *error = server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::close()
{
    if (!m_server) return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server ? m_server->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never completes its message is dropped.
        QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_0);
            in.startTransaction();
            quint32 magic = 0;
            QByteArray payload;
            in >> magic >> payload;
            if (!in.commitTransaction()) return; // wait for the rest
            QStringList arguments;
            if (magic != kMagic || !DecodeArgumentList(payload, &arguments)) {
                socket->abort();
                return;
            }
            socket->write("1");
            socket->flush();
            emit commandLineReceived(arguments);
        });
    }
}

} // namespace kestrova

#include "base/CoreHost.h"
#include "base/Version.h"

#include <QFileInfo>

namespace kestrova {

int RejectSecondStart(const SingleInstance& guard, const QStringList& arguments, CoreHost& host)
{
    host.inform(ProductName, QStringLiteral("Kestrova appears to be running already!\r\r"
                                            "If you are experiencing complications,\r"
                                            "please restart your computer."));
    guard.sendToRunningInstance(arguments);
    return 0;
}

bool DecodeArgumentList(const QByteArray& payload, QStringList* arguments)
{
    // Read entry by entry rather than with QDataStream's list operator, which reserves room for
    // the count the peer claims before reading any entry: a count of four billion would ask
    // for many gigabytes. Every entry takes at least its 4-byte length.
    QDataStream list(payload);
    list.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    list >> count;
    if (list.status() != QDataStream::Ok || count > quint64(payload.size()) / 4) return false;
    QStringList read;
    read.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString entry;
        list >> entry;
        if (list.status() != QDataStream::Ok) return false;
        read << entry;
    }
    if (arguments) *arguments = read;
    return true;
}

QStringList AbsoluteArguments(const QStringList& arguments)
{
    QStringList out;
    for (const QString& argument : arguments)
        out << (argument.trimmed().isEmpty() ? argument : QFileInfo(argument).absoluteFilePath());
    return out;
}

} // namespace kestrova
