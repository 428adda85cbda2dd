#pragma once

#include "net/http_transport.h"

#include <memory>

// HTTP/1.1 over Qt's sockets, in the thread that makes the requests. Requests to one server
// share kept connections (up to six at once, the rest wait their turn); https connections are
// checked against the system's certificates and the server's name; connections go through the
// application's proxy settings as every Qt socket does.
//
// Answers are read from buffered sockets: a small answer costs a read or two, and nothing
// crosses to another thread. A request sent on a kept connection that the server closed before
// answering goes out once more on a new one. A request that follows a redirect to another
// server leaves its credentials (Authorization, Cookie) behind.
class SocketHttpTransport final : public HttpTransport
{
public:
    SocketHttpTransport();
    // Ends every request still out ("The request was ended").
    ~SocketHttpTransport() override;

    std::unique_ptr<HttpCall> start(HttpRequest request) override;
    void connectAhead(const QUrl &url) override;

    class Pool;

private:
    std::shared_ptr<Pool> m_pool;
};
