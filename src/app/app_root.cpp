#include "app_root.h"

#include "controls/bubble_background.h"
#include "routes.h"
#include "supabase_auth/auth_wrapper.h"

#include "ui/navigator.h"

#include <QApplication>

MyApp::MyApp(QObject *parent, const std::function<void(QWidget *)> &place)
    : QObject(parent)
{
    m_navigator = new Navigator;
    m_navigator->setRoutes(appRoutes());
    m_background = new BubbleBackground(m_navigator, bubbleCount);
    if (place) {
        place(m_background);
    }
    m_navigator->setRoot(new AuthWrapper(m_navigator));
}

MyApp::~MyApp() = default;

BubbleBackground *MyApp::rootWidget() const
{
    return m_background;
}

Navigator *MyApp::navigator() const
{
    return m_navigator;
}
