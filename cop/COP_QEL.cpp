/*
 * Cooks an image by running a QEL program over it in tiles. COP_QEL::cookMyRaster evaluates the
 * program text and passes it to cookProgram, which cooks the inputs and supplies a raster; execute
 * then loads the program if needed and has COPrunQELProgram run it. Messages raised in between
 * gather in the state from COPqelState, and execute posts them as errors or warnings once the run
 * is over. A raster made here is stored only if the run finished without an error. The loaded
 * program, its mask and the input variables stay with the node between cooks.
 */
#include "cop/COP_QEL.h"

#include "cop/COP_Generator.h"
#include "cop/COP_QELInputs.h"
#include "img/IMG_Raster.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "op/OP_ParmTrust.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_ProgramTrust.h"
#include "qel/QEL_Types.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

#include <algorithm>
#include <vector>

namespace {

// Offsets of the parameters from "function", in template order.
enum QelParm { QP_FUNCTION = 0, QP_RELOAD = 1, QP_SIZE = 2, QP_STARTFRAME = 3, QP_LENGTH = 4 };

// The most words a program text splits into (the program name included).
constexpr int kMaxWords = 4095;

const char *const theDefaultProgram = "constant rgb 1 0 0";
const char *const theEmptyProgram = "constant color 1 0 0";

// The exported colour: one list for the whole process, so that compiled
// codes made for it are shared.
const char *const *colorExports()
{
    static const char *const names[] = {"R", "G", "B", "A", nullptr};
    return names;
}

void collect(std::string &into, const char *title, const char *text)
{
    // The title goes in only once, so errors a and b give "QEL Error:", a and b on three lines. It
    // also makes the string non-empty for a null message, which matters because loadProgram and
    // execute detect failure by testing for emptiness.
    if (into.empty())
        into = title;
    into += '\n';
    into += text ? text : "";
}

void collectError(const char *text) { collect(COPqelState().errors, "QEL Error:", text); }
void collectWarning(const char *text) { collect(COPqelState().warnings, "QEL Warning:", text); }

int severityOf(COP_Node *node)
{
    // Errors posted with UTaddError count towards the node's severity only after this step, so
    // callers can test the result right after posting one.
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

void followNode(COP_Node *node, OP_Context &ctx)
{
    // The flag is cleared as well as set, so anything a caller put in ctx.flags alone is
    // overwritten by the node's own flag.
    if (node->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    else
        ctx.flags &= ~OP_CONTEXT_TIMEDEP;
}

// Input 0 laid out as the tile loader reads it: the output's size. An input
// of another size is sampled at the nearest pixel (clamped) into scratch.
const IMG_Raster *asOutputSize(const IMG_Raster *in, int w, int h,
                               std::unique_ptr<IMG_Raster> &scratch)
{
    if (!in || (in->getXres() == w && in->getYres() == h))
        return in;
    // An empty input would make the clamp below yield index -1, so it is treated as no input.
    if (in->getXres() <= 0 || in->getYres() <= 0)
        return nullptr;
    const int deep = in->getDepth() == 1 ? 1 : 0;
    scratch.reset(COP_Node::newBlankRaster((short)w, (short)h, deep));
    if (!scratch)
        return nullptr;
    for (int y = 0; y < h; y++) {
        // Positions are clamped, not scaled: for an input 100 wide and an output 120 wide, columns
        // 100 to 119 repeat column 99, and a larger input is cut off at the output's edge.
        const int sy = std::min(y, in->getYres() - 1);
        for (int x = 0; x < w; x++) {
            const int sx = std::min(x, in->getXres() - 1);
            if (deep)
                scratch->getRaster16()[size_t(y) * w + x] =
                    in->getRaster16()[size_t(sy) * in->getXres() + sx];
            else
                scratch->getRaster()[size_t(y) * w + x] =
                    in->getRaster()[size_t(sy) * in->getXres() + sx];
        }
    }
    // The result belongs to scratch, or to the caller when the size already matched, so scratch
    // must live as long as the result is read.
    return scratch.get();
}

int reloadCallback(void *data, int, float)
{
    if (auto *node = dynamic_cast<COP_QEL *>(static_cast<OP_Node *>(data)))
        node->reloadFunctions();
    return 1;
}

PRM_Template *qelTemplates()
{
    static PRM_Name function("function", "QEL Function");
    static PRM_Name reload("reload", "Re-load QEL Functions");
    static PRM_Name size("size", "Width and Height");
    static PRM_Name startframe("startframe", "Start frame");
    static PRM_Name length("length", "Length");
    static PRM_Default folders[2] = {PRM_Default(5, "QEL expression"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default program(0, theDefaultProgram);
    static PRM_Range lengthRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 300);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_SCRIPT, 1, &function, &program),
        PRM_Template(PRM_WORD_BUTTON, 1, &reload, nullptr, nullptr, nullptr, reloadCallback),
        PRM_Template(PRM_WORD_INT, 2, &size, PRMhundredDefaults),
        PRM_Template(PRM_WORD_INT, 1, &startframe, PRMoneDefaults),
        PRM_Template(PRM_WORD_INT, 1, &length, PRMoneDefaults, nullptr, &lengthRange),
        PRM_Template()};
    return t;
}

} // namespace

int COPrunQELProgram(QEL_Instance &program, QEL_Mask &mask, COP_QELInputs &inputs,
                     IMG_Raster *out, const IMG_Raster *const in[4], UT_Interrupt *interrupt,
                     std::vector<std::pair<int, int>> *tiles)
{
    if (!out || !out->getPixels() || !program.getData())
        return 1;
    const int w = out->getXres(), h = out->getYres();
    const int deep = out->getDepth() == 1 ? 1 : 0;
    std::unique_ptr<IMG_Raster> resized;
    const IMG_Raster *first = asOutputSize(in[0], w, h, resized);
    inputs.setup(w, h, first, in[1], in[2], in[3]);
    QEL_RunData *previous = program.getRunData();
    program.setRunData(&inputs);
    // The runs are charged to the budget of the cook that polls interrupt.
    program.setFrameBudget(UTcookingBudget(interrupt));
    QEL_DataSegment *seg = program.getData();
    int finished = 1;
    // If opStart refuses, no tile runs and the result is unfinished; with no interrupt at all the
    // tiles run without polling. opEnd below is called only after a successful opStart.
    const bool polling = interrupt && interrupt->opStart("Executing QEL");
    if (interrupt && !polling)
        finished = 0;
    for (int y = 0; finished && y < h; y += COP_QEL_TILE) {
        for (int x = 0; x < w; x += COP_QEL_TILE) {
            if (polling && interrupt->opInterrupt()) {
                finished = 0;
                break;
            }
            // The last column and row of tiles shrink to what is left: with a tile of 16, a width
            // of 40 would give 16, 16 and 8.
            const int tw = std::min(COP_QEL_TILE, w - x);
            const int th = std::min(COP_QEL_TILE, h - y);
            if (tiles)
                tiles->emplace_back(tw, th);
            mask.setCount(tw * th);
            mask.clear();
            // The raster pixels between the end of one tile row and the start of the next: 84 for
            // a tile 16 wide in an image 100 wide.
            const int skip = w - tw;
            if (first && first->getDepth() != 1 && first->getRaster())
                inputs.loadTile8(first->getRaster(), x, y, tw, th, skip);
            else if (first && first->getDepth() == 1 && first->getRaster16())
                inputs.loadTile16(first->getRaster16(), x, y, tw, th, skip);
            else
                inputs.loadTile8(nullptr, x, y, tw, th, skip);
            // The outputs are allocated before the variable pointers are set, and must be copied
            // to the raster before freeOutputs releases them. A stopped program goes through the
            // same steps, so beginRun and endRun stay paired.
            seg->beginRun(true);
            seg->allocOutputs();
            inputs.setVariablePointers(&program);
            const int ran = program.execute(mask);
            if (deep)
                inputs.storeTile16(out->getRaster16(), x, y, tw, th, skip);
            else
                inputs.storeTile8(out->getRaster(), x, y, tw, th, skip);
            seg->freeOutputs();
            seg->endRun(true);
            if (!ran) {
                // A run stopped by the run time (budget, broken code): the
                // remaining tiles are not computed.
                finished = 0;
                break;
            }
        }
    }
    if (polling)
        interrupt->opEnd();
    // The instance outlives this call: its run data goes back to what it was, and the budget,
    // which belongs to this cook, is dropped.
    program.setRunData(previous);
    program.setFrameBudget(nullptr);
    return finished;
}

// Base --------------------------------------------------------------------------

COP_QELBase::COP_QELBase(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_Node(parent, name, type)
{
    // The varying size, the mask and the load in loadProgram share this constant and must agree,
    // since each tile sets its count on this one mask.
    QELsetVaryingSize(COP_QEL_RUN_SIZE);
    myMask.reset(QELnewMask(COP_QEL_RUN_SIZE));
    myInputs = std::make_unique<COP_QELInputs>();
}

COP_QELBase::~COP_QELBase() = default;

void COP_QELBase::computeResolution(OP_Context &ctx)
{
    COP_Node *in = copInput(0);
    ctx.deep = (int16_t)getRasterDepth();
    if (!in) {
        ctx.xres = COPsizeFromParm(float(getOwnXRes()));
        ctx.yres = COPsizeFromParm(float(getOwnYRes()));
        return;
    }
    // A set guard means the input is already resolving its size further up the call chain, as in a
    // loop of nodes; the base answer is used instead of asking it again.
    if (in->getResolutionGuard())
        return COP_Node::computeResolution(ctx);
    // The answer at a time holds until the next change; the inputs below
    // are asked from the far end first.
    if (resolutionFromMemo(ctx))
        return;
    resolveInputsBelow(ctx);
    OP_Context c(ctx);
    in->setResolutionGuard(1);
    in->computeResolution(c);
    in->setResolutionGuard(0);
    ctx.xres = c.xres;
    ctx.yres = c.yres;
    rememberResolution(ctx);
}

int COP_QELBase::getStartFrame()
{
    if (copInput(0))
        return COP_Node::getStartFrame();
    return getOwnStartFrame();
}

int COP_QELBase::getEndFrame()
{
    if (copInput(0))
        return COP_Node::getEndFrame();
    // The start frame plus the length less one, as every generator counts
    // it: a length of 0 ends one frame before the start (requests are
    // still clamped onto the start frame).
    return COPendFrame(getOwnStartFrame(), float(getOwnLength()));
}

void COP_QELBase::loadProgram(const char *text)
{
    // Read with the data access of the cook that runs the program; a
    // program loaded for another access or text origin is loaded again.
    // The request's own access is read in place: copying a synth's scratch
    // folder path would cost a heap call every warm cook.
    const OP_Context *cook = getCookContext();
    VFS_Access commands;
    if (!cook || !cook->access)
        commands = OP_Context().dataAccess();
    const VFS_Access &caller = cook && cook->access ? *cook->access : commands;
    // The unloaded flag lets a reload take effect though the text, access and origin are
    // unchanged.
    if (myProgram && !(myProgram->getFlags() & QEL_INST_UNLOADED) && myLastText == text &&
        caller == myLoadAccess && myTextUntrusted == myLoadUntrusted)
        return;
    // These are recorded before the load succeeds, but the test above also needs myProgram, so a
    // text that failed is tried again at the next run.
    myLastText = text;
    myLoadAccess = caller;
    myLoadUntrusted = myTextUntrusted;
    myLoads++;
    QEL_Context *ctx = COPgetQELContext();
    UT_String words(text, 1);
    // parseArgs gets one slot more than kMaxWords, and a negative count means too many words. The
    // 4095 in the message is written out, so it must be changed along with the constant.
    std::vector<char *> argv(kMaxWords + 1);
    const int argc = words.parseArgs(argv.data(), kMaxWords + 1);
    QEL_Instance *loaded = nullptr;
    if (argc < 0) {
        QELerror(QEL_ERR_ARGUMENTS, "Too many words in the program text (at most %s)", "4095");
    } else if (argc > 0) {
        QEL_ProgramTrustScope trust("Cop", argv[0], myTextUntrusted, caller);
        if (!trust.refusal().empty())
            QELerror(QEL_ERR_PATH, "%s", trust.refusal().c_str());
        else
            loaded = ctx->loadProgram(argc, argv.data(), nullptr, colorExports(), COP_QEL_RUN_SIZE,
                                      &trust.access());
    } else {
        QELerror(QEL_ERR_PATH, "Unable to load %s", "");
    }
    // The previous program goes even when the load failed, so it is not run for a new text. Any
    // collected error also discards a program that did load; this relies on execute having emptied
    // the error list first.
    myProgram.reset(loaded);
    if (!COPqelState().errors.empty())
        myProgram.reset();
    if (myProgram)
        myInputs->bindProgram(myProgram.get());
}

int COP_QELBase::execute(const char *text, IMG_Raster *out, const IMG_Raster *in0,
                         const IMG_Raster *in1, const IMG_Raster *in2, const IMG_Raster *in3,
                         UT_Interrupt *interrupt)
{
    // The collecting handlers cover both load and run, and the earlier ones are put back before
    // the result is posted, so a return added in between would leave them installed.
    QEL_MessageHandler savedError = QELgetErrorHandler();
    QEL_MessageHandler savedWarning = QELgetWarningHandler();
    QELsetErrorHandler(collectError);
    QELsetWarningHandler(collectWarning);
    COP_QELState &col = COPqelState();
    col.errors.clear();
    col.warnings.clear();

    if (!text || !*text) {
        text = theEmptyProgram;
        UTaddWarning("UT", 1, "Invalid shader specified");
    }
    loadProgram(text);

    int finished = 1;
    myTiles.clear();
    if (!myProgram) {
        // The image is cleared and finished stays 1; it is the posted error that makes cookProgram
        // reject the result.
        COP_Node::clearRaster(out);
    } else {
        const IMG_Raster *const in[4] = {in0, in1, in2, in3};
        finished = COPrunQELProgram(*myProgram, *myMask, *myInputs, out, in, interrupt, &myTiles);
    }

    QELsetErrorHandler(savedError);
    QELsetWarningHandler(savedWarning);
    if (!col.errors.empty())
        UTaddError("Common", UT_ERR_TEXT, col.errors.c_str());
    else if (!col.warnings.empty())
        UTaddWarning("Common", UT_ERR_TEXT, col.warnings.c_str());
    return finished;
}

int COP_QELBase::cookProgram(OP_Context &ctx, const char *text)
{
    // The rows outside the band are added to get the whole image: a band of 100 rows with 50 below
    // and 330 above makes full 480.
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    const int full = ctx.yres + below + above;
    const int deep = ctx.deep != 0 ? 1 : 0;
    UT_Interrupt *interrupt = ctx.interrupt;

    // The request each input is cooked for: the whole image at the mapped
    // frame.
    OP_Context ic(ctx);
    ic.time = COPtime(COPframeOf(mapFrame(float(COPframe(ctx.time)))));
    ic.yres = (int16_t)full;
    COPsetBand(ic, 0, 0);
    ic.type = OP_DATA_IMAGE;

    const IMG_Raster *in[4] = {nullptr, nullptr, nullptr, nullptr};
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);

    if (below == 0 && above == 0) {
        // An unwired or failed input stays null, and the program still runs unless an error has
        // reached this node.
        for (int i = 0; i < 4 && i < nInputs(); i++) {
            COP_Node *input = copInput(i);
            if (!input || !input->cook(ic))
                continue;
            in[i] = static_cast<const IMG_Raster *>(input->findCachedData(ic));
            if (input->flags().timeDependent) {
                // Both flags are set because followNode later rebuilds the context's flag from the
                // node's.
                ctx.flags |= OP_CONTEXT_TIMEDEP;
                myFlags.timeDependent = 1;
            }
        }
        IMG_Raster *out = dest;
        if (!out)
            out = newBlankRaster(ctx.xres, ctx.yres, deep);
        if (!out) {
            UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
            return severityOf(this);
        }
        if (dest)
            out->setDepth(deep);
        int finished = 0;
        if (severityOf(this) < UT_SEVERITY_ERROR)
            finished = execute(text, out, in[0], in[1], in[2], in[3], interrupt);
        if (severityOf(this) < UT_SEVERITY_ERROR && finished) {
            followNode(this, ctx);
            storeCookedRaster(dest ? nullptr : out, ctx);
        } else if (!dest) {
            // An interrupted or failed image is never kept as the cook of
            // its request: a cached image counts as finished, so later
            // cooks of the frame would show its uncomputed tiles for good.
            deleteRaster(out);
        }
        return severityOf(this);
    }

    // For a band the program still runs over the whole image; that image is stored too, and the
    // band is then cut out of it.
    IMG_Raster *image = newBlankRaster(ctx.xres, (short)full, deep);
    if (!image) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return severityOf(this);
    }
    for (int i = 0; i < 4 && i < nInputs(); i++) {
        COP_Node *input = copInput(i);
        if (!input)
            continue;
        input->assembleFullImage(ic, float(ctx.yres) / float(full));
        in[i] = static_cast<const IMG_Raster *>(input->findCachedData(ic));
        if (input->flags().timeDependent) {
            ctx.flags |= OP_CONTEXT_TIMEDEP;
            myFlags.timeDependent = 1;
        }
    }
    int finished = 0;
    if (severityOf(this) < UT_SEVERITY_ERROR)
        finished = execute(text, image, in[0], in[1], in[2], in[3], interrupt);
    if (severityOf(this) >= UT_SEVERITY_ERROR || !finished) {
        deleteRaster(image);
        return severityOf(this);
    }
    OP_Context fullReq(ic);
    fullReq.deep = ctx.deep;
    // ic carries the mapped frame of the inputs; the result must be filed under the frame this
    // node was asked for, or a later request could find the wrong image.
    fullReq.time = COPtime(COPframe(ctx.time));
    fullReq.xres = image->getXres();
    fullReq.yres = image->getYres();
    // The whole image and the band can both be stored for one request, hence room for two.
    ensureCacheSize(2);
    followNode(this, fullReq);
    storeCookedRaster(image, fullReq);
    IMG_Raster *band = cutImage(fullReq, image, dest, below, above, 0);
    if (!band) {
        UTaddError("COP", COP_ERR_INPUT_COOK, "One of the inputs");
        return severityOf(this);
    }
    if (!dest) {
        band->setBand(below, above);
        followNode(this, ctx);
        storeCookedRaster(band, ctx);
    }
    return severityOf(this);
}

// The qel operator ---------------------------------------------------------------

OP_TemplateChain *COP_QEL::getTemplateChain()
{
    static OP_TemplateChain link = {qelTemplates(), COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_QEL::construct(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new COP_QEL(net, name, type);
}

COP_QEL::COP_QEL(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_QELBase(parent, name, type), myFunctionIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myFunctionIndex = pl->getParmIndex("function");
    const int frames = COPglobalRangeLength(*this);
    // A new node covers the global range when that has at least two frames; otherwise length keeps
    // its default of 1.
    if (myFunctionIndex >= 0 && frames >= 2)
        setInt(myFunctionIndex + QP_LENGTH, frames, 0, 0.0f);
}

int COP_QEL::getOwnXRes()
{
    return myFunctionIndex < 0 ? 100 : COPsizeFromParm(evalFloat(myFunctionIndex + QP_SIZE, 0, 0.0f));
}

int COP_QEL::getOwnYRes()
{
    return myFunctionIndex < 0 ? 100 : COPsizeFromParm(evalFloat(myFunctionIndex + QP_SIZE, 1, 0.0f));
}

// startframe and length are integer parameters: an expression's value is
// read as the nearest integer (halves up), as the panel shows it; frames
// keep to -2147483647 .. 2147483647.
int COP_QEL::getOwnStartFrame()
{
    return myFunctionIndex < 0 ? 1 : std::max(evalInt(myFunctionIndex + QP_STARTFRAME, 0, 0.0f), -2147483647);
}

int COP_QEL::getOwnLength()
{
    return myFunctionIndex < 0 ? 1 : std::max(evalInt(myFunctionIndex + QP_LENGTH, 0, 0.0f), -2147483647);
}

int COP_QEL::cookMyRaster(OP_Context &ctx)
{
    UT_String text;
    if (myFunctionIndex >= 0) {
        evalString(text, myFunctionIndex + QP_FUNCTION, 0, ctx.time, 1);
        // Must come before cookProgram, because loadProgram compares the mark with that of the
        // last load and passes it on to the trust scope.
        setTextUntrusted(OPisUntrustedText(*this, myFunctionIndex + QP_FUNCTION));
        if (PRM_ParmList *pl = getParmList())
            if (pl->isTimeDependent())
                myFlags.timeDependent = 1;
    }
    // An empty text is passed on, not refused: execute swaps in theEmptyProgram and posts a
    // warning.
    return cookProgram(ctx, text.buffer() ? text.buffer() : "");
}

void COP_QEL::reloadFunctions()
{
    // The call names no node: it drops the context that loadProgram gets from COPgetQELContext,
    // not just this node's program, so other nodes may have to load again too.
    COPdeleteQELContext();
    // The node's data is stale, not one of its parameters: it and its
    // dependents cook again, and the next run loads the program anew.
    opChanged(OP_INPUT_REFERENCE, -1);
}
