#pragma once

#include "class_services/exam_records.h"

#include <QWidget>

class EmptyStatePage;
class ObjectiveWalkView;

// "PREVIEW EXAM": the objective part of an exam, read-only, one entry at a time, with the
// correct option of every question marked in green. Without entries it shows "Nothing here".
class PreviewLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewLarge)

public:
    explicit PreviewLarge(QList<Question> questions, QWidget *parent = nullptr);
    ~PreviewLarge() override;

    const QList<Question> &questions() const { return m_questions; }
    // The walking view, or null on the empty page.
    ObjectiveWalkView *view() const { return m_view; }
    EmptyStatePage *emptyPage() const { return m_empty; }

private:
    QList<Question> m_questions;
    ObjectiveWalkView *m_view = nullptr;
    EmptyStatePage *m_empty = nullptr;
};
