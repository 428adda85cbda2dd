#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "CHECK YOUR INBOX" with its title only.
class CheckInboxPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckInboxPage)

public:
    CheckInboxPage(QString email, QString password, QWidget *parent = nullptr);

    const QString &email() const { return m_email; }

private:
    QString m_email;
    QString m_password;
};
