// A small host for the Kelvo control: it makes a window (or uses the one
// given with -window), embeds the control in it with the page's
// parameters, runs the control's events and prints each notification it
// handles. It ends when the download has ended and, with -seconds, after
// that many seconds; the control's window then goes away.
//
//   kelvoctlhost [-window ID] [-seconds N] [_cx=W _cy=H] src=URL
//                [bgcolor=TEXT] [track=TEXT]
//
// The window it makes takes the page's extent (hundredths of a millimetre,
// at 96 pixels per inch), 400 x 200 without one.

#include "plugins/activex/KelvoCtl.h"
#include "sys/SYS_Display.h"

#include <chrono>
#include <iostream>
#include <stdlib.h>
#include <string.h>
#include <string>

int main(int argc, char **argv)
{
    KelvoCtl ctl;
    unsigned long host = 0;
    double seconds = 0;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-window" && i + 1 < argc) {
            host = strtoul(argv[++i], nullptr, 0);
        } else if (a == "-seconds" && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else {
            size_t eq = a.find('=');
            if (eq == std::string::npos ||
                !ctl.setParameter(a.substr(0, eq), a.substr(eq + 1))) {
                std::cerr << "usage: kelvoctlhost [-window ID] [-seconds N] "
                             "[_cx=W _cy=H] src=URL [bgcolor=TEXT] [track=TEXT]\n";
                return 2;
            }
        }
    }
    SYS_Display *d = nullptr;
    if (!host) {
        d = SYSopenDisplay();
        if (!d) {
            std::cerr << "kelvoctlhost: no display\n";
            return 1;
        }
        SYS_WindowRequest r = {};
        const int w = KelvoCtl::extentPixels(ctl.getExtentX());
        const int h = KelvoCtl::extentPixels(ctl.getExtentY());
        r.width = w > 0 ? w : 400;
        r.height = h > 0 ? h : 200;
        r.title = "Kelvo control";
        r.framed = 1;
        r.visible = 1;
        host = SYScreateWindow(d, r);
        SYSflushDisplay(d);
    }
    ctl.setMessageHandler([](const char *title, const char *text) {
        std::cout << "message " << title << ": " << text << std::endl;
    });
    ctl.setNotifyHandler([](int what, const std::string &text) {
        std::cout << "notify " << what << " " << text << std::endl;
    });
    if (!ctl.createWindow(host)) {
        std::cerr << "kelvoctlhost: cannot embed the control\n";
        return 1;
    }
    bool done = false;
    auto end = std::chrono::steady_clock::now();
    while (!done || std::chrono::steady_clock::now() < end) {
        if (ctl.processEvents(50) == KC_NOTIFY_DONE) {
            done = true;
            std::cout << "percent " << ctl.getPercent() << std::endl;
            end = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(int(seconds * 1000));
        }
    }
    ctl.destroyWindow();
    PLUGwaitForEndings();
    if (d)
        SYScloseDisplay(d);
    return 0;
}
