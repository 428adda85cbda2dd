/*
 * Puts one form under a fixed bar: only the part below the bar scrolls, and stretches around the
 * form keep it centred and at the top.
 */
#include "controls/form_page.h"
#include "controls/see_through_scroll.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int columnWidth = 560;
constexpr int margin = 32;

} // namespace

void placeFormPage(QWidget *page, QWidget *bar, QWidget *body)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar->setParent(page);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("formPageContent"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(margin, margin, margin, margin);
    row->addStretch(1);
    body->setParent(content);
    body->setMaximumWidth(columnWidth);
    // qMin(560, 320) gives 320, so body keeps at least that width and a narrower window scrolls
    // sideways.
    body->setMinimumWidth(qMin(columnWidth, 320));
    auto *column = new QVBoxLayout;
    column->addWidget(body);
    // Takes the spare height, so that a short form keeps its own height instead of being stretched
    // down the page.
    column->addStretch(1);
    row->addLayout(column, 4);
    row->addStretch(1);
    // Transparent all the way down: the application background shows around the form.
    setSeeThroughWidget(scroll, content);
    layout->addWidget(scroll, 1);
}
