#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

// How a CustomSquareButton is drawn for its fields.
struct SquareButtonLook
{
    QColor border;
    double borderWidth = 0;
    QColor caption;
    bool pinBadge = false;   // top-left, accent: the item being shown
    bool checkBadge = false; // top-right, extra: the item has an answer
};

SquareButtonLook squareButtonLook(bool isCurrent, bool isAnswered,
                                  std::optional<QColor> borderColor,
                                  std::optional<QColor> textColor);

// The square item button of the question grids. Badges overlap the corners by 4 and are not
// clipped: the widget keeps that much room around the button.
class CustomSquareButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomSquareButton)

public:
    struct Fields
    {
        QColor color;
        QString label;
        std::function<void()> onPressed;
        std::optional<QColor> borderColor;
        std::optional<QColor> textColor;
        bool isCurrent = false;
        bool isAnswered = false;
    };

    explicit CustomSquareButton(Fields fields, QWidget *parent = nullptr);

    SquareButtonLook look() const;
    QColor fillColor() const { return m_fields.color; }
    // The button's own square, inside the room kept for the badges.
    QRectF buttonRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    Fields m_fields;
};

// How the round buttons are drawn.
struct CircleLook
{
    QColor fill;
    QColor border;
    double borderWidth = 1;
    QColor caption;
    QColor ripple;
};

CircleLook circleButtonLook(std::optional<QColor> color);
CircleLook circleAnswerButtonLook(bool isSelected);

// A round button with a short caption ("SE", "BR").
class CircleButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircleButton)

public:
    CircleButton(const QString &label, std::function<void()> onPressed,
                 std::optional<QColor> color = std::nullopt, QWidget *parent = nullptr);

    CircleLook look() const { return circleButtonLook(m_color); }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_color;
};

// A round option-letter button of the exam runners.
class CircleAnswerButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircleAnswerButton)

public:
    CircleAnswerButton(bool isSelected, const QString &letter, std::function<void()> onPressed,
                       QWidget *parent = nullptr);

    CircleLook look() const { return circleAnswerButtonLook(m_isSelected); }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isSelected = false;
};
