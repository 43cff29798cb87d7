// What the object editor's view keeps for each object of its network: the
// display record (the object's drawable with the transform, geometry,
// material, colour and lights derived from the object), the records of
// template geometry drawn beside the shown object, the drawer that renders
// the records into a viewport, and the camera mask matching that decides
// which objects a camera sees.
#pragma once

#include "math/UT_CoordSpace.h"
#include "math/UT_Matrix4.h"
#include "viewer/OP3D_View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JEDI_View;
class OP_Node;
class RE_Light;
class RE_OGLRender;
class UI3D_Detail;
class UT_BoundingBox;
class UT_Vector3;

// Bits of a display record's flag word.
enum JEDI_RecordFlag : uint32_t {
    JEDI_REC_PICKED = 0x1,           // copy of the object's picked flag
    JEDI_REC_DISPLAYED = 0x2,        // copy of the object's display flag
    JEDI_REC_GEO_CHANGED = 0x4,      // the drawn geometry changed
    JEDI_REC_MATERIAL_CHANGED = 0x8, // the material changed
    JEDI_REC_MASK_VISIBLE = 0x10,    // seen through the current camera's mask
    JEDI_REC_INITIAL = JEDI_REC_GEO_CHANGED | JEDI_REC_MASK_VISIBLE
};
static_assert(JEDI_REC_INITIAL == 0x14 && JEDI_REC_MASK_VISIBLE == 16,
              "record flags keep their stored values");

// The light mask text a new record starts with, so that its first update
// always builds its light list.
extern const char *const JEDI_UNSET_LIGHTMASK;

// One object's display record. The drawable (the base's look) is made by
// the view when the record is added.
class JEDI_ObjectHandler : public OP3D_SubHandler {
public:
    UI3D_Detail *detail() const { return look.get(); }

    OP_Node *sop = nullptr;      // the geometry operator listened to
    OP_Node *material = nullptr; // the material node listened to
    std::string lightMask = JEDI_UNSET_LIGHTMASK;
    // The lights that light the object; made only for lit objects.
    std::unique_ptr<std::vector<RE_Light *>> lightIds;
    uint32_t flags = JEDI_REC_INITIAL;
    int maskGeneration = -1; // the mask generation bit 4 was computed for
    // A material the shown geometry's primitives name changes with time
    // (found at the last time change): its drawing is made again.
    bool namedMaterialsMove = false;

    int isPicked() const { return (flags & JEDI_REC_PICKED) != 0; }
    int isDisplayed() const { return (flags & JEDI_REC_DISPLAYED) != 0; }
    void setFlag(uint32_t bit, int on) { flags = on ? (flags | bit) : (flags & ~bit); }
};

// Geometry of a chosen operator drawn as an extra detail in every viewport.
struct JEDI_TemplateEntry {
    std::unique_ptr<UI3D_Detail> detail;
    OP_Node *sop = nullptr;
};

// 1 when the name matches one of the patterns of mask (separated by commas
// or blanks; '*', '?' and '[..]' wildcards, case-sensitive). An empty mask
// matches nothing. Each pattern is matched in time proportional to the
// product of the two lengths at worst.
int JEDImatchMask(const char *name, const char *mask);

// Draws the records of a view into a viewport.
class JEDI_ObjectDrawer {
public:
    enum Option { HIDE_PICKED = 0x1 };

    explicit JEDI_ObjectDrawer(JEDI_View *owner) : myOwner(owner) {}
    virtual ~JEDI_ObjectDrawer() = default;

    // Draws every displayed record with geometry under its transform; a
    // pick pass names each by its record index.
    virtual void render(RE_OGLRender *r, int pickPass);
    // 0 skips the record, 1 draws it, more draws its wire that wide.
    virtual int drawMode(int pickPass, JEDI_ObjectHandler *record);
    virtual void afterDraw(RE_OGLRender *, int, JEDI_ObjectHandler *) {}
    // A pick pass of the drawer given as the last argument (the two in
    // between are not read), for the viewports' pick hooks.
    static void pickCallback(RE_OGLRender *r, void *, void *, void *drawer);

    // The world box of the picked records (the first box copied, later
    // ones enlarge it); without any, (-1, -1, -1) to (1, 1, 1). Answers
    // the number of records used.
    int getPickedBounds(UT_BoundingBox &box) const;
    // The largest distance from centre to a corner of a picked record's
    // geometry box, each corner carried by its detail's matrix; 0 when
    // nothing picked has geometry.
    float getPickedRadius(const UT_Vector3 &centre) const;

    JEDI_View *getOwner() const { return myOwner; }
    void setOptions(int options) { myOptions = options; }
    int getOptions() const { return myOptions; }

    // Copies the current coordinate space of the owner's scene: the
    // workbench's current plane (the construction plane of its active
    // viewport). Without an owner or a workbench the space is kept.
    void takeCoordSpace();
    const UT_CoordSpace &getCoordSpace() const { return myCoordSpace; }

private:
    JEDI_View *myOwner;
    UT_CoordSpace myCoordSpace;
    int myOptions = 0;
};
