#include "cop/COP_ImageFunctions.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "ch/CH_CurveFunctions.h"
#include "ch/CH_EvalContext.h"
#include "cop/COP_Node.h"
#include "expr/EXPR.h"
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "op/OP_ExprFunctions.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "util/UT_Color.h"

namespace {

// The channel argument of pic and picni.
enum PicChannel {
    PIC_RED = 0,
    PIC_GREEN = 1,
    PIC_BLUE = 2,
    PIC_ALPHA = 3,
    PIC_HUE = 4,
    PIC_SAT = 5,
    PIC_VAL = 6,
    PIC_LUM = 7
};
static_assert(PIC_ALPHA == 3 && PIC_LUM == 7,
              "pic channels match the D_C constants");

// State of pic and picni, the evaluating thread's own: networks cooked on
// two threads at once look up images of their own through maps of their
// own.
thread_local std::unique_ptr<IMG_TextureMap> thePicMap;
thread_local int theLastTimeDependent = 0;

// The texture cache keeps one entry per name, and an entry shows one image
// at a time: each thread's lookups go through an entry of its own name. The
// first thread to look up uses "_pic_function_texture"; any further thread
// adds its number, so that no two threads share an entry.
const char *picTextureName()
{
    static std::atomic<unsigned> theThreads{0};
    thread_local std::string name;
    if (name.empty()) {
        const unsigned n = theThreads++;
        name = "_pic_function_texture";
        if (n)
            name += "_" + std::to_string(n);
    }
    return name.c_str();
}

// Finds the COP of path for an expression and sizes ctx for it (a kind-2
// request at the evaluation's time, with its caller's data access and
// interrupt); null when it is not a COP.
COP_Node *findCop(const char *path, OP_Context &ctx,
                  const EXPR_Context &ectx)
{
    OP_Node *from = OPgetExpressionNode(ectx);
    if (!from || !path)
        return nullptr;
    COP_Node *cop = COPcast(OPfindNodeLookup(EXPRgetCallCache(), 0, path, from));
    if (!cop)
        return nullptr;
    ctx = OPexpressionCookRequest(ectx, CHevalContext(ectx).time);
    ctx.type = OP_DATA_IMAGE;
    cop->getResolution(ctx);
    // The node the path was resolved from depends on the COP: the node
    // whose expression is evaluated, or the current network of a command.
    if (from != cop) {
        from->addExtraInput(cop, OP_DEP_DATA);
        OPaddNameDependencies(from, cop->getParent());
    }
    return cop;
}

// A float argument truncated toward zero; NaN and values beyond int give
// -1 (no channel).
int truncated(float v)
{
    if (!std::isfinite(v) || v <= -2147483648.0f || v >= 2147483647.0f)
        return -1;
    return int(v);
}

float sample(EXPR_Function *self, EXPR_Value **args, int filtered,
             const EXPR_Context &ectx)
{
    // The function's flags are read into the calling expression after
    // every call: a call that reads no image must not pass on the time
    // dependence an earlier call left there.
    self->flags &= ~EXPR_FLAG_TIME;
    OP_Context ctx;
    COP_Node *cop = findCop(args[0]->data.s, ctx, ectx);
    if (!cop)
        return 0.0f;
    int start = 1, end = 1;
    cop->getFrameRange(start, end);
    if (ctx.time < COPtime(start))
        ctx.time = COPtime(start);
    if (ctx.time > COPtime(end))
        ctx.time = COPtime(end);
    if (!cop->cook(ctx))
        return 0.0f;
    auto *image = static_cast<IMG_Raster *>(cop->findCachedData(ctx));
    theLastTimeDependent = cop->flags().timeDependent != 0;
    if (!image)
        return 0.0f;
    const int channel = truncated(args[3]->data.f);
    if (!thePicMap)
        thePicMap = std::make_unique<IMG_TextureMap>();
    thePicMap->setMap(picTextureName(), image);
    thePicMap->setFiltering(filtered ? 0 : 1, channel == PIC_ALPHA);
    float rgba[4] = {0, 0, 0, 1};
    thePicMap->lookup(thePicMap.get(), thePicMap->getEntry(), args[1]->data.f,
                      args[2]->data.f, rgba);
    if (theLastTimeDependent)
        self->flags |= EXPR_FLAG_TIME;
    float h = 0, s = 0, v = 0;
    if (channel >= PIC_HUE && channel <= PIC_VAL)
        UTrgbToHsv(rgba[0], rgba[1], rgba[2], &h, &s, &v);
    switch (channel) {
    case PIC_RED:
    case PIC_GREEN:
    case PIC_BLUE:
    case PIC_ALPHA:
        return rgba[channel];
    case PIC_HUE:
        return h;
    case PIC_SAT:
        return s;
    case PIC_VAL:
        return v;
    case PIC_LUM:
        return 0.3f * rgba[0] + 0.59f * rgba[1] + 0.11f * rgba[2];
    default:
        return 0.0f;
    }
}

void fnPic(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ectx)
{
    result->data.f = sample(self, args, 1, ectx);
}

void fnPicni(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
             const EXPR_Context &ectx)
{
    result->data.f = sample(self, args, 0, ectx);
}

void fnRes(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ectx)
{
    result->data.f = 0.0f;
    OP_Context ctx;
    if (!findCop(args[0]->data.s, ctx, ectx))
        return;
    const int which = truncated(args[1]->data.f);
    if (which == 0)
        result->data.f = float(ctx.xres);
    else if (which == 1)
        result->data.f = float(ctx.yres);
}

const int thePicArgs[] = {EXPR_TYPE_STRING, EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT,
                          EXPR_TYPE_FLOAT};
const int theResArgs[] = {EXPR_TYPE_STRING, EXPR_TYPE_FLOAT};

EXPR_Function theFunctions[] = {
    {EXPR_FLAG_NODE, "pic", 4, EXPR_TYPE_FLOAT, thePicArgs, fnPic},
    {EXPR_FLAG_NODE, "picni", 4, EXPR_TYPE_FLOAT, thePicArgs, fnPicni},
    {EXPR_FLAG_NODE, "res", 2, EXPR_TYPE_FLOAT, theResArgs, fnRes},
    {0, nullptr, 0, 0, nullptr, nullptr}};

CH_Define theDefines[] = {
    {"D_CR", 0},   {"D_CG", 1},   {"D_CB", 2},   {"D_CA", 3},
    {"D_CHUE", 4}, {"D_CSAT", 5}, {"D_CVAL", 6}, {"D_CLUM", 7},
    {"D_XRES", 0}, {"D_YRES", 1}};

// A COP inside a COP network under the root's "comp".
bool servesImages(OP_Node *node)
{
    if (!COPcast(node))
        return false;
    OP_Node *net = node->getFamilyRoot();
    OP_Node *top = net ? net->getFamilyRoot() : nullptr;
    OP_Node *root = OPgetRootNode();
    OP_Network *rootNet = dynamic_cast<OP_Network *>(root);
    return top && rootNet && top == rootNet->findChild("comp");
}

// The image of the COP of an id at a frame of its project's rate, or, for
// a null frame, at its project's present: a lookup by name carries no time
// of its own.
IMG_Raster *cookedImage(int id, const float *frame)
{
    if (id < 0)
        return nullptr;
    COP_Node *cop = COPcast(OP_Node::lookupNode(id));
    if (!cop)
        return nullptr;
    OP_Context ctx(frame ? (*frame - 1.0f) / COPframeRate(*cop) : COPprojectTime(*cop));
    ctx.type = OP_DATA_IMAGE;
    cop->getResolution(ctx);
    if (!cop->cook(ctx))
        return nullptr;
    return static_cast<IMG_Raster *>(cop->findCachedData(ctx));
}

} // namespace

int COP_ImageProvider::findSource(const char *name)
{
    if (!name)
        return -1;
    if (name[0] == 'o' && name[1] == 'p' && name[2] == ':')
        name += 3;
    OP_Node *root = OPgetRootNode();
    OP_Node *node = root ? root->findNode(name, nullptr) : nullptr;
    return servesImages(node) ? node->getUniqueId() : -1;
}

IMG_Raster *COP_ImageProvider::getRaster(int id, float frame)
{
    return cookedImage(id, &frame);
}

IMG_Raster *COP_ImageProvider::getRaster(int id)
{
    return cookedImage(id, nullptr);
}

void COPinstallImageFunctions()
{
    // Each of these replaces what it installed before.
    EXPRaddFunctions(theFunctions);
    for (EXPR_Function *f = theFunctions; f->name; f++)
        EXPRsetFunctionCache(f->name, OPnewNodeLookupCache, OPdeleteNodeLookupCache);
    for (CH_Define &d : theDefines)
        CHaddDefine(&d);
    IMGsetRasterSource(new COP_ImageProvider());
}

int COPlastPicTimeDependent() { return theLastTimeDependent; }

void COPresetImageFunctions()
{
    thePicMap.reset();
    theLastTimeDependent = 0;
}
