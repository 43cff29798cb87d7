// The geometry object: an object whose surface network supplies the
// geometry to draw, with a material, a light mask selecting the lights
// that illuminate it, and copies placed by channels. Null, bone, handle and
// blend objects derive from it.
#pragma once

#include <string>
#include <vector>

#include "obj/OBJ_Node.h"
#include "prm/PRM_ChoiceList.h"

class PRM_Name;

// How objects read the clip that a channel operator cooks (its cooked
// data); the clip library registers it. Until then no clip can be read, so
// objects have no copies and the copy channel menus are empty.
struct OBJ_ClipAccess {
    // The number of samples of each track.
    int (*length)(const void *clip);
    int (*numTracks)(const void *clip);
    const char *(*trackName)(const void *clip, int track);
    // The index of the track of that name, or -1.
    int (*findTrack)(const void *clip, const char *name);
    // Sample index (0 <= index < length) of a track.
    float (*sample)(const void *clip, int track, int index);
};
void OBJsetClipAccess(const OBJ_ClipAccess *access);
// What was installed, the inert stand-in included.
const OBJ_ClipAccess *OBJgetClipAccess();
// Stands in until the clip family is built: objects treat it as no access
// at all (no clip can be read).
const OBJ_ClipAccess *OBJinertClipAccess();

// The menu of "material": the surface family's material menu once
// registered (OBJsetMaterialMenu), else only the end item.
void OBJsetMaterialMenu(PRM_ChoiceGenerator generator);
PRM_ChoiceGenerator OBJgetMaterialMenu();
void OBJmaterialMenu(void *node, PRM_Name *items, int max, int a, int b);
// "copynet": "None", a separator and the channel networks of the root's
// "ch" network.
void OBJcopyNetMenu(void *node, PRM_Name *items, int max, int a, int b);
// "copynode": the children of the network "copynet" names (of "ch" itself
// when it is empty).
void OBJcopyNodeMenu(void *node, PRM_Name *items, int max, int a, int b);
// "copytx" ... "copysz": the tracks of the copy clip at the current time,
// then a blank item.
void OBJcopyChannelMenu(void *node, PRM_Name *items, int max, int a, int b);

class OBJ_Geometry : public OBJ_Node {
public:
    OBJ_Geometry(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Geometry() override;

    int getObjectType() const override { return OBJ_MASK_GEOMETRY; }
    int *getParmIndexCache() const override;
    int usesLights() const override { return 1; }
    // The composite operator named by "material" (relative to the root's
    // "comp" network), or null.
    OP_Node *getMaterial(float time) override;
    // Lights (type mask bit 8) whose name the light mask selects.
    int isLitBy(OBJ_Node *light, float time) override;
    void addDisplayDependencies(OP_Context &ctx) override;
    void opChanged(int event, intptr_t data = 0) override;

    // Binds the nine copy channels to the tracks of the copy clip and
    // answers the clip's length (0 without a clip).
    int getNumCopies(float time) override;
    // The transform of copy number copy from the binding of the last
    // getNumCopies: translate, scale, then rotate (xyz, degrees). 0 when
    // there is no clip or copy is out of range.
    int getCopyTransform(UT_Matrix4 &out, float time, int copy) override;

    // A dragged path of a composite operator becomes the material.
    int testDrop(const OP_DragSource &source) override;
    void getDropChoices(const OP_DragSource &source,
                        std::vector<std::string> &types,
                        std::vector<std::string> &labels,
                        std::vector<std::string> &data) override;
    int acceptDrop(const char *type, const OP_DragSource &source) override;

    int getMaterialBoolean() const { return myHasMaterial; }
    // The track index each copy channel is bound to (-1: unbound), in the
    // order tx, ty, tz, rx, ry, rz, sx, sy, sz.
    int getCopyTrackIndex(int channel) const
    {
        return channel >= 0 && channel < 9 ? myCopy.track[channel] : -1;
    }

    // The clip of the channel operator "copynode" in the channel network
    // "copynet" at ctx's time, or null. warn: a lookup that fails adds the
    // warning "Invalid source" naming both.
    const void *findCopyClip(OP_Context &ctx, int warn);

protected:
    signed char myHasMaterial = -1;

private:
    // The clip bound last and the track of each copy channel.
    struct CopyBinding {
        const void *clip = nullptr;
        int track[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    };
    // The composite operator a drag names from the root, or null.
    OP_Node *draggedComposite(const OP_DragSource &source) const;

    CopyBinding myCopy;
};
