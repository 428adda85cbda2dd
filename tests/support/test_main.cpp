#include "test_support.h"

#include <QApplication>

#include <cstdio>

bool skippingIsFailure()
{
    return !qEnvironmentVariableIsEmpty("CI") ||
           !qEnvironmentVariableIsEmpty("TUNDRO_TEST_NO_SKIP");
}

namespace {

// Where skipping is a failure, a test that skipped anyway (GTEST_SKIP outside the helpers)
// turns the run red: a suite cannot pass by skipping what it was meant to check.
int failOnSkipped(int result)
{
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    if (!skippingIsFailure() || unit.skipped_test_count() == 0) {
        return result;
    }
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &info = *suite.GetTestInfo(t);
            if (info.result() && info.result()->Skipped()) {
                std::fprintf(stderr, "[  FAILED  ] %s.%s was skipped, which is a failure here\n",
                             suite.name(), info.name());
            }
        }
    }
    return 1;
}

} // namespace

// Every test executable runs its tests under one application object, offscreen unless the
// environment says otherwise.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return failOnSkipped(RUN_ALL_TESTS());
}
