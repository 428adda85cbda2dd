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
