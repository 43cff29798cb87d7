// The first-member test of a clipboard archive, and the export walk that
// lets exporting channel operators write their values again when nodes are
// created or renamed. Pasting itself is OP_Network::pasteNodes.
#pragma once

#include <iosfwd>
#include <string>

class CH_RenameReport;
class OP_Node;
class UT_Interrupt;

// 1 when the archive's first member is named "node_type"; 0 otherwise, at
// its end or for a damaged header. The stream is left after that member.
int OPisNodeTypeArchive(std::istream &is);

// Cooks every exporting channel operator below the "ch" network of the
// project from is in, at the time from's project evaluates at, so that it
// writes its exports again; with an old name, every node there also renames
// its references. Names all null for a plain update. Nothing happens when
// KELVO_NO_EXPORT_RENAME is set or from is null.
void OPupdateExports(OP_Node *from, const char *oldName, const char *newName,
                     const char *oldPath, CH_RenameReport *report);
// The walk below node: 1 to go on, 0 when the user interrupted.
int OPupdateExportsBelow(OP_Node *node, float time, UT_Interrupt *interrupt,
                         const char *oldName, const char *newName,
                         const char *oldPath, CH_RenameReport *report);

// Once a project has loaded: cooks every exporting channel operator below
// node so that export flags read from the project drive their targets, as
// turning the flag on by command does. Runs whatever
// KELVO_NO_EXPORT_RENAME says (that switch is about renames).
void OPexportLoadedNodes(OP_Node *node, float time);

// Forget the environment switches read once (for tests).
void OPresetPasteSettings();
