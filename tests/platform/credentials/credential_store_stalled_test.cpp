// A Secret Service that takes every call and never answers (a keyring whose unlock prompt nobody
// answers, say): each call of the store ends once, at its time limit, as Unavailable.

#include "credentials/keychain/credential_store_keychain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// Takes every method call and keeps it unanswered.
class SilentService final : public QDBusVirtualObject
{
public:
    int calls = 0;

    // Returning true claims the message, so Qt sends no error reply of its own. Returning false
    // would have Qt answer with an error, and the caller would then fail at once instead of
    // running into its time limit.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        ++calls;
        // Marks the reply as one that comes later; since none is ever sent, the caller is left
        // waiting.
        message.setDelayedReply(true);
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
};

TEST(KeychainCredentialStoreStalled, EveryCallEndsOnceAtItsTimeLimit)
{
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(dbusDaemon.isEmpty()) << "dbus-daemon is installed with the build's packages";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess bus;
    bus.start(dbusDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // The daemon prints its address to standard output, so the first readable data is that line.
    ASSERT_TRUE(bus.waitForStarted(5000) && bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    // Before anything in this process connects to a session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());

    // Lives outside the block because it must outlast every call made below. The named connection
    // also stays open after the local handle goes, until disconnectFromBus.
    SilentService service;
    {
        QDBusConnection server =
            QDBusConnection::connectToBus(address, QStringLiteral("silent-secrets"));
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.secrets")));
        // SubPath makes the registration at the root cover every path below it, so no call misses
        // the handler for its object path.
        ASSERT_TRUE(
            server.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
    }

    KeychainCredentialStore store(std::chrono::milliseconds(400));
    const QString name = QStringLiteral("tundro-test");
    QElapsedTimer clock;
    clock.start();
    const auto read = QCoro::waitFor(store.read(name, QStringLiteral("key")));
    EXPECT_EQ(read.status, CredentialStore::Status::Unavailable);
    // The lower bound shows that the read waited rather than failing at once, with 50 ms of slack
    // under the 400 ms limit for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 350);
    EXPECT_LT(clock.elapsed(), 5000);
    clock.restart();
    // Both calls share one clock: two limits of 400 ms come to about 800 ms, well under 5000.
    EXPECT_FALSE(QCoro::waitFor(store.write(name, QStringLiteral("key"), "secret")).isEmpty());
    EXPECT_FALSE(QCoro::waitFor(store.remove(name, QStringLiteral("key"))).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GT(service.calls, 0) << "the calls reached the silent service";

    QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    bus.kill();
    bus.waitForFinished(3000);
}

} // namespace
