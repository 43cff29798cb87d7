// The process console. Standard output and standard error are caught in a
// pipe; a reader thread passes everything on unchanged to the streams the
// process started with and keeps the text for a console window, which the
// user interface attaches as a sink. NUL bytes in the output are text like
// any other; the capture ends when the console is destroyed (the write
// end is closed).
#pragma once

#include <string>

// Receives every chunk of console text as it arrives (on the reader
// thread).
typedef void (*UT_ConsoleSink)(const char *text, int length, void *data);

// The text shown by a console window: line breaks become carriage return
// plus line feed, and the oldest lines go when the line limit or the
// character limit is passed.
class UT_ConsoleText {
public:
    // lineLimit <= 0: from KELVO_CONSOLE_LINES (at least 64), else 256.
    explicit UT_ConsoleText(int lineLimit = 0, int charLimit = 32000 - 128);

    void append(const char *text, int length);
    void clear();
    const std::string &text() const { return myText; }
    // Number of lines (a final line without a break counts).
    int lineCount() const;
    int getLineLimit() const { return myLineLimit; }

private:
    void trim(size_t incoming);

    std::string myText;
    int myLineLimit;
    int myCharLimit;
    char myPending; // a CR or LF whose partner may follow in the next chunk
};

class UT_Console {
public:
    UT_Console();
    virtual ~UT_Console();
    UT_Console(const UT_Console &) = delete;
    UT_Console &operator=(const UT_Console &) = delete;

    // 1 when the streams are being caught.
    int isCapturing() const { return myReadFd >= 0; }
    // The window text collected so far (copy; the reader thread adds to
    // it).
    std::string getText() const;
    void clearText();
    // The sink for the window; null detaches it.
    void setSink(UT_ConsoleSink sink, void *data);

    struct Impl;

private:
    // The pipes that catch standard output and standard error: each
    // stream's text is passed on to the stream it replaced.
    int myReadFd;
    int myWriteFd;
    int myErrReadFd;
    int myErrWriteFd;
    int mySavedOut;
    int mySavedErr;
    Impl *myImpl;
};

// Creates the process console once: nothing with KELVO_NO_CONSOLE set;
// with KELVO_TEXT_CONSOLE set the standard streams become unbuffered text
// streams of the terminal; otherwise a UT_Console catches them. The exit
// callback UTdestroyConsole is registered in the last two cases.
void UTcreateConsole();
// Deletes the console (once created) and clears the created flag.
void UTdestroyConsole();
// The process console, or null.
UT_Console *UTgetConsole();
void UTsetConsoleWaitAtExit(int wait);
int UTgetConsoleWaitAtExit();
// Once per process: binds the standard streams to the terminal in binary
// mode and sets its title (when it is a terminal).
void UTopenConsoleWindow(const char *title);
