// How the surface operators that project from or fill a camera find it
// and read its view (OP_CameraView). The object family sits beside this one, so the
// program's start-up plugs in the reader that knows its cameras; without
// one no node is a camera.
#pragma once

#include "op/OP_CameraView.h"

class OP_Node;
class PRM_Name;


// Answers 1 when node is an object whose type mask has the camera bit;
// then, when view is not null, fills it with the view at time.
typedef int (*SOP_CameraReader)(OP_Node *node, float time,
                                OP_CameraView *view);
void SOPsetCameraReader(SOP_CameraReader reader);
SOP_CameraReader SOPgetCameraReader();

// The child of the "obj" network of from's project named name when it is a
// camera (null for an empty name, "__no_object__", any other node or none).
OP_Node *SOPfindCamera(const OP_Node *from, const char *name);
// Fills view from camera at time (the defaults when it reads nothing).
void SOPreadCameraView(OP_Node *camera, float time, OP_CameraView &view);

// Menu generators of camera parameters: the cameras of the root's "obj"
// network, from the first slot on; and the same after "__no_object__"
// "none" and a separator.
void SOPbuildCameraMenu(void *owner, PRM_Name *items, int max, int, int);
void SOPbuildOptionalCameraMenu(void *owner, PRM_Name *items, int max, int,
                                int);
