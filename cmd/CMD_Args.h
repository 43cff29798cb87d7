// CMD_Args: the argument object handed to every command handler. It holds
// the words of one command (the name first) with its options parsed out,
// the output and error streams of the command, the source that issued it
// and the command record.
#pragma once

#include <iosfwd>
#include <string>

#include "util/UT_Args.h"

class CMD_Command;
class CMD_Source;

class CMD_Args : public UT_Args {
public:
    CMD_Args();
    ~CMD_Args() override;

    CMD_Args(const CMD_Args &) = delete;
    CMD_Args &operator=(const CMD_Args &) = delete;

    // Sets the streams and the source (null allowed). The source tells
    // these arguments when it goes away.
    void initialize(std::ostream *out, std::ostream *err, CMD_Source *source);

    std::ostream &out() const { return *myOut; }
    // The error stream; with prefix 1 the error prefix of the command's
    // source ("name (line): ", nothing for the terminal) is written the
    // first time only.
    std::ostream &err(int prefix = 1);

    CMD_Source *getSource() const { return mySource; }
    CMD_Command *getCommand() const { return myCommand; }
    void setCommand(CMD_Command *command) { myCommand = command; }

    // The usage report: prefix, command name and ":  Invalid usage".
    void showUsage();
    // Runs the definition this command replaced with the same arguments.
    void callPrevious();

    // Called by the source when it is deleted.
    void sourceDeleted() { mySource = nullptr; }

private:
    std::ostream *myOut;
    std::ostream *myErr;
    CMD_Source *mySource;
    CMD_Command *myCommand;
    int myPrefixPending;
};

typedef void (*CMD_Handler)(CMD_Args &args);

// What a command may do when synth content runs it; every command declares
// one when it is installed and dispatch holds it to that.
enum CMD_SynthAccess {
    // Runs for a synth: it touches only the project, the language's own
    // state and the synth's copy of the environment.
    CMD_SYNTH_ALLOWED = 0,
    // Never runs for a synth: dispatch refuses it with an error.
    CMD_SYNTH_REFUSED = 1,
    // Runs for a synth with its files confined: it reads only members of
    // the synth's own archive and writes only into its scratch folder.
    CMD_SYNTH_CONFINED = 2
};

// One installed command.
class CMD_Command {
public:
    // refusal names what the command does in the message that refuses it
    // to a synth (null: "running this command").
    CMD_Command(const char *name, const char *options, CMD_Handler handler,
                CMD_Command *previous, CMD_SynthAccess access,
                const char *refusal = nullptr);
    ~CMD_Command();

    CMD_Command(const CMD_Command &) = delete;
    CMD_Command &operator=(const CMD_Command &) = delete;

    const char *getName() const { return myName.c_str(); }
    const char *getOptions() const { return myOptions.c_str(); }
    const char *getSourceLabel() const
    {
        return myHasLabel ? myLabel.c_str() : nullptr;
    }
    CMD_Handler getHandler() const { return myHandler; }
    CMD_SynthAccess getSynthAccess() const { return myAccess; }
    // What the command does, as the refusal message names it.
    const char *getRefusal() const { return myRefusal.c_str(); }
    CMD_Command *getPrevious() const { return myPrevious; }
    int getIndex() const { return myIndex; }
    void setIndex(int i) { myIndex = i; }

private:
    std::string myName;
    std::string myOptions;
    std::string myLabel;
    bool myHasLabel;
    CMD_Handler myHandler;
    CMD_SynthAccess myAccess;
    std::string myRefusal;
    CMD_Command *myPrevious;
    int myIndex;
};
