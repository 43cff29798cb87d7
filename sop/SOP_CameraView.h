// The view of a camera object as the surface operators that project from
// or fill a camera read it. The object family sits beside this one, so the
// program's start-up plugs in the reader that knows its cameras; without
// one no node is a camera.
#pragma once

class OP_Node;
class PRM_Name;

struct SOP_CameraView {
    float focal = 50.0f;
    float aperture = 44.1f;
    float aspect = 1.0f;
    int resx = 320;
    int resy = 243;
    float left = 0.0f;
    float right = 1.0f;
    float bottom = 0.0f;
    float top = 1.0f;
    float nearZ = 0.001f;
    float farZ = 1000000.0f;
    int orthographic = 0;
    float orthoWidth = 1.0f;
};

// Answers 1 when node is an object whose type mask has the camera bit;
// then, when view is not null, fills it with the view at time.
typedef int (*SOP_CameraReader)(OP_Node *node, float time,
                                SOP_CameraView *view);
void SOPsetCameraReader(SOP_CameraReader reader);
SOP_CameraReader SOPgetCameraReader();

// The child of the "obj" network of from's project named name when it is a
// camera (null for an empty name, "__no_object__", any other node or none).
OP_Node *SOPfindCamera(const OP_Node *from, const char *name);
// Fills view from camera at time (the defaults when it reads nothing).
void SOPreadCameraView(OP_Node *camera, float time, SOP_CameraView &view);

// Menu generators of camera parameters: the cameras of the root's "obj"
// network, from the first slot on; and the same after "__no_object__"
// "none" and a separator.
void SOPbuildCameraMenu(void *owner, PRM_Name *items, int max, int, int);
void SOPbuildOptionalCameraMenu(void *owner, PRM_Name *items, int max, int,
                                int);
