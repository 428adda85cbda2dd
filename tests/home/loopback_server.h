#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback HTTP server that answers every GET with one configured response. The body can be
// held back after a number of bytes until release(); without an announced length the body ends
// when the connection closes.
class LoopbackServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        bool announceLength = true;
        qint64 announcedLength = -1; // -1: the body's size
        qint64 sendFirst = -1;       // -1: the whole body at once; else hold the rest back
    };

    LoopbackServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { readRequest(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()) + path;
    }
    void setResponse(Response response) { m_response = std::move(response); }
    int requestCount() const { return m_requests; }
    const QList<QByteArray> &paths() const { return m_paths; }

    // Sends what was held back and ends the answer.
    void release()
    {
        for (const QPointer<QTcpSocket> &socket : m_held) {
            if (socket) {
                socket->write(m_response.body.mid(m_response.sendFirst));
                finish(socket);
            }
        }
        m_held.clear();
    }

private:
    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        ++m_requests;
        m_paths.append(buffer.split(' ').value(1));
        m_buffers.remove(socket);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + " Status\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
        if (m_response.announceLength) {
            const qint64 length = m_response.announcedLength >= 0 ? m_response.announcedLength
                                                                  : m_response.body.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        head += "\r\n";
        socket->write(head);
        if (m_response.sendFirst >= 0) {
            socket->write(m_response.body.left(m_response.sendFirst));
            m_held.append(socket);
            return;
        }
        socket->write(m_response.body);
        finish(socket);
    }

    static void finish(QTcpSocket *socket)
    {
        socket->flush();
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Response m_response;
    int m_requests = 0;
    QList<QByteArray> m_paths;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};
