#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

// A loopback proxy in front of a server that passes every byte through, except that a request
// whose bytes contain a chosen text is held back (with whatever follows it on its connection)
// until release(): a server that answers late, at the moment the test chooses.
class StallingProxy
{
public:
    explicit StallingProxy(QUrl upstream)
        : m_upstream(std::move(upstream))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                accept(client);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    QUrl url() const
    {
        QUrl url = m_upstream;
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_server.serverPort());
        return url;
    }

    // Requests that contain pattern (a path, for example) wait from now on.
    void holdRequestsContaining(QByteArray pattern) { m_pattern = std::move(pattern); }
    int heldCount() const { return m_held; }

    // Lets everything held through and holds nothing more.
    void release()
    {
        m_pattern.clear();
        for (const std::shared_ptr<Link> &link : m_links) {
            link->holding = false;
            forward(*link);
        }
    }

private:
    struct Link
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray pending; // from the client, not yet passed on
        bool holding = false;
    };

    void accept(QTcpSocket *client)
    {
        auto link = std::make_shared<Link>();
        link->client = client;
        auto *upstream = new QTcpSocket(client);
        link->upstream = upstream;
        m_links.append(link);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, link] {
            link->pending += link->client->readAll();
            if (!link->holding && !m_pattern.isEmpty() && link->pending.contains(m_pattern)) {
                link->holding = true;
                ++m_held;
            }
            forward(*link);
        });
        QObject::connect(upstream, &QTcpSocket::connected, upstream,
                         [this, link] { forward(*link); });
        QObject::connect(upstream, &QTcpSocket::readyRead, upstream, [link] {
            if (link->client) {
                link->client->write(link->upstream->readAll());
            }
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         [link] { link->client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, client, [link] {
            if (link->upstream) {
                link->upstream->disconnectFromHost();
            }
            link->client->deleteLater();
        });
        upstream->connectToHost(m_upstream.host(), quint16(m_upstream.port()));
    }

    static void forward(Link &link)
    {
        if (link.holding || !link.upstream ||
            link.upstream->state() != QAbstractSocket::ConnectedState || link.pending.isEmpty()) {
            return;
        }
        link.upstream->write(link.pending);
        link.pending.clear();
    }

    QUrl m_upstream;
    QTcpServer m_server;
    QByteArray m_pattern;
    int m_held = 0;
    QList<std::shared_ptr<Link>> m_links;
};
