#include "lists/pending_submissions_page.h"

PendingSubmissionsPage::PendingSubmissionsPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("PENDING SUBMISSIONS"), parent)
{}
