#include "large_screens/review_and_preview/preview_large.h"

#include "constants/colors.h"
#include "controls/empty_state_page.h"
#include "controls/objective_walk_view.h"
#include "large_screens/review_and_preview/objective_exam_walk.h"

#include <QVBoxLayout>

namespace {

// The correct option in green, every other one in dark grey; "F" (not set) marks none.
OptionLook previewOptionLook(const Question &question, const QString &letter)
{
    OptionLook look;
    if (letter == question.correctanswer) {
        look.border = WalkColors::green;
        look.badgeFill = WalkColors::green;
        look.letterColor = Colors::white;
    } else {
        look.border = WalkColors::darkGrey;
        look.badgeFill = Colors::white;
        look.letterColor = Colors::black;
    }
    return look;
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
    const QList<Question> &list = m_questions;
    setup.optionLook = [list](int i, int option) {
        return previewOptionLook(list.at(i), QString(QChar(u'A' + option)));
    };
    setup.gridCell = [list, walk](int i) {
        GridCell cell;
        if (list.at(i).type == QLatin1String("normal")) {
            cell.shape = GridCell::Shape::Square;
            cell.label = walk.questionNumber(i);
            cell.fill = Colors::white;
            cell.text = Colors::black;
        } else if (list.at(i).type == QLatin1String("section")) {
            cell.shape = GridCell::Shape::Circle;
            cell.circleColor = Colors::black; // the default white label would not show
            cell.label = QStringLiteral("SE");
        } else {
            cell.shape = GridCell::Shape::Empty;
        }
        return cell;
    };
    m_view = new ObjectiveWalkView(std::move(setup), this);
    layout->addWidget(m_view, 1);
    m_view->setEntries(walk.entries());
}

PreviewLarge::~PreviewLarge() = default;
