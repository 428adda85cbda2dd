#include "marking/view_marked_essay.h"

#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/general_comment_field.h"
#include "controls/highlight_comments.h"
#include "controls/question_panel.h"
#include "controls/read_only_view.h"
#include "marking/marking_widgets.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

ViewMarkedEssay::ViewMarkedEssay(MarkedEssayQuestion question, QWidget *parent)
    : QWidget(parent)
    , m_question(std::move(question))
{
    m_controller = makeViewerController(highlightCommentStyle(examCommentLook()), this);
    m_controller->loadStored(m_question.answered.answer);

    QVBoxLayout *layout = makePageColumn(this);
    layout->addWidget(makeStatusAppBar(QStringLiteral("REVIEW ESSAY"), this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(8);
    const EssayQuestion &essayQuestion = m_question.answered.essayquestion;
    m_panel = new QuestionPanel({essayQuestion.instruction, essayQuestion.question,
                                 essayQuestion.image, essayQuestion.score},
                                markingPanelLook(), this);
    body->addWidget(m_panel);
    body->addSpacing(8);

    m_answerView = makeAnswerView(m_controller, this);
    connectCommentTaps(m_answerView, this,
                       [this](int, const QString &comment) { handleCommentTap(comment); });
    body->addWidget(m_answerView, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    body->addWidget(divider);
    m_comment = new GeneralCommentField(
        m_question.generalComment.value_or(QStringLiteral("No Comment Available")), true, this);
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
    m_score->setText(NumberFormat::fixed(m_question.finalScore.value_or(0), 2));
    body->addWidget(m_score);
    body->addWidget(new CustomNormalButton(
                        QStringLiteral("Done"), 12,
                        [this] {
                            if (Navigator *navigator = Navigator::of(this)) {
                                navigator->removeRoute(this);
                            }
                        },
                        std::nullopt, this),
                    0, Qt::AlignHCenter);
    layout->addLayout(body, 1);
}

ViewMarkedEssay::~ViewMarkedEssay() = default;

QString ViewMarkedEssay::scoreText() const
{
    return m_score->text();
}

QCoro::Task<> ViewMarkedEssay::handleCommentTap(QString comment)
{
    QCoro::Task<bool> dialog = showCommentDialog(this, std::move(comment), false);
    co_await std::move(dialog);
}
