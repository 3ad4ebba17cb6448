// Presses and lets go of one key at the X display after a delay, through
// the XTEST extension, for a picture of what only a key at the window shows
// (the F1 overlay). Built against libX11 and libXtst; see ../README.md.
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// From X11/extensions/XTest.h (libxtst-dev), which is all of it this needs.
int XTestFakeKeyEvent(Display*, unsigned int keycode, Bool press, unsigned long delay);

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: press-key KEYSYM SECONDS\n");
        return 2;
    }
    usleep((useconds_t)(atof(argv[2]) * 1e6));
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "press-key: cannot open the display\n");
        return 1;
    }
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
    if (!key) {
        fprintf(stderr, "press-key: no key '%s' on this display\n", argv[1]);
        return 1;
    }
    XTestFakeKeyEvent(display, key, True, 0);
    XFlush(display);
    usleep(100000);
    XTestFakeKeyEvent(display, key, False, 0);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
