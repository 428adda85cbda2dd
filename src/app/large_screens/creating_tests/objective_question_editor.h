#pragma once

#include "class_services/exam_records.h"
#include "class_services/record_kinds.h"
#include "local_store/store_result.h"
#include "providers/live_formatting.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <memory>
#include <optional>

class CustomQuillField;
class KeyMap;
class MathInputKit;
class QuestionPicture;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// One objective item (a question or a section) as the editor works on it; each record family
// converts its own item type to and from it without losing a field.
struct EditedObjectiveItem
{
    std::optional<QString> instruction;
    QString question;
    // "normal" or "section".
    QString type = EntryType::normal;
    std::optional<Options> options;
    bool iseanoption = false;
    bool iscomplete = false;
    // "A" to "E"; "F" when not set.
    QString correctAnswer = noAnswerLetter;
    std::optional<QByteArray> image;

    bool operator==(const EditedObjectiveItem &) const = default;
};

// What sets the exam's and the assignment's objective editors apart.
struct ObjectiveEditorRules
{
    QString title;
    // The option-E switch: a fifth option and answer letter per question.
    bool optionE = false;
    // Undo and Redo on the toolbar, and Ctrl+Z, Ctrl+Y, Ctrl+B, Ctrl+I and Ctrl+U on the keys
    // (the two list keys are taken and do nothing).
    bool undoAndFormattingKeys = false;
    // The font sizes the toolbar offers; empty for the kit's own.
    QStringList fontSizes;
    // An accent asterisk after "Options " and the answer label.
    bool markRequired = false;
    QString answerLabel;
    double optionWidthFactor = 0.25;
    QString sectionTitle;
    QString sectionLabel;
    QString sectionPlaceholder;
    // The object names of the navigation dialog's tiles: this, then the item's position.
    QString tileName;
    // What DELETE of the only item says.
    QString lastItemMessage;
    // Whether BACK on the first item leaves the page (else it does nothing).
    bool backOnFirstLeaves = false;
    // Whether leaving and FINISH wait for their write and stay on the page when it fails; else
    // they go at once and the write carries on.
    bool leaveAfterWrite = false;
};

// The objective question editor: the items of one record, one at a time. A question has its
// text, four (or, with option E, five) lettered options and the answer letter; a section has
// its introduction. Every field is rich text with one math-input kit (toolbar, symbol palette,
// equation dialogs, typing modes, live formatting, shortcuts) acting on the focused field.
// BACK, NEXT, SAVE, DELETE and FINISH; the "NAVIGATION" dialog of the items, opened 50 ms after
// the page is first shown; the arrow keys move between items outside the text fields. Every
// save, addition and deletion writes the whole record into its store; a failed write says
// "Failed to save: " and the error. The page never closes on a plain back request: leaving
// always runs warning(), also when the window is closed.
class ObjectiveQuestionEditor : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ObjectiveQuestionEditor)

public:
    static constexpr int noAnswer = 9;

    ~ObjectiveQuestionEditor() override;

    // ---- operations (the buttons, keys and dialogs) ----
    // Shows the item at index in the fields at once (the last load wins, no undo step left)
    // and selects its answer.
    void check(int index);
    // Writes the fields into the shown item and stores the record.
    void save();
    // Saves and shows the next item; after the last one an empty question is appended first.
    // Without items it starts the first question.
    void next();
    // Saves and shows the previous item; on the first see ObjectiveEditorRules.
    void previous();
    // Removes the item at index (never the only one) and shows the one before it. Unsaved
    // edits of the shown item go with it.
    void deleteItem(int index);
    // The answer letter buttons: a tap on the chosen letter clears the choice.
    void tapAnswer(int index);
    // The option-E switch of the shown question; switching it off clears an answer E.
    void toggleOptionE();
    // The "NAVIGATION" dialog: a tap on another item's tile saves and shows that item.
    QCoro::Task<> showquestions();
    // With every item complete, stores the record as finished and opens the finish screen in
    // this page's place.
    QCoro::Task<> finish();
    // Leaves the page: writes the fields, stores the record as left and closes.
    QCoro::Task<> warning();

    // ---- state ----
    int currentIndex() const { return m_currentIndex; }
    // 0 to 4 for A to E, noAnswer for none.
    int selectedAnswer() const { return m_selectedAnswer; }
    // The letters of the shown question's options.
    QStringList optionLetters() const { return m_optionLetters; }
    // "Question 2 of 5" (numbers are positions among the questions), or "No questions
    // available" without items.
    QString headerText() const;
    richtext::Controller *questionController() const { return m_questionController; }
    richtext::FocusNode *questionFocus() const { return m_questionFocus; }
    richtext::Controller *optionController(int index) const
    {
        return m_optionControllers.at(index);
    }
    richtext::FocusNode *optionFocus(int index) const { return m_optionFocus.at(index); }
    MathInputKit *kit() const { return m_kit; }

protected:
    // Why the record is stored.
    enum class StoreFor { Change, Leave, Finish };

    // items: the record's objective items (none when it has no item list).
    ObjectiveQuestionEditor(ObjectiveEditorRules rules,
                            std::optional<QList<EditedObjectiveItem>> items,
                            OneShotTimerFactory timers, QWidget *parent);

    // Puts the items into the record, with its flags for the reason, and writes the whole
    // record into its store. For a leave or finish, items are every item as last written.
    virtual QCoro::Task<StoreResult>
    storeRecord(const std::optional<QList<EditedObjectiveItem>> &items, StoreFor reason) = 0;
    // Whether an item is complete, by its record family's rule.
    virtual bool isItemComplete(const EditedObjectiveItem &item) const = 0;
    // Puts the finish screen of the finished record in this page's place.
    virtual void openFinishScreen() = 0;

    // For the pages on top: the items and the side column's buttons.
    const std::optional<QList<EditedObjectiveItem>> &items() const { return m_items; }
    bool isLeaving() const { return m_leaving; }
    bool isShownSection() const;
    // Adds a button to the side column, above FINISH.
    QWidget *addSideButton(const QString &label, const QString &name, std::function<void()> action);
    // Puts item at index (inserting it there when insert) and stores the record.
    void putItem(int index, EditedObjectiveItem item, bool insert);
    // Makes index the shown item.
    void showItem(int index);
    // A new item of the type: every text empty, no answer.
    EditedObjectiveItem blankItem(const QString &type) const;
    // The store write of a change, its failure told.
    void storeChange();

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int itemCount() const;
    bool hasItems() const { return itemCount() > 0; }
    bool allComplete() const;
    // The fields into the shown item, without storing.
    void writeFields();
    void add();
    void answer(const QString &letter);
    // Writes the record for reason; its failure is told. True once the write succeeded.
    QCoro::Task<bool> storeNow(StoreFor reason);
    // Closes the page or puts the finish screen in its place, after the write of reason.
    QCoro::Task<> leave(StoreFor reason);
    void showForm(bool section);
    QWidget *buildQuestionForm();
    QWidget *buildSectionForm();
    QToolButton *showQuestionsButton(QWidget *parent);
    CustomQuillField *makeField(richtext::Controller *controller, richtext::FocusNode *focus,
                                const QString &label, const QString &placeholder,
                                double heightFactor, double widthFactor, bool autoFocus);
    void refresh();
    void refreshAnswerRow();
    // Takes the picture away from the shown question and stores the record.
    void removePicture();

    ObjectiveEditorRules m_rules;
    std::optional<QList<EditedObjectiveItem>> m_items;
    // The letters a stored answer is read from: A to D, and E with the option-E switch.
    QStringList m_letters;
    int m_optionCount = 4;
    int m_currentIndex = 0;
    int m_selectedAnswer = noAnswer;
    QStringList m_optionLetters;
    // Set while the page is being left or replaced: nothing else starts.
    bool m_leaving = false;

    richtext::Controller *m_questionController = nullptr;
    richtext::FocusNode *m_questionFocus = nullptr;
    std::array<richtext::Controller *, 5> m_optionControllers{};
    std::array<richtext::FocusNode *, 5> m_optionFocus{};
    MathInputKit *m_kit = nullptr;
    KeyMap *m_keyMap = nullptr;
    std::unique_ptr<OneShotTimer> m_openTimer;
    bool m_openScheduled = false;
    bool m_questionFocusedOnce = false;

    QWidget *m_palette = nullptr;
    QVBoxLayout *m_side = nullptr;
    QVBoxLayout *m_formHost = nullptr;
    QPointer<QWidget> m_form;
    bool m_formIsSection = false;
    QLabel *m_header = nullptr;
    QuestionPicture *m_picture = nullptr;
    QToolButton *m_optionEButton = nullptr;
    std::array<QWidget *, 5> m_optionFields{};
    QHBoxLayout *m_answerRow = nullptr;
    // The editors whose Shift+Enter moves the focus on: the question's, then the options'.
    std::array<QPointer<QWidget>, 6> m_shiftEnterEditors{};
};
