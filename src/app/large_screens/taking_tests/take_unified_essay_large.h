#pragma once

#include "class_services/taken_exam.h"
#include "large_screens/taking_tests/essay_part.h"

#include "richtext/delta.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class AppBar;
class BusyLayer;
class CountdownToggle;
class DraftSchedule;
class FocusLossGuard;
class MathInputKit;
class QLabel;
class QPushButton;
class QToolButton;
class QuestionPanel;

namespace richtext {
class Controller;
class Editor;
class FocusNode;
} // namespace richtext

// The answer editor of one essay question of the attempt being taken: the question above a
// rich-text answer with the math input (toolbar without Insert Image, Undo or Redo; the symbol
// palette in a side panel that starts hidden; live formatting with the arrow and bond rule; no
// shortcuts), the essay countdown, a save button with its saved indicator and a word count.
//
// "Save" writes the answer's Delta and the answered flag into the latest in-progress record and
// empties the clipboard; an answer that could not be read is written back unchanged until the
// student changes it. What is typed after a Save is kept beside the saved answer as its draft
// (DraftSchedule: a few seconds after typing stops, at a focus loss, when the page is hidden or
// closes, before a forced submission), so that a crash loses at most the last seconds of typing;
// the indicator still says whether the answer is saved. Leaving with unsaved changes asks first,
// and "Leave" drops the draft. A draft found on opening shows, unsaved, with a note. While open it
// is the essay page in front: the session's grace expiry and time-up reach it, and its forced
// submission saves the open answer before the record is sent. An index outside the attempt's
// answers, or no record, closes the page.
class TakeUnifiedEssayLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakeUnifiedEssayLarge)

public:
    TakeUnifiedEssayLarge(int questionIndex, QString examId, QWidget *parent = nullptr);
    TakeUnifiedEssayLarge(int questionIndex, QString examId, EssaySetup setup,
                          QWidget *parent = nullptr);
    ~TakeUnifiedEssayLarge() override;

    int questionIndex() const { return m_index; }
    const QString &examId() const { return m_examId; }
    bool isOpened() const { return m_opened; }
    bool isSaved() const { return m_isSaved; }
    int wordCount() const;
    bool isSubmitting() const { return m_submitting; }
    bool symbolsShown() const { return m_showSymbols; }

    richtext::Controller *controller() const { return m_controller; }
    richtext::Editor *editor() const { return m_editor; }
    MathInputKit *kit() const { return m_kit; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *wordCountLabel() const { return m_words; }
    QToolButton *symbolsButton() const { return m_symbolsButton; }
    QWidget *symbolPanel() const { return m_symbolPanel; }
    QuestionPanel *questionPanel() const { return m_questionPanel; }
    DraftSchedule *draftSchedule() const { return m_draft; }
    // Shown while the answer opened on text kept after its last Save is not saved.
    QLabel *recoveredNote() const { return m_recovered; }
    CountdownToggle *countdown() const { return m_countdown; }
    FocusLossGuard *focusGuard() const { return m_focusGuard; }
    AppBar *appBar() const { return m_bar; }

    // The save button.
    void saveDocument();
    // The back arrow and refused back requests.
    void warning();
    // The desktop's close of the window: the essay part's exit warning; "Yes" submits the
    // attempt with the open answer as it stands.
    void exitWarning();
    void toggleSymbols();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool open();
    void buildPage();
    void check();
    void checkForChanges();
    void save();
    void keepDraft();
    void refreshSaved();
    void refreshWordCount();
    QCoro::Task<> askBeforeLeaving();
    QCoro::Task<> showExitWarning();
    void endduetotime();
    void forcesubmit(const QString &path);
    void setBusy(bool busy);
    void closeSelf();

    int m_index = 0;
    QString m_examId;
    EssaySetup m_setup;
    bool m_opened = false;
    TakenExam m_exam;
    richtext::Delta m_savedDelta;
    bool m_hasSavedDelta = false;
    bool m_isSaved = true;
    bool m_showSymbols = false;
    bool m_shownOnce = false;
    bool m_submitting = false;
    bool m_exitWarningOpen = false;

    richtext::Controller *m_controller = nullptr;
    richtext::FocusNode *m_editorFocus = nullptr;
    richtext::Editor *m_editor = nullptr;
    MathInputKit *m_kit = nullptr;
    FocusLossGuard *m_focusGuard = nullptr;
    AppBar *m_bar = nullptr;
    CountdownToggle *m_countdown = nullptr;
    QPushButton *m_saveButton = nullptr;
    QLabel *m_words = nullptr;
    QToolButton *m_symbolsButton = nullptr;
    QWidget *m_symbolPanel = nullptr;
    QuestionPanel *m_questionPanel = nullptr;
    BusyLayer *m_busy = nullptr;
    DraftSchedule *m_draft = nullptr;
    QLabel *m_recovered = nullptr;
};
