#pragma once

#include <QColor>

// The application's palette. Every screen and the theme take their colours from here.
namespace Colors {

extern const QColor primary;
extern const QColor secondary;
extern const QColor accent;
extern const QColor extra;
extern const QColor white;
extern const QColor black;

} // namespace Colors
