#include "marking/view_marked_essay_list.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "controls/essay_card.h"
#include "controls/lazy_card_list.h"
#include "controls/read_only_view.h"
#include "marking/view_marked_essay.h"
#include "providers/super_sub_typing.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

ViewMarkedEssayList::ViewMarkedEssayList(MarkedEssay markedEssay, QWidget *parent)
    : QWidget(parent)
    , m_markedEssay(std::move(markedEssay))
{
    initControllers();
    QVBoxLayout *layout = makePageColumn(this);
    auto *bar = new AppBar(QStringLiteral("ESSAY QUESTIONS"), this);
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
                     NumberFormat::fixed(m_markedEssay.finalScore.value_or(0), 2));
    bar->addAction(m_total);
    layout->addWidget(bar);

    m_cards = new LazyCardList(
        int(m_markedEssay.markedEssayQuestions.size()), kEssayCardHeight,
        [this](int index, QWidget *parent) {
            const EssayQuestion &question =
                m_markedEssay.markedEssayQuestions.at(index).answered.essayquestion;
            EssayCardFields fields;
            fields.number = index + 1;
            fields.image = question.image;
            fields.question = m_previews.value(index);
            fields.buttonLabel = QStringLiteral("View");
            fields.onButton = [this, index] {
                openEssay(index);
            };
            fields.score = question.score;
            fields.trailingText =
                QStringLiteral("Total Available Marks: ") + NumberFormat::shortest(question.score);
            return makeEssayCard(fields, parent);
        },
        this);
    layout->addWidget(m_cards, 1);
}

ViewMarkedEssayList::~ViewMarkedEssayList() = default;

QString ViewMarkedEssayList::totalText() const
{
    return m_total->text();
}

void ViewMarkedEssayList::initControllers()
{
    for (const MarkedEssayQuestion &entry : std::as_const(m_markedEssay.markedEssayQuestions)) {
        richtext::Controller *preview = makeViewerController(supSubStyle, this);
        preview->loadStored(entry.answered.essayquestion.question);
        m_previews.append(preview);
    }
}

void ViewMarkedEssayList::openEssay(int index)
{
    if (index < 0 || index >= m_markedEssay.markedEssayQuestions.size()) {
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(new ViewMarkedEssay(m_markedEssay.markedEssayQuestions.at(index)));
    }
}
