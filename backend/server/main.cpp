// tundro-local-backend: the local stand-in of the hosted backend for tests and development.
//
//   tundro-local-backend --pg CONNINFO --jwt-secret-file FILE [--host 127.0.0.1] [--port N]
//                        [--port-file FILE] [--jwt-expiry SECONDS] [--threads N]
//                        [--db-connections N] [--site-url URL] [--redirect-allow PATTERN]...
//                        [--rate-limits off] [--rate-limit-sign-in N[/S]]
//                        [--rate-limit-refresh N[/S]] [--rate-limit-verify N[/S]]
//                        [--rate-limit-email N[/S]] [--email-interval S]
//                        [--rate-limit-email-request N[/S]] [--rate-limit-retrieval N[/S]]
//   tundro-local-backend --make-anon-key --jwt-secret-file FILE
//
// --port 0 takes a free port; --port-file receives the port once the server accepts
// connections. --site-url is where mailed links send the browser by default; each
// --redirect-allow adds a pattern of further allowed targets (the first one replaces the
// loopback defaults). The auth service's rate limits are the hosted defaults: sign-ups and
// sign-ins 30, refreshes 150, verifications 30 and password-reset and resend requests 30 per
// 300 s per client address, 30 e-mails per 3600 s in all and one e-mail per address per 60 s;
// retrievals by access key and password are limited to 30 per 300 s per caller; N/S sets a
// limit to N per S seconds, and --rate-limits off turns them all off. SIGTERM and SIGINT stop it.

#include "backend_server.h"

#include <httplib.h>

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <utility>

namespace {

int usage()
{
    std::cerr << "usage: tundro-local-backend --pg CONNINFO --jwt-secret-file FILE [--host H]"
                 " [--port N] [--port-file FILE] [--jwt-expiry S] [--threads N]"
                 " [--db-connections N] [--site-url URL] [--redirect-allow PATTERN]..."
                 " [--rate-limits off] [--rate-limit-sign-in N[/S]] [--rate-limit-refresh N[/S]]"
                 " [--rate-limit-verify N[/S]] [--rate-limit-email N[/S]] [--email-interval S]"
                 " [--rate-limit-email-request N[/S]] [--rate-limit-retrieval N[/S]]\n"
                 "       tundro-local-backend --make-anon-key --jwt-secret-file FILE\n";
    return 2;
}

// The limit that a --rate-limit-... option sets, or none for another option.
RateLimits::Rule *rateLimitRule(RateLimits::Settings &settings, const std::string &option)
{
    const std::pair<const char *, RateLimits::Rule *> rules[] = {
        {"--rate-limit-sign-in", &settings.signInSignUp},
        {"--rate-limit-refresh", &settings.tokenRefresh},
        {"--rate-limit-verify", &settings.verify},
        {"--rate-limit-email", &settings.emailSent},
        {"--rate-limit-email-request", &settings.emailRequest},
        {"--rate-limit-retrieval", &settings.retrieval},
    };
    for (const auto &[name, rule] : rules) {
        if (option == name) {
            return rule;
        }
    }
    return nullptr;
}

QByteArray readSecret(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().trimmed();
}

bool writeAtomically(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text << '\n';
        if (!out) {
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    ServerConfig config;
    std::string secretFile;
    std::string portFile;
    bool makeAnonKey = false;
    bool patternsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::exit(usage());
            }
            return argv[++i];
        };
        if (arg == "--pg") {
            config.conninfo = next();
        } else if (arg == "--jwt-secret-file") {
            secretFile = next();
        } else if (arg == "--host") {
            config.host = next();
        } else if (arg == "--port") {
            config.port = std::atoi(next().c_str());
        } else if (arg == "--port-file") {
            portFile = next();
        } else if (arg == "--jwt-expiry") {
            config.jwtExpirySeconds = std::atoll(next().c_str());
        } else if (arg == "--threads") {
            config.threads = std::max(2, std::atoi(next().c_str()));
        } else if (arg == "--db-connections") {
            config.databaseConnections = std::max(1, std::atoi(next().c_str()));
        } else if (arg == "--site-url") {
            config.siteUrl = next();
        } else if (arg == "--redirect-allow") {
            if (!patternsGiven) {
                config.redirectPatterns.clear();
                patternsGiven = true;
            }
            config.redirectPatterns.push_back(next());
        } else if (arg == "--rate-limits") {
            const std::string mode = next();
            if (mode != "off" && mode != "on") {
                return usage();
            }
            config.rateLimits.enabled = mode == "on";
        } else if (RateLimits::Rule *rule = rateLimitRule(config.rateLimits, arg)) {
            const auto parsed = RateLimits::Rule::parse(next(), rule->window);
            if (!parsed) {
                return usage();
            }
            *rule = *parsed;
        } else if (arg == "--email-interval") {
            const auto parsed = RateLimits::Rule::parse(next(), std::chrono::seconds(1));
            if (!parsed) {
                return usage();
            }
            config.rateLimits.emailInterval = std::chrono::seconds(parsed->count);
        } else if (arg == "--make-anon-key") {
            makeAnonKey = true;
        } else {
            return usage();
        }
    }
    if (secretFile.empty()) {
        return usage();
    }
    config.jwtSecret = readSecret(secretFile);
    if (config.jwtSecret.size() < 32) {
        std::cerr << "tundro-local-backend: the secret in " << secretFile
                  << " is missing or shorter than 32 characters\n";
        return 1;
    }
    if (makeAnonKey) {
        std::cout << BackendServer::makeAnonKey(config.jwtSecret).toStdString() << '\n';
        return 0;
    }
    if (config.conninfo.empty() || config.jwtExpirySeconds <= 0) {
        return usage();
    }

    // Signals are taken by one thread that stops the server; the request threads never see
    // them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    const int threads = config.threads;
    server.new_task_queue = [threads] {
        return new httplib::ThreadPool(size_t(threads));
    };
    // Headers and body leave in two writes: without TCP_NODELAY the body of a response on a
    // kept connection waits for the client's delayed acknowledgement of the headers (~40 ms).
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    server.set_read_timeout(30);
    server.set_write_timeout(30);
    // A request body past what the hosted service takes is refused with 413, as it is there: the
    // edge network in front of its Data API documents 100 MB for a request body
    // (https://developers.cloudflare.com/workers/platform/limits/#request-limits; Supabase
    // names that network in https://supabase.com/docs/guides/troubleshooting/fixing-520-errors-
    // in-the-database-rest-api-Ur5-B2). The application tells a teacher before an exam gets
    // there (src/app/supabase_service/request_size.h).
    server.set_payload_max_length(100'000'000);
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        // Paths only: query strings carry filter values and tokens never appear here.
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content(
                R"({"code":"PGRST000","message":"internal error","details":null,"hint":null})",
                "application/json");
        });

    // The library listens with a backlog of 5 connections. A class whose time is up connects
    // at once, 200 students together: the connections past the backlog are dropped and wait
    // for the clients' retries (after 1, 3, 7, 15, 31 s), so some submissions ran out of time.
    // The listening socket is noted as it is made and, once bound, listens again with room
    // for as many connections as the system allows.
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });

    BackendServer backend(config);
    backend.install(server);

    int port = config.port;
    if (port == 0) {
        port = server.bind_to_any_port(config.host);
        if (port <= 0) {
            std::cerr << "tundro-local-backend: cannot bind to " << config.host << '\n';
            return 1;
        }
    } else if (!server.bind_to_port(config.host, port)) {
        std::cerr << "tundro-local-backend: cannot bind to " << config.host << ':' << port << '\n';
        return 1;
    }
    if (listening < 0 || ::listen(listening, SOMAXCONN) != 0) {
        std::cerr << "tundro-local-backend: cannot widen the queue of new connections\n";
        return 1;
    }
    backend.setPublicUrl("http://" + config.host + ":" + std::to_string(port));

    std::thread stopper([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    stopper.detach();

    if (!portFile.empty() && !writeAtomically(portFile, std::to_string(port))) {
        std::cerr << "tundro-local-backend: cannot write " << portFile << '\n';
        return 1;
    }
    std::cerr << "tundro-local-backend: listening on " << config.host << ':' << port << '\n';
    server.listen_after_bind();
    return 0;
}
