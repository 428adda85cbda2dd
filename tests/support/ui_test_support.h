#pragma once

// Helpers of the widget tests: the snack bars a screen asked for, running the event loop until
// something has happened, pressing a button in a dialog and what a tooltip shows.

#include "controls/snack_bar_helper.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QStringList>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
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
