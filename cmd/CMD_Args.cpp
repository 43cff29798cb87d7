/*
 * Ties a command's argument object to the source that issued it and builds the records of
 * installed commands. initialize lists the object with its source and the destructor takes it off
 * again, so a source that goes first can clear the pointer through sourceDeleted. Error reports
 * share one pending flag, so the source prefix is written before the first of them only, until
 * initialize arms it again.
 */
#include "cmd/CMD_Args.h"

#include <iostream>

#include "cmd/CMD_Manager.h"
#include "cmd/CMD_Source.h"
#include "util/UT_DebugTrace.h"

CMD_Args::CMD_Args()
    : myOut(&std::cout), myErr(&std::cerr), mySource(nullptr),
      myCommand(nullptr), myPrefixPending(1)
{
}

CMD_Args::~CMD_Args()
{
    if (mySource)
        mySource->removeArgs(this);
}

void
CMD_Args::initialize(std::ostream *out, std::ostream *err, CMD_Source *source)
{
    // Leaves the old source first, so a reused object is not left listed there.
    if (mySource)
        mySource->removeArgs(this);
    myOut = out ? out : &std::cout;
    myErr = err ? err : &std::cerr;
    mySource = source;
    if (mySource)
        mySource->addArgs(this);
    myPrefixPending = 1;
}

std::ostream &
CMD_Args::err(int prefix)
{
    if (prefix && myPrefixPending) {
        myPrefixPending = 0;
        *myErr << CMD_Manager::prefixOf(mySource, "): ");
    }
    return *myErr;
}

void
CMD_Args::showUsage()
{
    if (!myCommand) {
        err(1) << "Invalid usage for <unknown> command\n";
        return;
    }
    err(1) << myCommand->getName() << ":  Invalid usage\n";
}

void
CMD_Args::callPrevious()
{
    CMD_Command *current = myCommand;
    if (!current || !current->getPrevious())
        return;
    // The record is swapped during the call so that showUsage and a nested callPrevious see the
    // replaced definition.
    myCommand = current->getPrevious();
    if (myCommand->getHandler())
        myCommand->getHandler()(*this);
    myCommand = current;
}

CMD_Command::CMD_Command(const char *name, const char *options,
                         CMD_Handler handler, CMD_Command *previous,
                         CMD_SynthAccess access, const char *refusal)
    : myName(name ? name : ""), myOptions(options ? options : ""),
      myHasLabel(false), myHandler(handler), myAccess(access),
      myRefusal(refusal ? refusal : "running this command"),
      myPrevious(previous), myIndex(-1)
{
    // myHasLabel tells a missing label from an empty one.
    if (const char *label = UTgetRegistrationSource()) {
        myLabel = label;
        myHasLabel = true;
    }
}

CMD_Command::~CMD_Command() {}
