#pragma once

// The keyboard's focus ring as the window draws it.

#include <QCoreApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>

// The sides of control on which no ring is drawn: a band just outside each edge looks the same
// whether control holds the focus from the keyboard or another control does.
inline QStringList ringSidesMissing(QWidget *control, QWidget *other)
{
    QWidget *window = control->window();
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    const std::pair<const char *, QRect> bands[] = {
        {"top", QRect(box.left(), box.top() - 2, box.width(), 2)},
        {"bottom", QRect(box.left(), box.bottom() + 1, box.width(), 2)},
        {"left", QRect(box.left() - 2, box.top(), 2, box.height())},
        {"right", QRect(box.right() + 1, box.top(), 2, box.height())},
    };
    const auto drawn = [&] {
        QList<QImage> images;
        for (const auto &band : bands) {
            images << window->grab(band.second).toImage();
        }
        return images;
    };
    other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QList<QImage> without = drawn();
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QList<QImage> with = drawn();
    QStringList missing;
    for (qsizetype i = 0; i < with.size(); ++i) {
        if (with.at(i) == without.at(i)) {
            missing << QString::fromLatin1(bands[i].first);
        }
    }
    return missing;
}
