#pragma once

// A school's slow link: 1 Mbit/s each way between the application and the local server, and
// an exam whose one picture makes every request that carries it about 10 MB.

#include "network_fixture.h"

#include "supabase_service/send_progress.h"

#include <QList>

#include <utility>

namespace NetworkWrites {

// 1 Mbit/s.
inline constexpr qint64 kSlowLinkBytesPerSecond = 125'000;

// An exam of one question whose picture is 7.5 MB: 10 MB in base64, as its rows carry it.
inline Exam examWithLargePicture(const QString &key)
{
    Exam exam = Samples::exam();
    exam.id.reset();
    exam.accessKey = key;
    exam.startDate = DateTime::fromLocal(2099, 1, 1, 9, 0, 0).value();
    exam.questions = {Samples::question()};
    exam.questions.first().image = QByteArray(7'500'000, 'p');
    exam.hasEssay = false;
    exam.essay.reset();
    return exam;
}

class SlowLink : public Fixture
{
protected:
    void SetUp() override
    {
        m_plan.bytesPerSecond = kSlowLinkBytesPerSecond;
        Fixture::SetUp();
        QObject::connect(&SendProgress::instance(), &SendProgress::progressed, &m_context,
                         [this](const QString &item, qint64 sent, qint64 total) {
                             m_reports.append({item, {sent, total}});
                         });
    }

    // The reports of item's send, in order: sent and total bytes.
    QList<std::pair<qint64, qint64>> reportsOf(const QString &item) const
    {
        QList<std::pair<qint64, qint64>> reports;
        for (const auto &[reported, progress] : m_reports) {
            if (reported == item) {
                reports.append(progress);
            }
        }
        return reports;
    }

    // The reports go from little to the whole body of at least minimum bytes, never back.
    static void expectProgressToTheEnd(const QList<std::pair<qint64, qint64>> &reports,
                                       qint64 minimum)
    {
        ASSERT_GE(reports.size(), 10) << "a long send tells its progress as it goes";
        const qint64 total = reports.last().second;
        EXPECT_GE(total, minimum);
        EXPECT_EQ(reports.last().first, total) << "the whole body went out";
        EXPECT_LT(reports.first().first, total / 2);
        for (qsizetype i = 1; i < reports.size(); ++i) {
            EXPECT_GE(reports[i].first, reports[i - 1].first);
        }
    }

    QObject m_context;
    QList<std::pair<QString, std::pair<qint64, qint64>>> m_reports;
};

} // namespace NetworkWrites
