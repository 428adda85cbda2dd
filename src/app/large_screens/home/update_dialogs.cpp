/*
 * Builds the in-window pieces that the update screens are assembled from: a dialog frame with a
 * title, body and button row, and two small painted widgets. Callers fill a dialog from the top
 * down, and body and button items appear in the order they are added. Each child widget has a Qt
 * parent, so deleting the dialog frees it all. The painted widgets scale their shapes from the
 * fixed square size given at construction.
 */
#include "large_screens/home/update_dialogs.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcUpdate, "tundro.update")

UpdateMessageDialog::UpdateMessageDialog(const QString &title, QWidget *parent)
    : QFrame(parent)
{
    applyDialogFrame(this);
    setMinimumWidth(420);
    setMaximumWidth(560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);

    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = resizedFont(m_title->font(), 1.4);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    layout->addLayout(m_body);

    m_buttons = new QHBoxLayout;
    // The stretch comes first, so it takes the spare width and pushes later buttons to the right
    // edge.
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);
}

QString UpdateMessageDialog::title() const
{
    return m_title->text();
}

void UpdateMessageDialog::setTitle(const QString &title)
{
    m_title->setText(title);
}

QLabel *UpdateMessageDialog::addText(const QString &text, Qt::Alignment alignment, bool bold)
{
    auto *label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // lines() finds its labels by this property. The title and labels inside widgets passed to
    // addWidget() lack it and are left out.
    label->setProperty("dialogLine", true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    m_body->addWidget(label);
    return label;
}

void UpdateMessageDialog::addWidget(QWidget *widget, Qt::Alignment alignment)
{
    m_body->addWidget(widget, 0, alignment);
}

void UpdateMessageDialog::addSpacing(int height)
{
    m_body->addSpacing(height);
}

QPushButton *UpdateMessageDialog::addButton(const QString &text, std::function<void()> onPressed)
{
    auto *button = new QPushButton(text, this);
    connect(button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        // Calling an empty std::function would throw, so a button without a handler does nothing.
        if (onPressed) {
            onPressed();
        }
    });
    m_buttons->addWidget(button);
    return button;
}

QStringList UpdateMessageDialog::lines() const
{
    QStringList result;
    for (const QLabel *label : findChildren<QLabel *>()) {
        if (label->property("dialogLine").toBool()) {
            result.append(label->text());
        }
    }
    return result;
}

BusyCircle::BusyCircle(QColor color, int size, QWidget *parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(size, size);
    auto *timer = new QTimer(this);
    timer->setInterval(16);
    connect(timer, &QTimer::timeout, this, [this] {
        // 8 degrees per 16 ms tick makes a full turn in 45 ticks, about 0.72 s. The modulo keeps
        // the angle in 0 to 359.
        m_angle = (m_angle + 8) % 360;
        update();
    });
    timer->start();
}

void BusyCircle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = width() / 10.0;
    painter.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
    // The stroke is centred on the arc, so the box is inset by a full pen width. At size 40 the
    // pen is 4 and the outer edge stays 2 pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // QPainter counts in sixteenths of a degree, counterclockwise, so the negated start makes the
    // three-quarter arc turn clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

OpenFolderIcon::OpenFolderIcon(QColor color, int size, QWidget *parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(size, size);
}

void OpenFolderIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both outlines are fractions of the width: at size 48, 0.08 * s is 3.84.
    const qreal s = width();
    QPainterPath back;
    back.moveTo(0.08 * s, 0.22 * s);
    back.lineTo(0.38 * s, 0.22 * s);
    back.lineTo(0.46 * s, 0.30 * s);
    back.lineTo(0.84 * s, 0.30 * s);
    back.lineTo(0.84 * s, 0.42 * s);
    back.lineTo(0.08 * s, 0.42 * s);
    back.closeSubpath();
    QPainterPath front;
    front.moveTo(0.08 * s, 0.80 * s);
    front.lineTo(0.20 * s, 0.44 * s);
    front.lineTo(0.94 * s, 0.44 * s);
    front.lineTo(0.82 * s, 0.80 * s);
    front.closeSubpath();
    painter.fillPath(back, m_color.darker(120));
    painter.fillPath(front, m_color);
}
