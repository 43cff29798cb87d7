#include "util/UT_Console.h"

#include "sys/SYS_Fd.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_Socket.h"
#include "sys/SYS_Time.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sys/time.h>

// ----------------------------------------------------------------------
// UT_ConsoleText

namespace {

int lineLimitFromEnv()
{
    // Set at all, the value is read as a number: an empty or non-numeric
    // one is 0 and so the smallest limit. A million is kept as the top, so
    // that a huge number does not overflow (the character limit keeps far
    // fewer lines than that anyway).
    const char *v = UTgetEnv("KELVO_CONSOLE_LINES");
    if (!v)
        return 256;
    long n = strtol(v, nullptr, 10);
    return n < 65 ? 64 : n > 1000000 ? 1000000 : int(n);
}

} // namespace

UT_ConsoleText::UT_ConsoleText(int lineLimit, int charLimit)
    : myLineLimit(lineLimit > 0 ? lineLimit : lineLimitFromEnv()),
      myCharLimit(charLimit > 0 ? charLimit : 1), myPending(0)
{
}

int UT_ConsoleText::lineCount() const
{
    int n = 0;
    for (size_t i = 0; i + 1 < myText.size(); i++)
        if (myText[i] == '\r' && myText[i + 1] == '\n')
            n++;
    size_t len = myText.size();
    if (len > 0 && !(len >= 2 && myText[len - 2] == '\r' &&
                     myText[len - 1] == '\n'))
        n++;
    return n;
}

void UT_ConsoleText::append(const char *text, int length)
{
    if (!text || length <= 0)
        return;
    std::string converted;
    converted.reserve(size_t(length) + 16);
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (myPending && myPending != c) {
                myPending = 0; // second half of a pair
                continue;
            }
            converted += "\r\n";
            myPending = c;
        } else {
            converted += c;
            myPending = 0;
        }
    }
    // Text longer than the whole window keeps only its end.
    if (converted.size() > size_t(myCharLimit)) {
        converted.erase(0, converted.size() - size_t(myCharLimit));
        myText.clear();
    }
    trim(converted.size());
    myText += converted;
    trim(0);
}

void UT_ConsoleText::trim(size_t incoming)
{
    // The first lines go while over a limit: the cut is found first and
    // the text erased once.
    const size_t size = myText.size();
    int lines = incoming == 0 ? lineCount() : 0;
    size_t cut = 0;
    while (cut < size && ((incoming == 0 && lines > myLineLimit) ||
                          size - cut + incoming > size_t(myCharLimit))) {
        const size_t at = myText.find("\r\n", cut);
        cut = at == std::string::npos ? size : at + 2;
        lines--;
    }
    myText.erase(0, cut);
}

void UT_ConsoleText::clear()
{
    myText.clear();
    myPending = 0;
}

// ----------------------------------------------------------------------
// UT_ConsoleGate

UT_ConsoleGate::UT_ConsoleGate(long long perSecond, long long total)
    : myPerSecond(perSecond > 0 ? perSecond : 1), myTotal(total > 0 ? total : 1)
{
}

void UT_ConsoleGate::tellDropped(Stream &s, double now, std::string &out,
                                 bool ending)
{
    if (s.dropped <= 0 || (!ending && now < s.droppedAt + 1.0 &&
                           now >= s.droppedAt))
        return;
    out += "(" + std::to_string(s.dropped) +
           " bytes of console output dropped)\n";
    s.dropped = 0;
}

bool UT_ConsoleGate::admit(Stream &s, size_t bytes, double now,
                           std::string &out)
{
    if (myWindowStart < 0.0 || now >= myWindowStart + 1.0 ||
        now < myWindowStart) {
        myWindowStart = now;
        myWindowBytes = 0;
    }
    // What this stream dropped in a second before is told first.
    tellDropped(s, myWindowStart, out, false);
    const long long n = (long long)bytes;
    if (myPassed + n > myTotal) {
        myDropped += n;
        if (!myTotalTold) {
            myTotalTold = true;
            out += "(console output passed " + std::to_string(myTotal) +
                   " bytes: the rest is dropped)\n";
        }
        return false;
    }
    if (myWindowBytes + n > myPerSecond) {
        myDropped += n;
        if (s.dropped == 0)
            s.droppedAt = myWindowStart;
        s.dropped += n;
        return false;
    }
    myWindowBytes += n;
    myPassed += n;
    return true;
}

void UT_ConsoleGate::tellRepeats(Stream &s, double now, std::string &out)
{
    if (s.repeats <= 0)
        return;
    const std::string note = "(the line above repeated " +
                             std::to_string(s.repeats) +
                             (s.repeats == 1 ? " more time)\n" : " more times)\n");
    s.repeats = 0;
    if (admit(s, note.size(), now, out))
        out += note;
}

void UT_ConsoleGate::finishLine(Stream &s, const std::string &line, bool whole,
                                double now, std::string &out)
{
    if (whole && s.lastValid && line == s.last) {
        s.repeats++;
        return;
    }
    tellRepeats(s, now, out);
    if (admit(s, line.size(), now, out))
        out += line;
    s.lastValid = whole;
    if (whole)
        s.last = line;
    else
        s.last.clear();
}

void UT_ConsoleGate::pass(int which, const char *text, size_t n, double now,
                          std::string &out)
{
    Stream &s = myStreams[which ? 1 : 0];
    for (size_t i = 0; i < n;) {
        const char *nl =
            static_cast<const char *>(std::memchr(text + i, '\n', n - i));
        const size_t end = nl ? size_t(nl - text) + 1 : n;
        s.partial.append(text + i, end - i);
        i = end;
        if (nl) {
            std::string line;
            line.swap(s.partial);
            finishLine(s, line, line.size() <= MAX_LINE, now, out);
        } else if (s.partial.size() > MAX_LINE) {
            std::string piece;
            piece.swap(s.partial);
            finishLine(s, piece, false, now, out);
        }
    }
}

void UT_ConsoleGate::flushLine(int which, double now, std::string &out)
{
    Stream &s = myStreams[which ? 1 : 0];
    if (s.partial.empty())
        return;
    std::string piece;
    piece.swap(s.partial);
    finishLine(s, piece, false, now, out);
}

void UT_ConsoleGate::flush(int which, double now, std::string &out,
                           bool ending)
{
    Stream &s = myStreams[which ? 1 : 0];
    tellRepeats(s, now, out);
    flushLine(which, now, out);
    // A second that dropped text and is over is told now, not at the next
    // text, which may never come.
    tellDropped(s, now, out, ending);
}

void UT_ConsoleGate::reset(double now, std::string &out)
{
    flush(0, now, out, true);
    flush(1, now, out, true);
    if (myTotalTold)
        out += "(" + std::to_string(myDropped) +
               " bytes of console output dropped in all)\n";
    for (Stream &s : myStreams)
        s = Stream();
    myWindowStart = -1.0;
    myWindowBytes = myPassed = myDropped = 0;
    myTotalTold = false;
}

// ----------------------------------------------------------------------
// UT_Console

struct UT_Console::Impl {
    // What each reader thread reads and where it passes the text on.
    struct Reader {
        Impl *impl = nullptr;
        int which = 0;
        int readFd = -1;
        int passFd = -1;
    };
    Reader reading[2];
    std::unique_ptr<UT_SystemThread> readers[2];
    std::mutex lock;
    UT_ConsoleGate gate;
    UT_ConsoleText text;
    UT_ConsoleSink sink = nullptr;
    void *sinkData = nullptr;
    std::atomic<int> done[2] = {{0}, {0}};
};

namespace {

double consoleNow()
{
    struct timeval tv;
    SYSgetMonotonicTime(&tv);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// What the gate let through goes to passFd, the window text and the sink.
void deliver(UT_Console::Impl *impl, const std::string &text, int passFd)
{
    if (text.empty())
        return;
    if (passFd >= 0)
        SYSwriteAllFd(passFd, text.data(), text.size());
    std::lock_guard<std::mutex> g(impl->lock);
    impl->text.append(text.data(), int(text.size()));
    if (impl->sink)
        impl->sink(text.data(), int(text.size()), impl->sinkData);
}

// Passes what arrives on readFd through the gate to passFd and into the
// window text until the pipe ends. A line still unfinished when the
// stream pauses for a moment goes out as it is; a stream quiet for a
// second tells what the gate still holds (how often a line repeated).
void consoleReader(UT_Console::Impl *impl, int which, int readFd, int passFd)
{
    char buf[1024];
    std::string out;
    for (;;) {
        // Any descriptor polls the same way as a socket's.
        const int ready = SYSsockWaitReadable(readFd, 1000);
        if (ready < 0)
            break;
        out.clear();
        if (ready == 0) {
            std::lock_guard<std::mutex> g(impl->lock);
            impl->gate.flush(which, consoleNow(), out);
        } else {
            long n = SYSreadFd(readFd, buf, sizeof buf);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> g(impl->lock);
            impl->gate.pass(which, buf, size_t(n), consoleNow(), out);
        }
        deliver(impl, out, passFd);
        if (ready > 0 && SYSsockWaitReadable(readFd, 20) == 0) {
            out.clear();
            {
                std::lock_guard<std::mutex> g(impl->lock);
                impl->gate.flushLine(which, consoleNow(), out);
            }
            deliver(impl, out, passFd);
        }
    }
    out.clear();
    {
        std::lock_guard<std::mutex> g(impl->lock);
        impl->gate.flush(which, consoleNow(), out, true);
    }
    deliver(impl, out, passFd);
    impl->done[which] = 1;
}

void consoleReaderJob(void *data)
{
    const UT_Console::Impl::Reader &r =
        *static_cast<const UT_Console::Impl::Reader *>(data);
    consoleReader(r.impl, r.which, r.readFd, r.passFd);
}

} // namespace

UT_Console::UT_Console()
    : myReadFd(-1), myWriteFd(-1), myErrReadFd(-1), myErrWriteFd(-1),
      mySavedOut(-1), mySavedErr(-1), myShowsWindow(0), myImpl(new Impl)
{
    // Where standard output led when the process started: nowhere (closed,
    // or the null device, as for a program started from the desktop)
    // means nobody reads it, and the text is shown in a window instead.
    const SYS_FdKind outKind = SYSfdKind(1);
    myShowsWindow = outKind == SYS_FD_CLOSED || outKind == SYS_FD_NULL;
    // A closed standard stream would be taken by the pipes made below.
    SYSholdStandardFds();
    int out[2], err[2];
    if (SYScreatePipe(out) != 0)
        return;
    if (SYScreatePipe(err) != 0) {
        SYScloseFd(out[0]);
        SYScloseFd(out[1]);
        return;
    }
    fflush(stdout);
    fflush(stderr);
    mySavedOut = SYSdupFd(1);
    mySavedErr = SYSdupFd(2);
    // The readers start before the streams are caught: a stream without
    // its reader would fill its pipe and then hold every writer.
    const int readFds[2] = {out[0], err[0]};
    const int passFds[2] = {mySavedOut, mySavedErr};
    bool started = true;
    for (int i = 0; i < 2 && started; i++) {
        myImpl->reading[i] = {myImpl, i, readFds[i], passFds[i]};
        myImpl->readers[i] = std::make_unique<UT_SystemThread>(UT_THREAD_ONCE);
        started = myImpl->readers[i]->startOnThread(consoleReaderJob,
                                                    &myImpl->reading[i]) != 0;
    }
    if (!started || SYSdup2Fd(out[1], 1) != 0 || SYSdup2Fd(err[1], 2) != 0) {
        // Nothing is caught: the streams go back as they were, and closing
        // the write ends ends the readers (nothing else holds them).
        if (mySavedOut >= 0)
            SYSdup2Fd(mySavedOut, 1);
        if (mySavedErr >= 0)
            SYSdup2Fd(mySavedErr, 2);
        SYScloseFd(out[1]);
        SYScloseFd(err[1]);
        for (std::unique_ptr<UT_SystemThread> &r : myImpl->readers)
            r.reset();
        for (int fd : {out[0], err[0], mySavedOut, mySavedErr})
            SYScloseFd(fd);
        mySavedOut = mySavedErr = -1;
        return;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
    myReadFd = out[0];
    myWriteFd = out[1];
    myErrReadFd = err[0];
    myErrWriteFd = err[1];
}

UT_Console::~UT_Console()
{
    if (myReadFd >= 0) {
        fflush(stdout);
        fflush(stderr);
        // Putting the original streams back and closing our ends of the
        // pipes ends the readers once everything written has been passed
        // on.
        SYSdup2Fd(mySavedOut, 1);
        SYSdup2Fd(mySavedErr, 2);
        SYScloseFd(myWriteFd);
        SYScloseFd(myErrWriteFd);
        // A child process that inherited a pipe may keep it open; the
        // readers are not waited for longer than two seconds then.
        for (int i = 0; i < 200 && !(myImpl->done[0] && myImpl->done[1]); i++)
            SYSsleepMs(10);
        if (myImpl->done[0] && myImpl->done[1]) {
            for (std::unique_ptr<UT_SystemThread> &r : myImpl->readers)
                r.reset(); // waits for the reader's end
            SYScloseFd(myReadFd);
            SYScloseFd(myErrReadFd);
            SYScloseFd(mySavedOut);
            SYScloseFd(mySavedErr);
            delete myImpl;
        } else {
            // They still use myImpl, the pipes and the streams they pass
            // the text on to (a number closed now could be given to a file
            // that would then get their text): all of it stays.
            for (std::unique_ptr<UT_SystemThread> &r : myImpl->readers)
                (void)r.release();
        }
    } else {
        delete myImpl;
    }
}

std::string UT_Console::getText() const
{
    std::lock_guard<std::mutex> g(myImpl->lock);
    return myImpl->text.text();
}

void UT_Console::clearText()
{
    std::lock_guard<std::mutex> g(myImpl->lock);
    myImpl->text.clear();
}

void UT_Console::setSink(UT_ConsoleSink sink, void *data)
{
    std::lock_guard<std::mutex> g(myImpl->lock);
    myImpl->sink = sink;
    myImpl->sinkData = data;
}

void UT_Console::resetGate()
{
    std::string out;
    {
        std::lock_guard<std::mutex> g(myImpl->lock);
        myImpl->gate.reset(consoleNow(), out);
    }
    deliver(myImpl, out, mySavedErr);
}

long long UT_Console::getDropped() const
{
    std::lock_guard<std::mutex> g(myImpl->lock);
    return myImpl->gate.getDropped();
}

// ----------------------------------------------------------------------

namespace {

UT_Console *theConsole = nullptr;
int theCreated = 0;
int theWaitAtExit = 1;
UT_ConsoleExitWait theExitWait = nullptr;
void *theExitWaitData = nullptr;
int theWindowOpened = 0;

void destroyConsoleCallback(void *)
{
    UTdestroyConsole();
}

} // namespace

void UTcreateConsole()
{
    if (theCreated)
        return;
    const char *none = UTgetEnv("KELVO_NO_CONSOLE");
    if (none)
        return;
    theCreated = 1;
    if (UTgetEnv("KELVO_TEXT_CONSOLE")) {
        setvbuf(stdout, nullptr, _IONBF, 0);
        setvbuf(stderr, nullptr, _IONBF, 0);
    } else {
        theConsole = new UT_Console;
    }
    UTaddExitCallback(destroyConsoleCallback, nullptr);
}

void UTdestroyConsole()
{
    if (!theCreated)
        return;
    // The readers hand the last text to the sink before the console goes.
    delete theConsole;
    theConsole = nullptr;
    theCreated = 0;
    // After a crash the window's loop may not run again: no wait then.
    if (theWaitAtExit && theExitWait && !UTexitingFromSignal())
        theExitWait(theExitWaitData);
}

UT_Console *UTgetConsole()
{
    return theConsole;
}

void UTsetConsoleWaitAtExit(int wait)
{
    theWaitAtExit = wait;
}

int UTgetConsoleWaitAtExit()
{
    return theWaitAtExit;
}

void UTsetConsoleExitWait(UT_ConsoleExitWait wait, void *data)
{
    theExitWait = wait;
    theExitWaitData = wait ? data : nullptr;
}

void UTopenConsoleWindow(const char *title)
{
    if (theWindowOpened)
        return;
    theWindowOpened = 1;
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (title && SYSisTerminal(1)) {
        // The terminal's title, through its standard escape sequence; only
        // printable characters of the title are sent.
        std::string t;
        for (const char *p = title; *p; p++)
            if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7f)
                t += *p;
        std::string seq = "\033]0;" + t + "\007";
        SYSwriteAllFd(1, seq.data(), seq.size());
    }
}
