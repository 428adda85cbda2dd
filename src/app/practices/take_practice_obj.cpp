/*
 * Runs one practice session: the student picks options, may reveal the correct ones, and ends with
 * a score that is stored as an attempt. m_answers is the shared state: selectAnswer() changes it
 * and refreshes the view, whose callbacks read it again to draw options, grid and answered count.
 * endSession() scores it, stores the attempt and shows the result. The page closes only after the
 * attempt was stored; otherwise it stays open with the choices so that the session can be ended
 * again.
 */
#include "practices/take_practice_obj.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "assignments/take_assignment/objective_answering.h"
#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "db_services/practice_attempts.h"
#include "providers/objective_walk_view.h"
#include "utils/string_extension.h"

#include "core/datetime.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPracticeAttempt, "tundro.practices.attempt")

namespace {

// Changes only the opacity, not the shade; the colour is taken by value, so the shared constants
// keep theirs.
QColor lighter(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

OptionLook practiceOptionLook(const ObjAnsweredAssignmentQuestion &answer, int option,
                              bool showAnswers)
{
    // A letter counts as chosen only once the entry is marked as answered.
    const bool selected = answer.isanswered && optionOfLetter(answer.userAnswer) == option;
    const bool correct = optionOfLetter(answer.assignmentQuestion.correctAnswer) == option;
    OptionLook look = answeringOptionLook(selected);
    // Correctness comes before the choice, so a right choice turns green and only a wrong one red.
    // While answers are hidden, neither colour appears, and the choice shows only by its stronger
    // tint, 0.3 against 0.12.
    if (showAnswers && correct) {
        look.border = WalkColors::green;
        look.tint = lighter(WalkColors::green, 0.15);
    } else if (showAnswers && selected) {
        look.border = WalkColors::red;
        look.tint = lighter(WalkColors::red, 0.15);
    } else {
        look.tint = lighter(Colors::extra, selected ? 0.3 : 0.12);
    }
    return look;
}

TakePracticeObj::TakePracticeObj(Assignment practice, QWidget *parent)
    : QWidget(parent)
    , m_practice(std::move(practice))
{
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout *layout = makePageColumn(this, true);
    m_bar = makeStatusAppBar(StringExtension::capitalize(m_practice.name), this);
    layout->addWidget(m_bar);
    // A fresh attempt: nothing of an earlier one is carried over.
    for (const ObjAssignmentQuestion &question :
         m_practice.objectiveQuestions.value_or(QList<ObjAssignmentQuestion>())) {
        ObjAnsweredAssignmentQuestion answer;
        answer.assignmentQuestion = question;
        m_answers << answer;
    }
    // An empty practice gets no view and no checkbox, which is why selectAnswer() tests m_view.
    if (m_answers.isEmpty()) {
        m_noEntries = new QLabel(QStringLiteral("No questions in this practice."), this);
        m_noEntries->setTextFormat(Qt::PlainText);
        m_noEntries->setAlignment(Qt::AlignCenter);
        m_noEntries->setFont(appFont(16, QFont::Normal));
        layout->addWidget(m_noEntries, 1);
        return;
    }

    WalkSetup setup = assignmentWalkSetup();
    const auto entries = std::make_shared<const QList<WalkEntry>>(assignmentWalkEntries(m_answers));
    numberAssignmentWalk(setup, entries);
    // The callbacks read m_answers through the page and not from a copy, so a refresh shows the
    // latest choice.
    setup.instructionLine = [this](int i) {
        return m_answers.at(i).assignmentQuestion.instruction.value_or(QString());
    };
    setup.headerRight = [this](int) {
        return answeredLine(m_answers);
    };
    setup.headerRightBold = true;
    setup.gridTitle = QStringLiteral("QUESTIONS NAVIGATION");
    setup.doneLabel = QStringLiteral("End Session");
    setup.imageDecodeWidth = 1024;
    // Reads the checkbox, which is created after the view; setEntries() therefore has to stay at
    // the end of the constructor.
    setup.optionLook = [this](int i, int option) {
        return practiceOptionLook(m_answers.at(i), option, m_showAnswers->isChecked());
    };
    setup.optionPressed = [this](int, int option) {
        selectAnswer(option);
    };
    // Returns true only for a key that names an option; false tells the view that the key was not
    // used here.
    setup.keyPressed = [this](int key, Qt::KeyboardModifiers modifiers) {
        const int option = optionOfLetterKey(key, modifiers);
        if (option < 0) {
            return false;
        }
        selectAnswer(option);
        return true;
    };
    setup.gridCell = [this](int i) {
        return answeringGridCell(m_answers.at(i), i, m_view && i == m_view->currentIndex());
    };
    setup.done = [this] {
        endSession();
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    m_showAnswers = new QCheckBox(QStringLiteral("Show Answers"), this);
    m_showAnswers->setFont(appFont(15, QFont::Bold));
    m_showAnswers->setFocusPolicy(Qt::NoFocus); // the keys stay with the view
    // A refresh runs the option callback again, so toggling recolours the entry on screen at once.
    connect(m_showAnswers, &QCheckBox::toggled, m_view, &ObjectiveWalkView::refresh);
    m_view->setAnswerHeader(m_showAnswers);
    layout->addWidget(m_view, 1);
    m_view->setEntries(*entries);
}

TakePracticeObj::~TakePracticeObj() = default;

int TakePracticeObj::score() const
{
    return int(std::count_if(
        m_answers.cbegin(), m_answers.cend(), [](const ObjAnsweredAssignmentQuestion &answer) {
            // Only normal entries can score, and an open one never does, even if its correct
            // answer is empty too. Choices B, none and C against B, A and D give 1.
            return isNormalEntry(answer.assignmentQuestion.type) &&
                   !isLeftOpen(answer.userAnswer) &&
                   answer.userAnswer == answer.assignmentQuestion.correctAnswer;
        }));
}

void TakePracticeObj::selectAnswer(int option)
{
    // Both the mouse and the key path end here, so the range is checked before the letter is
    // looked up.
    if (!m_view || option < 0 || option >= assignmentOptionLetters().size()) {
        return;
    }
    ObjAnsweredAssignmentQuestion &answer = m_answers[m_view->currentIndex()];
    // A later choice replaces the earlier one; the entry stays answered from then on.
    answer.userAnswer = assignmentOptionLetters().at(option);
    answer.isanswered = true;
    m_view->refresh();
}

QCoro::Task<> TakePracticeObj::endSession()
{
    // Two flags are needed: m_ending covers the time of the write, m_recorded everything after a
    // successful one.
    if (m_ending || m_recorded) {
        co_return; // pressed again while its write runs, or the session's attempt is kept
    }
    m_ending = true;
    QPointer<TakePracticeObj> self(this);
    // The entry is filled before the wait, so a choice made during the write changes neither the
    // stored attempt nor the score shown.
    PracticeAttemptEntry entry;
    entry.timestamp = DateTime::now();
    entry.total = questionCount(m_answers);
    entry.correct = score();
    entry.answers = m_answers;
    const QString practiceId = m_practice.id.value_or(QString());
    QCoro::Task<StoreResult> write = DbPracticeAttemptsService::add(practiceId, entry);
    const StoreResult result = co_await std::move(write);
    if (!self) {
        co_return;
    }
    // Lowered after a failure too, otherwise the session could not be ended again.
    m_ending = false;
    QString text = QStringLiteral("Score: ") + QString::number(entry.correct) +
                   QStringLiteral(" / ") + QString::number(entry.total);
    if (!result.ok()) {
        qCWarning(lcPracticeAttempt)
            << "Failed to save attempt of" << practiceId << ":" << result.error;
        text += QStringLiteral("\n\nFailed to save: ") + result.error;
    } else {
        m_recorded = true; // one session, one attempt
    }
    Navigator *navigator = Navigator::of(this);
    // Without a navigator there is nowhere to show the dialog; the attempt, if stored, stays
    // recorded.
    if (!navigator) {
        co_return;
    }
    auto *body = new QLabel(text);
    body->setObjectName(QStringLiteral("practiceScore"));
    body->setTextFormat(Qt::PlainText);
    body->setFont(appFont(16, QFont::Normal));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    QWidget *card = makeDialogCard(QStringLiteral("Practice Finished"), body, {ok},
                                   QStringLiteral("practiceFinished"));
    // With card as the context, the connection ends together with the dialog.
    connect(ok, &QPushButton::clicked, card, [card] { closeDialog(card, {}); });
    QCoro::Task<QVariant> shown = navigator->showDialog(card);
    if (!m_recorded) {
        co_return; // not kept: the screen stays with the choices, to end the session again
    }
    // The session is over once its attempt is kept: the screen closes with the dialog.
    co_await std::move(shown);
    if (!self) {
        co_return;
    }
    // The navigator is looked up again, because the page may have left it while the dialog was
    // open.
    if (Navigator *owner = Navigator::of(this)) {
        owner->removeRoute(this);
    }
}
