#include "controls/custom_normal_button.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/shadow_effect.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

CustomNormalButton::CustomNormalButton(const QString &label, double padding,
                                       std::function<void()> onPressed,
                                       std::optional<double> fontSize, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_fontSize(fontSize.value_or(14))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(38, 21, 38, 0);
    m_content = new CustomNormalButtonContent(label, padding, m_fontSize, this);
    layout->addWidget(m_content);
    if (onPressed) {
        connect(m_content, &QAbstractButton::clicked, this,
                [action = std::move(onPressed)] { action(); });
    } else {
        m_content->setEnabled(false);
    }
}

QAbstractButton *CustomNormalButton::button() const
{
    return m_content;
}

CustomNormalButtonContent::CustomNormalButtonContent(const QString &label, double padding,
                                                     double fontSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_padding(padding)
    , m_fontSize(fontSize)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *shadow = new ShadowEffect(this);
    // The outline's outer edge: its rounded rectangle and half its pen.
    shadow->setCornerRadius(13.75);
    shadow->setOffset({0, 2});
    shadow->setColor(Colors::shadow);
    shadow->setBlurRadius(elevation());
    setGraphicsEffect(shadow);
}

QColor CustomNormalButtonContent::fillColor() const
{
    return m_hovered ? Colors::accent : Colors::white;
}

QColor CustomNormalButtonContent::captionColor() const
{
    return m_hovered ? Colors::white : Colors::secondary;
}

QFont CustomNormalButtonContent::captionFont() const
{
    return appFont(m_fontSize, QFont::Black);
}

QRectF CustomNormalButtonContent::outline() const
{
    return QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
}

QRectF CustomNormalButtonContent::captionBox() const
{
    return outline().adjusted(m_padding, m_padding, -m_padding, -m_padding);
}

QFont CustomNormalButtonContent::drawnCaptionFont() const
{
    QFont font = captionFont();
    const qreal room = captionBox().width();
    const qreal wanted = QFontMetricsF(font).horizontalAdvance(text());
    if (wanted > room && room > 0) {
        font.setPixelSize(std::max(1, int(font.pixelSize() * room / wanted)));
    }
    return font;
}

QSize CustomNormalButtonContent::sizeHint() const
{
    const QFontMetrics metrics(captionFont());
    const int pad = static_cast<int>(std::ceil(m_padding));
    return {metrics.horizontalAdvance(text()) + 2 * pad + 4, metrics.height() + 2 * pad + 4};
}

void CustomNormalButtonContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = outline();
    QPainterPath path;
    path.addRoundedRect(box, 13, 13);
    QColor fill = fillColor();
    QColor caption = captionColor();
    if (!isEnabled()) {
        fill = fill.darker(105);
        caption.setAlphaF(0.5f);
    } else if (isDown() && !m_hovered) {
        fill = fill.darker(110);
    }
    painter.fillPath(path, fill);
    painter.setPen(QPen(Colors::secondary, 1.5));
    painter.drawPath(path);
    painter.setPen(caption);
    painter.setFont(drawnCaptionFont());
    painter.drawText(captionBox(), Qt::AlignCenter, text());
}

void CustomNormalButtonContent::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void CustomNormalButtonContent::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void CustomNormalButtonContent::setHovered(bool hovered)
{
    if (m_hovered == hovered) {
        return;
    }
    m_hovered = hovered;
    if (auto *shadow = qobject_cast<ShadowEffect *>(graphicsEffect())) {
        shadow->setBlurRadius(elevation());
    }
    update();
}
