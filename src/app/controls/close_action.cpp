#include "controls/close_action.h"

#include "ui/navigator.h"

void closeTopRoute(const QWidget *context)
{
    if (Navigator *navigator = Navigator::of(context)) {
        navigator->pop();
    }
}
