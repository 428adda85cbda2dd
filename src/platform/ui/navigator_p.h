#pragma once

// Internal parts of the navigator; not part of its interface.

#include "navigator.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// Carries a route's result to whoever awaits it. Emits completed() once and then deletes itself;
// the awaiting coroutine resumes on a later turn of the event loop.
class RouteCompletion final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void finish(const QVariant &result);

Q_SIGNALS:
    void completed(const QVariant &result);
};

// The dimmed area that holds one dialog. It blocks the pages below from the pointer, keeps the
// keyboard focus inside the dialog, and asks to be dismissed on a click beside the dialog or on
// Escape when the dialog allows it.
class DialogBarrier final : public QWidget
{
    Q_OBJECT

public:
    DialogBarrier(QWidget *content, const DialogOptions &options, QWidget *parent);

    QWidget *content() const { return m_content; }
    void focusContent();

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void layoutContent();
    QList<QWidget *> focusableWidgets() const;

    QWidget *m_content = nullptr;
    // The control the dialog gave the focus before it was shown: taking the dialog in clears it.
    QPointer<QWidget> m_chosen;
    DialogOptions m_options;
};
