/*
 * Replays a finished attempt in an ObjectiveWalkView that is set up for reading only. The
 * constructor turns the stored answers into walk entries and gives the view callbacks that colour
 * the options and grid cells through replayOptionLook() and replayGridCell(). No callback for
 * choosing an option is set, so the attempt stays as it was recorded.
 */
#include "practices/review_practice_obj.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "providers/objective_walk_view.h"

#include "core/date_format.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QColor kReplayGrey = QColor::fromRgba(0xFFBDBDBD);

} // namespace

OptionLook replayOptionLook(const ObjAnsweredAssignmentQuestion &answer, int option)
{
    // value() gives an empty string for an option beyond the letters, where at() would be out of
    // range.
    const QString letter = assignmentOptionLetters().value(option);
    // The correct letter is tested first, so a right choice is green and never red. With B correct
    // and C chosen, B is green, C red and the others grey.
    if (letter == answer.assignmentQuestion.correctAnswer) {
        return markedOptionLook(WalkColors::green);
    }
    if (letter == answer.userAnswer) {
        return markedOptionLook(WalkColors::red);
    }
    return plainOptionLook(kReplayGrey);
}

GridCell replayGridCell(const ObjAnsweredAssignmentQuestion &answer, int index, bool current)
{
    GridCell cell;
    cell.label = QString::number(index + 1);
    if (answer.userAnswer == answer.assignmentQuestion.correctAnswer) {
        cell.fill = WalkColors::green;
    } else if (answer.isanswered) {
        cell.fill = WalkColors::red;
    } else {
        // A copy, so that the alpha does not reach the shared accent colour.
        QColor open = Colors::accent;
        open.setAlpha(100);
        cell.fill = open;
    }
    cell.border = Colors::black;
    cell.text = Colors::black;
    cell.isCurrent = current;
    cell.isAnswered = answer.isanswered;
    return cell;
}

QString replayTitle(const Assignment &practice, const PracticeAttemptEntry &attempt)
{
    return practice.name + QStringLiteral(" — ") +
           DateFormat::format(attempt.timestamp, u"EEE, MMM d y • h:mm a");
}

ReviewPracticeObj::ReviewPracticeObj(Assignment practice, PracticeAttemptEntry attempt,
                                     QWidget *parent)
    : QWidget(parent)
    , m_practice(std::move(practice))
    , m_attempt(std::move(attempt))
{
    QVBoxLayout *layout = makePageColumn(this, true);
    m_bar = makeStatusAppBar(replayTitle(m_practice, m_attempt), this);
    layout->addWidget(m_bar);
    // Without answers the constructor stops here, and view() stays null.
    if (m_attempt.answers.isEmpty()) {
        m_noAnswers = new QLabel(QStringLiteral("No answers to review"), this);
        m_noAnswers->setTextFormat(Qt::PlainText);
        m_noAnswers->setAlignment(Qt::AlignCenter);
        m_noAnswers->setFont(appFont(16, QFont::Normal));
        layout->addWidget(m_noAnswers, 1);
        return;
    }

    const QList<ObjAnsweredAssignmentQuestion> answers = m_attempt.answers;
    const auto entries = std::make_shared<const QList<WalkEntry>>(assignmentWalkEntries(answers));
    WalkSetup setup = assignmentWalkSetup();
    numberAssignmentWalk(setup, entries, QStringLiteral(" / "));
    // The stored score, as the attempt counted it.
    const QString score = QStringLiteral("Score: ") + QString::number(m_attempt.correct) +
                          QStringLiteral("/") + QString::number(m_attempt.total);
    setup.headerRight = [score](int) {
        return score;
    };
    setup.headerRightBold = true;
    setup.answerHeading = QStringLiteral("Options");
    setup.gridTitle = QStringLiteral("QUESTIONS NAVIGATION");
    setup.badge = WalkSetup::Badge::Square;
    setup.badgeSize = 44;
    setup.optionRadius = 8;
    setup.imageDecodeWidth = 1024;
    setup.zoomDecodeWidth = 1024;
    setup.arrowKeys = false;
    setup.firstMessage.clear();
    setup.lastMessage.clear();
    setup.optionLook = [answers](int i, int option) {
        return replayOptionLook(answers.at(i), option);
    };
    // The view does not exist yet when this callback is made, so m_view is tested before it is
    // asked for the current entry.
    setup.gridCell = [this, answers](int i) {
        return replayGridCell(answers.at(i), i, m_view && i == m_view->currentIndex());
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    layout->addWidget(m_view, 1);
    // Entries go in last, once m_view is assigned, so that the grid can mark the current one.
    m_view->setEntries(*entries);
}

ReviewPracticeObj::~ReviewPracticeObj() = default;
