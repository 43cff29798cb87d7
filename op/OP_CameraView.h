// How a camera sees: lens, resolution, screen window, clipping range and
// projection. The camera object fills the record from its parameters; the
// operators that project through a camera read it. Copied by value.
#pragma once

#include <cstdint>

class OP_CameraView {
public:
    enum { PERSPECTIVE = 0, ORTHOGRAPHIC = 1 };

    OP_CameraView() = default;

    float focal = 50.0f;
    float aperture = 44.1f;
    float pixelAspect = 1.0f;
    int32_t xres = 320;
    int32_t yres = 243;
    // The window in fractions of the image.
    float winLeft = 0.0f;
    float winRight = 1.0f;
    float winBottom = 0.0f;
    float winTop = 1.0f;
    float nearClip = 0.001f;
    float farClip = 1000000.0f;
    int32_t projection = PERSPECTIVE;
    // The extent of an orthographic view.
    float orthoWidth = 1.0f;
};
