#include "obj/OBJ_Install.h"

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "obj/OBJ_Commands.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Node.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Commands.h"
#include "op/OP_Director.h"
#include "op/OP_RootNetwork.h"
#include "op/OP_ExprFunctions.h"
#include "prm/PRM_Name.h"
#include "util/UT_HookList.h"

namespace {

// Inert until the surface family is installed: no surface types.
void inertSopInstaller(OP_OperatorTable *) {}

// Inert until the surface family is installed: the material menu holds
// only its end item.
void inertMaterialMenu(void *, PRM_Name *items, int max, int, int)
{
    if (items && max >= 1)
        items[0] = PRM_Name();
}

// The copy channels read the clip a channel operator cooks.
const CL_Clip *asClip(const void *clip)
{
    // The cast is unchecked: any pointer passed through the access table must really be a CL_Clip.
    return static_cast<const CL_Clip *>(clip);
}

int clipLength(const void *clip)
{
    return asClip(clip)->getTrackLength();
}

int clipTracks(const void *clip)
{
    return asClip(clip)->getNumTracks();
}

const char *clipTrackName(const void *clip, int track)
{
    const CL_Track *t = asClip(clip)->getTrack(track);
    // A missing track gives an empty string and not null, so callers can compare or show the
    // result directly.
    return t ? t->getName() : "";
}

int clipFindTrack(const void *clip, const char *name)
{
    int index = -1;
    // The index counts only if getTrack returned a track; otherwise the answer is -1, which the
    // copy binding takes as unbound.
    return asClip(clip)->getTrack(name, &index) ? index : -1;
}

float clipSample(const void *clip, int track, int index)
{
    const CL_Track *t = asClip(clip)->getTrack(track);
    // The length is tested on the track itself, and a missing track or an index outside it reads
    // as 0.
    if (!t || index < 0 || index >= t->getLength())
        return 0.0f;
    return t->getData()[index];
}

const OBJ_ClipAccess theCopyClipAccess = {clipLength, clipTracks, clipTrackName,
                                          clipFindTrack, clipSample};

// Expressions' object transforms (optransform, origin, boneangle): an
// object's cooked world transform for the request; other nodes answer the
// identity.
int objectWorld(OP_Node *node, OP_Context &ctx, UT_DMatrix4 &out)
{
    auto *obj = dynamic_cast<OBJ_Node *>(node);
    if (!obj) {
        out.identity();
        return 1;
    }
    out = obj->getWorldTransform(ctx);
    return 1;
}

int objectInverseWorld(OP_Node *node, OP_Context &ctx, UT_DMatrix4 &out)
{
    auto *obj = dynamic_cast<OBJ_Node *>(node);
    if (!obj) {
        out.identity();
        return 1;
    }
    out = obj->getInverseWorldTransform(ctx);
    return 1;
}

int objectRelative(OP_Node *b, OP_Node *a, OP_Context &ctx, UT_DMatrix4 &out)
{
    auto *from = dynamic_cast<OBJ_Node *>(b);
    auto *to = dynamic_cast<OBJ_Node *>(a);
    // Two objects work out their relative transform themselves. The path below serves pairs where
    // at least one node is not an object and counts as the identity: if only b is an object, the
    // result is its world transform.
    if (from && to)
        return from->getRelativeTransform(*to, out, ctx);
    UT_DMatrix4 inverse;
    objectWorld(b, ctx, out);
    objectInverseWorld(a, ctx, inverse);
    // The order matters: b's world transform comes first and a's inverse second, which takes b's
    // frame to the world and then into a's.
    out *= inverse;
    return 1;
}

const OP_TransformProvider theObjectTransforms = {objectWorld, objectInverseWorld,
                                                  objectRelative};

// opset -x: the object's origin display.
void objectSwitch(OP_Node *node, int on)
{
    // Nodes that are not objects are passed over silently.
    if (auto *obj = dynamic_cast<OBJ_Node *>(node))
        obj->setOriginDisplay(on);
}

} // namespace

void OBJinstall()
{
    OPsetFamilyInstaller(OP_MANAGER_OBJECTS, OBJaddOperators);
    OBJsetSopInstaller(inertSopInstaller);
    OBJsetMaterialMenu(inertMaterialMenu);
    OBJsetClipAccess(&theCopyClipAccess);
    OPsetFamilySwitchHook(objectSwitch);
    OPsetTransformProvider(&theObjectTransforms);
    OPaddRootCommandInstaller(OBJaddCommands);
}

void OBJlistHooks(UT_HookList &list)
{
    OBJ_SopInstaller sops = OBJgetSopInstaller();
    list.add("OBJsetSopInstaller", sops != nullptr, sops == inertSopInstaller,
             "the surface family is installed");
    PRM_ChoiceGenerator menu = OBJgetMaterialMenu();
    list.add("OBJsetMaterialMenu", menu != nullptr, menu == inertMaterialMenu,
             "the surface family is installed");
    // After OBJinstall this is the CL_Clip table, so the hook is listed as set and not inert.
    const OBJ_ClipAccess *clip = OBJgetClipAccess();
    list.add("OBJsetClipAccess", clip != nullptr, clip == OBJinertClipAccess(),
             "the clip family is built");
}

void OBJresetState()
{
    OBJ_Node::setKeepPositionWhenParenting(0);
}

// The header's extern declaration gives this constant external linkage; without it, a const at
// file level would be private to this source.
const UT_ModuleHooks OBJmoduleHooks = {"obj", OBJinstall, OBJlistHooks, OBJresetState};
