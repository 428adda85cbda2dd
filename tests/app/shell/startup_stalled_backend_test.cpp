// Start-up as the host runs it (App's entry with the services in the one registry), against a
// backend that accepts connections and never answers: the window shows the gate's offline path
// within the profile load's 10 s, never stays empty, and every screen wears the theme.

#include "../../clock_guard/date_server.h"

#include "app_entry.h"
#include "app_root.h"
#include "constants/colors.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "controls/app_font.h"
#include "controls/bubble_background.h"
#include "db_services/store_key.h"
#include "services/profile_cache.h"
#include "services/time_integrity_guard.h"
#include "startup.h"
#include "supabase_auth/auth_wrapper.h"

#include "backend/http_backend_client.h"
#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "files/folders.h"
#include "ui/navigator.h"
#include "window/window_manager_fake.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

template<typename Pred> bool waitUntil(Pred done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoro::waitFor(QCoro::sleepFor(10ms));
    }
    return true;
}

class StalledBackendStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_documents.isValid());
        ASSERT_TRUE(m_temporary.isValid());
        ASSERT_TRUE(m_silent.listening());
        resetHiddenstorepathForTests();
        m_palette = qApp->palette();
        m_font = qApp->font();

        // The services the host registers, in the registry it fills.
        auto &registry = ServiceRegistry::instance();
        registry.set<WindowManager>(QString::fromLatin1(WindowManager::serviceName), m_window);
        registry.set<Folders>(
            QString::fromLatin1(Folders::serviceName),
            std::make_shared<FakeFolders>(m_documents.path(), m_temporary.path()));
        registry.set<CredentialStore>(QString::fromLatin1(CredentialStore::serviceName),
                                      m_credentials);

        // Trusted time from a loopback web server; the backend's own clock does not answer.
        TimeIntegrityGuard::resetForTesting();
        TimeIntegrityGuard::setSourcesForTesting({m_dateServer.url()}, {2000ms, 2000ms, 2000ms});
    }

    // The session of an earlier run, kept for the silent backend, expiring expiresIn seconds
    // from now, and the backend client that start-up keeps and restores it with.
    void keepSession(qint64 expiresIn)
    {
        const QJsonObject user{
            {QStringLiteral("id"), m_userId},
            {QStringLiteral("email"), QStringLiteral("kept@school.test")},
            {QStringLiteral("email_confirmed_at"), QStringLiteral("2024-01-01T00:00:00Z")}};
        const QJsonObject session{
            {QStringLiteral("access_token"), QStringLiteral("access")},
            {QStringLiteral("refresh_token"), QStringLiteral("refresh")},
            {QStringLiteral("token_type"), QStringLiteral("bearer")},
            {QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() + expiresIn},
            {QStringLiteral("user"), user}};
        BackendClientOptions options;
        options.url = m_silent.url();
        options.anonKey = QStringLiteral("anon");
        options.credentialStore = m_credentials;
        QCoro::waitFor(m_credentials->write(options.credentialService,
                                            HttpBackendClient::credentialAccount(options.url),
                                            QJsonDocument(session).toJson(QJsonDocument::Compact)));
        ServiceRegistry::instance().set<BackendClient>(
            QString::fromLatin1(BackendClient::serviceName),
            std::make_shared<HttpBackendClient>(std::move(options)));
    }

    void TearDown() override
    {
        if (QWidget *content = m_window->content()) {
            content->hide();
        }
        shutdownApp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto &registry = ServiceRegistry::instance();
        for (const char *name : {WindowManager::serviceName, Folders::serviceName,
                                 CredentialStore::serviceName, BackendClient::serviceName}) {
            registry.remove(QString::fromLatin1(name));
        }
        TimeIntegrityGuard::resetForTesting();
        ProfileCacheService::setClock({});
        resetStoreKeyForTests();
        resetHiddenstorepathForTests();
        setCurrentUserStats(UserStats{});
        qApp->setStyleSheet(QString());
        qApp->setPalette(m_palette);
        qApp->setFont(m_font);
    }

    // Runs App's entry as the host does; the gate it shows, or null.
    AuthWrapper *startLikeTheHost()
    {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(tundroAppMain(), 0);
        // Start-up waits for no answer of the backend.
        EXPECT_LT(clock.elapsed(), 3000);
        auto *root = qobject_cast<BubbleBackground *>(m_window->content());
        if (!root || !appRoot()) {
            ADD_FAILURE() << "start-up showed no root";
            return nullptr;
        }
        root->resize(1200, 800);
        root->show();
        return qobject_cast<AuthWrapper *>(appRoot()->navigator()->currentWidget());
    }

    // A user of this test alone: a profile load the last test left waiting on its silent
    // backend is that user's, and a load of the same user would wait for it.
    const QString m_userId =
        QStringLiteral("kept-") +
        QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QTemporaryDir m_documents;
    QTemporaryDir m_temporary;
    DateServer m_silent{{std::nullopt, 0, false}};
    DateServer m_dateServer{{httpDateNow()}};
    std::shared_ptr<FakeWindowManager> m_window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<FakeCredentialStore> m_credentials = std::make_shared<FakeCredentialStore>();
    QPalette m_palette;
    QFont m_font;
};

TEST_F(StalledBackendStartup, WithoutACachedProfileTheConnectionNoticeOffersRetry)
{
    keepSession(-60); // expired: its refresh does not answer either
    QElapsedTimer clock;
    clock.start();
    AuthWrapper *gate = startLikeTheHost();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->view(), AuthWrapper::View::Loading) << "a spinner, not an empty window";

    ASSERT_TRUE(waitUntil([gate] { return gate->view() == AuthWrapper::View::LoadFailed; }, 15000));
    EXPECT_GE(clock.elapsed(), 9500) << "the profile load's own limit ran out";
    EXPECT_LT(clock.elapsed(), 13000);
    QCoreApplication::processEvents();
    auto *retry = gate->viewWidget()->findChild<QPushButton *>(QStringLiteral("noticeButton"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));

    // The theme of the start-up shows on this screen: English, the palette, the "custom"
    // family and the raised-button style (primary text on secondary).
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(gate->palette().color(QPalette::Window), Colors::primary);
    EXPECT_EQ(retry->font().family(), appFontFamily());
    const QImage button = retry->grab().toImage();
    EXPECT_EQ(QColor(button.pixel(3, button.height() / 2)).rgb(), Colors::secondary.rgb());
}

TEST_F(StalledBackendStartup, WithACachedProfileHomeOpensWithTheOfflineNotice)
{
    keepSession(3600);
    QElapsedTimer clock;
    clock.start();
    AuthWrapper *gate = startLikeTheHost();
    ASSERT_NE(gate, nullptr);
    // The profile of this user, cached an hour ago.
    const QDateTime cachedAt = QDateTime::currentDateTime().addSecs(-3600);
    ProfileCacheService::setClock([cachedAt] { return cachedAt; });
    const QVariantMap row{{QStringLiteral("user_id"), m_userId},
                          {QStringLiteral("user_name"), QStringLiteral("Cached Name")},
                          {QStringLiteral("role"), QStringLiteral("student")},
                          {QStringLiteral("student_id"), QStringLiteral("S-1")},
                          {QStringLiteral("email"), QStringLiteral("kept@school.test")},
                          {QStringLiteral("exams_uploaded"), 0}};
    QCoro::waitFor(ProfileCacheService::cacheProfile(row, m_userId));
    ProfileCacheService::setClock({});

    ASSERT_TRUE(waitUntil(
        [gate] {
            return gate->view() == AuthWrapper::View::Home ||
                   gate->view() == AuthWrapper::View::LoadFailed;
        },
        20000));
    EXPECT_EQ(gate->view(), AuthWrapper::View::Home);
    EXPECT_GE(clock.elapsed(), 9500);
    EXPECT_LT(clock.elapsed(), 16000);
    EXPECT_EQ(currentUserStats().userName, QStringLiteral("Cached Name"));
    Navigator *navigator = appRoot()->navigator();
    ASSERT_TRUE(navigator->isDialogOpen());
    auto *age = navigator->currentWidget()->findChild<QLabel *>(QStringLiteral("profileAge"));
    ASSERT_NE(age, nullptr);
    EXPECT_EQ(age->text(), QStringLiteral("Profile age: 1h"));
}

} // namespace
