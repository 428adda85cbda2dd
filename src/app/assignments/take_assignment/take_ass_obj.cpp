/*
 * Runs the screen on which a student picks letters for a downloaded objective assignment. The
 * constructor loads the stored record, then wires an ObjectiveWalkView to it through callbacks
 * that read the record afresh when called. A click or a letter key ends in selectAnswer(), which
 * changes the record, redraws the view and starts a write. "Done" goes through
 * finalizeSubmission(), which waits for a last write before it removes the page.
 */
#include "assignments/take_assignment/take_ass_obj.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "assignments/take_assignment/objective_answering.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "providers/objective_walk_view.h"
#include "utils/string_extension.h"

#include "ui/navigator.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTakeAssObj, "tundro.take_assignment")

TakeAssObj::TakeAssObj(AnsweredAssignment answeredAssignment, QWidget *parent)
    : QWidget(parent)
    , m_record(std::move(answeredAssignment))
{
    // Without entries there is no walking view, and the page itself must be able to take the focus
    // for keyPressEvent() to work.
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout *layout = makePageColumn(this, true);
    // Must run before the title and the entries are read, because it may replace m_record with the
    // stored copy.
    loadAssignment();
    m_bar = makeStatusAppBar(StringExtension::capitalize(m_record.name), this);
    layout->addWidget(m_bar);
    if (answers().isEmpty()) {
        m_noEntries =
            new QLabel(QStringLiteral("No questions available in this assignment."), this);
        m_noEntries->setTextFormat(Qt::PlainText);
        m_noEntries->setAlignment(Qt::AlignCenter);
        m_noEntries->setFont(appFont(16, QFont::Normal));
        layout->addWidget(m_noEntries, 1);
        return;
    }

    WalkSetup setup = assignmentWalkSetup();
    // The entries never change while the screen is open; the choices are read from the record.
    const auto entries = std::make_shared<const QList<WalkEntry>>(assignmentWalkEntries(answers()));
    numberAssignmentWalk(setup, entries);
    const QString instruction = m_record.instruction;
    setup.instructionLine = [instruction](int) {
        return instruction;
    };
    // Calls answers() anew each time, so the count follows the choices; a copy captured here would
    // stay at its first value.
    setup.headerRight = [this](int) {
        return answeredLine(answers());
    };
    setup.headerRightBold = true;
    setup.answerHeading = QStringLiteral("Select an Answer");
    setup.gridTitle = QStringLiteral("QUESTIONS NAVIGATION");
    // The isanswered test keeps a letter in userAnswer from being highlighted while the entry does
    // not count as answered.
    setup.optionLook = [this](int i, int option) {
        const ObjAnsweredAssignmentQuestion &answer = answers().at(i);
        return answeringOptionLook(answer.isanswered &&
                                   optionOfLetter(answer.userAnswer) == option);
    };
    // The entry index passed in is not used: selectAnswer() takes the current entry from the view,
    // just as it does for the letter keys.
    setup.optionPressed = [this](int, int option) {
        selectAnswer(option);
    };
    setup.keyPressed = [this](int key, Qt::KeyboardModifiers modifiers) {
        return letterKey(key, modifiers);
    };
    setup.gridCell = [this](int i) {
        // m_view is still null while the constructor of ObjectiveWalkView runs, so a cell asked
        // for at that time is drawn as not current.
        return answeringGridCell(answers().at(i), i, m_view && i == m_view->currentIndex());
    };
    setup.done = [this] {
        finalizeSubmission();
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    layout->addWidget(m_view, 1);
    m_view->setEntries(*entries);
}

TakeAssObj::~TakeAssObj() = default;

void TakeAssObj::loadAssignment()
{
    // The keeper holds the latest form of the record (every choice is written at once): a list
    // that handed over an older copy must not have its choices overwrite newer ones.
    if (std::optional<AnsweredAssignment> stored = m_keeper.answeringCopy(m_record.assignmentId)) {
        m_record = std::move(*stored);
    }
    if (!m_record.objectiveAnswers) {
        m_loadError = QStringLiteral("the assignment has no objective questions");
        qCWarning(lcTakeAssObj) << "Assignment" << m_record.assignmentId
                                << "has no objective answers list";
    }
}

// Gives an empty list when the record has none, so callers need no test for a missing list. The
// returned reference points into m_record, so it must not be kept across a replacement of the
// record.
const QList<ObjAnsweredAssignmentQuestion> &TakeAssObj::answers() const
{
    static const QList<ObjAnsweredAssignmentQuestion> none;
    return m_record.objectiveAnswers ? *m_record.objectiveAnswers : none;
}

int TakeAssObj::selectedOption() const
{
    if (!m_view || m_view->currentIndex() >= answers().size()) {
        return -1;
    }
    const ObjAnsweredAssignmentQuestion &answer = answers().at(m_view->currentIndex());
    return answer.isanswered ? optionOfLetter(answer.userAnswer) : -1;
}

void TakeAssObj::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loadError.isEmpty()) {
        SnackBarHelper::showSnackBar(this,
                                     QStringLiteral("Failed to load assignment: ") + m_loadError);
        // Cleared once told, so that showing the page again does not repeat the message.
        m_loadError.clear();
    }
    if (!m_view) {
        setFocus(Qt::OtherFocusReason); // the arrows still answer, with their notices
    }
}

void TakeAssObj::keyPressEvent(QKeyEvent *event)
{
    // Only without entries: the walking view takes the keys otherwise.
    if (event->isAutoRepeat()) {
        // A held key is swallowed here, so that its repeats do not raise one notice after another.
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Left) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("This is the first question"));
    } else if (event->key() == Qt::Key_Right) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("This is the last question"));
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TakeAssObj::letterKey(int key, Qt::KeyboardModifiers modifiers)
{
    const int option = optionOfLetterKey(key, modifiers);
    // False reports the key as not used here; true is returned for a letter from A to D.
    if (option < 0) {
        return false;
    }
    selectAnswer(option);
    return true;
}

void TakeAssObj::selectAnswer(int option)
{
    // The check for an empty list also protects the dereference of objectiveAnswers below, which
    // is absent in a record without a list.
    if (!m_view || answers().isEmpty() || option < 0 ||
        option >= assignmentOptionLetters().size()) {
        return;
    }
    // The entry in the record itself: the choice is a change of the record.
    ObjAnsweredAssignmentQuestion &answer = (*m_record.objectiveAnswers)[m_view->currentIndex()];
    // The letter is stored, not the index: option 2 becomes "C". optionOfLetter() turns it back
    // for the highlight.
    answer.userAnswer = assignmentOptionLetters().at(option);
    answer.isanswered = true;
    // Redrawn before the write starts, so the choice shows at once and stays visible if the write
    // fails. The task returned by saveAssignment() is not awaited here; that function reports its
    // own errors.
    m_view->refresh();
    saveAssignment();
}

// Writes the whole record, not just the changed entry, and returns whether that succeeded. The
// page may be gone when the write ends, so the id for the log is copied beforehand and the snack
// bar is shown only while the guarded pointer is still set.
QCoro::Task<bool> TakeAssObj::saveAssignment()
{
    QPointer<TakeAssObj> self(this);
    const QString key = m_record.assignmentId;
    QCoro::Task<StoreResult> write = m_keeper.keepAnswers(m_record);
    const StoreResult result = co_await std::move(write);
    if (!result.ok()) {
        qCWarning(lcTakeAssObj) << "Failed to save assignment" << key << ":" << result.error;
        if (self) {
            SnackBarHelper::showSnackBar(self, QStringLiteral("Failed to save: ") + result.error);
        }
    }
    co_return result.ok();
}

QCoro::Task<> TakeAssObj::finalizeSubmission()
{
    if (m_finishing) {
        co_return; // "Done" pressed again while its write runs
    }
    m_finishing = true;
    QPointer<TakeAssObj> self(this);
    QCoro::Task<bool> save = saveAssignment();
    const bool saved = co_await std::move(save);
    if (!self) {
        co_return;
    }
    // Reset after a failed write too, so that "Done" can be pressed again. The page stays open in
    // that case, with the message from saveAssignment().
    self->m_finishing = false;
    if (saved) {
        if (Navigator *navigator = Navigator::of(self)) {
            navigator->removeRoute(self);
        }
    }
}
