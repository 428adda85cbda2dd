/*
 * Shows the upload form on its own page and sends the held assignment as a practice with the
 * form's codes. The form's request signal starts the upload coroutine, which gives the form a
 * callback that builds the record from those codes, then waits for the form's yes or no before it
 * changes the note.
 */
#include "practices/upload_practice_page.h"

#include "controls/app_bar.h"
#include "controls/credentials_upload_form.h"
#include "controls/form_page.h"
#include "supabase_service/assignment_operations.h"

#include <QPointer>

namespace {

const QString practiceNote =
    QStringLiteral("Practice has no due date. Students can retry anytime.");

} // namespace

UploadPracticePage::UploadPracticePage(Assignment assignment, QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
{
    auto *bar = new AppBar(QStringLiteral("UPLOAD PRACTICE"));
    bar->setTitleCentered(true);
    m_form =
        new CredentialsUploadForm(AccessCredentials::draw(), QStringLiteral("Upload Practice"));
    bar->addAction(m_form->copyAllButton());
    placeFormPage(this, bar, m_form);

    m_form->setCopyAllText([](const AccessCredentials &c) -> QString {
        return QStringLiteral("Access Key: ") + c.accessKey +
               QStringLiteral("\nAccess Password: ") + c.accessPassword;
    });
    m_form->setNote(practiceNote);
    connect(m_form, &CredentialsUploadForm::uploadRequested, this, [this] { uploadPractice(); });
}

Assignment UploadPracticePage::practiceFor(const Assignment &assignment,
                                           const AccessCredentials &codes)
{
    // The codes go on the copy, so the assignment the page holds stays as it was handed in.
    Assignment practice = practiceCopy(assignment);
    practice.accessKey = codes.accessKey;
    practice.accessPassword = codes.accessPassword;
    return practice;
}

QCoro::Task<> UploadPracticePage::uploadPractice()
{
    // The page may be closed and deleted while the upload is awaited; this pointer turns null
    // then, and no member may be touched.
    QPointer<UploadPracticePage> self(this);
    QCoro::Task<bool> upload = m_form->runUpload([this](const AccessCredentials &codes) {
        return ::uploadPractice(practiceFor(m_assignment, codes));
    });
    const bool uploaded = co_await std::move(upload);
    // A false result also ends here, leaving the first note in place.
    if (!self || !uploaded) {
        co_return;
    }
    // The page stays with the codes students now retrieve the practice with; its upload button
    // stays disabled.
    m_form->setNote(QStringLiteral("The practice is online under the codes above.\n") +
                    practiceNote);
}
