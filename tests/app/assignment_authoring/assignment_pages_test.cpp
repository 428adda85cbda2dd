// What the assignment upload and set-up pages start with: access codes drawn from the system's
// secure source at every opening, and a due date six hours after the page opened.

#include "assignment_editor_fixture.h"

#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "controls/credentials_upload_form.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

class AssignmentPagesTest : public AssignmentEditorTest
{};

bool fromAlphabet(const QString &code)
{
    return std::all_of(code.cbegin(), code.cend(),
                       [](QChar c) { return AccessCredentials::alphabet.contains(c); });
}

TEST_F(AssignmentPagesTest, EveryOpeningOfTheUploadPageDrawsNewCodes)
{
    // The process-wide source, as the application uses it.
    AccessCredentials::setSourceForTesting({});
    Assignment assignment;
    assignment.name = u"Quiz"_s;
    assignment.type = u"objective"_s;
    assignment.objectiveQuestions = QList<ObjAssignmentQuestion>(1);
    QSet<QString> keys;
    QSet<QString> passwords;
    for (int opening = 0; opening < 3; ++opening) {
        auto *page = new UploadAssignmentPage(assignment);
        m_navigator.push(page);
        settle();
        const std::optional<AccessCredentials> codes = page->form()->credentials();
        ASSERT_TRUE(codes.has_value());
        EXPECT_EQ(codes->accessKey.size(), 8);
        EXPECT_EQ(codes->accessPassword.size(), 10);
        EXPECT_TRUE(fromAlphabet(codes->accessKey)) << codes->accessKey.toStdString();
        EXPECT_TRUE(fromAlphabet(codes->accessPassword)) << codes->accessPassword.toStdString();
        // Shown again after being covered: the same pair.
        m_navigator.push(new QWidget);
        m_navigator.pop();
        settle();
        EXPECT_EQ(page->form()->credentials(), codes);
        keys << codes->accessKey;
        passwords << codes->accessPassword;
        m_navigator.pop();
        settle();
    }
    // 62^8 and 62^10 possibilities: three equal draws would mean a broken source.
    EXPECT_EQ(keys.size(), 3);
    EXPECT_EQ(passwords.size(), 3);
}

TEST_F(AssignmentPagesTest, TheSetUpProposesSixHoursLaterAsAnEssay)
{
    struct Row
    {
        const char *name;
        DateTime opened;
        DateTime proposed;
    };
    const QList<Row> rows = {
        {"afternoon", *DateTime::fromLocal(2031, 3, 10, 16, 30),
         *DateTime::fromLocal(2031, 3, 10, 22, 30)},
        {"past midnight", *DateTime::fromLocal(2031, 3, 10, 21, 0),
         *DateTime::fromLocal(2031, 3, 11, 3, 0)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const DateTime opened = row.opened;
        auto *page =
            new CreateAssignment([opened] { return opened; }, AssignmentParsers::wordImporters());
        m_navigator.push(page);
        settle();
        EXPECT_EQ(page->dueDate(), row.proposed);
        EXPECT_EQ(page->shownDueDate(), CreateAssignment::dueDateText(row.proposed));
        EXPECT_EQ(page->type(), u"essay"_s);
        m_navigator.popUntil(u"/"_s);
        settle();
    }
}

} // namespace
