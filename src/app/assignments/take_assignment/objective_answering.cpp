/*
 * Supplies the stateless rules that answering screens use to read keys, draw options and count
 * progress. Letters and option indexes are converted both from key presses and from stored text,
 * with -1 for no option. The answered flag decides the grid fill and the count, while the entry
 * type decides what counts as a question.
 */
#include "assignments/take_assignment/objective_answering.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "providers/objective_walk_view.h"

#include <algorithm>

int optionOfLetterKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Shift and the keypad flag are masked out before the test. Shift+C gives 2, while Ctrl+C
    // leaves Ctrl over and gives -1.
    const Qt::KeyboardModifiers other = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (other != Qt::NoModifier || key < Qt::Key_A || key > Qt::Key_D) {
        return -1;
    }
    return key - Qt::Key_A;
}

int optionOfLetter(const QString &letter)
{
    return int(assignmentOptionLetters().indexOf(letter));
}

OptionLook answeringOptionLook(bool selected)
{
    if (!selected) {
        return plainOptionLook(WalkColors::darkGrey);
    }
    OptionLook look = markedOptionLook(Colors::accent);
    look.borderWidth = 2;
    return look;
}

qsizetype questionCount(const QList<ObjAnsweredAssignmentQuestion> &answers)
{
    return std::count_if(answers.cbegin(), answers.cend(),
                         [](const ObjAnsweredAssignmentQuestion &answer) {
                             return isNormalEntry(answer.assignmentQuestion.type);
                         });
}

// With one answered section header and three questions, two of them answered, the line reads
// "Answered: 2/3".
QString answeredLine(const QList<ObjAnsweredAssignmentQuestion> &answers)
{
    // Questions only: a section header takes a letter too, but it is no question.
    const auto answered = std::count_if(
        answers.cbegin(), answers.cend(), [](const ObjAnsweredAssignmentQuestion &answer) {
            return answer.isanswered && isNormalEntry(answer.assignmentQuestion.type);
        });
    return QStringLiteral("Answered: ") + QString::number(answered) + QStringLiteral("/") +
           QString::number(questionCount(answers));
}

GridCell answeringGridCell(const ObjAnsweredAssignmentQuestion &answer, int index, bool current)
{
    GridCell cell;
    // Section headers take a number too, so index 4 shows "5" whatever the entries before it are.
    cell.label = QString::number(index + 1);
    if (answer.isanswered) {
        cell.fill = Colors::extra;
    } else {
        QColor open = Colors::accent;
        open.setAlpha(100);
        cell.fill = open;
    }
    cell.isAnswered = answer.isanswered;
    cell.isCurrent = current;
    return cell;
}
