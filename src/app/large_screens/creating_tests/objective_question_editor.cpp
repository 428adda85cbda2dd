/*
 * Edits a list of questions and section headings one item at a time. m_currentIndex names the
 * shown item: check() loads it into the rich-text controllers, writeFields() builds it anew from
 * them, and storeChange() writes the whole list. A move therefore saves first, then changes the
 * index, then loads; in another order one item's text would land in another. The question form and
 * the section form share the question's controller, and showForm() swaps them as the item's kind
 * changes. Leaving goes through leave(), whose m_leaving flag holds off saves, moves and deletions
 * while the last write runs.
 */
#include "large_screens/creating_tests/objective_question_editor.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/icons.h"
#include "controls/keyboard_focus.h"
#include "controls/snack_bar_helper.h"
#include "controls/square_and_circle_buttons.h"
#include "controls/theme.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/question_picture.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "providers/rich_text_field.h"
#include "providers/super_sub_typing.h"
#include "providers/symbol_palette.h"

#include "richtext/controller.h"
#include "richtext/delta.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcObjectiveEditor, "tundro.authoring.objective_editor")

namespace {

// An answer's index is its letter's place in this list, 0 for A up to 4 for E; letterOf() and
// answer() convert between the two.
const QStringList kLetters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E")};

// The letter of an answer index; "F" for none.
QString letterOf(int index)
{
    return index >= 0 && index < kLetters.size() ? kLetters.at(index) : noAnswerLetter;
}

bool isSection(const EditedObjectiveItem &item)
{
    return isSection(item.type);
}

// The document of a single line break: a switched-off option E.
QString singleLineBreak()
{
    return richtext::Delta().insert(QStringLiteral("\n")).toJson();
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel *boldLabel(const QString &text, int size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, QFont::Bold));
    return label;
}

// A bold label, followed by an asterisk in the accent colour when required.
QWidget *fieldLabel(const QString &text, bool required, QWidget *parent)
{
    if (!required) {
        return boldLabel(text, 16, parent);
    }
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(boldLabel(text, 16, row));
    QLabel *star = boldLabel(QStringLiteral("*"), 16, row);
    setTone(star, Tone::Accent);
    line->addWidget(star);
    return row;
}

// The Tab stops inside region, in the order of the focus chain.
QList<QWidget *> tabStopsIn(QWidget *region)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
    // region; widgets outside region are passed over on the way.
    for (QWidget *w = region->nextInFocusChain(); w && w != region; w = w->nextInFocusChain()) {
        if (region->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
            stops << w;
        }
    }
    return stops;
}

// Puts stops into the Tab order one after another, the first right after `after`.
void chainTabStops(QWidget *after, const QList<QWidget *> &stops)
{
    // With after = x and the stops a and b the calls are (x, a) and (a, b). With a null after the
    // first call falls away, and the stops are only chained to each other.
    for (QWidget *stop : stops) {
        if (after) {
            QWidget::setTabOrder(after, stop);
        }
        after = stop;
    }
}

} // namespace

// The order of construction matters: the controllers and focus nodes come before the kit that
// registers them, the kit before the toolbar and the palette it builds, and the palette and
// m_formHost before showForm(), which uses both.
ObjectiveQuestionEditor::ObjectiveQuestionEditor(ObjectiveEditorRules rules,
                                                 std::optional<QList<EditedObjectiveItem>> items,
                                                 OneShotTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
    , m_items(std::move(items))
    , m_letters(kLetters.mid(0, m_rules.optionE ? 5 : 4))
    , m_optionCount(m_rules.optionE ? 5 : 4)
    , m_optionLetters(kLetters.mid(0, 4))
{
    // A click on the page itself takes the focus out of the fields, so that the arrow keys
    // move between items.
    setFocusPolicy(Qt::ClickFocus);
    // The factory is called here before it is moved into the kit further down. An empty factory
    // means a timer of the event loop.
    m_openTimer = timers ? timers() : makeEventLoopTimer();

    m_questionController = new richtext::Controller(this);
    m_questionFocus = new richtext::FocusNode(this);
    // Without option E only the first four slots are filled, so loops over the option controllers
    // stop at m_optionCount and not at the end of the array.
    for (int i = 0; i < m_optionCount; ++i) {
        m_optionControllers[i] = new richtext::Controller(this);
        m_optionFocus[i] = new richtext::FocusNode(this);
    }
    m_kit = new MathInputKit(this, std::move(timers));
    if (!m_rules.fontSizes.isEmpty()) {
        m_kit->setFontSizeChoices(m_rules.fontSizes);
    }
    m_kit->registerQuillController(m_questionController, m_questionFocus);
    for (int i = 0; i < m_optionCount; ++i) {
        m_kit->registerQuillController(m_optionControllers[i], m_optionFocus[i]);
    }
    // Gives the toolbar and the palette a target before any field has had the focus.
    m_kit->setActiveField(m_questionController, m_questionFocus);

    QVBoxLayout *page = makePageColumn(this, true);
    AppBar *bar = makeStatusAppBar(m_rules.title, this);
    bar->setBackAction([this] { warning(); });
    page->addWidget(bar);
    page->addWidget(m_kit->buildToolbar(this, m_rules.undoAndFormattingKeys, true));
    page->addWidget(divider(this));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(12);
    // Kept in a member because showForm() looks up its last Tab stop each time it puts a new form
    // after it.
    m_palette = m_kit->buildSymbolGrid(this);
    body->addWidget(m_palette, 1);

    auto *scroll = new QScrollArea(this);
    // Tab stops at the form's fields and buttons, which the area scrolls to, not at the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setSurface(scroll, Surface::Transparent);
    auto *formHolder = new QWidget(scroll);
    m_formHost = new QVBoxLayout(formHolder);
    m_formHost->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(formHolder);
    body->addWidget(scroll, 5);

    m_side = new QVBoxLayout;
    m_side->setSpacing(10);
    addSideButton(QStringLiteral("BACK"), QStringLiteral("back"), [this] { previous(); });
    addSideButton(QStringLiteral("NEXT"), QStringLiteral("next"), [this] { next(); });
    addSideButton(QStringLiteral("SAVE"), QStringLiteral("save"), [this] { save(); });
    addSideButton(QStringLiteral("DELETE"), QStringLiteral("delete"),
                  [this] { deleteItem(m_currentIndex); });
    addSideButton(QStringLiteral("FINISH"), QStringLiteral("finish"), [this] { finish(); });
    m_side->addStretch(1);
    body->addLayout(m_side, 1);
    page->addLayout(body, 1);

    m_keyMap = new KeyMap(this);
    m_keyMap->bind(Intent::PreviousQuestionIntent, [this] { previous(); });
    m_keyMap->bind(Intent::NextQuestionIntent, [this] { next(); });
    // The same rule goes to buildToolbar() above, so the keys and the toolbar follow one setting.
    if (m_rules.undoAndFormattingKeys) {
        m_keyMap->bind(Intent::UndoIntent, [this] { m_kit->undo(); });
        m_keyMap->bind(Intent::RedoIntent, [this] { m_kit->redo(); });
        m_keyMap->bind(Intent::ToggleBoldIntent,
                       [this] { m_kit->toggleInlineAttribute(QStringLiteral("bold")); });
        m_keyMap->bind(Intent::ToggleItalicIntent,
                       [this] { m_kit->toggleInlineAttribute(QStringLiteral("italic")); });
        m_keyMap->bind(Intent::ToggleUnderlineIntent,
                       [this] { m_kit->toggleInlineAttribute(QStringLiteral("underline")); });
        // The list keys are taken and do nothing here.
        m_keyMap->bind(Intent::ToggleBulletListIntent, [] {});
        m_keyMap->bind(Intent::ToggleNumberedListIntent, [] {});
    }
    m_kit->bindShortcuts(*m_keyMap);

    // The first item is in the fields before anything can be typed or pressed, so that no
    // action can store one item's text into another.
    showForm(hasItems() && isShownSection());
    // check() returns at once for an empty list. That is why the form is built before it and
    // refresh() follows it: an empty record still gets the question form, with "No questions
    // available" in its header.
    check(m_currentIndex);
    refresh();
}

ObjectiveQuestionEditor::~ObjectiveQuestionEditor()
{
    // The kit goes first: a pending formatting run never reaches a field being released.
    delete m_kit;
    // The onFocus callbacks made in makeField() test m_kit, so the null keeps them from reaching
    // the deleted kit.
    m_kit = nullptr;
    m_openTimer.reset();
}

QWidget *ObjectiveQuestionEditor::addSideButton(const QString &label, const QString &name,
                                                std::function<void()> action)
{
    auto *button = new CustomNormalButton(label, 14, std::move(action), 16, this);
    button->setObjectName(name);
    // Above FINISH once FINISH is there.
    const int finishAt = m_side->indexOf(findChild<QWidget *>(QStringLiteral("finish")));
    // While FINISH itself is being added, findChild() already finds it, but it is not in the
    // layout, so indexOf() gives -1 and it is appended. Once it stands at 4, below BACK, NEXT,
    // SAVE and DELETE, a later button is inserted at 4 and FINISH moves to 5.
    m_side->insertWidget(finishAt >= 0 ? finishAt : m_side->count(), button);
    // Tab reaches it where it stands in the column, not after the buttons made before it.
    const int at = m_side->indexOf(button);
    // The first button has none above it and keeps its place in the Tab order.
    if (auto *above = at > 0 ? qobject_cast<CustomNormalButton *>(m_side->itemAt(at - 1)->widget())
                             : nullptr) {
        QWidget::setTabOrder(above->button(), button->button());
    }
    return button;
}

void ObjectiveQuestionEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    leaveThrough(this, [this] { return warning(); });
    // A page can be shown more than once; the navigation dialog opens by itself after the first
    // time alone.
    if (!m_openScheduled) {
        m_openScheduled = true;
        // The timer may fire when the page is already gone, so the callback holds a guarded
        // pointer and tests it before it reads a member.
        const QPointer<ObjectiveQuestionEditor> self(this);
        m_openTimer->start(std::chrono::milliseconds(50), [self] {
            // Only over this page: not over a page opened above it meanwhile.
            Navigator *navigator = self ? Navigator::of(self) : nullptr;
            if (navigator && !self->m_leaving && navigator->currentWidget() == self) {
                self->showquestions();
            }
        });
    }
}

// ---- the list -------------------------------------------------------------------------------

int ObjectiveQuestionEditor::itemCount() const
{
    return m_items ? int(m_items->size()) : 0;
}

bool ObjectiveQuestionEditor::isShownSection() const
{
    // An index outside the list counts as no section, so an empty record gets the question form.
    return m_currentIndex >= 0 && m_currentIndex < itemCount() &&
           isSection(m_items->at(m_currentIndex));
}

bool ObjectiveQuestionEditor::allComplete() const
{
    // A record without a question (none at all, or sections alone) is not complete.
    return hasItems() &&
           std::any_of(m_items->cbegin(), m_items->cend(),
                       [](const EditedObjectiveItem &item) { return isNormalEntry(item.type); }) &&
           std::all_of(m_items->cbegin(), m_items->cend(),
                       [this](const EditedObjectiveItem &item) { return isItemComplete(item); });
}

QString ObjectiveQuestionEditor::headerText() const
{
    if (!hasItems()) {
        return QStringLiteral("No questions available");
    }
    // Numbers are positions among the questions: a repeated item gets its own number.
    int number = 0;
    int questions = 0;
    // For a question, a section and a question with m_currentIndex 2 this gives "Question 2 of 2":
    // the section raises neither count. With m_currentIndex 0 it gives "Question 1 of 2".
    for (int i = 0; i < itemCount(); ++i) {
        const bool question = !isSection(m_items->at(i));
        questions += question ? 1 : 0;
        number += question && i <= m_currentIndex ? 1 : 0;
    }
    return QStringLiteral("Question %1 of %2").arg(number).arg(questions);
}

EditedObjectiveItem ObjectiveQuestionEditor::blankItem(const QString &type) const
{
    EditedObjectiveItem item;
    item.instruction = QString();
    item.question = QString();
    item.type = type;
    // Option E has no value at all where the rules do without it, the same as writeFields() leaves
    // it.
    item.options = Options{QString(), QString(), QString(), QString(),
                           m_rules.optionE ? std::optional(QString()) : std::nullopt};
    item.correctAnswer = noAnswerLetter;
    return item;
}

// ---- loading and saving ---------------------------------------------------------------------

void ObjectiveQuestionEditor::check(int index)
{
    // Loading replaces what is typed in the fields, so next(), previous() and the navigation
    // dialog save before they come here. m_currentIndex must already equal index, because
    // refresh() reads the member and not the parameter.
    if (index < 0 || index >= itemCount()) {
        return;
    }
    const EditedObjectiveItem &item = m_items->at(index);
    // The form first: a field set up on a controller redraws its document, which would
    // otherwise leave an undo step behind the load.
    showForm(isSection(item));
    // Loading is no change: the typing modes leave the loaded text alone, and a text that cannot
    // be read is kept until the field is edited.
    m_questionController->loadStored(item.question);
    // The caret goes to the end of the text, in front of the line break that closes the document.
    m_questionController->setCaret(m_questionController->length() - 1);
    const std::optional<Options> &options = item.options;
    // An item without options loads like one whose five options have no value: A to D as empty
    // strings, E as an empty list of operations.
    const std::array<QString, 5> texts = {
        options && options->a ? *options->a : QString(),
        options && options->b ? *options->b : QString(),
        options && options->c ? *options->c : QString(),
        options && options->d ? *options->d : QString(),
        options && options->e ? *options->e : QStringLiteral("[]"),
    };
    // E's controller is loaded even when the item has E switched off; otherwise the previous
    // item's text would still be in it when E is switched on.
    for (int i = 0; i < m_optionCount; ++i) {
        m_optionControllers[i]->loadStored(texts[i]);
        m_optionControllers[i]->setCaret(m_optionControllers[i]->length() - 1);
    }
    // m_optionLetters follows the shown item, while m_letters stays fixed for the screen. The size
    // tests are needed because the list still has the previous item's letters: moving between two
    // items with E must not append a second one.
    const bool withE = m_rules.optionE && item.iseanoption;
    if (withE && m_optionLetters.size() < 5) {
        m_optionLetters.append(QStringLiteral("E"));
    } else if (!withE && m_optionLetters.size() == 5) {
        m_optionLetters.removeLast();
    }
    // answer() only sets m_selectedAnswer; the refresh() after it draws the letter as chosen.
    answer(item.correctAnswer);
    refresh();
}

void ObjectiveQuestionEditor::answer(const QString &letter)
{
    // A letter outside m_letters becomes noAnswer: on a screen with four options "C" gives 2, but
    // a stored "E" gives no answer.
    const qsizetype index = m_letters.indexOf(letter);
    m_selectedAnswer = index >= 0 ? int(index) : noAnswer;
}

void ObjectiveQuestionEditor::writeFields()
{
    // Changes the list in memory only; storing is up to the caller. The item is built from
    // scratch, so whatever is to survive from the old one (type, iseanoption, image) has to be
    // carried over by hand.
    if (m_currentIndex < 0 || m_currentIndex >= itemCount()) {
        return;
    }
    EditedObjectiveItem &shown = (*m_items)[m_currentIndex];
    std::array<std::optional<QString>, 5> texts;
    // The count depends on the item as well as on the rules: with E switched off, its field is not
    // read although its controller exists.
    const int count = shown.iseanoption && m_rules.optionE ? 5 : 4;
    for (int i = 0; i < count; ++i) {
        // A text that could not be read stays as it was until it is edited.
        texts[i] = storedOptionText(*m_optionControllers[i]);
    }
    // This replaces whatever E's field still holds. Until such a write the controller keeps the
    // typed text, so switching E off and on again brings it back.
    if (m_rules.optionE && !shown.iseanoption) {
        texts[4] = singleLineBreak();
    }

    EditedObjectiveItem item;
    item.instruction = QString();
    item.question = m_questionController->storedText();
    item.type = shown.type;
    item.options = Options{texts[0], texts[1], texts[2], texts[3], texts[4]};
    item.iseanoption = shown.iseanoption;
    item.correctAnswer = letterOf(m_selectedAnswer);
    // The picture that came with an imported question stays with it.
    item.image = shown.image;
    // Judged last, when the type, the texts and the answer are in the new item. showquestions()
    // colours its tiles by this flag.
    item.iscomplete = isItemComplete(item);
    shown = std::move(item);
}

void ObjectiveQuestionEditor::save()
{
    // A page that is leaving has its last write under way already, and without items there is
    // nothing to write.
    if (m_leaving || !hasItems()) {
        return;
    }
    // The fields go into the list first: refresh() reads the list for the header and the picture,
    // and storeChange() stores it.
    writeFields();
    refresh();
    storeChange();
}

void ObjectiveQuestionEditor::storeChange()
{
    // Returns without waiting for the write. storeNow() itself logs and shows a failure, so the
    // callback has nothing left to do.
    QCoro::connect(storeNow(StoreFor::Change), this, [](bool) {});
}

QCoro::Task<bool> ObjectiveQuestionEditor::storeNow(StoreFor reason)
{
    // The page can be destroyed during the wait below, so what follows it uses the local result
    // and tests self before it touches the page.
    const QPointer<ObjectiveQuestionEditor> self(this);
    QCoro::Task<StoreResult> written = storeRecord(m_items, reason);
    const StoreResult result = co_await std::move(written);
    if (result.ok()) {
        co_return true;
    }
    qCWarning(lcObjectiveEditor) << "Storing the record failed:" << result.error;
    // A failure is logged in any case; the message needs a page that still exists and is open.
    if (self && Navigator::isOpen(self)) {
        SnackBarHelper::showSnackBar(self, QStringLiteral("Failed to save: ") + result.error);
    }
    co_return false;
}

// ---- adding, deleting and moving ------------------------------------------------------------

void ObjectiveQuestionEditor::putItem(int index, EditedObjectiveItem item, bool insert)
{
    // A record that has no list yet gets an empty one, so that its first item can be inserted at
    // 0.
    if (!m_items) {
        m_items.emplace();
    }
    // Inserting may go one past the end, which appends; replacing may not. With three items insert
    // accepts 0 to 3, and replace 0 to 2.
    if (index < 0 || index > itemCount() || (!insert && index == itemCount())) {
        return;
    }
    if (insert) {
        m_items->insert(index, std::move(item));
    } else {
        (*m_items)[index] = std::move(item);
    }
    // Stores the list as it stands: text typed since the last writeFields() is not part of it.
    storeChange();
}

void ObjectiveQuestionEditor::showItem(int index)
{
    // The fields are loaded anew without being written back, so a caller that wants to keep what
    // is typed in them saves first.
    if (index < 0 || index >= itemCount()) {
        return;
    }
    m_currentIndex = index;
    check(index);
}

void ObjectiveQuestionEditor::add()
{
    // The blank question is appended and stored but not shown; next() moves on to it.
    putItem(itemCount(), blankItem(EntryType::normal), true);
    refresh();
}

void ObjectiveQuestionEditor::next()
{
    if (m_leaving) {
        return;
    }
    if (!hasItems()) {
        // Without items NEXT starts the first question.
        add();
        m_currentIndex = 0;
        check(m_currentIndex);
        return;
    }
    // Must come before the index changes, because writeFields() writes to the item at
    // m_currentIndex.
    save();
    // NEXT on the last item makes a new one: with three items and index 2 the list grows to four,
    // the index becomes 3 and the blank question is loaded.
    if (m_currentIndex >= itemCount() - 1) {
        add();
    }
    ++m_currentIndex;
    check(m_currentIndex);
}

void ObjectiveQuestionEditor::previous()
{
    if (m_leaving || !hasItems()) {
        return;
    }
    // There is nothing before the first item: BACK leaves the page if the rules say so, and
    // otherwise does nothing.
    if (m_currentIndex <= 0) {
        if (m_rules.backOnFirstLeaves) {
            warning();
        }
        return;
    }
    save();
    --m_currentIndex;
    check(m_currentIndex);
}

void ObjectiveQuestionEditor::deleteItem(int index)
{
    if (m_leaving || !hasItems()) {
        return;
    }
    // The list keeps at least one item, so there is an item to load after the removal below.
    if (itemCount() < 2) {
        SnackBarHelper::showSnackBar(this, m_rules.lastItemMessage);
        return;
    }
    if (index < 0 || index >= itemCount()) {
        return;
    }
    // DELETE passes m_currentIndex, so the fields hold the item being removed and are not written
    // back. From here until check() has loaded another item, writeFields() must not run: it would
    // put the deleted text into a neighbour.
    m_items->removeAt(index);
    storeChange();
    // Goes to the item before: deleting 2 shows 1. Deleting 0 shows the item that has moved up to
    // 0.
    m_currentIndex = index > 0 ? index - 1 : 0;
    check(m_currentIndex);
}

void ObjectiveQuestionEditor::tapAnswer(int index)
{
    // A second tap on the chosen letter takes the choice back. The item itself gets the answer at
    // the next writeFields().
    m_selectedAnswer = m_selectedAnswer == index ? noAnswer : index;
    refreshAnswerRow();
}

void ObjectiveQuestionEditor::toggleOptionE()
{
    if (!m_rules.optionE || m_currentIndex < 0 || m_currentIndex >= itemCount()) {
        return;
    }
    // The flag changes in the list at once, but the option's text follows at the next
    // writeFields(), which reads the flag to choose between E's field and a single line break.
    // Nothing is stored here.
    EditedObjectiveItem &item = (*m_items)[m_currentIndex];
    if (item.iseanoption) {
        if (m_optionLetters.size() == 5) {
            m_optionLetters.removeLast();
        }
        item.iseanoption = false;
        // An answer E without option E would be a letter the students cannot choose.
        if (m_selectedAnswer == 4) {
            m_selectedAnswer = noAnswer;
        }
    } else {
        m_optionLetters.append(QStringLiteral("E"));
        item.iseanoption = true;
    }
    refresh();
}

// ---- the navigation dialog ------------------------------------------------------------------

QCoro::Task<> ObjectiveQuestionEditor::showquestions()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_leaving || !hasItems()) {
        co_return;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = boldLabel(QStringLiteral("NAVIGATION"), 20, body);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(divider(body));

    auto *gridHolder = new QWidget(body);
    gridHolder->setObjectName(QStringLiteral("navigationGrid"));
    auto *grid = new QGridLayout(gridHolder);
    grid->setSpacing(8);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab stops at the tiles, which the area scrolls to, not at the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(gridHolder);
    column->addWidget(scroll, 1);

    auto *close = new QPushButton(QStringLiteral("CLOSE"));
    close->setObjectName(QStringLiteral("navigationClose"));
    QWidget *dialog = makeDialogCard(QString(), body, {close}, QStringLiteral("navigationDialog"));
    dialog->setFixedHeight(int(navigator->height() * 0.7));
    // CLOSE hands back an empty QVariant and a tile its item's index; the isValid() test after the
    // wait tells them apart.
    connect(close, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });

    // A navigator 1000 wide gives tiles of 40 and (600 - 48) / (40 + 8) = 11 columns; one 400 wide
    // would give 16, raised to 24, and 192 / 32 = 6 columns. The 0.6 is the dialog's width
    // fraction set below and the 8 the grid's spacing. At least one column is kept because the
    // placing divides by it.
    const int tileSize = std::clamp(int(navigator->width() * 0.04), 24, 56);
    const int columns = std::max(1, int(navigator->width() * 0.6 - 48) / (tileSize + 8));
    int number = 0;
    for (int i = 0; i < itemCount(); ++i) {
        const EditedObjectiveItem &item = m_items->at(i);
        const auto pick = [dialog, i] {
            closeDialog(dialog, i);
        };
        QAbstractButton *tile = nullptr;
        if (isSection(item)) {
            tile = new CircleButton(QStringLiteral("SE"), pick, Colors::black, gridHolder);
        } else {
            // The tile's number is its position among the questions.
            ++number;
            CustomSquareButton::Fields fields;
            // The flag dates from the item's last writeFields(), which is why the button that
            // opens this dialog saves first.
            fields.color = item.iscomplete ? Colors::secondary : Colors::accent;
            fields.label = QString::number(number);
            fields.onPressed = pick;
            tile = new CustomSquareButton(fields, gridHolder);
        }
        // The name carries the index in the list, not the number on the tile: after a section at
        // 0, the question numbered 1 has index 1.
        tile->setObjectName(m_rules.tileName + QString::number(i));
        tile->setFixedSize(tileSize, tileSize);
        // With 11 columns the item at index 12 lands in row 1, column 1.
        grid->addWidget(tile, i / columns, i % columns);
    }

    DialogOptions options;
    options.widthFraction = 0.6;
    const QPointer<ObjectiveQuestionEditor> self(this);
    const QVariant picked = co_await navigator->showDialog(dialog, options);
    // self is tested first, since m_leaving can be read only while the page exists.
    if (!self || m_leaving || !picked.isValid()) {
        co_return;
    }
    const int index = picked.toInt();
    // The range is checked against the list as it is after the wait. Picking the item already
    // shown changes nothing.
    if (index == m_currentIndex || index < 0 || index >= itemCount()) {
        co_return;
    }
    // The form stayed as it was under the dialog, so the shown item is saved before the index
    // moves to the picked one.
    save();
    m_currentIndex = index;
    check(index);
}

// ---- leaving --------------------------------------------------------------------------------

QCoro::Task<> ObjectiveQuestionEditor::warning()
{
    if (m_leaving) {
        co_return;
    }
    // Puts the shown item into the list without storing it: leave() does the one write, with its
    // own reason.
    writeFields();
    QCoro::Task<> left = leave(StoreFor::Leave);
    co_await std::move(left);
}

QCoro::Task<> ObjectiveQuestionEditor::finish()
{
    if (m_leaving) {
        co_return;
    }
    // allComplete() reads the list and not the fields, so the shown item has to be in it first. An
    // incomplete record is stored all the same, and the page stays open.
    save();
    if (!allComplete()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Some questions are incomplete"));
        co_return;
    }
    QCoro::Task<> left = leave(StoreFor::Finish);
    co_await std::move(left);
}

QCoro::Task<> ObjectiveQuestionEditor::leave(StoreFor reason)
{
    // Set before the write starts, so that a second press of BACK or FINISH, or a save from
    // elsewhere on the page, cannot start another write meanwhile.
    m_leaving = true;
    const QPointer<ObjectiveQuestionEditor> self(this);
    QCoro::Task<bool> written = storeNow(reason);
    if (m_rules.leaveAfterWrite) {
        // The page goes only once the record is on disk; a failed write keeps it open.
        const bool stored = co_await std::move(written);
        if (!self) {
            co_return;
        }
        // If the page is to stay, or is no longer open, the flag is cleared again; otherwise the
        // buttons of a page kept open by a failed write would remain without effect.
        if (!stored || !Navigator::of(this) || !Navigator::isOpen(this)) {
            m_leaving = false;
            refresh();
            co_return;
        }
    } else {
        // The write carries on; its failure is logged.
        QCoro::connect(std::move(written), this, [](bool) {});
    }
    // Finishing hands over to the finish screen; any other reason takes this page's route away.
    if (reason == StoreFor::Finish) {
        openFinishScreen();
    } else if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

// ---- the item form --------------------------------------------------------------------------

CustomQuillField *
ObjectiveQuestionEditor::makeField(richtext::Controller *controller, richtext::FocusNode *focus,
                                   const QString &label, const QString &placeholder,
                                   double heightFactor, double widthFactor, bool autoFocus)
{
    CustomQuillField::Fields fields;
    fields.controller = controller;
    fields.focusNode = focus;
    fields.label = label;
    fields.placeholder = placeholder;
    fields.heightFactor = heightFactor;
    fields.widthFactor = widthFactor;
    fields.customStyleBuilder = supSubStyle;
    fields.autoFocus = autoFocus;
    // The callback is kept by the field, so it holds a guarded pointer instead of a bare this.
    const QPointer<ObjectiveQuestionEditor> self(this);
    // Only a rich-text field gaining the focus makes its document the kit's target.
    fields.onFocus = [self, controller, focus] {
        if (self && self->m_kit) {
            self->m_kit->setActiveField(controller, focus);
        }
    };
    // The field has no parent yet; the form builders set one, and the form then owns it.
    return new CustomQuillField(fields);
}

void ObjectiveQuestionEditor::showForm(bool section)
{
    // Moving between two items of the same kind keeps the form: check() loads new text into the
    // same fields.
    if (m_form && m_formIsSection == section) {
        return;
    }
    if (m_form) {
        // A button of the old form may be the one being handled: it goes once that is done.
        m_form->hide();
        m_form->deleteLater();
        // These pointers lead into the form that is going. refresh() and refreshAnswerRow() test
        // them for null, so they are cleared before the new form fills those it has.
        m_header = nullptr;
        m_picture = nullptr;
        m_optionEButton = nullptr;
        m_answerRow = nullptr;
        m_optionFields.fill(nullptr);
        m_shiftEnterEditors.fill(nullptr);
    }
    m_formIsSection = section;
    m_form = section ? buildSectionForm() : buildQuestionForm();
    m_formHost->addWidget(m_form);
    // Tab goes through the new form after the palette, as the page reads from left to right,
    // not after the side column's buttons made before it.
    const QList<QWidget *> paletteStops = tabStopsIn(m_palette);
    chainTabStops(paletteStops.isEmpty() ? nullptr : paletteStops.last(), tabStopsIn(m_form));
    // The question's controller is in both forms: the kit never acts on an option of a form
    // that is gone.
    m_kit->setActiveField(m_questionController, m_questionFocus);
}

QToolButton *ObjectiveQuestionEditor::showQuestionsButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("showQuestions"));
    button->setToolTip(QStringLiteral("Show Questions"));
    button->setIcon(makeIcon(IconKind::GridView, Colors::secondary, 32));
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Saving first brings the shown item's completeness up to date, so that its tile has the right
    // colour.
    connect(button, &QToolButton::clicked, this, [this] {
        save();
        showquestions();
    });
    return button;
}

QWidget *ObjectiveQuestionEditor::buildQuestionForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("questionForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_header = boldLabel(QString(), 20, form);
    m_header->setObjectName(QStringLiteral("questionHeader"));
    column->addWidget(m_header);

    // The question field takes the focus the first time it is shown, not on every return from
    // a section: the arrow keys keep moving between items.
    const bool autoFocus = !m_questionFocusedOnce;
    m_questionFocusedOnce = true;
    CustomQuillField *question =
        makeField(m_questionController, m_questionFocus, QStringLiteral("Question"),
                  QStringLiteral("Type Question"), 0.2, 0.5, autoFocus);
    question->setParent(form);
    question->setObjectName(QStringLiteral("questionField"));
    column->addWidget(question);
    // Slot 0 is the question and slot i + 1 is option i. A slot's number is thus the index of the
    // option that follows it, which eventFilter() uses.
    m_shiftEnterEditors[0] = question->editor();
    m_picture = new QuestionPicture([this] { removePicture(); }, form);
    column->addWidget(m_picture);

    auto *optionsRow = new QHBoxLayout;
    optionsRow->addWidget(fieldLabel(QStringLiteral("Options "), m_rules.markRequired, form));
    // The button gets its sign and tool tip from refresh(), as they change with the item.
    if (m_rules.optionE) {
        m_optionEButton = new QToolButton(form);
        m_optionEButton->setObjectName(QStringLiteral("optionE"));
        m_optionEButton->setAutoRaise(true);
        m_optionEButton->setCursor(Qt::PointingHandCursor);
        m_optionEButton->setFont(appFont(20, QFont::Bold));
        connect(m_optionEButton, &QToolButton::clicked, this,
                &ObjectiveQuestionEditor::toggleOptionE);
        optionsRow->addWidget(m_optionEButton);
    }
    optionsRow->addStretch(1);
    column->addLayout(optionsRow);
    column->addWidget(divider(form));

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // Two options to a row: A and B in row 0, C and D in row 1, and E alone in row 2.
    for (int i = 0; i < m_optionCount; ++i) {
        const QString &letter = kLetters.at(i);
        CustomQuillField *option = makeField(
            m_optionControllers[i], m_optionFocus[i], QStringLiteral("Option ") + letter,
            QStringLiteral("Enter choice ") + letter, 0.12, m_rules.optionWidthFactor, false);
        option->setParent(form);
        option->setObjectName(QStringLiteral("option") + letter);
        m_optionFields[i] = option;
        m_shiftEnterEditors[i + 1] = option->editor();
        grid->addWidget(option, i / 2, i % 2);
    }
    column->addLayout(grid);
    // The slot of an option the rules do without stays null and is passed over.
    for (const QPointer<QWidget> &editor : m_shiftEnterEditors) {
        if (editor) {
            editor->installEventFilter(this);
        }
    }

    auto *answerLine = new QHBoxLayout;
    answerLine->addWidget(fieldLabel(m_rules.answerLabel, m_rules.markRequired, form));
    auto *answers = new QWidget(form);
    // Left empty here; refreshAnswerRow() fills it with the letters of the shown item.
    m_answerRow = new QHBoxLayout(answers);
    m_answerRow->setContentsMargins(0, 0, 0, 0);
    m_answerRow->setSpacing(10);
    answerLine->addWidget(answers);
    answerLine->addStretch(1);
    column->addLayout(answerLine);
    column->addWidget(divider(form));
    column->addWidget(showQuestionsButton(form), 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

QWidget *ObjectiveQuestionEditor::buildSectionForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("sectionForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(boldLabel(m_rules.sectionTitle, 20, form));
    // A section's instructions are edited through the question's controller, so they are loaded
    // from and stored in the item's question text. This form has no header, picture or answer row,
    // and refresh() returns early for it.
    CustomQuillField *instructions =
        makeField(m_questionController, m_questionFocus, m_rules.sectionLabel,
                  m_rules.sectionPlaceholder, 0.4, 0.6, false);
    instructions->setParent(form);
    instructions->setObjectName(QStringLiteral("sectionField"));
    column->addWidget(instructions);
    column->addWidget(showQuestionsButton(form), 0, Qt::AlignLeft);
    column->addStretch(1);
    return form;
}

bool ObjectiveQuestionEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ShiftModifier)) {
            const auto found =
                std::find(m_shiftEnterEditors.cbegin(), m_shiftEnterEditors.cend(), watched);
            // An empty slot is no target even if it compares equal to watched.
            if (found != m_shiftEnterEditors.cend() && *found) {
                // On to the next option shown; the last one keeps the focus.
                const int last = int(m_optionLetters.size()) - 1;
                // From option B, slot 2, this gives 2, which is option C. From D, slot 4, with
                // four letters shown, it gives min(4, 3) = 3, so D keeps the focus; with E
                // switched on it gives 4, which is E.
                const int next = std::min(int(found - m_shiftEnterEditors.cbegin()), last);
                m_optionFocus[next]->requestFocus();
                // The key press ends here, so no line break gets into the text. Enter without
                // Shift goes on to the editor.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ObjectiveQuestionEditor::refresh()
{
    if (m_formIsSection || !m_header) {
        return;
    }
    m_header->setText(headerText());
    if (m_picture) {
        m_picture->setImage(m_currentIndex >= 0 && m_currentIndex < itemCount()
                                ? m_items->at(m_currentIndex).image
                                : std::nullopt);
    }
    if (m_optionEButton) {
        const bool hasE = m_optionLetters.size() == 5;
        m_optionEButton->setText(hasE ? QStringLiteral("−") : QStringLiteral("+"));
        m_optionEButton->setToolTip(hasE ? QStringLiteral("Remove option E")
                                         : QStringLiteral("Add option E"));
        // The field is hidden, not removed: its controller keeps the text and toggling E needs no
        // new form.
        if (m_optionFields[4]) {
            m_optionFields[4]->setVisible(hasE);
        }
    }
    refreshAnswerRow();
}

void ObjectiveQuestionEditor::removePicture()
{
    if (m_leaving || m_currentIndex < 0 || m_currentIndex >= itemCount()) {
        return;
    }
    // The fields go with it, as at every save.
    (*m_items)[m_currentIndex].image.reset();
    // The picture has to be cleared before this call, because writeFields() copies the item's
    // image into the new item. The refresh() inside save() then takes it off the form.
    save();
}

void ObjectiveQuestionEditor::refreshAnswerRow()
{
    if (!m_answerRow) {
        return;
    }
    QWidget *holder = m_answerRow->parentWidget();
    // The letter that holds the focus (the one just picked by the keyboard) keeps it when the
    // letters are made anew.
    const FocusInPart focus(holder);
    while (QLayoutItem *item = m_answerRow->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The tapped button may be the one being handled.
            widget->hide();
            // Until the event loop deletes it, the old button is still a child of holder; without
            // its name a search for "answerA" finds the new button.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        delete item;
    }
    QList<QWidget *> letters;
    for (int i = 0; i < m_optionLetters.size(); ++i) {
        auto *button = new CircleAnswerButton(
            m_selectedAnswer == i, m_optionLetters.at(i), [this, i] { tapAnswer(i); }, holder);
        button->setObjectName(QStringLiteral("answer") + m_optionLetters.at(i));
        m_answerRow->addWidget(button);
        // Shown now, not on the layout's later turn, so that it can take the focus at once.
        button->show();
        letters << button;
    }
    // The new letters come after the options in the Tab order, where they stand in the form.
    chainTabStops(m_shiftEnterEditors.at(m_optionCount), letters);
    // Comes last, when the new letters exist, are shown and stand in the Tab order.
    focus.giveTo(holder, nullptr);
}
