// A private X server for tests that need a display: starts Xvfb on a free
// display number (the server picks it and reports it; with KV_XVFB_DISPLAYS
// set, the first of its numbers that is free), points DISPLAY at it, and
// ends it when the object goes away. Only clients holding its
// cookie connect: XAUTHORITY names a file with the cookies of this
// process's servers, which the programs a test starts inherit.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

class XvfbServer {
public:
    explicit XvfbServer(int width = 1024, int height = 768, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool ok() const { return myPid > 0 && !myDisplay.empty(); }
    const std::string &display() const { return myDisplay; }
    const std::string &why() const { return myWhy; }

private:
    int myPid;
    std::string myDisplay;
    std::string myWhy;
    std::string myAuthFile;
};

// Publishes the desktop's work area on the display DISPLAY names, as a
// window manager does (the root window's _NET_WORKAREA); false when the
// display cannot be opened.
bool publishWorkArea(int x, int y, int width, int height);

// Called with the text of an X error that no handler of the program took.
// The tests fail the running test (KvXErrorGtest.cpp); the fuzz targets
// that draw end the run, so that the input that caused it is kept.
void reportUnhandledXError(const std::string &text);

// Writes an RGB image (rows top first) as a PNG file.
bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgb);

} // namespace kvtest
