#include "supabase_auth/check_inbox_page.h"

CheckInboxPage::CheckInboxPage(QString email, QString password, QWidget *parent)
    : PlaceholderPage(QStringLiteral("CHECK YOUR INBOX"), parent)
    , m_email(std::move(email))
    , m_password(std::move(password))
{}
