/*
 * Re-times a sequence by mapping an output frame to a fractional input frame and blending the
 * input frames around it. cookMyRaster gets the input time from mapFrame and the weights from
 * kernelAt, then runs a COP_TemporalFilter, which fetches its frames through stretchFetch.
 * getEndFrame gives the stretched length, and mapFrame clamps to it, so the two must agree on what
 * the stretch means. Errors are raised globally during a cook and collected by stretchSeverity on
 * the way out.
 */
#include "cop/COP_Stretch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include "ch/CH_Manager.h"
#include "cop/COP_Sizes.h"
#include "cop/COP_TemporalFilter.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets of the stretch parameters from "filter".
enum StretchParm {
    // Added to myFilterIndex, the index of "filter", so the values must follow the order of the
    // rows in stretchTemplates.
    STRETCH_FILTER = 0,
    STRETCH_FILTERW = 1,
    STRETCH_STRETCH = 2,
    STRETCH_GAIN = 3,
    STRETCH_OFFSET = 4,
    STRETCH_STARTOPT = 5,
    STRETCH_ENDOPT = 6
};

// The input's frame cache holds at most this many images: a wider kernel
// could not keep its frames while it sums them.
const int STRETCH_MAX_WIDTH = 32767 - 2;

// The parameters of both rows of the class: the stretch operator's and
// the time filter's differ only in the name of their first folder.
PRM_Template *stretchTemplates(bool timeFilter)
{
    static PRM_Name filter("filter", "Filter type");
    static PRM_Name filterw("filterw", "Filter width");
    static PRM_Name stretch("stretch", "Stretch");
    static PRM_Name gain("gain", "Gain");
    static PRM_Name offset("offset", "Offset");
    static PRM_Name startopt("startopt", "Start options");
    static PRM_Name endopt("endopt", "End options");
    // The chosen position goes to buildKernel as it is, so the entries must stay in the order of
    // COP_StretchShape.
    static PRM_Name shapes[] = {PRM_Name("guassian", "Gaussian"),
                                PRM_Name("triangle", "Triangle"),
                                PRM_Name("box", "Box"),
                                PRM_Name("motionblur", "Motion blur"),
                                PRM_Name("futureblur", "Future blur"),
                                PRM_Name("addpast", "Add past"),
                                PRM_Name("addfuture", "Add future"),
                                PRM_Name()};
    // Shared by the start and end menus; the position is handed to the temporal filter unchanged.
    static PRM_Name ends[] = {PRM_Name("clamp", "Clamp"),
                              PRM_Name("loop", "Loop"),
                              PRM_Name("bounce", "Bounce"), PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapes);
    static PRM_ChoiceList endMenu(PRM_CHOICELIST_SINGLE, ends);
    static PRM_Default stretchFolders[2] = {PRM_Default(7, "Stretch"),
                                            PRM_Default(3, "Frame")};
    static PRM_Default filterFolders[2] = {PRM_Default(7, "Timefilter"),
                                           PRM_Default(3, "Frame")};
    static PRM_Range widthRange(PRM_RANGE_UI, 1.0f, PRM_RANGE_UI, 10.0f);
    static PRM_Range gainRange(PRM_RANGE_UI, -2.0f, PRM_RANGE_UI, 2.0f);
    static PRM_Range offsetRange(PRM_RANGE_UI, -0.5f, PRM_RANGE_UI, 0.5f);
    static PRM_Template stretchRows[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName,
                     stretchFolders),
        PRM_Template(PRM_WORD_MENU, 1, &filter, PRMzeroDefaults, &shapeMenu),
        PRM_Template(PRM_WORD_INT, 1, &filterw, PRMtwoDefaults, nullptr, &widthRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &stretch, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &gain, PRMoneDefaults, nullptr, &gainRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &offset, PRMzeroDefaults, nullptr,
                     &offsetRange),
        PRM_Template(PRM_WORD_MENU, 1, &startopt, PRMzeroDefaults, &endMenu),
        PRM_Template(PRM_WORD_MENU, 1, &endopt, PRMzeroDefaults, &endMenu),
        PRM_Template()};
    // The time filter's list: the same rows behind its own switcher.
    static std::vector<PRM_Template> filterRows = [] {
        // The copy takes in the closing empty row, and only row 0 is replaced, so a row added to
        // stretchRows reaches both operators. The folder counts of 7 above must then grow in both
        // arrays. The vector is never resized, which keeps data() valid.
        std::vector<PRM_Template> rows(std::begin(stretchRows),
                                       std::end(stretchRows));
        rows[0] = PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName,
                               filterFolders);
        return rows;
    }();
    return timeFilter ? filterRows.data() : stretchRows;
}

// The global errors must be taken over first, or those just added would be missing from the
// severity. Each exit of cookMyRaster goes through here.
int stretchSeverity(COP_Node *node)
{
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

// The image of input 0 for the request, cooked; null with a flag or
// without an input.
IMG_Raster *stretchFetch(void *user, int flag, OP_Context &ctx)
{
    // The callback that setup receives, with the node as user. The raster it returns stays in the
    // input's cache and is not the caller's to delete.
    COP_Node *node = static_cast<COP_Node *>(user);
    COP_Node *input = node ? COPcast(node->getInput(0)) : nullptr;
    if (flag || !input)
        return nullptr;
    OP_Context c(ctx); // no destination
    c.type = OP_DATA_IMAGE;
    if (!input->cook(c))
        return nullptr;
    return static_cast<IMG_Raster *>(input->findCachedData(c));
}

} // namespace

OP_TemplateChain *COP_Stretch::getTemplateChain()
{
    static OP_TemplateChain link = {stretchTemplates(false),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_TemplateChain *COP_Stretch::getTimeFilterTemplateChain()
{
    static OP_TemplateChain link = {stretchTemplates(true),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Stretch::construct(OP_Network *net, const char *name,
                                OP_OperatorType *type)
{
    return new COP_Stretch(net, name, type);
}

COP_Stretch::COP_Stretch(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : COP_Node(parent, name, type), myFilterIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myFilterIndex = pl->getParmIndex("filter");
}

// A node without the parameters behaves as if unstretched.
double COP_Stretch::stretchAt(float time)
{
    if (myFilterIndex < 0)
        return 1.0;
    return evalFloat(myFilterIndex + STRETCH_STRETCH, 0, time);
}

// Ten input frames from 1 at stretch 2 give 2 * 10 + 1 - 1 = 20 as the last frame. The stretch is
// read at time 0, so an animated one does not alter the length from frame to frame.
int COP_Stretch::getEndFrame()
{
    const int inStart = getStartFrame();
    const int inEnd = COP_Node::getEndFrame();
    // Worked in the float precision of the parameter: a stretch typed as
    // 0.9 is 0.899999976, whose product with 10 frames is 9 in float but
    // just below 9 in double, which would drop the last frame.
    const float s = float(stretchAt(0.0f));
    const float count = float(double(inEnd) - inStart + 1.0);
    const float scaled = s * count + float(inStart);
    const double end = std::trunc(double(scaled - 1.0f));
    // A stretch that is not a number keeps the input's range; one that
    // leaves no frames keeps the first.
    if (!(end == end))
        return inEnd;
    if (end < inStart)
        return inStart;
    // Converting a double beyond INT_MAX to int is undefined, hence the test before the cast.
    return end >= double(INT_MAX) ? INT_MAX : int(end);
}

// Divides the whole output frame by the stretch: at stretch 2, frame 15 becomes 7.5, halfway
// between input frames 7 and 8. Frame 1 becomes 0.5, which may lie before the input's start; such
// frames are left to the filter and its start and end modes.
float COP_Stretch::mapFrame(float frame)
{
    // Frame 1 is time 0. The frame is used before rounding and clamping, so an animated stretch is
    // read at the time asked for.
    const double s = stretchAt((frame - 1.0f) / COPframeRate(*this));
    double g = std::floor(double(frame));
    g = std::max(g, double(getStartFrame()));
    // Avoids a division by zero and gives the clamped frame unscaled.
    g = std::min(g, double(getEndFrame()));
    if (s == 0.0 || !std::isfinite(s))
        return float(g);
    // A stretch near 0 maps far past any frame an integer can name.
    const double limit = 1073741824.0;
    return float(std::max(-limit, std::min(limit, g / s)));
}

int COP_Stretch::getFilterWidth(float time)
{
    if (myFilterIndex < 0)
        return 1;
    // The sign is ignored and 0 counts as 1, so the width is at least 1. A long long is needed
    // because the magnitude of INT_MIN does not fit an int.
    long long n = evalInt(myFilterIndex + STRETCH_FILTERW, 0, time);
    if (n < 0)
        n = -n;
    if (n == 0)
        n = 1;
    return int(std::min<long long>(n, INT_MAX));
}

// Weights are laid out around the centre, with x from (1 - n) / 2 to (n - 1) / 2, then normalised.
// A Gaussian of 3 has x = -1, 0, 1 and raw weights 0.5, 1, 0.5, which become 0.25, 0.5, 0.25 at
// gain 1 and offset 0.
std::vector<float> COP_Stretch::buildKernel(int n, int shape, float gain,
                                            float offset)
{
    std::vector<float> w(size_t(std::max(n, 1)));
    n = int(w.size());
    // Zero or negative, which is what makes the exponent of gauss fall away from the centre. A
    // single weight has sigma 0 and takes the divisor 1 instead.
    const float sigma = float(1 - n) / 2.0f;
    const float divisor = sigma == 0.0f ? 1.0f : sigma;
    const int h = (n + 1) / 2;
    for (int i = 0; i < n; i++) {
        const float x = float(1 - n) / 2.0f + float(i);
        const float gauss = std::pow(2.0f, x * x / divisor);
        float v = 0.0f;
        switch (shape) {
        case COP_STRETCH_TRIANGLE:
            // Rises to 1 in the middle, with two equal peaks for an even width: n = 4 has h = 2
            // and gives 0.5, 1, 1, 0.5.
            v = float(std::min(i + 1, n - i)) / float(h);
            break;
        case COP_STRETCH_BOX:
            v = 1.0f;
            break;
        case COP_STRETCH_MOTIONBLUR:
            // The one-sided shapes keep the centre weight when n is odd. For n = 3 this gives 0.5,
            // 1, 0, normalised to 1/3, 2/3, 0.
            v = x <= 0 ? gauss : 0.0f;
            break;
        case COP_STRETCH_FUTUREBLUR:
            v = x >= 0 ? gauss : 0.0f;
            break;
        case COP_STRETCH_ADDPAST:
            v = x <= 0 ? 1.0f : 0.0f;
            break;
        case COP_STRETCH_ADDFUTURE:
            v = x >= 0 ? 1.0f : 0.0f;
            break;
        default:
            v = gauss;
            break;
        }
        w[size_t(i)] = v;
    }
    float sum = 0.0f;
    for (float v : w)
        sum += v;
    if (sum == 0.0f)
        sum = 1.0f;
    // The offset is added after normalising, so the weights sum to gain + n * offset: 3 weights at
    // gain 1 and offset 0.1 sum to 1.3.
    for (float &v : w)
        v = gain * v / sum + offset;
    return w;
}

int COP_Stretch::kernelAt(float time, std::vector<float> &weights)
{
    // Width and budget are both tested before buildKernel allocates anything; on refusal weights
    // is left untouched.
    const int n = getFilterWidth(time);
    // The kernel, the filter's table of frames and the input's frame cache
    // grow with the width.
    if (n > STRETCH_MAX_WIDTH) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return 0;
    }
    if (!COPcheckTableBudget(this, double(n) * 64.0))
        return 0;
    const int shape = myFilterIndex >= 0
                          ? evalInt(myFilterIndex + STRETCH_FILTER, 0, time)
                          : 0;
    const float gain =
        myFilterIndex >= 0 ? evalFloat(myFilterIndex + STRETCH_GAIN, 0, time)
                           : 1.0f;
    const float offset =
        myFilterIndex >= 0
            ? evalFloat(myFilterIndex + STRETCH_OFFSET, 0, time)
            : 0.0f;
    weights = buildKernel(n, shape, gain, offset);
    return 1;
}

const float *COP_Stretch::getFilterKernel(float time)
{
    std::vector<float> w;
    if (!kernelAt(time, w))
        return nullptr;
    // The vector ends with this call, so the weights move to an array that the caller can keep.
    float *out = new float[w.size()];
    std::copy(w.begin(), w.end(), out);
    return out;
}

int COP_Stretch::cookMyRaster(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input || myFilterIndex < 0)
        return stretchSeverity(this);
    // Copying a request drops its destination raster, as stretchFetch relies on; copyDataFrom
    // brings it back so that the filter can write into the caller's raster.
    OP_Context req(ctx);
    req.copyDataFrom(ctx);
    const float fps = COPframeRate(*this);
    // At 24 frames a second, output frame 15 at stretch 2 maps to 7.5, which is 6.5 / 24 seconds.
    req.time = (mapFrame(ctx.getFloatFrame()) - 1.0f) / fps;

    std::vector<float> kernel;
    // The kernel is read at the output time, while the start and end options below use the mapped
    // input time.
    if (!kernelAt(ctx.time, kernel))
        return stretchSeverity(this);
    const int n = int(kernel.size());
    // The kernel's frames stay cached while they are summed.
    input->ensureCacheSize(n + 2);
    int start = 1, end = 1;
    input->getFrameRange(start, end);
    const int startMode = evalInt(myFilterIndex + STRETCH_STARTOPT, 0, req.time);
    const int endMode = evalInt(myFilterIndex + STRETCH_ENDOPT, 0, req.time);

    COP_TemporalFilter filter;
    filter.setup(stretchFetch, this, start, end, startMode, endMode,
                 kernel.data(), n);
    // A filter stopped by the user or by the cook's budget is reported by
    // the cook as such, not as a lack of memory.
    const UT_StopTracker stops(ctx.interrupt);
    IMG_Raster *result = filter.filter(req);
    // Has to come before the next test, which would report a null result as a memory error.
    if (!result && !filter.hasFailed() && stops.stopped())
        return stretchSeverity(this);
    if (!result || filter.hasFailed()) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        // A failed filter may still return a raster. It is freed here unless it is the caller's
        // own.
        if (result && result != ctx.data)
            deleteRaster(result);
        return stretchSeverity(this);
    }
    if (input->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    // With a destination the image is already in the caller's raster, so null is stored; otherwise
    // the new raster is handed over.
    storeCookedRaster(ctx.data ? nullptr : result, ctx);
    return stretchSeverity(this);
}
