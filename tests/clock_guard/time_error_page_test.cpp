#include "clock_test_support.h"

#include "controls/snack_bar_helper.h"
#include "large_screens/time_error_page.h"
#include "routes.h"
#include "services/time_integrity_guard.h"

#include "ui/navigator.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const DateTime trusted = *DateTime::fromUtc(2026, 12, 14, 9, 0, 0);

// A wrong device clock (an hour ahead) with the error page opened over a home screen.
class TimeErrorPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TimeIntegrityGuard::resetForTesting();
        TimeIntegrityGuard::setMonotonicClockForTesting([this] { return m_monotonic; });
        DateTime::setClockForTesting([this] { return m_device; });
        SnackBarHelper::setPresenter([this](QWidget *, const SnackBarRequest &request) {
            m_snacks.append(request.message);
        });
        setFetch(trusted);
        QString error;
        ASSERT_TRUE(QCoro::waitFor(captureVoid(TimeIntegrityGuard::init(), &error)));

        m_navigator.setRoutes(appRoutes());
        m_navigator.resize(800, 600);
        m_navigator.show();
        m_home = new QWidget;
        m_navigator.setRoot(m_home);
        m_device = trusted.addSecs(3600).usecsSinceEpoch();
        TimeIntegrityGuard::checkAndRedirect(m_home);
        m_page = qobject_cast<TimeErrorPage *>(m_navigator.currentWidget());
        ASSERT_NE(m_page, nullptr);
    }

    void TearDown() override
    {
        TimeIntegrityGuard::resetForTesting();
        DateTime::setClockForTesting({});
        SnackBarHelper::setPresenter({});
    }

    // The next fetches give time after 30 ms (or throw when time is none).
    void setFetch(std::optional<DateTime> time)
    {
        TimeIntegrityGuard::setFetchForTesting([this, time] {
            ++m_fetches;
            return delayedSource(30ms, time,
                                 QStringLiteral("Failed to fetch time from all "
                                                "sources after 3 attempts: offline"));
        });
    }

    // Clicks "Done" and waits until the re-check has ended.
    void clickDoneAndWait()
    {
        QPointer<TimeErrorPage> page(m_page);
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->isBusy());
        EXPECT_FALSE(page->doneButton()->isEnabled());
        EXPECT_TRUE(page->doneButton()->text().isEmpty()); // the spinner in place of the label
        for (int i = 0; i < 200 && page && page->isBusy(); ++i) {
            spin(10);
        }
    }

    Navigator m_navigator;
    QWidget *m_home = nullptr;
    QPointer<TimeErrorPage> m_page;
    QStringList m_snacks;
    int m_fetches = 0;
    qint64 m_monotonic = 1'000'000;
    qint64 m_device = trusted.usecsSinceEpoch();
};

TEST_F(TimeErrorPageTest, DoneWhileTheClockIsStillWrongKeepsThePage)
{
    clickDoneAndWait();

    ASSERT_TRUE(m_page);
    EXPECT_EQ(m_fetches, 2);
    EXPECT_FALSE(m_page->isBusy());
    EXPECT_FALSE(m_page->clockValid());
    EXPECT_TRUE(m_page->doneButton()->isEnabled());
    EXPECT_EQ(m_page->doneButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
    EXPECT_EQ(m_snacks, QStringList{QStringLiteral("Date or Time is not correct")});
}

TEST_F(TimeErrorPageTest, DoneAfterTheClockWasCorrectedClosesThePage)
{
    clickDoneAndWait();
    ASSERT_TRUE(m_page);

    m_device = trusted.usecsSinceEpoch(); // the user puts the clock right
    clickDoneAndWait();

    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_EQ(m_navigator.currentWidget(), m_home);
    EXPECT_EQ(m_snacks.size(), 1); // only from the first try
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m_page); // its route was closed and the widget deleted
}

TEST_F(TimeErrorPageTest, FailedRefetchReturnsToIdle)
{
    setFetch(std::nullopt);
    clickDoneAndWait();

    ASSERT_TRUE(m_page);
    EXPECT_FALSE(m_page->isBusy());
    EXPECT_TRUE(m_page->doneButton()->isEnabled());
    EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
    ASSERT_EQ(m_snacks.size(), 1);
    EXPECT_NE(m_snacks.front(), QStringLiteral("Date or Time is not correct"));

    // Without a fresh fetch the old trusted time still decides: a corrected clock passes.
    m_device = trusted.usecsSinceEpoch();
    clickDoneAndWait();
    EXPECT_EQ(m_navigator.depth(), 1);
}

} // namespace
