/*
 * Hands out permission for requests and e-mails from token buckets kept in memory, and works out
 * how long a refused caller must wait. A request goes from take to takeLocked, which finds or
 * creates its bucket and lets refill bring the tokens up to the present before one is spent.
 * E-mails pass a per-address interval first and then, when one is really sent, the EmailSent
 * bucket through the same takeLocked. Both maps are touched only under m_mutex.
 */
#include "rate_limits.h"

#include <algorithm>
#include <cmath>

namespace RateLimits {

namespace {

// The most a bucket holds: the hosted buckets allow bursts of at most 30 requests.
constexpr double maxBurst = 30;

// Buckets and addresses not seen for this long are forgotten, so that the maps stay small.
constexpr std::chrono::hours forgetAfter{2};

double capacity(const Rule &rule)
{
    // A rule of 150 per 300 seconds still holds only 30, but refills at 0.5 a second.
    return std::min<double>(rule.count, maxBurst);
}

double perSecond(const Rule &rule)
{
    return rule.window.count() > 0 ? double(rule.count) / double(rule.window.count()) : 0.0;
}

} // namespace

std::optional<Rule> Rule::parse(const std::string &text, std::chrono::seconds defaultWindow)
{
    // Nine digits at most keep the value within int, so neither stol nor the later cast can
    // overflow.
    const auto number = [](const std::string &part) -> std::optional<long> {
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        return std::stol(part);
    };
    const auto slash = text.find('/');
    const auto count = number(text.substr(0, slash));
    if (!count || *count < 1) {
        return std::nullopt;
    }
    Rule rule{int(*count), defaultWindow};
    if (slash != std::string::npos) {
        // "30/60" gives 30 per 60 seconds; "30/" and "30/60/5" are refused because the rest is not
        // a plain number.
        const auto window = number(text.substr(slash + 1));
        if (!window || *window < 1) {
            return std::nullopt;
        }
        rule.window = std::chrono::seconds(*window);
    }
    return rule;
}

Limiter::Limiter(Settings settings, Clock clock)
    : m_settings(std::move(settings))
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{}

const Rule &Limiter::rule(Bucket bucket) const
{
    switch (bucket) {
    case Bucket::SignInSignUp:
        return m_settings.signInSignUp;
    case Bucket::TokenRefresh:
        return m_settings.tokenRefresh;
    case Bucket::Verify:
        return m_settings.verify;
    case Bucket::EmailRequest:
        return m_settings.emailRequest;
    case Bucket::Retrieval:
        return m_settings.retrieval;
    case Bucket::EmailSent:
        break;
    }
    return m_settings.emailSent;
}

int Limiter::refill(State &state, const Rule &rule, std::chrono::steady_clock::time_point now) const
{
    // The clock is read before the lock is taken, so now can be earlier than updated; the clamp to
    // zero below keeps that from removing tokens.
    const double elapsed = std::chrono::duration<double>(now - state.updated).count();
    state.tokens =
        std::min(capacity(rule), state.tokens + std::max(0.0, elapsed) * perSecond(rule));
    state.updated = now;
    if (state.tokens >= 1) {
        return 0;
    }
    const double rate = perSecond(rule);
    // With 0.25 tokens and 0.1 a second the wait is 7.5 seconds, rounded up to 8 so that a retry
    // is not early. A zero rate would divide by zero and gets a fixed wait.
    return rate > 0 ? std::max(1, int(std::ceil((1 - state.tokens) / rate))) : 3600;
}

std::optional<Refusal> Limiter::take(Bucket bucket, const std::string &key)
{
    if (!m_settings.enabled) {
        return std::nullopt;
    }
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    return takeLocked(bucket, key, now);
}

// The caller must hold m_mutex. Erasing stale buckets comes before the lookup, so a key that
// returns after forgetAfter starts with a full bucket.
std::optional<Refusal> Limiter::takeLocked(Bucket bucket, const std::string &key,
                                           std::chrono::steady_clock::time_point now)
{
    const Rule &limits = rule(bucket);
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        it = now - it->second.updated > forgetAfter ? m_buckets.erase(it) : std::next(it);
    }
    auto [entry, inserted] = m_buckets.try_emplace({bucket, key}, State{capacity(limits), now});
    State &state = entry->second;
    if (const int wait = refill(state, limits, now); wait > 0) {
        // The wording of the hosted service for each kind of limit.
        if (bucket == Bucket::EmailSent) {
            return Refusal{"over_email_send_rate_limit", "email rate limit exceeded", wait};
        }
        return Refusal{"over_request_rate_limit", "Request rate limit reached", wait};
    }
    state.tokens -= 1;
    return std::nullopt;
}

std::optional<Refusal> Limiter::takeEmail(const std::string &address, Mail mail)
{
    if (!m_settings.enabled) {
        return std::nullopt;
    }
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    for (auto it = m_lastEmail.begin(); it != m_lastEmail.end();) {
        it = now - it->second > forgetAfter ? m_lastEmail.erase(it) : std::next(it);
    }
    // The interval is checked before the budget, so a mail refused here spends no token. An
    // emailInterval above forgetAfter would be cut short, as older entries are already erased.
    if (const auto last = m_lastEmail.find(address); last != m_lastEmail.end()) {
        const auto next = last->second + m_settings.emailInterval;
        if (now < next) {
            const int wait =
                std::max<int>(1, int(std::ceil(std::chrono::duration<double>(next - now).count())));
            // The mailer's own wording for a second e-mail too soon.
            return Refusal{"over_email_send_rate_limit",
                           "For security purposes, you can only request this after " +
                               std::to_string(wait) + " seconds.",
                           wait};
        }
    }
    if (mail == Mail::Sent) {
        if (auto refused = takeLocked(Bucket::EmailSent, std::string(), now)) {
            return refused;
        }
    }
    // Reached only when nothing refused, so a refusal does not prolong the address's wait.
    m_lastEmail[address] = now;
    return std::nullopt;
}

} // namespace RateLimits
