#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "SUBMISSIONS" of one uploaded exam with its title only.
class ViewSubmissionsPage final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewSubmissionsPage)

public:
    ViewSubmissionsPage(QString examId, QString examName, QWidget *parent = nullptr);

    const QString &examId() const { return m_examId; }
    const QString &examName() const { return m_examName; }

private:
    QString m_examId;
    QString m_examName;
};
