// CMD_Source: one input source of the command interpreter (the terminal or
// a script), with its local variables, history, if-state stack and loop.
// CMD_History: the numbered lines of a source.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cmd/CMD_Variable.h"

class CMD_Args;
class CMD_Loop;
class CMD_Manager;
class VFS_Entry;

// If-states of a block level.
enum {
    CMD_IF_NONE = 0,     // no block
    CMD_IF_WAITING = 1,  // condition false so far, waiting for an else
    CMD_IF_DONE = 2,     // a branch has run, the rest is skipped
    CMD_IF_SKIPPED = 3,  // the enclosing code is not running
    CMD_IF_RUNNING = 4   // running the current branch
};

class CMD_History {
public:
    enum { MAX_ENTRIES = 200 };

    void add(const std::string &line);
    // Applies quick substitution (^old^new^) or event references (!!, !n,
    // !-n, !text, !{text}) to line. Returns 1 when the line changed; the
    // new line is written, with a newline, to err when text was put in
    // (not when an empty old text emptied it or the only references named
    // events no longer kept).
    int substitute(CMD_Manager &mgr, std::string &line, int size,
                   std::ostream &err) const;
    void clear() { myEntries.clear(); }
    // The line back steps from the newest (0 = newest), or null.
    const char *getLine(int back) const;
    int getCount() const { return (int)myEntries.size(); }
    int getLastEvent() const { return myLastEvent; }

private:
    struct Entry {
        std::string line;
        int event;
    };
    const Entry *findEvent(int number) const;
    const Entry *findPrefix(const std::string &prefix) const;

    std::vector<Entry> myEntries;
    int myLastEvent = 0;
};

// Opens and closes the streams of script sources.
struct CMD_ScriptOpener {
    // Returns a stream for the script name, or null; *entry receives the
    // archive entry (null for a disk file).
    std::istream *(*open)(const char *name, VFS_Entry **entry, void *data);
    void (*close)(std::istream *stream, VFS_Entry *entry, void *data);
    void *data;
};

class CMD_Source {
public:
    enum { IF_STACK = 128, MAX_LINE = 8191 };

    // The source takes the stream and closes it with the opener's close.
    CMD_Source(const char *name, std::istream *stream, VFS_Entry *entry,
               const CMD_ScriptOpener *opener, int interactive, int synth);
    ~CMD_Source();

    CMD_Source(const CMD_Source &) = delete;
    CMD_Source &operator=(const CMD_Source &) = delete;

    const std::string &getName() const { return myName; }
    bool isTerminal() const { return myName == "stdin" && !myStream; }
    VFS_Entry *getEntry() const { return myEntry; }
    std::istream *getStream() const { return myStream; }
    int isInteractive() const { return myInteractive; }
    void setInteractive(int on) { myInteractive = on; }
    int getRefresh() const { return myRefresh; }
    void setRefresh(int on) { myRefresh = on; }
    int getLineNumber() const { return myLineNumber; }
    // 1 when the source was opened while running content of a synth.
    int isSynth() const { return mySynth; }

    CMD_VarTable &getLocals() { return myLocals; }
    CMD_History &getHistory() { return myHistory; }

    // The loop being built or run, and whether it is complete.
    CMD_Loop *getLoop() const { return myLoop.get(); }
    void setLoop(std::unique_ptr<CMD_Loop> loop);
    std::unique_ptr<CMD_Loop> takeLoop();
    int isLoopReady() const { return myLoopReady; }
    void setLoopReady(int on) { myLoopReady = on; }

    // If-state stack (entry 0 is the top level and stays 0).
    int pushIf(int state);
    int popIf();
    int getIfDepth() const { return myIfDepth; }
    void setIfDepth(int depth);
    int getIfState() const { return myIfStates[myIfDepth]; }
    void setIfState(int state) { myIfStates[myIfDepth] = state; }
    bool isRunning() const
    {
        int s = getIfState();
        return s == CMD_IF_NONE || s == CMD_IF_RUNNING;
    }

    // Reads the next line of the stream (at most 8191 characters, without
    // its newline). False at the end, for an over-long line, or without a
    // stream.
    bool readStreamLine(std::string &line);

    // Closes the stream and tells every argument object that refers to
    // this source; the object itself may live on a little longer.
    void shutdown();

    void addArgs(CMD_Args *args);
    void removeArgs(CMD_Args *args);

private:
    std::vector<CMD_Args *> myArgs;
    CMD_VarTable myLocals;
    CMD_History myHistory;
    std::string myName;
    std::istream *myStream;
    VFS_Entry *myEntry;
    CMD_ScriptOpener myOpener;
    std::unique_ptr<CMD_Loop> myLoop;
    int myLoopReady = 0;
    int myInteractive;
    int myRefresh = 0;
    int myLineNumber = 0;
    int mySynth;
    int myIfStates[IF_STACK];
    int myIfDepth = 0;
};
