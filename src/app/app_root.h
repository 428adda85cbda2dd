#pragma once

#include <QObject>
#include <QPointer>

class BubbleBackground;
class EssayExamProvider;
class Navigator;
class QApplication;
class QWidget;

// The application's look: the palette as colour scheme, the "custom" font family, transparent
// pages over the background, and the styles of bars, buttons, list entries and dialogs.
void applyTheme(QApplication &app);
QString themeStyleSheet();

// The application root: the theme, the named routes, and one navigator drawn over the bubble
// background with the sign-in gate as its first route. Lives as long as the application.
class MyApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyApp)

public:
    static constexpr int bubbleCount = 7;

    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    // The root widget: the bubble background with the navigator as its content. Whoever shows
    // it (the window) takes ownership.
    BubbleBackground *rootWidget() const;
    Navigator *navigator() const;

    // The app-wide essay-exam state, created on first use and kept for the application's life.
    static EssayExamProvider &essayExamProvider();

private:
    QPointer<BubbleBackground> m_background;
    QPointer<Navigator> m_navigator;
};
