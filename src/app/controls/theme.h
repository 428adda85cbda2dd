#pragma once

#include <QString>

class QApplication;

// The application's look: the palette as colour scheme, the "custom" font family, transparent
// pages over the background, and the styles of bars, buttons, list entries and dialogs.
void applyTheme(QApplication &app);
QString themeStyleSheet();
