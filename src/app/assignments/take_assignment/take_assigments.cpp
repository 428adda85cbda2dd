/*
 * Lists the essay questions of a downloaded assignment as cards and leads from them to the answer
 * editor. The record is read from the keeper by its id, and build() derives the cards, their text
 * controllers and the totals from it. The card buttons open a dialog with the question or the
 * saved answer, or go to pickeditor(), which waits for the editor page to close and then calls
 * build() again. Cards, controllers and answers are matched by index, so they have to be renewed
 * together.
 */
#include "assignments/take_assignment/take_assigments.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/close_action.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/keyboard_focus.h"
#include "controls/optimized_memory_image.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "providers/essay_card.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"
#include "routes.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEssayOverview, "tundro.take_assignment.overview")

namespace {

const QString kTitle = QStringLiteral("ANSWER ESSAY ASSIGNMENT");

} // namespace

TakeAssigments::TakeAssigments(QString assignmentId, QWidget *parent)
    : QWidget(parent)
    , m_assignmentId(std::move(assignmentId))
{
    // A controller of its own for the dialog, so loading a document there leaves the text on the
    // cards alone.
    m_dialogController = makeViewerController(supSubStyle, this);
    QVBoxLayout *layout = makePageColumn(this);
    // This first read only chooses between the empty page and the card list; build() reads the
    // record again for its contents.
    if (!getassignment()) {
        m_empty = new EmptyStatePage(kTitle, this);
        layout->addWidget(m_empty);
        return;
    }
    layout->addWidget(makeStatusAppBar(kTitle, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 12, 20, 12);
    body->setSpacing(10);
    auto *top = new QHBoxLayout;
    m_instruction = new QLabel(this);
    m_instruction->setTextFormat(Qt::PlainText); // the teacher's text
    m_instruction->setWordWrap(true);
    m_instruction->setFont(appFont(16, QFont::Bold));
    top->addWidget(m_instruction, 1, Qt::AlignTop);
    top->addWidget(
        new CustomNormalButton(
            QStringLiteral("Done"), 12, [this] { closeTopRoute(this); }, std::nullopt, this),
        0, Qt::AlignTop);
    body->addLayout(top);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cardLayout = new QVBoxLayout(m_cards);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(10);
    setSeeThroughWidget(scroll, m_cards);
    body->addWidget(scroll, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    body->addWidget(divider);
    m_totalMarks = new QLabel(this);
    m_totalMarks->setFont(appFont(16, QFont::Bold));
    body->addWidget(m_totalMarks, 0, Qt::AlignRight);
    m_totalQuestions = new QLabel(this);
    m_totalQuestions->setFont(appFont(16, QFont::Bold));
    body->addWidget(m_totalQuestions, 0, Qt::AlignRight);
    layout->addLayout(body, 1);
    // Comes last because build() fills the labels and the card layout created above without
    // testing them for null.
    build();
}

TakeAssigments::~TakeAssigments() = default;

// Reads the record anew. If the store has none, it returns false and leaves m_assignment and
// m_answers as they were.
bool TakeAssigments::getassignment()
{
    std::optional<AnsweredAssignment> stored = m_keeper.answeringCopy(m_assignmentId);
    if (!stored) {
        qCWarning(lcEssayOverview) << "No downloaded assignment" << m_assignmentId;
        return false;
    }
    m_assignment = std::move(*stored);
    // Retrieval leaves an assignment without essay questions without the list.
    m_answers = m_assignment.essayAnswers.value_or(QList<AnsweredAssignmentQuestion>());
    return true;
}

// Makes one controller per answer in the same order, so that m_controllers.at(i) belongs to
// m_answers.at(i). The previous ones are deleted explicitly; as children of the page they would
// otherwise pile up with each rebuild.
void TakeAssigments::initControllers()
{
    qDeleteAll(m_controllers);
    m_controllers.clear();
    for (const AnsweredAssignmentQuestion &answer : std::as_const(m_answers)) {
        richtext::Controller *controller = makeViewerController(supSubStyle, this);
        controller->loadStored(answer.assignmentQuestion.question);
        m_controllers.append(controller);
    }
}

// Rebuilds the list from the store, both at the start and after a visit to the editor. If the
// record can no longer be read, it returns before touching anything, and the old cards stay.
void TakeAssigments::build()
{
    if (m_empty || !getassignment()) {
        return;
    }
    initControllers();
    m_instruction->setText(QStringLiteral("Instruction: ") + m_assignment.instruction);
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. For the stretch at the end widget() is null, and deleting null does nothing.
    while (QLayoutItem *item = m_cardLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    double total = 0;
    // Made anew, the cards would come last in the window's Tab order.
    QWidget *lastStop = m_cards;
    for (int i = 0; i < m_answers.size(); ++i) {
        const AnsweredAssignmentQuestion &answer = m_answers.at(i);
        total += answer.assignmentQuestion.marksAvailable;
        EssayCardFields fields;
        fields.image = answer.assignmentQuestion.image;
        fields.question = m_controllers.at(i);
        fields.buttonLabel = QStringLiteral("View Full Question");
        fields.onButton = [this, i] {
            showQuestion(i);
        };
        // An answered question offers its answer for viewing, and editing is then reached through
        // the dialog; an open one goes straight to the editor.
        if (answer.isanswered) {
            fields.secondButtonLabel = QStringLiteral("View Answer");
            fields.onSecondButton = [this, i] {
                showAnswer(i);
            };
        } else {
            fields.secondButtonLabel = QStringLiteral("Answer Question");
            fields.onSecondButton = [this, i] {
                pickeditor(i);
            };
        }
        fields.score = answer.assignmentQuestion.marksAvailable;
        fields.marksPrefix = QStringLiteral(" Marks Available for Question: ");
        QWidget *card = makeEssayCard(fields, m_cards);
        m_cardLayout->addWidget(card);
        // Each card's tab stops are put after those of the card before, and the returned last stop
        // carries the chain on to the next.
        lastStop = placeTabStopsAfter(card, lastStop);
    }
    m_cardLayout->addStretch(1);
    // Two decimals are always shown: questions of 2.5 and 5 marks give "7.50".
    m_totalMarks->setText(QStringLiteral("Total Marks Available: ") +
                          QString::number(total, 'f', 2));
    m_totalQuestions->setText(QStringLiteral("Total Number Of Questions: ") +
                              QString::number(m_answers.size()));
}

QString TakeAssigments::totalsText() const
{
    // Both labels are created together or, on the empty page, not at all, so testing the first one
    // covers the second.
    return m_totalMarks ? m_totalMarks->text() + QLatin1Char('\n') + m_totalQuestions->text()
                        : QString();
}

// Opens the editor for one question and resumes when its route is finished. The page can be
// destroyed during that wait, which is why everything after it goes through the guarded pointer.
QCoro::Task<> TakeAssigments::pickeditor(int index)
{
    QPointer<TakeAssigments> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    QCoro::Task<QVariant> editor = navigator->pushNamed(
        Routes::takeNormalAssLargePage,
        QVariant::fromValue(TakeNormalAssLargePageArguments{index, m_assignment.assignmentId}));
    co_await std::move(editor);
    if (!self) {
        co_return;
    }
    const QWidget *focus = QApplication::focusWidget();
    // Found out before build(), which deletes the old cards and with them a button that may hold
    // the focus. No focus at all counts as being here; a focus widget outside this page is left
    // alone.
    const bool focusHere = !focus || self->isAncestorOf(focus);
    self->build(); // the store shows a saved answer at once
    // The keyboard goes on from the question just answered, not from the top of the window.
    const QList<QWidget *> cards = self->m_cards->findChildren<QWidget *>(
        QStringLiteral("essayCard"), Qt::FindDirectChildrenOnly);
    Navigator *shown = Navigator::of(self);
    // The index is checked against the new cards, since the rebuilt list may be shorter. The page
    // must also be the navigator's current widget, so that a hidden page does not pull the focus
    // to itself.
    if (focusHere && index >= 0 && index < cards.size() && shown &&
        shown->currentWidget() == self) {
        // Found by its object name because the button may have changed its role: after a saved
        // answer the second button reads "View Answer" instead of "Answer Question".
        if (auto *answer =
                cards.at(index)->findChild<QWidget *>(QStringLiteral("essayCardSecondButton"))) {
            answer->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TakeAssigments::showQuestion(int index)
{
    // The card buttons pass on an index captured when the cards were built, so it is checked
    // against the present list.
    if (index < 0 || index >= m_answers.size()) {
        return;
    }
    showdialog(QStringLiteral("Question"), m_answers.at(index).assignmentQuestion.question, index);
}

void TakeAssigments::showAnswer(int index)
{
    if (index < 0 || index >= m_answers.size()) {
        return;
    }
    if (!m_answers.at(index).isanswered) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Question is not answered"));
        return;
    }
    showdialog(QStringLiteral("Answer"), m_answers.at(index).answer, index);
}

// Shows a stored document with the question's image, if it has one. The caller must have checked
// the index, which is used here without a test. The one dialog controller is reloaded on each
// call, so a view still attached to it would change its text as well.
void TakeAssigments::showdialog(const QString &title, const QString &storedDocument, int index)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    m_dialogController->loadStored(storedDocument);
    m_dialogController->setCaret(0);

    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("essayOverviewDialog"));
    setSurface(dialog, Surface::Card);
    // Takes 60 % of the navigator's width and 80 % of its height, but at least 320 each way: 1000
    // by 700 gives 600 by 560, while a width of 500 gives 320 instead of 300.
    dialog->setFixedSize(std::max(320, int(navigator->width() * 0.6)),
                         std::max(320, int(navigator->height() * 0.8)));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(8);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(appFont(16, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    auto *divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    const std::optional<QByteArray> &image = m_answers.at(index).assignmentQuestion.image;
    // An image that is present but has no bytes is treated like a missing one, so no blank space
    // of 150 is reserved for it.
    if (image && !image->isEmpty()) {
        OptimizedMemoryImage::Fields fields;
        fields.bytes = *image;
        fields.fit = ImageFit::Contain;
        fields.cacheWidth = 1200;
        auto *picture = new OptimizedMemoryImage(fields, dialog);
        picture->setFixedHeight(150);
        picture->setMaximumWidth(600);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
    }
    richtext::Viewer *view = makeReadOnlyView(m_dialogController, true, dialog);
    layout->addWidget(view, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new CustomNormalButton(
        QStringLiteral("Close"), 12, [dialog] { closeTopRoute(dialog); }, std::nullopt, dialog));
    // The title doubles as the switch for this label, so changing the text "Question" in
    // showQuestion() means changing it here too.
    const QString second = title == QLatin1String("Question") ? QStringLiteral("Answer Question")
                                                              : QStringLiteral("Edit Answer");
    buttons->addWidget(new CustomNormalButton(
        second, 12,
        [this, dialog, index] {
            // The dialog is closed before the editor is opened, so the student comes back from the
            // editor to the card list and not to a dialog with the former text.
            closeTopRoute(dialog);
            pickeditor(index);
        },
        std::nullopt, dialog));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    DialogOptions options;
    options.barrierDismissible = true;
    navigator->showDialog(dialog, options);
}
