// The request values the local server reads before it touches the database. The first byte
// chooses what the rest is:
//   0: the redirect_to of a mailed link, checked against the allow-list scripts/backend sets:
//      whatever it is, the browser goes to the site or to an allowed http(s) address without
//      user info, never elsewhere;
//   1: a rate-limit rule of the command line ("N" or "N/SECONDS"): a rule read back is
//      positive, and a limiter built from it refuses with a wait of at least one second.

#include "fuzz_target.h"
#include "rate_limits.h"
#include "redirects.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kSite = "https://tundro.app";
const std::vector<std::string> kPatterns = {"https://tundro.app/customer/reset-password",
                                            "http://127.0.0.1:*", "http://127.0.0.1:*/**",
                                            "http://localhost:*", "http://localhost:*/**"};

void checkRedirect(const std::string &url)
{
    const std::string target = Redirects::effective(url, kSite, kPatterns);
    if (target == kSite) {
        return;
    }
    fuzzCheck(target == url);
    fuzzCheck(Redirects::allowed(target, kSite, kPatterns));
    const QUrl parsed(QString::fromStdString(target), QUrl::StrictMode);
    fuzzCheck(parsed.isValid() && parsed.userInfo().isEmpty());
    fuzzCheck(parsed.scheme() == QLatin1String("http") ||
              parsed.scheme() == QLatin1String("https"));
}

void checkRule(const std::string &text)
{
    const auto rule = RateLimits::Rule::parse(text, std::chrono::seconds(300));
    if (!rule) {
        return;
    }
    fuzzCheck(rule->count >= 1 && rule->window.count() >= 1);
    RateLimits::Settings settings;
    settings.signInSignUp = *rule;
    RateLimits::Limiter limiter(settings, [] { return std::chrono::steady_clock::time_point{}; });
    for (int i = 0; i <= 31; ++i) {
        if (const auto refused = limiter.take(RateLimits::Bucket::SignInSignUp, "client")) {
            fuzzCheck(refused->retryAfterSeconds >= 1);
            fuzzCheck(i == std::min(rule->count, 30));
            return;
        }
    }
    fuzzCheck(false); // a bucket holds at most 30
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initializeFuzzTarget(argc, argv, [](const QString &folder) {
        fuzzWriteSeed(folder, QStringLiteral("site"), QByteArray(1, '\0') + "https://tundro.app/x");
        fuzzWriteSeed(folder, QStringLiteral("loopback"),
                      QByteArray(1, '\0') + "http://127.0.0.1:3000/done#frag");
        fuzzWriteSeed(folder, QStringLiteral("foreign"),
                      QByteArray(1, '\0') + "https://evil.example/?x=http://127.0.0.1:1");
        fuzzWriteSeed(folder, QStringLiteral("userinfo"),
                      QByteArray(1, '\0') + "http://127.0.0.1:1@evil.example/");
        fuzzWriteSeed(folder, QStringLiteral("rule"), QByteArray(1, '\1') + "150/300");
        fuzzWriteSeed(folder, QStringLiteral("count"), QByteArray(1, '\1') + "2");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        checkRedirect(text);
    } else {
        checkRule(text);
    }
    return 0;
}
