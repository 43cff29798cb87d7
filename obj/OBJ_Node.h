// The object node: a network of surface operators placed in the scene by a
// transform. Its one input is its parent object; each cook turns the
// transform parameters (and the path and look-at terms) into a local and a
// world transform. Camera, light, geometry, null, bone, handle and blend
// objects derive from it.
//
// Matrices are doubles in the row-vector convention: a point is v times M,
// and world = local times parent world.
#pragma once

#include <iosfwd>
#include <string>

#include "math/UT_Matrix4.h"
#include "op/OP_Network.h"

class GEO_Detail;
class UT_String;
class UT_Vector3;

// Object type mask bits (OBJ_Node::getObjectType).
enum {
    OBJ_MASK_GEOMETRY = 0x2,
    OBJ_MASK_CAMERA = 0x4,
    OBJ_MASK_LIGHT = 0x8,
    OBJ_MASK_BONE = 0x20,
    OBJ_MASK_HANDLE = 0x40,
    OBJ_MASK_BLEND = 0x80
};

// Slots of the per-type parameter index tables: each parameter that the
// object code evaluates by name keeps its looked-up index in one slot.
enum OBJ_ParmSlot {
    OBJ_I_XORD,
    OBJ_I_RORD,
    OBJ_I_T,
    OBJ_I_R,
    OBJ_I_S,
    OBJ_I_P,
    OBJ_I_SCALE,
    OBJ_I_LOOKAT,
    OBJ_I_LOOKUP,
    OBJ_I_PATHOBJ,
    OBJ_I_ROLL,
    OBJ_I_POS,
    OBJ_I_PATHORIENT,
    OBJ_I_UP,
    OBJ_I_BANK,
    OBJ_I_INSTANCE,
    OBJ_I_PARTINSTANCE,
    OBJ_I_TDISPLAY,
    OBJ_I_MATERIAL,
    OBJ_I_LIGHTMASK,
    OBJ_I_PROJECTION,
    OBJ_I_ORTHOWIDTH,
    OBJ_I_RES,
    OBJ_I_FOCAL,
    OBJ_I_APERTURE,
    OBJ_I_NEAR,
    OBJ_I_FAR,
    OBJ_I_WIN,
    OBJ_I_WINSIZE,
    OBJ_I_WINROLL,
    OBJ_I_CLEAR,
    OBJ_I_CLEARCOLOR,
    OBJ_I_USEBCOLOR,
    OBJ_I_FOG,
    OBJ_I_FOGDENSITY,
    OBJ_I_FOGNEAR,
    OBJ_I_FOGFAR,
    OBJ_I_FOGCOLOR,
    OBJ_I_FOGALPHA,
    OBJ_I_VISIBLEMASK,
    OBJ_I_MOVIESRC,
    OBJ_I_MOVIEFILE,
    OBJ_I_MOVIEGADGET,
    OBJ_I_MOVIEACCESS,
    OBJ_I_MOVIERESET,
    OBJ_I_MOVIEUNITS,
    OBJ_I_MOVIETIME,
    OBJ_I_MOVIESCALE,
    OBJ_I_MOVIETRANS,
    OBJ_I_COPYNET,
    OBJ_I_COPYNODE,
    OBJ_I_COPYTX, // the nine copy channels follow in this order
    OBJ_I_COPYTY,
    OBJ_I_COPYTZ,
    OBJ_I_COPYRX,
    OBJ_I_COPYRY,
    OBJ_I_COPYRZ,
    OBJ_I_COPYSX,
    OBJ_I_COPYSY,
    OBJ_I_COPYSZ,
    OBJ_I_DISPLAY,
    OBJ_I_DRAWPRIORITY,
    OBJ_I_PICKING,
    OBJ_I_COLOR, // light colour "c"
    OBJ_I_DIMMER,
    OBJ_I_CONELIGHT,
    OBJ_I_CONEANGLE,
    OBJ_I_CONEDELTA,
    OBJ_I_CONEROLL,
    OBJ_I_PROJMAP,
    OBJ_I_PARENTTYPE,
    OBJ_I_SEQUENCE,
    OBJ_I_RESET,
    OBJ_I_BLENDW1, // the four weights follow in order
    OBJ_I_BLENDW2,
    OBJ_I_BLENDW3,
    OBJ_I_BLENDW4,
    OBJ_I_BLENDM1, // the four masks follow in order
    OBJ_I_BLENDM2,
    OBJ_I_BLENDM3,
    OBJ_I_BLENDM4,
    OBJ_I_NOFFSET,
    OBJ_I_AXESORIENT,
    OBJ_NUM_PARM_SLOTS
};

// Codes of the "OBJ" message family used here, beside the text of their
// line in the message file "error/OBJ".
enum OBJ_ErrorCode {
    OBJ_ERR_KEEP_POSITION = 1, // Could not keep position when (un)parenting.
    OBJ_ERR_MOVIE_OPEN = 2     // Error opening movie file: %s
};
static_assert(OBJ_ERR_KEEP_POSITION == 1 && OBJ_ERR_MOVIE_OPEN == 2,
              "OBJ error codes keep the lines of their message file");

// Normalises v, except vectors at or below the smallest normal float's
// squared length (they stay as they are) and unit vectors.
void OBJnormalize(double v[3]);

class OBJ_Node : public OP_Network {
public:
    OBJ_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Node() override;

    // --- Operations every object answers.
    virtual int getObjectType() const = 0;
    // The per-type parameter index table (OBJ_NUM_PARM_SLOTS entries).
    virtual int *getParmIndexCache() const = 0;
    virtual OP_Node *getMaterial(float) { return nullptr; }
    // Cooks; the local transform of the last successful cook.
    virtual const UT_DMatrix4 &getLocalTransform(OP_Context &ctx);
    // The parent's world transform into out and 1; 0 and out unchanged
    // without a parent.
    virtual int getParentTransform(UT_DMatrix4 &out, OP_Context &ctx);
    // Sets "s" so that its product with "scale" is the given scale.
    virtual void setScale(float time, const UT_Vector3 &scale);
    virtual void setRotation(float time, const UT_Vector3 &degrees);
    virtual int isLitBy(OBJ_Node *, float) { return 0; }
    virtual int usesLights() const { return 0; }
    virtual int getCopyTransform(UT_Matrix4 &, float, int) { return 0; }
    virtual int getNumCopies(float) { return 0; }
    // Records what drawing the object depends on (the display value, the
    // instance and particle objects, the draw priority); run at the end of
    // every cook.
    virtual void addDisplayDependencies(OP_Context &ctx);
    virtual OP_Node *getParentObject() const;
    // The geometry this object offers to objects placed along it as a path:
    // its instance object's display geometry (without the display test)
    // when that yields some, else its own surface geometry; null when it
    // has none.
    virtual const GEO_Detail *getPathGeometry(OP_Context &ctx);
    // The cooked geometry of the display SOP of the object's surface
    // network for ctx (cooking it when needed); null without a display
    // SOP or when its cook fails.
    const GEO_Detail *getSurfaceGeometry(OP_Context &ctx);

    // --- Display, picking and instancing.
    // The geometry to draw at time, after the display test; viewers draw
    // it with this object's world transform.
    virtual const GEO_Detail *getDisplayGeometry(float time)
    {
        return getDisplayGeometry(time, 1);
    }
    // With checkDisplay, null while "tdisplay" is on and "display" is at
    // or below 0. The instance object's geometry (without its display
    // test) when it has some, else the object's own. A chain of instances
    // that closes on itself ends with null at the closing step.
    const GEO_Detail *getDisplayGeometry(float time, int checkDisplay);
    // The surface operator whose cooked geometry getDisplayGeometry
    // answers, cooked for time; null when that geometry is null. Viewers
    // read its detail, typed, from the surface family.
    OP_Node *getDisplayNode(float time, int checkDisplay);
    // The object "instance" names, followed through chains (A to B to C
    // answers C); null without one. A cycle ends where it closes.
    OBJ_Node *getInstanceObject();
    int isPickable();
    // Sets "picking"; answers the state before.
    int setPickable(int on);
    // Picking is the object family's first switch.
    int setFirstFamilyFlag(int on) override { return setPickable(on); }
    int getFirstFamilyFlag() override { return isPickable(); }

    // --- Transforms.
    const UT_DMatrix4 &getWorldTransform(OP_Context &ctx) override;
    const UT_DMatrix4 &getInverseWorldTransform(OP_Context &ctx) override;
    const UT_DMatrix4 *getHeldWorldTransform() const override { return &myWorld; }
    // The relative transform to another object (the node's answer, 0, for
    // nodes that are not objects).
    int getRelativeTransform(OP_Node *other, UT_Matrix4 &out,
                             OP_Context &ctx) override;
    // out = world(this) · inverse world(to); 0 when either cook failed.
    virtual int getRelativeTransform(OBJ_Node &to, UT_DMatrix4 &out,
                                     OP_Context &ctx);
    virtual int getRelativeTransform(OBJ_Node &to, UT_Matrix4 &out,
                                     OP_Context &ctx);
    void getRotationAngles(float time, float &rx, float &ry,
                           float &rz) override;
    // World position of the centre of rotation and scale.
    void getRotatePivot(UT_Vector3 &out, OP_Context &ctx);
    // Rewrites t, r and s (and possibly xOrd) so that the world transform
    // stays the same under newParent (null: no parent). 0 when it cannot;
    // the parameters are then unchanged.
    int keepPosition(OP_Node *newParent);
    // Process-wide: reparenting keeps world positions while it is on.
    static void setKeepPositionWhenParenting(int on);
    static int getKeepPositionWhenParenting();

    // --- Flags.
    int getOriginDisplay() const { return myOriginFlag; }
    // A negative value is ignored; a change announces itself and marks the
    // object (and the project) modified.
    virtual void setOriginDisplay(int on);
    void setOriginFlag(int on);
    int getKeepPositionFailed() const { return myKeepPosFailed; }
    // An object marked not drawable is left out by the viewers' updates
    // (its record is cleaned without being drawn); clear at construction.
    int isNotDrawable() const { return myNotDrawable; }
    void setNotDrawable(int on) { myNotDrawable = on ? 1 : 0; }
    int loadFlags(std::istream &is, int binary);
    int saveFlags(std::ostream &os, int binary) const;
    // Parses one text flags line ("objflags = origin on").
    void parseFlagsLine(const std::string &line);
    // The text form of loadFlags, for a line whose first words (taken)
    // were read already.
    int loadFlagsText(std::istream &is, const char *taken);

    // The pattern with "@group" words replaced by the members' names,
    // joined with commas.
    void findObjects(const char *pattern, UT_String &out);

    // The cached booleans of the reference parameters: -1 unknown, 0, 1.
    enum {
        OBJ_CACHED_INSTANCE,
        OBJ_CACHED_PARTINSTANCE,
        OBJ_CACHED_TDISPLAY,
        OBJ_CACHED_LOOKAT,
        OBJ_CACHED_PATHOBJ,
        OBJ_NUM_CACHED
    };
    int getCachedBoolean(int which) const { return myCached[which]; }

    // --- Overrides of the node.
    void opChanged(int event, intptr_t data = 0) override;
    int getDataKind() const override { return OP_DATA_OBJECT; }
    int loadCookedData(std::istream &, int, const char *) override
    {
        return 1;
    }
    int setInput(int index, OP_Node *node) override;
    int setInputPath(int index, const char *path) override;
    int cookMe(OP_Context &ctx) override;
    // An object's data is its transforms: they stand for the context when
    // the last good cook was at its time and nothing changed since (so a
    // chain of parented objects is cooked once per time, not once per
    // descendant that asks).
    void *findCachedData(const OP_Context &ctx) override;
    int cookBypassed(OP_Context &ctx) override { return cookMe(ctx); }
    int loadIntrinsicAscii(std::istream &is, const char *keyword,
                           const char *member) override;
    int loadIntrinsicBinary(std::istream &is, short classId, short packetId,
                            const char *member) override;
    const char *getIntrinsicEntryName(int binary) const override
    {
        return binary ? "bobj" : "obj";
    }
    // The surface operators inside an object are of the family "SOP".
    const char *getChildFamilyName() const override { return "SOP"; }

    // The class identifier of the object packets in binary projects.
    static short getFlagsClassId();

protected:
    // The transform parameters as one cook evaluates them.
    struct XformParms {
        int xOrd = 0, rOrd = 0;
        double t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {1, 1, 1},
               p[3] = {0, 0, 0};
        double scale = 1;
        UT_String lookat, lookup, pathobj;
        double roll = 0, pos = 0;
        int pathorient = 0;
        double up[3] = {0, 1, 0};
        double bank = 0;
    };
    void evalXformParms(XformParms &parms, float time);
    void buildTransforms(const XformParms &parms, OP_Context &ctx,
                         int hasParent, const UT_DMatrix4 &parentWorld);
    void applyPath(const XformParms &parms, OBJ_Node *pathObj,
                   OP_Context &ctx);
    void applyLookAt(const XformParms &parms, OBJ_Node *target,
                     OP_Context &ctx);
    // "tdisplay", cached.
    bool displayToggle();
    // display's cooked geometry for ctx (cooking it when needed); null
    // when display is not a surface operator or its cook fails.
    static const GEO_Detail *cookedGeometryOf(OP_Node *display, OP_Context &ctx);
    // The object of that name in the network that holds this one.
    OBJ_Node *findSibling(const char *name) const;
    // The index of a parameter through its slot, looked up the first time
    // (-1 when the type has no such parameter).
    int parmIndex(int slot, const char *name) const;
    int *slot(int s) const { return &getParmIndexCache()[s]; }

    // Bits of the instance guard: the object is following its instance
    // chain, or asking its instance object for display geometry.
    enum InstanceGuard { OBJ_GUARD_CHAIN = 0x1, OBJ_GUARD_DISPLAY = 0x2 };

    UT_DMatrix4 myLocal;
    UT_DMatrix4 myWorld;
    int myInstanceGuard = 0;
    UT_DMatrix4 myInverseWorld;
    uint8_t myInverseStale = 0;
    uint8_t myOriginFlag = 0;
    uint8_t myKeepPosFailed = 0;
    uint8_t myNotDrawable = 0;
    signed char myCached[OBJ_NUM_CACHED];
};
