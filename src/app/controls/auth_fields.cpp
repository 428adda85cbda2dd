/*
 * Builds the widgets of the account forms: painted pictograms, a labelled field with validation, a
 * main button that gives way to a spinner, link buttons and the scrollable page around a card. A
 * password field draws its eye button through authIconPixmap, and a field reruns its validator on
 * edits only while an error shows. The busy button lays its spinner over the push button outside
 * any layout, so it has to centre it again whenever the button is resized. The spinner's timer
 * follows its show and hide events, so changing its visibility is all that starts or stops the
 * animation.
 */
#include "controls/auth_fields.h"

#include "constants/colors.h"
#include "controls/see_through_scroll.h"
#include "controls/theme.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// All points are fractions of box, so the cap scales with the icon. The shapes are filled with the
// painter's brush and the tassel is stroked with its pen, so the caller must set both.
void paintSchool(QPainter &p, const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath cap;
    cap.moveTo(box.left() + w * 0.5, box.top() + h * 0.15);
    cap.lineTo(box.left() + w * 0.95, box.top() + h * 0.38);
    cap.lineTo(box.left() + w * 0.5, box.top() + h * 0.6);
    cap.lineTo(box.left() + w * 0.05, box.top() + h * 0.38);
    cap.closeSubpath();
    p.fillPath(cap, p.brush());
    QPainterPath band;
    band.moveTo(box.left() + w * 0.22, box.top() + h * 0.5);
    band.lineTo(box.left() + w * 0.22, box.top() + h * 0.72);
    band.quadTo(box.left() + w * 0.5, box.top() + h * 0.92, box.left() + w * 0.78,
                box.top() + h * 0.72);
    band.lineTo(box.left() + w * 0.78, box.top() + h * 0.5);
    band.lineTo(box.left() + w * 0.5, box.top() + h * 0.66);
    band.closeSubpath();
    p.fillPath(band, p.brush());
    p.drawLine(QPointF(box.left() + w * 0.9, box.top() + h * 0.4),
               QPointF(box.left() + w * 0.9, box.top() + h * 0.75));
}

void paintPerson(QPainter &p, const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    p.drawEllipse(QRectF(box.left() + w * 0.32, box.top() + h * 0.1, w * 0.36, h * 0.36));
    QPainterPath body;
    // Both control points sit at half the height, which lifts the curve to about 0.6 of it at the
    // middle; the head ends at 0.46, so a gap stays between them.
    body.moveTo(box.left() + w * 0.12, box.bottom() - h * 0.08);
    body.cubicTo(box.left() + w * 0.12, box.top() + h * 0.5, box.right() - w * 0.12,
                 box.top() + h * 0.5, box.right() - w * 0.12, box.bottom() - h * 0.08);
    body.closeSubpath();
    p.fillPath(body, p.brush());
}

void paintEye(QPainter &p, const QRectF &box, bool crossed)
{
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath outline;
    outline.moveTo(box.left() + w * 0.05, box.center().y());
    outline.quadTo(box.center().x(), box.top() + h * 0.05, box.right() - w * 0.05,
                   box.center().y());
    outline.quadTo(box.center().x(), box.bottom() - h * 0.05, box.left() + w * 0.05,
                   box.center().y());
    // The outline is only stroked, since a filled one would swallow the pupil; restoring brings
    // the brush back for the pupil.
    p.save();
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.restore();
    p.drawEllipse(box.center(), w * 0.14, h * 0.14);
    if (crossed) {
        p.drawLine(QPointF(box.left() + w * 0.15, box.top() + h * 0.15),
                   QPointF(box.right() - w * 0.15, box.bottom() - h * 0.15));
    }
}

void paintCancel(QPainter &p, const QRectF &box)
{
    const QRectF inner = box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1,
                                      -box.height() * 0.1);
    p.drawEllipse(inner);
    QPen pen = p.pen();
    // The cross is white over the filled disc, as the icon's own colour would not show on it.
    // Copying the pen keeps its width and round caps.
    pen.setColor(Colors::white);
    p.save();
    p.setPen(pen);
    // Half the extent of the cross: an icon of 20 has a disc 16 wide, so d is 3.52 and the cross
    // spans about 7.
    const qreal d = inner.width() * 0.22;
    p.drawLine(inner.center() + QPointF(-d, -d), inner.center() + QPointF(d, d));
    p.drawLine(inner.center() + QPointF(-d, d), inner.center() + QPointF(d, -d));
    p.restore();
}

} // namespace

QPixmap authIconPixmap(AuthIcon icon, const QColor &color, int size)
{
    // Two device pixels are kept for each logical one: size 20 gives a 40 by 40 pixmap that still
    // counts as 20 wide. The painter works in logical units, so the box below uses size without
    // the ratio.
    const qreal ratio = 2.0;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color);
    // The line grows with the icon but stays at 1.5 or more: size 24 gives 2, and sizes up to 18
    // give 1.5.
    pen.setWidthF(qMax(1.5, size / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(color);
    const QRectF box(0, 0, size, size);
    switch (icon) {
    case AuthIcon::School:
        paintSchool(p, box);
        break;
    case AuthIcon::Person:
        paintPerson(p, box);
        break;
    case AuthIcon::Eye:
        paintEye(p, box, false);
        break;
    case AuthIcon::EyeOff:
        paintEye(p, box, true);
        break;
    case AuthIcon::Cancel:
        paintCancel(p, box);
        break;
    }
    return pixmap;
}

AuthTextField::AuthTextField(const QString &label, Validator validator, bool password,
                             QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_edit(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_validator(std::move(validator))
{
    m_label->setTextFormat(Qt::PlainText);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    setTone(m_error, Tone::Error);
    QFont errorFont = m_error->font();
    errorFont.setPixelSize(12);
    m_error->setFont(errorFont);
    // A field that can show an error keeps the error's line, so nothing below it moves.
    QSizePolicy errorPolicy = m_error->sizePolicy();
    // Without a validator no error can appear, so the hidden label then takes no room.
    errorPolicy.setRetainSizeWhenHidden(static_cast<bool>(m_validator));
    m_error->setSizePolicy(errorPolicy);
    m_error->hide();
    // An error that is showing follows the text: it goes as soon as the value is valid.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // isHidden() looks at the label's own state, so this also holds while the form around it
        // is not on screen. A field that has not failed yet is left alone while the user types.
        if (!m_error->isHidden()) {
            validate();
        }
    });
    m_edit->setMinimumHeight(36);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_edit, 1);
    if (password) {
        m_eye = new QToolButton(this);
        m_eye->setAutoRaise(true);
        m_eye->setCursor(Qt::PointingHandCursor);
        // Tab reaches it after the field; a click leaves the focus in the field.
        m_eye->setFocusPolicy(Qt::TabFocus);
        connect(m_eye, &QToolButton::clicked, this, [this] { setTextVisible(!m_textVisible); });
        row->addWidget(m_eye);
        // Has to come after m_eye is set, because it also gives the button its first icon and
        // tooltip. Plain fields skip it and keep m_textVisible true.
        setTextVisible(false);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addLayout(row);
    layout->addWidget(m_error);
}

QString AuthTextField::text() const
{
    return m_edit->text();
}

QString AuthTextField::labelText() const
{
    return m_label->text();
}

// A field without a validator is valid with any text. This runs both on a direct call and from
// textChanged while an error shows, so the validator should be cheap and free of side effects.
bool AuthTextField::validate()
{
    const std::optional<QString> error = m_validator ? m_validator(text()) : std::nullopt;
    // A cleared error keeps its text while hidden, so the room it leaves stays as it was.
    if (error) {
        m_error->setText(*error);
    }
    m_error->setVisible(error.has_value());
    return !error.has_value();
}

// The label may still hold the text of an error that has been cleared, so its hidden state
// decides, not its text.
QString AuthTextField::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void AuthTextField::setTextVisible(bool visible)
{
    m_textVisible = visible;
    m_edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    if (m_eye) {
        // The icon shows the present state (an open eye for readable text), while the tooltip
        // names what a click will do.
        m_eye->setIcon(QIcon(
            authIconPixmap(visible ? AuthIcon::Eye : AuthIcon::EyeOff, Colors::secondary, 20)));
        m_eye->setToolTip(visible ? tr("Hide password") : tr("Show password"));
    }
}

ProgressSpinner::ProgressSpinner(const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    // Steps of 30 degrees every 50 ms make a full turn in 12 steps, about 0.6 seconds.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    setFixedSize(size, size);
}

QSize ProgressSpinner::sizeHint() const
{
    return {m_size, m_size};
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color);
    pen.setWidthF(2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The inset keeps the 2 pixel stroke and its round caps inside the widget, where they are not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated angle turns the
    // arc clockwise: 30 degrees starts it at -480. The span of 270 degrees leaves a quarter open,
    // which makes the turning visible.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

// Members are initialised in the order they are declared, so m_button must stay declared before
// m_spinner, which takes it as its parent. An empty onPressed makes a click do nothing.
BusyButton::BusyButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_button(new QPushButton(label, this))
    , m_spinner(new ProgressSpinner(Colors::white, 20, m_button))
{
    m_button->setMinimumHeight(44);
    m_button->setCursor(Qt::PointingHandCursor);
    // Enter presses it (also where no theme is applied); the focus ring shows the keyboard
    // focus, as on every button.
    m_button->setAutoDefault(true);
    // The first arg() call fills %1 and %2 together and the second fills %3, the lowest marker
    // left.
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                       "border-radius: %3px; font-size: 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(Colors::accent.name(), Colors::secondary.name())
            .arg(Radius::medium));
    m_spinner->hide();
    m_button->installEventFilter(this);
    connect(m_button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed) {
            onPressed();
        }
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
}

// A disabled button emits no clicks, so onPressed cannot run again from a click until
// setBusy(false). The label is only blanked on the button; m_label keeps it for the way back.
void BusyButton::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setEnabled(!busy);
    m_button->setText(busy ? QString() : m_label);
    centreSpinner();
    m_spinner->setVisible(busy);
}

bool BusyButton::eventFilter(QObject *watched, QEvent *event)
{
    // The layout decides the button's size, so its resize events tell when the spinner is off
    // centre. The event is passed on, and the button still handles it.
    if (watched == m_button && event->type() == QEvent::Resize) {
        centreSpinner();
    }
    return QWidget::eventFilter(watched, event);
}

void BusyButton::centreSpinner()
{
    // Positions are relative to the button, the spinner's parent: in a button of 300 by 44, a
    // spinner of 20 goes to (140, 12).
    m_spinner->move((m_button->width() - m_spinner->width()) / 2,
                    (m_button->height() - m_spinner->height()) / 2);
}

QAbstractButton *BusyButton::button() const
{
    return m_button;
}

QPushButton *makeLinkButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Style sheet rules can select on this property. It is set before the button is first shown,
    // as a later change would need the style applied again.
    button->setProperty("link", true);
    // Enter presses it as Space does.
    button->setAutoDefault(true);
    return button;
}

// The page must not have a layout yet, because this installs one. The card comes back without a
// layout of its own, for the caller to fill.
QFrame *centredCard(QWidget *page)
{
    auto *scroll = new QScrollArea(page);
    // The content fills the viewport while there is room, which lets the card sit in the middle,
    // and scrolls once it needs more.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scrollContent"));
    auto *centre = new QGridLayout(content);
    // Transparent all the way down: the application background shows around the card.
    setSeeThroughWidget(scroll, content);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    auto *card = new QFrame(content);
    // The alignment keeps the card at its preferred size; without it the grid would stretch it
    // over the whole cell.
    centre->addWidget(card, 0, 0, Qt::AlignCenter);
    return card;
}
