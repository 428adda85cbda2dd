#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

// The current time as an HTTP Date header gives it.
inline QByteArray httpDateNow()
{
    return QLocale::c()
               .toString(QDateTime::currentDateTimeUtc(),
                         QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
               .toLatin1() +
           " GMT";
}

// A loopback web server that answers every request with an empty response after a delay,
// with or without a Date header, or never answers. Counts the requests it has read.
class DateServer
{
public:
    struct Behaviour
    {
        std::optional<QByteArray> date; // the Date header's value; none sends no Date header
        int delayMs = 0;
        bool answer = true; // false: reads the request and stays silent
        QByteArray headerName = "Date";
    };

    explicit DateServer(Behaviour behaviour)
        : m_behaviour(std::move(behaviour))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                serve(socket);
            }
        });
    }

    bool listening() const { return m_server.isListening(); }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
    }
    int requests() const { return m_requests; }
    QByteArray lastMethod() const { return m_lastMethod; }

    // An address on which nothing listens (the port of a server that was closed).
    static QUrl refusingUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray &buffer = m_buffers[socket];
            buffer += socket->readAll();
            if (!buffer.contains("\r\n\r\n")) {
                return;
            }
            m_lastMethod = buffer.left(buffer.indexOf(' '));
            buffer.clear();
            ++m_requests;
            if (!m_behaviour.answer) {
                return;
            }
            QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(m_behaviour.delayMs, socket, [this, target] {
                if (!target) {
                    return;
                }
                QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
                if (m_behaviour.date) {
                    response += m_behaviour.headerName + ": " + *m_behaviour.date + "\r\n";
                }
                response += "Connection: close\r\n\r\n";
                target->write(response);
                target->disconnectFromHost();
            });
        });
    }

    Behaviour m_behaviour;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_requests = 0;
    QByteArray m_lastMethod;
};
