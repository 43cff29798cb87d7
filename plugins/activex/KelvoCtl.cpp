/*
 * Joins two threads around myJob: the host's, which owns the window, the block, the player and the
 * display text, and the download's, which fetches the synth. Progress goes through onProgress and
 * notify to processEvents, which shows it and, at the end, calls launch to start the player on the
 * file. notify waits until its notification is handled, so the download advances only as fast as
 * the host runs its events. destroyWindow breaks that wait, waits for the thread and hands block,
 * player and file to PLUGendInstance.
 */
#include "plugins/activex/KelvoCtl.h"

#include "plugins/activex/KC_Download.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_EmbedWindow.h"
#include "sys/SYS_File.h"

#include <chrono>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// For use while no thread works on the job. A result of -1 means not ended, as a result code
// widened to 64 bits is not negative; lastProgress starts so high that a first count of 0 is news
// too.
void KC_DownloadJob::reset()
{
    std::lock_guard<std::mutex> hold(lock);
    result = -1;
    notifyWindow = 0;
    abort = false;
    url.clear();
    pending = 0;
    cacheFile.clear();
    finalText.clear();
    percent = 0;
    progress = 0;
    progressMax = 0;
    lastProgress = UINT64_MAX;
    statusText.clear();
}

KelvoCtl::KelvoCtl()
{
    myBlockName[0] = 0;
    myMessage = [](const char *title, const char *text) {
        SYSshowMessage(nullptr, title, text);
    };
}

KelvoCtl::~KelvoCtl()
{
    destroyWindow();
    myThread.wait(1);
    // A host may end right after: the player is ended first.
    PLUGwaitForEndings();
}

int KelvoCtl::setParameter(const std::string &name, const std::string &value)
{
    if (name == "_cx" || name == "_cy") {
        // A whole number of hundredths of a millimetre; anything else leaves
        // the extent unknown.
        int v = 0;
        // At most six digits keep std::stoi from overflowing or throwing. "200000" is taken, while
        // "200001", "-5", "12.5" and an empty text give 0.
        bool digits = !value.empty() && value.size() <= 6;
        for (char c : value)
            digits = digits && c >= '0' && c <= '9';
        if (digits)
            v = std::stoi(value);
        myExtent[name == "_cx" ? 0 : 1] = digits && v <= KC_MAX_EXTENT ? v : 0;
    } else if (name == "src")
        putSrc(value);
    else if (name == "bgcolor")
        putBcolor(value);
    else if (name == "track")
        putTrack(value);
    else
        return 0;
    return 1;
}

unsigned long KelvoCtl::getWindow() const
{
    return SYSembedWindowId(myWindow);
}

const KelvoPluginBlock *KelvoCtl::getBlock() const
{
    return myBlock && myBlock->data()
               ? static_cast<const KelvoPluginBlock *>(myBlock->data())
               : nullptr;
}

unsigned long KelvoCtl::createWindow(unsigned long hostWindow)
{
    if (myWindow)
        destroyWindow();
    // The earlier thread must have left the job before reset clears the strings it reads.
    myThread.wait(1);
    myWindow = SYScreateEmbedWindow(hostWindow);
    if (!myWindow)
        return 0;
    myJob.reset();
    myJob.url = mySrc;
    myJob.notifyWindow = SYSembedWindowId(myWindow);
    if (!myThread.startOnThread(
            [](void *self) { static_cast<KelvoCtl *>(self)->downloadThread(); },
            this)) {
        // No thread for the download: the window says it failed.
        myJob.result = int64_t(KC_CANNOT_LOAD_DATA);
        myDisplayText = "Download Status: " + KCresultText(KC_CANNOT_LOAD_DATA);
    }
    draw();
    return SYSembedWindowId(myWindow);
}

void KelvoCtl::destroyWindow()
{
    {
        // Changed under the lock, so that notify cannot test the old values and then sleep through
        // the wake-up. The wake-up has to come before the wait for the thread, which could
        // otherwise stand in notify waiting for this very thread.
        std::lock_guard<std::mutex> hold(myJob.lock);
        myJob.notifyWindow = 0;
        myJob.abort = true;
        myJob.pending = 0;
    }
    myJob.changed.notify_all();
    // The thread ends soon: its transfer stops at the abort.
    myThread.wait(1);
    // Whatever the moment: the downloaded file goes, and the player (told
    // to quit once it names its window, else ended by its id) with the
    // block.
    std::vector<std::string> files;
    {
        std::lock_guard<std::mutex> hold(myJob.lock);
        if (!myJob.cacheFile.empty())
            files.push_back(myJob.cacheFile);
        myJob.cacheFile.clear();
    }
    // release gives up the block, which PLUGendInstance closes. Clearing myPlayer and myWindow
    // afterwards lets a second call, such as the destructor's, find nothing to end.
    if (myPlayer > 0 || myBlock || !files.empty())
        PLUGendInstance(myPlayer, myBlock.release(), files);
    myPlayer = -1;
    if (myWindow) {
        SYSdestroyEmbedWindow(myWindow);
        myWindow = nullptr;
    }
}

// Runs on the download thread; called on the host's it would wait for itself. The first wait keeps
// an unhandled notification from being overwritten, the second returns once processEvents has set
// pending back to 0. Both also end when destroyWindow clears notifyWindow.
void KelvoCtl::notify(int what)
{
    std::unique_lock<std::mutex> hold(myJob.lock);
    if (!myJob.notifyWindow)
        return;
    myJob.changed.wait(hold, [&] {
        return myJob.pending == 0 || !myJob.notifyWindow;
    });
    if (!myJob.notifyWindow)
        return;
    myJob.pending = what;
    myJob.changed.notify_all();
    myJob.changed.wait(hold, [&] {
        return myJob.pending == 0 || !myJob.notifyWindow;
    });
}

void KelvoCtl::onProgress(uint64_t progress, uint64_t max, int code,
                          const char *text)
{
    const char *name = KCstatusText(code);
    if (!myJob.notifyWindow)
        return;
    {
        std::lock_guard<std::mutex> hold(myJob.lock);
        myJob.progress = progress;
        myJob.progressMax = max;
        myJob.statusText = name;
        if (text)
            myJob.statusText += std::string(" ") + text;
    }
    if (code == KC_STATUS_RECEIVING_DATA || code == KC_STATUS_END_DOWNLOAD) {
        // The end usually repeats the last count and then posts nothing: after 1000 of 1000 gave
        // 100 percent, KC_STATUS_END_DOWNLOAD with 1000 is skipped. While max is 0 the percent
        // keeps its value.
        if (progress != myJob.lastProgress) {
            myJob.percent = KCpercentOf(progress, max, myJob.percent);
            myJob.lastProgress = progress;
            notify(KC_NOTIFY_PERCENT);
        }
    } else {
        notify(KC_NOTIFY_STATUS);
    }
}

void KelvoCtl::downloadThread()
{
    {
        std::lock_guard<std::mutex> hold(myJob.lock);
        myJob.statusText = "About to download: " + myJob.url;
    }
    notify(KC_NOTIFY_STATUS);
    char path[1024];
    int fd = PLUGmakeTempSynth("sp_", path, sizeof path);
    uint32_t result;
    if (fd < 0) {
        result = KC_CANNOT_LOAD_DATA;
    } else {
        {
            std::lock_guard<std::mutex> hold(myJob.lock);
            // Noted before the transfer begins, so destroyWindow can remove a file that is only
            // partly written.
            myJob.cacheFile = path;
        }
        result = KCdownload(
            myJob.url, fd,
            [this](uint64_t p, uint64_t m, int code, const char *text) {
                onProgress(p, m, code, text);
            },
            myJob.abort);
        // Closing can bring out a late write error; it counts only when the download itself went
        // well, so an earlier cause is kept.
        if (SYScloseDataFile(fd) != 0 && result == KC_RESULT_OK)
            result = KC_CANNOT_LOAD_DATA;
    }
    {
        std::lock_guard<std::mutex> hold(myJob.lock);
        myJob.finalText = "Download Status: " + KCresultText(result);
        myJob.result = int64_t(result);
    }
    notify(KC_NOTIFY_DONE);
}

int KelvoCtl::processEvents(int waitMs)
{
    int what = 0;
    {
        std::unique_lock<std::mutex> hold(myJob.lock);
        if (waitMs > 0)
            myJob.changed.wait_for(hold, std::chrono::milliseconds(waitMs),
                                   [&] { return myJob.pending != 0; });
        // pending is read but left set: the download thread stays in notify, and the job
        // unchanged, while launch, draw and the hook run. launch comes before draw because it may
        // replace the display text.
        what = myJob.pending;
        if (what == KC_NOTIFY_STATUS)
            myDisplayText = myJob.statusText;
        else if (what == KC_NOTIFY_DONE)
            myDisplayText = myJob.finalText;
    }
    if (what == KC_NOTIFY_DONE)
        launch();
    if (what)
        draw();
    if (what && myNotifyHook)
        myNotifyHook(what, myDisplayText);
    if (what) {
        {
            std::lock_guard<std::mutex> hold(myJob.lock);
            if (myJob.pending)
                myJob.pending = 0;
        }
        myJob.changed.notify_all();
    }
    if (SYSembedWindowEvents(myWindow))
        draw();
    return what;
}

void KelvoCtl::launch()
{
    std::string cacheFile, finalText;
    {
        std::lock_guard<std::mutex> hold(myJob.lock);
        cacheFile = myJob.cacheFile;
        finalText = myJob.finalText;
    }
    uint64_t progress = myJob.progress, max = myJob.progressMax;
    // A file is played only when the counts agree: 5000 bytes with 8000 or 0 (no length) announced
    // are refused. The file stays until destroyWindow.
    if (cacheFile.empty() || myJob.result != 0 || progress == 0 ||
        progress != max) {
        std::string text = "Unable to download:\n" + cacheFile + "\n(" +
                           finalText + ")";
        if (myMessage)
            myMessage("Unable to download file", text.c_str());
        return;
    }
    // The name is made once per control; the block again after a window
    // was destroyed.
    if (!myBlockName[0] &&
        !PLUGmakeBlockName("sp_", myBlockName, sizeof myBlockName))
        return;
    if (!myBlock) {
        // The block of an earlier launch, under the same name, is closed by
        // its ending; that ending is over before the name is taken again.
        PLUGwaitForEndings();
        myBlock = std::make_unique<UT_NamedSharedBlock>(
            int(sizeof(KelvoPluginBlock)), myBlockName);
        // An object without memory is dropped, so that a later launch tries again and getBlock
        // answers null.
        if (!myBlock->data()) {
            myBlock.reset();
            return;
        }
    }
    auto *b = static_cast<KelvoPluginBlock *>(myBlock->data());
    PLUGfillBlock(b, uint32_t(myJob.notifyWindow.load()), myBcolor.c_str(),
                  myTrack.c_str());
    myPlayer = PLUGstartPlayer(myBlockName, cacheFile.c_str());
    if (myPlayer < 0) {
        // The page would say the download succeeded and show nothing
        // more: the control's status line says why nothing plays.
        char path[4096];
        myDisplayText = PLUGgetPlayerPath(path, sizeof path)
                            ? std::string("Unable to start KelvoPlayer ") + path
                            : std::string("Unable to start KelvoPlayer: it is not installed");
    }
}

void KelvoCtl::draw()
{
    if (!myWindow)
        return;
    int w = 0, h = 0;
    SYSembedWindowSize(myWindow, &w, &h);
    SYSembedClear(myWindow);
    int left = 0, top = 0, right = w, bottom = h;
    // The bar spans 10 to 90 percent of the width and lies 45 to 55 percent above the bottom: in a
    // 400 x 200 window, x 40 to 360 and y 90 to 110.
    int x0 = left + int(0.1 * w), x1 = left + int(0.9 * w);
    int y0 = bottom - int(0.55 * h), y1 = bottom - int(0.45 * h);
    SYSembedLine(myWindow, x0, y0, x1, y0);
    SYSembedLine(myWindow, x1, y0, x1, y1);
    SYSembedLine(myWindow, x1, y1, x0, y1);
    SYSembedLine(myWindow, x0, y1, x0, y0);
    // Percent 0 to 100 maps onto that same span: at width 400, 50 gives (0.4 + 0.1) * 400 = 200, a
    // fill 160 wide, and 0 gives a fill of width 0.
    int fillEnd = left + int((myJob.percent * 0.01 * 0.8 + 0.1) * w);
    SYSembedFill(myWindow, x0, y0, fillEnd - x0, y1 - y0);
    std::string text = "\n\n " + myDisplayText + ":";
    SYSembedText(myWindow, left, top, w, h, text.c_str());
    SYSembedLine(myWindow, left + 1, top + 1, left + 1, bottom - 1);
    SYSembedLine(myWindow, left + 1, bottom - 1, right - 1, bottom - 1);
    SYSembedLine(myWindow, right - 1, bottom - 1, right - 1, top + 1);
    SYSembedLine(myWindow, right - 1, top + 1, left + 1, top + 1);
    SYSembedFlush(myWindow);
}
