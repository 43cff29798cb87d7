// Finding what channel operators read or drive elsewhere in the project:
// the node path built from an operator's OP / Net / Node words and the
// tracks of other channel operators whose path matches a pattern.
#pragma once

#include <string>
#include <vector>

#include "util/UT_PtrArray.h"

class CHOP_Node;
class OP_Node;

// "/" + op + "/" + net + "/" + node + "/", stopping at the first empty or
// "none" word (a "*" net takes no node). The networks and nodes it names
// become name dependencies of self.
std::string CHOPbuildNodePath(OP_Node *self, const char *op, const char *net,
                              const char *node);
// The same into target, whose storage serves again on the next call.
void CHOPbuildNodePath(std::string &target, OP_Node *self, const char *op,
                       const char *net, const char *node);

// One track of another channel operator's cooked clip.
struct CHOP_TrackRef {
    CHOP_Node *node;
    int track;
};

// The tracks, cooked at time t, of every channel operator (other than
// self) matching the node part of full whose names match its last
// component; self records a data dependency on each such operator. nodes
// is the caller's list for the matching nodes and nodePath its text for the
// node part, both kept between calls so that a cook repeating the search
// makes no heap call. With stepsLeft the search stays within those steps
// (nodes reached and tracks compared) and takes the ones it used, so that a
// caller searching for many words bounds them all together.
void CHOPfindTracksByPath(CHOP_Node *self, const std::string &full, float t,
                          std::vector<CHOP_TrackRef> &out, UT_PtrArray &nodes,
                          std::string &nodePath, size_t *stepsLeft = nullptr);

// True for an empty, missing or "none" word.
bool CHOPisNoneWord(const char *s);
