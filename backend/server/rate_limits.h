#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// The auth service's rate limits, as the hosted service applies them
// (https://supabase.com/docs/guides/auth/rate-limits): token buckets per client address that
// hold at most 30 requests and refill at the configured rate, a project-wide budget of e-mails,
// and at most one e-mail to an address per interval.
namespace RateLimits {

// A bucket that refills `count` requests per `window` and holds at most min(count, 30).
struct Rule
{
    int count = 0;
    std::chrono::seconds window{300};

    // "N" (per default window) or "N/SECONDS"; nullopt when the text is neither.
    static std::optional<Rule> parse(const std::string &text, std::chrono::seconds defaultWindow);
};

struct Settings
{
    bool enabled = true;
    // Sign-ups and password sign-ins per client address: 30 per 5 minutes.
    Rule signInSignUp{30, std::chrono::seconds(300)};
    // Refresh-token grants per client address: 150 per 5 minutes (1800 an hour).
    Rule tokenRefresh{150, std::chrono::seconds(300)};
    // Link and code verifications per client address: 30 per 5 minutes.
    Rule verify{30, std::chrono::seconds(300)};
    // Password-reset and confirmation-resend requests per client address: 30 per 5 minutes, as
    // sign-ins (the hosted service limits its one-time-code requests so).
    Rule emailRequest{30, std::chrono::seconds(300)};
    // Retrievals of an exam, assignment or practice by access key and password per caller (the
    // signed-in account, else the client address): 30 per 5 minutes.
    Rule retrieval{30, std::chrono::seconds(300)};
    // E-mails the project sends, all addresses together: 30 an hour (the default with the
    // project's own mail server; the built-in one allows only 2).
    Rule emailSent{30, std::chrono::seconds(3600)};
    // The shortest time between two e-mails to one address (the mailer's max frequency).
    std::chrono::seconds emailInterval{60};
};

enum class Bucket { SignInSignUp, TokenRefresh, Verify, EmailRequest, Retrieval, EmailSent };

// Whether a request that counts as an e-mail to an address sends one: Withheld (nobody there to
// mail) keeps the address's interval like a sent one, so that the answers do not tell the two
// apart, but spends nothing of the project's budget.
enum class Mail { Sent, Withheld };

// A refusal: the hosted error code and message, and whole seconds until a retry can succeed.
struct Refusal
{
    std::string errorCode;
    std::string message;
    int retryAfterSeconds = 1;
};

class Limiter
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit Limiter(Settings settings, Clock clock = {});

    const Settings &settings() const { return m_settings; }

    // Takes one request from the bucket of key (a client address, or "" for project-wide
    // buckets); the refusal when it is empty.
    std::optional<Refusal> take(Bucket bucket, const std::string &key);
    // Takes one e-mail to address: refused when the last one went out (or was withheld) less
    // than the interval ago or, for a sent one, the project's budget is spent. A refusal takes
    // nothing.
    std::optional<Refusal> takeEmail(const std::string &address, Mail mail = Mail::Sent);

private:
    struct State
    {
        double tokens = 0;
        std::chrono::steady_clock::time_point updated;
    };

    const Rule &rule(Bucket bucket) const;
    std::optional<Refusal> takeLocked(Bucket bucket, const std::string &key,
                                      std::chrono::steady_clock::time_point now);
    // Refills the state to now; returns the seconds until one token is there (0 when it is).
    int refill(State &state, const Rule &rule, std::chrono::steady_clock::time_point now) const;

    Settings m_settings;
    Clock m_clock;
    std::mutex m_mutex;
    std::map<std::pair<Bucket, std::string>, State> m_buckets;
    std::map<std::string, std::chrono::steady_clock::time_point> m_lastEmail;
};

} // namespace RateLimits
