// Uploads against the local server: a double press of Confirm publishes one practice, whose
// codes stay shown; an exam whose name is online already is uploaded only after a warning.

#include "../upload_retrieval/pages_backend_fixture.h"

#include "assignments/create_assigment/finish_assignment.h"
#include "controls/custom_normal_button.h"
#include "db_services/db_services.h"
#include "lists/upload_exam_page.h"
#include "practices/upload_practice_page.h"

#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the upload pages as a user would, against the real server. A test presses Upload with
// pressUpload, reads the question with dialogText and answers it with pressIn; count then asks the
// database itself, so that a result is not taken from what the pages claim.
class EdgeUploads : public PagesBackend
{
protected:
    // Presses the upload button and waits for the confirmation (which may wait for a lookup).
    QWidget *pressUpload(CredentialsUploadForm *form)
    {
        // The dialog may open only after a lookup has come back, so the navigator's current widget
        // is polled for up to 20000 ms. The check is an EXPECT because gtest's ASSERT macros need
        // a void function; after a timeout the caller gets whichever page is current.
        form->uploadButton()->click();
        EXPECT_TRUE(processUntil(
            [this] { return m_navigator.currentWidget()->objectName() == u"confirmDialog"_s; },
            20000));
        return m_navigator.currentWidget();
    }
    static QString dialogText(QWidget *dialog)
    {
        // All label texts go into one string, one per line, so a searched phrase has to lie within
        // a single label to be found.
        QStringList texts;
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            texts << label->text();
        }
        return texts.join(u'\n');
    }
    void pressIn(QWidget *dialog, const QString &name)
    {
        auto *button = dialog->findChild<QAbstractButton *>(name);
        // ASSERT leaves only this helper; the test that called it runs on after the failure.
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        QCoreApplication::processEvents();
    }
    QString count(const QString &sql, const QString &value) { return m_pg->scalar(sql, {value}); }
};

TEST_F(EdgeUploads, ADoublePressOfConfirmUploadsOnePracticeWhoseCodesStayShown)
{
    const QString teacher = becomeUser(u"teacher"_s);
    Assignment made = Samples::practice();
    made.name = u"Algebra"_s;
    made.isFinished = true;
    made.dueDate = DateTime::now().addSecs(86400);
    ASSERT_TRUE(QCoro::waitFor(DbAssignmentService().add(made.name, made)).ok());
    auto *finish = push(new FinishAssignment(made));
    // With no button of this label nothing is clicked, the cast below gives null and the test
    // stops there.
    for (auto *button : finish->findChildren<CustomNormalButton *>()) {
        if (button->label() == u"Upload as Practice"_s) {
            button->button()->click();
        }
    }
    QCoreApplication::processEvents();
    // The pointer turns null by itself if the page is destroyed, which the wait and the check
    // after the upload depend on.
    QPointer<UploadPracticePage> page =
        qobject_cast<UploadPracticePage *>(m_navigator.currentWidget());
    ASSERT_NE(page, nullptr);
    // Taken before the upload, so that both the fields and the stored row can be compared with the
    // codes first shown.
    const AccessCredentials codes = page->form()->credentials().value();

    // Confirm pressed twice in a row: the first press uploads, the second lands where Confirm
    // was once the upload has ended.
    QWidget *dialog = pressUpload(page->form());
    auto *confirm = dialog->findChild<QAbstractButton *>(u"confirm"_s);
    ASSERT_NE(confirm, nullptr);
    // Worked out before the click, since the dialog may be gone afterwards, and in the navigator's
    // coordinates, which stay valid without it.
    const QPoint at = m_navigator.mapFromGlobal(confirm->mapToGlobal(confirm->rect().center()));
    confirm->click();
    ASSERT_TRUE(processUntil(
        [&] { return !m_snacks.messages().isEmpty() && page && !page->form()->isUploading(); },
        20000))
        << m_snacks.lastMessage().toStdString();
    // The second press goes to whatever widget now lies at that point, translated into its own
    // coordinates. Without one there is nothing to press.
    if (QWidget *under = m_navigator.childAt(at)) {
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&m_navigator, at));
    }
    // The condition is never true, so this simply runs events for 300 ms and gives a second upload
    // time to show itself.
    processUntil([] { return false; }, 300);

    // The whole list is compared: a second success or an error message would make it longer and
    // fail.
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"✅ Assignment uploaded as practice successfully"_s});
    ASSERT_TRUE(page) << "the page stays after the upload";
    EXPECT_EQ(m_navigator.currentWidget(), page.data());
    EXPECT_EQ(page->form()->valueField(u"Access Key"_s)->text(), codes.accessKey);
    EXPECT_EQ(page->form()->valueField(u"Password"_s)->text(), codes.accessPassword);
    EXPECT_FALSE(page->form()->uploadButton()->isEnabled());
    const QList<QStringList> rows =
        m_pg->rows(u"select access_key, access_password from public.practice_assignments "
                   "where created_by = $1"_s,
                   {teacher});
    // Has to hold before rows[0] is read; two rows would mean that the second press published
    // again.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{codes.accessKey, codes.accessPassword}));
}

TEST_F(EdgeUploads, AnExamWhoseNameIsOnlineIsUploadedAgainOnlyAfterAWarning)
{
    const QString teacher = becomeUser(u"teacher"_s);
    const QString rowsOfPhysics =
        u"select count(*) from public.exams where name = 'Physics' and created_by = $1"_s;
    madeExam(u"Physics"_s);

    // The first upload is confirmed as ever.
    QPointer<UploadExamPage> page = push(new UploadExamPage(*DbExamService().get(u"Physics"_s)));
    QWidget *dialog = pressUpload(page->form());
    EXPECT_FALSE(dialogText(dialog).contains(u"already online"_s))
        << dialogText(dialog).toStdString();
    pressIn(dialog, u"confirm"_s);
    // The exam page, unlike the practice page, goes away after a successful upload, so its pointer
    // turning null marks the end.
    ASSERT_TRUE(processUntil([&] { return !page; }, 20000)) << m_snacks.lastMessage().toStdString();
    ASSERT_EQ(count(rowsOfPhysics, teacher), u"1"_s);

    // The upload moved it into the recycle bin; restored, it is in My Exams again.
    EXPECT_FALSE(DbExamService().get(u"Physics"_s).has_value());
    ASSERT_TRUE(RecycleExamService().restore(u"Physics"_s));
    ASSERT_TRUE(processUntil([] { return DbExamService().get(u"Physics"_s).has_value(); }));

    // Uploading it again warns first; Cancel sends nothing.
    page = push(new UploadExamPage(*DbExamService().get(u"Physics"_s)));
    dialog = pressUpload(page->form());
    // The phrase stops just before the start time, which is therefore left out of the comparison.
    EXPECT_TRUE(
        dialogText(dialog).contains(u"An exam named \"Physics\" is already online (it starts "_s))
        << dialogText(dialog).toStdString();
    EXPECT_TRUE(dialogText(dialog).contains(
        u"Uploading this one publishes a second exam under new codes."_s));
    pressIn(dialog, u"cancel"_s);
    EXPECT_EQ(count(rowsOfPhysics, teacher), u"1"_s);
    // Cancelling leaves the form usable, and the next press is made on this same page.
    EXPECT_TRUE(page->form()->uploadButton()->isEnabled());

    // The teacher may still go on.
    dialog = pressUpload(page->form());
    pressIn(dialog, u"confirm"_s);
    ASSERT_TRUE(processUntil([&] { return !page; }, 20000)) << m_snacks.lastMessage().toStdString();
    EXPECT_EQ(m_snacks.lastMessage(), u"✅ Exam uploaded successfully"_s);
    // The second upload adds a row beside the first instead of replacing it: one row became two.
    EXPECT_EQ(count(rowsOfPhysics, teacher), u"2"_s);
}

} // namespace
