// Texture maps for QEL programs: the lookup options a call site names
// after its fixed arguments, the process-wide table of map handles (one
// per call site of a map op in a loaded program), and the operations the
// map ops' code hooks and evaluation functions use on them.
#pragma once

class IMG_TextureMap;
class QEL_Instance;

struct QEL_TextureOptions {
    int uWrap = 0; // 0 repeat, 1 clamp, 2 border colour
    int vWrap = 0;
    float xWidth = 1.0f;
    float yWidth = 1.0f;
    int xFilter = 1; // box
    int yFilter = 1;
    float border[4] = {0, 0, 0, 0};
};

// The wrap mode of a name, or -1 for a name outside the table.
int QELtextureWrapMode(const char *name);

// Reads the keyword and value pairs that follow the current instruction's
// fixed arguments into options (nothing for an op without pairs).
void QELparseTextureOptions(QEL_Instance &inst, QEL_TextureOptions &options);

// The handle of the current instruction's map argument arg, made, pointed
// at the named map and given the options on first use. Null when no handle
// could be made.
IMG_TextureMap *QELbindTextureMap(QEL_Instance &inst, int arg);
// Binds the handle and chooses its colour lookups (raw when not
// interpolate, with or without alpha).
void QELsetMapFiltering(QEL_Instance &inst, int interpolate, int alpha, int arg);
// Binds the handle and chooses its bump lookup and channel.
void QELsetMapBumpChannel(QEL_Instance &inst, int raw, int channel, int arg);
// Deletes the argument's handle when it has one.
void QELreleaseTextureMap(QEL_Instance &inst, int arg);
// The bound handle of the argument, switched to the map the argument names
// now (then on raw lookups with alpha). Null when it has none.
IMG_TextureMap *QELrefreshTextureMap(QEL_Instance &inst, int arg);
// The number of live handles in the table.
int QELtextureMapCount();

// The fraction of n by n jittered depth samples around p (x, y in the map,
// z the depth) that do not occlude it.
float QELshadowFraction(IMG_TextureMap *map, const float p[3], float blurU, float blurV,
                        float stepU, float stepV, float bias, int n);
// The sample count per side of a shadow lookup covering pixels map pixels
// at the given quality: 1 below 4 samples, 8 above 63, else the nearest
// integer to the square root.
int QELshadowSamples(int pixels, float quality);
