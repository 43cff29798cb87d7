// One parameter component that a path names: what the node's parameter
// channel expansion appends for each match.
#pragma once

#include <string>

class CH_Channel;
class OP_Node;

struct OP_ParmChannel {
    CH_Channel *channel = nullptr; // the component's channel, when asked for
    std::string name;              // the component's channel name
    OP_Node *node = nullptr;
    int nodeId = -1;               // the node's unique id, to look it up again
    int parm = -1;
    int component = -1;
};
