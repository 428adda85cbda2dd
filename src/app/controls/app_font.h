#pragma once

#include <QFont>
#include <QString>

// The application's font family, shipped with the application (a substitution maps it onto the
// installed face).
inline const QString &appFontFamily()
{
    static const QString family = QStringLiteral("custom");
    return family;
}

// The application's font at a size in logical pixels.
QFont appFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// The font at factor times its size, then extraPixels logical pixels larger, whether its size
// was set in logical pixels (as the theme sets every size) or in points.
QFont resizedFont(QFont font, double factor, double extraPixels = 0);
