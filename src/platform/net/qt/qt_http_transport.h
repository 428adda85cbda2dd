#pragma once

#include "net/http_transport.h"

#include <memory>

class QNetworkAccessManager;

// The transport over Qt Network: one access manager, whose connections its requests share.
class QtHttpTransport final : public HttpTransport
{
public:
    // Requests go through network, which must outlive the transport, or through a manager of
    // the transport's own when none is given.
    explicit QtHttpTransport(QNetworkAccessManager *network = nullptr);
    ~QtHttpTransport() override;

    std::unique_ptr<HttpCall> start(HttpRequest request) override;
    void connectAhead(const QUrl &url) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager *m_network = nullptr;
};
