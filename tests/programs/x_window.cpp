// An X window of the tests' own, as a screensaver's host program makes one, and what is in it:
//   x_window make W H NAME    makes a mapped window W × H at 30,40 named NAME that outlives this
//                             program, and prints its id (0x hex)
//   x_window root             prints the root window's id
//   x_window resize ID W H    resizes it
//   x_window destroy ID       destroys it
//   x_window clear ID         paints it black (its background)
//   x_window look ID [PPM]    prints "size=WxH at=X,Y map=viewable|unmapped name=NAME lit=F":
//                             F the share of its pixels that are not black; writes them as PPM
// Status 1 when the display or the window is not there.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool failed = false;
int on_error(Display*, XErrorEvent*) {
    failed = true;
    return 0;
}

unsigned shift_of(unsigned long mask) {
    unsigned shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int look(Display* display, Window window, const char* ppm) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || failed) return 1;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, a.root, 0, 0, &x, &y, &child);
    char* name = nullptr;
    XFetchName(display, window, &name);
    long lit = 0;
    if (a.map_state == IsViewable) {
        XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image) return 1;
        FILE* out = ppm ? std::fopen(ppm, "wb") : nullptr;
        if (out) std::fprintf(out, "P6\n%d %d\n255\n", a.width, a.height);
        const unsigned rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
        for (int row = 0; row < a.height; ++row)
            for (int col = 0; col < a.width; ++col) {
                const unsigned long p = XGetPixel(image, col, row);
                const unsigned char rgb[3] = {static_cast<unsigned char>((p & image->red_mask) >> rs),
                                              static_cast<unsigned char>((p & image->green_mask) >> gs),
                                              static_cast<unsigned char>((p & image->blue_mask) >> bs)};
                if (rgb[0] > 8 || rgb[1] > 8 || rgb[2] > 8) ++lit;
                if (out) std::fwrite(rgb, 1, 3, out);
            }
        if (out) std::fclose(out);
        XDestroyImage(image);
    }
    std::printf("size=%dx%d at=%d,%d map=%s name=%s lit=%.3f\n", a.width, a.height, x, y,
                a.map_state == IsViewable ? "viewable" : "unmapped", name ? name : "",
                static_cast<double>(lit) / (static_cast<double>(a.width) * a.height));
    if (name) XFree(name);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x_window make W H NAME | root | resize ID W H | destroy ID | clear ID | look ID [PPM]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_window: no display\n");
        return 1;
    }
    XSetErrorHandler(on_error);
    const char* command = argv[1];
    const Window window = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0;
    int status = 0;
    if (!std::strcmp(command, "make") && argc == 5) {
        const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 30, 40, std::atoi(argv[2]),
                                             std::atoi(argv[3]), 0, 0, BlackPixel(display, DefaultScreen(display)));
        XStoreName(display, w, argv[4]);
        XSelectInput(display, w, StructureNotifyMask);
        XMapWindow(display, w);
        for (XEvent e;;) {
            XNextEvent(display, &e);
            if (e.type == MapNotify) break;
        }
        // The window stays when this program ends, as a screensaver's host program keeps its own.
        XSetCloseDownMode(display, RetainPermanent);
        std::printf("0x%lx\n", w);
    } else if (!std::strcmp(command, "root") && argc == 2) {
        std::printf("0x%lx\n", DefaultRootWindow(display));
    } else if (!std::strcmp(command, "resize") && argc == 5) {
        XResizeWindow(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (!std::strcmp(command, "destroy") && argc == 3) {
        XDestroyWindow(display, window);
    } else if (!std::strcmp(command, "clear") && argc == 3) {
        XClearWindow(display, window);
    } else if (!std::strcmp(command, "look") && (argc == 3 || argc == 4)) {
        status = look(display, window, argc == 4 ? argv[3] : nullptr);
    } else {
        std::fprintf(stderr, "x_window: unknown command\n");
        status = 2;
    }
    XSync(display, False);
    if (failed && !status) status = 1;
    if (status == 1) std::fprintf(stderr, "x_window: no such window\n");
    XCloseDisplay(display);
    return status;
}
