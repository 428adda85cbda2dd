#pragma once

#include "net/http_transport.h"

#include <memory>

// HTTP over libcurl, in the thread that makes the requests: libcurl's multi-socket interface is
// driven by that thread's event loop (a socket notifier for each connection libcurl watches and
// one timer for its time-outs), so nothing crosses to a thread of ours. libcurl frames, parses
// and decodes the answers and keeps the connections; this transport sets its limits and hands
// the answers over.
//
// What every request gets: its total and stall limits and its bound on the answer's body
// (HttpRequest); kept connections (up to six to one server, the rest wait their turn) used
// again only while young, and never after a request whose body was not all sent; an answer
// that comes before the body is all sent ends the request as that answer; https checked against
// the system's certificates (libcurl's, or those that SSL_CERT_FILE and SSL_CERT_DIR name, as
// OpenSSL reads them) and the server's name; redirects as HttpRedirects says, libcurl leaving
// the credentials (Authorization, Cookie) behind on a redirect to another server; the proxies
// that the environment names (http_proxy, https_proxy, all_proxy, no_proxy), with credentials
// answered in whichever scheme the proxy asks for (Basic, Digest, NTLM, Negotiate); IPv6 with
// a fall-back to IPv4; compressed answers, decoded.
class CurlHttpTransport final : public HttpTransport
{
public:
    CurlHttpTransport();
    // Ends every request still out ("The request was ended").
    ~CurlHttpTransport() override;

    std::unique_ptr<HttpCall> start(HttpRequest request) override;
    void connectAhead(const QUrl &url) override;

    class Multi;

private:
    std::shared_ptr<Multi> m_multi;
};
