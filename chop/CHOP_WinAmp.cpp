#include "chop/CHOP_WinAmp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

enum WinAmpParm {
    WA_LAUDIO = 0, WA_RAUDIO, WA_LSPECTRUM, WA_RSPECTRUM, WA_RATE, WA_LEFT, WA_RIGHT, WA_DEFVAL
};
static_assert(WA_DEFVAL == 7, "the channel page follows the four names");

// Where each output channel's bytes start in the block, whether they are
// signed waveform bytes, and the channel count it needs.
struct WinAmpChannel {
    int offset;
    bool wave;
    int needs;
};
const WinAmpChannel theChannels[4] = {
    {1 + 2 * CHOP_WinAmp::SAMPLES, true, 1},
    {1 + 3 * CHOP_WinAmp::SAMPLES, true, 2},
    {1, false, 1},
    {1 + CHOP_WinAmp::SAMPLES, false, 2},
};

} // namespace

PRM_Template *CHOPgetWinAmpTemplates()
{
    static PRM_Name laudio("laudio", "Left Audio");
    static PRM_Name raudio("raudio", "Right Audio");
    static PRM_Name lspectrum("lspectrum", "Left Spectrum");
    static PRM_Name rspectrum("rspectrum", "Right Spectrum");
    static PRM_Default dl(0, "laudio"), dr(0, "raudio"), dls(0, "lspectrum"),
        drs(0, "rspectrum");
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own;
        own.emplace_back(PRM_WORD_STRING, 1, &laudio, &dl);
        own.emplace_back(PRM_WORD_STRING, 1, &raudio, &dr);
        own.emplace_back(PRM_WORD_STRING, 1, &lspectrum, &dls);
        own.emplace_back(PRM_WORD_STRING, 1, &rspectrum, &drs);
        for (const PRM_Template &p : CHOPchannelPageTemplates(false, true))
            own.push_back(p);
        return CHOPbuildTemplates({{"WinAmp", 4}, {"Channel", 4}}, own);
    }();
    return t;
}

CHOP_WinAmp::CHOP_WinAmp(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("laudio") : -1;
    myBlock = std::make_unique<UT_NamedSharedBlock>();
}

void CHOP_WinAmp::openBlock(const OP_Context &ctx)
{
    if (myBlock->data())
        return;
    // Trusted, the block is made (zeros) or opened once, at the first cook.
    // Synth content makes nothing outside its scratch folder: it only opens
    // a block the writer made, and looks again at each cook until there is
    // one. A block smaller than the layout is not used.
    const bool synth = CHOPdeviceSynthTrust(false, ctx);
    if (!synth && myBlockTried)
        return;
    myBlockTried = true;
    myBlock->open(BLOCK_SIZE, BLOCK_NAME, synth ? 0 : 1);
}

CHOP_WinAmp::~CHOP_WinAmp()
{
    // The view is given back with the node, and a block this node made
    // goes with it: the system keeps no stray block after the player.
    if (myBlock)
        myBlock->close();
}

int CHOP_WinAmp::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const float rate = evalFloat(myBase + WA_RATE, 0, t);
    if (!std::isfinite(rate) || (rate >= -1e-5f && rate <= 1e-5f)) {
        // The cook ends here: the previous channels stay as they were. A
        // rate that is not a finite number (an expression's) is refused the
        // same way: a clip at such a rate has no sample times.
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    destroyClip();
    myClip->setRate(rate);
    myClip->setStart(0);
    myClip->setTrackLength(SAMPLES);
    const int left = evalInt(myBase + WA_LEFT, 0, 0);
    const int right = evalInt(myBase + WA_RIGHT, 0, 0);
    const float defval = evalFloat(myBase + WA_DEFVAL, 0, t);
    myFlags.timeDependent = 1;

    // The writer may change the block at any time: it is copied once and
    // every channel is made from the copy.
    openBlock(ctx);
    int channels = -1;
    if (myBlock && myBlock->data()) {
        std::memcpy(myCopy.data(), myBlock->data(), BLOCK_SIZE);
        channels = myCopy[0];
    }
    const float scale = 1.0f / 255.0f;
    for (int c = 0; c < 4; c++) {
        UT_String name;
        evalString(name, myBase + WA_LAUDIO + c, 0, 0);
        if (!name.buffer() || !*name.buffer())
            continue;
        CL_Track *track = myClip->addTrack(name.buffer());
        if (!track)
            continue;
        CHOPsetTrackExtend(*track, left, right, defval);
        float *out = track->getData();
        const WinAmpChannel &ch = theChannels[c];
        if (channels < ch.needs) {
            std::fill(out, out + SAMPLES, 0.0f);
            continue;
        }
        const uint8_t *in = myCopy.data() + ch.offset;
        for (int i = 0; i < SAMPLES; i++)
            out[i] = float(ch.wave ? (in[i] ^ 0x80) : in[i]) * scale;
    }
    return severity();
}
