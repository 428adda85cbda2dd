#pragma once

#include <QLabel>

#include <functional>

// A round avatar of 44 showing an initial in primary on accent; a click calls onClick.
class Avatar final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Avatar)

public:
    Avatar(const QString &initial, std::function<void()> onClick, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Drawn here rather than by a style sheet, whose rounded background takes a large part of
    // the dashboard's first paint.
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onClick;
};
