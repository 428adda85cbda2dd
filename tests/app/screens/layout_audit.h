#pragma once

// What a window shows of its controls: each one whole, or reachable by scrolling, with its text
// unsqueezed and no other control or text over it.

#include "controls/app_bar.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace layout_audit {

inline bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QComboBox *>(w);
}

// A scroll bar belongs to its scroll area, which shows it only when it has somewhere to go.
inline bool isPartOfAScrollArea(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (qobject_cast<const QScrollBar *>(p)) {
            return true;
        }
    }
    return false;
}

inline QString describe(const QWidget *w)
{
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        text = button->text();
    } else if (const auto *label = qobject_cast<const QLabel *>(w)) {
        text = label->text();
    }
    if (text.isEmpty()) {
        text = w->toolTip();
    }
    return QStringLiteral("%1 \"%2\" \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(40));
}

// The scroll area whose viewport is viewport, when viewport is one and child its content.
inline const QScrollArea *scrollAreaOf(const QWidget *viewport, const QWidget *child)
{
    const auto *area = qobject_cast<const QScrollArea *>(viewport->parentWidget());
    return area && area->viewport() == viewport && area->widget() == child ? area : nullptr;
}

// Whether the whole of w can be brought into top's rectangle: w's rectangle lies inside each
// ancestor's up to top, except that a scroll area's viewport lets through what its scroll bars
// reach. Empty when it can; else the ancestor that cuts it.
inline QString cutBy(const QWidget *w, const QWidget *top)
{
    QRect area(QPoint(0, 0), w->size());
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        area.translate(child->pos());
        QRect bound = p->rect();
        if (const QScrollArea *scroll = scrollAreaOf(p, child)) {
            const QRect content(child->pos(), child->size());
            if (scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                bound.setLeft(std::min(bound.left(), content.left()));
                bound.setRight(std::max(bound.right(), content.right()));
            }
            if (scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
                bound.setTop(std::min(bound.top(), content.top()));
                bound.setBottom(std::max(bound.bottom(), content.bottom()));
            }
            if (!bound.contains(area)) {
                return describe(scroll);
            }
            // Scrolled to, it shows in the viewport: what cuts the viewport cuts it.
            area = p->rect();
        } else if (!bound.contains(area)) {
            return describe(p);
        }
        if (p == top) {
            break;
        }
    }
    return {};
}

// Whether the widget is drawn smaller than its text needs: a button narrower than its text, a
// label narrower than its line or lower than its wrapped lines.
inline bool squeezed(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText) {
            return false;
        }
        if (label->wordWrap()) {
            return label->height() < label->heightForWidth(label->width());
        }
        const QSize needed = label->minimumSizeHint();
        return label->width() < needed.width() || label->height() < needed.height();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty()) {
            return false;
        }
        const QFontMetrics metrics(button->font());
        return button->width() < metrics.horizontalAdvance(button->text()) ||
               button->height() < metrics.height();
    }
    return false;
}

// Where w shows inside top: its rectangle cut by every ancestor's.
inline QRect shownArea(const QWidget *w, const QWidget *top)
{
    QRect area(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
        area &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    }
    return area;
}

// The child of top that holds w: its page, its dialog or the snack bar.
inline const QWidget *layerOf(const QWidget *w, const QWidget *top)
{
    while (w->parentWidget() && w->parentWidget() != top) {
        w = w->parentWidget();
    }
    return w;
}

inline bool isText(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    return label && !label->text().isEmpty();
}

// Every fault of what top shows: controls cut or squeezed, texts squeezed, and controls with
// another control or a text of the same page or dialog lying over them (a dialog lies over the
// page beneath it by design).
inline QStringList faults(const QWidget *top)
{
    QStringList found;
    QList<const QWidget *> shown;
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!w->isVisible() || isPartOfAScrollArea(w) || (!isControl(w) && !isText(w))) {
            continue;
        }
        // What a control's own scroll area or a text field holds is the field's affair.
        bool inField = false;
        for (const QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
            inField = inField || qobject_cast<const QTextEdit *>(p) ||
                      qobject_cast<const QPlainTextEdit *>(p) ||
                      qobject_cast<const QComboBox *>(p) ||
                      qobject_cast<const QAbstractSpinBox *>(p);
        }
        if (inField) {
            continue;
        }
        if (const QString cut = cutBy(w, top); !cut.isEmpty()) {
            found << describe(w) + QStringLiteral(" cut by ") + cut;
            continue;
        }
        if (squeezed(w)) {
            found << describe(w) +
                         QStringLiteral(" squeezed to %1 x %2").arg(w->width()).arg(w->height());
            continue;
        }
        shown << w;
    }
    for (const QWidget *control : std::as_const(shown)) {
        if (!isControl(control)) {
            continue;
        }
        const QRect area = shownArea(control, top);
        for (const QWidget *other : std::as_const(shown)) {
            if (other == control || other->isAncestorOf(control) || control->isAncestorOf(other) ||
                layerOf(other, top) != layerOf(control, top)) {
                continue;
            }
            if (shownArea(other, top).intersects(area)) {
                found << describe(other) + QStringLiteral(" lies over ") + describe(control);
            }
        }
    }
    return found;
}

// The title of the page's first shown top bar is drawn whole: not cut, not squeezed (an elided
// title would have to say so in its tooltip, which none does).
inline QString titleFault(const QWidget *page, const QWidget *top)
{
    for (const AppBar *bar : page->findChildren<AppBar *>()) {
        if (!bar->isVisible()) {
            continue;
        }
        const QWidget *title = bar->titleWidget();
        if (!title) {
            for (const QLabel *label : bar->findChildren<QLabel *>()) {
                if (label->text() == bar->title()) {
                    title = label;
                }
            }
        }
        if (!title || !title->isVisible() || title->width() <= 0) {
            return QStringLiteral("the title is not shown");
        }
        if (const QString cut = cutBy(title, top); !cut.isEmpty()) {
            return QStringLiteral("the title is cut by ") + cut;
        }
        if (title->width() < title->sizeHint().width()) {
            return QStringLiteral("the title is squeezed to %1 of %2")
                .arg(title->width())
                .arg(title->sizeHint().width());
        }
        return {};
    }
    return QStringLiteral("no top bar");
}

} // namespace layout_audit
