#include "window/desktop_window_state.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Follows _NET_WM_STATE of the window's current X window (Qt makes a new one when the window's
// flags change) from the property changes that reach Qt's own connection.
class X11DesktopWindowState final : public DesktopWindowState, public QAbstractNativeEventFilter
{
public:
    explicit X11DesktopWindowState(QWidget *window)
        : m_window(window)
    {
        auto *x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) {
            return;
        }
        m_connection = x11->connection();
        m_wmState = internAtom(m_connection, "_NET_WM_STATE");
        m_fullScreen = internAtom(m_connection, "_NET_WM_STATE_FULLSCREEN");
        m_above = internAtom(m_connection, "_NET_WM_STATE_ABOVE");
        qGuiApp->installNativeEventFilter(this);
        read();
    }

    ~X11DesktopWindowState() override
    {
        if (m_connection && qGuiApp) {
            qGuiApp->removeNativeEventFilter(this);
        }
    }

    std::optional<bool> isFullScreen() const override
    {
        followWindow();
        return m_isFullScreen;
    }
    std::optional<bool> isAbove() const override
    {
        followWindow();
        return m_isAbove;
    }

    void requestAbove() override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window) {
            return;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_wmState;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = m_above;
        message.data.data32[2] = 0;
        message.data.data32[3] = 1; // from an application
        xcb_send_event(m_connection, 0, rootOf(window),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->atom == m_wmState && change->window == currentWindow()) {
            // Read after Qt has handled the event (it follows full screen from it too).
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (read()) {
                        emit changed();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The native window of now: Qt makes a new one when the window's flags change, under the
    // same QWindow (the widget's own id is not updated).
    xcb_window_t currentWindow() const
    {
        const QWindow *handle = m_window ? m_window->windowHandle() : nullptr;
        return handle && handle->handle() ? xcb_window_t(handle->winId()) : 0;
    }

    xcb_window_t rootOf(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!geometry) {
            return window;
        }
        const xcb_window_t root = geometry->root;
        std::free(geometry);
        return root;
    }

    // A window made anew has a state of its own, which need not change after it is made.
    void followWindow() const
    {
        if (m_connection && currentWindow() != m_readWindow) {
            read();
        }
    }

    // Reads the current state; true when it differs from what was known.
    bool read() const
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window) {
            return false;
        }
        m_readWindow = window;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, window, m_wmState, XCB_ATOM_ATOM, 0, 64);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (!reply) {
            return false; // gone already: a newer window follows
        }
        bool fullScreen = false;
        bool above = false;
        if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < count; ++i) {
                fullScreen = fullScreen || atoms[i] == m_fullScreen;
                above = above || atoms[i] == m_above;
            }
        }
        std::free(reply);
        const bool differs = m_isFullScreen != fullScreen || m_isAbove != above;
        m_isFullScreen = fullScreen;
        m_isAbove = above;
        return differs;
    }

    QPointer<QWidget> m_window;
    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_fullScreen = XCB_ATOM_NONE;
    xcb_atom_t m_above = XCB_ATOM_NONE;
    mutable xcb_window_t m_readWindow = 0;
    mutable std::optional<bool> m_isFullScreen;
    mutable std::optional<bool> m_isAbove;
};

} // namespace

std::unique_ptr<DesktopWindowState> DesktopWindowState::create(QWidget *window)
{
    return std::make_unique<X11DesktopWindowState>(window);
}
