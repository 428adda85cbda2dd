#include "controls/see_through_scroll.h"
#include "controls/theme.h"

#include <QScrollArea>

void setSeeThroughWidget(QScrollArea *scroll, QWidget *content)
{
    setSurface(scroll, Surface::Transparent);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}
