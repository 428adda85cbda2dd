#!/usr/bin/env python3
"""Clicks at a point of an X display and times how long the screen takes to show a look.

    click_to_pixels.py grab X Y W H OUT          saves the pixels of the rectangle to OUT
    click_to_pixels.py click X Y RX RY RW RH REF [LIMIT_S]
        presses and releases the first button at X,Y (through XTEST, as a mouse does) and watches
        the rectangle RX,RY,RW,RH until its pixels equal those saved in REF; prints the
        milliseconds from the press to the first look that matched, or "timeout".

Only the X11 client library and its XTEST extension are used (through ctypes), so that the
watch adds no program start to the figure: each look is one XGetImage of the rectangle.
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage = None  # a macro in C: the image's own destroy function is called below
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                             ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                             ctypes.c_int]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_ulong]
ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    # The head of Xlib's XImage, up to the fields read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def pixels(display, root, x, y, w, h):
    image = x11.XGetImage(display, root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
    if not image:
        sys.exit("XGetImage failed")
    head = ctypes.cast(image, ctypes.POINTER(XImage)).contents
    data = ctypes.string_at(head.data, head.bytes_per_line * head.height)
    x11.XFree(head.data)
    x11.XFree(ctypes.c_void_p(image))
    return data


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    root = x11.XDefaultRootWindow(display)
    if sys.argv[1] == "grab":
        x, y, w, h = (int(v) for v in sys.argv[2:6])
        with open(sys.argv[6], "wb") as out:
            out.write(pixels(display, root, x, y, w, h))
        return
    if sys.argv[1] != "click":
        sys.exit(__doc__)
    cx, cy, rx, ry, rw, rh = (int(v) for v in sys.argv[2:8])
    with open(sys.argv[8], "rb") as ref:
        wanted = ref.read()
    limit = float(sys.argv[9]) if len(sys.argv) > 9 else 20.0
    x11.XWarpPointer(display, 0, root, 0, 0, 0, 0, cx, cy)
    x11.XSync(display, 0)
    time.sleep(0.2)  # the move is over before the press
    pressed = time.monotonic()
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
    while time.monotonic() - pressed < limit:
        if pixels(display, root, rx, ry, rw, rh) == wanted:
            print("%.2f" % ((time.monotonic() - pressed) * 1000))
            return
    print("timeout")


main()
