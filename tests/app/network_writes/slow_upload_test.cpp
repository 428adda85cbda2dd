// A 10 MB exam uploaded over a 1 Mbit/s link (over a minute on the way): it arrives, once, the
// teacher is told it is done, and its progress is told as it goes.

#include "slow_link.h"

namespace {

using namespace NetworkWrites;

TEST_F(SlowLink, ATenMegabyteExamUploadArrives)
{
    signIn(u"teacher"_s);
    const QString key = uniqueKey();
    const auto uploaded = QCoro::waitFor(uploadExam(examWithLargePicture(key)));
    EXPECT_TRUE(uploaded.success) << text(uploaded.message) << "\n" << text(m_proxy->describe());
    EXPECT_EQ(uploaded.message, u"Exam uploaded successfully"_s);
    EXPECT_EQ(count(u"public.exams where access_key = $1"_s, {key}), u"1"_s);
    expectProgressToTheEnd(reportsOf(key), 10'000'000);
}

} // namespace
