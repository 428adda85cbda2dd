/*
 * Decides whether a link may lead to a given address and falls back to the site address when it
 * may not. effective asks allowed, which first demands a plain absolute http(s) address, then
 * accepts the site's own origin, and last tries each pattern through globMatch.
 */
#include "redirects.h"

#include <QString>
#include <QUrl>

namespace {

bool globMatch(const char *text, const char *pattern)
{
    // Backtracking over the two wildcards; patterns are short and come from the configuration.
    if (*pattern == '\0') {
        return *text == '\0';
    }
    // Tested before the single star, which would otherwise consume the first of the two.
    if (pattern[0] == '*' && pattern[1] == '*') {
        for (const char *rest = text;; ++rest) {
            if (globMatch(rest, pattern + 2)) {
                return true;
            }
            if (*rest == '\0') {
                return false;
            }
        }
    }
    if (pattern[0] == '*') {
        for (const char *rest = text;; ++rest) {
            if (globMatch(rest, pattern + 1)) {
                return true;
            }
            // The remaining pattern was already tried at this character, so "*.org" matches
            // "a.org" but not "a.b.org".
            if (*rest == '\0' || *rest == '/' || *rest == '.') {
                return false;
            }
        }
    }
    return *text != '\0' && *text == *pattern && globMatch(text + 1, pattern + 1);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

namespace Redirects {

bool matchesPattern(const std::string &url, const std::string &pattern)
{
    return globMatch(url.c_str(), pattern.c_str());
}

bool allowed(const std::string &url, const std::string &siteUrl,
             const std::vector<std::string> &patterns)
{
    if (url.empty() || url.size() > 2048) {
        return false;
    }
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty() ||
        !parsed.userInfo().isEmpty() ||
        (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
        return false;
    }
    const QUrl site(QString::fromStdString(siteUrl), QUrl::StrictMode);
    // An unusable site address only skips this test; the patterns still decide.
    if (site.isValid() && !site.host().isEmpty() && sameOrigin(parsed, site)) {
        return true;
    }
    for (const std::string &pattern : patterns) {
        if (matchesPattern(url, pattern)) {
            return true;
        }
    }
    return false;
}

std::string effective(const std::string &url, const std::string &siteUrl,
                      const std::vector<std::string> &patterns)
{
    return allowed(url, siteUrl, patterns) ? url : siteUrl;
}

} // namespace Redirects
