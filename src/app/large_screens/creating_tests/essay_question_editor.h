#pragma once

#include "local_store/store_result.h"
#include "providers/live_formatting.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class KeyMap;
class MathInputKit;
class QLabel;
class QLineEdit;
class QuestionPicture;
class QPushButton;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// One essay question as the editor works on it; each record family converts its own question
// type to and from it.
struct EditedEssayQuestion
{
    std::optional<QString> instruction;
    QString question;
    std::optional<QByteArray> image;
    bool iscomplete = false;
    double score = 0;

    bool operator==(const EditedEssayQuestion &) const = default;
};

// What sets the exam's and the assignment's essay editors apart.
struct EssayEditorRules
{
    QString title;
    bool centredTitle = false;
    QString questionLabel;
    QString scoreLabel;
    // Whether a score field that cannot be read keeps the shown question (every move, leave and
    // FINISH stay); otherwise a move stores the typed question with its last saved score.
    bool invalidScoreBlocksMoves = false;
    // Whether showing a position outside the list says "Unknown error occurred".
    bool reportUnknownIndex = false;
};

// The essay question editor: the questions of one record, one at a time, as rich text with the
// math-input kit (toolbar, symbol palette, equation dialogs, typing modes, live formatting,
// shortcuts) and a score each; BACK, NEXT, SAVE, DELETE, COPY or PASTE and FINISH; the
// "NAVIGATION" dialog, opened once when the page is first shown. Every change writes the whole
// record into its store; a failed write says "Failed to save: " and the error, and leaving or
// finishing happens only after its write succeeded. The page never closes on a plain back
// request: leaving always runs warning(), also when the window is closed.
class EssayQuestionEditor : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EssayQuestionEditor)

public:
    ~EssayQuestionEditor() override;

    // Why a save runs: a press of SAVE, or on the way to another question, out of the page or
    // into FINISH.
    enum class SaveFor { Button, Move };

    // ---- operations ----
    // Shows question index: its stored document (an empty one when it is missing or
    // unreadable) with the caret at the end, its instruction and its score ("0.0" for 0).
    void check(int index);
    // Writes the shown question into the record and stores it. False when the score field
    // cannot be read ("Please enter a valid score"); see EssayEditorRules for a move.
    bool save(SaveFor reason = SaveFor::Button);
    // Saves and shows the next question, appending an empty one after the last.
    void next();
    // Saves and shows the previous question; on the first one it leaves the page.
    void previous();
    // Removes question index (never the only one) and shows the one before it.
    void deleteQuestion(int index);
    // The fifth button: copy while the slot is empty, else the paste dialog.
    void copyOrPaste();
    void copy();
    QCoro::Task<> paste(int index);
    // The "NAVIGATION" dialog of the questions.
    QCoro::Task<> showquestions();
    // With every question complete, stores the record as finished and opens the finish screen
    // in this page's place once the write succeeded.
    QCoro::Task<> finish();
    // Leaves the page: saves, stores the record as left and closes once the write succeeded.
    QCoro::Task<> warning();

    // ---- state, for tests ----
    int currentIndex() const { return m_currentIndex; }
    const std::optional<QList<EditedEssayQuestion>> &questions() const { return m_questions; }
    const std::optional<EditedEssayQuestion> &copiedQuestion() const { return m_copied; }
    richtext::Controller *controller() const { return m_controller; }
    richtext::FocusNode *questionFocus() const { return m_questionFocus; }
    MathInputKit *kit() const { return m_kit; }
    QLineEdit *scoreField() const { return m_scoreField; }
    QString headerText() const;
    QPushButton *button(const QString &label) const;

protected:
    // Why the record is stored.
    enum class StoreFor { Change, Leave, Finish };

    // questions: the record's essay questions (none when it has no essay question list).
    EssayQuestionEditor(EssayEditorRules rules, std::optional<QList<EditedEssayQuestion>> questions,
                        OneShotTimerFactory timers, QWidget *parent);

    // Puts the questions into the record, with its flags for the reason, and writes the whole
    // record into its store.
    virtual QCoro::Task<StoreResult>
    storeRecord(const std::optional<QList<EditedEssayQuestion>> &questions, StoreFor reason) = 0;
    // Puts the finish screen of the finished record in this page's place.
    virtual void openFinishScreen() = 0;

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isEssayValid() const;
    int questionCount() const;
    void add();
    // The store write of a change, its failure told.
    void update();
    QCoro::Task<bool> storeNow(StoreFor reason);
    void refresh();
    // Takes the picture away from the shown question and stores the record.
    void removePicture();

    EssayEditorRules m_rules;
    std::optional<QList<EditedEssayQuestion>> m_questions;
    int m_currentIndex = 0;
    // The shown question's instruction, kept between check and save (it has no field).
    std::optional<QString> m_instruction;
    // COPY's question: this page's own, gone with it.
    std::optional<EditedEssayQuestion> m_copied;
    bool m_shownOnce = false;
    bool m_leaving = false;

    richtext::Controller *m_controller = nullptr;
    richtext::FocusNode *m_questionFocus = nullptr;
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    QLabel *m_header = nullptr;
    QLineEdit *m_scoreField = nullptr;
    QuestionPicture *m_picture = nullptr;
    QPointer<QWidget> m_questionEditor;
    QPushButton *m_copyButton = nullptr;
};
