// Another program's window that no window manager manages (override-redirect), as a script
// opens one over the exam window to read notes through:
//
//   cover_window X Y WIDTH HEIGHT [--stay-on-top]
//
// Prints the window's id once it is mapped, then keeps it shown until the program is killed.
// With --stay-on-top it raises itself again whenever another window covers part of it.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: cover_window X Y WIDTH HEIGHT [--stay-on-top]\n");
        return 2;
    }
    const bool stayOnTop = argc > 5 && std::strcmp(argv[5], "--stay-on-top") == 0;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cover_window: no display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    const xcb_screen_t *screen = it.data;
    const xcb_window_t window = xcb_generate_id(connection);
    // Background pixel, override-redirect, event mask: in the order of their bits.
    const uint32_t values[] = {0x00ffcc00u, 1u,
                               stayOnTop ? uint32_t(XCB_EVENT_MASK_VISIBILITY_CHANGE) : 0u};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                      int16_t(std::atoi(argv[1])), int16_t(std::atoi(argv[2])),
                      uint16_t(std::atoi(argv[3])), uint16_t(std::atoi(argv[4])), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, window);
    // Mapped once the server has answered a request sent after the map.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("0x%x\n", window);
    std::fflush(stdout);
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY &&
            reinterpret_cast<xcb_visibility_notify_event_t *>(event)->state !=
                XCB_VISIBILITY_UNOBSCURED) {
            const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
            xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
            xcb_flush(connection);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
