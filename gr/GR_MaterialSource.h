// What the geometry drawing asks of a node that gives primitives their
// material: the material of a time (and, when useFrame is set, of the
// frame in *frame) and whether it lets what lies behind show through. The
// nodes that make materials live above the drawing layer and implement
// this; the drawing finds them by name and asks through it.
#pragma once

class RE_OGLMaterial;

class GR_MaterialSource
{
public:
    virtual RE_OGLMaterial *getRenderMaterial(float time, int withTextures, int useFrame,
                                              int *frame, int version) = 0;
    virtual int isTransparent() = 0;

protected:
    ~GR_MaterialSource() = default;
};
