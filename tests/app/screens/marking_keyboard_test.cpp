// The marking pages used by the keyboard alone: every stop that is no text field shows the
// focus ring, the choices of the submissions list and the slider of a mark among them.
#include "../marking/marking_support.h"
#include "focus_ring_checks.h"
#include "ui_test_support.h"

#include "lists/view_submissions_page.h"
#include "marking/mark_essay.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

using namespace Qt::Literals::StringLiterals;

namespace {

class MarkingKeyboard : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        setAppBackendClient(&m_backend);
        m_navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_navigator.get()));
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    const AppliedTheme m_theme;
    FakeBackendClient m_backend;
};

// Each control shows a whole ring while it holds the focus given by Tab: the slider of a mark,
// and the choices of the submissions list (Filter, Sort by and Rows per page).
TEST_F(MarkingKeyboard, TheChoicesAndTheScoreSliderShowTheFocusRing)
{
    auto *submissions = push(new ViewSubmissionsPage(u"exam-1"_s, u"Biology"_s));
    auto *mark = push(
        new MarkEssay(unmarked({answeredQuestion(essayQuestion(u"Q"_s, 10), doc(u"An answer"_s))}),
                      0, u"student-1"_s, u"exam-1"_s));
    auto *slider = mark->findChild<QSlider *>(u"scoreSlider"_s);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(ringSidesMissing(slider, mark->findChild<QLineEdit *>(u"scoreField"_s))
                  .join(u',')
                  .toStdString(),
              "");

    m_navigator->removeRoute(mark);
    settle();
    QWidget *search = submissions->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    for (const char *name : {"filter", "sort", "rowsPerPage"}) {
        SCOPED_TRACE(name);
        auto *choice = submissions->findChild<QComboBox *>(QString::fromLatin1(name));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(ringSidesMissing(choice, search).join(u',').toStdString(), "");
    }
}

} // namespace
