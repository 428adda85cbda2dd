/*
 * Downloads a practice by key and password and keeps it on this device. Submitting the form runs
 * retrievePractice(), which fetches, checks the password, looks for an earlier download and
 * writes, in that order; a refusal at any step goes back to the form and ends the run. After each
 * wait it makes sure the page still exists and is open before using it.
 */
#include "practices/retrieve_practice.h"

#include "controls/app_bar.h"
#include "controls/form_page.h"
#include "controls/retrieval_form.h"
#include "controls/snack_bar_helper.h"
#include "controls/top_bar_status.h"
#include "db_services/db_services.h"
#include "supabase_service/assignment_operations.h"

#include "ui/navigator.h"

#include <QPointer>

RetrievePractice::RetrievePractice(QWidget *parent)
    : QWidget(parent)
{
    auto *bar = new AppBar(QStringLiteral("Retrieve Practice"));
    bar->setTitleCentered(true);
    bar->addAction(new TopBarStatus(bar));
    m_form = new RetrievalForm({QStringLiteral("Enter practice key"), IconKind::Key, false,
                                QStringLiteral("Download Practice")});
    placeFormPage(this, bar, m_form);
    connect(m_form, &RetrievalForm::submitted, this, [this] { retrievePractice(); });
}

QCoro::Task<> RetrievePractice::retrievePractice()
{
    if (!m_form->start()) {
        co_return;
    }
    const QString key = m_form->key();
    const QString password = m_form->password();

    QPointer<RetrievePractice> self(this);
    auto fetching = fetchPracticeByAccessKey(key, password);
    const OperationResult<Assignment> fetched = co_await std::move(fetching);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!fetched.success || !fetched.data) {
        m_form->refuse(QStringLiteral("❌ ") + fetched.message);
        co_return;
    }
    const Assignment &practice = *fetched.data;
    // An exact, case-sensitive comparison; a practice without a password counts as having an empty
    // one.
    if (practice.accessPassword.value_or(QString()) != password) {
        m_form->refuse(QStringLiteral("❌ Invalid password"));
        co_return;
    }
    const QString id = practice.id.value_or(QString());
    DbPracticeAssignmentService practices;
    // Asked before add(), so a practice already kept under this id is not written again.
    if (practices.confirm(id)) {
        m_form->refuse(QStringLiteral("❌ Already downloaded"));
        co_return;
    }
    // Announced only once the practice is safely on this device.
    QCoro::Task<StoreResult> write = practices.add(id, practice);
    const StoreResult written = co_await std::move(write);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!written) {
        m_form->refuse(QStringLiteral("❌ ") + written.error);
        co_return;
    }
    // Shown before the route is removed, while the page still belongs to its navigator.
    SnackBarHelper::showSnackBar(this, QStringLiteral("✅ Practice downloaded"));
    Navigator::of(this)->removeRoute(this);
}
