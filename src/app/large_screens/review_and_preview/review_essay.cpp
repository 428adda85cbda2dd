/*
 * Shows one essay question in a panel with the student's answer below it. The answer goes from the
 * stored record through check into the controller, and the read-only view displays that
 * controller; the panel takes its fields straight from the question.
 */
#include "large_screens/review_and_preview/review_essay.h"

#include "constants/colors.h"
#include "controls/close_action.h"
#include "controls/custom_normal_button.h"
#include "controls/empty_state_page.h"
#include "controls/theme.h"
#include "providers/question_panel.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"

#include <QFrame>
#include <QTextDocument>
#include <QVBoxLayout>

ReviewEssay::ReviewEssay(AnsweredEssayquestion answered, QWidget *parent)
    : ReviewEssay(std::move(answered), QStringLiteral("REVIEW ESSAY ANSWER"), parent)
{}

ReviewEssay::ReviewEssay(AnsweredEssayquestion answered, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_answered(std::move(answered))
{
    // The controller has to exist before check, which loads the answer into it.
    m_controller = makeViewerController(supSubStyle, this);
    check();

    QVBoxLayout *layout = makePageColumn(this);
    layout->addWidget(makeStatusAppBar(title, this));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 0);
    body->setSpacing(0);
    const EssayQuestion &question = m_answered.essayquestion;
    QuestionPanel::Look look;
    look.background = Colors::secondary;
    // Changes the look's own copy of the colour, so the shared constant stays opaque for other
    // users.
    look.background.setAlphaF(0.08f);
    m_panel = new QuestionPanel(
        {question.instruction, question.question, question.image, question.score}, look, this);
    body->addWidget(m_panel);
    body->addSpacing(20);

    m_answerView = makeReadOnlyView(m_controller, true, this);
    m_answerView->setObjectName(QStringLiteral("essayAnswer"));
    // The margin belongs to the document and not to the widget, so a document put in its place
    // would bring its own.
    m_answerView->document()->setDocumentMargin(12);
    setSurface(m_answerView, Surface::Card);
    body->addWidget(m_answerView, 4);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    body->addWidget(divider);
    // Equal stretches above and below centre the button. The area has one part of the height to
    // the answer's four: of 500 pixels between them, about 100 go here, as far as the minimum
    // sizes allow.
    auto *closeArea = new QVBoxLayout;
    closeArea->addStretch(1);
    closeArea->addWidget(
        new CustomNormalButton(
            QStringLiteral("Close"), 12, [this] { closeTopRoute(this); }, std::nullopt, this),
        0, Qt::AlignHCenter);
    closeArea->addStretch(1);
    body->addLayout(closeArea, 1);
    layout->addLayout(body, 1);
}

ReviewEssay::~ReviewEssay() = default;

void ReviewEssay::check()
{
    // A missing, blank or unreadable answer shows as an empty document, without a message.
    m_controller->loadStored(m_answered.answer);
}
