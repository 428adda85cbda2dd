#pragma once

#include "tex/tex_node.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

namespace tex {

// What a formula is drawn with: the size of the text around it in logical pixels and colours.
struct TexStyle
{
    qreal fontSize = 14;
    QColor color = Qt::black;
    QColor errorColor = QColor(0xD3, 0x2F, 0x2F);
};

// One run of characters as laid out: for tests and diagnostics. Positions are relative to the
// formula's top-left corner; origin is the left end of the run's baseline.
struct GlyphRun
{
    QString text;
    QPointF origin;
    qreal width = 0;
    int pixelSize = 0;
    FontKind font = FontKind::Upright;
};

// A laid-out formula in display style: parse once, then measure and draw as often as needed.
// Never throws; TeX that cannot be parsed lays out as the error display (the parser's message
// in the error colour), and hasError() tells so.
class Formula
{
public:
    Formula();

    static Formula layout(const QString &tex, const TexStyle &style = {});

    bool hasError() const;
    QString errorMessage() const;

    qreal width() const;
    qreal ascent() const;  // above the baseline
    qreal descent() const; // below the baseline
    QSizeF size() const;

    // Draws with the top-left corner of the formula's box at topLeft.
    void draw(QPainter &painter, const QPointF &topLeft) const;

    std::vector<GlyphRun> glyphRuns() const;

    struct Data;

private:
    std::shared_ptr<const Data> m_data;
};

} // namespace tex
