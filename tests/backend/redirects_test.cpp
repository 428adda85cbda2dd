// Where the local server lets a mailed link send a browser with the tokens of a session.

#include "redirects.h"

#include <gtest/gtest.h>

namespace {

const std::string site = "https://tundro.app";
const std::vector<std::string> patterns = {"https://tundro.app/customer/reset-password",
                                           "http://127.0.0.1:*", "http://127.0.0.1:*/**"};

struct Case
{
    const char *name;
    const char *url;
    bool allowed;
};

class RedirectTargets : public testing::TestWithParam<Case>
{};

TEST_P(RedirectTargets, OnlyTheSiteAndTheAllowList)
{
    const Case &c = GetParam();
    EXPECT_EQ(Redirects::allowed(c.url, site, patterns), c.allowed) << c.url;
    EXPECT_EQ(Redirects::effective(c.url, site, patterns), c.allowed ? c.url : site);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedirectTargets,
    testing::Values(Case{"SiteItself", "https://tundro.app", true},
                    Case{"PageOfTheSite", "https://tundro.app/welcome?x=1", true},
                    Case{"ResetPage", "https://tundro.app/customer/reset-password", true},
                    Case{"LoopbackWithPort", "http://127.0.0.1:4000", true},
                    Case{"LoopbackWithPath", "http://127.0.0.1:4000/done#x", true},
                    Case{"ForeignHost", "https://evil.example/steal", false},
                    Case{"SiteAsSubdomainOfForeign", "https://tundro.app.evil.example/", false},
                    Case{"SiteOverPlainHttp", "http://tundro.app/", false},
                    Case{"OtherPortOfSite", "https://tundro.app:8443/", false},
                    Case{"UserInfoBeforeHost", "http://127.0.0.1:80@evil/", false},
                    Case{"StarDoesNotCrossDots", "http://127.0.0.1:1.evil.example/", false},
                    Case{"LoopbackOverHttps", "https://127.0.0.1:4000/", false},
                    Case{"ScriptScheme", "javascript:alert(1)", false},
                    Case{"Relative", "/customer/reset-password", false}, Case{"Empty", "", false}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(RedirectPatterns, OneStarStopsAtDotsAndSlashesTwoStarsDoNot)
{
    EXPECT_TRUE(Redirects::matchesPattern("http://a.test/x/y", "http://a.test/**"));
    EXPECT_TRUE(Redirects::matchesPattern("http://a.test/x", "http://a.test/*"));
    EXPECT_FALSE(Redirects::matchesPattern("http://a.test/x/y", "http://a.test/*"));
    EXPECT_FALSE(Redirects::matchesPattern("http://b.a.test/", "http://*.test/"));
    EXPECT_TRUE(Redirects::matchesPattern("http://b.a.test/", "http://*.*.test/"));
    EXPECT_FALSE(Redirects::matchesPattern("http://a.test", "http://a.test/**"));
}

} // namespace
