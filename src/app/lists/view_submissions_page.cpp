#include "lists/view_submissions_page.h"

ViewSubmissionsPage::ViewSubmissionsPage(QString examId, QString examName, QWidget *parent)
    : PlaceholderPage(QStringLiteral("SUBMISSIONS"), parent)
    , m_examId(std::move(examId))
    , m_examName(std::move(examName))
{}
