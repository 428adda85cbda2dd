// A class of 40 takes one exam over a bad network: about 30% of connections are refused, reset
// in the request or the answer, stalled past the time limit, answered 503 or trickled. Every
// attempt must arrive exactly once, hold exactly the student's answers and be scored by the key;
// the students' records must carry the server's score and nothing may stay pending.

#include "class_room.h"

#include "backend_test_env.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString joined(const QStringList &problems)
{
    return problems.join(QStringLiteral("\n"));
}

class ClassSimulation : public LocalBackendTest
{};

TEST_F(ClassSimulation, EveryAttemptArrivesExactlyOnceOverABadNetwork)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ClassSettings settings;
    settings.students = 40;
    settings.faultShare = 0.3;
    settings.timeLimit = 3000ms;
    settings.retrievalWindow = 15s;
    settings.backendUrl = m_env.url;
    settings.anonKey = m_env.anonKey;
    settings.pgConninfo = m_env.pgConninfo;
    settings.studentProgram = QStringLiteral(TUNDRO_CLASS_STUDENT_PROGRAM);
    settings.workDir = work.path();

    QElapsedTimer clock;
    clock.start();
    ClassRoom room(settings);
    const QStringList setUp = room.setUp();
    ASSERT_TRUE(setUp.isEmpty()) << joined(setUp).toStdString();

    const QStringList started = room.retrieveAndStart();
    ASSERT_TRUE(started.isEmpty()) << joined(started).toStdString();

    const QStringList answered = room.answer();
    ASSERT_TRUE(answered.isEmpty()) << joined(answered).toStdString();

    const QStringList timeUp = room.timeUp();
    EXPECT_TRUE(timeUp.isEmpty()) << joined(timeUp).toStdString();

    room.heal();
    int rounds = 0;
    const QStringList retried = room.retryPending(2, &rounds);
    EXPECT_TRUE(retried.isEmpty()) << joined(retried).toStdString();

    const QStringList checked = room.finalChecks();
    EXPECT_TRUE(checked.isEmpty()) << joined(checked).toStdString();

    const QStringList exported = room.teacherExports();
    EXPECT_TRUE(exported.isEmpty()) << joined(exported).toStdString();

    const QStringList faults = room.everyFaultSeen();
    EXPECT_TRUE(faults.isEmpty()) << joined(faults).toStdString();

    const QStringList ended = room.quit();
    EXPECT_TRUE(ended.isEmpty()) << joined(ended).toStdString();

    // About 30% of what went over the network until it healed was faulted.
    const double share =
        double(room.faultedBeforeHealing) / double(std::max(1, room.exchangesBeforeHealing));
    EXPECT_GT(share, 0.10);
    EXPECT_LT(share, 0.45);
    std::printf("class of %d: %lld ms in all; %d sends failed at the time-up, %d retry round(s); "
                "the network faulted %d of %d connections and requests before it healed\n",
                settings.students, qint64(clock.elapsed()), room.failedAtTimeUp, rounds,
                room.faultedBeforeHealing, room.exchangesBeforeHealing);
}

} // namespace
