// The embeddable Kelvo control: given the address of a synth, it downloads
// it on a thread of its own while it shows a progress bar and the download
// status in its window (a plug inside the host's window), then hands the
// file to the player, started inside the control's window. When its
// window goes away it tells the player to quit.
//
// Properties: `src` (the address), `bcolor` (the background colour text,
// saved in a page's parameters as "bgcolor") and `track`. The host calls
// createWindow and destroyWindow as its page shows and hides the control
// and runs processEvents from its event loop: notifications of the
// download are handled there, one at a time, while the download thread
// waits for each.
#pragma once

#include "plugins/PLUG_Launch.h"
#include "util/UT_Thread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdint.h>
#include <string>

struct SYS_EmbedWindow;

// Notifications of the download thread.
enum KC_Notify { KC_NOTIFY_STATUS = 1, KC_NOTIFY_PERCENT = 2, KC_NOTIFY_DONE = 3 };

// The state one download shares between the window side and its thread.
struct KC_DownloadJob {
    std::atomic<unsigned long> notifyWindow{0}; // 0 once the window is gone
    std::atomic<bool> abort{false};
    std::string url;
    std::string cacheFile;
    std::atomic<int64_t> result{-1};
    std::atomic<int> percent{0};
    std::atomic<uint64_t> progress{0};
    std::atomic<uint64_t> progressMax{0};
    // The last progress seen by this job's percent computation: each
    // download starts afresh, so that a second download of the same file
    // still reaches its end on the bar.
    uint64_t lastProgress = UINT64_MAX;

    // Texts and the notification handshake.
    std::mutex lock;
    std::condition_variable changed;
    std::string statusText;
    std::string finalText;
    int pending = 0; // the notification waiting to be handled, 0 when none

    void reset();
};

// The largest extent taken from a page: 2 m, some 7559 pixels.
enum { KC_MAX_EXTENT = 200000 };

class KelvoCtl {
public:
    KelvoCtl();
    ~KelvoCtl();
    KelvoCtl(const KelvoCtl &) = delete;
    KelvoCtl &operator=(const KelvoCtl &) = delete;

    // Properties: get answers a copy; put replaces the value.
    std::string getSrc() const { return mySrc; }
    void putSrc(const std::string &v) { mySrc = v; }
    std::string getBcolor() const { return myBcolor; }
    void putBcolor(const std::string &v) { myBcolor = v; }
    std::string getTrack() const { return myTrack; }
    void putTrack(const std::string &v) { myTrack = v; }
    // A page parameter by its saved name ("_cx" and "_cy", the extent;
    // "src", "bgcolor", "track"); 0 for another name.
    int setParameter(const std::string &name, const std::string &value);
    // The extent a page saved, in hundredths of a millimetre (0 when not
    // given, or not a whole number from 1 to KC_MAX_EXTENT).
    int getExtentX() const { return myExtent[0]; }
    int getExtentY() const { return myExtent[1]; }
    // The extent in pixels at 96 per inch, or 0.
    static int extentPixels(int extent) { return int((int64_t(extent) * 96 + 1270) / 2540); }

    // Makes the control's window inside the host window and starts the
    // download. Returns the window id, or 0.
    unsigned long createWindow(unsigned long hostWindow);
    // Ends the window: notifications stop, the download is abandoned, the
    // downloaded file is removed and a started player is ended (told to
    // quit once it names its window, else by its process id).
    void destroyWindow();
    unsigned long getWindow() const;

    // Handles a waiting notification and the window's events. Returns the
    // notification handled (0 for none). waitMs > 0 waits that long for one.
    int processEvents(int waitMs = 0);

    // What the window shows.
    std::string getDisplayText() const { return myDisplayText; }
    int getPercent() const { return myJob.percent.load(); }
    const char *getBlockName() const { return myBlockName; }
    const KelvoPluginBlock *getBlock() const;
    const KC_DownloadJob &getJob() const { return myJob; }
    // The process id of the started player, -1 when none.
    long getPlayerProcess() const { return myPlayer; }

    // Where messages go (the system's message display by default):
    // (title, text).
    void setMessageHandler(std::function<void(const char *, const char *)> fn)
    {
        myMessage = std::move(fn);
    }
    // Each handled notification with the display text, for hosts that log.
    void setNotifyHandler(std::function<void(int, const std::string &)> fn)
    {
        myNotifyHook = std::move(fn);
    }

private:
    void downloadThread();
    void notify(int what);
    void onProgress(uint64_t progress, uint64_t max, int code,
                    const char *text);
    void launch();
    void draw();

    std::string mySrc, myBcolor, myTrack;
    int myExtent[2] = {0, 0};
    std::unique_ptr<UT_NamedSharedBlock> myBlock;
    char myBlockName[PLUG_BLOCK_NAME_SIZE];
    std::string myDisplayText;
    KC_DownloadJob myJob;
    UT_SystemThread myThread{UT_THREAD_ONCE};
    SYS_EmbedWindow *myWindow = nullptr;
    long myPlayer = -1;
    std::function<void(const char *, const char *)> myMessage;
    std::function<void(int, const std::string &)> myNotifyHook;
};
