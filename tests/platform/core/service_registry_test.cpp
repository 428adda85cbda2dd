/*
 * Registers an object by name in the process-wide ServiceRegistry, fetches it through its
 * interface and removes it again.
 */
#include "core/service_registry.h"

#include <gtest/gtest.h>

namespace {
struct Clock
{
    virtual ~Clock() = default;
    virtual int now() const = 0;
};
struct FixedClock final : Clock
{
    int now() const override { return 42; }
};
} // namespace

TEST(ServiceRegistry, ReturnsWhatWasRegisteredAndNullForUnknownNames)
{
    auto &registry = ServiceRegistry::instance();
    // Stored under the interface type Clock, the same type that get names below.
    registry.set<Clock>(QStringLiteral("clock"), std::make_shared<FixedClock>());
    ASSERT_TRUE(registry.contains(QStringLiteral("clock")));
    EXPECT_EQ(registry.get<Clock>(QStringLiteral("clock"))->now(), 42);
    EXPECT_EQ(registry.get<Clock>(QStringLiteral("missing")), nullptr);
    // The registry outlives this test, so the entry must not stay behind.
    registry.remove(QStringLiteral("clock"));
    EXPECT_FALSE(registry.contains(QStringLiteral("clock")));
}
