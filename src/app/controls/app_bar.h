#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The bar at the top of a page: the title on `secondary`, a back button while the page can be
// closed, and room for actions at the end.
class AppBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppBar)

public:
    static constexpr int barHeight = 60;

    explicit AppBar(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    // Adds a widget at the end of the bar, after the ones added before.
    void addAction(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QToolButton *m_back = nullptr;
    QHBoxLayout *m_actions = nullptr;
};
