/*
 * Runs the retrieval as one coroutine: what the form holds goes to the server, the exam that comes
 * back is checked against the typed password and the exams already stored, then written, and only
 * after that is success announced. A refusal is shown on the form and ends the run with the page
 * still open. The page gives up its place after a successful write or through the back arrow.
 */
#include "lists/retrieve_exam_page.h"

#include "supabase_service/error_mapper.h"
#include "supabase_service/exam_operations.h"

#include "controls/app_bar.h"
#include "controls/form_page.h"
#include "controls/retrieval_form.h"
#include "controls/snack_bar_helper.h"
#include "controls/top_bar_status.h"
#include "db_services/db_services.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QPointer>

RetrieveExamPage::RetrieveExamPage(QWidget *parent)
    : QWidget(parent)
{
    auto *bar = new AppBar(QStringLiteral("RETRIEVE EXAM"));
    bar->setTitleCentered(true);
    bar->setBackAction([this] { showDownloadedList(); });
    bar->addAction(new TopBarStatus(bar));
    m_form = new RetrievalForm({QStringLiteral("Enter exam key"), IconKind::LockOpen, true,
                                QStringLiteral("Download Exam")});
    placeFormPage(this, bar, m_form);
    connect(m_form, &RetrievalForm::submitted, this, [this] { retrieveExam(); });
}

void RetrieveExamPage::showDownloadedList()
{
    // This page's own place, even when the time-error page lies above it.
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::downloadedTests);
    }
}

QCoro::Task<> RetrieveExamPage::retrieveExam()
{
    // Nothing is read from the form or fetched unless it agrees to start.
    if (!m_form->start()) {
        co_return;
    }
    const QString key = m_form->key();
    const QString password = m_form->password();

    // The page can be destroyed while the fetch or the write is awaited. The pointer then turns
    // null, so it is tested after each wait before m_form or any other member is used.
    QPointer<RetrieveExamPage> self(this);
    const OperationResult<Exam> fetched = co_await fetchExamByAccessKey(key, password);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!fetched.success || !fetched.data) {
        // The right key and password of an exam that has started: no error, and no key to
        // correct.
        m_form->refuse(fetched.message == examAlreadyStartedMessage()
                           ? QStringLiteral("❌ ") + fetched.message
                           : retrievalFailureText(fetched.message));
        co_return;
    }
    const Exam &exam = *fetched.data;
    // The typed password must equal the exam's own exactly, case included, before anything is
    // stored.
    if (exam.accessPassword != password) {
        m_form->refuse(QStringLiteral("❌ Invalid password"));
        co_return;
    }
    const QString id = exam.id.value_or(QString());
    DbDownloadedExamsService downloaded;
    if (downloaded.get(id)) {
        m_form->refuse(QStringLiteral("❌ Already have exam"));
        co_return;
    }
    // Announced only once the exam is safely on this device.
    QCoro::Task<StoreResult> write = downloaded.add(id, exam);
    const StoreResult written = co_await std::move(write);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!written) {
        m_form->refuse(QStringLiteral("❌ Could not save the exam on this device."));
        co_return;
    }
    SnackBarHelper::showSnackBar(this, QStringLiteral("✅ Exam downloaded successfully"));
    showDownloadedList();
}
