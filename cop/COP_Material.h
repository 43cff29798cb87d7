// What the material COPs share: the descriptions of their common
// parameters, the colour fill of the material record from those
// parameters, and the process-wide cache of movie textures.
//
// A material COP textures geometry in the 3D views: it fills the material
// record of COP_Node (colours, transparency, roughness, blend factors) and
// gives it a texture. The record's blend factors are the menu indexes of
// sblend and dblend; the render material turns them into GL factors.
#pragma once

#include "prm/PRM_Template.h"
#include "util/UT_LRUCache.h"

class COP_Node;
struct COP_MaterialRecord;
class RE_OGLTexture;

// The shared parameters, each with its one description.
enum COP_MaterialParm {
    COP_MAT_AMBDIFF = 0,
    COP_MAT_DIFF,
    COP_MAT_AMB,
    COP_MAT_SPEC,
    COP_MAT_EMIT,
    COP_MAT_ALPHA,
    COP_MAT_ROUGHNESS,
    COP_MAT_SBLEND,
    COP_MAT_DBLEND,
    COP_MAT_SRC,
    COP_MAT_GADGET,
    COP_MAT_AGADGET,
    COP_MAT_FILE,
    COP_MAT_ACCESS,
    COP_MAT_RESET,
    COP_MAT_UNITS,
    COP_MAT_TIME,
    COP_MAT_FRAMEOFFSET,
    COP_MAT_EXTENDU,         // default repeat
    COP_MAT_EXTENDV,
    COP_MAT_EXTENDU_CLAMPED, // default clamp
    COP_MAT_EXTENDV_CLAMPED,
    COP_MAT_MIPMAP,
    COP_MAT_ALPHAZBUFFER,
    COP_MAT_SIZE,
    COP_MAT_STARTFRAME,
    COP_MAT_LENGTH,
    COP_MAT_PARM_COUNT
};
// The colour parameters come first and in this order in every material
// type's list: the colour fill reads them from the type's parameter base.
static_assert(COP_MAT_AMBDIFF == 0 && COP_MAT_DBLEND == 8,
              "the colour folder holds the first nine shared parameters");

// The frameoffset menu.
enum COP_FrameOffset {
    COP_FRAMEOFFSET_IGNORE = 0,
    COP_FRAMEOFFSET_ADD = 1,
    COP_FRAMEOFFSET_REPLACE = 2
};
static_assert(COP_FRAMEOFFSET_ADD == 1 && COP_FRAMEOFFSET_REPLACE == 2,
              "frameoffset values are stored in projects");

// The description of one shared parameter (a copy that refers to static
// names, defaults and menus).
PRM_Template COPmaterialTemplate(COP_MaterialParm which);

// Writes diffuse, ambient, specular, emission, alpha and roughness from the
// nine colour parameters at colourBase (ambdiff's index) into rec, all
// evaluated at time; with blends also sourceBlend and destBlend.
void COPfillMaterialColors(COP_Node *node, COP_MaterialRecord *rec,
                           int colourBase, float time, int blends);

// Render-library textures of movies by key, least recently used evicted
// first. An evicted texture is kept as the one spare and handed out for
// the next new key, so that its GL texture is reused.
class COP_MaterialTextureCache : public UT_LRUCache {
public:
    explicit COP_MaterialTextureCache(int capacity);
    ~COP_MaterialTextureCache() override;

    // The texture of key (isNew 0), or a texture for it (isNew 1): the
    // spare when there is one, else a new one. A keyed texture stays the
    // cache's; an empty key is never entered and its texture is the
    // caller's. Null only when no texture can be made.
    RE_OGLTexture *findTexture(const char *key, int &isNew);

    RE_OGLTexture *getSpare() const { return mySpare; }
    void release(void *payload) override;

private:
    RE_OGLTexture *mySpare;
};

// The process-wide cache, made on first use with the capacity of
// KELVO_TEXTURE_CACHE (no variable or a negative number: 128). The
// variable is read once.
COP_MaterialTextureCache *COPgetMaterialTextureCache();
// Deletes the process-wide cache and forgets the capacity read.
void COPresetMaterialTextureCache();
