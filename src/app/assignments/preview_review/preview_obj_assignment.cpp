/*
 * Shows the objective questions of an assignment one by one with the correct option marked. The
 * constructor does the work: it converts the questions to entries, fills a set-up with callbacks
 * that answer by index, and hands it to the walking view before giving that view its entries. The
 * callbacks hold copies or shared pointers, so they do not depend on the constructor's locals.
 */
#include "assignments/preview_review/preview_obj_assignment.h"

#include "assignments/preview_review/objective_assignment_walk.h"
#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/empty_state_page.h"
#include "providers/objective_walk_view.h"

#include <QVBoxLayout>

namespace {

const QColor kPreviewGrey = QColor::fromRgba(0xFF706E6E);

} // namespace

WalkSetup objectiveAssignmentPageSetup()
{
    WalkSetup setup = assignmentWalkSetup();
    setup.gridTitle = QStringLiteral("NAVIGATION");
    setup.badgeSize = 30;
    setup.optionRadius = 5;
    setup.optionViewerHeight = 0.10;
    setup.optionMaxWidth = 0.42; // the text 35 % of the window, beside its letter
    return setup;
}

OptionLook previewOptionLook(const ObjAssignmentQuestion &question, const QString &letter)
{
    // The letters must match exactly: a correctAnswer of "B" marks the second option only, and one
    // that equals no letter marks none.
    return letter == question.correctAnswer ? markedOptionLook(WalkColors::green)
                                            : plainOptionLook(kPreviewGrey);
}

PreviewObjAssignment::PreviewObjAssignment(Assignment assignment, QWidget *parent)
    : QWidget(parent)
    , m_assignment(std::move(assignment))
{
    QVBoxLayout *layout = makePageColumn(this, true);
    // An assignment without a question list is treated like one whose list is empty.
    const QList<ObjAssignmentQuestion> questions =
        m_assignment.objectiveQuestions.value_or(QList<ObjAssignmentQuestion>());
    if (questions.isEmpty()) {
        m_empty = new EmptyStatePage(QStringLiteral("PREVIEW ASSIGNMENT"), this);
        layout->addWidget(m_empty);
        // Returns before the bar and the walking view are made, so the empty page stands alone.
        return;
    }
    m_bar = makeStatusAppBar(QStringLiteral("PREVIEW ASSIGNMENT"), this);
    m_bar->setTitleColor(Colors::white);
    layout->addWidget(m_bar);

    // One list shared by the question line, the badge and the grid cells.
    const auto entries = std::make_shared<const QList<WalkEntry>>(assignmentWalkEntries(questions));
    WalkSetup setup = objectiveAssignmentPageSetup();
    numberAssignmentWalk(setup, entries);
    const QString instruction = m_assignment.instruction;
    setup.instructionLine = [instruction](int) {
        return instruction;
    };
    setup.answerHeading = QStringLiteral("Select an Answer");
    setup.optionLook = [questions](int i, int option) {
        // Entry i comes from question i, so the view's index can be used on the questions
        // directly; option 0 looks up "A".
        return previewOptionLook(questions.at(i), assignmentOptionLetters().at(option));
    };
    setup.gridCell = [entries](int i) {
        return questionNumberCell(*entries, i);
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    layout->addWidget(m_view, 1);
    // Comes last, from entries and not from setup, which was moved into the view above.
    m_view->setEntries(*entries);
}

PreviewObjAssignment::~PreviewObjAssignment() = default;
