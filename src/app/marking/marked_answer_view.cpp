/*
 * Shows a finished marking for reading: a list of question cards with the total score, and a page
 * for one answer with its highlights, general comment and final score. The list keeps the whole
 * Marking and hands a single entry to makeAnswerPage when a card's button is pressed. Both pages
 * fill their widgets in the constructor from their own copy of the data and never change it
 * afterwards.
 */
#include "marking/marked_answer_view.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/general_comment_field.h"
#include "controls/lazy_card_list.h"
#include "controls/top_bar_status.h"
#include "marking/highlight_comments.h"
#include "marking/marking_widgets.h"
#include "providers/essay_card.h"
#include "providers/question_panel.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

MarkedAnswerView::MarkedAnswerView(const MarkingKind &kind, MarkingEntry entry, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
{
    // The answer needs the hook that knows comments and highlight colours; supSubStyle, which the
    // list uses for its question previews, covers neither role here.
    m_controller = makeViewerController(highlightCommentStyle(kind.commentLook), this);
    m_controller->loadStored(m_entry.answer);

    QVBoxLayout *layout = makePageColumn(this);
    layout->addWidget(makeStatusAppBar(kind.viewerPageTitle, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(8);
    m_panel =
        new QuestionPanel({m_entry.instruction, m_entry.question, m_entry.image, m_entry.marks},
                          kind.panelLook, this);
    body->addWidget(m_panel);
    body->addSpacing(8);

    m_answerView = makeAnswerView(m_controller, this);
    // The position is ignored because nothing can be removed on this page. The returned task is
    // dropped, and the QCoro coroutine still runs on until the dialog closes.
    connectCommentTaps(m_answerView, this,
                       [this](int, const QString &comment) { handleCommentTap(comment); });
    // The stretch of 1 gives the answer the spare height of the page.
    body->addWidget(m_answerView, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    body->addWidget(divider);
    m_comment = new GeneralCommentField(
        m_entry.generalComment.value_or(QStringLiteral("No Comment Available")), true, this);
    body->addWidget(m_comment);

    auto *scoreLabel = new QLabel(QStringLiteral("Final Score"), this);
    scoreLabel->setTextFormat(Qt::PlainText);
    scoreLabel->setFont(appFont(15));
    body->addWidget(scoreLabel);
    m_score = new QLabel(this);
    m_score->setObjectName(QStringLiteral("finalScore"));
    m_score->setTextFormat(Qt::PlainText);
    m_score->setFont(appFont(20, QFont::Bold));
    m_score->setAlignment(Qt::AlignHCenter);
    // A missing score reads as zero, and a score of 7.5 is written with two decimals as 7.50.
    m_score->setText(NumberFormat::fixed(m_entry.finalScore.value_or(0), 2));
    body->addWidget(m_score);
    body->addWidget(new CustomNormalButton(
                        QStringLiteral("Done"), 12,
                        [this] {
                            // Looked up on the click, since the page need not be inside a
                            // Navigator yet while it is being constructed.
                            if (Navigator *navigator = Navigator::of(this)) {
                                navigator->removeRoute(this);
                            }
                        },
                        std::nullopt, this),
                    0, Qt::AlignHCenter);
    layout->addLayout(body, 1);
}

MarkedAnswerView::~MarkedAnswerView() = default;

QString MarkedAnswerView::scoreText() const
{
    return m_score->text();
}

// Takes the comment by value: a coroutine keeps its parameters while suspended, whereas a
// reference could outlive the text it points to. The result is ignored because without "Delete" it
// carries no decision.
QCoro::Task<> MarkedAnswerView::handleCommentTap(QString comment)
{
    QCoro::Task<bool> dialog = showCommentDialog(this, std::move(comment), false);
    co_await std::move(dialog);
}

MarkedAnswersList::MarkedAnswersList(const MarkingKind &kind, Marking marking, QWidget *parent)
    : QWidget(parent)
    , m_marking(std::move(marking))
{
    // One preview per entry, in the same order, so the card at index finds its question at the
    // same index in m_previews. This has to be done before the cards are made. as_const keeps the
    // loop from detaching the shared list.
    for (const MarkingEntry &entry : std::as_const(m_marking.entries)) {
        richtext::Controller *preview = makeViewerController(supSubStyle, this);
        preview->loadStored(entry.question);
        m_previews.append(preview);
    }
    QVBoxLayout *layout = makePageColumn(this);
    auto *bar = new AppBar(kind.viewerListTitle, this);
    bar->setTitleCentered(true);
    m_total = new QLabel(bar);
    m_total->setObjectName(QStringLiteral("totalScore"));
    m_total->setTextFormat(Qt::PlainText);
    m_total->setFont(appFont(16, QFont::Bold));
    QPalette pal = m_total->palette();
    pal.setColor(QPalette::WindowText, Colors::primary);
    m_total->setPalette(pal);
    // The marking pages always store a total; a marking without one reads as nothing awarded.
    m_total->setText(QStringLiteral("Total Score:  ") +
                     NumberFormat::fixed(m_marking.finalScore.value_or(0), 2));
    bar->addAction(m_total);
    if (kind.viewerListStatus) {
        bar->addAction(new TopBarStatus(bar));
    }
    layout->addWidget(bar);

    // The callback makes the card for an index when the list asks for it, so it reads the members
    // at that moment. Entries and previews must therefore keep their order while the page lives.
    m_cards = new LazyCardList(
        int(m_marking.entries.size()), kEssayCardHeight,
        [this](int index, QWidget *parent) {
            const MarkingEntry &entry = m_marking.entries.at(index);
            EssayCardFields fields;
            // Indexes start at 0 and the shown numbers at 1.
            fields.number = index + 1;
            fields.image = entry.image;
            fields.question = m_previews.value(index);
            fields.buttonLabel = QStringLiteral("View");
            // Captures the index and not the entry, whose reference ends with this callback;
            // openEntry looks the entry up again.
            fields.onButton = [this, index] {
                openEntry(index);
            };
            fields.score = entry.marks;
            fields.trailingText =
                QStringLiteral("Total Available Marks: ") + NumberFormat::shortest(entry.marks);
            return makeEssayCard(fields, parent);
        },
        this);
    layout->addWidget(m_cards, 1);
}

MarkedAnswersList::~MarkedAnswersList() = default;

QString MarkedAnswersList::totalText() const
{
    return m_total->text();
}

void MarkedAnswersList::openEntry(int index)
{
    // at() requires a valid index, so one outside the list, such as 3 with three entries, is
    // dropped here.
    if (index < 0 || index >= m_marking.entries.size()) {
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(makeAnswerPage(m_marking.entries.at(index)));
    }
}
