// How surface operators reach channel data: a channel operator named by a
// CHOP network under the root's "ch" and a node in it, its cooked clip, and
// the menus that list those networks, nodes and tracks.
#pragma once

class CL_Clip;
class OP_Context;
class OP_Node;
class PRM_Name;

// The clip of the channel operator chopName inside the CHOP network
// netName, cooked for ctx; null when a name is empty or names nothing, or
// the node cooks no clip. The network and the node become name
// dependencies of self and the node a data dependency (self may be null).
const CL_Clip *SOPfetchClip(OP_Node *self, const char *netName,
                            const char *chopName, OP_Context &ctx);

// Menus: the networks under "ch"; the nodes of the CHOP network netName;
// the track names of a clip (token and label), at most max - 1 items and
// the end item; none when clip is null.
void SOPbuildChopNetMenu(PRM_Name *items, int max);
void SOPbuildChopMenu(const char *netName, PRM_Name *items, int max);
void SOPbuildTrackMenu(const CL_Clip *clip, PRM_Name *items, int max);
