#include "../made_exams/lists_fixture.h"

#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "assignments/preview_review/essay_assignment_pages.h"
#include "assignments/preview_review/preview_obj_assignment.h"
#include "constants/colors.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "lists/list_toolkit.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// An assignment as the editors leave it, due at 17:00 on day of March 2025 (none: no due date).
Assignment madeAssignment(const QString &name, const QString &type, std::optional<int> dueDay,
                          bool finished = true)
{
    Assignment assignment;
    assignment.name = name;
    assignment.instruction = u"Answer every question."_s;
    assignment.totalPossibleScore = 20;
    if (dueDay) {
        assignment.dueDate = DateTime::fromLocal(2025, 3, *dueDay, 17, 0).value();
    }
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    assignment.isFinished = finished;
    assignment.type = type;
    if (type == u"essay") {
        assignment.essayQuestions = QList<AssignmentQuestion>{AssignmentQuestion{}};
    } else {
        ObjAssignmentQuestion question;
        question.question = u"[{\"insert\":\"2 + 2\\n\"}]"_s;
        question.correctAnswer = u"B"_s;
        assignment.objectiveQuestions = QList<ObjAssignmentQuestion>{question};
    }
    return assignment;
}

class MadeAssignmentsTest : public ListsTest
{
protected:
    void put(const Assignment &assignment)
    {
        m_user.put(UserStore::Assignments, assignment.name, assignment);
    }

    MadeAssignments *open()
    {
        auto *page = push(new MadeAssignments(clock(), m_timers.factory()));
        m_page = page;
        return page;
    }

    QStringList listed() const
    {
        QStringList names;
        for (const Assignment &assignment : m_page->filteredAssignments()) {
            names << assignment.name;
        }
        return names;
    }
    void search(const QString &text) { m_page->scaffold()->searchBar()->lineEdit()->setText(text); }
    ListTile *tile(const QString &name) const
    {
        const qsizetype index = m_page->scaffold()->visibleKeys().indexOf(name);
        return index < 0 ? nullptr : m_page->scaffold()->tile(int(index));
    }
    QStringList menuOf(const QString &name) const
    {
        QStringList entries;
        if (ListTile *shown = tile(name)) {
            for (QAction *action : shown->menu()->actions()) {
                entries << action->text();
            }
        }
        return entries;
    }
    void menu(const QString &name, const QString &entry)
    {
        ListTile *shown = tile(name);
        ASSERT_NE(shown, nullptr) << name.toStdString();
        ASSERT_TRUE(shown->triggerMenu(entry)) << entry.toStdString();
        QCoreApplication::processEvents();
    }
    template<class Page> Page *topPage() const
    {
        return qobject_cast<Page *>(m_navigator.currentWidget());
    }

    QPointer<MadeAssignments> m_page;
};

TEST_F(MadeAssignmentsTest, ListsInStoreOrderAndSearchesTrimmedNameTypeAndDueDate)
{
    put(madeAssignment(u"alpha"_s, u"essay"_s, 20));
    put(madeAssignment(u"Zeta"_s, u"objective"_s, 21, false));
    put(madeAssignment(u"Mid term"_s, u"objective"_s, std::nullopt));
    MadeAssignments *page = open();
    // By name in character-code order: capitals before small letters.
    EXPECT_EQ(listed(), (QStringList{u"Mid term"_s, u"Zeta"_s, u"alpha"_s}));

    ListTile *zeta = tile(u"Zeta"_s);
    ListTile *alpha = tile(u"alpha"_s);
    ListTile *undated = tile(u"Mid term"_s);
    ASSERT_TRUE(zeta && alpha && undated);
    EXPECT_EQ(zeta->subtitle(), u"Due Date: Fri, Mar 21, 2025, 5:00 pm | Objective Assignment"_s);
    EXPECT_EQ(alpha->subtitle(), u"Due Date: Thu, Mar 20, 2025, 5:00 pm | Essay Assignment"_s);
    EXPECT_EQ(undated->subtitle(), u"Due Date: No due date | Objective Assignment"_s);
    EXPECT_EQ(alpha->color(), Colors::secondary);
    EXPECT_EQ(zeta->color().rgb(), Colors::accent.rgb());
    EXPECT_NEAR(zeta->color().alphaF(), 0.7, 0.01);
    // "Upload as Practice" only for objective work.
    EXPECT_EQ(menuOf(u"alpha"_s), (QStringList{u"Upload"_s, u"View"_s, u"Delete"_s}));
    EXPECT_EQ(menuOf(u"Zeta"_s),
              (QStringList{u"Upload"_s, u"Upload as Practice"_s, u"View"_s, u"Delete"_s}));

    const struct
    {
        QString query;
        QStringList expected;
    } rows[] = {
        {u"   "_s, {u"Mid term"_s, u"Zeta"_s, u"alpha"_s}},
        {u"  OBJECTIVE "_s, {u"Mid term"_s, u"Zeta"_s}},
        {u"thu, mar 20"_s, {u"alpha"_s}},
        {u"mar 2"_s, {u"Zeta"_s, u"alpha"_s}},
        // The subtitle's own words are not searched.
        {u"no due"_s, {}},
        {u"assignment"_s, {}},
    };
    for (const auto &row : rows) {
        search(row.query);
        EXPECT_EQ(listed(), row.expected) << row.query.toStdString();
    }
    ASSERT_NE(page->scaffold()->noResults(), nullptr);
    EXPECT_EQ(page->scaffold()->noResults()->line(), u"No assignments found for \"assignment\""_s);
}

TEST_F(MadeAssignmentsTest, EmptyStoreOffersCreateAssignmentInPlaceOfTheList)
{
    MadeAssignments *page = open();
    ASSERT_TRUE(page->scaffold()->isShowingEmpty());
    EmptyStatePage *empty = page->scaffold()->emptyPage();
    EXPECT_EQ(empty->title(), u"MY ASSIGNMENTS"_s);
    EXPECT_EQ(empty->line(), u"No Assignments created yet"_s);
    const int depth = m_navigator.depth();
    empty->backButton()->click();
    ASSERT_TRUE(processUntil([this] { return topPage<CreateAssignment>() != nullptr; }));
    EXPECT_EQ(m_navigator.depth(), depth);
    EXPECT_TRUE(m_page.isNull() || !Navigator::isOpen(m_page));
}

struct UploadCase
{
    const char *name;
    std::optional<int> dueDay; // in March 2025; the device clock reads March 5, 09:00
    bool finished;
    const char16_t *snack; // none: the upload page opens over the list
};

class MadeAssignmentsUpload : public MadeAssignmentsTest,
                              public ::testing::WithParamInterface<UploadCase>
{};

TEST_P(MadeAssignmentsUpload, ChecksCompletenessBeforeTheDueDate)
{
    const UploadCase &c = GetParam();
    put(madeAssignment(u"Essay one"_s, u"essay"_s, c.dueDay, c.finished));
    open();
    const int depth = m_navigator.depth();
    menu(u"Essay one"_s, u"Upload"_s);
    if (c.snack) {
        EXPECT_EQ(m_snacks.messages(), QStringList{QString::fromUtf16(c.snack)});
        EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
        return;
    }
    auto *upload = topPage<UploadAssignmentPage>();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(m_navigator.depth(), depth + 1);
    EXPECT_EQ(upload->assignment().name, u"Essay one"_s);
    EXPECT_TRUE(m_snacks.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MadeAssignmentsUpload,
    ::testing::Values(
        UploadCase{"UnfinishedAndPastDue", 1, false, u"assignment is not complete"},
        UploadCase{"UnfinishedWithoutDueDate", std::nullopt, false, u"assignment is not complete"},
        UploadCase{"FinishedAndPastDue", 1, true, u"Due date must not be in the past"},
        UploadCase{"FinishedWithoutDueDate", std::nullopt, true, nullptr},
        UploadCase{"FinishedAndDueLater", 6, true, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MadeAssignmentsTest, UploadAsPracticeCopiesTheObjectiveWorkOfAnUnfinishedAssignment)
{
    Assignment made = madeAssignment(u"Fractions"_s, u"objective"_s, 20, false);
    made.id = u"row-7"_s;
    made.accessKey = u"KEY12345"_s;
    made.accessPassword = u"Pass123456"_s;
    made.totalPossibleScore = 12.5;
    // Left over from an earlier essay draft: the practice carries none of it.
    made.essayQuestions = QList<AssignmentQuestion>{AssignmentQuestion{}};
    put(made);
    // The upload page as the route builds it, with the copy it was given.
    std::optional<Assignment> opened;
    RouteTable routes = appRoutes();
    routes.add<Assignment>(Routes::uploadPracticePage, [&opened](const Assignment &practice) {
        opened = practice;
        return new QWidget;
    });
    m_navigator.setRoutes(std::move(routes));
    open();
    menu(u"Fractions"_s, u"Upload as Practice"_s);
    ASSERT_TRUE(processUntil([&opened] { return opened.has_value(); }));
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::uploadPracticePage);
    const Assignment &practice = *opened;
    EXPECT_EQ(practice.id, made.id);
    EXPECT_EQ(practice.name, made.name);
    EXPECT_EQ(practice.instruction, made.instruction);
    EXPECT_EQ(practice.totalPossibleScore, 12.5);
    EXPECT_EQ(practice.accessKey, made.accessKey);
    EXPECT_EQ(practice.accessPassword, made.accessPassword);
    EXPECT_FALSE(practice.isFinished);
    EXPECT_EQ(practice.objectiveQuestions, made.objectiveQuestions);
    EXPECT_EQ(practice.type, u"objective"_s);
    EXPECT_FALSE(practice.dueDate.has_value());
    EXPECT_FALSE(practice.essayQuestions.has_value());
    // Neither the completeness nor the due date stops it, and the store is left alone.
    EXPECT_FALSE(m_snacks.messages().contains(u"assignment is not complete"_s));
    EXPECT_EQ(DbAssignmentService().get(u"Fractions"_s), made);
}

TEST_F(MadeAssignmentsTest, ChooserPreviewsAndEditsByType)
{
    Assignment bare = madeAssignment(u"Bare essay"_s, u"essay"_s, 20);
    bare.essayQuestions.reset();
    put(bare);
    put(madeAssignment(u"Essay"_s, u"essay"_s, 20));
    put(madeAssignment(u"Quiz"_s, u"objective"_s, 20));
    MadeAssignments *page = open();

    const auto choose = [&](const QString &name, const QString &button) {
        page->show(*DbAssignmentService().get(name));
        ASSERT_NE(dialog(), nullptr);
        tryToDismiss();
        ASSERT_NE(dialog(), nullptr) << "the chooser closes only through its buttons";
        ASSERT_TRUE(pressInDialog(button)) << button.toStdString();
        QCoreApplication::processEvents();
    };

    choose(u"Bare essay"_s, u"Preview Assignment"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Preview for objective assignments is not available yet"_s);
    ASSERT_FALSE(m_snacks.bars().isEmpty());
    EXPECT_EQ(m_snacks.bars().last().duration, std::chrono::milliseconds(2000));
    EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
    choose(u"Bare essay"_s, u"Edit Assignment"_s);
    ASSERT_NE(topPage<CreateAssignmentQuestions>(), nullptr);
    m_navigator.pop();
    QCoreApplication::processEvents();

    choose(u"Essay"_s, u"Preview Assignment"_s);
    ASSERT_NE(topPage<PPreviewAssignmentList>(), nullptr);
    m_navigator.pop();
    choose(u"Quiz"_s, u"Preview Assignment"_s);
    auto *preview = topPage<PreviewObjAssignment>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->assignment().name, u"Quiz"_s);
    m_navigator.pop();
    choose(u"Quiz"_s, u"Edit Assignment"_s);
    auto *editor = topPage<CreateObjAssignmentQuestions>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->assignment().name, u"Quiz"_s);
}

TEST_F(MadeAssignmentsTest, ViewOpensTheFinishScreenOfFinishedWorkOnly)
{
    put(madeAssignment(u"Draft"_s, u"essay"_s, 20, false));
    put(madeAssignment(u"Done"_s, u"essay"_s, 20));
    open();
    menu(u"Draft"_s, u"View"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"assignment isn’t Completed"_s);
    EXPECT_EQ(m_navigator.currentWidget(), m_page.data());
    menu(u"Done"_s, u"View"_s);
    auto *finish = topPage<FinishAssignment>();
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->assignment().name, u"Done"_s);
}

TEST_F(MadeAssignmentsTest, DeleteOneAndBulkDeleteMoveAssignmentsToTheBin)
{
    for (const char *name : {"Alpha", "Beta", "Gamma", "Delta"}) {
        put(madeAssignment(QString::fromUtf8(name), u"essay"_s, 20));
    }
    MadeAssignments *page = open();

    // One by one: "No" keeps it, "Yes" moves it.
    menu(u"Delta"_s, u"Delete"_s);
    tryToDismiss();
    ASSERT_TRUE(pressInDialog(u"No"_s));
    EXPECT_TRUE(DbAssignmentService().confirm(u"Delta"_s));
    menu(u"Delta"_s, u"Delete"_s);
    ASSERT_TRUE(pressInDialog(u"Yes"_s));
    ASSERT_TRUE(processUntil([] { return !DbAssignmentService().confirm(u"Delta"_s); }));
    ASSERT_TRUE(RecycleAssignmentService().get(u"Delta"_s).has_value());
    EXPECT_EQ(RecycleAssignmentService().get(u"Delta"_s)->assignment.name, u"Delta"_s);
    ASSERT_TRUE(processUntil([this] {
        return listed() == QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s};
    }));

    // In bulk: a long press selects, a tap adds, the confirmation names the count.
    QTest::mousePress(tile(u"Gamma"_s), Qt::LeftButton);
    m_timers.advance(ListTile::longPressDelay);
    QTest::mouseRelease(tile(u"Gamma"_s), Qt::LeftButton);
    QTest::mouseClick(tile(u"Alpha"_s), Qt::LeftButton);
    EXPECT_EQ(page->scaffold()->topBar()->title(), u"2 selected"_s);
    page->scaffold()->topBar()->action(u"Delete selected"_s)->click();
    QCoreApplication::processEvents();
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(pressInDialog(u"Delete"_s));
    ASSERT_TRUE(processUntil([] {
        return !DbAssignmentService().confirm(u"Gamma"_s) &&
               !DbAssignmentService().confirm(u"Alpha"_s);
    }));
    EXPECT_EQ(m_snacks.lastMessage(), u"Deleted 2 assignment(s)"_s);
    EXPECT_TRUE(RecycleAssignmentService().get(u"Gamma"_s).has_value());
    EXPECT_TRUE(RecycleAssignmentService().get(u"Alpha"_s).has_value());
    EXPECT_FALSE(page->scaffold()->selection().isSelecting());
    ASSERT_TRUE(processUntil([this] { return listed() == QStringList{u"Beta"_s}; }));
}

} // namespace
