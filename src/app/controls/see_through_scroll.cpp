#include "controls/see_through_scroll.h"

#include <QScrollArea>

void setSeeThroughWidget(QScrollArea *scroll, QWidget *content)
{
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
}
