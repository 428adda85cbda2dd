#pragma once

#include <string>
#include <vector>

// Where the links of mailed messages may send a browser, with the tokens of a session in the
// fragment. As on the hosted service, the site address and its host are always allowed, and
// any other address only when it matches a pattern of the allow-list: "*" stands for any run
// of characters without "." or "/", "**" for any run at all.
// (https://supabase.com/docs/guides/auth/redirect-urls)
namespace Redirects {

bool matchesPattern(const std::string &url, const std::string &pattern);

// True when url may receive a browser: an absolute http(s) address without user info whose
// origin is the site's, or that matches a pattern.
bool allowed(const std::string &url, const std::string &siteUrl,
             const std::vector<std::string> &patterns);

// url when allowed, else the site address (never a foreign one).
std::string effective(const std::string &url, const std::string &siteUrl,
                      const std::vector<std::string> &patterns);

} // namespace Redirects
