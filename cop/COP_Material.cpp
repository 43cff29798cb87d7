/*
 * Describes the parameters that material operators share, copies their colour values into a
 * material record and keeps a process-wide cache of movie textures. COPmaterialTemplate joins the
 * static names, menus and defaults by enum value, and COPfillMaterialColors relies on the same
 * enum order to turn a base index into parameter indexes. COPgetMaterialTextureCache makes the
 * cache when first asked; findTexture then looks a key up, evicts when full and reuses the evicted
 * texture through the one spare that release fills.
 */
#include "cop/COP_Material.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cop/COP_Node.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "render/RE_OGLTexture.h"
#include "util/UT_Env.h"

namespace {

// The movie gadgets of the channel network "ch": the network, then its
// descendants depth first, the children of each node from the last to
// the first; a node is listed when it offers a movie.
void collectGadgets(OP_Node *node, std::vector<OP_Node *> &out, size_t max)
{
    // This test and the loop's both stop at max, so a full list ends the walk at every level of
    // the recursion. A null node adds nothing, which covers a lookup that found no network.
    if (!node || out.size() >= max)
        return;
    if (node->getMovieInfo(nullptr, -1) != 0)
        out.push_back(node);
    for (int i = node->nChildren() - 1; i >= 0 && out.size() < max; i--)
        collectGadgets(node->getChild(i), out, max);
}

// Two slots are set aside for "None" and the end mark, so the walk may collect max - 2 nodes: with
// max 10, "None" takes slot 0, up to eight gadgets slots 1 to 8, and the end mark slot 9 at the
// latest.
void gadgetMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    items[n].setToken("");
    items[n].setLabel("None");
    n++;
    std::vector<OP_Node *> gadgets;
    OP_Node *root = OPgetRootNode();
    if (max > 2 && root)
        collectGadgets(root->findNode("/ch"), gadgets, size_t(max - 2));
    for (OP_Node *g : gadgets) {
        UT_String path;
        g->getFullPath(path);
        // std::string cannot be built from a null pointer, so a path without a buffer becomes an
        // empty one.
        const char *text = path.buffer() ? path.buffer() : "";
        // The path dies with this loop: the item keeps copies.
        items[n].makeOwned();
        items[n].setToken(text);
        // The label drops the leading "/ch/".
        const std::string full = text;
        // "/ch/movies/clip" is shown as "movies/clip". The network itself, "/ch", has only three
        // characters; the length test keeps the offset from running past its end.
        items[n].setLabel(full.size() > 4 ? full.c_str() + 4 : "");
        n++;
    }
    items[n] = PRM_Name();
}

// Indexed by COP_MaterialParm, so the order has to follow that enum. The array's size comes from
// the enum's count: an entry left out still compiles, shifts those after it and leaves a blank
// name at the end.
PRM_Name theNames[COP_MAT_PARM_COUNT] = {
    PRM_Name("ambdiff", "Ambient uses Diffuse"),
    PRM_Name("diff", "Diffuse"),  // keeps the index order; the template uses the shared name
    PRM_Name("amb", "Ambient"),
    PRM_Name("spec", "Specular"),
    PRM_Name("emit", "Emit"),
    PRM_Name("alpha", "Alpha"),
    PRM_Name("roughness", "Roughness"),
    PRM_Name("sblend", "Source Blend"),
    PRM_Name("dblend", "Dest Blend"),
    PRM_Name("src", "Source"),
    PRM_Name("gadget", "Movie Gadget"),
    PRM_Name("agadget", "Movie Alpha Gadget"),
    PRM_Name("file", "Movie File"),
    PRM_Name("access", "Movie Access"),
    PRM_Name("reset", "Movie Reset"),
    PRM_Name("units", "Movie Units"),
    PRM_Name("time", "Movie Time"),
    PRM_Name("frameoffset", "Frame Offset"),
    PRM_Name("extendu", "Extend U"),
    PRM_Name("extendv", "Extend V"),
    PRM_Name("extendu", "Extend U"),
    PRM_Name("extendv", "Extend V"),
    PRM_Name("mipmap", "Mipmap"),
    PRM_Name("alphazbuffer", "Alpha writes ZBuffer"),
    PRM_Name("size", "Width and height"),
    PRM_Name("startframe", "Start frame"),
    PRM_Name("length", "Length"),
};

// A menu's value is the position of its item, so reordering a table changes what stored values
// mean. Here 0 is Zero and 8 is One.
PRM_Name theSourceBlends[] = {
    PRM_Name("zero", "Zero"),
    PRM_Name("dcol", "Dest Color"),
    PRM_Name("omdcol", "One Minus Dest Color"),
    PRM_Name("sa", "Source Alpha"),
    PRM_Name("omsa", "One Minus Source Alpha"),
    PRM_Name("da", "Dest Alpha"),
    PRM_Name("omda", "One Minus Dest Alpha"),
    PRM_Name("sas", "Source Alpha Saturate"),
    PRM_Name("one", "One"),
    PRM_Name()};
// The ends are swapped against the source table: 0 is One and 7 is Zero. Only positions 3 to 6
// name the same factors in both, so an index must be read with its own table.
PRM_Name theDestBlends[] = {
    PRM_Name("one", "One"),
    PRM_Name("scol", "Src Color"),
    PRM_Name("omscol", "One Minus Src Color"),
    PRM_Name("sa", "Source Alpha"),
    PRM_Name("omsa", "One Minus Source Alpha"),
    PRM_Name("da", "Dest Alpha"),
    PRM_Name("omda", "One Minus Dest Alpha"),
    PRM_Name("zero", "Zero"),
    PRM_Name()};
PRM_Name theSources[] = {PRM_Name("off", "Off"), PRM_Name("gadget", "Gadget"),
                         PRM_Name("file", "File"), PRM_Name()};
PRM_Name theAccess[] = {PRM_Name("sequential", "Sequential"),
                        PRM_Name("randomaccess", "Random Access"),
                        PRM_Name()};
PRM_Name theUnits[] = {PRM_Name("frames", "Frames"),
                       PRM_Name("seconds", "Seconds"),
                       PRM_Name("percent", "Percent"), PRM_Name()};
// The positions have to match COP_FrameOffset; the assertion beside that enum checks its numbers,
// not this table.
PRM_Name theOffsets[] = {PRM_Name("Ignore", "Ignore W Values"),
                         PRM_Name("Add", "Add W Values"),
                         PRM_Name("Replace", "Replace with W Values"),
                         PRM_Name()};
PRM_Name theExtends[] = {PRM_Name("repeat", "Repeat"),
                         PRM_Name("clamp", "Clamp"), PRM_Name()};

PRM_ChoiceList theSourceBlendMenu(PRM_CHOICELIST_SINGLE, theSourceBlends);
PRM_ChoiceList theDestBlendMenu(PRM_CHOICELIST_SINGLE, theDestBlends);
PRM_ChoiceList theSourceMenu(PRM_CHOICELIST_SINGLE, theSources);
PRM_ChoiceList theAccessMenu(PRM_CHOICELIST_SINGLE, theAccess);
PRM_ChoiceList theUnitsMenu(PRM_CHOICELIST_SINGLE, theUnits);
PRM_ChoiceList theOffsetMenu(PRM_CHOICELIST_SINGLE, theOffsets);
PRM_ChoiceList theExtendMenu(PRM_CHOICELIST_SINGLE, theExtends);
PRM_ChoiceList theGadgetMenu(PRM_CHOICELIST_REPLACE, gadgetMenu);

PRM_Default theGreys[3] = {PRM_Default(0.8f), PRM_Default(0.8f),
                           PRM_Default(0.8f)};
PRM_Default theEmptyText(0.0f, "");
PRM_Default theTimeExpr(0.0f, "$T");
PRM_Default theSize[2] = {PRM_Default(128), PRM_Default(128)};


} // namespace

PRM_Template COPmaterialTemplate(COP_MaterialParm which)
{
    PRM_Name *name = which == COP_MAT_DIFF ? &PRMdiffDiffuseName : &theNames[which];
    switch (which) {
    case COP_MAT_AMBDIFF:
    case COP_MAT_MIPMAP:
        return PRM_Template(PRM_WORD_TOGGLE, 1, name, PRMoneDefaults);
    case COP_MAT_ALPHAZBUFFER:
        return PRM_Template(PRM_WORD_TOGGLE, 1, name, PRMzeroDefaults);
    case COP_MAT_DIFF:
    case COP_MAT_SPEC:
        return PRM_Template(PRM_WORD_RGB, 3, name, theGreys);
    case COP_MAT_AMB:
        return PRM_Template(PRM_WORD_RGB, 3, name, PRMoneDefaults);
    case COP_MAT_EMIT:
        return PRM_Template(PRM_WORD_RGB, 3, name, PRMzeroDefaults);
    case COP_MAT_ALPHA:
        return PRM_Template(PRM_WORD_FLOAT, 1, name, PRMoneDefaults, nullptr,
                            &PRMrange23);
    case COP_MAT_ROUGHNESS:
        return PRM_Template(PRM_WORD_FLOAT, 1, name, PRMtwentiethDefaults, nullptr,
                            &PRMrange23);
    // Item 3 is Source Alpha here, and dblend's default, item 4, is One Minus Source Alpha in its
    // own table. Together they give the usual transparency: source * alpha + dest * (1 - alpha).
    case COP_MAT_SBLEND:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMthreeDefaults,
                            &theSourceBlendMenu);
    case COP_MAT_DBLEND:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMfourDefaults,
                            &theDestBlendMenu);
    case COP_MAT_SRC:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMzeroDefaults, &theSourceMenu);
    case COP_MAT_GADGET:
    case COP_MAT_AGADGET:
        return PRM_Template(PRM_WORD_STRING, 1, name, &theEmptyText,
                            &theGadgetMenu);
    case COP_MAT_FILE:
        return PRM_Template(PRM_WORD_FILE, 1, name, &theEmptyText);
    case COP_MAT_ACCESS:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMzeroDefaults, &theAccessMenu);
    case COP_MAT_RESET:
        return PRM_Template(PRM_WORD_INT, 1, name, PRMzeroDefaults, nullptr,
                            &PRMrange23);
    case COP_MAT_UNITS:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMoneDefaults, &theUnitsMenu);
    case COP_MAT_TIME:
        return PRM_Template(PRM_WORD_FLOAT, 1, name, &theTimeExpr);
    case COP_MAT_FRAMEOFFSET:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMzeroDefaults, &theOffsetMenu);
    case COP_MAT_EXTENDU:
    case COP_MAT_EXTENDV:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMzeroDefaults, &theExtendMenu);
    // Same tokens and menu as the plain extend parameters; only the default moves from Repeat to
    // Clamp. One type's list should take one variant per direction, or a lookup by token is
    // ambiguous.
    case COP_MAT_EXTENDU_CLAMPED:
    case COP_MAT_EXTENDV_CLAMPED:
        return PRM_Template(PRM_WORD_MENU, 1, name, PRMoneDefaults, &theExtendMenu);
    case COP_MAT_SIZE:
        return PRM_Template(PRM_WORD_INT, 2, name, theSize);
    case COP_MAT_STARTFRAME:
    case COP_MAT_LENGTH:
        return PRM_Template(PRM_WORD_INT, 1, name, PRMoneDefaults);
    // Named in place of a default label, so that a compiler which checks switches over enums can
    // report a new parameter without a case.
    case COP_MAT_PARM_COUNT:
        break;
    }
    return PRM_Template();
}

// With a base of 12, diffuse is read at 13, emit at 16 and dblend at 20. A null pointer or a
// negative base leaves the record untouched.
void COPfillMaterialColors(COP_Node *node, COP_MaterialRecord *rec,
                           int colourBase, float time, int blends)
{
    if (!node || !rec || colourBase < 0)
        return;
    const int b = colourBase;
    for (int i = 0; i < 3; i++) {
        rec->diffuse[i] = node->evalFloat(b + COP_MAT_DIFF, i, time);
        rec->specular[i] = node->evalFloat(b + COP_MAT_SPEC, i, time);
        rec->emission[i] = node->evalFloat(b + COP_MAT_EMIT, i, time);
    }
    const bool ambientIsDiffuse =
        node->evalInt(b + COP_MAT_AMBDIFF, 0, time) != 0;
    // Has to follow the loop above: with ambdiff on, it copies the diffuse values just written to
    // the record.
    for (int i = 0; i < 3; i++)
        rec->ambient[i] = ambientIsDiffuse
                              ? rec->diffuse[i]
                              : node->evalFloat(b + COP_MAT_AMB, i, time);
    rec->alpha = node->evalFloat(b + COP_MAT_ALPHA, 0, time);
    rec->roughness = node->evalFloat(b + COP_MAT_ROUGHNESS, 0, time);
    // Without blends the two factors keep what the record already held.
    if (blends) {
        rec->sourceBlend = node->evalInt(b + COP_MAT_SBLEND, 0, time);
        rec->destBlend = node->evalInt(b + COP_MAT_DBLEND, 0, time);
    }
}

// Movie texture cache --------------------------------------------------------

COP_MaterialTextureCache::COP_MaterialTextureCache(int capacity)
    : UT_LRUCache(capacity), mySpare(nullptr)
{
}

COP_MaterialTextureCache::~COP_MaterialTextureCache()
{
    // Evicted textures pass through release while this class still
    // exists; the last spare goes with the cache.
    flush();
    // flush passes its textures to release one by one, and each call frees the one before, so at
    // most one is left here.
    delete mySpare;
    mySpare = nullptr;
}

// Giving up A and then B deletes A and keeps B as the spare. The payload must not already be the
// spare, since that is deleted first.
void COP_MaterialTextureCache::release(void *payload)
{
    delete mySpare;
    mySpare = static_cast<RE_OGLTexture *>(payload);
}

// Say the capacity is 2 and a and b are held, a the least recently used. A request for c evicts a,
// release makes its texture the spare, and c gets that texture with isNew 1. The caller must then
// load it, as it was last used for a.
RE_OGLTexture *COP_MaterialTextureCache::findTexture(const char *key,
                                                     int &isNew)
{
    const bool keyed = key && *key;
    if (keyed) {
        if (void *found = find(key)) {
            isNew = 0;
            return static_cast<RE_OGLTexture *>(found);
        }
    }
    // A full cache evicts first, so that the evicted texture (now the
    // spare) serves the new key.
    if (keyed && capacity() > 0 && entries() >= capacity())
        evictOne();
    // The spare is cleared before the texture is entered under its key; were it still set, the
    // next release would delete a texture that an entry points to.
    RE_OGLTexture *t = mySpare;
    mySpare = nullptr;
    if (!t) {
        // A GL texture number from the render's allocator (0 without a
        // GL context: the texture gets one when it is first loaded).
        t = new (std::nothrow) RE_OGLTexture(REtextureGenerate());
        // isNew is not written on this path, so callers have to test the pointer first.
        if (!t)
            return nullptr;
    }
    isNew = 1;
    if (keyed) {
        // The lookup afterwards shows whether the entry was kept. With a capacity of 0 it is not,
        // and the next call hands out the same texture for another key.
        insert(key, t);
        // Not kept (a cache of no capacity, or no memory for the entry):
        // the texture stays the cache's as its spare.
        if (find(key) != t)
            mySpare = t;
    }
    return t;
}

namespace {

COP_MaterialTextureCache *theTextureCache = nullptr;
// Below zero means not read yet; 0 cannot be the mark because it is a valid capacity.
int theTextureCacheCapacity = -1;

} // namespace

COP_MaterialTextureCache *COPgetMaterialTextureCache()
{
    if (!theTextureCache) {
        if (theTextureCacheCapacity < 0) {
            theTextureCacheCapacity = 128;
            if (const char *v = UTgetEnv("KELVO_TEXTURE_CACHE")) {
                char *end = nullptr;
                // Text after the digits is ignored, so "64k" gives 64. "abc" leaves end at v and
                // "-5" fails the sign test, so both keep 128.
                const long n = std::strtol(v, &end, 10);
                // Any count is kept as it stands (it bounds entries, not
                // memory set aside), up to the largest int.
                if (end != v && n >= 0)
                    theTextureCacheCapacity = n > INT_MAX ? INT_MAX : int(n);
            }
        }
        theTextureCache =
            new COP_MaterialTextureCache(theTextureCacheCapacity);
    }
    return theTextureCache;
}

void COPresetMaterialTextureCache()
{
    // Textures held under a key go with the cache, so pointers to them must not be used
    // afterwards.
    delete theTextureCache;
    theTextureCache = nullptr;
    theTextureCacheCapacity = -1;
}
