/*
 * Evaluates a geometry object's material, light mask and copy channels, fills the menus for those
 * parameters and takes dropped materials. Copies work in two steps: getNumCopies finds the clip,
 * binds nine channels to track indices and keeps both in myCopy, then getCopyTransform reads
 * samples through that binding, so the count has to be asked for first. Clips are opaque pointers
 * read only through the installed access table, which menus and copies share. The material state
 * myHasMaterial is -1 for unknown, 0 for none and 1 for named; opChanged and acceptDrop put it
 * back to -1.
 */
#include "obj/OBJ_Geometry.h"

#include <cstring>

#include "input/UT_DragTypes.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "op/OP_NodeMenus.h"
#include "op/OP_Network.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"

namespace {

// The access installed, and the one clips are read through (null while
// nothing or only the inert stand-in is installed).
const OBJ_ClipAccess *theInstalledClipAccess = nullptr;
const OBJ_ClipAccess *theClipAccess = nullptr;

// Inert until the clip family is built: no clip has tracks or samples.
int inertLength(const void *) { return 0; }
const char *inertTrackName(const void *, int) { return ""; }
int inertFindTrack(const void *, const char *) { return -1; }
float inertSample(const void *, int, int) { return 0; }
const OBJ_ClipAccess theInertClipAccess = {inertLength, inertLength,
                                           inertTrackName, inertFindTrack,
                                           inertSample};
PRM_ChoiceGenerator theMaterialMenu = nullptr;

// The parameters of the nine copy channels, in binding order.
const char *const theCopyChannels[9] = {"copytx", "copyty", "copytz",
                                        "copyrx", "copyry", "copyrz",
                                        "copysx", "copysy", "copysz"};

// The channel-operator manager ("ch") of the project node belongs to, or
// null.
OP_Node *chopNetworks(OP_Node *node)
{
    // The leading slash makes this a lookup from the root, so it gives the same result for every
    // node of one project.
    return node ? node->findNode("/ch") : nullptr;
}

// A default-constructed PRM_Name ends a menu. The callers keep at within 0 to max - 1, which is
// why their loops stop at max - 1 and leave one place for it.
void endAt(PRM_Name *items, int at)
{
    items[at] = PRM_Name();
}

} // namespace

void OBJsetClipAccess(const OBJ_ClipAccess *access)
{
    theInstalledClipAccess = access;
    // The inert table is remembered as installed but not used for reading, so OBJgetClipAccess can
    // still report it while readers need only a null test.
    theClipAccess = access == &theInertClipAccess ? nullptr : access;
}

const OBJ_ClipAccess *OBJgetClipAccess() { return theInstalledClipAccess; }

const OBJ_ClipAccess *OBJinertClipAccess() { return &theInertClipAccess; }

void OBJsetMaterialMenu(PRM_ChoiceGenerator generator)
{
    theMaterialMenu = generator;
}

PRM_ChoiceGenerator OBJgetMaterialMenu() { return theMaterialMenu; }

void OBJmaterialMenu(void *node, PRM_Name *items, int max, int a, int b)
{
    if (!items || max < 1)
        return;
    if (theMaterialMenu)
        theMaterialMenu(node, items, max, a, b);
    else
        endAt(items, 0);
}

// Writes the two fixed items, then lets OPbuildChildMenu carry on from n. With max 2 only "None"
// fits before the end item; with max 1 neither fixed item does.
void OBJcopyNetMenu(void *node, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (n < max - 1) {
        items[n].setToken("");
        items[n].setLabel("None");
        items[n++].makeOwned();
    }
    if (n < max - 1) {
        items[n].setToken("_separator_");
        items[n].setLabel("");
        items[n++].makeOwned();
    }
    OP_Node *ch = chopNetworks(static_cast<OP_Node *>(node));
    if (!ch || !ch->isNetwork()) {
        endAt(items, n);
        return;
    }
    // parm stays null when there is no owner or no parameter list, and the menu is built without
    // it.
    PRM_Parm *parm = nullptr;
    if (OP_Node *owner = static_cast<OP_Node *>(node))
        if (PRM_ParmList *list = owner->getParmList())
            parm = list->getParmPtr(list->getParmIndex("copynet"));
    OPbuildChildMenu(static_cast<OP_Network *>(ch), items, max, nullptr, n,
                     parm);
}

void OBJcopyNodeMenu(void *node, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    OP_Node *owner = static_cast<OP_Node *>(node);
    OP_Node *net = chopNetworks(owner);
    if (net && owner) {
        UT_String name;
        owner->evalString(name, "copynet", 0, 0.0f, 1);
        // A copynet that names no child makes net null, which gives an empty menu below; only an
        // empty copynet lists the children of "ch" itself.
        if (name.buffer() && *name.buffer())
            net = net->findChild(name.buffer());
    }
    if (!net || !net->isNetwork()) {
        endAt(items, 0);
        return;
    }
    PRM_Parm *parm = nullptr;
    if (owner)
        if (PRM_ParmList *list = owner->getParmList())
            parm = list->getParmPtr(list->getParmIndex("copynode"));
    OPbuildChildMenu(static_cast<OP_Network *>(net), items, max, nullptr, 0,
                     parm);
}

void OBJcopyChannelMenu(void *node, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    auto *geo = dynamic_cast<OBJ_Geometry *>(static_cast<OP_Node *>(node));
    // A node that is not an OBJ_Geometry gets time 0 and no clip, so its menu is just the end
    // item. The lookup passes warn as 0 because opening a menu should not add a warning to the
    // object.
    OP_Context ctx(geo ? geo->evalTimeNow() : 0.0f);
    const void *clip = geo ? geo->findCopyClip(ctx, 0) : nullptr;
    if (clip && theClipAccess) {
        int tracks = theClipAccess->numTracks(clip);
        // The bound max - 1 keeps a place for the end item: with max 4 and five tracks, tracks 0
        // to 2 are listed, the blank choice is dropped and the end item goes to index 3.
        for (int i = 0; i < tracks && n < max - 1; i++) {
            const char *name = theClipAccess->trackName(clip, i);
            items[n].setToken(name ? name : "");
            items[n].setLabel(name ? name : "");
            items[n++].makeOwned();
        }
        // A blank choice after the tracks unbinds the channel; it takes a
        // place of the menu like the tracks and is cut with them.
        if (n < max - 1) {
            items[n].setToken("");
            items[n].setLabel("");
            items[n++].makeOwned();
        }
    }
    endAt(items, n);
}

OBJ_Geometry::OBJ_Geometry(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : OBJ_Node(parent, name, type)
{
}

OBJ_Geometry::~OBJ_Geometry() = default;

int *OBJ_Geometry::getParmIndexCache() const
{
    // The static makes one cache, allocated on the first call and shared by all objects that use
    // this override. A derived class with parameters laid out differently needs its own override.
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

// Only a state of 0 skips the evaluation; -1 and 1 both read the parameter again, since the path
// itself is not kept. The path is evaluated at time 0, whatever time is asked for. A state of 1
// says that a path is written, not that it finds a node, so the result can still be null.
OP_Node *OBJ_Geometry::getMaterial(float)
{
    if (myHasMaterial == 0)
        return nullptr;
    UT_String path;
    evalString(path, "material", slot(OBJ_I_MATERIAL), 0, 0.0f, 1);
    const char *p = path.buffer();
    myHasMaterial = (p && *p && strcmp(p, "_no_mATERIAL_") != 0) ? 1 : 0;
    if (myHasMaterial != 1)
        return nullptr;
    OP_Node *comp = findNode("/comp");
    return comp ? comp->findNode(p) : nullptr;
}

int OBJ_Geometry::isLitBy(OBJ_Node *light, float time)
{
    if (!light || !(light->getObjectType() & OBJ_MASK_LIGHT))
        return 0;
    UT_String mask, expanded;
    evalString(mask, "lightmask", slot(OBJ_I_LIGHTMASK), 0, time, 1);
    // The mask is expanded to object names first, and the light's name is then matched against
    // that list, whose entries are split at commas and spaces.
    findObjects(mask.buffer() ? mask.buffer() : "", expanded);
    // The synth's mask against the synth's light names, while drawing:
    // charged to the draw's budget and bounded; a stopped match leaves the
    // object unlit by that light and says why.
    UT_FrameBudget *budget = UTcookingBudget(UTgetInterrupt());
    const int hit = UTbudgetedMultiMatch(light->getName().buffer() ? light->getName().buffer() : "",
                                         expanded.buffer() ? expanded.buffer() : "", 1, ", ",
                                         budget);
    // A negative result means the match was stopped, which differs from 0, a finished match that
    // did not select the light.
    if (hit < 0) {
        UTaddWarning("Common", UT_ERR_TEXT, UTbudgetedMatchRefusal(budget).c_str());
        return 0;
    }
    return hit;
}

void OBJ_Geometry::addDisplayDependencies(OP_Context &ctx)
{
    // An unknown state has to go through getMaterial as well, because that call is what settles it
    // to 0 or 1.
    if (myHasMaterial != 0)
        if (OP_Node *material = getMaterial(ctx.time))
            addExtraInput(material, OP_DEP_NAME);
    OBJ_Node::addDisplayDependencies(ctx);
}

void OBJ_Geometry::opChanged(int event, intptr_t data)
{
    // A change of channels, or a parameter change with a negative index, does not say that the
    // material was left alone, so both forget the cached state. Otherwise only the index of
    // "material" does.
    if (event == OP_PARM_CHANNELS ||
        (event == OP_PARM_CHANGED &&
         (data < 0 || (parmIndex(OBJ_I_MATERIAL, "material") >= 0 &&
                       parmIndex(OBJ_I_MATERIAL, "material") == data))))
        myHasMaterial = -1;
    OBJ_Node::opChanged(event, data);
}

// --- Copies -----------------------------------------------------------------

const void *OBJ_Geometry::findCopyClip(OP_Context &ctx, int warn)
{
    if (parmIndex(OBJ_I_COPYNET, "copynet") < 0)
        return nullptr;
    UT_String netName, nodeName;
    evalString(netName, "copynet", slot(OBJ_I_COPYNET), 0, ctx.time, 1);
    if (!netName.buffer() || !*netName.buffer())
        return nullptr;
    if (parmIndex(OBJ_I_COPYNODE, "copynode") >= 0)
        evalString(nodeName, "copynode", slot(OBJ_I_COPYNODE), 0, ctx.time,
                   1);
    const char *nodeText = nodeName.buffer() ? nodeName.buffer() : "";

    OP_Node *ch = chopNetworks(this);
    OP_Node *net = ch ? ch->findChild(netName.buffer()) : nullptr;
    OP_Node *chop = net && *nodeText ? net->findChild(nodeText) : nullptr;
    const void *clip = nullptr;
    if (chop) {
        clip = chop->getCookedData(ctx);
        // The network and the operator are both registered by name, and the operator also by data,
        // so that the object depends on renames as well as on new samples.
        addExtraInput(net, OP_DEP_NAME);
        addExtraInput(chop, OP_DEP_NAME);
        addExtraInput(chop, OP_DEP_DATA);
        // A clip that varies with time makes this object vary too; without the flag the copies
        // could stay at an earlier time's samples.
        if (chop->flags().timeDependent)
            myFlags.timeDependent = 1;
    }
    // A clip nobody can read is no clip.
    if (!theClipAccess)
        clip = nullptr;
    // The warning joins both names: copynet "net1" with copynode "wave1" reports "net1/wave1", and
    // an empty copynode reports "net1/".
    if (!clip && warn) {
        std::string source = std::string(netName.buffer()) + "/" + nodeText;
        UTaddWarning("OP", OP_ERR_INVALID_SOURCE, source.c_str());
    }
    return clip;
}

int OBJ_Geometry::getNumCopies(float time)
{
    OP_Context ctx = cookRequestAt(time);
    const void *clip = findCopyClip(ctx, 1);
    // The pointer is stored without ownership and is replaced on each call, with null when there
    // is no clip, so getCopyTransform cannot go on using the clip of an earlier call.
    myCopy.clip = clip;
    if (!clip) {
        for (int &t : myCopy.track)
            t = -1;
        return 0;
    }
    const int tracks = theClipAccess->numTracks(clip);
    for (int i = 0; i < 9; i++) {
        UT_String name;
        if (parmIndex(OBJ_I_COPYTX + i, theCopyChannels[i]) >= 0)
            evalString(name, theCopyChannels[i], slot(OBJ_I_COPYTX + i), 0,
                       time, 1);
        const char *want = name.buffer() ? name.buffer() : "";
        // This is a reference into myCopy, so the index from the previous call is still there to
        // try first and each assignment below updates the binding directly.
        int &track = myCopy.track[i];
        if (!*want) {
            track = -1;
            continue;
        }
        // The index bound last usually still holds the track.
        if (track >= 0 && track < tracks) {
            const char *at = theClipAccess->trackName(clip, track);
            if (at && !strcmp(at, want))
                continue;
        }
        track = theClipAccess->findTrack(clip, want);
        if (track >= tracks)
            track = -1;
    }
    int length = theClipAccess->length(clip);
    return length > 0 ? length : 0;
}

// Uses the clip and tracks of the last getNumCopies and ignores the time passed in. On a 0 return,
// out is left untouched.
int OBJ_Geometry::getCopyTransform(UT_Matrix4 &out, float, int copy)
{
    const void *clip = myCopy.clip;
    if (!clip || !theClipAccess)
        return 0;
    if (copy < 0 || copy >= theClipAccess->length(clip))
        return 0;
    // Unbound channels keep these defaults, no translation or rotation and a scale of 1. If only
    // copytx is bound and its sample for this copy is 2.5, the result is a plain move of 2.5 along
    // x.
    float v[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 9; i++)
        if (myCopy.track[i] >= 0)
            v[i] = theClipAccess->sample(clip, myCopy.track[i], copy);
    out.identity();
    out.xform(UT_TransformOrder(UT_TransformOrder::TSR, UT_TransformOrder::XYZ),
              v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], 0.0f,
              0.0f, 0.0f, 0);
    return 1;
}

// --- Dropping a material ----------------------------------------------------

OP_Node *OBJ_Geometry::draggedComposite(const OP_DragSource &source) const
{
    const char *path = source.getDragData("op_path");
    // The path names a node of the project this object is in.
    OP_Node *root = getTreeRoot();
    if (!path || !*path)
        return nullptr;
    OP_Node *node = root->findNode(path);
    return node && node->getDataKind() == OP_DATA_IMAGE ? node : nullptr;
}

int OBJ_Geometry::testDrop(const OP_DragSource &source)
{
    if (OBJ_Node::testDrop(source))
        return 1;
    return draggedComposite(source) ? 1 : 0;
}

void OBJ_Geometry::getDropChoices(const OP_DragSource &source,
                                  std::vector<std::string> &types,
                                  std::vector<std::string> &labels,
                                  std::vector<std::string> &data)
{
    // The base class has first claim on a drop. If it added a choice, the count has grown and the
    // material choice is not offered beside it.
    size_t before = types.size();
    OBJ_Node::getDropChoices(source, types, labels, data);
    if (types.size() != before || !draggedComposite(source))
        return;
    // The three lists run in parallel, so one entry is pushed to each. The drag data is known to
    // be non-null here because draggedComposite has already found a node by it.
    types.push_back("op_path");
    labels.push_back("Paste Material");
    data.push_back(source.getDragData("op_path"));
}

int OBJ_Geometry::acceptDrop(const char *type, const OP_DragSource &source)
{
    if (OBJ_Node::acceptDrop(type, source))
        return 1;
    if (!UTisOpPathType(type) || !draggedComposite(source))
        return 0;
    setString(UT_String(source.getDragData("op_path")), "material",
              slot(OBJ_I_MATERIAL), 0, 0.0f);
    // The state may be 0 from when no material was set, and getMaterial would then return null
    // without reading the new path.
    myHasMaterial = -1;
    return 1;
}
