#include "util/UT_Console.h"

#include "sys/SYS_Fd.h"
#include "sys/SYS_Process.h"
#include "sys/SYS_Time.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

// ----------------------------------------------------------------------
// UT_ConsoleText

namespace {

int lineLimitFromEnv()
{
    const char *v = UTgetEnv("KELVO_CONSOLE_LINES");
    if (!v || !*v)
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
    while (!myText.empty() &&
           ((incoming == 0 && lineCount() > myLineLimit) ||
            myText.size() + incoming > size_t(myCharLimit))) {
        size_t at = myText.find("\r\n");
        myText.erase(0, at == std::string::npos ? myText.size() : at + 2);
    }
}

void UT_ConsoleText::clear()
{
    myText.clear();
    myPending = 0;
}

// ----------------------------------------------------------------------
// UT_Console

struct UT_Console::Impl {
    std::thread readers[2];
    std::mutex lock;
    UT_ConsoleText text;
    UT_ConsoleSink sink = nullptr;
    void *sinkData = nullptr;
    std::atomic<int> done[2] = {{0}, {0}};
};

namespace {

// Passes what arrives on readFd to passFd and into the window text until
// the pipe ends.
void consoleReader(UT_Console::Impl *impl, int which, int readFd, int passFd)
{
    char buf[1024];
    for (;;) {
        long n = SYSreadFd(readFd, buf, sizeof buf);
        if (n <= 0)
            break;
        if (passFd >= 0)
            SYSwriteAllFd(passFd, buf, size_t(n));
        std::lock_guard<std::mutex> g(impl->lock);
        impl->text.append(buf, int(n));
        if (impl->sink)
            impl->sink(buf, int(n), impl->sinkData);
    }
    impl->done[which] = 1;
}

} // namespace

UT_Console::UT_Console()
    : myReadFd(-1), myWriteFd(-1), myErrReadFd(-1), myErrWriteFd(-1),
      mySavedOut(-1), mySavedErr(-1), myImpl(new Impl)
{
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
    if (SYSdup2Fd(out[1], 1) != 0 || SYSdup2Fd(err[1], 2) != 0) {
        if (mySavedOut >= 0)
            SYSdup2Fd(mySavedOut, 1);
        if (mySavedErr >= 0)
            SYSdup2Fd(mySavedErr, 2);
        for (int fd : {out[0], out[1], err[0], err[1]})
            SYScloseFd(fd);
        return;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    std::ios::sync_with_stdio(true);
    myReadFd = out[0];
    myWriteFd = out[1];
    myErrReadFd = err[0];
    myErrWriteFd = err[1];
    myImpl->readers[0] = std::thread(consoleReader, myImpl, 0, myReadFd, mySavedOut);
    myImpl->readers[1] =
        std::thread(consoleReader, myImpl, 1, myErrReadFd, mySavedErr);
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
            myImpl->readers[0].join();
            myImpl->readers[1].join();
            SYScloseFd(myReadFd);
            SYScloseFd(myErrReadFd);
            delete myImpl;
        } else {
            // They still use myImpl and the pipes.
            myImpl->readers[0].detach();
            myImpl->readers[1].detach();
        }
        SYScloseFd(mySavedOut);
        SYScloseFd(mySavedErr);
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

// ----------------------------------------------------------------------

namespace {

UT_Console *theConsole = nullptr;
int theCreated = 0;
int theWaitAtExit = 1;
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
    delete theConsole;
    theConsole = nullptr;
    theCreated = 0;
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
