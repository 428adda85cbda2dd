#pragma once

// What a test under a real window manager reads from the X server and does through it: the
// window's state and place as the X server holds them (xprop, xwininfo), the stacking order, the
// input focus, and a student's clicks (xdotool), for tests run by under_wm.sh.

#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace xdisplay {

using namespace std::chrono_literals;

// The output of a query that may fail (a window gone meanwhile): empty then.
inline QString query(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

inline bool waitFor(const std::function<bool()> &condition,
                    std::chrono::milliseconds limit = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QTest::qWait(25);
    }
    return true;
}

inline QString hexId(quint64 id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

inline quint64 parseId(const QString &text)
{
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+|\\b\\d+\\b"));
    const QString found = id.match(text).captured(0);
    return found.startsWith(QLatin1String("0x")) ? found.mid(2).toULongLong(nullptr, 16)
                                                 : found.toULongLong();
}

// The window as the X server holds it.
struct XWindow
{
    QStringList states; // _NET_WM_STATE without its prefix: FULLSCREEN, ABOVE, ...
    bool viewable = false;
    QRect geometry; // of the client area, on the screen

    bool has(const char *state) const { return states.contains(QLatin1String(state)); }
    std::string describe() const
    {
        return QStringLiteral("%1 %2 at %3,%4 %5x%6")
            .arg(states.join(u','), viewable ? QStringLiteral("shown") : QStringLiteral("hidden"))
            .arg(geometry.x())
            .arg(geometry.y())
            .arg(geometry.width())
            .arg(geometry.height())
            .toStdString();
    }
};

// Where xwininfo says a window is on the screen.
inline QRect areaIn(const QString &info)
{
    const auto number = [&info](const char *label) {
        const QRegularExpression line(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return line.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

inline XWindow xWindow(quint64 id)
{
    XWindow window;
    const QString property = run(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(id),
                                                           QStringLiteral("_NET_WM_STATE")});
    static const QRegularExpression state(QStringLiteral("_NET_WM_STATE_(\\w+)"));
    for (auto it = state.globalMatch(property); it.hasNext();) {
        window.states.append(it.next().captured(1));
    }
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(id)});
    window.viewable = info.contains(QLatin1String("Map State: IsViewable"));
    window.geometry = areaIn(info);
    return window;
}

// The child of the root window that holds window (its window manager's frame).
inline quint64 topLevelOf(quint64 window)
{
    for (int depth = 0; depth < 16; ++depth) {
        const QString tree =
            run(QStringLiteral("xwininfo"),
                {QStringLiteral("-children"), QStringLiteral("-id"), hexId(window)});
        static const QRegularExpression root(QStringLiteral("Root window id: (0x[0-9a-f]+)"));
        static const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
        const quint64 rootId = parseId(root.match(tree).captured(1));
        const quint64 parentId = parseId(parent.match(tree).captured(1));
        if (!parentId || parentId == rootId) {
            return window;
        }
        window = parentId;
    }
    return 0;
}

// The X server's stacking order of the top-level windows, the topmost first.
inline QList<quint64> stackingTopFirst()
{
    const QString children =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    QList<quint64> order;
    bool listing = false;
    for (const QString &line : children.split(u'\n')) {
        if (line.contains(QLatin1String("children:"))) {
            listing = true;
        } else if (listing && line.trimmed().startsWith(QLatin1String("0x"))) {
            order.append(parseId(line));
        }
    }
    return order;
}

// Whether the X server shows window above other (their frames' places in the stack).
inline bool stackedAbove(quint64 window, quint64 other)
{
    const QList<quint64> order = stackingTopFirst();
    const qsizetype own = order.indexOf(topLevelOf(window));
    const qsizetype theirs = order.indexOf(topLevelOf(other));
    return own >= 0 && theirs >= 0 && own < theirs;
}

// The window that holds the X server's input focus (the top-level client, as xdotool finds it).
inline quint64 inputFocus()
{
    return parseId(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}));
}

// The window manager's name, as it tells it on the root window: "Openbox", "Fluxbox".
inline QString windowManagerName()
{
    const quint64 check =
        parseId(run(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}));
    const QString name = run(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), hexId(check), QStringLiteral("_NET_WM_NAME")});
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    return quoted.match(name).captured(1);
}

// A student's click, through the X server, at a point of widget.
inline void click(QWidget *widget, QPoint at)
{
    const QPoint global = widget->mapToGlobal(at);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
         QStringLiteral("click"), QStringLiteral("1")});
}

// Whether the X server shows window (its frame) at a point of the screen: no shown window above
// it covers the point.
inline bool shownAt(quint64 window, QPoint point)
{
    const quint64 frame = topLevelOf(window);
    for (const quint64 top : stackingTopFirst()) {
        if (top == frame) {
            return true;
        }
        const QString info = query(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(top)});
        if (!info.contains(QLatin1String("Map State: IsViewable"))) {
            continue;
        }
        if (areaIn(info).contains(point)) {
            return false;
        }
    }
    return false;
}

} // namespace xdisplay
