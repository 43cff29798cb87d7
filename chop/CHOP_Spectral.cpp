/*
 * Carries the chunk arithmetic, control channel reads, filter state and slice loop that spectral
 * operators share. A slice cook starts with CHOPspectralSliceInput(), which cooks the inputs and
 * decides whether there is work, and goes on to CHOPspectralSlice(), which resamples the input
 * channel by channel and calls the operator's stage. The CHOP_FilterState handed to that stage
 * carries the filters and the optional echo from one slice to the next.
 */
#include "chop/CHOP_Spectral.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Echo.h"
#include "clip/CL_FFTFilter.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Endian.h"

PRM_ChoiceList &CHOPchunkMenu()
{
    static PRM_Name items[] = {PRM_Name("64", "64"),       PRM_Name("128", "128"),
                               PRM_Name("256", "256"),     PRM_Name("512", "512"),
                               PRM_Name("1024", "1024"),   PRM_Name("2048", "2048"),
                               PRM_Name("4096", "4096"),   PRM_Name("8192", "8192"),
                               PRM_Name("16384", "16384"), PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

int CHOPchunkSize(int item) { return 64 << std::min(8, std::max(0, item)); }

int CHOPchunkHistory(int n, float overlap)
{
    // With n = 64 and an overlap of 0.5 the floor is 32; the cap cuts it to 31, which leaves a
    // step of 64 - 62 = 2. A NaN, infinite or negative overlap gives no history.
    const double h = std::isfinite(overlap) ? std::floor(double(n) * overlap) : 0.0;
    return (int)std::max(0.0, std::min(h, double((n - 1) / 2)));
}

int CHOPsliceChunkNumber(int a, int n, int h)
{
    const int step = std::max(1, n - 2 * h);
    // Integer division truncates toward 0, so a negative index is negated and rounded up to get a
    // true floor. With a step of 32, -1 gives -((1 + 31) / 32) = -1 and -33 gives -2.
    return a >= 0 ? a / step : -((-a + step - 1) / step);
}

const CL_Track *CHOPfindControlTrack(const CL_Clip *clip, const char *name)
{
    for (int i = 0; clip && i < clip->getNumTracks(); i++)
        if (!strcasecmp(clip->getTrack(i)->getName(), name))
            return clip->getTrack(i);
    return nullptr;
}

int CHOPabsoluteSample(const CL_Clip &clip, int offset)
{
    const double at = std::round(double(clip.getStart())) + offset;
    return (int)std::max(-2e9, std::min(2e9, std::isfinite(at) ? at : 0.0));
}

double CHOPcontrolValueIndex(const CL_Track &track, double index, double rate)
{
    const CL_Clip *c = track.getClip();
    if (!c || !(rate > 0))
        return 0;
    // Index 100 at rate 50 is 2 seconds; a control clip at rate 30 that starts at 10 is then read
    // at 2 * 30 - 10 = 50.
    const double at = index / rate * c->getRate() - c->getStart();
    return std::isfinite(at) ? std::max(-1e9, std::min(1e9, at)) : 0.0;
}

float CHOPcontrolValue(const CL_Track &track, double index, double rate)
{
    return track.evaluateSingle(float(CHOPcontrolValueIndex(track, index, rate)));
}

bool CHOPpeekFilterSize(std::istream &is, int binary, long long &size)
{
    const std::streampos at = is.tellg();
    if (at < 0)
        return false;
    bool ok;
    if (binary) {
        int32_t v = 0;
        ok = (bool)UTread(is, &v, 1);
        size = v;
    } else {
        ok = (bool)(is >> size);
    }
    // A failed read sets the fail bit, and seekg() does not move while it is set, so the flags are
    // cleared before the position is put back.
    is.clear();
    is.seekg(at);
    return ok;
}

CHOP_FilterState::CHOP_FilterState(const char *name, const char *owner, int filters,
                                       int echo, int n, int history)
    : CHOP_State(name, -1), myOwner(owner), myFilterCount(std::min(2, std::max(1, filters)))
{
    for (int i = 0; i < myFilterCount; i++)
        myFilters[i] = std::make_unique<CL_FFTFilter>(n, history);
    if (echo)
        myEcho = std::make_unique<CL_Echo>(2, 1);
}

CHOP_FilterState::~CHOP_FilterState() = default;

void CHOP_FilterState::reset(float value)
{
    for (int i = 0; i < myFilterCount; i++)
        myFilters[i]->reset(value);
    if (myEcho)
        myEcho->reset(0.0f);
}

CL_FFTFilter &CHOP_FilterState::filter(int i, int n, int history)
{
    std::unique_ptr<CL_FFTFilter> &f = myFilters[std::min(1, std::max(0, i))];
    // The size is compared on every call because load() can install a filter of another size than
    // the chunk in use. A replacement ends the life of the old object, so a reference from an
    // earlier call must not be kept.
    if (!f || f->getSize() != n || f->getTransformSize() != n)
        f = std::make_unique<CL_FFTFilter>(n, history);
    f->setHistory(history);
    return *f;
}

int CHOP_FilterState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << myOwner << ": Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    // Filters and echo are read into locals and moved into the members only after the last read
    // succeeds, so a failure half way leaves the present processors in place.
    std::unique_ptr<CL_FFTFilter> filters[2];
    for (int i = 0; i < myFilterCount; i++) {
        // A chunk filter is never larger than the largest chunk: a bigger
        // saved size is a corrupt entry, not a transform to build.
        long long size = 0;
        if (!CHOPpeekFilterSize(is, binary, size) || size < 1 || size > CHOP_CHUNK_MAX)
            return 0;
        filters[i] = std::make_unique<CL_FFTFilter>(1, 0);
        if (!filters[i]->load(is, binary))
            return 0;
    }
    std::unique_ptr<CL_Echo> echo;
    if (myEcho) {
        long long size = 0;
        if (!CHOPpeekFilterSize(is, binary, size) || size < 1 || size > CHOP_SAMPLE_BUDGET ||
            !UT_MemoryBudget::allows(double(size) * 2 * sizeof(float)))
            return 0;
        echo = std::make_unique<CL_Echo>(2, 1);
        if (!echo->load(is, binary))
            return 0;
    }
    for (int i = 0; i < myFilterCount; i++)
        myFilters[i] = std::move(filters[i]);
    if (myEcho)
        myEcho = std::move(echo);
    return 1;
}

void CHOPspectralSlice(CHOP_TimeSlice &node, const CL_Clip &in, int start, int end,
                       std::vector<float> &buffer, const CHOP_SpectralStage &stage)
{
    CL_Clip &clip = *node.getClip();
    const int m = end - start + 1;
    if (m < 1)
        return;
    buffer.resize((size_t)m);
    const double outStart = clip.getStart();
    for (int c = 0; c < clip.getNumTracks(); c++) {
        CL_Track &out = *clip.getTrack(c);
        const CL_Track *src = in.getTrack(out.getName());
        if (!src)
            continue;
        in.evaluate(*src, float(outStart + start), float(outStart + end), buffer.data(), m);
        if (!node.isTrackScoped(&out)) {
            std::copy(buffer.begin(), buffer.end(), &out(start));
            continue;
        }
        auto *state = dynamic_cast<CHOP_FilterState *>(node.findState(out.getName()));
        // A missing state is created and looked up once more. If it is still absent or of another
        // class, the channel is skipped and its output samples are not written.
        if (!state) {
            node.createMissingStates();
            state = dynamic_cast<CHOP_FilterState *>(node.findState(out.getName()));
            if (!state)
                continue;
        }
        stage(c, *state, buffer.data(), &out(start), m);
    }
}

const CL_Clip *CHOPspectralSliceInput(CHOP_TimeSlice &node, OP_Context &ctx, int start,
                                      int end)
{
    const CL_Clip *in = node.getInputClip(0, ctx);
    if (!in) {
        UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_ZERO_RATE);
        return nullptr;
    }
    node.stealGlobalErrors();
    if (node.getErrorManager().getSeverity() >= UT_SEVERITY_ERROR || start > end)
        return nullptr;
    // The control clip is cooked here but not returned; an error or an empty slice has already
    // left above, so neither cooks it.
    if (node.getInput(1))
        node.getInputClip(1, ctx);
    return in;
}

const CH_LocalVariable *CHOPchunkFilterVariables()
{
    static const CH_LocalVariable v[] = {{"N", CHOP_CHUNK_V_N, 0},
                                         {"I", CHOP_CHUNK_V_I, 0},
                                         {"C", CHOP_CHUNK_V_C, 0},
                                         {"NC", CHOP_CHUNK_V_NC, 0},
                                         {nullptr, 0, 0}};
    return v;
}
