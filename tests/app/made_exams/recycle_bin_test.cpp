/*
 * Checks the recycle bin page, which shows deleted exams and assignments in two sections and can
 * restore, delete or purge them. Entries are put straight into the bins of the fixture's user with
 * a chosen deletion time, or get there by deleting through the services. The page is then driven
 * by the buttons on its cards and bar. Its sections follow the stores through the event loop, so
 * tests wait with processUntil for cards to come or go before they read the stores.
 */
#include "lists_fixture.h"

#include "controls/custom_search_bar.h"
#include "lists/list_toolkit.h"
#include "lists/recycle_bin_page.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

class RecycleBinTest : public ListsTest
{
protected:
    RecycleBinPage *open()
    {
        auto *page = push(new RecycleBinPage);
        m_page = page;
        return page;
    }

    // An entry put straight into its bin, deleted at the given time.
    void binExam(const Exam &made, const DateTime &deletedAt)
    {
        // The name serves as the bin's key, as the exam's own name and as the key to restore to,
        // which is how a deletion from My Exams leaves it.
        m_user.put(UserStore::RecycleExamBin, made.name, RecycledExam{made, made.name, deletedAt});
    }
    void binAssignment(const QString &name, const DateTime &deletedAt)
    {
        Assignment assignment;
        assignment.name = name;
        assignment.type = u"essay"_s;
        // The list is set although it is empty, so that the assignment has the part that goes with
        // its type.
        assignment.essayQuestions = QList<AssignmentQuestion>{};
        m_user.put(UserStore::RecycleAssignmentBin, name,
                   RecycledAssignment{assignment, name, deletedAt});
    }

    QStringList examCards() const { return m_page->examSection()->cardNames(); }
    QStringList assignmentCards() const { return m_page->assignmentSection()->cardNames(); }
    void pressCard(RecycleBinSection *section, const QString &key, const QString &tooltip)
    {
        // Null when the card or its button is missing, and also when the button is not a
        // QToolButton; the message names the card and the tooltip to tell which press failed.
        auto *button = qobject_cast<QToolButton *>(section->cardButton(key, tooltip));
        ASSERT_NE(button, nullptr) << key.toStdString() << " " << tooltip.toStdString();
        button->click();
        QCoreApplication::processEvents();
    }

    QPointer<RecycleBinPage> m_page;
};

TEST_F(RecycleBinTest, SectionsFollowChangesMadeElsewhere)
{
    RecycleBinPage *page = open();
    EXPECT_EQ(page->topBar()->title(), u"RECYCLE BIN"_s);
    EXPECT_NE(page->topBar()->action(u"Empty items older than 30 days"_s), nullptr);
    EXPECT_EQ(page->examSection()->lineText(), u"No exams in recycle bin."_s);
    EXPECT_EQ(page->assignmentSection()->lineText(), u"No assignments in recycle bin."_s);

    // My Exams and My Assignments delete while the bin is shown.
    putExam(exam(u"Algebra"_s));
    Assignment essay;
    essay.name = u"Essay 1"_s;
    essay.type = u"essay"_s;
    essay.essayQuestions = QList<AssignmentQuestion>{};
    m_user.put(UserStore::Assignments, essay.name, essay);
    // The deletions are started and not waited for here; the processUntil below runs them to their
    // end and lets the open page pick up the changes.
    DbExamService().deleteKey(u"Algebra"_s);
    DbAssignmentService().deleteKey(u"Essay 1"_s);
    ASSERT_TRUE(processUntil([this] {
        return examCards() == QStringList{u"Algebra"_s} &&
               assignmentCards() == QStringList{u"Essay 1"_s};
    }));
    // The line stands in for the cards, so it must be empty as soon as there is a card.
    EXPECT_EQ(page->examSection()->lineText(), QString());

    // The purge at sign-in, or another service, empties them again.
    m_now = m_now.addSecs(31 * 24 * 3600);
    RecycleBinManager::cleanupOld();
    ASSERT_TRUE(
        processUntil([this] { return examCards().isEmpty() && assignmentCards().isEmpty(); }));
    EXPECT_EQ(page->assignmentSection()->lineText(), u"No assignments in recycle bin."_s);
}

TEST_F(RecycleBinTest, SearchByNameOrDeletionDay)
{
    // The times are given as local time because the search compares with the day and time as the
    // user sees them; the year, month and day alone would not tell a shift in hours.
    binExam(exam(u"Algebra"_s), DateTime::fromLocal(2025, 3, 4, 16, 5).value());
    binExam(exam(u"Biology"_s), DateTime::fromLocal(2025, 3, 5, 8, 30).value());
    binAssignment(u"Essay 1"_s, DateTime::fromLocal(2025, 3, 4, 10, 0).value());
    RecycleBinPage *page = open();
    EXPECT_EQ(examCards(), (QStringList{u"Algebra"_s, u"Biology"_s}));

    page->searchBar()->lineEdit()->setText(u"2025-03-05"_s);
    EXPECT_EQ(examCards(), QStringList{u"Biology"_s});
    // One search box serves both sections: the assignment was deleted on March 4, so its section
    // reports no match while the exams show one.
    EXPECT_EQ(page->assignmentSection()->lineText(), u"No assignments found for \"2025-03-05\""_s);

    page->searchBar()->lineEdit()->setText(u"2025-03-04 16:05"_s);
    // The text may go down to the minute: 16:05 in 24-hour form finds the entry made with hour 16
    // and minute 5.
    EXPECT_EQ(examCards(), QStringList{u"Algebra"_s});
    page->searchBar()->lineEdit()->setText(u"ESSAY"_s);
    // Upper case finds "Essay 1", so case does not matter in the search by name.
    EXPECT_EQ(assignmentCards(), QStringList{u"Essay 1"_s});
    EXPECT_EQ(page->examSection()->lineText(), u"No exams found for \"ESSAY\""_s);
}

TEST_F(RecycleBinTest, RestoreToAFreeNameKeepsTheUploadedExamWhole)
{
    Exam uploaded = exam(u"Algebra"_s);
    // These values are set so that the comparison of whole exams at the end fails if the way
    // through the bin loses one of them.
    uploaded.id = u"exam-7"_s;
    uploaded.accessKey = u"K3yK3yK3"_s;
    uploaded.accessPassword = u"Pa55w0rdPa"_s;
    binExam(uploaded, m_now);
    RecycleBinPage *page = open();
    pressCard(page->examSection(), u"Algebra"_s, u"Restore"_s);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(processUntil([this] { return examCards().isEmpty(); }));
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam restored"_s);
    // The bar is shown without asking to replace one that is already up.
    EXPECT_FALSE(m_snacks.bars().last().replaceCurrent);
    EXPECT_EQ(exams().get(u"Algebra"_s), uploaded);

    // An entry that left the bin meanwhile.
    m_snacks.clear();
    // No card is left to press, so the page's method is called directly with a key the bin no
    // longer holds. It must report the failure and not end silently.
    page->restoreExam(u"Algebra"_s);
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Restore failed"_s});
}

struct TakenNameCase
{
    const char *name;
    const char *choice;   // the button pressed; none: the dialog is dismissed
    const char *restored; // the key the binned exam comes back under; none: nothing changes
};

class RecycleBinTakenName : public RecycleBinTest,
                            public ::testing::WithParamInterface<TakenNameCase>
{};

TEST_P(RecycleBinTakenName, AsksBeforeOverwriting)
{
    const TakenNameCase &c = GetParam();
    Exam binned = exam(u"Algebra"_s);
    // Both exams are named Algebra; the duration of 30 tells the binned one from the one made
    // since.
    binned.duration = 30;
    binExam(binned, m_now);
    const Exam madeSince = exam(u"Algebra"_s);
    putExam(madeSince);
    // With the first numbered name taken as well, "Keep both" has to go on to "Algebra (3)".
    putExam(exam(u"Algebra (2)"_s));
    RecycleBinPage *page = open();

    pressCard(page->examSection(), u"Algebra"_s, u"Restore"_s);
    ASSERT_NE(dialog(), nullptr);
    QStringList buttons;
    for (QAbstractButton *button : dialog()->findChildren<QAbstractButton *>()) {
        buttons << button->text();
    }
    EXPECT_EQ(buttons, (QStringList{u"Replace"_s, u"Keep both"_s, u"Cancel"_s}));
    if (c.choice) {
        ASSERT_TRUE(pressInDialog(QString::fromUtf8(c.choice)));
    } else {
        tryToDismiss();
        ASSERT_TRUE(processUntil([this] { return dialog() == nullptr; }));
    }

    if (!c.restored) {
        // Nothing is expected to change, so there is no condition to wait for. One run of the
        // event loop gives a restore that was started by mistake the chance to show.
        QCoreApplication::processEvents();
        EXPECT_EQ(examCards(), QStringList{u"Algebra"_s});
        EXPECT_EQ(exams().get(u"Algebra"_s), madeSince);
        EXPECT_TRUE(m_snacks.messages().isEmpty());
        return;
    }
    ASSERT_TRUE(processUntil([this] { return examCards().isEmpty(); }));
    EXPECT_EQ(m_snacks.lastMessage(), u"Exam restored"_s);
    const QString key = QString::fromUtf8(c.restored);
    Exam expected = binned;
    // The name inside the exam has to follow the key, so the copy kept as "Algebra (3)" is renamed
    // too and not just stored under another key.
    expected.name = key;
    EXPECT_EQ(exams().get(key), expected);
    // After "Replace" this key holds the restored exam, so the newer one can be looked for just
    // when the restored one got a name of its own.
    if (key != u"Algebra") {
        EXPECT_EQ(exams().get(u"Algebra"_s), madeSince);
    }
}

// "Cancel" and a dismissal have to end alike: the entry stays in the bin, the store is unchanged
// and no message appears.
INSTANTIATE_TEST_SUITE_P(Table, RecycleBinTakenName,
                         ::testing::Values(TakenNameCase{"Replace", "Replace", "Algebra"},
                                           TakenNameCase{"KeepBoth", "Keep both", "Algebra (3)"},
                                           TakenNameCase{"Cancel", "Cancel", nullptr},
                                           TakenNameCase{"Dismissed", nullptr, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecycleBinTest, AssignmentBinAsksTooAndKeepsBoth)
{
    binAssignment(u"Essay 1"_s, m_now);
    Assignment madeSince;
    madeSince.name = u"Essay 1"_s;
    // The other type marks the newer assignment, so the checks below can tell which of the two is
    // stored under which name.
    madeSince.type = u"objective"_s;
    madeSince.objectiveQuestions = QList<ObjAssignmentQuestion>{};
    m_user.put(UserStore::Assignments, madeSince.name, madeSince);
    RecycleBinPage *page = open();
    pressCard(page->assignmentSection(), u"Essay 1"_s, u"Restore"_s);
    ASSERT_TRUE(pressInDialog(u"Keep both"_s));
    ASSERT_TRUE(processUntil([this] { return assignmentCards().isEmpty(); }));
    EXPECT_EQ(m_snacks.lastMessage(), u"Assignment restored"_s);
    const DbAssignmentService assignments;
    EXPECT_EQ(assignments.get(u"Essay 1"_s), madeSince);
    // Nothing holds "Essay 1 (2)" here, so the numbering starts at 2 and stops there.
    ASSERT_TRUE(assignments.get(u"Essay 1 (2)"_s).has_value());
    EXPECT_EQ(assignments.get(u"Essay 1 (2)"_s)->name, u"Essay 1 (2)"_s);
    EXPECT_EQ(assignments.get(u"Essay 1 (2)"_s)->type, u"essay"_s);
}

TEST_F(RecycleBinTest, DeletePermanentlyAsksNothing)
{
    binExam(exam(u"Algebra"_s), m_now);
    binExam(exam(u"Biology"_s), m_now);
    RecycleBinPage *page = open();
    pressCard(page->examSection(), u"Algebra"_s, u"Delete permanently"_s);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(processUntil([this] { return examCards() == QStringList{u"Biology"_s}; }));
    EXPECT_FALSE(examBin().get(u"Algebra"_s).has_value());
    // Gone from the bin and not back in the store either, so this was a deletion and not a
    // restore.
    EXPECT_FALSE(exams().confirm(u"Algebra"_s));
    EXPECT_TRUE(m_snacks.messages().isEmpty());
}

TEST_F(RecycleBinTest, SweepPurgesWhatIsOlderThanThirtyDays)
{
    // 31 and 29 days lie on the two sides of the limit of 30, so one exam has to go and the other
    // has to stay.
    binExam(exam(u"Old"_s), m_now.addSecs(-31 * 24 * 3600));
    binExam(exam(u"Recent"_s), m_now.addSecs(-29 * 24 * 3600));
    binAssignment(u"Old essay"_s, m_now.addSecs(-31 * 24 * 3600));
    RecycleBinPage *page = open();
    page->topBar()->action(u"Empty items older than 30 days"_s)->click();
    EXPECT_EQ(m_snacks.messages(), QStringList{u"Cleanup complete."_s});
    EXPECT_EQ(m_snacks.bars().last().duration, std::chrono::seconds(4));
    // The message is there right after the click, while the sections follow the change in the
    // stores and have to be waited for.
    ASSERT_TRUE(processUntil(
        [this] { return examCards() == QStringList{u"Recent"_s} && assignmentCards().isEmpty(); }));

    // Nothing left to purge: the same message, shown again at once.
    page->sweep();
    // The message appears whether or not something was purged, so the second sweep adds a second
    // one.
    EXPECT_EQ(m_snacks.messages(), (QStringList{u"Cleanup complete."_s, u"Cleanup complete."_s}));
    EXPECT_TRUE(examBin().get(u"Recent"_s).has_value());
}

} // namespace
