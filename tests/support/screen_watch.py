#!/usr/bin/env python3
"""Hashes an X screen, for end-to-end scripts that must tell when it changes.

    screen_watch.py X Y W H [SECONDS]

Prints one line per look at the screen named by $DISPLAY: the time in
milliseconds since the epoch, an MD5 of the whole root window's pixels and
an MD5 of the rectangle X Y W H of it. Without SECONDS it looks once; with
it, every SECONDS until it is stopped (each line flushed at once, so a
script can read the file while it grows).

The pixels come straight from the X server (XGetImage through libX11), a
few milliseconds a look where ImageMagick's import takes a quarter of a
second, so a look every quarter second still leaves the CPU to the panel.
"""

import ctypes
import ctypes.util
import hashlib
import sys
import time


class XImage(ctypes.Structure):
    # The leading members of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def open_x():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("screen_watch.py: cannot open the display named by $DISPLAY")
    return x, display


def digest(x, display, root, rect):
    left, top, width, height = rect
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    image = x.XGetImage(display, root, left, top, width, height, all_planes, z_pixmap)
    if not image:
        sys.exit("screen_watch.py: XGetImage failed (is the rectangle on the screen?)")
    try:
        return hashlib.md5(ctypes.string_at(image.contents.data,
                                            image.contents.bytes_per_line * height)).hexdigest()
    finally:
        x.XDestroyImage(image)


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    rect = tuple(int(value) for value in sys.argv[1:5])
    interval = float(sys.argv[5]) if len(sys.argv) == 6 else None
    x, display = open_x()
    root = x.XDefaultRootWindow(display)
    whole = (0, 0, x.XDisplayWidth(display, 0), x.XDisplayHeight(display, 0))
    while True:
        started = time.time()
        print(int(started * 1000), digest(x, display, root, whole), digest(x, display, root, rect),
              flush=True)
        if interval is None:
            return
        time.sleep(max(0.0, interval - (time.time() - started)))


if __name__ == "__main__":
    main()
