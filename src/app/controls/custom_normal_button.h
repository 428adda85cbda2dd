#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class CustomNormalButtonContent;

// The standard text button: white with a secondary outline, covered in accent while the pointer
// is over it. Without an action it is shown disabled.
class CustomNormalButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomNormalButton)

public:
    CustomNormalButton(const QString &label, double padding, std::function<void()> onPressed,
                       std::optional<double> fontSize = std::nullopt, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    double fontSize() const { return m_fontSize; }
    // The button itself, without its outer margin.
    QAbstractButton *button() const;

private:
    QString m_label;
    double m_fontSize = 14;
    CustomNormalButtonContent *m_content = nullptr;
};

// The drawn part of CustomNormalButton; keeps the hovered flag.
class CustomNormalButtonContent final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomNormalButtonContent)

public:
    CustomNormalButtonContent(const QString &label, double padding, double fontSize,
                              QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QColor fillColor() const;
    QColor captionColor() const;
    int elevation() const { return m_hovered ? 40 : 5; }
    // The caption's font as drawn now: scaled down when the caption is wider than the room
    // inside the padding (a fixed-size button), never cut at both ends.
    QFont drawnCaptionFont() const;
    QRectF captionBox() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    QFont captionFont() const;
    QRectF outline() const;

    double m_padding = 0;
    double m_fontSize = 14;
    bool m_hovered = false;
};
