#include "paste_guard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPasteGuard, "tundro.ui.paste")

namespace {

// The guard's name among the application's children, by which a second install finds it (the
// host and App each carry a copy of this code).
const QString kGuardName = QStringLiteral("tundro-paste-guard");
// The guard's dynamic property that says whether another program's data is refused: the guard
// object is the host's, and App's copy of this code sets it by name.
const char *const kRefusesOutsideData = "refusesOutsideData";
// The name Qt gives the Paste entry of a text edit's context menu; the guard gives it to a line
// edit's as well.
const QString kPasteActionName = QStringLiteral("edit-paste");

// The text or plain text edit whose viewport widget is, or null.
template<class Edit> Edit *editOfViewport(QObject *widget)
{
    auto *edit = qobject_cast<Edit *>(widget->parent());
    return edit && edit->viewport() == widget ? edit : nullptr;
}

// Whether receiver pastes the clipboard on the paste keys: an editable field. Spin boxes and
// combo boxes hand the keys to their line edit without passing them through the application.
bool pastesOnKeys(QObject *receiver)
{
    if (const auto *line = qobject_cast<QLineEdit *>(receiver)) {
        return !line->isReadOnly();
    }
    if (const auto *edit = qobject_cast<QTextEdit *>(receiver)) {
        return !edit->isReadOnly();
    }
    if (const auto *edit = qobject_cast<QPlainTextEdit *>(receiver)) {
        return !edit->isReadOnly();
    }
    if (const auto *box = qobject_cast<QAbstractSpinBox *>(receiver)) {
        return !box->isReadOnly();
    }
    if (const auto *combo = qobject_cast<QComboBox *>(receiver)) {
        return combo->isEditable();
    }
    return false;
}

// Whether receiver pastes the selection when the middle button is released over it: an
// editable line edit, or the viewport of an editable text edit (which gets its mouse events).
bool pastesOnMiddleClick(QObject *receiver)
{
    if (const auto *line = qobject_cast<QLineEdit *>(receiver)) {
        return !line->isReadOnly();
    }
    if (const auto *edit = editOfViewport<QTextEdit>(receiver)) {
        return !edit->isReadOnly();
    }
    if (const auto *edit = editOfViewport<QPlainTextEdit>(receiver)) {
        return !edit->isReadOnly();
    }
    return false;
}

QObject *installedGuard()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? app->findChild<QObject *>(kGuardName, Qt::FindDirectChildrenOnly) : nullptr;
}

// Whether a paste from the clipboard in mode is refused: it holds nothing to paste, or another
// program put it there while that is refused.
bool refused(QClipboard::Mode mode)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const bool own =
        mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (!own && PasteGuard::isOutsideDataRefused()) {
        qCInfo(lcPasteGuard).noquote()
            << "Paste refused: another program put the"
            << (mode == QClipboard::Selection ? "selection" : "clipboard's content")
            << "there while the exam window is locked";
        return true;
    }
    if (PasteGuard::clipboardHoldsContent(mode)) {
        return false;
    }
    qCInfo(lcPasteGuard) << "Paste from an empty clipboard ignored";
    return true;
}

// Points the menu's Paste entry at a paste into field that first looks at the clipboard again:
// it can empty, or its owner change, while the menu is open. The entry is greyed out when the
// clipboard holds nothing it may paste as the menu opens.
template<class Field> void guardPasteAction(QAction *paste, Field *field)
{
    paste->setObjectName(kPasteActionName);
    paste->setEnabled(
        paste->isEnabled() && PasteGuard::clipboardHoldsContent(QClipboard::Clipboard) &&
        (!PasteGuard::isOutsideDataRefused() || QGuiApplication::clipboard()->ownsClipboard()));
    QObject::connect(paste, &QAction::triggered, field, [field] {
        if (!refused(QClipboard::Clipboard)) {
            field->paste();
        }
    });
}

// A context menu of a text field, as it shows: its Paste entry goes through the guard.
void guardContextMenu(QMenu *menu)
{
    QObject *owner = menu->parent();
    if (!owner) {
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(owner)) {
        // A line edit's Paste entry has no name: it is the one connected to the line's paste.
        for (QAction *action : menu->actions()) {
            const bool paste =
                QObject::disconnect(action, SIGNAL(triggered()), line, SLOT(paste())) ||
                QObject::disconnect(action, &QAction::triggered, line, &QLineEdit::paste);
            if (paste) {
                guardPasteAction(action, line);
            }
        }
        return;
    }
    const auto guardNamedEntry = [menu](auto *edit) {
        auto *paste = menu->findChild<QAction *>(kPasteActionName, Qt::FindDirectChildrenOnly);
        if (paste) {
            // The entry calls the edit's text control; nothing else listens to it.
            QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
            guardPasteAction(paste, edit);
        }
    };
    if (auto *edit = editOfViewport<QTextEdit>(owner)) {
        guardNamedEntry(edit);
    } else if (auto *plain = editOfViewport<QPlainTextEdit>(owner)) {
        guardNamedEntry(plain);
    }
}

class PasteGuardFilter final : public QObject
{
public:
    explicit PasteGuardFilter(QObject *parent)
        : QObject(parent)
    {
        setObjectName(kGuardName);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste) &&
                   pastesOnKeys(watched) && refused(QClipboard::Clipboard);
        case QEvent::MouseButtonRelease:
            return static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton &&
                   QGuiApplication::clipboard()->supportsSelection() &&
                   pastesOnMiddleClick(watched) && refused(QClipboard::Selection);
        case QEvent::Show:
            if (auto *menu = qobject_cast<QMenu *>(watched)) {
                guardContextMenu(menu);
            }
            return false;
        default:
            return false;
        }
    }
};

} // namespace

namespace PasteGuard {

void install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installedGuard()) {
        return;
    }
    app->installEventFilter(new PasteGuardFilter(app));
}

void setOutsideDataRefused(bool refused)
{
    QObject *guard = installedGuard();
    if (!guard || guard->property(kRefusesOutsideData).toBool() == refused) {
        return;
    }
    guard->setProperty(kRefusesOutsideData, refused);
    qCInfo(lcPasteGuard) << (refused ? "Pastes take only the application's own data from now on"
                                     : "Pastes take any program's data again");
}

bool isOutsideDataRefused()
{
    const QObject *guard = installedGuard();
    return guard && guard->property(kRefusesOutsideData).toBool();
}

bool holdsContent(const QMimeData *data)
{
    if (!data) {
        return false;
    }
    const QStringList formats = data->formats();
    if (formats.isEmpty()) {
        return false;
    }
    // Beside plain text, only X11 target names (no MIME types: no slash) carry nothing.
    const bool textOnly = std::all_of(formats.cbegin(), formats.cend(), [](const QString &format) {
        return format.startsWith(QLatin1String("text/plain")) || !format.contains(u'/');
    });
    return !textOnly || !data->text().isEmpty();
}

bool clipboardHoldsContent(QClipboard::Mode mode)
{
    return holdsContent(QGuiApplication::clipboard()->mimeData(mode));
}

} // namespace PasteGuard
