#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace kestrova {

// One running instance per user. The first instance listens on a local socket that only
// its user can reach; a later start hands its arguments to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket: "$XDG_RUNTIME_DIR/kestrova-instance", else "<temp>/kestrova-<uid>".
    static QString defaultServerName();

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answers on the socket.
    bool otherInstanceRunning() const;

    // Sends the arguments to the running instance. False when none took them.
    bool sendToRunningInstance(const QStringList& arguments) const;

    // Becomes the running instance. False with a reason when the socket cannot be opened.
    bool listen(QString* error);

    // Stops answering (before a restart, so that the new process becomes the first).
    void close();

signals:
    // CmdLineReceived: the arguments of a later start.
    void commandLineReceived(const QStringList& arguments);

private:
    void acceptConnection();
    bool socketIsOurs() const;

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace kestrova

namespace kestrova {

class CoreHost;

// JvAppInstances1Rejected: a later start tells the user that the program runs already,
// hands its arguments to the running instance and ends with exit code 0.
int RejectSecondStart(const SingleInstance& guard, const QStringList& arguments, CoreHost& host);

// The argument list of a later start's message (what follows its magic number), as another
// process sent it: false when the bytes are not such a list.
bool DecodeArgumentList(const QByteArray& payload, QStringList* arguments);

// Arguments as the running instance must read them: relative paths are made absolute
// against the working folder of the process that received them (engines run elsewhere).
QStringList AbsoluteArguments(const QStringList& arguments);

} // namespace kestrova
