#include "../shell/route_rows.h"
#include "paste_support.h"
#include "signed_in_screens.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/assignment_lists/uploaded_assignments_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "large_screens/home/feedback_page.h"
#include "lists/uploaded_exams_page.h"
#include "practices/downloaded_practices.h"
#include "practices/uploaded_practices_page.h"

#include "ui/paste_guard.h"

#include <QMap>

#include <utility>
#include <vector>

namespace {

template<class Page> QWidget *made()
{
    return new Page;
}

// The pages that open without a route: the dashboard's own and the marking pages, each made as
// the screen that opens it makes it.
std::vector<std::pair<QString, QWidget *(*)()>> pagesWithoutARoute()
{
    return {
        {QStringLiteral("Send Feedback"), &made<FeedbackPage>},
        {QStringLiteral("Uploaded Exams"), &made<UploadedExamsPage>},
        {QStringLiteral("Create Assignment"), &made<CreateAssignment>},
        {QStringLiteral("My Assignments"), &made<MadeAssignments>},
        {QStringLiteral("Assignments"), &made<DownloadedAssignments>},
        {QStringLiteral("Practices"), &made<DownloadedPractices>},
        {QStringLiteral("Review Assignments"), &made<TakenAssignments>},
        {QStringLiteral("Uploaded Assignments"), &made<UploadedAssignmentsPage>},
        {QStringLiteral("Uploaded Practices"), &made<UploadedPracticesPage>},
        {QStringLiteral("exam marking"),
         []() -> QWidget * {
             return examMarkingPage();
         }},
        {QStringLiteral("assignment marking"),
         []() -> QWidget * {
             return assignmentMarkingPage();
         }},
    };
}

class PasteOnEveryPage : public SignedInScreens
{
protected:
    void SetUp() override
    {
        // As the host does before its first window.
        PasteGuard::install();
        SignedInScreens::SetUp();
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        SignedInScreens::TearDown();
    }

    // Into every shown text field of page: types (where it takes typing), selects its text and
    // pastes every way from a clipboard left empty both ways. The page stays open and every
    // field keeps its text. Gives the fields it pasted into, by class and object name.
    QStringList pasteIntoEveryField(QWidget *page)
    {
        QStringList visited;
        // Typing can make a page build some of its widgets anew (a search narrows a list).
        QList<QPointer<QWidget>> fields;
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (isTextField(widget) && widget->isVisible()) {
                fields << widget;
            }
        }
        for (const QPointer<QWidget> &field : fields) {
            if (!field || !field->isVisible()) {
                continue;
            }
            const QString name = QStringLiteral("%1 \"%2\"")
                                     .arg(QString::fromLatin1(field->metaObject()->className()),
                                          field->objectName());
            SCOPED_TRACE(name.toStdString());
            const bool editable = isEditableTextField(field);
            if (editable) {
                QTest::keyClicks(field, QStringLiteral("12"));
            }
            selectAllIn(field);
            const QString before = fieldText(field);
            for (const EmptyClipboard state :
                 {EmptyClipboard::Unowned, EmptyClipboard::EmptyText}) {
                for (const PasteWay way : pasteWays()) {
                    SCOPED_TRACE(testing::Message() << describe(state) << ", " << describe(way));
                    const bool offered = pasteInto(field, way, [state](QClipboard::Mode mode) {
                        leaveClipboard(state, mode);
                    });
                    QCoreApplication::processEvents();
                    if (!field || !Navigator::isOpen(page)) {
                        ADD_FAILURE() << "the field or its page closed";
                        return visited;
                    }
                    if (way == PasteWay::ContextMenu) {
                        EXPECT_EQ(offered, editable)
                            << "the menu offers Paste to an editable field";
                    }
                    EXPECT_EQ(fieldText(field), before);
                }
            }
            visited << name;
        }
        return visited;
    }
};

// Ctrl+V, Shift+Insert, the context menu's Paste and (on X11) the middle button, from a
// clipboard nobody owns and from an emptied one, into every text field of every page of the
// route table, of the dashboard and of marking: nothing ends the program and no field changes.
TEST_F(PasteOnEveryPage, APasteFromAnEmptyClipboardChangesNoFieldOfAnyPage)
{
    QMap<QString, QStringList> fields;
    const RouteTable routes = appRoutes();
    for (const RouteRow &row : routeRows()) {
        if (row.name == Routes::signInGate) {
            continue; // the gate signs in by itself
        }
        SCOPED_TRACE(row.name.toStdString());
        const RouteTable::Built built = routes.build(row.name, row.argument);
        ASSERT_NE(built.page, nullptr);
        if (QWidget *page = open(built.page)) {
            fields.insert(row.name, pasteIntoEveryField(page));
        }
        closeAbove();
    }
    for (const auto &[name, make] : pagesWithoutARoute()) {
        SCOPED_TRACE(name.toStdString());
        if (QWidget *page = open(make())) {
            fields.insert(name, pasteIntoEveryField(page));
        }
        closeAbove();
    }
    // Where the program ended before: the feedback page's field and Create Exam's name.
    EXPECT_FALSE(fields.value(QStringLiteral("Send Feedback")).isEmpty());
    EXPECT_FALSE(fields.value(Routes::createExam).isEmpty());
}

} // namespace
