#include "controls/elided_label.h"

#include <QEvent>
#include <QTextDocument>

#include <cmath>

namespace {

// The width text takes in font, in whole pixels and never less: QFontMetrics rounds a text's
// advance to the nearest pixel, and a label given a pixel less than the text takes cuts it.
int wholeWidth(const QFont &font, const QString &text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

QString plainToolTip(const QString &text)
{
    // Qt renders a tooltip that looks like markup as rich text.
    return Qt::mightBeRichText(text)
               ? QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>")
               : text;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {wholeWidth(font(), m_full) + margins.left() + margins.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const int ellipsis =
        wholeWidth(font(), QStringLiteral("…")) + margins.left() + margins.right() + 2 * margin();
    return {std::min(ellipsis, sizeHint().width()), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = wholeWidth(font(), m_full) <= room
                              ? m_full
                              : fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, room));
    if (shown != text()) {
        QLabel::setText(shown);
    }
    setToolTip(shown == m_full ? QString() : plainToolTip(m_full));
}
