#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class BubbleBackground;
class Navigator;
class QWidget;

// The application root: the named routes, and one navigator drawn over the bubble
// background with the sign-in gate as its first route. Lives as long as the application.
class MyApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyApp)

public:
    static constexpr int bubbleCount = 7;

    // place, when given, receives the root widget (to show it) before the first route is
    // built inside it, so that the route's widgets are styled once, where they stay.
    explicit MyApp(QObject *parent = nullptr, const std::function<void(QWidget *)> &place = {});
    ~MyApp() override;

    // The root widget: the bubble background with the navigator as its content. Whoever shows
    // it (the window) takes ownership.
    BubbleBackground *rootWidget() const;
    Navigator *navigator() const;

private:
    QPointer<BubbleBackground> m_background;
    QPointer<Navigator> m_navigator;
};
