// A 10 MB submission over a 1 Mbit/s link (over a minute on the way): it arrives, once, the
// student is told it is done, and its progress is told as it goes.

#include "slow_link.h"

namespace {

using namespace NetworkWrites;

TEST_F(SlowLink, ATenMegabyteSubmissionArrives)
{
    const QString key = uniqueKey();
    Exam exam = examWithLargePicture(key);
    QString teacherId;
    auto teacher = signInNewAccount(u"teacher"_s, kPassword, &teacherId);
    setAppBackendClient(teacher.get());
    {
        LocalUser local(teacherId);
        const auto uploaded = QCoro::waitFor(uploadExam(exam));
        ASSERT_TRUE(uploaded.success) << text(uploaded.message);
    }
    const QString examId =
        m_pg->scalar(u"select id from public.exams where access_key = $1"_s, {key});
    m_pg->exec(u"update public.exams set start_date = now() - interval '1 minute' where id = $1"_s,
               {examId});
    exam.id = examId;

    signIn(u"student"_s);
    TakenExam attempt = finishedAttempt(examId);
    Answer answer;
    answer.question = exam.questions.first();
    answer.useranswer = u"A"_s;
    answer.isanswered = true;
    attempt.answers = {answer};
    attempt.essayAnswers.reset();
    const auto sent = QCoro::waitFor(submitTakenExam(attempt));
    EXPECT_TRUE(sent.success) << text(sent.message) << "\n" << text(m_proxy->describe());
    EXPECT_EQ(sent.message, u"Submission successful"_s);
    EXPECT_EQ(count(u"public.submissions where exam_id = $1"_s, {examId}), u"1"_s);
    expectProgressToTheEnd(reportsOf(examId), 10'000'000);
}

} // namespace
