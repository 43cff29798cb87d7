// The process console. Standard output and standard error are caught in a
// pipe; a reader thread passes what the gate lets through on to the
// streams the process started with and keeps the text for a console
// window, which the user interface attaches as a sink. NUL bytes in the output are text like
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
    int getCharLimit() const { return myCharLimit; }

private:
    void trim(size_t incoming);

    std::string myText;
    int myLineLimit;
    int myCharLimit;
    char myPending; // a CR or LF whose partner may follow in the next chunk
};

// What of the console's text is passed on, so that content that prints
// without end cannot flood a log or a terminal. A line that repeats the
// line before it is counted instead of passed, and one line tells how
// often once another line comes or the stream falls quiet. Past a budget
// of bytes in each second, and of bytes in all since the last reset,
// whole lines are dropped and counted; one line tells how many bytes went
// when text passes again, and one line when the total is first passed.
// Text arrives in chunks on two streams (0: standard output, 1: standard
// error), each with its own lines.
class UT_ConsoleGate {
public:
    enum : long long {
        DEFAULT_PER_SECOND = 256 << 10,
        DEFAULT_TOTAL = 16 << 20,
        // Lines longer than this pass in pieces and are never folded.
        MAX_LINE = 8192
    };
    explicit UT_ConsoleGate(long long perSecond = DEFAULT_PER_SECOND,
                            long long total = DEFAULT_TOTAL);

    // The text of stream which that arrived at now (seconds, any steady
    // clock): what passes is appended to out.
    void pass(int which, const char *text, size_t n, double now,
              std::string &out);
    // The stream paused: its unfinished line goes out (a prompt waits for
    // no line end).
    void flushLine(int which, double now, std::string &out);
    // The stream fell quiet, or ends: its unfinished line, a repeat count
    // and a count of bytes dropped in a second that is over (any second,
    // when it ends) go out.
    void flush(int which, double now, std::string &out, bool ending = false);
    // Nothing spent and nothing held from here on (a new synth); what was
    // still to tell of the time before goes to out first.
    void reset(double now, std::string &out);
    // Bytes dropped since the last reset.
    long long getDropped() const { return myDropped; }

private:
    struct Stream {
        std::string partial; // the line arriving
        std::string last;    // the last line passed whole
        bool lastValid = false;
        long long repeats = 0;
        long long dropped = 0; // bytes dropped and not told yet
        double droppedAt = 0;  // the second they were dropped in
    };
    void finishLine(Stream &s, const std::string &line, bool whole,
                    double now, std::string &out);
    void tellRepeats(Stream &s, double now, std::string &out);
    // Whether bytes more of s may pass now; counts them, or the drop.
    bool admit(Stream &s, size_t bytes, double now, std::string &out);
    // Tells the bytes s dropped in a second that is over (any, ending).
    void tellDropped(Stream &s, double now, std::string &out, bool ending);

    long long myPerSecond;
    long long myTotal;
    Stream myStreams[2];
    double myWindowStart = -1.0;
    long long myWindowBytes = 0;
    long long myPassed = 0;
    long long myDropped = 0;
    bool myTotalTold = false;
};

class UT_Console {
public:
    UT_Console();
    virtual ~UT_Console();
    UT_Console(const UT_Console &) = delete;
    UT_Console &operator=(const UT_Console &) = delete;

    // 1 when the streams are being caught.
    int isCapturing() const { return myReadFd >= 0; }
    // 1 when the text is for a window: standard output led nowhere when the
    // console was made (closed or the null device). Otherwise someone reads
    // it (a terminal, a file, a pipe) and the text only goes on there.
    int showsWindow() const { return myShowsWindow; }
    // The window text collected so far (copy; the reader thread adds to
    // it).
    std::string getText() const;
    void clearText();
    // The sink for the window; null detaches it.
    void setSink(UT_ConsoleSink sink, void *data);
    // A new synth starts: the gate's budget of bytes starts again.
    void resetGate();
    long long getDropped() const;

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
    int myShowsWindow;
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
// While the wait flag is set (from the start until start-up clears it
// once the program runs), ending the console waits for the user to close
// a console window that shows text, so that what the program wrote before
// it ended can be read.
void UTsetConsoleWaitAtExit(int wait);
int UTgetConsoleWaitAtExit();
// The window's owner gives the wait: UTdestroyConsole calls it, once the
// last text has reached the sink, while the wait flag is set, unless the
// program ends from a crash signal. Null removes it.
typedef void (*UT_ConsoleExitWait)(void *data);
void UTsetConsoleExitWait(UT_ConsoleExitWait wait, void *data);
// Once per process: binds the standard streams to the terminal in binary
// mode and sets its title (when it is a terminal).
void UTopenConsoleWindow(const char *title);
