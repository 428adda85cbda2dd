/*
 * Builds a read-only page that shows how a student answered an objective assignment. The
 * constructor turns the answers into walk entries and hands an ObjectiveWalkView callbacks that
 * draw the options and grid cells. The free functions hold the marking rules: statusdeterminer()
 * words the result, colorchooser() colours the four options, and reviewOptionLook() turns one
 * colour into a row. When the view reports a new entry through entryShown, showStatus() rewrites
 * the heading above the options.
 */
#include "assignments/preview_review/review_obj_assignment.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "assignments/preview_review/preview_obj_assignment.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "providers/objective_walk_view.h"

#include <QLabel>
#include <QVBoxLayout>

QString statusdeterminer(const ObjAnsweredAssignmentQuestion &answer)
{
    const ObjAssignmentQuestion &question = answer.assignmentQuestion;
    if (!isNormalEntry(question.type)) {
        return {};
    }
    // Checked first, so that an answer left open is never "Correct", also when its question has
    // no correct letter set ("F").
    if (isLeftOpen(answer.userAnswer)) {
        return QStringLiteral("NO OPTION SELECTED");
    }
    if (answer.userAnswer == question.correctAnswer) {
        return QStringLiteral("Correct");
    }
    return QStringLiteral("Incorrect");
}

// The correct letter is tested first, so a right choice gives one green option and no red one.
// With correct "B" and chosen "D" the list is black, green, black, red. An open answer such as "F"
// matches no option letter, so only the correct one is coloured.
QList<QColor> colorchooser(const ObjAnsweredAssignmentQuestion &answer)
{
    const QStringList &letters = assignmentOptionLetters();
    QList<QColor> colors(letters.size(), Colors::black);
    const ObjAssignmentQuestion &question = answer.assignmentQuestion;
    if (!isNormalEntry(question.type)) {
        return colors;
    }
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (letters.at(i) == question.correctAnswer) {
            colors[i] = WalkColors::green;
        } else if (letters.at(i) == answer.userAnswer) {
            colors[i] = WalkColors::red;
        }
    }
    return colors;
}

// With correct "B" and chosen "D", row B is green with a black letter and row D is red with a
// white one: the colour tells the marking, the letter tells the choice.
OptionLook reviewOptionLook(const ObjAnsweredAssignmentQuestion &answer, int option)
{
    const QColor color = colorchooser(answer).value(option, Colors::black);
    OptionLook look = color != Colors::black ? markedOptionLook(color) : plainOptionLook(color);
    // The letter is white where it was chosen; on a white circle (a section's rows are all
    // black) it stays black, or it would not show.
    const bool chosen = assignmentOptionLetters().value(option) == answer.userAnswer;
    if (!chosen) {
        look.letterColor = Colors::black;
    }
    return look;
}

// m_answers is read from m_answeredAssignment, not from the moved-from parameter, so the record
// must stay declared before the list in the class.
ReviewObjAssignment::ReviewObjAssignment(AnsweredAssignment answeredAssignment, QWidget *parent)
    : QWidget(parent)
    , m_answeredAssignment(std::move(answeredAssignment))
    , m_answers(
          m_answeredAssignment.objectiveAnswers.value_or(QList<ObjAnsweredAssignmentQuestion>()))
{
    QVBoxLayout *layout = makePageColumn(this, true);
    // An absent list became an empty one above, so both cases end here. m_bar, m_view and m_status
    // then stay null.
    if (m_answers.isEmpty()) {
        m_empty = new EmptyStatePage(QStringLiteral("REVIEW"), this);
        layout->addWidget(m_empty);
        return;
    }
    m_bar = makeStatusAppBar(QStringLiteral("REVIEW ASSIGNMENT"), this);
    layout->addWidget(m_bar);

    const auto entries = std::make_shared<const QList<WalkEntry>>(assignmentWalkEntries(m_answers));
    // The callbacks hold their own copy of the list, which is cheap because QList shares its data
    // until one side writes.
    const QList<ObjAnsweredAssignmentQuestion> answers = m_answers;
    WalkSetup setup = objectiveAssignmentPageSetup();
    numberAssignmentWalk(setup, entries);
    setup.instructionLine = [answers](int i) {
        return answers.at(i).assignmentQuestion.instruction.value_or(QString());
    };
    setup.optionLook = [answers](int i, int option) {
        return reviewOptionLook(answers.at(i), option);
    };
    setup.gridCell = [entries, answers](int i) {
        GridCell cell = questionNumberCell(*entries, i);
        const ObjAnsweredAssignmentQuestion &answer = answers.at(i);
        // A question left open keeps the look questionNumberCell() gave it, so it differs from a
        // wrong answer in the grid.
        if (cell.shape == GridCell::Shape::Square && !isLeftOpen(answer.userAnswer)) {
            const bool right = answer.userAnswer == answer.assignmentQuestion.correctAnswer;
            cell.fill = right ? WalkColors::green : WalkColors::red;
            cell.text = Colors::white;
        }
        return cell;
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);

    m_status = new QLabel(m_view);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(appFont(18, QFont::Bold));
    m_view->setAnswerHeader(m_status);
    // Connected before setEntries() below, so that an entry shown during that call already gets
    // its status.
    connect(m_view, &ObjectiveWalkView::entryShown, this, &ReviewObjAssignment::showStatus);

    layout->addWidget(m_view, 1);
    m_view->setEntries(*entries);
}

ReviewObjAssignment::~ReviewObjAssignment() = default;

void ReviewObjAssignment::showStatus(int index)
{
    const QString status = statusdeterminer(m_answers.at(index));
    m_status->setText(QStringLiteral("STATUS: ") + status);
    QPalette pal = m_status->palette();
    // The label's palette is the one place the colour is kept; statusColor() reads it back from
    // there.
    pal.setColor(QPalette::WindowText,
                 status == QLatin1String("Correct") ? WalkColors::green : WalkColors::red);
    m_status->setPalette(pal);
}

QString ReviewObjAssignment::statusText() const
{
    return m_status ? m_status->text() : QString();
}

QColor ReviewObjAssignment::statusColor() const
{
    return m_status ? m_status->palette().color(QPalette::WindowText) : QColor();
}
