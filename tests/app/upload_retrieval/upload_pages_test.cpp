#include "../class_services/record_samples.h"
#include "scripted_source.h"
#include "ui_test_support.h"

#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/assignment_lists/upload_assignment_page.h"
#include "controls/app_bar.h"
#include "controls/auth_fields.h"
#include "controls/credentials_upload_form.h"
#include "controls/retrieval_form.h"
#include "large_screens/time_error_page.h"
#include "lists/retrieve_exam_page.h"
#include "lists/upload_exam_page.h"
#include "practices/upload_practice_page.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/request_size.h"
#include "utils/access_credentials.h"

#include "backend/backend_client_fake.h"
#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(RetrievalValidators, FailureTexts)
{
    const QString network = u"❌ Network issue. Please check your internet connection"_s;
    EXPECT_EQ(retrievalFailureText(u"Network timeout. The server took too long to respond."_s),
              network);
    EXPECT_EQ(retrievalFailureText(u"Network error. Please check your internet connection."_s),
              network);
    EXPECT_EQ(retrievalFailureText(u"You have already written this assignment."_s),
              u"❌ Unexpected error: You have already written this assignment."_s);
}

// The application's routes over an empty first screen, a clipboard and the snack bars.
class PageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServiceRegistry::instance().set<Clipboard>(QString::fromLatin1(Clipboard::serviceName),
                                                   m_clipboard);
        m_navigator.resize(1000, 750);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    void TearDown() override
    {
        AccessCredentials::setSourceForTesting({});
        ServiceRegistry::instance().remove(QString::fromLatin1(Clipboard::serviceName));
        setAppBackendClient(nullptr);
    }

    template<class Page> Page *push(Page *page)
    {
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }

    // A made exam as the made-exams list hands it over: no credentials yet.
    static Exam madeExam(const DateTime &start)
    {
        Exam exam = Samples::exam();
        exam.id.reset();
        exam.accessKey.clear();
        exam.accessPassword.clear();
        exam.type = u"madebyuser"_s;
        exam.startDate = start;
        return exam;
    }
    static Assignment madeAssignment(std::optional<DateTime> due)
    {
        Assignment assignment = Samples::essayAssignment();
        assignment.id.reset();
        assignment.accessKey.reset();
        assignment.accessPassword.reset();
        assignment.dueDate = due;
        return assignment;
    }

    // Every control of an upload form that a disabled page turns off.
    static QList<QAbstractButton *> controls(CredentialsUploadForm *form)
    {
        return {form->copyAllButton(), form->copyButton(u"Access Key"_s),
                form->copyButton(u"Password"_s), form->uploadButton()};
    }

    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
    SnackCapture m_snacks;
    Navigator m_navigator;
};

TEST_F(PageTest, CredentialsAreDrawnOncePerOpening)
{
    int draws = 0;
    AccessCredentials::setSourceForTesting([&draws](std::span<unsigned char> out) {
        std::fill(out.begin(), out.end(), static_cast<unsigned char>(draws++));
        return true;
    });
    auto *first = push(new UploadExamPage(madeExam(DateTime::now().addSecs(86400))));
    const AccessCredentials drawn = first->form()->credentials().value();
    EXPECT_EQ(drawn, (AccessCredentials{u"AAAAAAAA"_s, u"BBBBBBBBBB"_s}));
    EXPECT_EQ(first->form()->valueField(u"Access Key"_s)->text(), drawn.accessKey);
    EXPECT_EQ(first->form()->valueField(u"Password"_s)->text(), drawn.accessPassword);

    // Covered and shown again: rebuilt, with the same values.
    m_navigator.push(new QWidget);
    m_navigator.pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->form()->credentials(), drawn);
    EXPECT_EQ(first->form()->valueField(u"Password"_s)->text(), drawn.accessPassword);

    auto *second = push(new UploadAssignmentPage(madeAssignment(std::nullopt)));
    EXPECT_EQ(second->form()->credentials(), (AccessCredentials{u"CCCCCCCC"_s, u"DDDDDDDDDD"_s}));
    auto *third = push(new UploadPracticePage(Samples::practice()));
    EXPECT_EQ(third->form()->credentials(), (AccessCredentials{u"EEEEEEEE"_s, u"FFFFFFFFFF"_s}));
}

TEST_F(PageTest, AFailingSourceLeavesNoCredentialsAndEveryControlDisabled)
{
    AccessCredentials::setSourceForTesting([](std::span<unsigned char>) { return false; });
    auto *exam = push(new UploadExamPage(madeExam(DateTime::now().addSecs(86400))));
    auto *assignment = push(new UploadAssignmentPage(madeAssignment(std::nullopt)));
    auto *practice = push(new UploadPracticePage(Samples::practice()));
    for (CredentialsUploadForm *form : {exam->form(), assignment->form(), practice->form()}) {
        EXPECT_FALSE(form->credentials().has_value());
        const auto *failure = form->findChild<QLabel *>(u"credentialsFailure"_s);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->text(),
                  u"Could not create access credentials. Close the page and try again."_s);
        EXPECT_TRUE(form->valueField(u"Access Key"_s)->text().isEmpty());
        for (QAbstractButton *control : controls(form)) {
            EXPECT_FALSE(control->isEnabled()) << control->toolTip().toStdString();
        }
    }
}

TEST_F(PageTest, DisabledStatesBannerAndValidity)
{
    const DateTime later = DateTime::fromLocal(2099, 1, 5, 15, 7).value();
    const DateTime past = DateTime::now().addSecs(-60);
    Exam revoked = madeExam(later);
    revoked.revoked = true;
    // Two questions with pictures of 40 MB each: 107 MB on the way in base64.
    Exam tooLarge = madeExam(later);
    tooLarge.questions = {Samples::question(), Samples::question()};
    for (Question &question : tooLarge.questions) {
        question.image = QByteArray(40'000'000, 'p');
    }
    const ExamSize tooLargeSize = examRequestSize(tooLarge);
    ASSERT_TRUE(tooLargeSize.isTooLarge());
    struct Row
    {
        const char *label;
        QWidget *page;
        bool disabled;
        QString banner;
        QString note;
    };
    // An exam's page also says that students start it with the exam PIN, and where that is.
    // It says the exam's size as well.
    const QString examNote = u"Valid until: Jan 5, 2099 3:07 PM\n"_s + ExamPassword::startNote() +
                             u"\nSize: "_s + examSizeText(examRequestSize(madeExam(later)));
    const Row rows[] = {
        {"exam ahead", new UploadExamPage(madeExam(later)), false, {}, examNote},
        {"exam started", new UploadExamPage(madeExam(past)), true, {}, {}},
        {"exam revoked", new UploadExamPage(revoked), true, u"This exam has been revoked."_s,
         examNote},
        // Past what the backend takes: said before an upload is tried, and none is.
        {"exam too large", new UploadExamPage(tooLarge), true, examTooLargeText(tooLargeSize),
         u"Valid until: Jan 5, 2099 3:07 PM\n"_s + ExamPassword::startNote() + u"\nSize: "_s +
             examSizeText(tooLargeSize)},
        {"assignment due ahead",
         new UploadAssignmentPage(madeAssignment(later)),
         false,
         {},
         u"Valid until: Jan 5, 2099 3:07 PM"_s},
        {"assignment due passed", new UploadAssignmentPage(madeAssignment(past)), true, {}, {}},
        {"assignment without due date",
         new UploadAssignmentPage(madeAssignment(std::nullopt)),
         false,
         {},
         u"No due date set"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        push(row.page);
        auto *form = row.page->findChild<CredentialsUploadForm *>();
        ASSERT_NE(form, nullptr);
        for (QAbstractButton *control : controls(form)) {
            EXPECT_EQ(control->isEnabled(), !row.disabled) << control->toolTip().toStdString();
        }
        EXPECT_EQ(form->bannerText(), row.banner);
        if (row.banner.startsWith(u"This exam is too large"_s)) {
            // The first picture alone makes up the excess.
            EXPECT_TRUE(row.banner.contains(u"The pictures of question 1 (53.3 MB) make it so"_s))
                << row.banner.toStdString();
        }
        if (!row.note.isEmpty()) {
            EXPECT_EQ(form->noteText(), row.note);
        }
    }
}

TEST_F(PageTest, CopyButtonsPutTheirExactTexts)
{
    AccessCredentials::setSourceForTesting(
        ScriptedSource({{10, 11, 12, 13, 14, 15, 16, 17},
                        {30, 31, 32, 33, 34, 35, 36, 37, 38, 39},
                        {0, 1, 2, 3, 4, 5, 6, 7},
                        {52, 53, 54, 55, 56, 57, 58, 59, 60, 61}}));
    auto *exam = push(new UploadExamPage(madeExam(DateTime::now().addSecs(86400))));
    auto *assignment = push(new UploadAssignmentPage(madeAssignment(std::nullopt)));
    struct Row
    {
        CredentialsUploadForm *form;
        QAbstractButton *button;
        QString clipboard;
        QString snack;
    };
    const Row rows[] = {
        {exam->form(), exam->form()->copyAllButton(), u"KLMNOPQR\nefghijklmn"_s,
         u"All credentials copied to clipboard"_s},
        {exam->form(), exam->form()->copyButton(u"Access Key"_s), u"KLMNOPQR"_s,
         u"Access Key copied to clipboard"_s},
        {exam->form(), exam->form()->copyButton(u"Password"_s), u"efghijklmn"_s,
         u"Password copied to clipboard"_s},
        {assignment->form(), assignment->form()->copyAllButton(),
         u"Access Key: ABCDEFGH\n Access Password: 0123456789"_s,
         u"All credentials copied to clipboard"_s},
        {assignment->form(), assignment->form()->copyButton(u"Access Key"_s), u"ABCDEFGH"_s,
         u"Access Key copied to clipboard"_s},
        {assignment->form(), assignment->form()->copyButton(u"Password"_s), u"0123456789"_s,
         u"Password copied to clipboard"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.clipboard.toStdString());
        m_clipboard->clear();
        row.button->click();
        EXPECT_EQ(m_clipboard->text(), row.clipboard);
        EXPECT_EQ(m_snacks.lastMessage(), row.snack);
    }
    EXPECT_EQ(exam->form()->copyAllButton()->toolTip(), u"Copy All"_s);
    EXPECT_EQ(exam->form()->copyButton(u"Password"_s)->toolTip(), u"Copy Password"_s);
}

TEST_F(PageTest, CancelOrDismissWritesNothingAndSendsNothing)
{
    FakeBackendClient client;
    // The page may look for the teacher's exams of the same name; it sends nothing else.
    int requests = 0;
    client.setHandler([&requests](const Query &query) {
        if (query.method() != Query::Method::Select) {
            ++requests;
        }
        return QueryResult(BackendError::socket(u"unexpected"_s));
    });
    client.addAccount(u"t@example.org"_s, u"password"_s);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"t@example.org"_s, u"password"_s)));
    setAppBackendClient(&client);

    enum class Answer { Cancel, Escape, ClickBeside };
    for (const Answer answer : {Answer::Cancel, Answer::Escape, Answer::ClickBeside}) {
        SCOPED_TRACE(int(answer));
        auto *page = push(new UploadExamPage(madeExam(DateTime::now().addSecs(86400))));
        page->form()->uploadButton()->click();
        QWidget *dialog = m_navigator.currentWidget();
        ASSERT_EQ(dialog->objectName(), u"confirmDialog"_s);
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            texts << label->text();
        }
        EXPECT_EQ(texts, (QStringList{u"Confirm Upload"_s, u"Credentials are non-editable once "
                                                           "set. Share only with students."_s}));
        switch (answer) {
        case Answer::Cancel:
            dialog->findChild<QAbstractButton *>(u"cancel"_s)->click();
            break;
        case Answer::Escape:
            QTest::keyClick(dialog->findChild<QAbstractButton *>(u"confirm"_s), Qt::Key_Escape);
            break;
        case Answer::ClickBeside:
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
            break;
        }
        ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == page; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(page->exam().accessKey.isEmpty());
        EXPECT_TRUE(page->exam().accessPassword.isEmpty());
        EXPECT_FALSE(page->form()->isUploading());
        EXPECT_TRUE(page->form()->uploadButton()->isEnabled());
        m_navigator.removeRoute(page);
    }
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(m_snacks.messages().isEmpty()) << m_snacks.lastMessage().toStdString();
}

TEST_F(PageTest, PasswordFieldsKeepOnlyAsciiLettersAndDigits)
{
    auto *exam = push(new RetrieveExamPage);
    auto *assignment = push(new RetrieveAss);
    for (RetrievalForm *form : {exam->form(), assignment->form()}) {
        QLineEdit *edit = form->passwordField()->lineEdit();
        edit->clear();
        QApplication::clipboard()->setText(u"ab-C d_9"_s);
        edit->setFocus();
        edit->paste();
        EXPECT_EQ(edit->text(), u"abCd9"_s);
        QTest::keyClicks(edit, u"x-y !Z"_s);
        edit->insert(u"éß٣"_s);
        EXPECT_EQ(edit->text(), u"abCd9xyZ"_s);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }
    // Only the exam page lets the student see the password.
    EXPECT_TRUE(exam->form()->passwordField()->visibilityButton()->isVisibleTo(exam));
    EXPECT_FALSE(assignment->form()->passwordField()->visibilityButton()->isVisibleTo(assignment));
}

TEST_F(PageTest, InvalidFieldsShowTheirMessagesAndSendNothing)
{
    FakeBackendClient client;
    // The page may look for the teacher's exams of the same name; it sends nothing else.
    int requests = 0;
    client.setHandler([&requests](const Query &query) {
        if (query.method() != Query::Method::Select) {
            ++requests;
        }
        return QueryResult(BackendError::socket(u"unexpected"_s));
    });
    setAppBackendClient(&client);
    auto *page = push(new RetrieveExamPage);
    RetrievalForm *form = page->form();
    struct Row
    {
        QString key;
        QString password;
        QString keyError;
        QString passwordError;
    };
    const Row rows[] = {
        {u""_s, u"abcdefghij"_s, u"Required"_s, u""_s},
        {u"KEY"_s, u""_s, u""_s, u"Required"_s},
        {u""_s, u"abcdef"_s, u"Required"_s, u"Must be exactly 10 characters"_s},
    };
    for (const Row &row : rows) {
        form->keyField()->lineEdit()->setText(row.key);
        form->passwordField()->lineEdit()->setText(row.password);
        form->button()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->keyField()->errorText(), row.keyError);
        EXPECT_EQ(form->passwordField()->errorText(), row.passwordError);
        EXPECT_FALSE(form->isBusy());
    }
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(m_snacks.messages().isEmpty());
}

QToolButton *backButton(QWidget *page)
{
    for (QToolButton *button : page->findChild<AppBar *>()->findChildren<QToolButton *>()) {
        if (button->toolTip() == u"Back"_s) {
            return button;
        }
    }
    return nullptr;
}

TEST_F(PageTest, BackArrowsCloseThePageItself)
{
    auto *exam = push(new RetrieveExamPage);
    backButton(exam)->click();
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::downloadedTests);
    EXPECT_EQ(m_navigator.depth(), 2) << "the list takes the page's place";

    auto *assignment = push(new RetrieveAss);
    backButton(assignment)->click();
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::downloadedTests);
}

QCoro::Task<DateTime> trustedTime(DateTime time)
{
    co_return time;
}

TEST_F(PageTest, AWrongClockPutsOneTimeErrorPageOverAnUploadPage)
{
    FakeBackendClient client;
    client.setHandler([](const Query &) { return QueryResult(BackendError::socket(u"down"_s)); });
    client.addAccount(u"t@example.org"_s, u"password"_s);
    ASSERT_TRUE(QCoro::waitFor(client.signInWithPassword(u"t@example.org"_s, u"password"_s)));
    setAppBackendClient(&client);
    qint64 monotonic = 0;
    TimeIntegrityGuard::setMonotonicClockForTesting([&monotonic] { return monotonic; });
    TimeIntegrityGuard::setFetchForTesting([] { return trustedTime(DateTime::nowUtc()); });
    ASSERT_NO_THROW(QCoro::waitFor(TimeIntegrityGuard::init()));
    auto *page = push(new UploadAssignmentPage(madeAssignment(DateTime::now().addSecs(86400))));
    QTest::qWait(20);
    ASSERT_EQ(m_navigator.depth(), 2) << "the clock is right";

    // The clock goes wrong while the page is open: the upload's rebuild puts the time-error
    // page on top, and its end beneath that page adds no second one.
    monotonic -= 45'000'000;
    page->form()->uploadButton()->click();
    m_navigator.currentWidget()->findChild<QAbstractButton *>(u"confirm"_s)->click();
    ASSERT_TRUE(processUntil([&] { return !page->form()->isUploading(); }));
    QTest::qWait(20);
    EXPECT_EQ(m_navigator.depth(), 3);
    EXPECT_NE(qobject_cast<TimeErrorPage *>(m_navigator.currentWidget()), nullptr);
    EXPECT_EQ(m_navigator.routeWidgets().at(1), page);
    EXPECT_EQ(m_snacks.lastMessage(), u"❌ Network error. Please check your internet connection."_s);
    TimeIntegrityGuard::resetForTesting();
}

} // namespace
