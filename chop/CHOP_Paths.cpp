/*
 * Turns an operator's path words into text and resolves path patterns to tracks of other channel
 * operators. Both jobs also register what they touch as extra inputs of the asking node: name
 * dependencies for nodes found while building a path, data dependencies for operators whose clips
 * are searched.
 */
#include "chop/CHOP_Paths.h"

#include <cstring>
#include <strings.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "op/OP_Node.h"
#include "util/UT_Pattern.h"
#include "util/UT_PtrArray.h"

bool CHOPisNoneWord(const char *s)
{
    return !s || !*s || !strcasecmp(s, "none");
}

std::string CHOPbuildNodePath(OP_Node *self, const char *op, const char *net,
                              const char *node)
{
    std::string target;
    CHOPbuildNodePath(target, self, op, net, node);
    return target;
}

void CHOPbuildNodePath(std::string &target, OP_Node *self, const char *op,
                       const char *net, const char *node)
{
    target.clear();
    if (CHOPisNoneWord(op))
        return;
    // The text grows whether or not the nodes exist; only the dependencies need a node to be
    // found. The words "ch", "a", "b" give "/ch/a/b/", and "ch" with net "none" gives "/ch/".
    target.append("/").append(op).append("/");
    OP_Node *root = OPgetRootNode();
    OP_Node *top = root ? root->findChild(op) : nullptr;
    if (CHOPisNoneWord(net))
        return;
    target.append(net).append("/");
    OP_Node *n = top ? top->findChild(net) : nullptr;
    if (n && n != self)
        self->addExtraInput(n, OP_DEP_NAME);
    if (!CHOPisNoneWord(node) && std::strcmp(net, "*") != 0) {
        target.append(node).append("/");
        OP_Node *leaf = n ? n->findChild(node) : nullptr;
        if (leaf && leaf != self)
            self->addExtraInput(leaf, OP_DEP_NAME);
    }
}

namespace {

// Splits full at its last "/": the node pattern into nodePath (reusing its
// storage), and the name pattern, which is returned where it stands in full.
const char *splitChopPath(const std::string &full, std::string &nodePath)
{
    // For example "/ch/a/tx" splits into "/ch/a" and "tx", "/tx" into "/" and "tx", and a bare
    // "tx" into "." and "tx".
    const size_t slash = full.rfind('/');
    if (slash == std::string::npos)
        nodePath.assign(".");
    else if (slash == 0)
        nodePath.assign("/");
    else
        nodePath.assign(full, 0, slash);
    return slash == std::string::npos ? full.c_str() : full.c_str() + slash + 1;
}

} // namespace

// Matches are appended to out, which is not cleared here. The name pattern points into full, so
// full must stay unchanged during the search.
void CHOPfindTracksByPath(CHOP_Node *self, const std::string &full, float t,
                          std::vector<CHOP_TrackRef> &out, UT_PtrArray &nodes,
                          std::string &nodePath, size_t *stepsLeft)
{
    const char *pattern = splitChopPath(full, nodePath);
    nodes.clear();
    self->expandNodePattern(nodePath.c_str(), nullptr, &nodes, "", stepsLeft);
    for (unsigned n = 0; n < nodes.count(); n++) {
        auto *chop = dynamic_cast<CHOP_Node *>(static_cast<OP_Node *>(nodes[n]));
        // Skipping self keeps the node from requesting its own clip while it searches.
        if (!chop || chop == self)
            continue;
        OP_Context ctx = self->cookRequestAt(t);
        CL_Clip *clip = chop->getCookedClip(&ctx);
        // Recorded even when no track matches or no clip comes back, so the dependency does not
        // rest on the current track names.
        self->addExtraInput(chop, OP_DEP_DATA);
        const size_t count = clip ? size_t(clip->getNumTracks()) : 0;
        if (stepsLeft) {
            // A clip is charged as a whole: with 10 steps left and 12 tracks, none are compared,
            // the budget drops to 0 and the search ends with the matches found so far.
            if (count > *stepsLeft) {
                *stepsLeft = 0;
                return;
            }
            *stepsLeft -= count;
        }
        // The channel pattern is one wildcard: its comparisons with long
        // names are charged to the frame's budget.
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            if (self->matchesNamePattern(clip->getTrack(i)->getName(), pattern, nullptr))
                out.push_back({chop, i});
    }
}
