#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <functional>

// The dashboard's own widgets: the warning on the pending-submissions button, the floating
// options button and the rows of its menu.

// The warning icon on the top-left corner of " Pending Submisions ": rocks with the screen's
// animation. It sits on the corner of the button, in the button's outer margin, so it never
// covers the caption.
class HomeRockingWarning final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeRockingWarning)

public:
    static constexpr int iconSize = 22;

    // anchor: the drawn button; the icon is a child of the button's outer widget.
    explicit HomeRockingWarning(QWidget *anchor);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // phase 0 to 1: from one end of the rocking to the other.
    void setPhase(qreal phase);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Centred on the anchor's top-left corner.
    void place();

    QWidget *m_anchor = nullptr;
    qreal m_turns = 0;
};

// The floating round options button, with the new-release badge on its top-right corner.
class HomeOptionsButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeOptionsButton)

public:
    // The round button's diameter; the widget is larger by the badge.
    static constexpr int circleSize = 56;
    static constexpr int badgeSize = 22;

    explicit HomeOptionsButton(QWidget *parent = nullptr);

    void setBadge(bool shown);
    bool hasBadge() const { return m_badge; }
    // phase 0 to 1: the badge's pulse.
    void setPhase(qreal phase);
    QRect circle() const;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The circle with its dots, at the given pixel ratio.
    static QPixmap paintFace(qreal devicePixelRatio);

    bool m_badge = false;
    qreal m_badgeScale = 1.0;
    // The face as last drawn: its gradient is slow to fill, and the badge's pulse repaints the
    // button many times a second.
    QPixmap m_face;
};

// One entry of the options menu: 48 high, an icon in secondary, a gap of 12, the text and
// optionally the new-release badge.
class HomeMenuRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeMenuRow)

public:
    enum class Icon { Feedback, Delete, SystemUpdate };

    HomeMenuRow(Icon icon, const QString &text, bool badge, std::function<void()> onClick,
                QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onClick;
};
