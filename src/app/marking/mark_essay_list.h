#pragma once

#include "class_services/taken_exam.h"
#include "marking/marking_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class LazyCardList;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace richtext {
class Controller;
}

// "ESSAY QUESTION": the teacher's marking overview of one student's essay answers to one
// uploaded exam. It reads the marking kept in the student's submission row; the first time a
// submission is opened for marking it makes one from the answers given (one entry per answer,
// no comments, no scores, total 0.0) and stores it without showing it to the student. Each card
// opens the marking page of its answer; "Done" asks, then stores the marking with its total and
// lets the student see it. The back arrow closes the overview and hands back the marking (the
// submission tile takes its total as the essay score), or nothing after a failed load, when
// "Done" stays disabled too, so that an empty marking can never replace a stored one.
class MarkEssayList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkEssayList)

public:
    // answers: the student's essay answers, given only when the row has no marking yet.
    MarkEssayList(std::optional<QList<AnsweredEssayquestion>> answers, QString submittedBy,
                  QString studentId, QString examId, QWidget *parent = nullptr);
    ~MarkEssayList() override;

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool loadFailed() const { return m_loadFailed; }
    const MarkedEssay &marking() const { return m_marking; }
    double totalAvailable() const { return m_totalAvailable; }
    QString finalScoreText() const;
    QString studentIdText() const;
    QPushButton *doneButton() const { return m_done; }
    // Null while loading.
    LazyCardList *cards() const { return m_cards; }

    // "Mark Essay" of the card at index: the marking page, then its entry taken back.
    QCoro::Task<> markEssay(int index);
    // "Done": the confirmation, then the final save.
    QCoro::Task<> confirmAndSave();
    // The back arrow.
    void closeWithMarking();

    // The words of the score texts: a total with two decimals, marks in their shortest form.
    static QString scoreLine(const MarkedEssayQuestion &entry);
    // An answer counts as answered unless its text is blank or an empty document.
    static bool countsAsAnswered(const QString &answer);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadEssay();
    QCoro::Task<> firstSave();
    QCoro::Task<> save();
    static MarkedEssay createMarkedEssay(const QList<AnsweredEssayquestion> &answers);
    void initControllers();
    void showContent();
    QWidget *buildEssayCard(int index, QWidget *parent);
    void refreshScores();
    void updateTopBar();

    std::optional<QList<AnsweredEssayquestion>> m_answers;
    SubmissionRow m_row;
    QString m_studentId;

    bool m_loading = true;
    bool m_saving = false;
    bool m_loadFailed = false;
    bool m_pageOpen = false; // a marking page is open, or its entry not yet taken back
    MarkedEssay m_marking{{}, 0.0};
    double m_totalAvailable = 0;
    QList<richtext::Controller *> m_previews;

    QStackedLayout *m_views = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_finalScore = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_doneSpinner = nullptr;
    LazyCardList *m_cards = nullptr;
};
