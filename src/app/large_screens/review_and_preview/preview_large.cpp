/*
 * Builds a read-only walk through the objective questions of an exam, or an empty page when there
 * are none. ObjectiveExamWalk supplies the entries and the common setup, to which the page adds
 * the option looks and the grid cells. The view gets the finished setup first and the entries
 * last.
 */
#include "large_screens/review_and_preview/preview_large.h"

#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "large_screens/review_and_preview/objective_exam_walk.h"
#include "providers/objective_walk_view.h"

#include <QVBoxLayout>

namespace {

// The correct option in green, every other one in dark grey; "F" (not set) marks none.
OptionLook previewOptionLook(const Question &question, const QString &letter)
{
    return letter == question.correctanswer ? markedOptionLook(WalkColors::green)
                                            : plainOptionLook(WalkColors::darkGrey);
}

} // namespace

PreviewLarge::PreviewLarge(QList<Question> questions, QWidget *parent)
    : QWidget(parent)
    , m_questions(std::move(questions))
{
    QVBoxLayout *layout = makePageColumn(this, true);
    if (m_questions.isEmpty()) {
        m_empty = new EmptyStatePage(QStringLiteral("Preview"), this);
        layout->addWidget(m_empty);
        return;
    }
    layout->addWidget(makeStatusAppBar(QStringLiteral("PREVIEW EXAM"), this));

    const ObjectiveExamWalk walk(m_questions);
    WalkSetup setup = walk.setup(WalkSetup::InstructionPlace::AboveHeader);
    setup.optionMaxHeight = 0.30;
    // Capturing this reference by value copies the list, so the callback does not point into the
    // page; QList shares its data, which keeps the copy cheap.
    const QList<Question> &list = m_questions;
    setup.optionLook = [list](int i, int option) {
        // The option is a row counted from 0: row 0 becomes "A" and row 4 becomes "E".
        return previewOptionLook(list.at(i), QString(QChar(u'A' + option)));
    };
    const QList<WalkEntry> entries = walk.entries();
    setup.gridCell = [entries](int i) {
        return questionNumberCell(entries, i);
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    layout->addWidget(m_view, 1);
    m_view->setEntries(entries);
}

PreviewLarge::~PreviewLarge() = default;
