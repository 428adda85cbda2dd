#pragma once

#include "constants/store_names.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "db_services/app_local_store.h"
#include "db_services/store_key.h"
#include "db_services/store_notices.h"
#include "db_services/user_profile.h"

#include "class_services/record_adapters.h"
#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A credential store that answers on a later turn of the event loop, as the desktop's does.
class SlowCredentialStore final : public CredentialStore
{
public:
    explicit SlowCredentialStore(std::shared_ptr<FakeCredentialStore> inner)
        : m_inner(std::move(inner))
    {}

    QCoro::Task<ReadResult> read(QString service, QString account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await m_inner->read(service, account);
    }
    QCoro::Task<QString> write(QString service, QString account, QByteArray data) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await m_inner->write(service, account, data);
    }
    QCoro::Task<QString> remove(QString service, QString account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return co_await m_inner->remove(service, account);
    }

private:
    std::shared_ptr<FakeCredentialStore> m_inner;
};

// Every case gets a fresh store folder, a fresh record store over it, an empty credential store
// and a clock the test steps.
class UserStoresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_dir = m_tmp.filePath(QStringLiteral("Documents/.secure_data"));
        resetHiddenstorepathForTests();
        ASSERT_TRUE(setHiddenstorepath(m_dir));
        ASSERT_TRUE(QDir().mkpath(m_dir));
        setCurrentUserStats(UserStats{});
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), m_credentials);
        m_nowUs = DateTime::fromLocal(2025, 3, 5, 9, 0)->usecsSinceEpoch();
        DateTime::setClockForTesting([this] { return m_nowUs; });
        startRun();
    }

    void TearDown() override
    {
        setAppLocalStore(nullptr);
        m_local.reset();
        ServiceRegistry::instance().remove(QString::fromLatin1(CredentialStore::serviceName));
        DateTime::setClockForTesting({});
        resetStoreKeyForTests();
        resetHiddenstorepathForTests();
        setCurrentUserStats(UserStats{});
        StoreNotices::instance().clear();
    }

    // A new run of the application over the same folder: the old record store writes what it
    // has queued and closes; nothing from memory carries over.
    void startRun()
    {
        setAppLocalStore(nullptr);
        m_local.reset();
        resetStoreKeyForTests();
        m_local = std::make_unique<LocalStore>(m_dir);
        ASSERT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        setAppLocalStore(m_local.get());
    }

    OpenBoxesResult signIn(const QString &userId, std::optional<QVariantMap> row = std::nullopt)
    {
        return QCoro::waitFor(setProfile(std::move(row), userId));
    }

    DateTime now() const { return DateTime::fromUSecsSinceEpoch(m_nowUs, false); }
    void setNow(const DateTime &t) { m_nowUs = t.usecsSinceEpoch(); }

    QString path(const QString &file) const { return QDir(m_dir).filePath(file); }

    static QByteArray readFile(const QString &filePath)
    {
        QFile file(filePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_tmp;
    QString m_dir;
    std::unique_ptr<LocalStore> m_local;
    std::shared_ptr<FakeCredentialStore> m_credentials = std::make_shared<FakeCredentialStore>();
    qint64 m_nowUs = 0;
};

inline Exam sampleExam(const QString &name, qint64 duration = 60)
{
    Exam exam;
    exam.name = name;
    exam.duration = duration;
    exam.createdAt = *DateTime::fromLocal(2025, 3, 1, 8, 0);
    exam.startDate = *DateTime::fromUtc(2025, 3, 5, 9, 0);
    exam.latestTime = *DateTime::fromUtc(2025, 3, 5, 10, 0);
    exam.objResult = *DateTime::fromUtc(2025, 3, 6, 9, 0);
    exam.pin = QStringLiteral("1234");
    return exam;
}

inline TakenExam sampleAttempt(const QString &examId, const QString &name)
{
    TakenExam attempt;
    attempt.examName = name;
    attempt.examId = examId;
    attempt.studentId = QStringLiteral("S-17");
    attempt.studentName = QStringLiteral("Ada Obi");
    attempt.score = 3;
    attempt.daytaken = *DateTime::fromLocal(2025, 3, 5, 8, 0);
    attempt.objResult = *DateTime::fromLocal(2025, 3, 6, 8, 0);
    return attempt;
}
