#pragma once

#include "class_services/exam_records.h"
#include "class_services/suspicion.h"
#include "class_services/taken_exam.h"
#include "large_screens/taking_tests/busy_layer.h"
#include "large_screens/taking_tests/focus_loss_guard.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "providers/exam_services.h"
#include "supabase_service/operation_result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppBar;
class CountdownToggle;
class ExamDeadline;
class FinishGuard;
class ObjectiveWalkView;
class QLabel;
class SubmitLarge;

// Whether option E of a question is listed: false for an absent or blank text, for JSON that is
// not a list or is an empty list, and for a list of one insert whose text is a line break,
// null or blank; true for every other list and for a text that is not JSON.
bool hasOptionContent(const std::optional<QString> &text);

// Whether every "normal" entry of an attempt has been answered.
bool isEveryAnswered(const QList<Answer> &answers);

// What the runner works with besides its exam: the exam services (window, lifecycle, timers,
// monotonic clock), the local clock of the attempt's times, how it is sent and how questions
// are shuffled. Empty members take the application's own.
struct TaketestSetup
{
    ExamServices services;
    LocalClock now;
    SubmitAttempt submit;
    ShuffleSeed shuffleSeed;
};

// "TAKE EXAM": the objective part of a downloaded exam, taken once. It shows one entry of the
// question list at a time (a question with options A to E, or a section header); the student
// picks and strikes out options with the mouse or the keyboard (A to E, Left, Right), and every
// pick, strike-out and move is kept at once by the attempt keeper (the whole attempt, under the
// exam's id). The window stays
// locked down, focus losses are watched (the grace period forces the finish), and the deadline
// of the exam's duration, counted from the opening, raises the time-up notice whether or not
// the countdown is shown.
//
// Opening builds the attempt and has the keeper begin it: in progress at once, the exam removed
// from the downloaded exams once the attempt is written. An exam without a server id or without
// questions stores nothing: the page says "This exam cannot be opened." and closes.
//
// Every way of finishing passes the page's finish guard; only the first gets through. The
// finish scores the attempt and attaches the focus-loss report (with why the part ended and the
// loss that ended it), then hands the attempt over to the essay part ("/takeessaypage") or has
// the keeper send and file it: a success leaves the result page as the only route; a failure
// shows its message and replaces the top route with the result page, the finished attempt
// staying in the in-progress store. An exam that is not "downloaded" is never sent: the
// page releases the window and closes.
class Taketest final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Taketest)

public:
    static constexpr std::chrono::seconds blurGracePeriod{7};
    static constexpr std::chrono::milliseconds errorSnackBarTime{5000};

    Taketest(Exam exam, QString studentId, QWidget *parent = nullptr);
    Taketest(Exam exam, QString studentId, TaketestSetup setup, QWidget *parent = nullptr);
    ~Taketest() override;

    // The exam as taken (shuffled) and the student identifier.
    const Exam &exam() const { return m_exam; }
    const QString &studentId() const { return m_studentId; }
    // Whether the exam could be opened (it has a server id and questions).
    bool isOpened() const { return m_opened; }

    const TakenExam &takenExam() const { return m_takenExam; }
    int currentIndex() const;
    // 0 to 4 for the option selected on the entry shown, 5 for none.
    int selectedOption() const { return m_selected; }
    bool isLoading() const { return m_loading; }
    bool isSubmitting() const;

    ObjectiveWalkView *view() const { return m_view; }
    AppBar *appBar() const { return m_bar; }
    CountdownToggle *countdown() const { return m_countdown; }
    const ExamDeadline *deadline() const { return m_deadline; }
    FocusLossGuard *focusGuard() const { return m_focusGuard; }
    FinishGuard *finishGuard() const { return m_finish; }
    QWidget *busyLayer() const { return m_busy; }
    QLabel *studentIdLabel() const { return m_studentLabel; }

    // The student's actions, as the page's controls and keys run them.
    void answerchoser(const QString &letter);
    void pressOption(int option);
    void strikeOption(int option);
    void save(int index, const QString &letter);
    // "Done" on the last entry.
    void submit();
    // The back action and the desktop's close of the window: the exit warning.
    void warning();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool open();
    void buildPage();
    void closeUnopened();
    void check(int index);
    bool keyPressed(int key);
    QString letterAt(int option) const;
    QString selectedLetter() const;
    bool acceptsInput() const;
    void saveShown();
    void endduetotime();
    QCoro::Task<> showWarning();
    QCoro::Task<> promptIncompleteSubmission();
    void forcesubmit(const QString &path);
    QCoro::Task<> finish(bool forced);
    void addSuspicionReports();
    void keepSuspicionSoFar();
    void showSubmissionError(const QString &message);
    void setLoading(bool loading);
    void release();
    QString headerLeft(int index) const;
    QString headerRight(int index) const;

    Exam m_exam;
    QString m_studentId;
    TaketestSetup m_setup;
    bool m_opened = false;

    TakenExam m_takenExam;
    DateTime m_sessionStart;
    BlurMonitor m_blurMonitor;
    BlurMonitorRecord m_blurRecord;
    int m_normalCount = 0;
    int m_sectionCount = 0;
    int m_selected = 5;
    bool m_loading = false;
    bool m_warningOpen = false;
    // How the part ended, for its report: "manual", "timeout" or "blur-timeout".
    QString m_exitReason = QStringLiteral("manual");

    FinishGuard *m_finish = nullptr;
    FocusLossGuard *m_focusGuard = nullptr;
    // Keeps a loss that goes on with the attempt, at the keeper's pace.
    std::unique_ptr<ScreenTimer> m_lossKeep;
    ExamDeadline *m_deadline = nullptr;
    AppBar *m_bar = nullptr;
    QLabel *m_studentLabel = nullptr;
    CountdownToggle *m_countdown = nullptr;
    ObjectiveWalkView *m_view = nullptr;
    BusyLayer *m_busy = nullptr;
};
