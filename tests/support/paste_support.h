#pragma once

// Pasting into a text field as a user does (the paste keys, the Paste entry of its context menu,
// the middle button), and the clipboard left empty in the two ways a desktop leaves it.

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <vector>

enum class EmptyClipboard {
    // Nobody owns it, or the program that did has gone: on X11 Qt's data then lists no formats.
    // Where the platform keeps the clipboard in the process (offscreen), data without formats
    // are set, which is what X11 gives.
    Unowned,
    // One empty text, as the exam pages leave it.
    EmptyText,
};

inline const char *describe(EmptyClipboard state)
{
    return state == EmptyClipboard::Unowned ? "unowned clipboard" : "emptied clipboard";
}

inline void leaveClipboard(EmptyClipboard state, QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (state == EmptyClipboard::EmptyText) {
        clipboard->setText(QString(), mode);
    } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        clipboard->clear(mode); // gives the selection up: no program owns it
    } else {
        clipboard->setMimeData(new QMimeData, mode);
    }
}

enum class PasteWay { ControlV, ShiftInsert, ContextMenu, MiddleClick };

inline const char *describe(PasteWay way)
{
    switch (way) {
    case PasteWay::ControlV:
        return "Ctrl+V";
    case PasteWay::ShiftInsert:
        return "Shift+Insert";
    case PasteWay::ContextMenu:
        return "context menu";
    case PasteWay::MiddleClick:
        return "middle click";
    }
    return "";
}

// The ways of this platform: the middle button pastes only where there is a selection (X11).
inline std::vector<PasteWay> pasteWays()
{
    std::vector<PasteWay> ways{PasteWay::ControlV, PasteWay::ShiftInsert, PasteWay::ContextMenu};
    if (QGuiApplication::clipboard()->supportsSelection()) {
        ways.push_back(PasteWay::MiddleClick);
    }
    return ways;
}

// Whether widget is a text field of the kinds the application makes.
inline bool isTextField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget);
}

inline bool isEditableTextField(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        return !edit->isReadOnly();
    }
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget)) {
        return !edit->isReadOnly();
    }
    return false;
}

inline QString fieldText(const QWidget *field)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(field)) {
        return line->text();
    }
    if (const auto *edit = qobject_cast<const QTextEdit *>(field)) {
        return edit->toPlainText();
    }
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(field)) {
        return edit->toPlainText();
    }
    return {};
}

inline void selectAllIn(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->selectAll();
    } else if (auto *edit = qobject_cast<QTextEdit *>(field)) {
        edit->selectAll();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        plain->selectAll();
    }
}

// Where the mouse events of field go: a text edit's viewport, a line edit itself.
inline QWidget *mouseTarget(QWidget *field)
{
    if (auto *edit = qobject_cast<QTextEdit *>(field)) {
        return edit->viewport();
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        return plain->viewport();
    }
    return field;
}

// Pastes into field one way. `before` sets the clipboard of the way's mode just before the
// paste: for the context menu after the menu opened with a text on the clipboard (the entry is
// offered, then the clipboard empties or its owner goes while the menu is open). Gives whether
// the way reached a paste: false when the field's menu has no enabled Paste entry.
inline bool pasteInto(QWidget *field, PasteWay way,
                      const std::function<void(QClipboard::Mode)> &before)
{
    switch (way) {
    case PasteWay::ControlV:
        before(QClipboard::Clipboard);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        return true;
    case PasteWay::ShiftInsert:
        before(QClipboard::Clipboard);
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
        return true;
    case PasteWay::MiddleClick:
        before(QClipboard::Selection);
        QTest::mouseClick(mouseTarget(field), Qt::MiddleButton, {}, QPoint(4, 4));
        return true;
    case PasteWay::ContextMenu:
        break;
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("offered"));
    QWidget *target = mouseTarget(field);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(4, 4),
                              target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &request);
    QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) {
        return false;
    }
    auto *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    const bool offered = paste && paste->isEnabled();
    before(QClipboard::Clipboard);
    if (offered) {
        menu->setActiveAction(paste);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    if (menu) {
        menu->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return offered;
}
