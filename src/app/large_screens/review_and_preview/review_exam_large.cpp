/*
 * Walks through the answers of a taken exam and shows for each entry its status, the given answer
 * and the correct one. The questions are taken out of the answers in order, so one index fits the
 * answers, the questions and the entries. ObjectiveExamWalk supplies the common setup, and the
 * page adds the option colours and grid cells. Whenever the view reports an entry as shown,
 * showStatus refills the three header labels.
 */
#include "large_screens/review_and_preview/review_exam_large.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "controls/theme.h"
#include "large_screens/review_and_preview/objective_exam_walk.h"
#include "providers/objective_walk_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The position is the option row, so row 2 is "C". colorchoser sizes its result by this list.
const QStringList kLetters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E")};

// Accepts the stored mark for no answer as well as an empty or blank text: "  " trims to nothing.
bool isUnanswered(const QString &letter)
{
    return isNoAnswer(letter) || letter.trimmed().isEmpty();
}

// Compares with the exact texts statusdeterminer returns, so the two must change together. The
// last colour serves both "NO OPTION SELECTED" and the empty status of an entry that is not a
// normal question.
QColor statusColorOf(const QString &status)
{
    if (status == QLatin1String("Correct")) {
        return Colors::secondary;
    }
    if (status == QLatin1String("Incorrect")) {
        return Colors::accent;
    }
    return Colors::extra;
}

// Black stands for an option that is neither correct nor chosen, so a marked option cannot itself
// be black.
OptionLook lookOf(const QColor &color)
{
    return color != Colors::black ? markedOptionLook(color) : plainOptionLook(color);
}

QLabel *statusLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(16, QFont::Bold));
    return label;
}

} // namespace

QString statusdeterminer(const Answer &answer)
{
    if (!isNormalEntry(answer.question.type)) {
        return {};
    }
    // Tested before the comparison, so that a blank answer never counts as correct where the
    // stored correct answer is blank too.
    if (isUnanswered(answer.useranswer)) {
        return QStringLiteral("NO OPTION SELECTED");
    }
    if (answer.useranswer == answer.question.correctanswer) {
        return QStringLiteral("Correct");
    }
    return QStringLiteral("Incorrect");
}

QList<QColor> colorchoser(const Answer &answer)
{
    QList<QColor> colors(kLetters.size(), Colors::black);
    if (!isNormalEntry(answer.question.type)) {
        return colors;
    }
    // With four options the fifth colour stays black, even if an answer names "E".
    const int shown = answer.question.iseanoption ? 5 : 4;
    for (int i = 0; i < shown; ++i) {
        // The correct letter is tested first, so a right choice is green and never red. With
        // correct "B" and chosen "D" the colours are black, green, black, red, black.
        if (kLetters.at(i) == answer.question.correctanswer) {
            colors[i] = WalkColors::green;
        } else if (kLetters.at(i) == answer.useranswer) {
            colors[i] = WalkColors::red;
        }
    }
    return colors;
}

ReviewExamLarge::ReviewExamLarge(QList<Answer> answers, QWidget *parent)
    : QWidget(parent)
    , m_answers(std::move(answers))
{
    QVBoxLayout *layout = makePageColumn(this, true);
    if (m_answers.isEmpty()) {
        m_empty = new EmptyStatePage(QStringLiteral("Review"), this);
        layout->addWidget(m_empty);
        return;
    }
    layout->addWidget(makeStatusAppBar(QStringLiteral("REVIEW EXAM"), this));

    QList<Question> questions;
    questions.reserve(m_answers.size());
    for (const Answer &answer : std::as_const(m_answers)) {
        questions.append(answer.question);
    }
    const ObjectiveExamWalk walk(questions);
    WalkSetup setup = walk.setup(WalkSetup::InstructionPlace::InQuestionCard);
    setup.optionMaxHeight = 0.25;
    // The callbacks below capture a copy of this list, which shares its data with m_answers.
    const QList<Answer> &list = m_answers;
    setup.optionLook = [list](int i, int option) {
        // The fallback gives a row beyond the five colours a plain black look instead of reading
        // out of range.
        return lookOf(colorchoser(list.at(i)).value(option, Colors::black));
    };
    // The walk is a local of this constructor, so the callback takes a copy; only its two shared
    // pointers are copied, not the lists.
    setup.gridCell = [list, walk](int i) {
        const Answer &answer = list.at(i);
        GridCell cell;
        if (isNormalEntry(answer.question.type)) {
            cell.shape = GridCell::Shape::Square;
            cell.label = walk.questionNumber(i);
            // Follows the same order of tests as statusdeterminer, so that the grid and the status
            // line agree on an entry.
            if (isUnanswered(answer.useranswer)) {
                cell.fill = Colors::white;
            } else if (answer.useranswer == answer.question.correctanswer) {
                cell.fill = WalkColors::green;
            } else {
                cell.fill = WalkColors::red;
            }
            cell.text = answer.isanswered ? Colors::white : Colors::black;
        } else {
            // Entries that are not normal get a circle; those that are not sections either are
            // labelled "BR".
            cell.shape = GridCell::Shape::Circle;
            cell.circleColor = Colors::black; // the default white label would not show
            cell.label =
                isSection(answer.question.type) ? QStringLiteral("SE") : QStringLiteral("BR");
        }
        return cell;
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);

    auto *header = new QWidget(m_view);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(4);
    m_status = statusLine(header);
    // A label fills its background from its palette only with this flag on; without it the colour
    // set in showStatus would not appear.
    m_status->setAutoFillBackground(true);
    m_status->setContentsMargins(8, 2, 8, 2);
    m_yourAnswer = statusLine(header);
    m_correctAnswer = statusLine(header);
    // The alignment keeps the chip as wide as its text instead of stretching it over the header.
    headerLayout->addWidget(m_status, 0, Qt::AlignLeft);
    headerLayout->addWidget(m_yourAnswer);
    headerLayout->addWidget(m_correctAnswer);
    m_view->setAnswerHeader(header);
    // Connected before setEntries, and after the labels exist, so that an entry shown while the
    // entries are being set is not missed.
    connect(m_view, &ObjectiveWalkView::entryShown, this, &ReviewExamLarge::showStatus);

    layout->addWidget(m_view, 1);
    m_view->setEntries(walk.entries());
}

ReviewExamLarge::~ReviewExamLarge() = default;

void ReviewExamLarge::showStatus(int index)
{
    // The index must lie within the answers, as at() does no recovery; it holds because the view
    // has one entry per answer.
    const Answer &answer = m_answers.at(index);
    const QString status = statusdeterminer(answer);
    m_status->setText(QStringLiteral("Status: ") + status);
    // The status shows on a chip of its colour, its text in what reads on that colour: the
    // pale colour of an unanswered item could not be read as text on the white card.
    const QColor fill = statusColorOf(status);
    // Works on a copy of the label's palette, so that its other colours are kept.
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::Window, fill);
    pal.setColor(QPalette::WindowText, readableOn(fill));
    m_status->setPalette(pal);
    m_yourAnswer->setText(QStringLiteral("Your answer: ") + (isUnanswered(answer.useranswer)
                                                                 ? QStringLiteral("None")
                                                                 : answer.useranswer));
    m_correctAnswer->setText(QStringLiteral("Correct answer: ") + answer.question.correctanswer);
}

QString ReviewExamLarge::statusText() const
{
    // On the empty page the labels are never made; this and the other text getters then return an
    // empty string.
    return m_status ? m_status->text() : QString();
}

QColor ReviewExamLarge::statusColor() const
{
    // Reads back the chip's fill; on the empty page the result is an invalid colour.
    return m_status ? m_status->palette().color(QPalette::Window) : QColor();
}

QString ReviewExamLarge::yourAnswerText() const
{
    return m_yourAnswer ? m_yourAnswer->text() : QString();
}

QString ReviewExamLarge::correctAnswerText() const
{
    return m_correctAnswer ? m_correctAnswer->text() : QString();
}
