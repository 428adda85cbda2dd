#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QPushButton;

// The application's look: the palette as colour scheme, the "custom" font family, transparent
// pages over the background, and the styles of bars, buttons, list entries and dialogs.
void applyTheme(QApplication &app);
QString themeStyleSheet();

// The caption colour that reads on fill: white (the application's usual caption on a coloured
// fill) while it stands out from fill at least 3 : 1, black otherwise.
QColor readableOn(const QColor &fill);

// A button filled with fill, its caption and icon in readableOn(fill); the theme's disabled
// look while it is disabled.
void setFilledButtonLook(QPushButton *button, const QColor &fill);
// A button outlined and captioned in color on white; the theme's disabled look while it is
// disabled.
void setOutlinedButtonLook(QPushButton *button, const QColor &color);
