#pragma once

#include "tex/tex_formula.h"

#include <QWidget>

namespace tex {

// A widget that shows one formula at its natural size.
class TexView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TexView)

public:
    explicit TexView(const QString &tex, const TexStyle &style = {}, QWidget *parent = nullptr);

    void setTex(const QString &tex, const TexStyle &style);
    const Formula &formula() const { return m_formula; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Formula m_formula;
};

} // namespace tex
