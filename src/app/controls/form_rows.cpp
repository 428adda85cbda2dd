/*
 * Builds the recurring parts of forms, mostly as free functions that create widgets, give them a
 * parent that owns them and add them to the caller's layout. Both kinds of button row are filled
 * by addFormButtons(), and replaceFormButtons() empties a row with clearBoxRows() before filling
 * it again. An access line does not update itself: its eye flips a flag that the caller owns and
 * runs the caller's callback, which can clear the box and add the lines anew.
 */
#include "controls/form_rows.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/centred_flow_layout.h"
#include "controls/custom_normal_button.h"
#include "controls/see_through_scroll.h"
#include "controls/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

QLabel *wrappedPlainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// The layout only positions the buttons, so parent is passed separately as their owner.
void addFormButtons(QLayout *row, QWidget *parent, const QList<FormAction> &actions)
{
    for (const FormAction &each : actions) {
        auto *button = new CustomNormalButton(each.label, 16, each.action, 16, parent);
        button->setObjectName(each.name);
        row->addWidget(button);
    }
}

QString maskedText(const QString &value, bool hide)
{
    // One star stands for each UTF-16 unit, so the length still shows: "abc12" becomes "*****",
    // and an empty value stays empty.
    return hide ? QString(value.size(), QLatin1Char('*')) : value;
}

QFrame *makeBorderedBox(const QString &name, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    // The #name selector keeps the border to this frame; without it the style would reach the
    // child widgets too. The name must therefore be valid as a style sheet id, without spaces.
    box->setStyleSheet(QStringLiteral("#%1 { border: 2px solid black; border-radius: %2px; }")
                           .arg(name)
                           .arg(Radius::large));
    box->setMaximumWidth(760);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(24, 16, 24, 16);
    return box;
}

void clearBoxRows(QWidget *box)
{
    QLayout *layout = box->layout();
    // takeAt() returns null once the layout is empty, which ends the loop. It also hands over the
    // item, so the item is deleted here; that does not delete the widget it held.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The click being handled may come from a button in this very row, and deleting a
            // sender during its own signal would crash, so deletion waits for the event loop.
            // Hiding at once keeps old rows from showing beside new ones meanwhile.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// text is shown as given and *hidden only picks the icon, so the caller masks the text itself, for
// example with maskedText(). The flag must outlive the row, because the click handler keeps the
// pointer.
void addAccessLine(QWidget *box, const QString &name, const QString &text, bool *hidden,
                   std::function<void()> redraw)
{
    auto *row = new QWidget(box);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = wrappedPlainLabel(text, appFont(16, QFont::DemiBold), row);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line: the box grows to hold it (a wrapped line is squeezed to the row's height).
    label->setWordWrap(false);
    line->addWidget(label, 1);
    auto *eye = new QToolButton(row);
    eye->setObjectName(name + QStringLiteral("Eye"));
    eye->setAutoRaise(true);
    eye->setIcon(makeIcon(*hidden ? IconKind::Visibility : IconKind::VisibilityOff, Colors::black));
    QObject::connect(eye, &QToolButton::clicked, box, [hidden, redraw = std::move(redraw)] {
        *hidden = !*hidden;
        // redraw() may clear the row that holds this eye; the delayed deletion in clearBoxRows()
        // keeps the button alive until the handler has returned.
        redraw();
    });
    line->addWidget(eye);
    box->layout()->addWidget(row);
}

FormBody addScrollingBody(QVBoxLayout *page, QWidget *screen)
{
    auto *scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    FormBody body;
    body.content = new QWidget(scroll);
    body.column = new QVBoxLayout(body.content);
    body.column->setContentsMargins(24, 24, 24, 24);
    body.column->setSpacing(20);
    setSeeThroughWidget(scroll, body.content);
    page->addWidget(scroll, 1);
    return body;
}

void addFormButtonRow(QVBoxLayout *column, QWidget *parent, const QList<FormAction> &actions,
                      ButtonsAt at)
{
    if (at == ButtonsAt::Centre) {
        // Centred rows that wrap where the page is too narrow for every button side by side.
        auto *holder = new QWidget(parent);
        holder->setObjectName(QStringLiteral("formButtons"));
        auto *flow = new CentredFlowLayout(holder, 16);
        addFormButtons(flow, holder, actions);
        column->addWidget(holder);
        return;
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // The stretch comes first and so pushes the buttons to the right end.
    buttons->addStretch(1);
    addFormButtons(buttons, parent, actions);
    column->addLayout(buttons);
}

void replaceFormButtons(QWidget *row, const QList<FormAction> &actions)
{
    // This takes out stretches as well as buttons, so the new buttons do not inherit an alignment
    // made with a stretch.
    clearBoxRows(row);
    addFormButtons(qobject_cast<QBoxLayout *>(row->layout()), row, actions);
}

QWidget *makeInfoRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    QLabel *caption = wrappedPlainLabel(label, appFont(16), row);
    caption->setWordWrap(false);
    caption->setObjectName(QStringLiteral("rowLabel"));
    layout->addWidget(caption);
    layout->addStretch(1);
    // The row becomes the owner of control, whatever parent it had before.
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

PickerRow::PickerRow(const QString &label, IconKind icon, const QString &tooltip,
                     std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(label);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    QLabel *caption = wrappedPlainLabel(label, appFont(16), this);
    caption->setWordWrap(false);
    layout->addWidget(caption);
    layout->addStretch(1);
    m_value = wrappedPlainLabel(QString(), appFont(16, QFont::Bold), this);
    m_value->setWordWrap(false);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_value);
    m_button = new QToolButton(this);
    m_button->setIcon(makeIcon(icon, Colors::primary, 22));
    m_button->setIconSize(QSize(22, 22));
    m_button->setFixedSize(40, 40);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setToolTip(tooltip);
    // A radius of 20 px is half the fixed 40 px side, which turns the square button into a circle.
    m_button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none;"
                                           " border-radius: 20px; }"
                                           "QToolButton:hover { background: %2; }")
                                .arg(Colors::secondary.name(), Colors::accent.name()));
    // With an empty action a click does nothing; calling an empty std::function would throw.
    connect(m_button, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    layout->addWidget(m_button);
}

void PickerRow::setValue(const QString &value)
{
    m_value->setText(value);
}

QString PickerRow::value() const
{
    return m_value->text();
}
