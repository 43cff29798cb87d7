// Command sets of the node tree: the node commands (opadd, opcf, oprm ...),
// the channel commands (chadd, chkey, chls ...), the time-group commands
// (tmgadd, tmgshift ...) and the frame and group commands (fcur, fps,
// chgadd, opgadd, opfind ...), with the argument expansion and operator
// listing the node-tree commands share.
//
// Every installer registers its commands once per process (a later call
// does nothing); managers that share a name share the registrations.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class CMD_Args;
class CMD_Manager;
class OP_Node;
class OP_RootNetwork;

// The expanded words of one command: word 0 is the command name, each
// argument is replaced by the names of the nodes it matches. The words
// belong to the table, so a command that runs another command keeps its
// own words.
class OP_ExpandedArgs {
public:
    enum {
        MAX_WORDS = 2047,     // words in the table, the name included
        MAX_TEXT = 32767      // bytes of text, terminators included
    };

    int argc() const { return (int)myWords.size(); }
    const char *argv(int i) const
    {
        return (i >= 0 && i < argc()) ? myWords[i].c_str() : nullptr;
    }
    // A null-terminated vector over the words (valid until the table
    // changes).
    char **vector();
    void clear();
    // Appends a word; false (nothing added) when the table is full or the
    // text would pass its limit.
    bool append(const char *word);

private:
    std::vector<std::string> myWords;
    std::vector<char *> myVector;
    size_t myBytes = 0;
};

// Expands the arguments of args as node patterns relative to network. A
// pattern that matches nothing stays as it is. Writes "Arguments too long"
// on the error stream and returns 0 when the words or their text pass the
// table's limits (callers treat 0 as a usage error); else the number of
// words, the command name included.
int OPexpandCommandArgs(OP_Node *network, CMD_Args &args,
                        OP_ExpandedArgs &words);

// Prints the operator types that can be created in network: generators
// first, then the others, each with its label.
void OPlistOperatorTypes(OP_Node *network, std::ostream &os);

// The command sets. OPinstallNodeCommands registers the node commands,
// the channel commands and the time-group commands, the aliases opcd,
// oppwd and matramp, and then the frame and group commands.
void OPinstallNodeCommands(OP_RootNetwork *root);
void OPinstallNodeCommandSet(CMD_Manager &mgr);
void OPinstallChannelCommands(CMD_Manager &mgr);
void OPinstallTimeGroupCommands(CMD_Manager &mgr);
void OPinstallFrameCommands(OP_RootNetwork *root);
void OPinstallFrameCommandSet(CMD_Manager &mgr);

// Opening a file with the desktop's default application, used by
// viewfile. Tests replace it; the default starts the desktop's opener
// without waiting for it.
typedef void (*OP_ViewFileFn)(const char *path);
void OPsetViewFileHandler(OP_ViewFileFn fn);

// Flushing the process-wide texture cache, used by opupdate (mode 1). The
// image library installs it; until then opupdate flushes nothing.
typedef void (*OP_TextureFlushFn)(int mode);
void OPsetTextureFlushHandler(OP_TextureFlushFn fn);
