/*
 * Turns an image into outline geometry and keeps the costly steps between cooks. loadImage fetches
 * the picture, either from disk or from an image node through an installed reader, and tells the
 * cook whether it changed. The cook retraces into myWork only for a new image, changed trace
 * settings or a trace that was not kept. Fitting, polygon conversion, hole bridging and texturing
 * then run on gdp every time, starting from myWork. Parameter lookups share one index cache across
 * all trace nodes.
 */
#include "sop/SOP_Trace.h"

#include <cmath>
#include <cstdio>

#include "ch/CH_Manager.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_Trace.h"
#include "img/IMG_Raster.h"
#include "math/UT_Floor.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "sop/SOP_ObjectSource.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Null until SOPsetCopImageReader installs a function; while it is null, loadImage fails for any
// image that does not come from disk.
SOP_CopImageReader theCopImageReader = nullptr;

// Strength of the monochrome filter applied to the traced copy.
constexpr float theFilterStrength = 0.5f;

// The parameters the node evaluates by name, each with its slot in the
// index cache all trace nodes share.
enum SOP_TraceParm {
    TR_USEDISK,
    TR_NETNAME,
    TR_COPNAME,
    TR_COPFRAME,
    TR_FILE,
    TR_THRESH,
    TR_ADDTEXTURE,
    TR_DELBORDER,
    TR_BORDWIDTH,
    TR_DORESAMPLE,
    TR_STEP,
    TR_DOSMOOTH,
    TR_CORNER,
    TR_FITCURVE,
    TR_ERROR,
    TR_CONVPOLY,
    TR_LOD,
    TR_HOLE,
    // Must stay last: it is the number of slots in use, 18 here. The order of the others is free,
    // but two parameters must never share an entry, or one would be looked up with the other's
    // cached index.
    TR_COUNT
};

const int theIndexCacheSize = 32;
static_assert(TR_COUNT <= theIndexCacheSize, "every parameter has a slot");

// Made by the first trace node constructed.
int *traceIndexCache()
{
    // A function-local static is initialised once, even with several threads calling, so every
    // node gets the same array.
    static int *const cache = OP_ParmOwner::allocIndexCache(theIndexCacheSize);
    return cache;
}

int *slot(SOP_TraceParm which) { return &traceIndexCache()[which]; }

// The composite network name of from's project (see SOPprojectNetwork).
OP_Network *compNetwork(const OP_Node *from, const char *name)
{
    OP_Network *comp = SOPprojectNetwork(from, "comp");
    OP_Node *net = comp && name && *name ? comp->findChild(name) : nullptr;
    // Null comes back for a missing project network, an empty name, an unknown child, or a child
    // that is not a network. The isNetwork test is what makes the downcast valid.
    return net && net->isNetwork() ? static_cast<OP_Network *>(net) : nullptr;
}

// "none" (empty token), a separator, then the children of net.
void childMenu(OP_Network *net, PRM_Name *items, int max)
{
    if (!items || max <= 0)
        return;
    // Each entry is written only while n < max - 1, which keeps the last slot for the terminator.
    // With max 1 there is only the terminator, with max 2 "none" comes before it, and children can
    // appear from max 4 on, starting at index 2.
    int n = 0;
    if (n < max - 1) {
        items[n].setToken("");
        items[n++].setLabel("none");
    }
    if (n < max - 1) {
        items[n].setToken("_separator_");
        items[n++].setLabel(nullptr);
    }
    if (net && n < max - 1) {
        // Returns without writing an end entry, so closing the list is left to OPbuildChildMenu on
        // this path.
        OPbuildChildMenu(net, items, max, nullptr, n, nullptr);
        return;
    }
    items[n] = PRM_Name();
}

void netMenu(void *, PRM_Name *items, int max, int, int)
{
    childMenu(SOPprojectNetwork(nullptr, "comp"), items, max);
}

void copMenu(void *owner, PRM_Name *items, int max, int, int)
{
    UT_String net;
    // The cast is unchecked, so this menu may only be attached to trace nodes. A null owner leaves
    // the network name unset, and the menu then offers no children.
    auto *self = static_cast<SOP_Trace *>(owner);
    if (self)
        self->evalString(net, "netname", slot(TR_NETNAME), 0, 0.0f, 0);
    childMenu(compNetwork(self, net.buffer()), items, max);
}

} // namespace

void SOPsetCopImageReader(SOP_CopImageReader reader)
{
    theCopImageReader = reader;
}

SOP_CopImageReader SOPgetCopImageReader() { return theCopImageReader; }

PRM_Template *SOPgetTraceTemplates()
{
    // Page sizes in templates after the switcher: seven from usedisk to addtexture, eleven from
    // delborder to hole. They must follow any parameter added or moved.
    static PRM_Default folders[] = {PRM_Default(7, "Trace"),
                                    PRM_Default(11, "Filters")};
    static PRM_Name usediskName("usedisk", "Use Disk Image");
    static PRM_Name netName("netname", "COP Network");
    static PRM_Name copName("copname", "COP Name");
    static PRM_Name frameName("copframe", "COP Frame");
    static PRM_Name fileName("file", "Image Input");
    static PRM_Name threshName("thresh", "Threshold");
    static PRM_Name textureName("addtexture", "Add Point Texture");
    static PRM_Name delborderName("delborder", "Remove Borders");
    static PRM_Name bordwidthName("bordwidth", "Border Width");
    static PRM_Name resampleName("doresample", "Resample Shapes");
    static PRM_Name stepName("step", "Step Size");
    static PRM_Name smoothName("dosmooth", "Smooth Shapes");
    static PRM_Name cornerName("corner", "Corner Delta");
    static PRM_Name fitName("fitcurve", "Fit to Curves");
    static PRM_Name errorName("error", "Fitting Error");
    static PRM_Name convpolyName("convpoly", "Convert To Poly");
    static PRM_Name lodName("lod", "Level of Detail");
    static PRM_Name holeName("hole", "Hole Faces");
    static PRM_ChoiceList netList(PRM_CHOICELIST_SINGLE, netMenu);
    static PRM_ChoiceList copList(PRM_CHOICELIST_SINGLE, copMenu);
    // The frame defaults to the expression $F, the current frame, so an image sequence follows the
    // playbar unless the user enters a number.
    static PRM_Default empty(0, ""), frame(0, "$F");
    static PRM_Range unit(PRM_RANGE_UI, 0, PRM_RANGE_UI, 1);
    static PRM_Range bordRange(PRM_RANGE_HARD, 0.001f, PRM_RANGE_UI, 10);
    // The lower bound is hard, which keeps an entered step above zero; the upper one only sets the
    // slider's extent.
    static PRM_Range stepRange(PRM_RANGE_HARD, 0.001f, PRM_RANGE_UI, 10);
    static PRM_Range errorRange(PRM_RANGE_UI, 0.1f, PRM_RANGE_UI, 100);
    static char compSpare[] = "/comp";
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_TOGGLE, 1, &usediskName, PRMoneDefaults),
        PRM_Template(PRM_WORD_STRING, 1, &netName, &empty, &netList),
        PRM_Template(PRM_WORD_STRING, 6, 1, &copName, &empty, &copList, nullptr,
                     nullptr, compSpare),
        PRM_Template(PRM_WORD_FLOAT, 1, &frameName, &frame),
        PRM_Template(PRM_WORD_FILE, 1, &fileName, PRMimageNameDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &threshName, PRMpointOneDefaults, nullptr, &unit),
        PRM_Template(PRM_WORD_TOGGLE, 1, &textureName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &delborderName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 1, &bordwidthName, PRMtwoDefaults, nullptr,
                     &bordRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &resampleName, PRMoneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &stepName, PRMtenDefaults, nullptr, &stepRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &smoothName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &cornerName, PRMoneDefaults, nullptr,
                     &PRMrange28),
        PRM_Template(PRM_WORD_TOGGLE, 1, &fitName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &errorName, PRMtwoDefaults, nullptr,
                     &errorRange),
        PRM_Template(PRM_WORD_TOGGLE, 1, &convpolyName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &lodName, PRMoneDefaults, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_TOGGLE, 1, &holeName, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// Compares the inputs of the trace itself. Fitting, conversion, holes and texture are left out
// because they work on gdp afterwards, so changing them reuses the stored outlines. A new trace
// setting has to be added here, or changing it would not cause a retrace. A NaN in step or corner
// never compares equal and so retraces at each cook.
bool SOP_Trace::Settings::operator==(const Settings &o) const
{
    return threshold == o.threshold && resample == o.resample &&
           step == o.step && smooth == o.smooth && corner == o.corner &&
           deleteBorder == o.deleteBorder && borderWidth == o.borderWidth;
}

// The work detail and the raster are created with the node and live across cooks, so the cook uses
// both without testing for null.
SOP_Trace::SOP_Trace(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : SOP_Node(parent, name, type), myWork(std::make_unique<GU_Detail>()),
      myImage(std::make_unique<IMG_Raster>())
{
    traceIndexCache();
}

// Defaulted here, where GU_Detail and IMG_Raster are complete types, as unique_ptr requires in
// order to delete them.
SOP_Trace::~SOP_Trace() = default;

// Returns 1 when myImage holds a newly read picture, 0 when the disk image from an earlier cook
// still applies, and -1 when there is none to trace. Pictures from a node are read again at every
// cook and so never give 0.
int SOP_Trace::loadImage(const OP_Context &ctx)
{
    const float time = ctx.time;
    UT_String file;
    evalString(file, "file", slot(TR_FILE), 0, time);
    myImage->setDepth(0);
    const int usedisk = evalInt("usedisk", slot(TR_USEDISK), 0, 0.0f);
    if (usedisk) {
        const std::string name = file.buffer() ? file.buffer() : "";
        const VFS_Access access = ctx.dataAccess();
        // The cached image is tied to the trust it was read with as well as to its name, so the
        // same name under a different trust is loaded again.
        if (name == myFileName && access.trust == myFileTrust)
            return 0;
        if (myImage->load(access, name.c_str(), 0, 0, 0, ctx.interrupt) <= 0 ||
            myImage->getXres() <= 0 || myImage->getYres() <= 0) {
            // A half-read image is not kept for the next cook.
            myImage = std::make_unique<IMG_Raster>();
            myFileName.clear();
            UTaddCommonError(UT_ERR_CANT_READ_FILE, name.c_str());
            return -1;
        }
        myImage->setDepth(0);
        // Recorded only after a successful read, since a matching name and trust make the next
        // cook skip loading.
        myFileName = name;
        myFileTrust = access.trust;
        return 1;
    }

    // The raster is about to be reused for a node's picture. Forgetting the file name forces a
    // fresh read when the user switches back to the same disk image.
    myFileName.clear();
    UT_String netName, copName;
    evalString(netName, "netname", slot(TR_NETNAME), 0, time, 0);
    evalString(copName, "copname", slot(TR_COPNAME), 0, time, 0);
    OP_Network *net = compNetwork(this, netName.buffer());
    OP_Node *node = net && copName.buffer() && *copName.buffer()
                        ? net->findChild(copName.buffer())
                        : nullptr;
    SOP_CopImageReader reader = theCopImageReader;
    if (!node || node->getDataKind() != OP_DATA_IMAGE || !reader)
        return -1;
    // Registered before reading, so the dependency exists even if the reader fails and a later
    // change to the source can still reach this node. The second call covers the source's name as
    // well as its data.
    addExtraInput(node, OP_DEP_DATA);
    addExtraInput(node, OP_DEP_NAME);
    CH_Manager *ch = channelManager();
    // Falls back to 30 when there is no channel manager or its rate is not positive, which also
    // keeps the division below away from zero.
    const float fps =
        ch && ch->getSamplesPerSec() > 0 ? ch->getSamplesPerSec() : 30.0f;
    const float frame = evalFloat("copframe", slot(TR_COPFRAME), 0, time);
    // Frames count from 1 and time from 0: at 30 samples per second, frame 1 is read at 0 seconds
    // and frame 31 at 1 second.
    if (reader(node, ctx.fresh((frame - 1.0f) / fps), *myImage) < 0)
        return -1;
    myImage->setDepth(0);
    // The picture's dependence on time is passed on to this node, as its outlines change whenever
    // the picture does. The flags are only raised here, never cleared.
    if (node->flags().timeDependent)
        myFlags.timeDependent = 1;
    if (node->flags().timeDependentData)
        myFlags.timeDependentData = 1;
    return 1;
}

int SOP_Trace::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    gdp->stashAll();
    Settings now;
    // NaN never reaches the integer conversion.
    now.threshold = UTtruncInt(evalFloat("thresh", slot(TR_THRESH), 0, t) * 255.0f);
    now.deleteBorder = evalInt("delborder", slot(TR_DELBORDER), 0, 0.0f);
    now.borderWidth = evalInt("bordwidth", slot(TR_BORDWIDTH), 0, t);
    now.resample = evalInt("doresample", slot(TR_DORESAMPLE), 0, 0.0f);
    now.step = evalFloat("step", slot(TR_STEP), 0, t);
    now.smooth = evalInt("dosmooth", slot(TR_DOSMOOTH), 0, 0.0f);
    now.corner = evalFloat("corner", slot(TR_CORNER), 0, t);

    const int loaded = loadImage(ctx);
    // On failure everything up to destroyStashed is skipped, so gdp ends up without the outlines
    // of the previous cook.
    if (loaded >= 0) {
        if (loaded != 0 || !myTraced || !(now == myLast)) {
            // The image stays as read: the trace works on a filtered copy,
            // so a retrace after a setting changed filters it once only.
            IMG_Raster traced(*myImage);
            traced.setDepth(0);
            IMG_FilterParams mono;
            mono.interrupt = ctx.interrupt;
            traced.applyFilter(IMG_FILTER_MONO, theFilterStrength, 0, 0,
                               traced.getXres(), traced.getYres(), mono);
            myWork->clear();
            GU_TraceParms parms;
            parms.raster = &traced;
            parms.interrupt = ctx.interrupt;
            parms.threshold = now.threshold;
            parms.resample = now.resample;
            parms.step = now.step;
            parms.smooth = now.smooth;
            parms.corner = now.corner;
            parms.deleteBorder = now.deleteBorder;
            parms.borderWidth = now.borderWidth;
            // The scale is stored in a member because the fitting and texture steps need it even
            // in cooks that skip the trace.
            myScale = myWork->traceImage(&parms);
            myTraceCount++;
            myTraced = true;
            myLast = now;
            // The outlines made so far remain in myWork and still go through the steps below in
            // this cook, alongside the error.
            if (parms.overBudget) {
                // Not kept: the next cook traces again.
                myTraced = false;
                UTaddError("SOP", SOP_ERR_TEXT,
                           "The traced outlines would pass the memory "
                           "budget; the trace stopped early.");
            }
        }
        if (evalInt("fitcurve", slot(TR_FITCURVE), 0, 0.0f)) {
            // The error is entered in image terms, so it is scaled to the size of the outlines,
            // and the fit takes it squared. An error of 2 at a scale of 0.01 gives 0.02, passed as
            // 0.0004.
            const float tolerance = myScale * evalFloat("error", slot(TR_ERROR), 0, t);
            gdp->fitTracedPolygons(*myWork, tolerance * tolerance, nullptr, ctx.interrupt);
        } else {
            // Merging into gdp keeps myWork as the untouched source for later cooks; the steps
            // below alter gdp only.
            gdp->merge(*myWork);
        }
        if (evalInt("convpoly", slot(TR_CONVPOLY), 0, 0.0f)) {
            GU_ConvertParms parms;
            parms.interrupt = ctx.interrupt;
            parms.toType = GEOPRIMPOLY;
            // One level of detail drives both directions.
            parms.lodU.lod = parms.lodV.lod = evalFloat("lod", slot(TR_LOD), 0, t);
            gdp->convert(parms);
        }
        // Comes after the conversion, so that when both are on the bridges are built between the
        // converted polygons.
        if (evalInt("hole", slot(TR_HOLE), 0, 0.0f))
            gdp->buildBridges(0.001f, 0.02f, 0, nullptr, ctx.interrupt);
        // Runs last so that it sees the final points, including those of converted or bridged
        // faces. It relies on the size of myImage and on myScale, which both outlast a skipped
        // trace.
        if (evalInt("addtexture", slot(TR_ADDTEXTURE), 0, 0.0f))
            gdp->addTraceTexture(float(myImage->getXres()),
                                 float(myImage->getYres()), myScale);
    }
    gdp->destroyStashed();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
