#include "marking/marking_widgets.h"

#include "constants/colors.h"
#include "controls/keyboard_focus.h"
#include "controls/theme.h"
#include "providers/read_only_view.h"

#include "richtext/viewer.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

QuestionPanel::Look markingPanelLook()
{
    QuestionPanel::Look look;
    look.background = Colors::extra;
    look.cornerRadius = 12;
    return look;
}

richtext::Viewer *makeAnswerView(richtext::Controller *controller, QWidget *parent)
{
    // A stop of its own: the arrows move its caret and Shift with them selects, as the mouse does.
    richtext::Viewer *view = makeReadOnlyView(controller, true, parent);
    view->setObjectName(QStringLiteral("essayAnswer"));
    markFocusRing(view);
    view->document()->setDocumentMargin(12);
    setSurface(view, Surface::Card);
    return view;
}

QWidget *makeButtonSpinner(QPushButton *button, SpinnerLook look)
{
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new QProgressBar(button);
    spinner->setObjectName(QStringLiteral("buttonSpinner"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 6);
    setSpinnerLook(spinner, look);
    spinner->hide();
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return spinner;
}
