// The settings of the 3D view a node shows in a control panel, filled by
// OP_Node::fillViewerSettings. The defaults are those a view starts with
// before a node fills the record.
#pragma once

#include <string>

struct OP_ViewerSettings {
    std::string cameraName;    // the camera object looked through
    int hideCursor = 1;        // hide the pointer over the view
    int displayMode = 0;       // 0 wireframe, 1 hidden line, 2 shaded
    int smoothLines = 0;
    float lineWidth = 1.0f;
    int useTransparency = 1;
    int removeBackfaces = 0;
    float levelOfDetail = 1.0f;
    float scaleNormals = 1.0f;
    int swapBuffers = 1;
    int frameCache = 1;        // viewport snapshots kept, 1..60
    int offScreen = 0;         // drawn in a hidden window of its own
    int alpha = 1;             // the off-screen window keeps alpha
};
