#include "cop/COP_Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <mutex>
#include <sstream>
#include <vector>

#include "ch/CH_Collection.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_Manager.h"
#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "img/IMG_TextureCache.h"
#include "io/UT_Packet.h"
#include "op/OP_OperatorType.h"
#include "op/OP_RootNetwork.h"
#include "op/OP_NodeTrust.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "render/RE_OGLMaterial.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

const char *COP_Node::theFamilyName = "COP";

namespace {

// Offsets of the base parameters from the node's parameter base.
enum { BASE_RASTERDEPTH = 0, BASE_NATURALDEPTH = 1, BASE_CACHESIZE = 2 };

// The project's frames per second, for the conversions between frames and
// times that are made without a node.
float copFps()
{
    CH_Manager *m = OPgetRootManager();
    float fps = m ? m->getFramesPerSecond() : 24.0f;
    return fps > 0 ? fps : 24.0f;
}


// The generation of the cached chain answers (ChainFacts): a node's
// answers are current when their stamp equals it. Changes that can move a
// frame range or rewire a chain start a new generation.
uint64_t theChainGeneration = 1;

// The nesting of COP change handling (main thread only).
int theChangeNesting = 0;

struct NestingScope {
    NestingScope() { theChangeNesting++; }
    ~NestingScope() { theChangeNesting--; }
};

// Images let go by the caches and the cooks, kept for the next cook that
// asks for a raster of the same size and depth: a chain cooked again at
// one size (a new frame, a parameter edit) then takes back the images it
// let go instead of fresh pixels from the heap whose pages fault in again.
// A few are kept, the oldest let go first, up to theMostBytes in all. Like
// the memory pool's free blocks they do not count against the memory
// budget while kept: a raster taken back is checked against it as a new
// one would be, and counts again.
class SpareRasters {
public:
    ~SpareRasters() { release(); }
    // A kept raster of w x h at depth (0: 8-bit, 1: 16-bit), or null.
    IMG_Raster *take(short w, short h, int depth)
    {
        std::lock_guard<std::mutex> hold(myLock);
        for (int i = 0; i < theCount; i++) {
            IMG_Raster *r = myKept[i];
            if (r && r->getXres() == w && r->getYres() == h &&
                r->getDepth() == depth) {
                myKept[i] = nullptr;
                return r;
            }
        }
        return nullptr;
    }
    // Keeps r (whose texture maps are let go), the oldest kept ones
    // deleted when every place is taken or the bytes would pass
    // theMostBytes; a raster without pixels, or larger than that, is
    // deleted.
    void keep(IMG_Raster *r)
    {
        const int64_t bytes = bytesOf(r);
        if (!r->getPixels() || bytes <= 0 || bytes > theMostBytes) {
            delete r;
            return;
        }
        r->keepUncounted();
        IMG_Raster *gone[theCount] = {};
        {
            std::lock_guard<std::mutex> hold(myLock);
            int64_t total = bytes;
            for (IMG_Raster *k : myKept)
                total += k ? bytesOf(k) : 0;
            // The oldest first, until there is a place and room.
            for (int i = 0; i < theCount; i++) {
                const int at = (myNext + i) % theCount;
                IMG_Raster *&k = myKept[at];
                if (k && (total > theMostBytes || !hasPlace())) {
                    total -= bytesOf(k);
                    gone[i] = k;
                    k = nullptr;
                }
            }
            int at = myNext;
            while (myKept[at])
                at = (at + 1) % theCount;
            myKept[at] = r;
            myNext = (at + 1) % theCount;
        }
        for (IMG_Raster *k : gone)
            delete k;
    }
    // Deletes every kept raster; whether there was any.
    bool release()
    {
        IMG_Raster *gone[theCount];
        bool any = false;
        {
            std::lock_guard<std::mutex> hold(myLock);
            for (int i = 0; i < theCount; i++) {
                gone[i] = myKept[i];
                myKept[i] = nullptr;
                any = any || gone[i];
            }
            // Empty, the places are taken from the first again, as in a
            // new pool.
            myNext = 0;
        }
        for (IMG_Raster *r : gone)
            delete r;
        return any;
    }

private:
    static int64_t bytesOf(const IMG_Raster *r)
    {
        return int64_t(r->getXres()) * r->getYres() * r->getBytesPerPixel();
    }
    bool hasPlace() const
    {
        for (IMG_Raster *k : myKept)
            if (!k)
                return true;
        return false;
    }
    static constexpr int theCount = 4;
    static constexpr int64_t theMostBytes = int64_t(128) << 20;
    std::mutex myLock;
    IMG_Raster *myKept[theCount] = {};
    int myNext = 0;
};

SpareRasters &spareRasters()
{
    static SpareRasters theSpares;
    return theSpares;
}

size_t rowBytes(const IMG_Raster *r)
{
    return size_t(r->getXres() > 0 ? r->getXres() : 0) *
           size_t(r->getBytesPerPixel());
}

// Copies count rows from src (from row srcRow) into dst (at row dstRow);
// both of one width and depth.
void copyRows(IMG_Raster *dst, int dstRow, const IMG_Raster *src, int srcRow,
              int count)
{
    const size_t bytes = rowBytes(src);
    const char *s = static_cast<const char *>(src->getPixels());
    char *d = static_cast<char *>(dst->getPixels());
    if (!s || !d || count <= 0)
        return;
    std::memcpy(d + size_t(dstRow) * bytes, s + size_t(srcRow) * bytes,
                size_t(count) * bytes);
}

} // namespace

CH_Manager *COPchannelManager(const OP_Node &node)
{
    return node.getChannels() ? node.getChannels()->getManager() : nullptr;
}

float COPframeRate(const OP_Node &node)
{
    const CH_Manager *m = COPchannelManager(node);
    const float fps = m ? m->getFramesPerSecond() : 24.0f;
    return fps > 0 ? fps : 24.0f;
}

float COPprojectTime(const OP_Node &node)
{
    const CH_Manager *m = COPchannelManager(node);
    return m ? m->getEvaluateTime() : 0.0f;
}

bool COPprojectLoading(const OP_Node &node)
{
    const OP_Node *top = &node;
    while (top->getParent())
        top = top->getParent();
    const auto *root = dynamic_cast<const OP_RootNetwork *>(top);
    return root && root->isLoading();
}

float COPframeRate(const OP_Context &ctx)
{
    const CH_Manager *m = ctx.collection ? ctx.collection->getManager() : nullptr;
    if (!m)
        return copFps();
    const float fps = m->getFramesPerSecond();
    return fps > 0 ? fps : 24.0f;
}

int COPframe(float time)
{
    return UTtruncInt(std::floor(CHroundToDigits(time * copFps() + 1.0f, 5)));
}

float COPtime(int frame) { return float(frame - 1) / copFps(); }

COP_Node *COPcast(OP_Node *node)
{
    if (!node || node->getDataKind() != OP_DATA_IMAGE)
        return nullptr;
    return dynamic_cast<COP_Node *>(node);
}

// Templates and variables ----------------------------------------------------

PRM_Template *COP_Node::getBaseTemplates()
{
    static PRM_Name depthName("rasterdepth", "Raster depth");
    static PRM_Name naturalName("naturaldepth", "Natural raster depth");
    static PRM_Name cacheName("cachesize", "Cache size");
    static PRM_Name depthItems[] = {PRM_Name("raster8", "8 Bits/Channel"),
                                    PRM_Name("raster16", "16 Bits/Channel"),
                                    PRM_Name()};
    static PRM_ChoiceList depthMenu(PRM_CHOICELIST_SINGLE, depthItems);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &depthName, PRMzeroDefaults, &depthMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &naturalName, PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &cacheName, PRMoneDefaults, nullptr,
                     &PRMrange9),
        PRM_Template()};
    return t;
}

const OP_LocalVariable *COP_Node::getBaseVariables()
{
    static const OP_LocalVariable v[] = {
        {"CFRAMES", COP_VAR_CFRAMES, 0}, {"CSTART", COP_VAR_CSTART, 0},
        {"CEND", COP_VAR_CEND, 0},       {"CFRAMES_IN", COP_VAR_CFRAMES_IN, 0},
        {"CINC", COP_VAR_CINC, 0},       {"W", COP_VAR_W, 0},
        {"H", COP_VAR_H, 0},             {nullptr, 0, 0}};
    return v;
}

OP_TemplateChain *COP_Node::getBaseTemplateChain()
{
    static OP_TemplateChain link = {getBaseTemplates(), nullptr};
    return &link;
}

OP_VariableChain *COP_Node::getBaseVariableChain()
{
    static OP_VariableChain link = {getBaseVariables(), nullptr};
    return &link;
}

// Life ------------------------------------------------------------------------

COP_Node::COP_Node(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : OP_Network(parent, name, type), myParmBase(-1),
      myCachedResolutionTime(-1.0f), myCopFlags(0), myIconCacheSize(-1),
      myIconMaxW(100), myIconMaxH(100), myCachedW(-1), myCachedH(-1),
      myMaterialRecord(nullptr), myRenderMaterial(nullptr),
      myTextureMap(nullptr), myRenderMaterialTime(0),
      myRenderMaterialFrame(0), myRenderMaterialFilled(0), myMaterialW(0),
      myHasMaterialW(0), myStartFrame(1),
      myEndFrame(1)
{
    const char *n = getName().buffer() ? getName().buffer() : "";
    myIconCache.setOwner(this, n, "icons", freeImage);
    myBlankCache.setOwner(this, n, "blanks", freeImage);
    myMainCache.setRasterOf(rasterOf);
    myIconCache.setRasterOf(rasterOf);
    myBlankCache.setRasterOf(rasterOf);
    myBlankCache.setMaximum(2);
    if (getParmList())
        myParmBase = (int16_t)getParmList()->getParmIndex("rasterdepth");
    // Downstream nodes take a cached image over instead of copying it.
    flags().word |= OP_FLAG_UNLOAD;

    // The default cache size of the family root (the COP network).
    int size = 1;
    for (OP_Network *p = parent; p; p = p->getParent())
        if (!COPcast(p)) {
            PRM_ParmList *pl = p->getParmList();
            if (pl && pl->getParmIndex("cachesize") >= 0)
                size = p->evalInt("cachesize", 0, 0.0f);
            break;
        }
    if (size < 0)
        size = 0;
    if (myParmBase >= 0) {
        holdChangeEvents(1, 0);
        setIntIfChanged(myParmBase + BASE_CACHESIZE, size, 0, 0.0f);
        if (getRasterDepth() != 0)
            setInt(myParmBase + BASE_RASTERDEPTH, 0, 0, 0.0f);
        holdChangeEvents(0, 0);
    }
    setCacheSize(size + 1);
    // A node named by a pending input joins a chain when it is made.
    chainChanged();
}

COP_Node::~COP_Node()
{
    chainChanged();
    destroyAllChildren();
    delete myMaterialRecord;
    myMaterialRecord = nullptr;
    if (myRenderMaterial)
        myRenderMaterial->dereference();
    myRenderMaterial = nullptr;
    delete myTextureMap;
    myTextureMap = nullptr;
    // The images go with the node even when its data is locked: nothing
    // else could free them.
    myMainCache.clear();
    myIconCache.clear();
    myBlankCache.clear();
}

int COP_Node::freeImage(void *, void *data)
{
    deleteRaster(static_cast<IMG_Raster *>(data));
    return 1;
}

const UT_Raster *COP_Node::rasterOf(const void *data)
{
    return static_cast<const IMG_Raster *>(data);
}

// Parameters -----------------------------------------------------------------

int COP_Node::getRasterDepth()
{
    return myParmBase >= 0 ? evalInt(myParmBase + BASE_RASTERDEPTH, 0, 0.0f)
                           : 0;
}

void COP_Node::setRasterDepth(int depth)
{
    if (myParmBase >= 0)
        setIntIfChanged(myParmBase + BASE_RASTERDEPTH, depth, 0, 0.0f);
}

int COP_Node::getNaturalDepth()
{
    return myParmBase >= 0
               ? evalInt(myParmBase + BASE_NATURALDEPTH, 0, 0.0f)
               : 0;
}

void COP_Node::setNaturalDepth(int on)
{
    if (myParmBase < 0)
        return;
    setIntIfChanged(myParmBase + BASE_NATURALDEPTH, on ? 1 : 0, 0, 0.0f);
    if (on)
        updateNaturalDepth();
}

void COP_Node::setIntIfChanged(int index, int value, int component,
                               float time)
{
    if (index >= 0 && evalInt(index, component, time) != value)
        setInt(index, value, component, time);
}

void COP_Node::setFloatIfChanged(int index, float value, int component,
                                 float time)
{
    if (index >= 0 && evalFloat(index, component, time) != value)
        setFloat(index, value, component, time);
}

void COP_Node::setFloatIfChanged(const char *name, float value,
                                 int component, float time)
{
    if (getParmList())
        setFloatIfChanged(getParmList()->getParmIndex(name), value,
                          component, time);
}

const char *COP_Node::getFullPathText()
{
    getFullPath(myPathText);
    return myPathText.buffer() ? myPathText.buffer() : "";
}

UT_ThreadSet *COP_Node::getImageThreads()
{
    // One worker set serves the image library and the COPs.
    return IMG_Raster::getThreadSet();
}

int COP_Node::getChangeNesting() { return theChangeNesting; }

COP_Node *COP_Node::copInput(int i) const { return COPcast(getInput(i)); }

// Variables and frames --------------------------------------------------------

float COP_Node::evalVariableValue(int index)
{
    // Read with no evaluation to answer to: the process's own.
    return timedVariable(index, OP_Context(evalTimeNow()));
}

float COP_Node::evalVariableValue(int index, const CH_EvalContext &ctx)
{
    OP_Context request(ctx.time);
    request.inheritCaller(ctx);
    return timedVariable(index, request);
}

float COP_Node::timedVariable(int index, const OP_Context &request)
{
    int s = 0, e = 0;
    switch (index) {
    case COP_VAR_CFRAMES:
        getFrameRange(s, e);
        return float(e - s + 1);
    case COP_VAR_CSTART:
        return float(getStartFrame());
    case COP_VAR_CEND:
        return float(getEndFrame());
    case COP_VAR_CFRAMES_IN: {
        COP_Node *in = copInput(0);
        return in ? float(in->getNumFrames()) : 0.0f;
    }
    case COP_VAR_CINC:
        return 0.0f;
    case COP_VAR_W:
    case COP_VAR_H: {
        // A parameter that the resolution computation itself reads (a file
        // name holding $W, say) reads 0: the size is not known yet, and
        // asking for it again would never end.
        if (getResolutionGuard())
            return 0.0f;
        OP_Context c = request.fresh(request.time);
        c.type = OP_DATA_IMAGE;
        setResolutionGuard(1);
        computeResolution(c);
        setResolutionGuard(0);
        return float(index == COP_VAR_W ? c.xres : c.yres);
    }
    default:
        break;
    }
    return OP_Network::evalVariableValue(index);
}

void COP_Node::setFrameRange(int start, int end)
{
    start = COPboundFrame(start);
    end = std::max(start, COPboundFrame(end));
    if (start != myStartFrame || end != myEndFrame)
        chainChanged();
    myStartFrame = start;
    myEndFrame = end;
}

void COP_Node::chainChanged() { theChainGeneration++; }

uint64_t COP_Node::chainGeneration() { return theChainGeneration; }

const COP_Node::ChainFacts &COP_Node::chainFacts()
{
    const uint64_t now = theChainGeneration;
    if (myChainFacts.stamp == now || myChainBusy)
        return myChainFacts;
    // The nodes along input 0 whose answers are stale, nearest first; a
    // node met twice (a cycle) ends the walk.
    std::vector<COP_Node *> chain;
    for (COP_Node *n = this; n && n->myChainFacts.stamp != now &&
                             !n->myChainBusy;
         n = n->copInput(0)) {
        n->myChainBusy = true;
        chain.push_back(n);
    }
    // From the far end: each node's own queries read its input's answers,
    // filled just before.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        COP_Node *n = *it;
        ChainFacts f;
        f.start = COPboundFrame(n->getStartFrame());
        f.end = COPboundFrame(n->getEndFrame());
        f.material = n->isMaterial();
        f.query = n->getInputQuery();
        f.stamp = now;
        n->myChainFacts = f;
        n->myChainBusy = false;
    }
    return myChainFacts;
}

void COP_Node::getFrameRange(int &start, int &end)
{
    start = COPboundFrame(getStartFrame());
    end = COPboundFrame(getEndFrame());
}

int COP_Node::getNumFrames()
{
    int s = 0, e = 0;
    getFrameRange(s, e);
    return e - s + 1;
}

float COP_Node::mapFrame(float frame)
{
    float f = std::floor(frame);
    f = std::max(f, float(getStartFrame()));
    f = std::min(f, float(getEndFrame()));
    return f;
}

int COP_Node::getStartFrame()
{
    COP_Node *in = copInput(0);
    return in ? in->chainFacts().start : myStartFrame;
}

int COP_Node::getEndFrame()
{
    COP_Node *in = copInput(0);
    return in ? in->chainFacts().end : myEndFrame;
}

int COP_Node::getInputQuery()
{
    COP_Node *in = copInput(0);
    return in ? in->chainFacts().query : 0;
}

void COP_Node::normaliseKey(OP_Context &key)
{
    key.type = OP_DATA_IMAGE;
    int f = COPframe(key.time);
    f = std::max(f, getStartFrame());
    f = std::min(f, getEndFrame());
    key.time = COPtime(f);
}

// Resolution -------------------------------------------------------------------

void COP_Node::getResolution(OP_Context &ctx)
{
    // A size probe may read the node's file: at the node's own trust.
    OP_NodeTrustScope trust(*this, &ctx);
    computeResolution(ctx);
    if (ctx.xres == 0)
        ctx.xres = 640;
    if (ctx.yres == 0)
        ctx.yres = 486;
}

int COP_Node::getCachedResolution(OP_Context &ctx)
{
    if (myCachedW > 0 && myCachedH > 0 &&
        std::fabs(ctx.time - myCachedResolutionTime) <= 0.00001f) {
        ctx.xres = myCachedW;
        ctx.yres = myCachedH;
        return 1;
    }
    return 0;
}

void COP_Node::setCachedResolution(short w, short h, float time)
{
    myCachedW = w;
    myCachedH = h;
    myCachedResolutionTime = time;
}

int COP_Node::knowsResolution(float time) const
{
    if (myCachedW > 0 && myCachedH > 0 &&
        std::fabs(time - myCachedResolutionTime) <= 0.00001f)
        return 1;
    return myResolutionMemo.stamp == theChainGeneration &&
           std::fabs(time - myResolutionMemo.time) <= 0.00001f;
}

int COP_Node::resolutionFromMemo(OP_Context &ctx) const
{
    if (myResolutionMemo.stamp != theChainGeneration ||
        std::fabs(ctx.time - myResolutionMemo.time) > 0.00001f)
        return 0;
    ctx.xres = myResolutionMemo.w;
    ctx.yres = myResolutionMemo.h;
    return 1;
}

void COP_Node::rememberResolution(const OP_Context &ctx)
{
    myResolutionMemo = {theChainGeneration, ctx.time, ctx.xres, ctx.yres};
}

void COP_Node::resolveInputsBelow(const OP_Context &ctx)
{
    // A walk over the inputs with a stack of its own: each node is
    // computed once every input of it is, so the computation it makes
    // finds its inputs' answers kept. The guards are set along the path
    // walked, as the computation itself sets them: a cycle ends there.
    struct Step {
        COP_Node *node;
        int next;
    };
    std::vector<Step> path;
    auto unknown = [&](COP_Node *n) {
        return n && !n->getResolutionGuard() && !n->knowsResolution(ctx.time);
    };
    const int guarded = getResolutionGuard();
    setResolutionGuard(1);
    path.push_back({this, 0});
    while (!path.empty()) {
        Step &top = path.back();
        if (top.next < top.node->nInputs()) {
            COP_Node *in = top.node->copInput(top.next++);
            if (unknown(in)) {
                in->setResolutionGuard(1);
                path.push_back({in, 0});
            }
            continue;
        }
        COP_Node *done = top.node;
        path.pop_back();
        if (done == this)
            break;
        OP_Context c(ctx);
        done->computeResolution(c);
        done->rememberResolution(c);
        done->setResolutionGuard(0);
    }
    setResolutionGuard(guarded);
}

void COP_Node::computeResolution(OP_Context &ctx)
{
    ctx.deep = (int16_t)getRasterDepth();
    if (getCachedResolution(ctx))
        return;
    if (resolutionFromMemo(ctx))
        return;
    resolveInputsBelow(ctx);
    int w = 0, h = 0;
    long long best = -1;
    for (int i = nInputs() - 1; i >= 0; i--) {
        COP_Node *in = copInput(i);
        if (!in || in->getResolutionGuard())
            continue;
        OP_Context c(ctx);
        in->setResolutionGuard(1);
        in->computeResolution(c);
        in->setResolutionGuard(0);
        long long area = (long long)c.xres * c.yres;
        if (area > best) {
            best = area;
            w = c.xres;
            h = c.yres;
        }
    }
    ctx.xres = (int16_t)w;
    ctx.yres = (int16_t)h;
    if (w > 0 && h > 0)
        setCachedResolution((short)w, (short)h, ctx.time);
    rememberResolution(ctx);
}

void COP_Node::updateNaturalDepth()
{
    if (!getNaturalDepth())
        return;
    int depth = 0;
    for (int i = nInputs() - 1; i >= 0; i--) {
        COP_Node *in = copInput(i);
        if (in && in->getRasterDepth() == 1) {
            depth = 1;
            break;
        }
    }
    setRasterDepth(depth);
}

void COP_Node::updateTimeDependence(OP_Context &)
{
    int td = getParmList() && getParmList()->isTimeDependent();
    for (int i = 0; i < nInputs() && !td; i++) {
        OP_Node *in = getInput(i);
        if (in && in->flags().timeDependent)
            td = 1;
    }
    if (td)
        flags().timeDependent = 1;
}

// Caches -------------------------------------------------------------------------

int COP_Node::cacheSizeParm()
{
    // The caches hold at most 32767 entries; the bound keeps the sums
    // below within int whatever the parameter holds.
    return std::clamp(evalInt(myParmBase + BASE_CACHESIZE, 0, 0.0f), 0,
                      32765);
}

void COP_Node::setCacheSize(int n)
{
    n = std::clamp(n, 1, 32765);
    OP_Node::setCacheSize(n);
    if (myIconCacheSize < 0 || myIconCache.getMaximum() < n + 2)
        myIconCache.setMaximum(n + 2);
    if (myParmBase >= 0) {
        const int cs = cacheSizeParm();
        if (cs != n - 1)
            OP_Node::setCacheSize(cs + 1);
    }
}

void COP_Node::setCacheSizeIcons(int n)
{
    myIconCacheSize = n;
    myIconCache.setMaximum(n >= 0 ? n : getCacheSize() + 2);
}

void COP_Node::ensureCacheSize(int n)
{
    if (myMainCache.getMaximum() < n)
        OP_Node::setCacheSize(n);
    if (myIconCacheSize < n && myIconCache.getMaximum() < n)
        myIconCache.setMaximum(n);
}

void COP_Node::clearImageCaches(int withChildren)
{
    if (!isDataLocked()) {
        myMainCache.clear();
        myIconCache.clear();
        myBlankCache.clear();
    }
    if (withChildren)
        for (int i = nChildren() - 1; i >= 0; i--)
            if (COP_Node *c = COPcast(getChild(i)))
                c->clearImageCaches(0);
}

void COP_Node::clearBlankCache() { myBlankCache.clear(); }

IMG_Raster *COP_Node::cacheGet(const OP_Context &ctx, int blankOnly,
                               int clearErrors)
{
    OP_Context key(ctx);
    normaliseKey(key);
    void *found = nullptr;
    if (blankOnly) {
        found = myBlankCache.find(key);
    } else {
        found = myMainCache.find(key);
        if (!found)
            found = myIconCache.find(key);
        if (!found) {
            OP_Context blank(key);
            blank.flags |= OP_CONTEXT_TIMEDEP;
            found = myBlankCache.find(blank);
        }
    }
    if (found && clearErrors) {
        UTgetErrorManager()->clearErrors();
        getErrorManager().clearErrors();
    }
    return static_cast<IMG_Raster *>(found);
}

IMG_Raster *COP_Node::cacheFindBand(const OP_Context &ctx, int *rows)
{
    OP_Context key(ctx);
    normaliseKey(key);
    const int below = COProwsBelow(key), full = COPfullHeight(key);
    IMG_Raster *best = nullptr;
    int most = 0;
    for (OP_Cache *cache : {&myMainCache, &myIconCache})
        for (int i = 0; i < cache->entries(); i++) {
            const OP_Context *stored = cache->getContext(i);
            IMG_Raster *image = static_cast<IMG_Raster *>(cache->getData(i));
            if (!stored || !image || stored->type != OP_DATA_IMAGE ||
                COPfullHeight(*stored) != full)
                continue;
            // The same request but for the rows it holds.
            OP_Context probe(*stored);
            probe.yres = key.yres;
            COPsetBand(probe, below, COProwsAbove(key));
            if (!OPcontextsMatch(probe, key))
                continue;
            const int first = COProwsBelow(*stored);
            const int held = std::min<int>(first + image->getYres() - below,
                                           key.yres);
            if (first > below || held <= most ||
                image->getXres() != key.xres ||
                image->getDepth() != (key.deep != 0 ? 1 : 0))
                continue;
            best = image;
            most = held;
        }
    if (rows)
        *rows = best ? most : 0;
    return best;
}

void COP_Node::cacheAdd(IMG_Raster *image, const OP_Context &ctx, int blank)
{
    if (!image)
        return;
    OP_Context key(ctx);
    // A black image made for a frame outside the range keeps that frame's
    // time: moved to the range's end it would stand for the end frame's
    // own image in every later lookup of that frame.
    if (!blank)
        normaliseKey(key);
    OP_Cache *cache = &myIconCache;
    if (blank)
        cache = &myBlankCache;
    else if (std::max(image->getXres(), image->getYres()) >
             std::max(myIconMaxW, myIconMaxH))
        cache = &myMainCache;
    cache->add(image, key);
    // A cache that could not take the image (no room at all) must not
    // lose it.
    if (!cache->contains(image))
        deleteRaster(image);
}

void *COP_Node::findCachedData(const OP_Context &ctx)
{
    if (ctx.flags & OP_CONTEXT_MATERIAL)
        return nullptr;
    if (!isDataLocked() && getChangeVersion() > getCookedVersion())
        return nullptr;
    OP_Context c(ctx);
    c.type = OP_DATA_IMAGE;
    if (c.deep == -1)
        c.deep = (int16_t)getRasterDepth();
    if (flags().timeDependent)
        c.flags |= OP_CONTEXT_TIMEDEP;
    else
        c.flags &= ~OP_CONTEXT_TIMEDEP;
    int start = 0, end = 0;
    getFrameRange(start, end);
    const int f = COPframe(c.time);
    if (f >= start && f <= end)
        return cacheGet(c, 0, 1);

    // Outside the node's frames: one black image per size serves them all.
    OP_Context blank(c);
    blank.flags &= ~OP_CONTEXT_TIMEDEP;
    if (IMG_Raster *r = cacheGet(blank, 1, 0))
        return r;
    if (c.xres <= 0 || c.yres <= 0)
        return nullptr;
    IMG_Raster *r = newBlankRaster(c.xres, c.yres, c.deep == 1);
    if (!r) {
        // A refusal of the memory budget is this node's error.
        stealGlobalErrors();
        return nullptr;
    }
    r->setBand(COProwsBelow(c), COProwsAbove(c));
    OP_Context key(blank);
    key.flags |= OP_CONTEXT_TIMEDEP;
    cacheAdd(r, key, 1);
    return cacheGet(blank, 1, 0);
}

void *COP_Node::stealCookedData(void *data)
{
    if (!data)
        return nullptr;
    OP_Cache *owner = nullptr;
    if (myMainCache.contains(data))
        owner = &myMainCache;
    else if (myIconCache.contains(data))
        owner = &myIconCache;
    else if (myBlankCache.contains(data))
        owner = &myBlankCache;
    if (!owner) {
        fprintf(stderr, "Program error: %s %d\n", "COP_Node", 1282);
        return nullptr;
    }
    if (getCacheSize() < 2) {
        void *taken = owner->remove(data);
        // The taker deletes it without knowing of the texture cache: the
        // cache's maps let it go now.
        IMG_TextureCache::releaseImage(static_cast<IMG_Raster *>(taken));
        return taken;
    }
    return copyCookedData(data);
}

void *COP_Node::copyCookedData(void *data)
{
    if (!data)
        return nullptr;
    const IMG_Raster *image = static_cast<IMG_Raster *>(data);
    if (!checkRasterBudget(image->getXres(), image->getYres(),
                           image->getDepth()))
        return nullptr;
    IMG_Raster *copy =
        takeRaster(image->getXres(), image->getYres(), image->getDepth());
    // As the copy constructor: the depth first, then every pixel.
    copy->setDepth(image->getDepth());
    copy->copyFrom(*image);
    return copy;
}

int COP_Node::freeCachedData(void *data)
{
    deleteRaster(static_cast<IMG_Raster *>(data));
    return 1;
}

// Rasters ----------------------------------------------------------------------

IMG_Raster *COP_Node::newBlankRaster(short w, short h, int depth)
{
    if (w <= 0 || h <= 0 || !checkRasterBudget(w, h, depth))
        return nullptr;
    if (IMG_Raster *r = spareRasters().take(w, h, depth == 1 ? 1 : 0)) {
        r->renew(true);
        return r;
    }
    // A new raster's pixels come zero-filled: transparent black already.
    IMG_Raster *r = new IMG_Raster(w, h, depth == 1 ? 1 : 0);
    if (!r->getPixels()) {
        delete r;
        return nullptr;
    }
    return r;
}

IMG_Raster *COP_Node::takeRaster(short w, short h, int depth)
{
    if (IMG_Raster *r = spareRasters().take(w, h, depth == 1 ? 1 : 0)) {
        r->renew(false);
        return r;
    }
    return new IMG_Raster();
}

void COP_Node::releaseSpareRasters()
{
    spareRasters().release();
}

int COP_Node::checkRasterBudget(double w, double h, int depth,
                                double released)
{
    const double bytes = IMG_Raster::pixelBytes(w, h, depth == 1 ? 1 : 0);
    if (UT_MemoryBudget::allows(bytes, released))
        return 1;
    UTaddError("Common", UT_ERR_TEXT, UT_MemoryBudget::refusal(bytes).c_str());
    return 0;
}

void COP_Node::clearRaster(IMG_Raster *r)
{
    if (!r || !r->getPixels())
        return;
    std::memset(r->getPixels(), 0, rowBytes(r) * size_t(r->getYres()));
}

void COP_Node::deleteRaster(IMG_Raster *r)
{
    if (!r)
        return;
    IMG_TextureCache::releaseImage(r);
    spareRasters().keep(r);
}

void COP_Node::resizeRaster(IMG_Raster *r, short w, short h)
{
    if (r)
        r->setSize(w, h);
}

IMG_Raster *COP_Node::rasterForCook(OP_Context &ctx, int depth)
{
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    IMG_Raster *image = dest ? dest : new IMG_Raster();
    image->setDepth(depth);
    image->setSize(ctx.xres, ctx.yres);
    image->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
    return image;
}

int COP_Node::finishRasterCook(OP_Context &ctx, IMG_Raster *image)
{
    if (flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    else
        ctx.flags &= ~OP_CONTEXT_TIMEDEP;
    storeCookedRaster(image == ctx.data ? nullptr : image, ctx);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int COP_Node::cookPlaceholderRaster(OP_Context &ctx, int depth)
{
    IMG_Raster *image = rasterForCook(ctx, depth);
    // Cleared, so that a new raster or a reused destination never shows
    // stale memory.
    clearRaster(image);
    return finishRasterCook(ctx, image);
}

void COP_Node::resolutionFromParm(OP_Context &ctx, int parmIndex)
{
    // Sizes past what a raster holds (or below 0) are kept to its range.
    auto side = [](int v) { return int16_t(std::max(0, std::min(v, 32767))); };
    ctx.xres = side(evalInt(parmIndex, 0, ctx.time));
    ctx.yres = side(evalInt(parmIndex, 1, ctx.time));
}

void COP_Node::storeCookedRaster(IMG_Raster *image, OP_Context &ctx)
{
    // An interrupted cook returns what it has done, which is never kept
    // as the image of its request.
    UT_Interrupt *interrupt = ctx.interrupt;
    const bool interrupted = interrupt && interrupt->isInterrupted();
    // The cook has read its parameters by now, so the node knows whether
    // they follow time: the image of a node whose parameters are animated
    // is kept for its own frame only (one kept as time-independent would
    // answer every later frame's request).
    OP_Context key(ctx);
    if (getParmList() && getParmList()->isTimeDependent()) {
        flags().timeDependent = 1;
        key.flags |= OP_CONTEXT_TIMEDEP;
    }
    if (!ctx.data) {
        key.copyDataFrom(ctx);
        if (!image)
            return;
        if (interrupted) {
            deleteRaster(image);
            return;
        }
        setCookedVersion(getChangeVersion());
        cacheAdd(image, key, 0);
        return;
    }
    ctx.version = (int32_t)getChangeVersion();
    if (!interrupted && getCacheSize() > 1 && !cacheGet(ctx, 0, 0)) {
        OP_Context kept(ctx);
        cacheAdd(static_cast<IMG_Raster *>(copyCookedData(ctx.data)), kept, 0);
    }
    if (image && image != ctx.data)
        deleteRaster(image);
}

// Cooking ------------------------------------------------------------------------

IMG_Raster *COP_Node::cutFromCachedFull(OP_Context &ctx)
{
    // The cook cleared the node's time dependence: found again before the
    // full image is looked up, so that the lookup and the band stored from
    // it keep to the request's own frame rather than to any frame cached.
    updateTimeDependence(ctx);
    if (flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    else
        ctx.flags &= ~OP_CONTEXT_TIMEDEP;
    OP_Context full(ctx);
    full.yres = (int16_t)COPfullHeight(ctx);
    COPsetBand(full, 0, 0);
    full.data = nullptr;
    if (needToCook(full))
        return nullptr;
    IMG_Raster *image = static_cast<IMG_Raster *>(findCachedData(full));
    if (!image)
        return nullptr;
    return cutImage(full, image, static_cast<IMG_Raster *>(ctx.data),
                    COProwsBelow(ctx), COProwsAbove(ctx), 0);
}

int COP_Node::cookMe(OP_Context &ctx)
{
    ctx.type = OP_DATA_IMAGE;
    if (ctx.flags & OP_CONTEXT_MATERIAL) {
        // The cook cleared the node's time dependence: found again first,
        // so that the material's image is looked up at its own frame
        // rather than taken from any frame cooked before.
        updateTimeDependence(ctx);
        getMaterialData(ctx.time, 1);
    } else {
        preCook();
        if (ctx.deep == -1)
            ctx.deep = (int16_t)getRasterDepth();
        const int f = COPframe(ctx.time);
        if (f < getStartFrame())
            ctx.time = COPtime(getStartFrame());
        else if (f > getEndFrame())
            ctx.time = COPtime(getEndFrame());
        IMG_Raster *found = nullptr;
        IMG_Raster *band = nullptr;
        if (ctx.data && (found = cacheGet(ctx, 0, 1))) {
            updateTimeDependence(ctx);
            IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
            dest->setDepth(ctx.deep != 0 ? 1 : 0);
            dest->copyFrom(*found);
            ctx.version = (int32_t)getChangeVersion();
        } else if ((COProwsAbove(ctx) || COProwsBelow(ctx)) &&
                   (band = cutFromCachedFull(ctx))) {
            storeCookedRaster(band, ctx);
        } else {
            if (ctx.data)
                ctx.flags &= ~2u;
            updateTimeDependence(ctx);
            if (flags().timeDependent)
                ctx.flags |= OP_CONTEXT_TIMEDEP;
            else
                ctx.flags &= ~OP_CONTEXT_TIMEDEP;
            if (ctx.xres == 0 || ctx.yres == 0) {
                computeResolution(ctx);
                if (ctx.xres == 0)
                    ctx.xres = 640;
                if (ctx.yres == 0)
                    ctx.yres = 486;
            }
            // A request whose image would pass the memory budget is
            // refused before the type's cook allocates anything.
            IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
            if (!checkRasterBudget(ctx.xres, COPfullHeight(ctx), ctx.deep,
                                   dest ? double(dest->getHeldBytes()) : 0)) {
                stealGlobalErrors();
                return getErrorManager().getSeverity();
            }
            const int severity = cookMyRaster(ctx);
            // Whatever the cook allocated on other roads, a node that leaves
            // the data held past the budget keeps no image of it.
            if (UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit() &&
                !isDataLocked()) {
                clearImageCaches(0);
                releaseSpareRasters();
                UTaddError("Common", UT_ERR_TEXT,
                           UT_MemoryBudget::refusal(0.0).c_str());
                stealGlobalErrors();
                return std::max(severity, getErrorManager().getSeverity());
            }
            return severity;
        }
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int COP_Node::bandHeight(int fullHeight, float fraction)
{
    if (fullHeight <= 0)
        return 0;
    int h = (int)(fullHeight * fraction);
    if (h < 5)
        h = 5;
    if (h > fullHeight)
        h = fullHeight;
    while (fullHeight % h != 0 && fullHeight % h < 5)
        h++;
    return h;
}

void COP_Node::assembleFullImage(OP_Context &ctx, float fraction)
{
    OP_Context full(ctx);
    full.type = OP_DATA_IMAGE;
    full.yres = (int16_t)COPfullHeight(ctx);
    COPsetBand(full, 0, 0);
    full.data = nullptr;
    if (full.deep == -1)
        full.deep = (int16_t)getRasterDepth();
    if (findCachedData(full))
        return;
    const int F = full.yres;
    const int h = bandHeight(F, fraction);
    IMG_Raster *out = newBlankRaster(full.xres, (short)F, full.deep != 0);
    if (!out) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return;
    }
    int row = 0;
    while (row < F) {
        const int start = std::max(row - 2, 0);
        const int bh = std::min(h, F - start);
        OP_Context bc(full);
        bc.yres = (int16_t)bh;
        COPsetBand(bc, start, F - start - bh);
        const int ok = cook(bc);
        if (!ok || getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
            UTaddError("COP", COP_ERR_INPUT_COOK,
                       getName().buffer() ? getName().buffer() : "");
            deleteRaster(out);
            return;
        }
        IMG_Raster *band = static_cast<IMG_Raster *>(findCachedData(bc));
        if (!band || band->getXres() != out->getXres() ||
            band->getDepth() != out->getDepth() || band->getYres() < bh) {
            deleteRaster(out);
            return;
        }
        const int top = start + bh;
        const int last = top < F ? top - 3 : F - 1;
        copyRows(out, row, band, row - start, last - row + 1);
        row = last + 1;
    }
    if (getCacheSize() < 2) {
        if (myMainCache.getMaximum() < 2)
            OP_Node::setCacheSize(2);
        if (myIconCacheSize < 2 && myIconCache.getMaximum() < 2)
            myIconCache.setMaximum(2);
    }
    if (!findCachedData(full))
        storeCookedRaster(out, full);
    else
        deleteRaster(out);
}

IMG_Raster *COP_Node::cutImage(OP_Context &fullCtx, IMG_Raster *fullImage,
                               IMG_Raster *dest, int rowsBelow,
                               int rowsAbove, int store)
{
    if (!fullImage)
        return nullptr;
    const int F = fullImage->getYres();
    const int h = F - rowsBelow - rowsAbove;
    if (rowsBelow < 0 || rowsAbove < 0 || h <= 0)
        return nullptr;
    if (!checkRasterBudget(fullImage->getXres(), h, fullImage->getDepth(),
                           dest ? double(dest->getHeldBytes()) : 0.0)) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return nullptr;
    }
    IMG_Raster *band = dest;
    if (!band)
        band = new IMG_Raster();
    band->setDepth(fullImage->getDepth());
    band->setSize(fullImage->getXres(), (short)h);
    if (!band->getPixels()) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        if (!dest)
            delete band;
        return nullptr;
    }
    copyRows(band, 0, fullImage, rowsBelow, h);
    band->setBand(rowsBelow, rowsAbove);
    if (!store)
        return band;
    if (getCacheSize() < 3) {
        if (myMainCache.getMaximum() < 3)
            OP_Node::setCacheSize(3);
        if (myIconCacheSize < 3 && myIconCache.getMaximum() < 3)
            myIconCache.setMaximum(3);
    }
    // Kept under the band's own rows as well as its size: under the full
    // request's rows (none) it would pass for a whole image h rows high.
    OP_Context key(fullCtx);
    key.xres = band->getXres();
    key.yres = (int16_t)h;
    COPsetBand(key, rowsBelow, rowsAbove);
    key.data = nullptr;
    storeCookedRaster(band, key);
    IMG_Raster *cached = static_cast<IMG_Raster *>(findCachedData(key));
    if (!cached) {
        myMainCache.dump(stderr);
        myIconCache.dump(stderr);
        myBlankCache.dump(stderr);
        key.dump(stderr);
    }
    return cached;
}

// Change handling ------------------------------------------------------------------

void COP_Node::opChanged(int event, intptr_t data)
{
    switch (event) {
    case OP_PARM_CHANGED: case OP_PARM_CHANNELS: case OP_INPUT_CHANGED:
    case OP_INPUT_REFERENCE: case OP_NODE_DELETED: case OP_CHILD_CREATED:
        // Held or not, the change may move a frame range or rewire a chain.
        chainChanged();
        break;
    default:
        break;
    }
    if (!isHoldingChanges()) {
        // This event carries any change held so far: the release inside
        // changed must not send it again (and reach here again).
        clearPending(OP_PENDING_CHANGE);
        changed(this, event, data);
    }
    OP_Network::opChanged(event, data);
}

void COP_Node::changed(OP_Node *, int event, intptr_t data)
{
    NestingScope nesting;
    if (event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS) {
        holdChangeEvents(1, 0);
        if (!isDataLocked())
            clearImageCaches(0);
        if (myParmBase >= 0) {
            if (data == myParmBase + BASE_NATURALDEPTH && getNaturalDepth())
                updateNaturalDepth();
            else if (data == myParmBase + BASE_RASTERDEPTH &&
                     theChangeNesting == 1 && getRasterDepth() != 0 &&
                     getNaturalDepth())
                // Choosing a depth by hand ends natural depth.
                setIntIfChanged(myParmBase + BASE_NATURALDEPTH, 0, 0, 0.0f);
            if (data == myParmBase + BASE_CACHESIZE || data == -1) {
                const int cs = cacheSizeParm();
                if (cs != getCacheSize() - 1)
                    setCacheSize(cs + 1);
            }
        }
        holdChangeEvents(0, 1);
    } else if (event == OP_INPUT_CHANGED || event == OP_INPUT_REFERENCE) {
        holdChangeEvents(1, 0);
        if (!isDataLocked())
            clearImageCaches(0);
        clearCachedResolution();
        updateNaturalDepth();
        holdChangeEvents(0, 1);
    }
}

int COP_Node::loadIntrinsicBinary(std::istream &is, short classId,
                                  short packetId, const char *member)
{
    // No COP packets are defined: a stored one is refused.
    static const short copClass = UTgetClassPacketID("COP_Node");
    if (classId == copClass)
        return 0;
    return OP_Network::loadIntrinsicBinary(is, classId, packetId, member);
}

// Materials ------------------------------------------------------------------------

int COP_Node::isMaterial()
{
    COP_Node *in = copInput(0);
    if (in)
        return in->chainFacts().material;
    return hasOwnMaterial() != 0;
}

int COP_Node::isTransparent()
{
    return myMaterialRecord ? myMaterialRecord->isTransparent() : 0;
}

int COP_Node::hasTexture()
{
    return myMaterialRecord ? myMaterialRecord->hasTexture() : 0;
}

int COP_Node::getMaterialColor(float &r, float &g, float &b)
{
    COP_MaterialRecord *rec = getMaterialData(evalTimeNow(), 0);
    if (!rec)
        return 0;
    r = rec->diffuse[0];
    g = rec->diffuse[1];
    b = rec->diffuse[2];
    return 1;
}

COP_MaterialRecord *COP_Node::getMaterialData(float time, int fill)
{
    if (!myMaterialRecord)
        myMaterialRecord = new COP_MaterialRecord();
    COP_MaterialRecord *r = myMaterialRecord;
    for (int i = 0; i < 3; i++) {
        r->diffuse[i] = 1;
        r->ambient[i] = 1;
        r->specular[i] = 0.8f;
        r->emission[i] = 0;
    }
    r->alpha = 1.0f;
    r->roughness = 0.05f;
    if (fill)
        fillMaterial(r, time);
    return r;
}

double COPtextureBytes(int w, int h, bool deep)
{
    auto powerOfTwo = [](int n) {
        double p = 1;
        while (p < n)
            p *= 2;
        return p;
    };
    if (w <= 0 || h <= 0)
        return 0.0;
    // The scaled copy, and the GL's texture with its chain of mipmaps (a
    // third more).
    const double level = powerOfTwo(w) * powerOfTwo(h) * (deep ? 8.0 : 4.0);
    return level + level * 4.0 / 3.0;
}

void COP_Node::fillMaterial(COP_MaterialRecord *rec, float time)
{
    OP_Context c(time);
    // The image cooks below with the reads and the interrupt of the cook in
    // progress (a material filled from its node's cook), else with the
    // process's interrupt, as a cook asked for without one gets: the image
    // operations poll the interrupt they are given.
    if (const OP_Context *cook = getCookContext())
        c.inheritCaller(cook->exprContext());
    if (!c.interrupt)
        c.interrupt = UTgetInterrupt();
    c.type = OP_DATA_IMAGE;
    c.flags &= ~OP_CONTEXT_MATERIAL;
    OP_NodeTrustScope trust(*this, &c);
    getResolution(c);
    IMG_Raster *image = static_cast<IMG_Raster *>(findCachedData(c));
    if (!image) {
        cookMe(c);
        image = static_cast<IMG_Raster *>(findCachedData(c));
    }
    if (!image)
        return;
    // The texture is uploaded with its mipmaps from a copy scaled to powers
    // of two, and the GL keeps its own: far more than the image. Weighed
    // against the memory budget (the node's former texture given back), so
    // that a large image, or many material nodes, are refused before they
    // are uploaded.
    const double bytes = COPtextureBytes(image->getXres(), image->getYres(),
                                         image->getDepth() == 1);
    if (!UT_MemoryBudget::allows(bytes, double(myTextureBytes.get()))) {
        myTextureBytes.set(0);
        rec->textureMap = nullptr;
        UTaddError("Common", UT_ERR_TEXT,
                   ("Texture of the material: " + UT_MemoryBudget::refusal(bytes)).c_str());
        return;
    }
    myTextureBytes.set(int64_t(bytes));
    // Names are formatted in the C locale whatever the process's locale.
    std::ostringstream name;
    name.imbue(std::locale::classic());
    name << "op:" << getFullPathText() << "["
         << std::floor(CHroundToDigits(time * copFps() + 1.0f, 5) + 0.5f)
         << "]";
    if (!myTextureMap)
        myTextureMap = new IMG_TextureMap();
    myTextureMap->setMap(name.str().c_str(), image);
    myTextureMap->setFiltering(1, 0);
    rec->textureMap = myTextureMap;
}

RE_OGLMaterial *COP_Node::getRenderMaterial(float time, int withTextures,
                                            int useFrame, int *frame,
                                            int version)
{
    const int wantFrame = (useFrame && frame) ? *frame : 0;
    if (!myRenderMaterial) {
        myRenderMaterial = new RE_OGLMaterial(getName().buffer());
        myRenderMaterialFilled = 0;
    } else if (myRenderMaterialFilled && version < 0 &&
               time == myRenderMaterialTime &&
               (!useFrame || wantFrame == myRenderMaterialFrame)) {
        return myRenderMaterial;
    }
    OP_Context c(wantFrame ? COPtime(wantFrame) : time);
    c.type = OP_DATA_IMAGE;
    c.flags |= OP_CONTEXT_MATERIAL;
    // The explicit frame reaches the material types as their W value.
    myMaterialW = wantFrame;
    myHasMaterialW = (useFrame && frame) ? 1 : 0;
    cook(c);
    myMaterialW = 0;
    myHasMaterialW = 0;
    myRenderMaterialTime = time;
    myRenderMaterialFrame = wantFrame;
    myRenderMaterialFilled = 1;
    COP_MaterialRecord *rec = myMaterialRecord;
    if (!rec)
        rec = getMaterialData(c.time, 0);
    RE_OGLMaterial *m = myRenderMaterial;
    m->setDiffuse(rec->diffuse[0], rec->diffuse[1], rec->diffuse[2]);
    m->setAmbient(rec->ambient[0], rec->ambient[1], rec->ambient[2]);
    m->setSpecular(rec->specular[0], rec->specular[1], rec->specular[2]);
    m->setEmission(rec->emission[0], rec->emission[1], rec->emission[2]);
    m->setAlpha(rec->alpha);
    m->setRoughness(rec->roughness);
    m->setBlendFunc(rec->sourceBlend, rec->destBlend);
    m->setDepthWrite(!rec->hasAlpha ? -1 : (rec->alphaWritesDepth != 0));
    if (withTextures && rec->externalTexture)
        m->setTexture(rec->externalTexture);
    else if (withTextures && rec->textureMap)
        m->setTextureMap(rec->textureMap, rec->textureFlagA,
                         rec->textureFlagB, rec->textureFlagC);
    else
        m->clearTexture();
    return m;
}
