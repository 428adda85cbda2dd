#include "lists/upload_exam_page.h"

#include "supabase_service/exam_operations.h"

#include "controls/app_bar.h"
#include "controls/credentials_upload_form.h"
#include "controls/form_page.h"
#include "controls/top_bar_status.h"
#include "db_services/db_services.h"
#include "utils/time_extensions.h"

#include "ui/navigator.h"

#include <QPointer>

UploadExamPage::UploadExamPage(Exam exam, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
{
    auto *bar = new AppBar(QStringLiteral("Upload Exam"));
    bar->setTitleCentered(true);
    m_form = new CredentialsUploadForm(AccessCredentials::draw(), QStringLiteral("Upload Exam"));
    bar->addAction(m_form->copyAllButton());
    bar->addAction(new TopBarStatus(bar));
    placeFormPage(this, bar, m_form);

    m_form->setCopyAllText([](const AccessCredentials &c) -> QString {
        return c.accessKey + QLatin1Char('\n') + c.accessPassword;
    });
    if (m_exam.revoked) {
        m_form->setBanner(QStringLiteral("This exam has been revoked."));
    }
    // The key and password let students download the exam; the exam PIN starts it.
    m_form->setNote(validUntilNote(ExamTimeExtensions::startLocal(m_exam)) + QLatin1Char('\n') +
                    ExamPassword::startNote());
    connect(m_form, &CredentialsUploadForm::uploadRequested, this, [this] { uploadExam(); });
    m_form->setDisabledWhen([this] { return isDisabled(); });
}

bool UploadExamPage::isDisabled() const
{
    return m_exam.revoked || ExamTimeExtensions::startLocal(m_exam) < DateTime::now();
}

QCoro::Task<> UploadExamPage::uploadExam()
{
    QPointer<UploadExamPage> self(this);
    QCoro::Task<bool> upload = m_form->runUpload([this](const AccessCredentials &c) {
        m_exam.accessKey = c.accessKey;
        m_exam.accessPassword = c.accessPassword;
        return ::uploadExam(m_exam);
    });
    const bool uploaded = co_await std::move(upload);
    if (!self || !uploaded) {
        co_return;
    }
    // The made exam, now with its server id and credentials, moves into the recycle bin; it
    // leaves the made exams once the bin holds it.
    QCoro::Task<StoreResult> binned = DbExamService().deleteKey(m_exam.name);
    const StoreResult moved = co_await std::move(binned);
    if (!self) {
        co_return;
    }
    if (!moved) {
        m_form->setWarning(
            QStringLiteral("The exam is online under the codes shown, but this computer could not "
                           "move it out of My Exams: %1. Do not upload it again.")
                .arg(moved.error));
    }
    // Something failed on this computer: the page stays, with the codes and what went wrong.
    if (!m_form->warningText().isEmpty()) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}
