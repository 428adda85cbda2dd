#pragma once

// The application's writes against the local server through the fault-injecting proxy: a
// teacher and a student signed in through the proxy, each with a store folder of their own,
// and what the server stored read straight from the database.

#include "../class_services/record_samples.h"
#include "../supabase_service/local_user.h"
#include "backend_test_env.h"
#include "fault_proxy.h"

#include "constants/user_stats.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace NetworkWrites {

using namespace Qt::Literals::StringLiterals;

inline const QString kPassword = u"Secret-pass-123"_s;

inline QString uniqueKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
}

// An exam of one objective question and an essay part under key, to be uploaded; it starts in
// 2099 unless the test moves it.
inline Exam uploadable(const QString &key)
{
    Exam exam = Samples::exam();
    exam.id.reset();
    exam.accessKey = key;
    exam.startDate = DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
    return exam;
}

// Texts in failure messages as texts, not as lists of code units.
inline std::string text(const QString &value)
{
    return value.toStdString();
}

class Fixture : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        FaultPlan plan = m_plan;
        plan.faultShare = 0.0;
        m_proxy = std::make_unique<FaultProxy>(m_env.url, plan);
        ASSERT_TRUE(m_proxy->start());
    }

    void TearDown() override
    {
        setAppBackendClient(nullptr);
        setCurrentUserStats(UserStats{});
        m_user.reset();
        m_client.reset();
        if (m_proxy) {
            m_proxy->stop();
        }
    }

public:
    PgAdmin &pg() { return *m_pg; }

    // Signs in a new account of role through the proxy, as the application's client, with a
    // store folder of its own.
    void signIn(const QString &role)
    {
        m_user.reset();
        m_client = signInNewAccount(role, kPassword, &m_userId, m_proxy->url());
        ASSERT_TRUE(m_client);
        setAppBackendClient(m_client.get());
        m_user = std::make_unique<LocalUser>(m_userId);
        UserStats stats;
        stats.studentId = u"S-1"_s;
        stats.email = u"someone@example.org"_s;
        setCurrentUserStats(stats);
    }

    // An exam of one objective question and an essay part, published under key by a teacher of
    // its own (without the proxy) and begun a minute ago; its server id.
    QString publishedExam(const QString &key)
    {
        const Exam exam = uploadable(key);
        QString teacherId;
        auto teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId);
        BackendClient *before = appBackendClient();
        setAppBackendClient(teacher.get());
        {
            LocalUser local(teacherId);
            const auto uploaded = QCoro::waitFor(uploadExam(exam));
            EXPECT_TRUE(uploaded.success) << text(uploaded.message);
        }
        setAppBackendClient(before);
        const QString id =
            m_pg->scalar(u"select id from public.exams where access_key = $1"_s, {key});
        m_pg->exec(u"update public.exams set start_date = now() - interval '1 minute' "
                   "where id = $1"_s,
                   {id});
        return id;
    }

    // The student's finished attempt of the exam, begun now (each attempt its own).
    static TakenExam finishedAttempt(const QString &examId)
    {
        TakenExam attempt = Samples::takenExam();
        attempt.examId = examId;
        attempt.daytaken = DateTime::now().toLocal();
        attempt.submittedAt = DateTime::now().toLocal();
        return attempt;
    }

    QString count(const QString &sql, const QStringList &params = {})
    {
        return m_pg->scalar(u"select count(*) from "_s + sql, params);
    }

    FaultPlan m_plan;
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<HttpBackendClient> m_client;
    QString m_userId;
    std::unique_ptr<LocalUser> m_user;
};

} // namespace NetworkWrites
