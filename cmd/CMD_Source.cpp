/*
 * Keeps the state of one command input: it takes over a stream, hands out its lines with a running
 * line number, and tracks nested if-blocks and a loop. Argument objects register through addArgs
 * and are told by shutdown when the source goes away, so one that dies earlier has to leave
 * through removeArgs. The lower part holds the process-wide byte total behind CMD_Text and the
 * name check of the variable and alias tables.
 */
#include "cmd/CMD_Source.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <istream>

#include "cmd/CMD_Args.h"
#include "cmd/CMD_Loop.h"

CMD_Source::CMD_Source(const char *name, std::istream *stream,
                       VFS_Entry *entry, const CMD_ScriptOpener *opener,
                       int interactive, int synth)
    : myName(name ? name : ""), myStream(stream), myEntry(entry),
      myOpener(opener ? *opener : CMD_ScriptOpener{nullptr, nullptr, nullptr}),
      myInteractive(interactive), mySynth(synth)
{
    for (int &s : myIfStates)
        s = CMD_IF_NONE;
}

CMD_Source::~CMD_Source()
{
    shutdown();
}

void
CMD_Source::shutdown()
{
    // The stream pointer and myArgs are both emptied here, so the destructor's call does nothing
    // after an explicit shutdown.
    if (myStream) {
        if (myOpener.close)
            myOpener.close(myStream, myEntry, myOpener.data);
        else
            delete myStream;
        myStream = nullptr;
    }
    // sourceDeleted must not call removeArgs on this source, as erasing from myArgs would
    // invalidate this loop.
    for (CMD_Args *a : myArgs)
        a->sourceDeleted();
    myArgs.clear();
}

void
CMD_Source::setLoop(std::unique_ptr<CMD_Loop> loop)
{
    myLoop = std::move(loop);
    myLoopReady = 0;
}

std::unique_ptr<CMD_Loop>
CMD_Source::takeLoop()
{
    myLoopReady = 0;
    return std::move(myLoop);
}

int
CMD_Source::pushIf(int state)
{
    // Entry 0 is the top level, so 127 blocks can nest; a further push returns 0 and changes
    // nothing.
    if (myIfDepth >= IF_STACK - 1)
        return 0;
    myIfStates[++myIfDepth] = state;
    return 1;
}

int
CMD_Source::popIf()
{
    if (myIfDepth <= 0)
        return 0;
    myIfStates[myIfDepth--] = CMD_IF_NONE;
    return 1;
}

void
CMD_Source::setIfDepth(int depth)
{
    if (depth < 0)
        depth = 0;
    if (depth > IF_STACK - 1)
        depth = IF_STACK - 1;
    // Slots above the current depth stay CMD_IF_NONE, so raising the depth exposes levels that
    // count as running.
    while (myIfDepth > depth)
        myIfStates[myIfDepth--] = CMD_IF_NONE;
    myIfDepth = depth;
}

bool
CMD_Source::readStreamLine(std::string &line)
{
    line.clear();
    if (!myStream)
        return false;
    std::istream &is = *myStream;
    int c;
    bool any = false;
    while ((c = is.get()) != std::char_traits<char>::eof()) {
        // Tells an empty line, which is returned, from the end of the stream; a last line without
        // a newline is returned too.
        any = true;
        if (c == '\n')
            break;
        if (line.size() >= (size_t)MAX_LINE - 1)
            return false;  // a line of 8191 characters or more ends the script
        line += (char)c;
    }
    if (!any)
        return false;
    ++myLineNumber;
    return true;
}

void
CMD_Source::addArgs(CMD_Args *args)
{
    myArgs.push_back(args);
}

void
CMD_Source::removeArgs(CMD_Args *args)
{
    myArgs.erase(std::remove(myArgs.begin(), myArgs.end(), args),
                 myArgs.end());
}

namespace {

std::atomic<int64_t> theTextBytes{0};

} // namespace

int64_t
CMD_Text::liveBytes()
{
    return theTextBytes.load(std::memory_order_relaxed);
}

void
CMD_Text::count(int64_t delta)
{
    theTextBytes.fetch_add(delta, std::memory_order_relaxed);
}

bool
CMDisIdentifier(const std::string &name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '_';
        bool digit = c >= '0' && c <= '9';
        // A digit passes only after the first character: "a1" is accepted, "1a" is not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}
