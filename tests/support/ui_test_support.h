#pragma once

// Helpers of the widget tests: the snack bars a screen asked for, running the event loop until
// something has happened, pressing a button in a dialog and what a tooltip shows.

#include "controls/snack_bar_helper.h"
#include "controls/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

// Every snack bar the screens ask for, in order, with its action.
class SnackCapture
{
public:
    SnackCapture()
    {
        SnackBarHelper::setPresenter(
            [this](QWidget *, const SnackBarRequest &request) { m_bars << request; });
        // Identical texts in a row must all arrive: a clock that jumps past the cooldown.
        SnackBarHelper::setClock([this] { return std::chrono::milliseconds(m_now += 10000); });
    }
    ~SnackCapture()
    {
        SnackBarHelper::setPresenter({});
        SnackBarHelper::setClock({});
    }
    SnackCapture(const SnackCapture &) = delete;
    SnackCapture &operator=(const SnackCapture &) = delete;

    const QList<SnackBarRequest> &bars() const { return m_bars; }
    QString lastMessage() const { return m_bars.isEmpty() ? QString() : m_bars.last().message; }
    QStringList messages() const
    {
        QStringList out;
        for (const SnackBarRequest &bar : m_bars) {
            out << bar.message;
        }
        return out;
    }
    // Presses the action of the latest bar that has one.
    void pressLastAction()
    {
        for (auto it = m_bars.crbegin(); it != m_bars.crend(); ++it) {
            if (it->onAction) {
                auto action = it->onAction;
                action();
                return;
            }
        }
        ADD_FAILURE() << "no snack bar with an action";
    }
    void clear() { m_bars.clear(); }

private:
    QList<SnackBarRequest> m_bars;
    qint64 m_now = 0;
};

// Runs the event loop until done() holds or the limit passes; true when it held.
inline bool processUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Closed routes are deleted later; a nested loop like this one must deliver that itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Presses the button called label (its text or object name) in `shown`, a dialog on top.
inline bool pressButtonIn(QWidget *shown, const QString &label)
{
    if (!shown) {
        return false;
    }
    for (QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
        if (button->text() == label || button->objectName() == label) {
            button->click();
            QCoreApplication::processEvents();
            return true;
        }
    }
    return false;
}

// What a tooltip shows to the user: Qt renders one that looks like markup as rich text.
inline QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip)) {
        return tip;
    }
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The contrast ratio of two colours (1 to 21), from their relative luminance.
inline double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well a button's caption stands out as drawn: in the middle of the button (away from its
// edge and corners) the colour found most often is its fill, and the caption is the drawn
// colour that stands out most from it. The image form takes a drawing of the button.
inline double drawnContrast(const QImage &image)
{
    const QRect inside(image.width() / 5, image.height() / 4, image.width() * 3 / 5,
                       image.height() / 2);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb fill = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, contrastRatio(QColor(fill), QColor(it.key())));
    }
    return best;
}

inline double drawnContrast(QWidget *button)
{
    return drawnContrast(button->grab().toImage());
}

// The same for widget as drawn on its window, over whatever lies behind it.
inline double drawnContrastOnWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    return drawnContrast(
        window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage());
}

// The application's theme (palette, font, style rules) for the life of the object: the look on
// which the drawn rules are checked. The test process's own look comes back afterwards.
class AppliedTheme
{
public:
    AppliedTheme()
        : m_sheet(qApp->styleSheet())
        , m_palette(QApplication::palette())
        , m_font(QApplication::font())
    {
        applyTheme(*qApp);
    }
    ~AppliedTheme()
    {
        qApp->setStyleSheet(m_sheet);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }
    AppliedTheme(const AppliedTheme &) = delete;
    AppliedTheme &operator=(const AppliedTheme &) = delete;

private:
    QString m_sheet;
    QPalette m_palette;
    QFont m_font;
};
