/*
 * Checks the app's route table from several sides. The rows of routeRows() say which page class
 * and top-bar title a route name must give, and the table, the pages it builds and the glossary in
 * the route source are compared with them. Further tests build pages by hand to read an argument
 * back from the page, to see a mismatched one refused with an error text, and to drive the table
 * through a Navigator. A built page comes back as a raw pointer that the caller owns, so the tests
 * wrap it in a unique_ptr or delete it.
 */
#include "assignments/preview_review/preview_obj_assignment.h"
#include "assignments/preview_review/review_obj_assignment.h"
#include "assignments/take_assignment/take_ass_obj.h"
#include "class_services/taken_exam.h"
#include "controls/app_bar.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_only.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "large_screens/home/home_large.h"
#include "large_screens/home/profile.h"
#include "large_screens/review_and_preview/preview_large.h"
#include "large_screens/review_and_preview/review_exam_large.h"
#include "large_screens/taking_tests/submit_large.h"
#include "large_screens/taking_tests/take_essay_page_large.h"
#include "large_screens/taking_tests/taketest.h"
#include "large_screens/time_error_page.h"
#include "lists/downloadedtests.h"
#include "lists/mytests.h"
#include "lists/pending_submissions_page.h"
#include "lists/recycle_bin_page.h"
#include "lists/retrieve_exam_page.h"
#include "lists/takentests.h"
#include "lists/upload_exam_page.h"
#include "practices/review_practice_obj.h"
#include "practices/take_practice_obj.h"
#include "routes.h"
#include "supabase_auth/auth_wrapper.h"
#include "supabase_auth/check_inbox_page.h"
#include "supabase_auth/login.h"
#include "supabase_auth/signup.h"

#include "route_rows.h"

#include "ui/navigator.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AppRoutes, TableHoldsExactlyTheThirtyEightRoutes)
{
    const RouteTable routes = appRoutes();
    QStringList expected;
    for (const RouteRow &row : routeRows()) {
        expected << row.name;
    }
    // List equality goes element by element, so both lists are sorted and neither source has to
    // keep a particular order. A name that appears twice in only one of them still fails.
    QStringList names = routes.names();
    names.sort();
    expected.sort();
    // The fixed count catches a route added to, or dropped from, the table and the rows together,
    // which the list comparison alone would let through.
    EXPECT_EQ(names.size(), 38);
    EXPECT_EQ(names, expected);
}

TEST(AppRoutes, EachNameOpensItsPageWithItsArgument)
{
    const RouteTable routes = appRoutes();
    for (const RouteRow &row : routeRows()) {
        const RouteTable::Built built = routes.build(row.name, row.argument);
        // Takes ownership before the assertions, so the page is freed at the end of the iteration
        // and also when an ASSERT leaves the test early.
        std::unique_ptr<QWidget> page(built.page);
        ASSERT_NE(page, nullptr) << row.name.toStdString() << ": " << built.error.toStdString();
        // The meta object gives the name of the page's actual class, so a page merely derived from
        // the expected one does not pass. STREQ compares the characters, not the pointers.
        EXPECT_STREQ(page->metaObject()->className(), row.pageClass) << row.name.toStdString();
        // Built screens and placeholders alike carry their title in the top bar; the account
        // screens (a centred card, rows without a title) have none.
        const auto *bar = page->findChild<AppBar *>();
        // An empty title in the row means that no AppBar may exist at all, not that its title is
        // blank.
        if (row.title.isEmpty()) {
            EXPECT_EQ(bar, nullptr) << row.name.toStdString();
            continue;
        }
        ASSERT_NE(bar, nullptr) << row.name.toStdString();
        EXPECT_EQ(bar->title(), row.title) << row.name.toStdString();
    }
}

// The screens glossary beside the route table (routes.cpp) names, for every route, the class of
// its page and the title of its top bar as the pages have them.
TEST(AppRoutes, TheScreensGlossaryNamesEachRoutesClassAndTitle)
{
    // The macro must expand to a string literal with the path of the route source. The file is
    // read when the test runs, so it has to be present then.
    QFile source(QStringLiteral(TUNDRO_ROUTE_TABLE_SOURCE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(source.readAll());
    // Matches one comment line with three cells; MultilineOption lets ^ and $ anchor at each line
    // of the text. From "// | /x | SomePage | Some Title   |" it captures "/x", "SomePage" and
    // "Some Title": the last group is lazy, so the padding is left out.
    static const QRegularExpression row(QStringLiteral(R"(^// \| (\S+) +\| (\w+) +\| (.+?) +\|$)"),
                                        QRegularExpression::MultilineOption);
    QMap<QString, std::pair<QString, QString>> glossary;
    for (auto match = row.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        // The heading line has the same three-cell shape and would otherwise count as a route.
        if (line.captured(1) != QStringLiteral("route")) {
            glossary.insert(line.captured(1), {line.captured(2), line.captured(3)});
        }
    }
    const RouteTable routes = appRoutes();
    // Finds glossary entries for routes the table does not have; the loop below starts from the
    // rows and would miss them.
    EXPECT_EQ(glossary.size(), qsizetype(routes.names().size()));
    for (const RouteRow &row : routeRows()) {
        SCOPED_TRACE(row.name.toStdString());
        ASSERT_TRUE(glossary.contains(row.name));
        // value() returns a temporary pair; the const reference keeps it alive for the names bound
        // to it.
        const auto &[pageClass, title] = glossary.value(row.name);
        EXPECT_EQ(pageClass, QString::fromLatin1(row.pageClass));
        if (row.title.isEmpty()) {
            // The pattern needs at least one character in a cell, so a page without a title is
            // written as a dash.
            EXPECT_EQ(title, QStringLiteral("—"));
        } else if (!title.startsWith(u'<')) {
            // A cell that opens with '<' is not compared with the row's title; for such a route
            // only the class is checked.
            EXPECT_EQ(title, row.title);
        }
    }
}

// The class check above would pass even if a page dropped its argument, so here the values are
// read back through the pages' own getters.
TEST(AppRoutes, TheArgumentReachesThePage)
{
    const RouteTable routes = appRoutes();
    std::unique_ptr<QWidget> finish(
        routes.build(Routes::finish, QVariant::fromValue(sampleExam())).page);
    auto *finishPage = qobject_cast<FinishExamLarge *>(finish.get());
    ASSERT_NE(finishPage, nullptr);
    EXPECT_EQ(finishPage->exam(), sampleExam());

    // build() takes a single QVariant, so the exam and the student id travel together in a
    // TaketestArguments.
    std::unique_ptr<QWidget> runner(
        routes
            .build(Routes::takeTest,
                   QVariant::fromValue(TaketestArguments{sampleExam(), QStringLiteral("S-17")}))
            .page);
    auto *taketest = qobject_cast<Taketest *>(runner.get());
    ASSERT_NE(taketest, nullptr);
    EXPECT_EQ(taketest->exam().name, QStringLiteral("Physics 1"));
    EXPECT_EQ(taketest->studentId(), QStringLiteral("S-17"));

    std::unique_ptr<QWidget> essay(
        routes.build(Routes::takeEssayPage, QVariant::fromValue(QStringLiteral("exam-9"))).page);
    auto *essayPage = qobject_cast<TakeEssayPageLarge *>(essay.get());
    ASSERT_NE(essayPage, nullptr);
    EXPECT_EQ(essayPage->examId(), QStringLiteral("exam-9"));
}

TEST(AppRoutes, AWrongOrMissingArgumentFailsToBuild)
{
    const RouteTable routes = appRoutes();
    struct Row
    {
        QString name;
        QVariant argument;
    };
    TakenExam taken;
    // A value of the wrong type must be refused, not converted: the 42 given to takeEssayPage
    // could be turned into the string "42" by QVariant. The bare exam for takeTest lacks the
    // TaketestArguments around it.
    const Row rows[] = {
        {Routes::finish, QVariant::fromValue(taken)},
        {Routes::finish, QVariant()},
        {Routes::createQuestions, QVariant::fromValue(QStringLiteral("Physics 1"))},
        {Routes::submit, QVariant::fromValue(sampleExam())},
        {Routes::preview, QVariant::fromValue(QList<Answer>{})},
        {Routes::reviewTest, QVariant::fromValue(QList<Question>{})},
        {Routes::takeEssayPage, QVariant::fromValue(42)},
        {Routes::takeTest, QVariant::fromValue(sampleExam())},
        {Routes::checkInbox, QVariant::fromValue(QStringLiteral("a@school.test"))},
        {Routes::takeAssObj, QVariant::fromValue(Assignment{})},
        {Routes::previewObjAssignment, QVariant::fromValue(AnsweredAssignment{})},
        {Routes::reviewPracticeObj, QVariant::fromValue(PracticeAttemptEntry{})},
    };
    for (const Row &row : rows) {
        const RouteTable::Built built = routes.build(row.name, row.argument);
        EXPECT_EQ(built.page, nullptr) << row.name.toStdString();
        // Null when the row passes, and deleting null does nothing. When the check above fails it
        // does not stop the loop, and this frees the page.
        delete built.page;
        EXPECT_FALSE(built.error.isEmpty()) << row.name.toStdString();
    }
}

TEST(AppRoutes, RetrieveExamAndDownloadExamsOpenTheSamePage)
{
    const RouteTable routes = appRoutes();
    std::unique_ptr<QWidget> a(routes.build(Routes::retrieveExam).page);
    std::unique_ptr<QWidget> b(routes.build(Routes::downloadExams).page);
    ASSERT_NE(qobject_cast<RetrieveExamPage *>(a.get()), nullptr);
    ASSERT_NE(qobject_cast<RetrieveExamPage *>(b.get()), nullptr);
}

TEST(AppRoutes, PushedByNameThroughTheNavigator)
{
    Navigator navigator;
    navigator.setRoutes(appRoutes());
    // The root counts as depth 1, which is why one push gives 2 and popping back to "/" gives 1.
    navigator.setRoot(new QLabel(QStringLiteral("gate")));
    navigator.resize(1000, 750);
    navigator.show();

    navigator.pushNamed(Routes::createQuestions, QVariant::fromValue(sampleExam()));
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_NE(qobject_cast<CreateQuestionsLarge *>(navigator.currentWidget()), nullptr);
    EXPECT_EQ(navigator.currentRouteName(), Routes::createQuestions);

    // A wrong argument pushes nothing.
    navigator.pushNamed(Routes::finish, QVariant::fromValue(QStringLiteral("not an exam")));
    EXPECT_EQ(navigator.depth(), 2);

    navigator.popUntil(QStringLiteral("/"));
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
