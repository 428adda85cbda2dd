#include "window/desktop_window_state.h"
#include "window/input_method.h"

#include <QAbstractNativeEventFilter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QRect>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcDesktopState, "tundro.window.desktop")

namespace {

// A reply of xcb, freed with free().
template<typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template<typename Reply> XcbReply<Reply> adopt(Reply *reply)
{
    return XcbReply<Reply>(reply, &std::free);
}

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

// Tells when the X server restacks, maps or unmaps a top-level window, or the window manager
// changes its list of windows: a connection of its own asks for the root window's substructure
// and property events, which Qt's connection does not (and which Qt would take for its own).
// Nothing is read or asked through it but these events.
class StackingWatch final : public QObject
{
public:
    explicit StackingWatch(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(m_connection)) {
            qCWarning(lcDesktopState) << "the stacking of windows is not followed: no second"
                                      << "connection to the X server";
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screen && it.rem; ++i) {
            xcb_screen_next(&it);
        }
        if (!it.rem) {
            return;
        }
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, it.data->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection),
                                                       QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &StackingWatch::drain);
    }

    ~StackingWatch() override
    {
        m_notifier.reset();
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
    }

private:
    void drain()
    {
        bool any = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            std::free(event);
            any = true;
        }
        if (xcb_connection_has_error(m_connection)) {
            qCWarning(lcDesktopState) << "the stacking of windows is no longer followed: the"
                                      << "second connection to the X server broke";
            m_notifier->setEnabled(false);
        }
        if (any) {
            m_changed();
        }
    }

    std::function<void()> m_changed;
    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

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
        m_clientList = internAtom(m_connection, "_NET_CLIENT_LIST");
        m_windowDesktop = internAtom(m_connection, "_NET_WM_DESKTOP");
        m_currentDesktop = internAtom(m_connection, "_NET_CURRENT_DESKTOP");
        m_moveResize = internAtom(m_connection, "_NET_MOVERESIZE_WINDOW");
        const xcb_query_extension_reply_t *resources =
            xcb_get_extension_data(m_connection, &xcb_res_id);
        m_knowsOwners = resources && resources->present;
        m_inputMethod = InputMethod::ofQt();
        qGuiApp->installNativeEventFilter(this);
        read();
        // Restacks come in bursts (a window manager moves the frame and its decorations one by
        // one): one report for each pass of the event loop.
        m_stacking = std::make_unique<StackingWatch>([this] {
            if (!m_stackingReported) {
                m_stackingReported = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_stackingReported = false;
                        Q_EMIT changed();
                    },
                    Qt::QueuedConnection);
            }
        });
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

    // The X server's own stacking order of the root window's children decides: the window
    // manager's frames and the windows that no window manager manages (override-redirect), which
    // the window manager's lists leave out. The window manager's list of the windows it manages
    // says which frame holds which program's window: the window manager's stacking list need not
    // follow the stacking (Fluxbox keeps it in the order the windows were made). The windows of
    // the input method the application types through are part of the typing, not covers.
    std::optional<QList<quint64>> windowsAbove() const override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window) {
            return std::nullopt;
        }
        const xcb_window_t root = rootOf(window);
        const QList<xcb_window_t> stack = children(root); // from the bottom up
        const xcb_window_t ownTop = topLevelOf(window, root);
        const qsizetype ownIndex = stack.indexOf(ownTop);
        if (ownIndex < 0) {
            return std::nullopt;
        }
        const std::optional<QRect> ownArea = shownArea(ownTop);
        if (!ownArea) {
            return QList<quint64>{}; // not shown: nothing lies over it
        }
        const QHash<xcb_window_t, xcb_window_t> managed = managedByTopLevel(root);
        QList<quint64> above;
        for (qsizetype index = stack.size() - 1; index > ownIndex; --index) {
            const xcb_window_t top = stack[index];
            // The program's window that the frame holds, or the window itself.
            const xcb_window_t shown = managed.value(top, top);
            if (isOwn(shown)) {
                continue;
            }
            const std::optional<QRect> area = shownArea(top);
            if (area && area->intersects(*ownArea) && !isInputMethodWindow(shown)) {
                above.append(quint64(shown));
            }
        }
        return above;
    }

    void raiseOver(const QList<quint64> &windows) override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window || windows.isEmpty()) {
            return;
        }
        const xcb_window_t root = rootOf(window);
        const xcb_window_t ownTop = topLevelOf(window, root);
        if (!ownTop) {
            return;
        }
        const QList<xcb_window_t> managed =
            windowList(root, m_clientList).value_or(QList<xcb_window_t>{});
        for (const quint64 id : windows) {
            const auto other = xcb_window_t(id);
            if (managed.contains(other) || isOwn(other) || isInputMethodWindow(other)) {
                continue;
            }
            // The display carries it out for a window that no window manager redirects; one that
            // vanished meanwhile gives an error, which is read here rather than reported.
            const uint32_t values[] = {ownTop, XCB_STACK_MODE_BELOW};
            const xcb_void_cookie_t cookie = xcb_configure_window_checked(
                m_connection, other, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                values);
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                qCInfo(lcDesktopState) << "a window over the exam window could not be put"
                                       << "beneath it: X error" << error->error_code;
                std::free(error);
            }
        }
    }

    void requestPlace(const QRect &place) override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window || !place.isValid()) {
            return;
        }
        // _NET_MOVERESIZE_WINDOW: north-west gravity, x, y, width and height given, from a
        // pager (a window manager may ignore an application's request for a full-screen window).
        constexpr uint32_t northWest = 1;
        constexpr uint32_t allFour = 0xFu << 8;
        constexpr uint32_t fromPager = 2u << 12;
        sendToDesktop(window, m_moveResize,
                      {northWest | allFour | fromPager, uint32_t(place.x()), uint32_t(place.y()),
                       uint32_t(place.width()), uint32_t(place.height())});
    }

    std::optional<bool> isOnCurrentDesktop() const override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window) {
            return std::nullopt;
        }
        const std::optional<uint32_t> own = cardinal(window, m_windowDesktop);
        const std::optional<uint32_t> current = cardinal(rootOf(window), m_currentDesktop);
        if (!own || !current) {
            return std::nullopt;
        }
        return *own == *current || *own == allDesktops;
    }

    void requestAbove() override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window) {
            return;
        }
        // Add, the state, none, from an application.
        sendToDesktop(window, m_wmState, {1, m_above, 0, 1, 0});
    }

    void requestCurrentDesktop() override
    {
        const xcb_window_t window = currentWindow();
        if (!m_connection || !window) {
            return;
        }
        const std::optional<uint32_t> current = cardinal(rootOf(window), m_currentDesktop);
        if (current) {
            // The desktop, from an application.
            sendToDesktop(window, m_windowDesktop, {*current, 1, 0, 0, 0});
        }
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
                        Q_EMIT changed();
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

    static constexpr uint32_t allDesktops = 0xFFFFFFFF;

    // A request to the window manager about window (a client message to the root window).
    void sendToDesktop(xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) const
    {
        if (type == XCB_ATOM_NONE) {
            return;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        for (std::size_t i = 0; i < data.size(); ++i) {
            message.data.data32[i] = data[i];
        }
        xcb_send_event(m_connection, 0, rootOf(window),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

    // A number that a window's property holds; none when it is not set.
    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property) const
    {
        if (property == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        const auto reply = adopt(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) < int(sizeof(uint32_t))) {
            return std::nullopt;
        }
        return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    }

    // The children of a window, from the bottom of its stack up.
    QList<xcb_window_t> children(xcb_window_t window) const
    {
        const auto tree = adopt(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree) {
            return {};
        }
        const xcb_window_t *first = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
    }

    // The child of the root that holds window (the window manager's frame around it, or the
    // window itself).
    xcb_window_t topLevelOf(xcb_window_t window, xcb_window_t root) const
    {
        // Window managers nest a window a few levels deep at most; the limit guards against a
        // tree that changes while it is walked.
        for (int depth = 0; depth < 16; ++depth) {
            const auto tree = adopt(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
            if (!tree || tree->parent == XCB_WINDOW_NONE) {
                return XCB_WINDOW_NONE; // gone meanwhile
            }
            if (tree->parent == root) {
                return window;
            }
            window = tree->parent;
        }
        return XCB_WINDOW_NONE;
    }

    // Where a top-level window is on the screen while it is shown; none when it is not, or when
    // it only takes input and shows nothing.
    std::optional<QRect> shownArea(xcb_window_t top) const
    {
        const auto attributes = adopt(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, top), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            return std::nullopt;
        }
        const auto geometry = adopt(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, top), nullptr));
        if (!geometry) {
            return std::nullopt;
        }
        const int border = geometry->border_width;
        return QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                     geometry->height + 2 * border);
    }

    // Windows made through the application's connection are its own (its window, menus, tool
    // tips and completers).
    bool isOwn(xcb_window_t window) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        return (window & ~setup->resource_id_mask) == setup->resource_id_base;
    }

    // Whether window is one of the input method's own (its candidate list, pre-edit or notice):
    // the instance name of its WM_CLASS and the program that the display says made it (never the
    // window's own _NET_WM_PID, which any program can set) name the same program of the input
    // method that Qt's input context types through. Where the display does not tell a window's
    // owner, no window is the input method's.
    bool isInputMethodWindow(xcb_window_t window) const
    {
        if (m_inputMethod == InputMethod::Framework::None || !m_knowsOwners) {
            return false;
        }
        const QString instance = windowInstance(window);
        if (instance.isEmpty()) {
            return false;
        }
        const std::optional<uint32_t> pid = ownerProcess(window);
        if (!pid) {
            return false;
        }
        // The program's file, as the system names it (readable for a program of the same user).
        const QString program =
            QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(*pid)).symLinkTarget())
                .fileName();
        return InputMethod::isOwnWindow(m_inputMethod, instance, program);
    }

    // The instance name of a window's WM_CLASS; empty when it has none.
    QString windowInstance(xcb_window_t window) const
    {
        const auto reply = adopt(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
        if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) {
            return {};
        }
        // "instance\0class\0"
        const auto *text = static_cast<const char *>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return QString::fromLatin1(text, int(qstrnlen(text, uint(length))));
    }

    // The process of the local program that made window, as the X server knows its connection
    // (the X-Resource extension); none for a program on another computer, or when not told.
    std::optional<uint32_t> ownerProcess(xcb_window_t window) const
    {
        const xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const auto reply = adopt(xcb_res_query_client_ids_reply(
            m_connection, xcb_res_query_client_ids(m_connection, 1, &spec), nullptr));
        if (!reply) {
            return std::nullopt;
        }
        for (xcb_res_client_id_value_iterator_t it =
                 xcb_res_query_client_ids_ids_iterator(reply.get());
             it.rem; xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                return *xcb_res_client_id_value_value(it.data);
            }
        }
        return std::nullopt;
    }

    // The windows that a window manager manages, by the child of the root that holds each (its
    // frame); empty without a window manager that lists them.
    QHash<xcb_window_t, xcb_window_t> managedByTopLevel(xcb_window_t root) const
    {
        QHash<xcb_window_t, xcb_window_t> managed;
        for (const xcb_window_t client :
             windowList(root, m_clientList).value_or(QList<xcb_window_t>{})) {
            if (const xcb_window_t top = topLevelOf(client, root)) {
                managed.insert(top, client);
            }
        }
        return managed;
    }

    // A property of the root window that lists windows; none when it is not set.
    std::optional<QList<xcb_window_t>> windowList(xcb_window_t root, xcb_atom_t property) const
    {
        if (property == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        // Up to 4096 windows, far more than a desktop shows.
        const auto reply = adopt(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, root, property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) {
            return std::nullopt;
        }
        const auto *first = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_window_t));
        return QList<xcb_window_t>(first, first + count);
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
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_windowDesktop = XCB_ATOM_NONE;
    xcb_atom_t m_currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t m_moveResize = XCB_ATOM_NONE;
    // The display tells which program made a window (X-Resource).
    bool m_knowsOwners = false;
    InputMethod::Framework m_inputMethod = InputMethod::Framework::None;
    std::unique_ptr<StackingWatch> m_stacking;
    bool m_stackingReported = false;
    mutable xcb_window_t m_readWindow = 0;
    mutable std::optional<bool> m_isFullScreen;
    mutable std::optional<bool> m_isAbove;
};

} // namespace

std::unique_ptr<DesktopWindowState> DesktopWindowState::create(QWidget *window)
{
    return std::make_unique<X11DesktopWindowState>(window);
}
