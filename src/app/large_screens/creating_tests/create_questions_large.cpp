#include "large_screens/creating_tests/create_questions_large.h"

#include "class_services/record_kinds.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/snack_bar_helper.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/copy_slots.h"
#include "routes.h"

#include "ui/navigator.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The sizes the font-size chooser of this screen offers.
const QStringList kFontSizes = {QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"),
                                QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
                                QStringLiteral("24"), QStringLiteral("28"), QStringLiteral("32")};

ObjectiveEditorRules examRules()
{
    ObjectiveEditorRules rules;
    rules.title = QStringLiteral("CREATE OBJECTIVE QUESTIONS");
    rules.optionE = true;
    rules.undoAndFormattingKeys = true;
    rules.fontSizes = kFontSizes;
    rules.answerLabel = QStringLiteral("ANSWER : ");
    rules.optionWidthFactor = 0.25;
    rules.sectionTitle = QStringLiteral("Section");
    rules.sectionLabel = QStringLiteral("Section Instructions");
    rules.sectionPlaceholder = QStringLiteral("Write exam intro for students...");
    rules.tileName = QStringLiteral("cell");
    rules.lastItemMessage = QStringLiteral("There has to be atleast one question");
    rules.backOnFirstLeaves = true;
    rules.leaveAfterWrite = false;
    return rules;
}

EditedObjectiveItem edited(const Question &item)
{
    return {item.instruction, item.question,   item.type,          item.options,
            item.iseanoption, item.iscomplete, item.correctanswer, item.image};
}

Question stored(const EditedObjectiveItem &item)
{
    Question question;
    question.instruction = item.instruction.value_or(QString());
    question.question = item.question;
    question.type = item.type;
    question.options = item.options;
    question.iseanoption = item.iseanoption;
    question.iscomplete = item.iscomplete;
    question.correctanswer = item.correctAnswer;
    question.image = item.image;
    return question;
}

QList<EditedObjectiveItem> editedItems(const Exam &exam)
{
    QList<EditedObjectiveItem> items;
    items.reserve(exam.questions.size());
    for (const Question &item : exam.questions) {
        items.append(edited(item));
    }
    return items;
}

} // namespace

CreateQuestionsLarge::CreateQuestionsLarge(Exam exam, QWidget *parent)
    : CreateQuestionsLarge(std::move(exam), OneShotTimerFactory(), parent)
{}

CreateQuestionsLarge::CreateQuestionsLarge(Exam exam, OneShotTimerFactory timers, QWidget *parent)
    : ObjectiveQuestionEditor(examRules(), editedItems(exam), std::move(timers), parent)
    , m_exam(std::move(exam))
{
    m_copyButton =
        addSideButton(QStringLiteral("COPY"), QStringLiteral("copy"), [this] { copy(); });
    m_pasteButton = addSideButton(QStringLiteral("PASTE"), QStringLiteral("paste"),
                                  [this] { paste(currentIndex()); });
    addSideButton(QStringLiteral("SECTION"), EntryType::section, [this] { insertSectionBelow(); });
    showCopyOrPaste();

    // An exam without items starts with one empty question, stored, so that there is always one
    // to show.
    if (m_exam.questions.isEmpty()) {
        putItem(0, blankItem(EntryType::normal), true);
        showItem(0);
    }
}

CreateQuestionsLarge::~CreateQuestionsLarge() = default;

QString CreateQuestionsLarge::header() const
{
    return isShownSection() ? QString() : headerText();
}

QCoro::Task<StoreResult>
CreateQuestionsLarge::storeRecord(const std::optional<QList<EditedObjectiveItem>> &items,
                                  StoreFor reason)
{
    QList<Question> questions;
    if (items) {
        questions.reserve(items->size());
        for (const EditedObjectiveItem &item : *items) {
            questions.append(stored(item));
        }
    }
    m_exam.questions = std::move(questions);
    switch (reason) {
    case StoreFor::Change:
        break;
    case StoreFor::Leave:
        m_exam.isComplete =
            areObjectiveItemsComplete(m_exam.questions) && isEssayCompleted(m_exam.essay);
        break;
    case StoreFor::Finish:
        // Every objective item is complete; the essay part counts only when the exam has one.
        m_exam.isComplete =
            !(m_exam.hasEssay && (!isEssayValid(m_exam) || !isEssayCompleted(m_exam.essay)));
        break;
    }
    return m_examService.add(m_exam.name, m_exam);
}

bool CreateQuestionsLarge::isItemComplete(const EditedObjectiveItem &item) const
{
    return isobjCompleted(stored(item));
}

void CreateQuestionsLarge::openFinishScreen()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::finish, QVariant::fromValue(m_exam));
    }
}

// ---- sections, copy and paste ---------------------------------------------------------------

void CreateQuestionsLarge::insertSectionBelow()
{
    if (isLeaving()) {
        return;
    }
    // What was typed into the shown item is kept before the section takes the screen.
    save();
    const int position = currentIndex() + 1;
    putItem(position, blankItem(EntryType::section), true);
    showItem(position);
    SnackBarHelper::showSnackBar(this, QStringLiteral("Section inserted"));
}

void CreateQuestionsLarge::showCopyOrPaste()
{
    const bool hasCopy = copiedQuestion().has_value();
    m_copyButton->setVisible(!hasCopy);
    m_pasteButton->setVisible(hasCopy);
}

void CreateQuestionsLarge::copy()
{
    if (!items() || currentIndex() < 0 || currentIndex() >= items()->size()) {
        return;
    }
    copiedQuestion() = stored(items()->at(currentIndex()));
    storeChange();
    showCopyOrPaste();
    SnackBarHelper::showSnackBar(this, QStringLiteral("Copied Successfully"));
}

QCoro::Task<> CreateQuestionsLarge::paste(int index)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || !copiedQuestion()) {
        co_return;
    }
    auto *text = new QLabel(QStringLiteral("What do you want to do"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(appFont(14));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("pasteCancel"));
    auto *remove = new QPushButton(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("pasteDelete"));
    auto *paste = new QPushButton(QStringLiteral("Paste"));
    paste->setObjectName(QStringLiteral("pastePaste"));
    QWidget *dialog = makeDialogCard(QStringLiteral("Paste Options"), text, {cancel, remove, paste},
                                     QStringLiteral("pasteDialog"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });
    connect(remove, &QPushButton::clicked, dialog,
            [dialog] { closeDialog(dialog, QStringLiteral("delete")); });
    connect(paste, &QPushButton::clicked, dialog,
            [dialog] { closeDialog(dialog, QStringLiteral("paste")); });

    const QPointer<CreateQuestionsLarge> self(this);
    const QVariant choice = co_await navigator->showDialog(dialog);
    if (!self || isLeaving()) {
        co_return;
    }
    if (choice.toString() == QLatin1String("delete")) {
        copiedQuestion().reset();
        showCopyOrPaste();
    } else if (choice.toString() == QLatin1String("paste") && copiedQuestion() && items() &&
               index >= 0 && index < items()->size()) {
        // The exam gets its own copy; the slot keeps the item for further pastes.
        putItem(index, edited(*copiedQuestion()), false);
        check(index);
    }
}
