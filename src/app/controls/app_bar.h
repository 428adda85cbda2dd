#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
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
    ~AppBar() override;

    QString title() const;
    void setTitle(const QString &title);
    // Adds a widget at the end of the bar, after the ones added before.
    void addAction(QWidget *widget);
    // What the back button does instead of closing the topmost route.
    void setBackAction(std::function<void()> action);
    // Puts widget at the start of the bar in place of the back button, which then never shows.
    void setLeading(QWidget *widget);
    // Puts widget at the start of the bar, after the back button (and before a title that is
    // not centred).
    void addAfterBack(QWidget *widget);
    void setTitleFont(const QFont &font);
    // Shows widget (taken over) in place of the title's text; title() keeps the text.
    void setTitleWidget(QWidget *widget);
    QWidget *titleWidget() const { return m_titleWidget; }
    // The colour of the title and the back arrow (`primary` unless set).
    void setTitleColor(const QColor &color);
    QColor titleColor() const;
    // The bar's colour (`secondary` unless set).
    void setBackgroundColor(const QColor &color);
    // Draws the title in the middle of the bar instead of after the back button.
    void setTitleCentered(bool centered);
    bool isTitleCentered() const { return m_titleCentered; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCenteredTitle();
    QWidget *shownTitle() const;

    QLabel *m_title = nullptr;
    QWidget *m_titleWidget = nullptr;
    QToolButton *m_back = nullptr;
    QHBoxLayout *m_actions = nullptr;
    QHBoxLayout *m_layout = nullptr;
    // Holds the centred title's width in the row (owned by the bar, in the row while centred).
    QSpacerItem *m_titleRoom = nullptr;
    bool m_titleCentered = false;
    bool m_hasLeading = false;
    QColor m_background;
    std::function<void()> m_backAction;
};
