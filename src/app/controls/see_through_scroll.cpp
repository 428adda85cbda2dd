#include "controls/see_through_scroll.h"
#include "controls/theme.h"

#include <QScrollArea>

void setSeeThroughWidget(QScrollArea *scroll, QWidget *content)
{
    setSurface(scroll, Surface::Transparent);
    // No Tab stop of its own, which would show nothing: Tab goes to the controls it holds and
    // the area scrolls to each.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}
