/*
 * Pastes a network's clipboard file into that network, and walks node trees so that exporting
 * operators cook again. A paste remembers the selection, shifts and unpicks what exists, loads the
 * archive, shifts everything back, and then treats whatever is picked or flagged as newly arrived.
 * The export walk serves both renames and freshly loaded projects and stops when the user
 * interrupts. Environment switches are read on first use and kept in one shared Settings object
 * until they are reset.
 */
#include "op/OP_Paste.h"

#include <cstdio>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "ch/CH_Expression.h"
#include "io/UT_CPIOPacket.h"
#include "io/VFS_Open.h"
#include "op/OP_Group.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Network.h"
#include "op/OP_RootNetwork.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Interrupt.h"

namespace {

const char *const SAVED_PICKS = "_save_picked_nodes_";

struct Settings {
    bool suffixRead = false;
    std::string suffix;
    int noExportRename = -1;  // -1: not read yet
};

Settings &settings()
{
    static Settings theSettings;
    return theSettings;
}

// Pastes since start-up when there is no root network to count them.
int theLoosePasteCount = 0;

// The count is raised before it is returned, so the first loose paste gives 1 and is already
// offset.
int nextPasteCount()
{
    if (OP_RootNetwork *root = OPgetRootNetwork()) {
        root->bumpPasteCount();
        return root->getPasteCount();
    }
    return ++theLoosePasteCount;
}

void moveEverything(OP_Network &net, float dx, float dy)
{
    for (int i = 0; i < net.nChildren(); ++i)
        if (OP_Node *c = net.getChild(i))
            c->setPosition(c->getX() + dx, c->getY() + dy);
    for (int i = 0; i < net.nIndirectInputs(); ++i)
        if (OP_IndirectInput *in = net.getIndirectInput(i))
            in->setPosition(in->getX() + dx, in->getY() + dy);
    for (int i = 0; i < net.getGroupCount(); ++i)
        if (OP_Group *g = net.getGroup(i))
            g->setPosition(g->getX() + dx, g->getY() + dy);
}

const char *plural(int n)
{
    return n > 1 ? "s" : "";
}

// The report goes to the global error manager first and is then taken over by the network, whose
// own manager pasteNodes asks for the severity.
void report(OP_Network &net, const char *family, int code,
            const char *argument, bool error)
{
    if (error)
        UTaddError(family, code, argument);
    else
        UTaddMessage(family, code, argument);
    net.stealGlobalErrors();
}

} // namespace

// With the temporary directory "/tmp", the label "obj" and no suffix this gives
// "/tmp/obj_copy.cpio". The result is empty when there is no temporary directory, which pasteNodes
// treats as nothing to paste.
std::string OP_Network::getClipboardFileName() const
{
    Settings &s = settings();
    if (!s.suffixRead) {
        s.suffixRead = true;
        const char *suffix = UTgetEnv("ZORB_COPY_SUFFIX");
        s.suffix = suffix ? suffix : "";
    }
    const char *dir = UTgetTempDirectory();
    if (!dir)
        return std::string();
    const char *label = getChildLabel();
    return std::string(dir) + "/" + (label ? label : "") + "_copy" +
           s.suffix + ".cpio";
}

int OP_Network::pasteNodes()
{
    OP_Network &net = *this;
    // Copied to a local because the load can delete this network, after which no member may be
    // read.
    const int netId = getUniqueId();
    std::string file = getClipboardFileName();
    UTgetErrorManager()->clearErrors();
    // Old errors must go first, since the result of the paste is judged by the severity this
    // manager holds at the end.
    net.getErrorManager().clearErrors();
    std::unique_ptr<std::istream> opened;
    if (!file.empty())
        opened = vfsOpenRead(file.c_str(), VFS_Purpose::USER_FILE,
                             VFS_Access::trusted());
    if (!opened || !opened->good()) {
        report(net, "OP", OP_ERR_NOTHING_TO_PASTE, nullptr, true);
        return 0;
    }
    std::istream &is = *opened;

    // Keep the selection and the group flags to restore them when nothing
    // comes in.
    OP_Group *saved = net.findOrCreateGroup(SAVED_PICKS);
    if (saved)
        saved->addPickedNodes();
    int groups = net.getGroupCount();
    std::vector<bool> hadFlag1((size_t)groups), hadFlag2((size_t)groups);
    for (int i = 0; i < groups; ++i)
        if (OP_Group *g = net.getGroup(i)) {
            hadFlag1[size_t(i)] = g->getGroupFlag(0) != 0;
            hadFlag2[size_t(i)] = g->getGroupFlag(1) != 0;
        }

    // Existing items step away and back around the load, so the pasted
    // ones end up offset from their stored places, further each paste.
    int n = nextPasteCount();
    // On the third paste dx is 1.5 and dy is 0.9. Existing items move by (-1.5, 0.9) and later by
    // (1.5, -0.9), ending where they began, while pasted items get only the second move.
    float dx = 0.5f * n;
    float dy = 0.3f * n;
    moveEverything(net, -dx, dy);
    // With nothing left picked or flagged, whatever is picked or flagged after the load must have
    // come from the clipboard.
    net.unpickAll(OP_UNPICK_CHILDREN | OP_UNPICK_INDIRECTS | OP_UNPICK_GROUPS,
                  0);
    net.unpickAll(OP_UNPICK_GROUPS, 1);
    int severity = net.loadNetwork(is, 0, 1, nullptr, 0);
    // A script member of the clipboard deleted this network, which may be
    // freed by now: the load's error says why, and nothing is put back.
    if (lookupNode(netId) != this)
        return 0;
    moveEverything(net, dx, -dy);

    // Pasted nodes arrive picked; they leave the network's own groups.
    int nodes = 0;
    for (int i = 0; i < net.nChildren(); ++i) {
        OP_Node *c = net.getChild(i);
        if (!c || !c->getPicked())
            continue;
        ++nodes;
        for (int k = 0; k < net.getGroupCount(); ++k) {
            OP_Group *g = net.getGroup(k);
            const char *name = g ? g->getName().buffer() : nullptr;
            // Groups whose names begin with an underscore keep their members; that includes the
            // temporary group holding the saved selection.
            if (g && name && name[0] != '_' && g->contains(c))
                g->removeNode(c, 1);
        }
    }
    int flagged1 = 0, flagged2 = 0;
    for (int i = 0; i < net.getGroupCount(); ++i)
        if (OP_Group *g = net.getGroup(i)) {
            flagged1 += g->getGroupFlag(0) ? 1 : 0;
            flagged2 += g->getGroupFlag(1) ? 1 : 0;
        }

    // Found again by name, because the load may have removed the group and left the earlier
    // pointer dangling.
    saved = net.findGroup(SAVED_PICKS);
    if (saved && nodes == 0 && flagged1 == 0 && flagged2 == 0)
        saved->setMembersPicked(1);
    if (saved)
        net.destroyGroup(saved);
    // The group count is tested again as well, since the temporary group was included in groups
    // and has just been destroyed.
    for (int i = 0; i < groups && i < net.getGroupCount(); ++i) {
        OP_Group *g = net.getGroup(i);
        if (!g)
            continue;
        if (nodes == 0 && flagged1 == 0 && hadFlag1[size_t(i)])
            g->setGroupFlag(1, 0);
        if (nodes == 0 && flagged2 == 0 && hadFlag2[size_t(i)])
            g->setGroupFlag(1, 1);
    }

    // A stream that failed before its end, or a load that ended in an
    // error, is a failed paste: nothing says the clipboard came in whole.
    // Answering 1 for a damaged clipboard whose stream merely reached its
    // end would report a failed paste as a success.
    bool streamOk = !is.bad() && (!is.fail() || is.eof());
    severity = net.getErrorManager().getSeverity();
    if (severity < UT_SEVERITY_ERROR) {
        // A group may carry either flag or both, so the larger tally is used rather than the sum.
        // With tallies 2 and 3 and one node the text reads "3 groups and 1 node pasted".
        int g = flagged1 > flagged2 ? flagged1 : flagged2;
        char text[128];
        if (g > 0 && nodes > 0)
            std::snprintf(text, sizeof text, "%d group%s and %d node%s pasted\n\r",
                          g, plural(g), nodes, plural(nodes));
        else if (nodes > 0)
            std::snprintf(text, sizeof text, "%d node%s pasted\n\r", nodes,
                          plural(nodes));
        else if (g > 0)
            std::snprintf(text, sizeof text, "%d group%s pasted\n\r", g,
                          plural(g));
        // The same condition decides whether text was filled in above, so the buffer is not read
        // unwritten.
        if (g > 0 || nodes > 0)
            report(net, "Common", UT_ERR_TEXT, text, false);
        else
            report(net, "OP", OP_ERR_NOTHING_TO_PASTE, nullptr, false);
    }
    // The severity was taken before the report above, so an intact archive that brings in nothing
    // still answers 1.
    return streamOk && severity < UT_SEVERITY_ERROR ? 1 : 0;
}

int OPisNodeTypeArchive(std::istream &is)
{
    UT_CPIOPacket packet;
    UT_String name("archive", 1);
    if (packet.openRead(is, name) != UT_CPIOPacket::CPIO_OK)
        return 0;
    // The body is skipped whatever the name is, so the stream position does not depend on the
    // answer.
    std::string member = name.buffer() ? name.buffer() : "";
    packet.skipBody(is);
    return member == "node_type" ? 1 : 0;
}

// A node cooks before its children are visited and renames its references after them. An interrupt
// returns 0 up through the callers, so the ancestors of the stopping point skip their renaming. A
// null child counts as done.
int OPupdateExportsBelow(OP_Node *node, float time, UT_Interrupt *interrupt,
                         const char *oldName, const char *newName,
                         const char *oldPath, CH_RenameReport *report)
{
    if (!node)
        return 1;
    // The family's third flag: channel operators answer their export flag.
    if (node->getThirdFamilyFlag()) {
        OP_Context ctx(time);
        ctx.flags |= OP_CONTEXT_OVERRIDE;
        // The cooked data is not used here; the cook is wanted for the exports it writes.
        node->getCookedData(ctx);
    }
    if (interrupt && interrupt->opInterrupt())
        return 0;
    for (int i = 0; i < node->nChildren(); ++i)
        if (!OPupdateExportsBelow(node->getChild(i), time, interrupt, oldName,
                                  newName, oldPath, report))
            return 0;
    if (oldName) {
        CH_RenameReport local;
        node->renameReferences(oldName, newName, report ? *report : local, 0);
    }
    return 1;
}

void OPupdateExports(OP_Node *from, const char *oldName, const char *newName,
                     const char *oldPath, CH_RenameReport *report)
{
    Settings &s = settings();
    // Only the presence of the variable counts, so even an empty value turns the walk off.
    if (s.noExportRename < 0)
        s.noExportRename = UTgetEnv("KELVO_NO_EXPORT_RENAME") ? 1 : 0;
    if (s.noExportRename || !from)
        return;
    UT_Interrupt *interrupt = UTgetInterrupt();
    int depth = interrupt->getDepth();
    if (interrupt->opStart("Updating Exports", 0, 0, &depth)) {
        // The walk uses the tree that holds from, which need not be the current root's, and does
        // nothing if that tree has no "ch" child.
        OP_Node *root = from->getTreeRoot();
        OP_Node *ch = root->findChild("ch");
        const float time = root->evalTimeNow();
        if (ch)
            OPupdateExportsBelow(ch, time, interrupt, oldName, newName,
                                 oldPath, report);
    }
    // Called whether or not opStart agreed, with the depth variable that opStart was given to
    // update.
    interrupt->opEnd(depth);
}

void OPexportLoadedNodes(OP_Node *node, float time)
{
    UT_Interrupt *interrupt = UTgetInterrupt();
    int depth = interrupt->getDepth();
    if (interrupt->opStart("Updating Exports", 0, 0, &depth))
        OPupdateExportsBelow(node, time, interrupt, nullptr, nullptr, nullptr, nullptr);
    interrupt->opEnd(depth);
}

// A fresh Settings makes the next use read the environment again. Only the loose count restarts; a
// root network keeps its own.
void OPresetPasteSettings()
{
    settings() = Settings();
    theLoosePasteCount = 0;
}
