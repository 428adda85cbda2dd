#pragma once

#include "class_services/exam_records.h"

#include <QList>
#include <QWidget>

class EmptyStatePage;
class LazyCardList;

namespace richtext {
class Controller;
}

// "Essay Questions": a teacher's read-only look at the essay questions of an exam, one card per
// question with a strip of the question and its marks; "View Full Question" shows the whole
// question in a dialog. Without questions it shows "Nothing here". The assignment preview is
// the same list under its own titles.
class PPreviewEssayList : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PPreviewEssayList)

public:
    explicit PPreviewEssayList(QList<EssayQuestion> questions, QWidget *parent = nullptr);
    // The titles of the list and of its empty page.
    PPreviewEssayList(QList<EssayQuestion> questions, const QString &title,
                      const QString &emptyTitle, QWidget *parent = nullptr);
    ~PPreviewEssayList() override;

    const QList<EssayQuestion> &questions() const { return m_questions; }
    LazyCardList *cards() const { return m_cards; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    // The card controllers, one per question, and the one controller of the dialog.
    richtext::Controller *cardController(int index) const { return m_controllers.value(index); }
    richtext::Controller *dialogController() const { return m_dialogController; }

    // "View Full Question" of card index.
    void showdialog(int index);

private:
    void initControllers();

    QList<EssayQuestion> m_questions;
    QList<richtext::Controller *> m_controllers;
    richtext::Controller *m_dialogController = nullptr;
    LazyCardList *m_cards = nullptr;
    EmptyStatePage *m_empty = nullptr;
};
