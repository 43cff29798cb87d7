/*
 * Turns a clip of tracks into an image: each track whose name matches a colour's pattern fills one
 * row of that channel, the row being the number at the end of its name. A cook finds the clip's
 * node, cooks it, measures the image the tracks need, fills it, resamples it to the requested size
 * and cuts out the requested rows. Measuring and filling use the same name matching, so both see
 * the same tracks. Choosing another clip node also writes the clip's size into the size
 * parameters, from which the resolution is computed.
 */
#include "cop/COP_Channel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cop/COP_Fetch.h"
#include "cop/COP_Sizes.h"
#include "img/IMG_Raster.h"
#include "op/OP_Network.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

// Offsets of the parameters from "chopnet".
enum ChannelParm {
    // The order must match channelTemplates after the switcher. Size takes a single index although
    // it has two components, so the frame follows at 8.
    CH_CHOPNET = 0,
    CH_CHOP = 1,
    CH_RED = 2,
    CH_GREEN = 3,
    CH_BLUE = 4,
    CH_ALPHA = 5,
    CH_RANGE = 6,
    CH_SIZE = 7,
    CH_FRAME = 8
};

// The input ranges of the "range" menu.
enum ChannelRange { RANGE_UNIT = 0, RANGE_BYTE = 1, RANGE_SHORT = 2 };

// The frame parameter as projects store it: an integer from an expression.
enum : unsigned { CH_TYPE_FRAME = 0x10000302 };

const char *const theMissingChop =
    "Missing or invalid Composite network name or COP name";

// The root's "ch" network, or null.
OP_Network *chopNetworks()
{
    // Both casts can fail, for example when a child called "ch" is not a network, so callers must
    // expect null.
    auto *root = dynamic_cast<OP_Network *>(OPgetRootNode());
    return root ? dynamic_cast<OP_Network *>(root->findChild("ch")) : nullptr;
}

// A std::string must not be built from a null pointer, so an unset string becomes an empty one.
std::string nameText(const UT_String &s) { return s.buffer() ? s.buffer() : ""; }

void chopNetworkMenu(void *, PRM_Name *items, int max, int, int)
{
    COPbuildChildNameMenu(chopNetworks(), items, max);
}

void chopNameMenu(void *owner, PRM_Name *items, int max, int, int)
{
    // Reads the network parameter at each call, so the list follows the network chosen at that
    // moment.
    auto *self = static_cast<COP_Channel *>(owner);
    OP_Network *net = nullptr;
    if (self && self->getParmBase() >= 0) {
        UT_String name;
        self->evalString(name, self->getParmBase() + CH_CHOPNET, 0, 0.0f);
        OP_Network *ch = chopNetworks();
        const std::string n = nameText(name);
        if (ch && !n.empty())
            net = dynamic_cast<OP_Network *>(ch->findChild(n.c_str()));
    }
    COPbuildChildNameMenu(net, items, max);
}

PRM_Template *channelTemplates()
{
    static PRM_Name chopnet("chopnet", "CHOP Network");
    static PRM_Name chop("chop", "CHOP");
    static PRM_Name red("red", "Red Name");
    static PRM_Name green("green", "Green Name");
    static PRM_Name blue("blue", "Blue Name");
    static PRM_Name alpha("alpha", "Alpha Name");
    static PRM_Name range("range", "Input Range");
    static PRM_Name frame("frame", "Frame");
    static PRM_Name rangeItems[] = {PRM_Name("u1", "0 to 1"),
                                    PRM_Name("u256", "0 to 255"),
                                    PRM_Name("u65536", "0 to 65535"),
                                    PRM_Name()};
    static PRM_ChoiceList rangeMenu(PRM_CHOICELIST_SINGLE, rangeItems);
    static PRM_ChoiceList networks(PRM_CHOICELIST_SINGLE, chopNetworkMenu);
    static PRM_ChoiceList chops(PRM_CHOICELIST_SINGLE, chopNameMenu);
    static PRM_Default empty(0, "");
    static PRM_Default redDefault(0, "r*"), greenDefault(0, "g*"),
        blueDefault(0, "b*"), alphaDefault(0, "a*");
    static PRM_Default frameDefault(0.0f, "$F");
    // The 9 counts the parameters from chopnet to frame, with size as one of them.
    static PRM_Default folders[2] = {PRM_Default(9, "Channel"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_STRING, 1, &chopnet, &empty, &networks),
        PRM_Template(PRM_WORD_STRING, 1, &chop, &empty, &chops),
        PRM_Template(PRM_WORD_STRING, 1, &red, &redDefault),
        PRM_Template(PRM_WORD_STRING, 1, &green, &greenDefault),
        PRM_Template(PRM_WORD_STRING, 1, &blue, &blueDefault),
        PRM_Template(PRM_WORD_STRING, 1, &alpha, &alphaDefault),
        PRM_Template(PRM_WORD_MENU, 1, &range, PRMzeroDefaults, &rangeMenu),
        PRM_Template(PRM_WORD_INT, 2, &PRMsizeName, PRMhundredDefaults),
        PRM_Template(CH_TYPE_FRAME, 1, &frame, &frameDefault),
        PRM_Template()};
    return t;
}

// The exits of cookMyRaster pass through here, failed ones included, so a node without a clip is
// marked time dependent too and its errors reach the node.
int channelSeverity(COP_Node *node)
{
    // The clip may change whenever time moves.
    node->flags().timeDependent = 1;
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

// The scale of a sample for the range and depth.
float sampleScale(int range, int deep)
{
    // The factors map the top of the input range to the top of the channel: 255 x 257 = 65535 for
    // bytes into a deep image, and 65535 x 255 / 65535 = 255 the other way. A range outside the
    // menu counts as 0 to 1.
    switch (range) {
    case RANGE_BYTE:
        return deep ? 257.0f : 1.0f;
    case RANGE_SHORT:
        return deep ? 1.0f : 255.0f / 65535.0f;
    default:
        return deep ? 65535.0f : 255.0f;
    }
}

// trunc(sample x scale + 0.5) as a wide integer, whose low bits are
// stored; a value that is no number stores 0 and huge values keep a bound
// rather than reach an integer conversion they overflow.
long long sampleValue(float sample, float scale)
{
    // The caller masks the result, so values past the channel's top wrap instead of saturating:
    // with scale 1, a sample of 300 gives 300, and its low 8 bits store 44.
    const float v = sample * scale + 0.5f;
    if (!std::isfinite(v))
        return 0;
    const float most = 9.0e18f;
    return (long long)std::max(-most, std::min(v, most));
}

// The row a track feeds: the number at the end of its name (0 without
// one). Read from the name itself, not from the track's 16-bit suffix,
// which wraps: a name such as "r65536" must not feed row 0. Numbers past
// a raster's side all count as one past it, so that the image is refused
// as too tall.
int rowOf(const char *name)
{
    // Scans back over the trailing digits, then reads them forwards: "r12" gives 12, "r007" gives
    // 7 and "r" gives 0. Leaving the loop as soon as the limit is passed also keeps a long run of
    // digits from overflowing the int.
    const size_t n = name ? std::strlen(name) : 0;
    size_t i = n;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')
        i--;
    int row = 0;
    for (; i < n; i++) {
        row = row * 10 + (name[i] - '0');
        if (row > COP_MAX_SIDE)
            return COP_MAX_SIDE + 1;
    }
    return row;
}

} // namespace

OP_TemplateChain *COP_Channel::getTemplateChain()
{
    static OP_TemplateChain link = {channelTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Channel::construct(OP_Network *net, const char *name,
                                OP_OperatorType *type)
{
    return new COP_Channel(net, name, type);
}

COP_Channel::COP_Channel(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : COP_Node(parent, name, type),
      myChopNetIndex(getParmList() ? getParmList()->getParmIndex("chopnet")
                                   : -1)
{
}

// Looks the node up by name at each call and registers dependencies on the way. The network is
// registered even if the child is not found in it, and the child even if it turns out to be of the
// wrong kind, so later changes to them can still reach this node.
OP_Node *COP_Channel::findChop()
{
    if (myChopNetIndex < 0)
        return nullptr;
    UT_String netName, chopName;
    evalString(netName, myChopNetIndex + CH_CHOPNET, 0, 0.0f);
    evalString(chopName, myChopNetIndex + CH_CHOP, 0, 0.0f);
    const std::string n = nameText(netName), c = nameText(chopName);
    OP_Network *ch = chopNetworks();
    if (!ch || n.empty() || c.empty())
        return nullptr;
    auto *net = dynamic_cast<OP_Network *>(ch->findChild(n.c_str()));
    if (!net)
        return nullptr;
    addExtraInput(net, OP_DEP_NAME);
    OP_Node *chop = net->findChild(c.c_str());
    if (!chop)
        return nullptr;
    addExtraInput(chop, OP_DEP_DATA);
    addExtraInput(chop, OP_DEP_NAME);
    // Only a channel operator cooks a clip.
    return chop->getDataKind() == OP_DATA_CLIP ? chop : nullptr;
}

// Relies on the four colour parameters being consecutive, red to alpha. A node without parameters
// gets four empty patterns, which match nothing.
void COP_Channel::patterns(std::string out[4])
{
    for (int c = 0; c < 4; c++) {
        UT_String p;
        if (myChopNetIndex >= 0)
            evalString(p, myChopNetIndex + CH_RED + c, 0, 0.0f);
        out[c] = nameText(p);
    }
}

// Returns the first channel whose pattern matches, so a track that fits both red and green feeds
// red alone. The result is -1 for no match and -2 when the budget stops the matching, which
// callers must keep apart.
int COP_Channel::channelOf(const char *name, const std::string patterns[4],
                           UT_FrameBudget *budget) const
{
    for (int c = 0; c < 4; c++) {
        if (patterns[c].empty())
            continue;
        const int hit = UTbudgetedMultiMatch(name, patterns[c].c_str(), 1, " ,", budget);
        if (hit < 0)
            return -2;
        if (hit)
            return c;
    }
    return -1;
}

// The height is the highest matching row plus one, not the number of tracks: r0, g0 and r7 need 8
// rows. Without a match it is 0. After a false return the sizes are incomplete and must not be
// used.
bool COP_Channel::clipSize(const CL_Clip &clip, int &width, int &height,
                           UT_FrameBudget *budget)
{
    std::string pats[4];
    patterns(pats);
    width = std::max(clip.getTrackLength(), 0);
    height = 0;
    for (int i = 0; i < clip.getNumTracks(); i++) {
        const CL_Track *t = clip.getTrack(i);
        const int c = t ? channelOf(t->getName(), pats, budget) : -1;
        if (c == -2)
            return false;
        if (c >= 0)
            height = std::max(height, rowOf(t->getName()) + 1);
    }
    return true;
}

bool COP_Channel::fillImage(const CL_Clip &clip, IMG_Raster *image, UT_FrameBudget *budget)
{
    const int W = image->getXres(), H = image->getYres();
    // The raster's own depth decides the pixel type here, both for clearing and for writing.
    const int deep = image->getDepth() == 1;
    // The background is opaque black, so missing rows, unmatched channels and the columns after a
    // short track keep it.
    if (deep)
        image->clear(UT_RGBA16{0, 0, 0, 65535});
    else
        image->clear(UT_RGBA{0, 0, 0, 255});
    if (W <= 0 || H <= 0 || !image->getPixels())
        return true;
    std::string pats[4];
    patterns(pats);
    const int range =
        myChopNetIndex >= 0 ? evalInt(myChopNetIndex + CH_RANGE, 0, 0.0f) : 0;
    const float scale = sampleScale(range, deep);
    for (int i = 0; i < clip.getNumTracks(); i++) {
        const CL_Track *t = clip.getTrack(i);
        const int c = t ? channelOf(t->getName(), pats, budget) : -1;
        if (c == -2)
            return false;
        const int row = t ? rowOf(t->getName()) : 0;
        // Rows past the image are skipped, because the image may be of another size than clipSize
        // asked for.
        if (c < 0 || row < 0 || row >= H)
            continue;
        const float *samples = t->getData();
        const int n = std::min(W, t->getLength());
        if (deep) {
            // Treats the row as a run of components, four to a pixel, and starts at component c.
            // In an image 100 wide, row 2 of green starts at component 2 x 100 x 4 + 1 = 801. Two
            // tracks with the same row and channel overwrite each other, the later one winning.
            auto *p = reinterpret_cast<unsigned short *>(
                          image->getRaster16() + size_t(row) * size_t(W)) + c;
            for (int k = 0; k < n; k++, p += 4)
                *p = (unsigned short)(sampleValue(samples[k], scale) & 0xFFFF);
        } else {
            auto *p = reinterpret_cast<unsigned char *>(
                          image->getRaster() + size_t(row) * size_t(W)) + c;
            for (int k = 0; k < n; k++, p += 4)
                *p = (unsigned char)(sampleValue(samples[k], scale) & 0xFF);
        }
    }
    return true;
}

// The size comes from the parameters and not from the clip, so asking for it does not cook the
// clip. Values are clamped before they are narrowed to 16 bits, and negative ones become 0.
void COP_Channel::computeResolution(OP_Context &ctx)
{
    ctx.deep = (int16_t)getRasterDepth();
    int w = 0, h = 0;
    if (myChopNetIndex >= 0) {
        w = evalInt(myChopNetIndex + CH_SIZE, 0, ctx.time);
        h = evalInt(myChopNetIndex + CH_SIZE, 1, ctx.time);
    }
    ctx.xres = (int16_t)std::min(std::max(w, 0), int(COP_MAX_SIDE));
    ctx.yres = (int16_t)std::min(std::max(h, 0), int(COP_MAX_SIDE));
}

void COP_Channel::changed(OP_Node *source, int event, intptr_t data)
{
    if (event == OP_PARM_CHANGED && myChopNetIndex >= 0 &&
        (data == myChopNetIndex + CH_CHOPNET ||
         data == myChopNetIndex + CH_CHOP)) {
        // Choosing a CHOP sizes the image to its present clip.
        OP_Node *chop = findChop();
        const auto *clip =
            chop ? static_cast<const CL_Clip *>(chop->getPresentData())
                 : nullptr;
        if (clip) {
            int w, h;
            clipSize(*clip, w, h, nullptr);
            // Width and height are written under one hold, so that the two changes belong
            // together.
            holdChangeEvents(1, 0);
            setIntIfChanged(myChopNetIndex + CH_SIZE, w, 0, 0.0f);
            setIntIfChanged(myChopNetIndex + CH_SIZE, h, 1, 0.0f);
            holdChangeEvents(0, 1);
        }
    }
    COP_Node::changed(source, event, data);
}

int COP_Channel::cookMyRaster(OP_Context &ctx)
{
    OP_Node *chop = findChop();
    if (!chop) {
        UTaddError("COP", COP_ERR_INPUT_COOK, theMissingChop);
        return channelSeverity(this);
    }
    OP_Context cc(ctx);
    cc.flags |= OP_CONTEXT_IMAGE;
    const auto *clip = static_cast<const CL_Clip *>(chop->getCookedData(cc));
    // No error is added here; whatever the clip's own cook raised is collected and returned.
    if (!clip)
        return channelSeverity(this);

    // The channel patterns' matches are charged to the cook's budget; a
    // cook they stop says so.
    UT_FrameBudget *budget = ctx.cookingBudget();
    const auto stopped = [&]() {
        UTaddError("Common", UT_ERR_TEXT, UTbudgetedMatchRefusal(budget).c_str());
        return channelSeverity(this);
    };
    int W, H;
    if (!clipSize(*clip, W, H, budget))
        return stopped();
    const int deep = ctx.deep == 1 ? 1 : 0;
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    // The image is built at its full height F even for a band, because resampling works on the
    // whole picture and the band is cut out afterwards.
    const int RW = ctx.xres, F = COPfullHeight(ctx);
    // Sizes come from the clip: they must be sides a raster can have and
    // fit the budget before anything is allocated.
    if (W > COP_MAX_SIDE || H > COP_MAX_SIDE) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return channelSeverity(this);
    }
    // The second check also counts the clip's image, at 8 or 4 bytes a pixel, since both can exist
    // at once during resampling. A shallow 1000 x 500 clip adds 2000000 bytes.
    if (!COPcheckImageBudget(this, W, H, deep) ||
        !COPcheckImageBudget(this, RW, F, deep, double(W) * H * (deep ? 8 : 4)))
        return channelSeverity(this);

    IMG_Raster *image = new IMG_Raster(short(W), short(H), deep);
    // An image with an empty side has no pixels by nature, so missing pixels count as a failed
    // allocation only when both sides are positive.
    if (W > 0 && H > 0 && !image->getPixels()) {
        delete image;
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return channelSeverity(this);
    }
    // Until it is stored or cut, the raster belongs to this call and has to be deleted on each
    // early return.
    if (!fillImage(*clip, image, budget)) {
        delete image;
        return stopped();
    }
    if (W != RW || H != F) {
        if (W > 0 && H > 0) {
            image->resize(short(RW), short(F), 0);
        } else {
            // Nothing to resample: the background at the requested size.
            image->setSize(short(RW), short(F));
            if (!fillImage(*clip, image, budget)) {
                delete image;
                return stopped();
            }
        }
    }
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    // A whole picture without a destination is stored as it stands, and ownership passes on
    // without a copy.
    if (!dest && below == 0 && above == 0) {
        storeCookedRaster(image, ctx);
        return channelSeverity(this);
    }
    // Describes the uncut image to cutImage: its full height, with no rows missing on either side.
    OP_Context full(ctx);
    full.yres = (int16_t)F;
    COPsetBand(full, 0, 0);
    IMG_Raster *band = cutImage(full, image, dest, below, above, 0);
    // The band is cut by now, so the full image can go, whether or not a band came back.
    deleteRaster(image);
    if (band)
        storeCookedRaster(band, ctx);
    return channelSeverity(this);
}
