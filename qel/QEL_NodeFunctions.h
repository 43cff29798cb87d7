// QEL functions that read other nodes of the network: the world transform
// of an object, a point projected through a camera, and the value of a
// channel or parameter. Paths are resolved relative to the node whose cook
// runs the program (the instance's cook context; outside a cook, the owner
// of the channels being evaluated), which is made to depend on what they
// read; the time is the cook's. An instance that read something animated
// is marked time dependent.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

class CH_Channel;
class OP_Context;
class OP_Node;
class PRM_Parm;
class QEL_Context;

// Registers optransform, toNDC and ch with their explicit-time forms.
void QELaddNodeOps(QEL_Context &ctx);

// The node at path relative to the evaluating node (with wantObject, also
// relative to "/obj", and then the object holding what was found). time
// receives the time of the cook and evaluating the node cooking (null
// cook: the channels' evaluation time and owner); the evaluating node
// depends on what was found. Null when nothing is.
OP_Node *QELfindNode(const char *path, const OP_Context *cook, float &time,
                     OP_Node *&evaluating, int wantObject);

// The parameter (and its component) or bare channel a channel path names:
// "node/name", or a name of the evaluating node itself.
void QELfindChannel(const char *path, const OP_Context *cook, int &component, float &time,
                    PRM_Parm *&parm, CH_Channel *&channel);

// The float value of a parameter component (or of a bare channel) at time;
// timeDependent receives whether it depends on time. 0 with neither.
float QELevalChannel(PRM_Parm *parm, CH_Channel *channel, int component, float time,
                     bool &timeDependent);

// A camera parameter by channel name (def when the camera has none); the
// evaluating node depends on it.
float QELevalCameraParm(OP_Node *camera, OP_Node *evaluating, const char *name, float time,
                        bool &timeDependent, float def);

// p = ((h.x / h.w + 1) / 2, (h.y / h.w + 1) / 2, h.z) for h = (p, 1) * m;
// (0, 0, 0) when |h.w| is below 1e-6.
void QELprojectToNDC(UT_Vector3 &p, const UT_Matrix4 &m);
