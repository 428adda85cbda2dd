#pragma once

#include "class_services/exam_records.h"
#include "large_screens/placeholder_page.h"

// Not built yet: the page "PREVIEW" with its title only.
class PreviewLarge final : public PlaceholderPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewLarge)

public:
    explicit PreviewLarge(QList<Question> questions, QWidget *parent = nullptr);

    const QList<Question> &questions() const { return m_questions; }

private:
    QList<Question> m_questions;
};
