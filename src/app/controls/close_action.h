#pragma once

class QWidget;

// The one close action of dialogs and empty-state pages ("Close", "OK", "Later", "Back"):
// closes the topmost route of the navigator that holds context, with no result. Does nothing
// when context is not inside a navigator or only the first route is left.
void closeTopRoute(const QWidget *context);
