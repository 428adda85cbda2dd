// Retrieving an exam by its access key and password once the exam has started: the right key and
// password are told that it has started (without the exam); anything else keeps the answer that
// gives nothing away.

#include "../upload_retrieval/pages_backend_fixture.h"

#include "controls/retrieval_form.h"
#include "lists/retrieve_exam_page.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoExam = u"❌ Unexpected error: No exam found for the provided credentials."_s;
const QString kStarted = u"❌ This exam has already started; it can no longer be downloaded."_s;

struct StartedRow
{
    const char *name;
    bool started;
    bool revoked;
    bool rightKey;
    bool rightPassword;
    QString shown; // empty: downloaded
};

class StartedExamRetrieval : public PagesBackend, public ::testing::WithParamInterface<StartedRow>
{};

TEST_P(StartedExamRetrieval, SaysWhatTheServerMayTell)
{
    const StartedRow &row = GetParam();
    const AccessCredentials published = publishExam();
    m_pg->exec(u"update public.exams set start_date = now() + $2::interval, revoked = $3::boolean "
               "where access_key = $1"_s,
               {published.accessKey, row.started ? u"-1 minute"_s : u"1 day"_s,
                row.revoked ? u"true"_s : u"false"_s});
    becomeUser(u"student"_s);
    auto *page = push(new RetrieveExamPage);
    Store *downloaded = store<Exam>(UserStore::DownloadedExams);
    retrieve(page, page->form(), row.rightKey ? published.accessKey : u"NOSUCHKEY"_s,
             row.rightPassword ? published.accessPassword : u"wrongPass1"_s);
    if (row.shown.isEmpty()) {
        EXPECT_EQ(m_snacks.messages(), QStringList{u"✅ Exam downloaded successfully"_s});
        EXPECT_EQ(downloaded->size(), 1);
        return;
    }
    EXPECT_EQ(m_snacks.messages(), QStringList{row.shown});
    EXPECT_EQ(m_navigator.currentWidget(), page) << "the page stays for another try";
    EXPECT_TRUE(downloaded->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Retrieval, StartedExamRetrieval,
    ::testing::Values(StartedRow{"StartedRightKeyAndPassword", true, false, true, true, kStarted},
                      StartedRow{"StartedWrongPassword", true, false, true, false, kNoExam},
                      StartedRow{"StartedWrongKey", true, false, false, true, kNoExam},
                      StartedRow{"StartedAndRevoked", true, true, true, true, kNoExam},
                      StartedRow{"NotStartedRightKeyAndPassword", false, false, true, true, {}},
                      StartedRow{"NotStartedWrongPassword", false, false, true, false, kNoExam}),
    [](const ::testing::TestParamInfo<StartedRow> &info) { return std::string(info.param.name); });

} // namespace
