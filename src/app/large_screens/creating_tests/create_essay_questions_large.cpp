#include "large_screens/creating_tests/create_essay_questions_large.h"

#include "controls/app_bar.h"
#include "controls/editor_toolbar.h"
#include "controls/rich_text_field.h"
#include "controls/snack_bar_helper.h"
#include "controls/symbol_palette.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/keyboard_intents.h"
#include "providers/math_input_kit.h"
#include "providers/super_sub_typing.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"
#include "routes.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPaletteWidth = 260;

// A score as the field shows it: 5 as "5.0", 2.5 as "2.5".
QString scoreText(double score)
{
    QString text = QString::number(score, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QPushButton *sideButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumSize(140, 44);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CreateEssayQuestionsLarge::CreateEssayQuestionsLarge(Exam exam, QWidget *parent)
    : CreateEssayQuestionsLarge(std::move(exam), OneShotTimerFactory(), parent)
{}

CreateEssayQuestionsLarge::CreateEssayQuestionsLarge(Exam exam, OneShotTimerFactory timers,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
{
    // A click on the page itself takes the focus out of the fields, so that the arrow keys
    // move between questions.
    setFocusPolicy(Qt::ClickFocus);

    m_controller = new richtext::Controller(this);
    m_questionFocus = new richtext::FocusNode(this);
    m_kit = new MathInputKit(this, std::move(timers));
    m_kit->registerQuillController(m_controller, m_questionFocus);
    // The one field is marked by the typing modes even without the focus.
    m_kit->markWithoutFocus(m_controller);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("CREATE ESSAY QUESTIONS"), this));
    layout->addWidget(m_kit->buildToolbar(this, false, true));

    auto *panes = new QHBoxLayout;
    panes->setContentsMargins(12, 12, 12, 12);
    panes->setSpacing(12);
    SymbolPalette *palette = m_kit->buildSymbolGrid(this);
    palette->setFixedWidth(kPaletteWidth);
    panes->addWidget(palette);

    auto *middle = new QWidget(this);
    auto *middleLayout = new QVBoxLayout(middle);
    m_heading = new QLabel(middle);
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(20);
    m_heading->setFont(headingFont);
    middleLayout->addWidget(m_heading);

    CustomQuillField::Fields fields;
    fields.controller = m_controller;
    fields.focusNode = m_questionFocus;
    fields.label = QStringLiteral("QUESTION");
    fields.placeholder = QStringLiteral("Type Question");
    fields.customStyleBuilder = supSubStyle;
    fields.heightFactor = 0.45;
    fields.widthFactor = 0.5;
    middleLayout->addWidget(new CustomQuillField(fields, middle));

    auto *scoreRow = new QHBoxLayout;
    auto *scoreLabel = new QLabel(QStringLiteral("SCORE:"), middle);
    scoreLabel->setFont(headingFont);
    scoreRow->addWidget(scoreLabel);
    m_scoreField = new QLineEdit(middle);
    m_scoreField->setMaximumWidth(160);
    m_scoreField->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Digits with at most one decimal point; other edits are refused.
    m_scoreField->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(\d*\.?\d*)")), m_scoreField));
    scoreRow->addWidget(m_scoreField);
    scoreRow->addStretch();
    middleLayout->addLayout(scoreRow);
    middleLayout->addStretch();

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(middle);
    panes->addWidget(scroll, 1);

    auto *side = new QVBoxLayout;
    QPushButton *back = sideButton(QStringLiteral("BACK"), this);
    QPushButton *forward = sideButton(QStringLiteral("NEXT"), this);
    QPushButton *store = sideButton(QStringLiteral("SAVE"), this);
    connect(back, &QPushButton::clicked, this, &CreateEssayQuestionsLarge::previous);
    connect(forward, &QPushButton::clicked, this, &CreateEssayQuestionsLarge::next);
    connect(store, &QPushButton::clicked, this, [this] { save(); });
    side->addWidget(back);
    side->addWidget(forward);
    side->addWidget(store);
    QPushButton *finishing = sideButton(QStringLiteral("FINISH"), this);
    finishing->setObjectName(QStringLiteral("finish"));
    connect(finishing, &QPushButton::clicked, this, &CreateEssayQuestionsLarge::finish);
    side->addWidget(finishing);
    side->addStretch();
    panes->addLayout(side);
    layout->addLayout(panes, 1);

    m_keyMap = new KeyMap(this);
    m_keyMap->bind(Intent::PreviousQuestionIntent, [this] { previous(); });
    m_keyMap->bind(Intent::NextQuestionIntent, [this] { next(); });
    m_kit->bindShortcuts(*m_keyMap);

    check(m_currentIndex);
}

CreateEssayQuestionsLarge::~CreateEssayQuestionsLarge() = default;

void CreateEssayQuestionsLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { warning(); });
    }
}

bool CreateEssayQuestionsLarge::isEssayValid() const
{
    return m_exam.essay && !m_exam.essay->questions.isEmpty();
}

int CreateEssayQuestionsLarge::questionCount() const
{
    return m_exam.essay ? int(m_exam.essay->questions.size()) : 0;
}

void CreateEssayQuestionsLarge::refreshHeading()
{
    if (!isEssayValid()) {
        m_heading->setText(QStringLiteral("No questions available"));
        return;
    }
    m_heading->setText(
        QStringLiteral("Question %1 of %2").arg(m_currentIndex + 1).arg(questionCount()));
}

void CreateEssayQuestionsLarge::check(int index)
{
    if (!isEssayValid() || index < 0 || index >= questionCount()) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Unknown error occurred"));
        refreshHeading();
        return;
    }
    const EssayQuestion &question = m_exam.essay->questions.at(index);
    // Loading is no change: the typing modes leave the loaded text alone.
    m_controller->loadStored(question.question);
    m_controller->setCaret(m_controller->length() - 1);
    m_scoreField->setText(scoreText(question.score));
    refreshHeading();
}

bool CreateEssayQuestionsLarge::save()
{
    if (!isEssayValid() || m_currentIndex >= questionCount()) {
        return true;
    }
    const QString text = m_scoreField->text();
    if (text.isEmpty() || text.contains(QRegularExpression(QStringLiteral("[a-zA-Z]")))) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Please enter a valid score"));
        return false;
    }
    bool ok = false;
    double score = text.toDouble(&ok);
    if (!ok) {
        score = 0;
    }
    EssayQuestion &question = m_exam.essay->questions[m_currentIndex];
    // The instruction and picture that came with the question stay with it.
    question.question = m_controller->storedText();
    question.score = score;
    question.iscomplete = isEssayQuestionComplete(question);
    storeExam();
    refreshHeading();
    return true;
}

void CreateEssayQuestionsLarge::add()
{
    if (!m_exam.essay) {
        return;
    }
    m_exam.essay->questions.append(EssayQuestion{QString(), QString(), std::nullopt, false, 0});
    storeExam();
}

void CreateEssayQuestionsLarge::storeExam()
{
    DbExamService service;
    // The store keeps the value at once and writes the file in the background.
    service.add(m_exam.name, m_exam);
}

void CreateEssayQuestionsLarge::next()
{
    // A question whose score cannot be read stays shown, so that nothing typed is lost.
    if (!save()) {
        return;
    }
    if (!isEssayValid()) {
        return;
    }
    if (m_currentIndex == questionCount() - 1) {
        add();
    }
    ++m_currentIndex;
    check(m_currentIndex);
}

void CreateEssayQuestionsLarge::previous()
{
    if (!save()) {
        return;
    }
    if (isEssayValid() && m_currentIndex > 0) {
        --m_currentIndex;
        check(m_currentIndex);
        return;
    }
    warning();
}

void CreateEssayQuestionsLarge::warning()
{
    if (!save()) {
        return;
    }
    m_exam.isComplete =
        areObjectiveItemsComplete(m_exam.questions) && isEssayCompleted(m_exam.essay);
    storeExam();
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

void CreateEssayQuestionsLarge::finish()
{
    // A score that cannot be read keeps the page, so that nothing typed is lost.
    if (m_leaving || !save()) {
        return;
    }
    if (!isEssayValid() || !isEssayCompleted(m_exam.essay)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Some questions are incomplete"));
        return;
    }
    m_exam.isComplete = areObjectiveItemsComplete(m_exam.questions);
    m_leaving = true;
    storeExam();
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::finish, QVariant::fromValue(m_exam));
    }
}
