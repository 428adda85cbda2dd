#include "tex/tex_view.h"

#include <QPainter>

#include <cmath>

namespace tex {

TexView::TexView(const QString &tex, const TexStyle &style, QWidget *parent)
    : QWidget(parent)
{
    setTex(tex, style);
}

void TexView::setTex(const QString &tex, const TexStyle &style)
{
    m_formula = Formula::layout(tex, style);
    updateGeometry();
    update();
}

QSize TexView::sizeHint() const
{
    const QSizeF size = m_formula.size();
    return {static_cast<int>(std::ceil(size.width())) + 2,
            static_cast<int>(std::ceil(size.height())) + 2};
}

QSize TexView::minimumSizeHint() const
{
    return sizeHint();
}

void TexView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSizeF size = m_formula.size();
    m_formula.draw(painter, QPointF((width() - size.width()) / 2, (height() - size.height()) / 2));
}

} // namespace tex
