#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// One decorative circle of the background.
struct Bubble
{
    QRectF rect; // bounding square; its side is the diameter
    double diameter = 0;
    QColor color; // the `extra` colour with an alpha that fades towards the rim
    bool outerRing = false;
};

// The bubbles of a background of the given size, in drawing order (outer ring first). A width
// or height that is infinite or not a number counts as unbounded; the sizes then follow a
// 400 x 400 area.
QList<Bubble> bubbleLayout(double width, double height, int count);

// The decorative background that every page is drawn on: the `primary` colour with `count`
// bubbles in two elliptic rings around the centre, and the content on top, filling the area.
class BubbleBackground final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BubbleBackground)

public:
    explicit BubbleBackground(QWidget *content, int count = 7, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    int count() const { return m_count; }
    QList<Bubble> bubbles() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_content;
    int m_count = 7;
    // The bubbles of the current size.
    QList<Bubble> m_bubbles;
    QSize m_bubblesFor;
};
