#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// One floating message bar at the bottom of the window, in a strip that the pages leave free.
struct SnackBar
{
    QString message;
    QColor background = QColor(0, 0, 0, 204);
    QColor textColor = Qt::white;
    // An action button is shown when actionLabel is not empty; pressing it hides the bar and
    // then runs onAction.
    QString actionLabel;
    QColor actionColor = Qt::white;
    std::function<void()> onAction;
    std::chrono::milliseconds duration = std::chrono::milliseconds(4000);
    int margin = 10; // space to the window's edges on every side
};

// The per-window messenger of snack bars: shows one bar at a time at the bottom of its parent
// (the navigator) and queues further bars behind it. Mirrors the usual toolkit behaviour:
// showSnackBar() queues, hideCurrentSnackBar() removes the bar that is showing at once and the
// next queued one takes its place. Message text is shown as plain text.
//
// A bar never lies over a page: while one shows, the host asks for a strip of the window's
// bottom as tall as the bar and its margins (stripChanged), the navigator lays its pages and
// dialogs out above that strip, and the bar floats inside it. Whatever a page shows at its
// bottom (a "Save" row, a slider, a floating button, a word count) moves up with the page's
// lower edge instead of lying under the bar.
class SnackBarHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackBarHost)

public:
    explicit SnackBarHost(QWidget *parent = nullptr);
    ~SnackBarHost() override;

    // The host of the navigator that holds context, or nullptr.
    static SnackBarHost *of(const QWidget *context);

    void showSnackBar(SnackBar bar);
    void hideCurrentSnackBar();
    // Hides the current bar and drops every queued one.
    void clearSnackBars();

    bool isShowing() const { return m_showing; }
    // The height of the strip at the bottom of the parent that the showing bar takes (0 when
    // none shows).
    int stripHeight() const { return m_strip; }
    QString currentMessage() const;
    int queuedCount() const { return int(m_queue.size()); }

Q_SIGNALS:
    void snackBarShown(const QString &message);
    void snackBarHidden(const QString &message);
    // The strip the bar takes changed height; the parent lays its pages out above it.
    void stripChanged(int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildBar();
    void showNext();
    void placeOnParent();
    void setStrip(int height);
    void pressAction();

    std::deque<SnackBar> m_queue;
    SnackBar m_current;
    bool m_showing = false;
    int m_strip = 0;
    QLabel *m_label = nullptr;
    QPushButton *m_action = nullptr;
    QTimer *m_timer = nullptr;
};
