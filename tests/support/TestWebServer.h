#pragma once

#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kestrova::test {

// A small HTTP server on 127.0.0.1 and a free port, in the test's own event loop. Each path
// answers as set in `answers` (404 otherwise); a request line with a whole address (as a
// client sends it to a proxy) is answered by the address's path, so the server also stands in
// for a proxy. With `proxyCredentials` set ("user:password") a request without that Basic
// authentication gets 407.
class TestWebServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray headers; // extra header lines, each ending in CR LF
        bool hang = false;  // read the request, never answer
    };

    TestWebServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // A port on which nothing listens: connections are refused.
    static quint16 closedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    QHash<QString, Answer> answers;
    QByteArray proxyCredentials;
    QStringList requestLines;        // the first line of every request
    QStringList proxyAuthorizations; // the Proxy-Authorization header of every request

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_buffers.remove(socket);
        const QByteArray requestLine = lines.value(0).trimmed();
        requestLines << QString::fromLatin1(requestLine);
        QByteArray authorization;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("proxy-authorization:"))
                authorization = line.mid(line.indexOf(':') + 1).trimmed();
        proxyAuthorizations << QString::fromLatin1(authorization);
        if (!proxyCredentials.isEmpty() &&
            authorization != "Basic " + proxyCredentials.toBase64()) {
            reply(socket, {407, "proxy authentication required",
                           "Proxy-Authenticate: Basic realm=\"test\"\r\n"});
            return;
        }
        QString target = QString::fromLatin1(requestLine.split(' ').value(1));
        if (target.startsWith(QLatin1String("http://"))) target = QUrl(target).path();
        const auto found = answers.constFind(target);
        if (found == answers.constEnd()) {
            reply(socket, {404, "not found", {}});
            return;
        }
        if (!found->hang) reply(socket, *found);
    }

    static void reply(QTcpSocket* socket, const Answer& answer)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Test\r\n" +
                          "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n" +
                          "Connection: close\r\n" + answer.headers + "\r\n";
        socket->write(head + answer.body);
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0) socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace kestrova::test
