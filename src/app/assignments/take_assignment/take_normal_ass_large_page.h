#pragma once

#include "class_services/assignment_records.h"
#include "providers/live_formatting.h"
#include "richtext/delta.h"
#include "services/assignment_keeper.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class DraftSchedule;
class EmptyStatePage;
class KeyMap;
class MathInputKit;
class QLabel;
class QPushButton;
class QuestionPanel;
class SymbolPalette;
class QToolButton;

namespace richtext {
class Controller;
class Editor;
class FocusNode;
} // namespace richtext

// "EDITOR": the student writes the answer to one essay question of a downloaded assignment,
// with the formatting toolbar, the equation dialogs, the symbol palette (hidden behind its
// strip at first), the typing modes and live formatting in two stages. The answer is written
// into the downloaded-assignments store (by the assignment's keeper) only by the save button,
// and the button says "Saved" only once that write succeeded. What is typed after a Save is kept
// beside the saved answer as its draft (DraftSchedule), so that a crash loses at most the last
// seconds of typing; reopened after a crash, the editor shows that text, not saved ("Save*"),
// with a note. Leaving with unsaved changes asks first, by the back arrow and by closing the
// window alike, and "Leave Anyway" drops the draft.
class TakeNormalAssLargePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TakeNormalAssLargePage)

public:
    TakeNormalAssLargePage(int questionIndex, QString assignmentId, QWidget *parent = nullptr);
    // timers: the two stages of live formatting (tests step fake ones).
    TakeNormalAssLargePage(int questionIndex, QString assignmentId, OneShotTimerFactory timers,
                           QWidget *parent = nullptr);
    ~TakeNormalAssLargePage() override;

    // The record as read at the start and changed by the saves since.
    const AnsweredAssignment &assignment() const { return m_assignment; }
    // Null when the record or the question is missing (the empty page shows then).
    richtext::Controller *controller() const { return m_controller; }
    richtext::Editor *editor() const { return m_editor; }
    MathInputKit *kit() const { return m_kit; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    QuestionPanel *questionPanel() const { return m_panel; }
    QPushButton *saveButton() const { return m_saveButton; }
    QToolButton *paletteButton() const { return m_paletteButton; }
    DraftSchedule *draftSchedule() const { return m_draft; }
    // Shown while the answer opened on text kept after its last Save is not saved.
    QLabel *recoveredNote() const { return m_recovered; }
    SymbolPalette *palette() const { return m_palette; }
    bool isSaved() const { return m_saved; }
    QString wordCountText() const;

    // The save button's action: writes the answer unless it is saved.
    QCoro::Task<> saveDocument();
    // The back arrow: closes at once while saved, asks first otherwise.
    QCoro::Task<> warning();
    void toggleSymbols();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The question before leaving unsaved changes; true to leave (at once while saved).
    QCoro::Task<bool> confirmLeaving();
    bool load();
    // Loads the answer (and the draft kept over it); gives the answer as saved.
    richtext::Delta check();
    void keepDraft();
    void checkForChanges();
    void rebuild();
    void refreshWordCount();
    QWidget *buildSaveButton();

    int m_questionIndex = 0;
    QString m_assignmentId;
    AssignmentKeeper m_keeper;
    AnsweredAssignment m_assignment;
    richtext::Delta m_baseline;
    bool m_saved = true;
    bool m_saving = false;
    bool m_symbolsShown = false;
    bool m_askingToLeave = false;
    richtext::Controller *m_controller = nullptr;
    richtext::FocusNode *m_focus = nullptr;
    richtext::Editor *m_editor = nullptr;
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    EmptyStatePage *m_empty = nullptr;
    QuestionPanel *m_panel = nullptr;
    QPushButton *m_saveButton = nullptr;
    QToolButton *m_paletteButton = nullptr;
    SymbolPalette *m_palette = nullptr;
    QLabel *m_wordCount = nullptr;
    DraftSchedule *m_draft = nullptr;
    QLabel *m_recovered = nullptr;
};

// The words of an answer: its plain text (an embed counts as one character) trimmed and cut at
// runs of white space; nothing left counts 0.
int answerWordCount(const richtext::Delta &document);
