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

#include "op/OP_CommandArgs.h"

class CMD_Args;
class CMD_Manager;
class OP_Node;
class OP_RootNetwork;

// The node commands share the expansion of the listing commands.
using OP_ExpandedArgs = OP_CommandWords;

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
OP_ViewFileFn OPgetViewFileHandler();

// Flushing the process-wide texture cache, used by opupdate (mode 1). The
// image library installs it; until then opupdate flushes nothing.
typedef void (*OP_TextureFlushFn)(int mode);
void OPsetTextureFlushHandler(OP_TextureFlushFn fn);
OP_TextureFlushFn OPgetTextureFlushHandler();
