#include "cop/COP_ViewportMaterial.h"

#include <cmath>
#include <string>
#include <vector>

#include "cop/COP_Material.h"
#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "render/RE_ViewportTextures.h"
#include "util/UT_String.h"

namespace {

// Offsets of the viewport material's own parameters from ambdiff's index.
enum ViewportParm {
    VIEWPORT_VIEWER = 9,
    VIEWPORT_FILTER = 10,
    VIEWPORT_NATURAL = 11,
    VIEWPORT_SIZE = 12
};

const char *const theAnyViewer = "__anyviewer__";

// A dependency on the viewer's name: changes of the viewer and of its
// network reach the node.
const int theViewerDependency = OP_DEP_NAME;
static_assert(OP_DEP_NAME == 8, "the viewer dependency kind is 8");

// The viewers of the channel network "ch": the network, then its
// descendants depth first, the children of each node from the first to
// the last; a node is listed when it answers the viewer query.
void collectViewers(OP_Node *node, std::vector<OP_Node *> &out, size_t max)
{
    if (!node || out.size() >= max)
        return;
    if (node->fillViewerSettings(nullptr) != 0)
        out.push_back(node);
    for (int i = 0; i < node->nChildren() && out.size() < max; i++)
        collectViewers(node->getChild(i), out, max);
}

void viewerMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (max > 1) {
        items[n].setToken(theAnyViewer);
        items[n].setLabel("any");
        n++;
    }
    std::vector<OP_Node *> viewers;
    OP_Node *root = OPgetRootNode();
    if (max > 2 && root)
        collectViewers(root->findNode("/ch"), viewers, size_t(max - 2));
    for (OP_Node *v : viewers) {
        UT_String path;
        v->getFullPath(path);
        const std::string full = path.buffer() ? path.buffer() : "";
        // The texts outlive this loop: the item keeps copies.
        items[n].makeOwned();
        items[n].setToken(full.c_str());
        // The label drops the leading "/ch/".
        items[n].setLabel(full.size() > 4 ? full.c_str() + 4 : "");
        n++;
    }
    items[n] = PRM_Name();
}

PRM_Template *viewportTemplates()
{
    static PRM_Name viewer("viewer", "Viewer");
    static PRM_Name filter("filter", "Smooth Filter");
    static PRM_Name natural("natural", "Natural Viewport Resolution");
    static PRM_Default anyViewer(0.0f, theAnyViewer);
    static PRM_ChoiceList viewers(PRM_CHOICELIST_REPLACE, viewerMenu);
    static PRM_Default folders[3] = {PRM_Default(9, "Color"),
                                     PRM_Default(4, "Viewport"),
                                     PRM_Default(3, "Frame")};
    static std::vector<PRM_Template> t = [] {
        std::vector<PRM_Template> v;
        v.push_back(PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName,
                                 folders));
        for (int i = COP_MAT_AMBDIFF; i <= COP_MAT_DBLEND; i++)
            v.push_back(COPmaterialTemplate(COP_MaterialParm(i)));
        v.push_back(PRM_Template(PRM_WORD_STRING, 1, &viewer, &anyViewer,
                                 &viewers));
        v.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &filter, PRMzeroDefaults));
        v.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &natural, PRMzeroDefaults));
        v.push_back(COPmaterialTemplate(COP_MAT_SIZE));
        v.push_back(PRM_Template());
        return v;
    }();
    return t.data();
}

} // namespace

OP_TemplateChain *COP_ViewportMaterial::getTemplateChain()
{
    static OP_TemplateChain link = {viewportTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_ViewportMaterial::construct(OP_Network *net, const char *name,
                                         OP_OperatorType *type)
{
    return new COP_ViewportMaterial(net, name, type);
}

COP_ViewportMaterial::COP_ViewportMaterial(OP_Network *parent,
                                           const char *name,
                                           OP_OperatorType *type)
    : COP_Node(parent, name, type), myParmBase(-1), myViewer(nullptr),
      myRegistered(0), myDrops(RE_ViewportTextures::getDropCount())
{
    if (PRM_ParmList *pl = getParmList())
        myParmBase = pl->getParmIndex("ambdiff");
}

COP_ViewportMaterial::~COP_ViewportMaterial()
{
    // The viewer no longer needs to capture itself for this node.
    if (myRegistered)
        RE_ViewportTextures::getInstance()->addRequest(myViewer, -1);
    myRegistered = 0;
    myViewer = nullptr;
}

void COP_ViewportMaterial::computeResolution(OP_Context &ctx)
{
    ctx.xres = 2;
    ctx.yres = 2;
}

int COP_ViewportMaterial::cookMyRaster(OP_Context &ctx)
{
    // Time dependent (updateTimeDependence), so the request is marked so.
    return cookPlaceholderRaster(ctx, ctx.deep != 0 ? 1 : 0);
}

void COP_ViewportMaterial::updateTimeDependence(OP_Context &ctx)
{
    COP_Node::updateTimeDependence(ctx);
    // The captures change with every drawn frame.
    flags().timeDependent = 1;
}

COP_MaterialRecord *COP_ViewportMaterial::getMaterialData(float time,
                                                          int fill)
{
    COP_MaterialRecord *rec = COP_Node::getMaterialData(time, fill);
    COPfillMaterialColors(this, rec, myParmBase, time, 1);
    flags().timeDependent = 1;
    return rec;
}

int COP_ViewportMaterial::captureIndex(float time) const
{
    int w = 0;
    if (getMaterialWValue(w))
        return w;
    // Frames from the project's present: the captures are kept by the
    // frame the viewport drew them at.
    const float now = COPprojectTime(*this);
    const float fps = COPframeRate(*this);
    const double frames = std::floor(double(time - now) * fps + 0.5);
    // Far times clamp to the registry's ends alike.
    if (!(frames > -1e9))
        return -1000000000;
    if (frames > 1e9)
        return 1000000000;
    return int(frames);
}

OP_Node *COP_ViewportMaterial::resolveViewer()
{
    OP_Node *viewer = nullptr;
    if (myParmBase >= 0) {
        UT_String path;
        evalString(path, myParmBase + VIEWPORT_VIEWER, 0, 0.0f);
        const char *text = path.buffer() ? path.buffer() : "";
        if (std::string(text) != theAnyViewer) {
            OP_Node *root = OPgetRootNode();
            viewer = (root && *text) ? root->findNode(text) : nullptr;
            if (viewer && viewer != this) {
                // Changes of the viewer and of its network reach this node.
                addExtraInput(viewer, theViewerDependency);
                if (OP_Node *parent = viewer->getParent())
                    addExtraInput(parent, theViewerDependency);
            } else {
                viewer = nullptr;
            }
        }
    }
    RE_ViewportTextures *registry = RE_ViewportTextures::getInstance();
    if (!myRegistered || viewer != myViewer) {
        if (myRegistered)
            registry->addRequest(myViewer, -1);
        registry->addRequest(viewer, 1);
        myRegistered = 1;
    }
    myViewer = viewer;
    return viewer;
}

RE_OGLMaterial *COP_ViewportMaterial::getRenderMaterial(float time, int withTextures,
                                                        int useFrame, int *frame,
                                                        int version)
{
    // A material kept for its time would still show a capture that went
    // with its viewer's views. The record takes the captures kept now (at
    // the frame asked for, as a cook for the material reads it) and the
    // material is filled from it (a cook that finds the node clean leaves
    // the record as it is).
    const unsigned drops = RE_ViewportTextures::getDropCount();
    if (drops != myDrops) {
        myDrops = drops;
        if (myMaterialRecord) {
            const int wantFrame = (useFrame && frame) ? *frame : 0;
            myMaterialW = wantFrame;
            myHasMaterialW = (useFrame && frame) ? 1 : 0;
            fillMaterial(myMaterialRecord, wantFrame ? COPtime(wantFrame) : time);
            myMaterialW = 0;
            myHasMaterialW = 0;
        }
        if (version < 0)
            version = 0;
    }
    return COP_Node::getRenderMaterial(time, withTextures, useFrame, frame, version);
}

void COP_ViewportMaterial::fillMaterial(COP_MaterialRecord *rec, float time)
{
    if (!rec)
        return;
    const int index = captureIndex(time);
    OP_Node *viewer = resolveViewer();
    rec->textureFlagA = 1;
    rec->textureFlagB = 1;
    rec->textureFlagC = 0;
    rec->hasAlpha = 1;
    rec->alphaWritesDepth = 0;
    rec->textureMap = nullptr;
    rec->externalTexture =
        RE_ViewportTextures::getInstance()->getTexture(viewer, index);
}
