#include "large_screens/taking_tests/submit_large.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/icons.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "providers/exam_services.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "utils/objective_score.h"
#include "utils/time_extensions.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int rowFontSize = 18;
constexpr int rowSpacing = 12;

QLabel *rowLabel(const QString &text, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(rowFontSize, bold ? QFont::Bold : QFont::Normal));
    return label;
}

} // namespace

QString SubmitLarge::notSentText()
{
    return QStringLiteral(
        "Not sent yet: saved on this computer. Send it from Pending Submissions.");
}

SubmitLarge::SubmitLarge(TakenExam takenExam, Delivery delivery, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(takenExam))
{
    m_figures = summarize(m_exam);
    // The score as the answers give it (the runner scored the attempt by the same rule).
    m_exam.score = m_figures.correct;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new AppBar(tr("SUBMIT"), this);
    m_back = new QToolButton(bar);
    m_back->setText(QStringLiteral("←"));
    m_back->setToolTip(tr("Back"));
    m_back->setAutoRaise(true);
    m_back->setFont(appFont(22, QFont::Bold));
    m_back->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; }").arg(Colors::primary.name()));
    connect(m_back, &QToolButton::clicked, this, &SubmitLarge::exit);
    bar->setLeading(m_back);
    bar->setTitleCentered(true);
    bar->addAction(new TopBarStatus(bar));
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(0);
    column->addStretch(1);

    if (delivery == Delivery::NotSent) {
        auto *line = new QWidget(content);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        m_notSent = rowLabel(notSentText(), true, line);
        m_notSent->setObjectName(QStringLiteral("notSentLine"));
        setTone(m_notSent, Tone::Accent);
        m_notSent->setWordWrap(true);
        m_pendingButton = new QPushButton(tr("Pending Submissions"), line);
        m_pendingButton->setObjectName(QStringLiteral("pendingSubmissionsButton"));
        m_pendingButton->setCursor(Qt::PointingHandCursor);
        connect(m_pendingButton, &QPushButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::of(this)) {
                navigator->pushNamed(Routes::pendingSubmissions);
            }
        });
        row->addWidget(m_notSent, 1);
        row->addWidget(m_pendingButton);
        column->addWidget(line, 0, Qt::AlignHCenter);
        column->addSpacing(20);
        // The line follows what the server holds: a retry that gets through takes it away.
        connect(&AttemptKeeper::instance(), &AttemptKeeper::delivered, line,
                [this, line](const QString &examId) {
                    if (m_exam.examId == examId) {
                        line->hide();
                    }
                });
    }

    const QString name = m_exam.examName;
    if (m_figures.objectiveQuestions > 0) {
        QVBoxLayout *rows = nullptr;
        m_objectiveCard = buildCard(Colors::secondary, rows);
        addRow(rows, m_objectiveRows, tr("Name :"), name);
        addRow(rows, m_objectiveRows, tr("Total OBJ Questions :"),
               QString::number(m_figures.objectiveQuestions));
        addRow(rows, m_objectiveRows, tr("Total OBJ Sections :"),
               QString::number(m_figures.sections));
        addRow(rows, m_objectiveRows, tr("Total OBJ Attempted :"),
               QString::number(m_figures.attempted));
        m_eye = new QToolButton;
        m_eye->setAutoRaise(true);
        setSurface(m_eye, Surface::Transparent);
        m_eye->setIconSize(QSize(24, 24));
        m_eye->setCursor(Qt::PointingHandCursor);
        connect(m_eye, &QToolButton::clicked, this, &SubmitLarge::toggleScore);
        m_scoreValue = addRow(rows, m_objectiveRows, tr("Total OBJ Score :"), QString(), m_eye);
        addRow(rows, m_objectiveRows, tr("Had Essay :"), m_figures.hadEssay ? tr("Yes") : tr("No"));
        column->addWidget(m_objectiveCard, 0, Qt::AlignHCenter);
    }
    if (m_figures.hadEssay) {
        if (m_objectiveCard) {
            column->addSpacing(20);
        }
        QVBoxLayout *rows = nullptr;
        m_essayCard = buildCard(Colors::accent, rows);
        if (m_figures.objectiveQuestions == 0) {
            addRow(rows, m_essayRows, tr("Name :"), name);
        }
        addRow(rows, m_essayRows, tr("Total Essay Questions :"),
               QString::number(m_figures.essayQuestions));
        addRow(rows, m_essayRows, tr("Answered Essay Questions :"),
               QString::number(m_figures.answeredEssayQuestions));
        addRow(rows, m_essayRows, tr("Total Available Essay Marks :"),
               NumberFormat::total(m_figures.essayMarks));
        column->addWidget(m_essayCard, 0, Qt::AlignHCenter);
    }
    m_exitButton = new CustomNormalButton(
        tr("Exit"), 12, [this] { exit(); }, 16, content);
    column->addWidget(m_exitButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setSeeThroughWidget(scroll, content);
    layout->addWidget(scroll, 1);

    refreshScore();
}

SubmitLarge::~SubmitLarge() = default;

SubmitLarge::Figures SubmitLarge::summarize(const TakenExam &exam)
{
    Figures figures;
    for (const Answer &answer : exam.answers) {
        if (isNormalEntry(answer.question.type)) {
            ++figures.objectiveQuestions;
            if (answer.isanswered) {
                ++figures.attempted;
            }
        } else {
            ++figures.sections;
        }
    }
    figures.correct = objectiveScore(exam.answers);
    if (exam.essayAnswers) {
        figures.hadEssay = true;
        figures.essayQuestions = int(exam.essayAnswers->answers.size());
        for (const AnsweredEssayquestion &answer : exam.essayAnswers->answers) {
            if (answer.isanswered) {
                ++figures.answeredEssayQuestions;
            }
            figures.essayMarks += answer.essayquestion.score;
        }
    }
    return figures;
}

QString SubmitLarge::scoreText() const
{
    const QString digits = QString::number(m_exam.score);
    return m_scoreHidden ? QString(digits.size(), QLatin1Char('*')) : digits;
}

QList<QPair<QString, QString>> SubmitLarge::objectiveRows() const
{
    return texts(m_objectiveRows);
}

QList<QPair<QString, QString>> SubmitLarge::essayRows() const
{
    return texts(m_essayRows);
}

QList<QPair<QString, QString>> SubmitLarge::texts(const Rows &rows)
{
    QList<QPair<QString, QString>> result;
    for (const auto &[label, value] : rows) {
        result.append(qMakePair(label->text(), value->text()));
    }
    return result;
}

void SubmitLarge::toggleScore()
{
    if (DateTime::now() > m_exam.objResult) {
        m_scoreHidden = !m_scoreHidden;
        refreshScore();
        return;
    }
    const DateTime release = TakenExamTimeExtensions::objResultLocal(m_exam);
    SnackBarHelper::showSnackBar(this,
                                 tr("Result cannot be viewed yet. OBJ result is available from ") +
                                     DateFormat::format(release, u"EEEE, MMMM d, y"));
}

void SubmitLarge::exit()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (navigator->depth() > 1) {
        while (navigator->depth() > 1) {
            navigator->pop();
        }
        return;
    }
    // The only screen: the sign-in gate takes its place (it shows the home screen to a
    // signed-in user), so that the stack never empties.
    navigator->pushReplacementNamed(Routes::signInGate);
}

void SubmitLarge::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sizeCards();
}

void SubmitLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sizeCards();
    if (Navigator *navigator = Navigator::of(this)) {
        // A back request of the window acts as "Exit".
        navigator->setBackHandler(this, [this] { exit(); });
    }
}

QFrame *SubmitLarge::buildCard(const QColor &border, QVBoxLayout *&column)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("summaryCard"));
    card->setStyleSheet(QStringLiteral("QFrame#summaryCard { background: %1; border: 2px solid %2;"
                                       " border-radius: %3px; }")
                            .arg(Colors::white.name(), border.name())
                            .arg(Radius::large));
    column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(rowSpacing);
    return card;
}

QLabel *SubmitLarge::addRow(QVBoxLayout *column, Rows &rows, const QString &label,
                            const QString &value, QWidget *trailing)
{
    auto *line = new QWidget(column->parentWidget());
    setSurface(line, Surface::Transparent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *labelText = rowLabel(label, false, line);
    QLabel *valueText = rowLabel(value, true, line);
    row->addWidget(labelText);
    row->addStretch(1);
    row->addWidget(valueText);
    if (trailing) {
        trailing->setParent(line);
        row->addWidget(trailing);
    }
    column->addWidget(line, 0, Qt::AlignHCenter);
    rows.append(qMakePair(labelText, valueText));
    m_rowLines.append(line);
    return valueText;
}

void SubmitLarge::refreshScore()
{
    if (!m_scoreValue) {
        return;
    }
    m_scoreValue->setText(scoreText());
    m_eye->setIcon(makeIcon(m_scoreHidden ? IconKind::Visibility : IconKind::VisibilityOff,
                            Colors::secondary, 24));
    m_eye->setToolTip(m_scoreHidden ? tr("Show score") : tr("Hide score"));
}

void SubmitLarge::sizeCards()
{
    // Cards half the window wide, rows 45 % of it.
    const int windowWidth = width();
    for (QFrame *card : {m_objectiveCard, m_essayCard}) {
        if (card) {
            card->setFixedWidth(std::max(windowWidth / 2, 320));
        }
    }
    for (QWidget *line : m_rowLines) {
        line->setFixedWidth(std::max(windowWidth * 45 / 100, 280));
    }
    if (m_notSent) {
        QWidget *line = m_notSent->parentWidget();
        const int lineWidth = std::max(windowWidth / 2, 320);
        line->setFixedWidth(lineWidth);
        // A centred row gets the height of its hint, not the one its wrapped text needs at this
        // width: give it that height, or the wrapped line is cut.
        line->setFixedHeight(line->layout()->totalHeightForWidth(lineWidth));
    }
}
