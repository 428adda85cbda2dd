#pragma once

#include "class_services/taken_exam.h"
#include "large_screens/taking_tests/essay_part.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppBar;
class QAbstractButton;
class BusyLayer;
class CountdownToggle;
class FocusLossGuard;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace richtext {
class Controller;
} // namespace richtext

// "/takeessaypage": the essay part of the attempt under the exam id, as cards of its questions
// (a preview, the marks, "View Full Question" and "Answer Question" or "View Answer"), the essay
// countdown and "Submit Essay". Answers are written in the answer editor, opened on top; when it
// closes the page reads the record again and redraws at once.
//
// The page begins the essay session of the attempt and starts it after its first frame; until
// the session has started it shows only a progress indicator. The window stays locked down and
// focus losses are watched while the page is in front; under the editor it stays quiet. Every
// way of finishing ("Submit Essay" after its confirmation, time-up, the exit warning, the end
// of a grace period) passes the session's finish guard once. With no in-progress record, or one
// without essay answers, the page releases the window, says "This exam attempt could not be
// opened." and returns to the first screen; a record found stays for the recovery.
class TakeEssayPageLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakeEssayPageLarge)

public:
    explicit TakeEssayPageLarge(QString examId, QWidget *parent = nullptr);
    TakeEssayPageLarge(QString examId, EssaySetup setup, QWidget *parent = nullptr);
    ~TakeEssayPageLarge() override;

    const QString &examId() const { return m_examId; }
    bool isOpened() const { return m_opened; }
    // The overview is shown (the session has started).
    bool isRunning() const { return m_running; }
    const TakenExam &exam() const { return m_exam; }
    bool isLoading() const { return m_loading; }
    // The sum of every question's marks, with at least one decimal ("15.5", "30.0").
    QString calcMarks() const;
    static QString marksText(double marks);

    AppBar *appBar() const { return m_bar; }
    CountdownToggle *countdown() const { return m_countdown; }
    FocusLossGuard *focusGuard() const { return m_focusGuard; }
    QWidget *spinner() const { return m_spinner; }
    QAbstractButton *submitButton() const { return m_submitButton; }
    QLabel *totalsLabel() const { return m_totals; }
    QLabel *instructionLabel() const { return m_instruction; }
    // The answer button of card i ("Answer Question" or "View Answer").
    QPushButton *answerButton(int index) const;
    QPushButton *questionButton(int index) const;

    // "Submit Essay".
    void submit();
    // The back action and the desktop's close of the window: the exit warning.
    void warning();
    // Opens the answer editor for question i; the page re-reads the record when it closes.
    void pickeditor(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool getexam();
    void buildPage();
    void showOverview();
    void rebuildCards();
    void showdialog(bool question, int index);
    QCoro::Task<> showQuestionDialog(bool question, int index);
    void editorClosed();
    QCoro::Task<> confirmSubmission();
    QCoro::Task<> showWarning();
    void endduetotime();
    void forcesubmit(const QString &path);
    void setLoading(bool loading);
    void closeUnopened();

    QString m_examId;
    EssaySetup m_setup;
    bool m_opened = false;
    bool m_running = false;
    bool m_loading = false;
    bool m_warningOpen = false;
    // The question whose answer editor opened last.
    int m_answering = -1;
    TakenExam m_exam;
    QList<richtext::Controller *> m_controllers;
    QList<QPushButton *> m_answerButtons;
    QList<QPushButton *> m_questionButtons;

    FocusLossGuard *m_focusGuard = nullptr;
    AppBar *m_bar = nullptr;
    QLabel *m_studentLabel = nullptr;
    CountdownToggle *m_countdown = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_overview = nullptr;
    QLabel *m_instruction = nullptr;
    QAbstractButton *m_submitButton = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QLabel *m_totals = nullptr;
    BusyLayer *m_busy = nullptr;
};
