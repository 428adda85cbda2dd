#pragma once

#include "class_services/taken_exam.h"

#include <QWidget>

class CustomNormalButton;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// "SUBMIT": the summary of an attempt that has just been submitted (or failed to be): the
// exam's name, its objective questions, sections and attempted questions, the objective score
// behind asterisks until the result's release time, and the essay part's questions, answered
// questions and available marks. Computed once from the record in memory; reads and writes no
// store. An attempt that did not reach the server gets a line of its own saying so, with a button
// that opens Pending Submissions, until the attempt keeper tells that the server holds it. "Exit"
// and the back arrow return to the first screen of the stack, or replace the page with the sign-in
// gate when it is the only screen.
class SubmitLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmitLarge)

public:
    // The figures of the summary.
    struct Figures
    {
        int objectiveQuestions = 0;
        int sections = 0;
        int attempted = 0;
        qint64 correct = 0;
        bool hadEssay = false;
        int essayQuestions = 0;
        int answeredEssayQuestions = 0;
        double essayMarks = 0.0;
    };

    // Whether the attempt reached the server.
    enum class Delivery { Sent, NotSent };

    explicit SubmitLarge(TakenExam takenExam, Delivery delivery = Delivery::Sent,
                         QWidget *parent = nullptr);
    ~SubmitLarge() override;

    // The record as summarised; its score is the recomputed one.
    const TakenExam &takenExam() const { return m_exam; }
    const Figures &figures() const { return m_figures; }
    static Figures summarize(const TakenExam &exam);

    bool isScoreHidden() const { return m_scoreHidden; }
    // The score as shown: its digits, or one "*" per digit while hidden.
    QString scoreText() const;
    // Label and value of each row, card by card (empty when the card is not shown).
    QList<QPair<QString, QString>> objectiveRows() const;
    QList<QPair<QString, QString>> essayRows() const;

    QToolButton *eyeButton() const { return m_eye; }
    QToolButton *backButton() const { return m_back; }
    CustomNormalButton *exitButton() const { return m_exitButton; }
    // The not-sent line and its button; null for an attempt that was sent.
    QLabel *notSentLine() const { return m_notSent; }
    QPushButton *pendingButton() const { return m_pendingButton; }

    static QString notSentText();

    // The eye: shows or hides the score once the release time has passed, else says from when
    // it can be seen.
    void toggleScore();
    // "Exit" (and the back arrow): back to the first screen of the stack.
    void exit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using Rows = QList<QPair<QLabel *, QLabel *>>;

    QFrame *buildCard(const QColor &border, QVBoxLayout *&column);
    QLabel *addRow(QVBoxLayout *column, Rows &rows, const QString &label, const QString &value,
                   QWidget *trailing = nullptr);
    static QList<QPair<QString, QString>> texts(const Rows &rows);
    void refreshScore();
    void sizeCards();

    TakenExam m_exam;
    Figures m_figures;
    bool m_scoreHidden = true;

    QToolButton *m_back = nullptr;
    QFrame *m_objectiveCard = nullptr;
    QFrame *m_essayCard = nullptr;
    Rows m_objectiveRows;
    Rows m_essayRows;
    QList<QWidget *> m_rowLines;
    QLabel *m_scoreValue = nullptr;
    QToolButton *m_eye = nullptr;
    CustomNormalButton *m_exitButton = nullptr;
    QLabel *m_notSent = nullptr;
    QPushButton *m_pendingButton = nullptr;
};
