#include "assignments/assignment_lists/upload_assignment_page.h"

#include "controls/app_bar.h"
#include "controls/credentials_upload_form.h"
#include "controls/form_page.h"
#include "supabase_service/publish_operations.h"
#include "utils/time_extensions.h"

#include "ui/navigator.h"

#include <QPointer>

UploadAssignmentPage::UploadAssignmentPage(Assignment assignment, QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
{
    auto *bar = new AppBar(QStringLiteral("UPLOAD ASSIGNMENT"));
    bar->setTitleCentered(true);
    m_form =
        new CredentialsUploadForm(AccessCredentials::draw(), QStringLiteral("Upload Assignment"));
    bar->addAction(m_form->copyAllButton());
    placeFormPage(this, bar, m_form);

    m_form->setCopyAllText([](const AccessCredentials &c) -> QString {
        return QStringLiteral("Access Key: ") + c.accessKey +
               QStringLiteral("\n Access Password: ") + c.accessPassword;
    });
    const std::optional<DateTime> due = AssignmentTimeExtensions::dueDateLocal(m_assignment);
    m_form->setNote(due ? validUntilNote(*due) : QStringLiteral("No due date set"));
    connect(m_form, &CredentialsUploadForm::uploadRequested, this, [this] { uploadAssignment(); });
    m_form->setDisabledWhen([this] { return isDisabled(); });
}

bool UploadAssignmentPage::isDisabled() const
{
    const std::optional<DateTime> due = AssignmentTimeExtensions::dueDateLocal(m_assignment);
    return due && *due < DateTime::now();
}

QCoro::Task<> UploadAssignmentPage::uploadAssignment()
{
    QPointer<UploadAssignmentPage> self(this);
    QCoro::Task<bool> upload = m_form->runUpload([this](const AccessCredentials &c) {
        m_assignment.accessKey = c.accessKey;
        m_assignment.accessPassword = c.accessPassword;
        // Online, it leaves My Assignments for the recycle bin, also when this page is gone by
        // then.
        return publishAssignment(m_assignment);
    });
    const bool uploaded = co_await std::move(upload);
    // It is online all the same when something failed on this computer: the page stays, with the
    // codes and what went wrong.
    if (!self || !uploaded || !m_form->warningText().isEmpty()) {
        co_return;
    }
    // Back to the bottom screen: this page and every screen beneath it down to the bottom one
    // close; a screen above this page (the time-error page) stays on top.
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    const QList<QWidget *> routes = navigator->routeWidgets();
    for (qsizetype i = routes.indexOf(this); i >= 1; --i) {
        navigator->removeRoute(routes.at(i));
    }
}
