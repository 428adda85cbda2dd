// The teacher's confirmations that remove something, answered by the keyboard: each opens with the
// focus on the button that loses nothing, so that an Enter pressed at once (meant for the menu
// that opened it, or out of habit) removes nothing.
#include "lists_fixture.h"
#include "ui_test_support.h"

#include "lists/list_toolkit.h"
#include "lists/mytests.h"
#include "lists/recycle_bin_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QToolButton>

#include <functional>

namespace {

class Confirmations : public ListsTest
{
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        m_navigator.resize(1200, 800);
        m_navigator.show();
        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }

    // Runs the menu entry of the exam's tile on My Exams.
    void myExamsMenu(const QString &name, const QString &entry)
    {
        auto *page = push(new Mytests(clock(), m_timers.factory()));
        ASSERT_TRUE(
            processUntil([page, &name] { return page->scaffold()->visibleKeys().contains(name); }));
        const qsizetype index = page->scaffold()->visibleKeys().indexOf(name);
        ListTile *tile = page->scaffold()->tile(int(index));
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(tile->triggerMenu(entry));
        QCoreApplication::processEvents();
    }

    // Enter presses the focused button, as in the application.
    const AppliedTheme m_theme;
};

TEST_F(Confirmations, EachOpensOnTheButtonThatLosesNothing)
{
    Exam mixed = exam(u"Mixed"_s, 3);
    mixed.essay = Essay{u"Part B"_s, {EssayQuestion{}}, 20, {}};
    mixed.hasEssay = true;
    struct Case
    {
        const char *what;
        std::function<void()> ask;
        QString safe;
        // What the store holds, unchanged.
        std::function<void()> expectKept;
    };
    const Case cases[] = {
        {"removing an exam's essay",
         [&] {
             putExam(mixed);
             myExamsMenu(u"Mixed"_s, u"Remove essay"_s);
         },
         u"No"_s,
         [&] {
             EXPECT_EQ(exams().get(u"Mixed"_s), mixed);
         }},
        {"deleting an exam",
         [&] {
             putExam(mixed);
             myExamsMenu(u"Mixed"_s, u"Delete"_s);
         },
         u"No"_s,
         [&] {
             EXPECT_EQ(exams().get(u"Mixed"_s), mixed);
             EXPECT_FALSE(examBin().get(u"Mixed"_s).has_value());
         }},
        {"restoring an exam over one of its name",
         [&] {
             putExam(mixed);
             Exam binned = mixed;
             binned.duration = 90;
             m_user.put(UserStore::RecycleExamBin, binned.name,
                        RecycledExam{binned, binned.name, m_now});
             auto *bin = push(new RecycleBinPage);
             auto *restore = qobject_cast<QToolButton *>(
                 bin->examSection()->cardButton(u"Mixed"_s, u"Restore"_s));
             ASSERT_NE(restore, nullptr);
             restore->click();
             QCoreApplication::processEvents();
         },
         u"Cancel"_s,
         [&] {
             EXPECT_EQ(exams().get(u"Mixed"_s), mixed);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.ask();
        ASSERT_NE(dialog(), nullptr);
        auto *focus = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(dialog()->isAncestorOf(focus));
        EXPECT_EQ(focus->text(), c.safe);
        QTest::keyClick(focus, Qt::Key_Return);
        ASSERT_TRUE(processUntil([this] { return dialog() == nullptr; }));
        QCoreApplication::processEvents();
        c.expectKept();
        m_navigator.popUntil(u"/"_s);
        QCoreApplication::processEvents();
    }
}

} // namespace
