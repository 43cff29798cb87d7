// The camera of the perspective texture projection: points are taken as
// row vectors times the matrix; only depths between near and far project.
#pragma once

#include "math/UT_Matrix4.h"

struct GU_TextureCamera {
    GU_TextureCamera() { xform.identity(); }

    UT_Matrix4 xform;
    float nearZ = 0.0f;
    float farZ = 1000.0f;
};
