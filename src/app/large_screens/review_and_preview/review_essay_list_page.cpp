/*
 * Lists answered essay questions as numbered cards and opens a page for the one whose button is
 * pressed. The Look carries the texts, the bar colours and the function that makes that page, so
 * the same list can serve under another appearance. One index links the answers, the controllers
 * and the cards. The controllers hold the question texts; the student's answer is passed on only
 * when a page is opened.
 */
#include "large_screens/review_and_preview/review_essay_list_page.h"

#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "large_screens/review_and_preview/review_essay.h"
#include "providers/essay_card.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QVBoxLayout>

// The two default QColor values are invalid, which the other constructor reads as keeping the
// bar's own colours.
ReviewEssayListPage::ReviewEssayListPage(QList<AnsweredEssayquestion> answers, QWidget *parent)
    : ReviewEssayListPage(std::move(answers),
                          Look{QStringLiteral("ESSAY QUESTIONS"), QStringLiteral("Review"),
                               QStringLiteral("VIew Essay"), QColor(), QColor(),
                               [](int, const AnsweredEssayquestion &answered) {
                                   // Made without a parent, as openEssay passes it straight to the
                                   // navigator.
                                   return new ReviewEssay(answered);
                               }},
                          parent)
{}

ReviewEssayListPage::ReviewEssayListPage(QList<AnsweredEssayquestion> answers, Look look,
                                         QWidget *parent)
    : QWidget(parent)
    , m_answers(std::move(answers))
    , m_look(std::move(look))
{
    QVBoxLayout *layout = makePageColumn(this);
    if (m_answers.isEmpty()) {
        // Read from the member, because the look argument has already been moved from.
        m_empty = new EmptyStatePage(m_look.emptyTitle, this);
        layout->addWidget(m_empty);
        return;
    }
    // Has to come before the card list, whose callback looks up a controller for every index it is
    // given.
    initControllers();
    AppBar *bar = makeStatusAppBar(m_look.title, this);
    if (m_look.barBackground.isValid()) {
        bar->setBackgroundColor(m_look.barBackground);
    }
    if (m_look.barTitle.isValid()) {
        bar->setTitleColor(m_look.barTitle);
    }
    layout->addWidget(bar);
    m_cards = new LazyCardList(
        int(m_answers.size()), kEssayCardHeight,
        [this](int index, QWidget *parent) {
            const EssayQuestion &question = m_answers.at(index).essayquestion;
            EssayCardFields fields;
            // Cards count from 1, so index 0 shows as number 1.
            fields.number = index + 1;
            fields.image = question.image;
            fields.question = m_controllers.at(index);
            fields.buttonLabel = m_look.buttonLabel;
            fields.onButton = [this, index] {
                openEssay(index);
            };
            fields.score = question.score;
            return makeEssayCard(fields, parent);
        },
        this);
    layout->addWidget(m_cards, 1);
}

ReviewEssayListPage::~ReviewEssayListPage() = default;

void ReviewEssayListPage::initControllers()
{
    m_controllers.clear();
    for (const AnsweredEssayquestion &answer : std::as_const(m_answers)) {
        richtext::Controller *controller = makeViewerController(supSubStyle, this);
        controller->loadStored(answer.essayquestion.question);
        m_controllers.append(controller);
    }
}

void ReviewEssayListPage::openEssay(int index)
{
    if (index < 0 || index >= m_answers.size()) {
        return;
    }
    // The page is made only once a navigator is found, so none is created that nothing would take
    // over.
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(m_look.page(index, m_answers.at(index)));
    }
}
