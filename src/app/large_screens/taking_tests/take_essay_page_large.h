#pragma once

#include "large_screens/placeholder_page.h"

// Not built yet: the page "ESSAY EXAM" with its title only.
class TakeEssayPageLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakeEssayPageLarge)

public:
    explicit TakeEssayPageLarge(QString examId, QWidget *parent = nullptr);

    const QString &examId() const { return m_examId; }

private:
    QString m_examId;
};
