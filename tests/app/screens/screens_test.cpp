#include "controls/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// text drawn in black on white in the application's font, 40 by 40.
QImage drawn(const QString &text)
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font = QApplication::font();
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return image;
}

// The marks that the application's texts carry (snack bars, buttons, empty pages) have glyphs
// on this desktop: none is drawn as the box of a character that no font has.
TEST(Marks, EveryMarkInTheTextsHasAGlyph)
{
    applyTheme(*qApp);
    const QImage missing = drawn(QString::fromUcs4(U"\U0010FFFD"));
    const char32_t *marks[] = {U"✅", U"❌", U"⚠️", U"💾", U"🎉", U"✔", U"✉", U"☑", U"❝"};
    for (const char32_t *mark : marks) {
        const QString text = QString::fromUcs4(mark);
        SCOPED_TRACE(text.toStdString());
        const QImage image = drawn(text);
        EXPECT_NE(image, missing);
        EXPECT_NE(image, drawn(QString())) << "drawn as nothing";
    }
}

} // namespace
