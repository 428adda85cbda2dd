#include "controls/elided_label.h"

#include <QEvent>
#include <QTextDocument>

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
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_full) + margins.left() + margins.right() + 2 * margin(),
            QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    const int ellipsis = metrics.horizontalAdvance(QStringLiteral("…"));
    return {std::min(ellipsis, sizeHint().width()) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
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
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, room));
    if (shown != text()) {
        QLabel::setText(shown);
    }
    setToolTip(shown == m_full ? QString() : plainToolTip(m_full));
}
