#include "viewer/UI3D_Scene.h"

#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_PickCache.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Plane.h"
#include "render/RE_OGLRender.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "render/RE_FrameStore.h"
#include "render/RE_Light.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_PaneGL.h"
#include "render/RE_Window.h"
#include "sys/SYS_Time.h"
#include "ui/UI_Event.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "ch/CH_Manager.h"
#include "input/UT_MinimizeNotifier.h"
#include "viewer/DM_PassTimer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Process-wide detail state -------------------------------------------------

namespace {

struct UI3D_Globals {
    GR_DisplayOption frameOptions;
    int frame = 0;
    std::unique_ptr<RE_Light> headLight;
    int thresholdRead = 0;
    float threshold = 0;
    int listsOffRead = 0;
    int listsOff = 0;
    // When the last fading render of any pane ran (milliseconds; below 0
    // before the first): each fading render counts the frames since then.
    double lastFadeTime = -1;
};

UI3D_Globals &ui3dGlobals()
{
    static UI3D_Globals g;
    return g;
}

// Whether display lists are switched off (KELVO_DISPLAYLIST_OFF), read once.
int ui3dListsOff()
{
    UI3D_Globals &g = ui3dGlobals();
    if (!g.listsOffRead) {
        g.listsOffRead = 1;
        if (UTgetEnv("KELVO_DISPLAYLIST_OFF")) {
            g.listsOff = 1;
            std::fprintf(stderr, "Kelvo. Avoiding caching object dislay "
                                 "(KELVO_DISPLAYLIST_OFF)\n");
        }
    }
    return g.listsOff;
}

} // namespace

int UI3DlistIndex(int level, int variant)
{
    level = std::clamp(level, 0, UI3D_LIST_LEVELS - 1);
    variant = std::clamp(variant, 0, UI3D_LIST_VARIANTS - 1);
    return level * UI3D_LIST_VARIANTS + variant;
}

void UI3DbeginFrame(const GR_DisplayOption &options)
{
    UI3D_Globals &g = ui3dGlobals();
    g.frameOptions = options;
    g.frame++;
}

void UI3DbeginFrame(const GR_DisplayOption &options, const UT_Vector3 &dir)
{
    UI3DbeginFrame(options);
    UI3D_Globals &g = ui3dGlobals();
    if (!g.headLight)
        g.headLight.reset(new RE_Light("_headLight_"));
    g.headLight->setKind(RE_Light::INFINITE);
    g.headLight->setDirection(dir.x(), dir.y(), dir.z());
    g.headLight->setColor(1, 1, 1);
}

RE_Light *UI3DgetHeadLight() { return ui3dGlobals().headLight.get(); }

UT_Vector3 UI3DheadLightDirection(const UT_Matrix4 &rotation)
{
    // Row vectors: a world vector w is w·rotation in view space, so the
    // view-space vector (30, 30, 100) is that vector times the transpose.
    const float eye[3] = {30, 30, 100};
    UT_Vector3 dir(0, 0, 0);
    for (int c = 0; c < 3; c++)
        for (int k = 0; k < 3; k++)
            dir(c) += eye[k] * rotation(c, k);
    return dir;
}

int UI3DisSpotPassLight(const RE_Light *light)
{
    return light && (light->getKind() & (RE_Light::SHADOW_MAP | RE_Light::SPOT)) &&
           !(light->getKind() & RE_Light::AMBIENT);
}

int UI3DloadGLLights(const std::vector<RE_Light *> &lights, int openCones)
{
    return RElightsToGL(lights, UI3DgetHeadLight(), openCones);
}

// The kinds of detail drawn are those the gadget's default options enable:
// the options of the view whose frame began last (its word B bits 5 and
// 6), not the program's default options that new views start from.
void UI3DsetKindsShown(uint32_t kinds)
{
    GR_DisplayOption &d = ui3dGlobals().frameOptions;
    d.wordB = (d.wordB & ~uint32_t(GR_B_KIND_A_SHOWN | GR_B_KIND_B_SHOWN)) |
              ((kinds & UI3D_DETAIL_KIND_A) ? GR_B_KIND_A_SHOWN : 0u) |
              ((kinds & UI3D_DETAIL_KIND_B) ? GR_B_KIND_B_SHOWN : 0u);
}

uint32_t UI3DgetKindsShown()
{
    const uint32_t b = ui3dGlobals().frameOptions.wordB;
    return ((b & GR_B_KIND_A_SHOWN) ? uint32_t(UI3D_DETAIL_KIND_A) : 0u) |
           ((b & GR_B_KIND_B_SHOWN) ? uint32_t(UI3D_DETAIL_KIND_B) : 0u);
}

float UI3DzeroScaleThreshold()
{
    UI3D_Globals &g = ui3dGlobals();
    if (!g.thresholdRead) {
        g.thresholdRead = 1;
        const char *text = UTgetEnv("ZANTHOR_CHECK_XFORM");
        double t = 0;
        if (text && *text) {
            char *end = nullptr;
            t = std::strtod(text, &end);
            if (!std::isfinite(t))
                t = 0;
        }
        g.threshold = float(t);
        if (g.threshold > 0)
            std::fprintf(stderr,
                         "checking zero xforms %g. (setenv KELVO_CHECK_XFORM)\n",
                         double(g.threshold));
    }
    return g.threshold;
}

void UI3DresetDetailState()
{
    UI3D_Globals &g = ui3dGlobals();
    g.headLight.reset();
    g.frame = 0;
    UI3DsetKindsShown(UI3D_DETAIL_KINDS);
    g.thresholdRead = g.listsOffRead = 0;
    g.threshold = 0;
    g.listsOff = 0;
    g.lastFadeTime = -1;
}

// UI3D_Detail ---------------------------------------------------------------

UI3D_Detail::UI3D_Detail() : myRender(new GR_DetailRender), myPickCache(new GR_PickCache)
{
    std::fill(std::begin(myLists), std::end(myLists), -1);
}

UI3D_Detail::UI3D_Detail(GU_Detail *gdp, int mode, int userWord) : UI3D_Detail()
{
    myDetail = gdp;
    myMode = mode;
    myUserWord = userWord;
}

UI3D_Detail::UI3D_Detail(GU_Detail *gdp, int mode, int userWord,
                         const UT_Color &background, const UT_Color &foreground)
    : UI3D_Detail(gdp, mode, userWord)
{
    setBackground(background);
    setForeground(foreground);
}

UI3D_Detail::~UI3D_Detail()
{
    dropDisplayLists();
    if (myMaterial)
        myMaterial->dereference();
}

int UI3D_Detail::setDetail(GU_Detail *gdp)
{
    if (gdp == myDetail)
        return 0;
    myDetail = gdp;
    invalidate();
    return 1;
}

void UI3D_Detail::invalidate()
{
    myNeedsRebuild = 1;
    myPickCache->invalidate();
    dropDisplayLists();
}

void UI3D_Detail::freeTextures()
{
    dropDisplayLists();
    myNeedsRebuild = 1;
}

int UI3D_Detail::setTransform(const UT_Matrix4 &m)
{
    myTransform = m;
    const float t = UI3DzeroScaleThreshold();
    myHidden = 0;
    if (t > 0) {
        int small = 1;
        for (int i = 0; i < 3 && small; i++)
            for (int j = 0; j < 3 && small; j++)
                small = m(i, j) >= -t && m(i, j) <= t;
        myHidden = small;
    }
    return !myHidden;
}

void UI3D_Detail::setMode(int mode)
{
    if (mode != myMode)
        dropDisplayLists();
    myMode = mode;
}

void UI3D_Detail::setShadingOverride(int shading)
{
    shading = shading >= 1 && shading <= 3 ? shading : 0;
    if (shading != myShadingOverride)
        dropDisplayLists();
    myShadingOverride = shading;
}

namespace {

// Switches the options to a detail's own shading for one draw and puts
// them back after it: 1 wireframe, 2 hidden-line wireframe, 3 smooth
// shaded.
class ShadingOverride {
public:
    ShadingOverride(GR_DisplayOption *dopt, int shading)
        : myOptions(shading ? dopt : nullptr), myWordB(dopt->wordB)
    {
        if (!myOptions)
            return;
        const uint32_t hidden = GR_B_HIDDEN_WIRE | GR_B_HIDDEN_DISPLAY;
        uint32_t b = dopt->wordB & ~(3u << GR_B_MODE_SHIFT);
        if (shading == 3)
            b = (b & ~GR_B_PLAIN_SHADED) | (2u << GR_B_MODE_SHIFT);
        else if (shading == 2)
            b |= hidden | (1u << GR_B_MODE_SHIFT);
        else
            b = (b & ~hidden) | (1u << GR_B_MODE_SHIFT);
        dopt->wordB = b;
    }
    ~ShadingOverride()
    {
        if (myOptions)
            myOptions->wordB = myWordB;
    }
    ShadingOverride(const ShadingOverride &) = delete;
    ShadingOverride &operator=(const ShadingOverride &) = delete;

private:
    GR_DisplayOption *myOptions;
    uint32_t myWordB;
};

} // namespace

void UI3D_Detail::setMaterial(RE_OGLMaterial *material)
{
    if (material != myMaterial) {
        dropDisplayLists();
        // The detail holds a reference of its own, so that the material
        // lives as long as the detail draws with it, whoever made it.
        if (material)
            material->reference();
        if (myMaterial)
            myMaterial->dereference();
    }
    myMaterial = material;
    // The lit bit stays set only while the material is lit: an unlit
    // material clears it, a lit one leaves it as the owner set it.
    if (material && !material->isLit())
        setDetailFlag(UI3D_DETAIL_LIT, 0);
}

void UI3D_Detail::setMaterialSource(GR_MaterialSource *source)
{
    if (source != myMaterialSource)
        dropDisplayLists();
    myMaterialSource = source;
}

float UI3D_Detail::getLodSize(const GR_DisplayOption &options) const
{
    return options.lod * myLodScale;
}

void UI3D_Detail::dropDisplayLists()
{
    RE_OGLRender *r = REgetCurrentRender();
    for (int &list : myLists) {
        if (list >= 0 && r)
            r->deleteList(unsigned(list));
        list = -1;
    }
    myStability = 0;
}

int UI3D_Detail::getListCount() const
{
    int n = 0;
    for (int list : myLists)
        n += list >= 0;
    return n;
}

void UI3D_Detail::trackStability()
{
    // A node that cooks again may move the points of the same detail in
    // place, which tells its caches nothing: its cook count tells.
    const int serial = myDetail->cacheSerial(), cook = myDetail->cookCount();
    if (myDetail != myCachedDetail || serial != myCachedSerial || cook != myCachedCook) {
        dropDisplayLists();
        myCachedDetail = myDetail;
        myCachedSerial = serial;
        myCachedCook = cook;
    } else if (myStability < 2) {
        myStability++;
    }
}

namespace {

// What a detail's draw builds is the synth's work: its metaballs are
// polygonised, its polygons and filled curves split into convex pieces and
// its trimmed surfaces tessellated while it is drawn. That work is charged
// to the frame's budget as a cook of the frame, the one budget the synth's
// cooks spend, so that a synth's many metaballs or a huge concave outline
// stop at the budget and the player keeps drawing. Drawing itself is not
// the synth's work: the draw's seconds count against the frame only when
// it charged the budget, or when it has metaballs (whose polygonising
// reads the frame's clock and charges no evaluations); a heavy scene drawn
// while paused leaves the frame's seconds to the cooks.
class DrawCharge {
public:
    explicit DrawCharge(const GU_Detail *gdp)
    {
        CH_Manager *ch = CHgetManager();
        if (ch && gdp) {
            myBudget = &ch->getCookBudget();
            myBudget->beginCook(ch->getEvaluateTime());
            myMetaballs = gdp->metaballCount() > 0;
            myEvaluations = myBudget->getEvaluations();
            myStops = myBudget->getStops();
        }
    }
    ~DrawCharge()
    {
        if (!myBudget)
            return;
        if (myMetaballs)
            myBudget->endCook();
        else
            myBudget->endCookIfCharged(myEvaluations, myStops);
    }
    DrawCharge(const DrawCharge &) = delete;
    DrawCharge &operator=(const DrawCharge &) = delete;

private:
    UT_FrameBudget *myBudget = nullptr;
    bool myMetaballs = false;
    int64_t myEvaluations = 0;
    int64_t myStops = 0;
};

// With the auxiliary bit, the detail's "_geo_auxprims_" primitives become
// the options' group for one draw (the drawing layer shows them as
// auxiliary geometry in the template colour); an empty or missing group
// hands nothing over. The options' own group is put back after the draw:
// they are shared by every detail of the pane.
class AuxiliaryGroup {
public:
    AuxiliaryGroup(GR_DisplayOption *dopt, const GU_Detail *gdp, uint32_t flags)
        : myOptions(dopt), myGroup(dopt->group)
    {
        if (!(flags & UI3D_DETAIL_AUX_PRIMS) || !gdp)
            return;
        GB_Group *aux = gdp->primitiveGroups().find("_geo_auxprims_");
        if (aux && aux->entries() > 0)
            dopt->group = aux;
    }
    ~AuxiliaryGroup() { myOptions->group = myGroup; }
    AuxiliaryGroup(const AuxiliaryGroup &) = delete;
    AuxiliaryGroup &operator=(const AuxiliaryGroup &) = delete;

private:
    GR_DisplayOption *myOptions;
    GB_Group *myGroup;
};

} // namespace

void UI3D_Detail::drawDetail(RE_OGLRender *r, GR_DisplayOption *dopt, float lod)
{
    DrawCharge charge(myDetail);
    const AuxiliaryGroup aux(dopt, myDetail, myDetailFlags);
    // A detail that does not keep its selection draws without it; it gets
    // it back whichever way the drawing ends.
    struct HiddenSelection {
        GU_Detail *detail;
        std::unique_ptr<GU_Selection> held;
        ~HiddenSelection()
        {
            if (held)
                detail->setSelection(std::move(held));
        }
    } hidden{myDetail, myKeepSelection ? nullptr : myDetail->releaseSelection()};
    const int kind = (myDetailFlags & UI3D_DETAIL_KINDS) != 0;
    if (kind || (myDetailFlags & UI3D_DETAIL_ALTERNATE) || dopt->getDisplayMode() == 1) {
        // Details of a kind and in the alternate style are always wire;
        // an own colour replaces the options' wire colour for the draw.
        const UT_Color saved = dopt->color(GR_WIREFRAME);
        if (myDetailFlags & UI3D_DETAIL_OWN_COLOR)
            dopt->color(GR_WIREFRAME) = myColor;
        // The geometry kinds the hidden-line choice is asked about: while
        // moving, and template details, alternate-style ones or displayed
        // ones. Template and ghost details draw without their attributes.
        const int kindBits = (dopt->viewMoving ? 4 : 0) +
                             (kind ? 2 : (myDetailFlags & UI3D_DETAIL_ALTERNATE) ? 8 : 1);
        myRender->drawWire(myDetail, r, lod, dopt, dopt->useHiddenLine(kindBits), kind ? 0 : 1);
        dopt->color(GR_WIREFRAME) = saved;
        return;
    }
    if (myDetailFlags & UI3D_DETAIL_LIT) {
        const GR_ViewState *vs = myDrawView;
        if (!vs || vs->transparentPass != 2)
            setDetailFlag(UI3D_DETAIL_SHADED_ONCE, 0);
    }
    const int smooth = r->isSmoothShading();
    r->setShading(1);
    if (dopt->wordB & GR_B_PLAIN_SHADED)
        myRender->drawShadedPlain(myDetail, r, lod, dopt);
    else
        myRender->drawShaded(myDetail, r, lod, myMaterial, dopt, myMaterialTime,
                             myMaterial ? nullptr : myMaterialSource, 1);
    if (!smooth)
        r->setShading(0);
    setDetailFlag(UI3D_DETAIL_SHADED_ONCE, 1);
}

void UI3D_Detail::render(RE_OGLRender *r, int, int, int, int, void *)
{
    myLastSlot = -1;
    if (!r || !myDetail || !isDrawable() || myHidden ||
        !(myDetailFlags & UI3D_DETAIL_VISIBLE))
        return;
    const uint32_t kinds = myDetailFlags & UI3D_DETAIL_KINDS;
    if (kinds && !(kinds & UI3DgetKindsShown()))
        return;
    const GR_ViewState *vs = myDrawView;
    // The second shading pass (the transparent one) adds to what the first
    // shaded: a detail the first pass did not shade (drawn as wire, or not
    // drawn at all) has nothing to add and is not drawn again.
    if (vs && vs->transparentPass == 2 && !(myDetailFlags & UI3D_DETAIL_SHADED_ONCE))
        return;
    // After the spotlight passes the framebuffer holds every detail's
    // colour under all its lights; the multiplied pass would multiply it
    // by white, so it draws none of it.
    if (vs && vs->transparentPass == 3 && r->getSpotLights())
        return;
    trackStability();
    const int plain = !kinds && !(myDetailFlags & UI3D_DETAIL_ALTERNATE);
    const int lightsOwn = plain && (myDetailFlags & UI3D_DETAIL_LIT);
    // While the spotlight passes run, the view names the light of the
    // pass; the first pass is the one that blends nothing yet.
    RE_Light *spot = vs && vs->spotPass && vs->lightIndex >= 0
                         ? r->getLight(vs->lightIndex)
                         : nullptr;
    if (!spot) {
        if (!myLights.empty() || !lightsOwn) {
            drawLit(r, plain, lightsOwn ? &myLights : nullptr, UI3D_LIGHT_NORMAL);
            return;
        }
        std::vector<RE_Light *> used = std::move(myDrawLights);
        used.clear();
        if (RE_Light *head = UI3DgetHeadLight())
            used.push_back(head);
        drawLit(r, plain, &used, UI3D_LIGHT_NORMAL);
        myDrawLights = std::move(used);
        return;
    }
    // A spotlight pass: a detail lit by the pass's light is drawn lit by
    // it alone (its cone or map projected over it by the render) and
    // added to what the earlier passes drew.
    const int litBySpot =
        lightsOwn && std::find(myLights.begin(), myLights.end(), spot) != myLights.end();
    if (!r->isBlendLocked()) {
        // The first pass first lays down the light that owes nothing to
        // the spotlight passes: the other lights (the head light for a
        // detail without lights of its own) and the ambient ones, or the
        // detail as it always draws when it is not lit by its lights.
        std::vector<RE_Light *> base;
        for (RE_Light *l : myLights)
            if (!UI3DisSpotPassLight(l))
                base.push_back(l);
        if (myLights.empty())
            if (RE_Light *head = UI3DgetHeadLight())
                base.push_back(head);
        r->suspendSpotProjection(1);
        drawLit(r, plain, lightsOwn ? &base : nullptr, UI3D_LIGHT_BASE);
        r->suspendSpotProjection(0);
        if (litBySpot) {
            const int depth = r->getDepthFunc();
            r->setBlendFunc(RE_BLEND_SRC_ONE, RE_BLEND_DST_ONE);
            r->lockBlend(1);
            r->setDepthFunc(RE_DEPTH_EQUAL); // only where the base drew
            std::vector<RE_Light *> only{spot};
            drawLit(r, plain, &only, UI3D_LIGHT_SPOT);
            r->lockBlend(0);
            r->setDepthFunc(depth);
        }
        return;
    }
    if (litBySpot) {
        std::vector<RE_Light *> only{spot};
        drawLit(r, plain, &only, UI3D_LIGHT_SPOT);
    }
}

namespace {

// Whether lists recorded under the options made draw what the options now
// ask for. The display mode is left out: it picks a list slot of its own.
bool listsDrawAlike(GR_DisplayOption &made, const GR_DisplayOption &now)
{
    const uint32_t modeBits = 3u << GR_B_MODE_SHIFT;
    const uint32_t saved = made.wordB;
    made.wordB = (made.wordB & ~modeBits) | (now.wordB & modeBits);
    const int same = made.sameDisplay(now);
    made.wordB = saved;
    return same != 0;
}

} // namespace

void UI3D_Detail::drawLit(RE_OGLRender *r, int plain,
                          const std::vector<RE_Light *> *lights, int how)
{
    GR_DisplayOption *dopt = currentOptions();
    const ShadingOverride shading(dopt, myShadingOverride);
    // The level of detail shapes what the lists hold (the samples of its
    // spline curves and surfaces, its metaball polygons): a new one drops
    // them all, and the detail is drawn afresh until the level has stayed
    // for two renders, as a changed detail is.
    float lod = getLodSize(*dopt);
    if (lod != myListLod) {
        dropDisplayLists();
        myListLod = lod;
    }
    // So do the options: new ones that draw geometry differently drop the
    // lists, and the detail is drawn afresh until they have stayed.
    if (myListOptions && !listsDrawAlike(*myListOptions, *dopt)) {
        dropDisplayLists();
        *myListOptions = *dopt;
    }
    const int listsOff = ui3dListsOff();
    // A display list keeps the blend factors of the materials it applied,
    // which would undo a locked blend: the passes that lock it draw
    // without one.
    const int cacheable = myDetail->primitiveCachesEnabled() && !listsOff &&
                          (myStability >= 2 || myCopyCallback) &&
                          !r->isCompiling() && !r->areDisplayListsOff() &&
                          !r->isBlendLocked();
    // Colour and lights, for details of neither kind nor the alternate
    // style (lights given): a lit detail is lit by its lights (or the head
    // light); one unlit, or lit with no light at all, takes its colour,
    // except in the base of a spotlight pass, where a detail whose lights
    // are all spotlights gets only the ambient lights' share. The lights are
    // placed under the view's model-view, before the detail's transform:
    // their positions and directions are in world space.
    REselectModelView();
    int lit = 0, pushedColor = 0;
    std::vector<int> lightSlots = std::move(myLightSlots);
    lightSlots.clear();
    if (lights) {
        if (how == UI3D_LIGHT_SPOT) {
            // Only the pass's light counts: the list's record of it stays.
            lightSlots.push_back(-1);
        } else {
            for (RE_Light *l : *lights)
                lightSlots.push_back(r->addLight(l));
        }
        lit = !lightSlots.empty() || how == UI3D_LIGHT_BASE;
        if (lit) {
            r->setLighting(1);
            UI3DloadGLLights(*lights, how == UI3D_LIGHT_SPOT);
        }
    }
    REpushTransform(myTransform.data());
    if (plain && !lit) {
        r->pushColor();
        r->setColor(myColor);
        pushedColor = 1;
    }

    const int level = GRselectLodLevel(myDetail, r, lod, lod);
    const int mode = std::clamp(dopt->getDisplayMode(), 1, 3);
    const int pass = myDrawView && myDrawView->transparentPass == 2;
    const int slot = UI3DlistIndex(level, (mode - 1) * 2 + pass);
    // The draw is labelled for the performance monitor with the pass of
    // the options it draws with.
    char passLabel[32];
    std::snprintf(passLabel, sizeof(passLabel), "pass %d", dopt->transparentPass);
    if (cacheable) {
        DM_PassTimer timer("drawlist", passLabel, dopt->transparentPass);
        // A list recorded under the other lighting (a wire list recorded
        // before the head light was first lit, replayed with it on) would
        // draw with state it never set: it is recorded again.
        if (myLists[slot] >= 0 && myListLit[slot] != (lit != 0)) {
            r->deleteList(unsigned(myLists[slot]));
            myLists[slot] = -1;
        }
        if (myLists[slot] < 0) {
            const unsigned list = r->newList();
            drawDetail(r, dopt, lod);
            r->endList();
            if (!myListOptions)
                myListOptions = std::make_unique<GR_DisplayOption>(*dopt);
            else
                *myListOptions = *dopt;
            myLists[slot] = int(list);
            myListLit[slot] = lit != 0;
            myListsMade++;
        }
        r->callList(unsigned(myLists[slot]));
        myLastSlot = slot;
    } else {
        DM_PassTimer timer("draw    ", passLabel, dopt->transparentPass);
        drawDetail(r, dopt, lod);
    }
    if (myCopyCallback) {
        UT_Matrix4 m;
        const CH_Manager *ch = CHgetManager();
        const float now = ch ? ch->getEvaluateTime() : 0.0f;
        for (int i = 0; myCopyCallback(myCopyData, m, now, i); i++) {
            REpushTransform(m.data());
            DM_PassTimer timer(myLastSlot >= 0 ? "drawlist copy" : "draw copy    ",
                               passLabel, dopt->transparentPass);
            if (myLastSlot >= 0)
                r->callList(unsigned(myLists[myLastSlot]));
            else
                drawDetail(r, dopt, lod);
            REpopTransform();
        }
    }
    if (myDetailFlags & UI3D_DETAIL_SHOW_AXES)
        drawAxes(r);
    REpopTransform();

    if (lit) {
        for (auto it = lightSlots.rbegin(); it != lightSlots.rend(); ++it)
            if (*it >= 0)
                r->removeLight(*it);
        r->setLighting(0);
    }
    if (pushedColor)
        r->popColor();
    myLightSlots = std::move(lightSlots);
    myNeedsRebuild = 0;
}

void UI3D_Detail::prepareSpotDraw(RE_OGLRender *r)
{
    if (!r || !(myDetailFlags & UI3D_DETAIL_LIT))
        return;
    for (RE_Light *l : myLights) {
        if (!UI3DisSpotPassLight(l))
            continue;
        int listed = 0;
        for (int i = 0; i < r->getNumLights() && !listed; i++)
            listed = r->getLight(i) == l;
        if (!listed)
            r->addLight(l);
    }
}

void UI3D_Detail::drawAxes(RE_OGLRender *r)
{
    UT_BoundingBox box;
    float size = 0.5f;
    if (myDetail->getPointBBox(&box))
        size = std::max(0.5f, box.getMaxSize() / 8.0f);
    // Armed or inside: all three in one colour.
    const int selected = state.isSet(0x4) || state.isSet(0x100);
    const float strength = 0.8f;
    const UT_Color axisColors[3] = {UT_Color(UT_Color::RGB, strength, 0, 0),
                                    UT_Color(UT_Color::RGB, 0, strength, 0),
                                    UT_Color(UT_Color::RGB, 0, 0, strength)};
    const char *labels[3] = {"X", "Y", "Z"};
    const int lighting = r->getLighting();
    if (lighting)
        r->setLighting(0);
    r->pushColor();
    for (int a = 0; a < 3; a++) {
        r->setColor(selected ? UT_Color(UT_Color::RGB, 1, 0.4f, 0.3f) : axisColors[a]);
        float end[3] = {0, 0, 0};
        end[a] = size;
        r->move3(0, 0, 0);
        r->draw3(end[0], end[1], end[2]);
        r->setTextPosition3f(end[0], end[1], end[2]);
        r->putString(labels[a]);
    }
    r->setTextPosition3f(0, 0, 0);
    r->putString(".P");
    r->popColor();
    if (lighting)
        r->setLighting(1);
}

void UI3D_Detail::drawPick(RE_OGLRender *r, int, int, int, int, void *)
{
    // The second drawing of a detail is its own to allow.
    if (!r || !myDetail || !isDrawable() || myHidden ||
        !(myDetailFlags & UI3D_DETAIL_VISIBLE) ||
        !(myDetailFlags & UI3D_DETAIL_SECOND_DRAW))
        return;
    GR_DisplayOption *dopt = currentOptions();
    const AuxiliaryGroup aux(dopt, myDetail, myDetailFlags);
    REselectModelView();
    REpushTransform(myTransform.data());
    myRender->pick(myDetail, r, dopt->lod, dopt, dopt->getDisplayMode() != 1, myPickCache.get());
    REpopTransform();
}

GR_DisplayOption *UI3D_Detail::currentOptions() const
{
    return myDrawView ? static_cast<GR_DisplayOption *>(myDrawView)
                      : GRgetDefaultDisplayOption();
}

int UI3D_Detail::hasBounds() const
{
    if (!myDetail)
        return 0;
    // Alternate-style details count only while the options show them;
    // other details only while visible.
    if (myDetailFlags & UI3D_DETAIL_ALTERNATE)
        return (currentOptions()->wordB & UI3D_OPTIONS_ALTERNATE_SHOWN) != 0;
    return (myDetailFlags & UI3D_DETAIL_VISIBLE) != 0;
}

int UI3D_Detail::getBounds(UT_BoundingBox &box)
{
    if (!hasBounds())
        return 0;
    UT_BoundingBox local;
    if (!myDetail->getPointBBox(&local))
        return 0;
    local.transform(myTransform, box);
    return 1;
}

int UI3D_Detail::getSampledBounds(UT_BoundingBox &box)
{
    if (!hasBounds())
        return 0;
    const unsigned n = myDetail->points().entries();
    if (n < 100)
        return getBounds(box);
    const unsigned step = n / 100;
    UT_BoundingBox local;
    local.initBounds(myDetail->point(0)->getPos());
    for (unsigned i = step; i < n; i += step)
        local.enlargeBounds(myDetail->point(i)->getPos());
    local.transform(myTransform, box);
    return 1;
}

// UI3D_SceneLook ------------------------------------------------------------

float UI3DfadeAmount(float alpha, int frames)
{
    const double a = double(alpha) * alpha * alpha * alpha;
    double fade = a;
    if (frames >= 0) {
        fade = 0;
        double power = 1;
        for (int i = 0; i < frames; i++) {
            power *= a;
            fade += power;
            // Past 1 the fill is opaque whatever follows; a power that no
            // longer adds anything ends the sum too.
            if (fade >= 1 || power < 1e-12)
                break;
        }
    }
    if (fade > 0 && fade < 1)
        fade = fade * 0.98039216 + 0.019607844;
    return float(fade);
}

int UI3DelapsedFrames(double ms, float fps)
{
    if (!(ms > 0) || !(fps > 0))
        return 0;
    const double frames = std::ceil(ms * double(fps) / 1000.0);
    // A stalled clock or a huge gap counts as many frames: the fade is
    // opaque long before that.
    return frames > 1e6 ? 1000000 : int(frames);
}

namespace {

double ui3dNowMs()
{
    struct timeval tv;
    SYSgetMonotonicTime(&tv);
    return double(tv.tv_sec) * 1000.0 + double(tv.tv_usec) / 1000.0;
}

// The program's scene stamp (main thread only, like all drawing).
int theSceneStamp = 1;

} // namespace

int UI3D_SceneLook::getSceneStamp() { return theSceneStamp; }

void UI3D_SceneLook::bumpSceneStamp() { theSceneStamp++; }

UI3D_SceneLook::UI3D_SceneLook(GR_ViewState *viewState)
    : myViewState(viewState), myStore(new RE_FrameStore)
{
    UTgetMinimizeNotifier()->add(&myMinimizeSlot, this, &UI3D_SceneLook::minimizeChanged);
}

UI3D_SceneLook::~UI3D_SceneLook()
{
    UTgetMinimizeNotifier()->remove(myMinimizeSlot);
    if (REgetCurrentRender())
        myStore->release();
}

void UI3D_SceneLook::minimizeChanged(void *data, int state)
{
    if (state == 1)
        static_cast<UI3D_SceneLook *>(data)->myFullClears = 2;
}

void UI3D_SceneLook::renderBackground(RE_OGLRender *r, int x, int y, int w,
                                      int h, int)
{
    myPaneW = w > 0 ? w : 1;
    myPaneH = h > 0 ? h : 1;
    myFading = 0;
    if (!r || w <= 0 || h <= 0)
        return;
    // The frame's display options come from the view; only a shaded view
    // (display mode 2) points the head light along its rotation. A
    // wireframe view lights nothing, and leaves the head light as the last
    // shaded view set it.
    if (myViewState) {
        if (myViewState->getDisplayMode() == 2)
            UI3DbeginFrame(*myViewState,
                           UI3DheadLightDirection(myViewState->block().rotation));
        else
            UI3DbeginFrame(*myViewState);
    }
    if (myViewState)
        myViewState->placeViewport(*r, x, y, myPaneW, myPaneH);
    else
        r->applyViewport(short(x), short(x + myPaneW - 1), short(y),
                         short(y + myPaneH - 1));
    float cr = 0, cg = 0, cb = 0;
    if (myViewState)
        myViewState->color(GR_BACKGROUND).getRGB(&cr, &cg, &cb);
    float alpha = myViewState ? myViewState->block().clear : 1.0f;
    // A pane that fades keeps every picture, also those of full clears, so
    // that the next frame starts from it.
    const int keep = alpha < 1;
    if (myFullClears > 0) {
        myFullClears--;
        alpha = 1;
    }
    r->setDepthTest(1);
    if (!(alpha < 1)) {
        myLastFade = 1;
        myStore->forget();
        myFading = keep;
        // Only the pane is cleared: it may share its window with other
        // gadgets (a control panel's view).
        REclearPane(x, y, myPaneW, myPaneH, cr, cg, cb);
        reloadView(r);
        return;
    }
    // A fading pane fills only with its background option: its last
    // picture, then the colour over it, inside its border, at the fade of
    // the frames that passed since; with its border option the border is
    // drawn over the edge.
    if (has(UI_LOOK_BACKGROUND))
        fadeBackground(r, x, y, cr, cg, cb, alpha);
    else
        r->clearDepth();
    if (has(UI_LOOK_BORDERS)) {
        REpushPixelSpace(myPaneW, myPaneH);
        const int depth = r->getDepthTest();
        r->setDepthTest(0);
        drawBorder(r, 0, 0, myPaneW, myPaneH);
        r->setDepthTest(depth);
        REpopPixelSpace();
    }
    reloadView(r);
}

void UI3D_SceneLook::fadeBackground(RE_OGLRender *r, int x, int y, float cr,
                                    float cg, float cb, float alpha)
{
    const double now = myClock ? myClock() : ui3dNowMs();
    const CH_Manager *ch = CHgetManager();
    const float fps = ch ? ch->getFramesPerSecond() : 30.0f;
    // The frames passed since the previous fading render of the program,
    // whichever pane made it and whatever opaque renders came between.
    double &last = ui3dGlobals().lastFadeTime;
    const int frames = last < 0 ? -1 : UI3DelapsedFrames(now - last, fps);
    last = now;
    const float fade = UI3DfadeAmount(alpha, frames);
    myLastFade = fade;
    myFading = 1;
    r->clearDepth();
    if (fade < 1 && !myStore->restore(x, y, myPaneW, myPaneH)) {
        // Nothing kept yet (or the pane changed size): start from the
        // colour.
        REclearColor(cr, cg, cb);
    } else if (fade > 0) {
        REcoverPane(r, myPaneW, myPaneH, cr, cg, cb, fade, getBorderSize());
    }
}

void UI3D_SceneLook::renderForeground(RE_OGLRender *r, int x, int y, int w,
                                      int h, int)
{
    if (r && myFading && w > 0 && h > 0)
        myStore->store(x, y, w, h);
}

void UI3D_SceneLook::reloadView(RE_OGLRender *r)
{
    if (r && myViewState)
        myViewState->setupProjection(*r, short(myPaneW), short(myPaneH));
}

int UI3D_SceneLook::beginPick(RE_OGLRender *r, unsigned *, int capacity,
                              int originX, int originY, int w, int h,
                              int boxX, int boxY, int boxW, int boxH)
{
    if (!r || capacity < 1)
        return 0;
    myPaneW = w > 0 ? w : 1;
    myPaneH = h > 0 ? h : 1;
    r->applyViewport(short(originX), short(originX + myPaneW - 1),
                     short(originY), short(originY + myPaneH - 1));
    // The renderer narrows every projection loaded while it picks to the
    // box, as a pick matrix would.
    r->beginPick(this, capacity, short(originX + boxX), short(originY + boxY),
                 short(boxW), short(boxH));
    myPicking = 1;
    return 1;
}

int UI3D_SceneLook::endPick(RE_OGLRender *r, unsigned *buffer)
{
    if (!r || !myPicking)
        return 0;
    myPicking = 0;
    // The buffer holds the capacity handed to beginPick; the renderer's own
    // buffer is no larger.
    return r->endPickRecords(buffer, 0x7fffffff);
}

// UI3D_SceneFeel ------------------------------------------------------------

UI3D_SceneFeel::UI3D_SceneFeel(const RE_WindowInfo *window)
    : mySceneLook(new UI3D_SceneLook(&myViewState))
{
    if (window) {
        myWindowInfo.reset(new RE_WindowInfo(*window));
        myWindowInfo->setTitle("UI3D_SceneFeel");
    }
}

UI3D_SceneFeel::~UI3D_SceneFeel() = default;

void UI3D_SceneFeel::setSceneLook(std::unique_ptr<UI3D_SceneLook> look)
{
    mySceneLook = look ? std::move(look)
                       : std::unique_ptr<UI3D_SceneLook>(
                             new UI3D_SceneLook(&myViewState));
}

void UI3D_SceneFeel::setPaneSize(int w, int h)
{
    myPaneW = w;
    myPaneH = h;
}

int UI3D_SceneFeel::paneWidth()
{
    int w = myPaneW > 0 ? myPaneW : getWidth();
    return w > 0 ? w : 1;
}

int UI3D_SceneFeel::paneHeight()
{
    int h = myPaneH > 0 ? myPaneH : getHeight();
    return h > 0 ? h : 1;
}

namespace {

// p·m for a row vector with w = 1, without the perspective divide.
UT_Vector3 ui3dPoint(const UT_Vector3 &p, const UT_Matrix4 &m)
{
    UT_Vector3 out;
    p.multiply(out, m);
    return out;
}

UT_Vector3 ui3dDirection(const UT_Vector3 &d, const UT_Matrix4 &m)
{
    UT_Vector3 out;
    d.multiply3(out, m);
    return out;
}

} // namespace

int UI3D_SceneFeel::mapToNearPlane(float x, float y, UT_Vector3 &nearPoint,
                                   UT_Vector3 &dir, int *ortho)
{
    const int w = paneWidth(), h = paneHeight();
    const GR_ProjectionWindow win =
        myViewState.computeProjection(short(w), short(h));
    // The pixel centre on the near plane, in view space.
    const float fx = (x + 0.5f) / float(w > 0 ? w : 1);
    const float fy = (y + 0.5f) / float(h > 0 ? h : 1);
    const float vx = win.left + (win.right - win.left) * fx;
    const float vy = win.bottom + (win.top - win.bottom) * fy;
    const UT_Vector3 o(vx, vy, -win.nearDist);
    // The direction is worked out in view space (from the eye through the
    // near-plane point, or straight ahead) and turned into world space:
    // the near plane may lie as close to the eye as a camera's 0.001, where
    // the difference of two world points would keep few digits.
    UT_Vector3 d(0, 0, -1);
    if (!win.ortho)
        d = o;
    myViewState.updateInverse();
    const UT_Matrix4 &inv = myViewState.inverseTransform();
    nearPoint = ui3dPoint(o, inv);
    dir = ui3dDirection(d, inv);
    if (ortho)
        *ortho = win.ortho ? 1 : 0;
    if (dir.normalize() == 0.0)
        return -1;
    return 0;
}

int UI3D_SceneFeel::mapToWorld(float x, float y, UT_Vector3 &origin,
                               UT_Vector3 &dir)
{
    int ortho = 0;
    UT_Vector3 nearPoint;
    const int r = mapToNearPlane(x, y, nearPoint, dir, &ortho);
    if (ortho) {
        origin = nearPoint;
    } else {
        myViewState.updateInverse();
        origin = ui3dPoint(UT_Vector3(0, 0, 0), myViewState.inverseTransform());
    }
    return r;
}

int UI3D_SceneFeel::projectToPane(const UT_Vector3 &p, float *x, float *y)
{
    const int w = paneWidth(), h = paneHeight();
    const GR_ProjectionWindow win =
        myViewState.computeProjection(short(w), short(h));
    myViewState.updateView();
    const UT_Vector3 v = ui3dPoint(p, myViewState.viewTransform());
    float px = v.x(), py = v.y();
    if (!win.ortho) {
        // In front of the eye the view-space z is negative; a point on or
        // behind the eye has no pane position and answers (0, 0).
        if (v.z() >= 0.0f) {
            if (x)
                *x = 0;
            if (y)
                *y = 0;
            return -1;
        }
        const float s = win.nearDist / -v.z();
        px *= s;
        py *= s;
    }
    const float fx = (px - win.left) / (win.right - win.left);
    const float fy = (py - win.bottom) / (win.top - win.bottom);
    if (x)
        *x = fx * float(w) - 0.5f;
    if (y)
        *y = fy * float(h) - 0.5f;
    return 0;
}

int UI3D_SceneFeel::intersectPlane(float x, float y, const UT_Plane &plane,
                                   UT_Vector3 &hit)
{
    // The window point's ray; a view that cannot be unprojected gives the
    // ray down z, as every query of the window point does.
    UT_Vector3 o, d;
    viewRay(x, y, o, d);
    return plane.intersectRay(o, d, hit);
}

int UI3DsegmentCode(int code)
{
    if (code == -3)
        return 2;
    if (code == -2)
        return 1;
    return code > 0 ? -1 : 0;
}

int UI3D_SceneFeel::intersectSegment(float x, float y, const UT_Vector3 &a,
                                     const UT_Vector3 &b, UT_Vector3 &out)
{
    UT_Vector3 o, d;
    viewRay(x, y, o, d);
    const int code = out.segmentIntersect(a, b, o, d);
    // Parallel: no nearest point, a miss like a failed ray.
    return code == -1 ? -1 : UI3DsegmentCode(code);
}

int UI3D_SceneFeel::nearestOnLine(float x, float y, const UT_Vector3 &origin,
                                  const UT_Vector3 &dir, UT_Vector3 &out)
{
    UT_Vector3 o, d;
    viewRay(x, y, o, d);
    // Closest points of the lines origin + s·dir and o + t·d.
    const UT_Vector3 &a = dir;
    const double aa = a.dot(a), ad = a.dot(d), dd = d.dot(d);
    const double denom = aa * dd - ad * ad;
    if (std::fabs(denom) <= 1e-10 * aa * dd || aa == 0.0)
        return -1;
    UT_Vector3 r = origin;
    r -= o;
    const double ar = a.dot(r), dr = d.dot(r);
    const double s = (ad * dr - dd * ar) / denom;
    out.assign(float(origin.x() + s * a.x()), float(origin.y() + s * a.y()),
               float(origin.z() + s * a.z()));
    return 0;
}

namespace {

// c = a·b of column-major 4×4 matrices.
void ui3dMultiply(const double a[16], const double b[16], double c[16])
{
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            double sum = 0;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            c[col * 4 + row] = sum;
        }
}

// The inverse of m by cofactors; false when m is singular.
bool ui3dInvert(const double m[16], double out[16])
{
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
             m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
             m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
              m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
              m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0 || !std::isfinite(det))
        return false;
    for (int i = 0; i < 16; i++)
        out[i] = inv[i] / det;
    return true;
}

// The world point of window point (x, y) at depth z (0 near, 1 far), as
// gluUnProject finds it; false when the matrices cannot be inverted.
bool ui3dUnproject(double x, double y, double z, const double mv[16],
                   const double proj[16], const int vp[4], double out[3])
{
    double pm[16], inv[16];
    ui3dMultiply(proj, mv, pm);
    if (!ui3dInvert(pm, inv))
        return false;
    const double in[4] = {(x - vp[0]) / vp[2] * 2 - 1, (y - vp[1]) / vp[3] * 2 - 1,
                          z * 2 - 1, 1};
    double o[4];
    for (int row = 0; row < 4; row++)
        o[row] = inv[row] * in[0] + inv[4 + row] * in[1] + inv[8 + row] * in[2] +
                 inv[12 + row] * in[3];
    if (o[3] == 0)
        return false;
    for (int i = 0; i < 3; i++)
        out[i] = o[i] / o[3];
    return true;
}

// Attempt n of a disturbed model-view: 0..149 add a shear of
// (n / 3)·1e-5 in one of the three axis pairs, 150..299 rotate by 1e-5
// about x, y or z (blocks of 50).
void ui3dDisturb(const double mv[16], int n, double out[16])
{
    std::copy(mv, mv + 16, out);
    if (n < 150) {
        const double shear = (n / 3) * 0.00001;
        static const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        const int *p = pairs[n % 3];
        double s[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        s[p[1] * 4 + p[0]] = shear;
        ui3dMultiply(mv, s, out);
        return;
    }
    const int axis = ((n - 150) / 50) % 3;
    const double a = 0.00001, c = std::cos(a), sn = std::sin(a);
    double rot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    rot[i * 4 + i] = c;
    rot[j * 4 + i] = -sn;
    rot[i * 4 + j] = sn;
    rot[j * 4 + j] = c;
    ui3dMultiply(mv, rot, out);
}

} // namespace

void UI3D_SceneFeel::getUnprojectMatrices(double modelView[16],
                                          double projection[16],
                                          int viewport[4])
{
    const int w = paneWidth(), h = paneHeight();
    const GR_ProjectionWindow win = myViewState.computeProjection(short(w), short(h));
    myViewState.updateView();
    const float *v = myViewState.viewTransform().data();
    for (int i = 0; i < 16; i++)
        modelView[i] = v[i];
    const double l = win.left, r = win.right, b = win.bottom, t = win.top,
                 n = win.nearDist, f = win.farDist;
    std::fill(projection, projection + 16, 0.0);
    if (win.ortho) {
        projection[0] = 2 / (r - l);
        projection[5] = 2 / (t - b);
        projection[10] = -2 / (f - n);
        projection[12] = -(r + l) / (r - l);
        projection[13] = -(t + b) / (t - b);
        projection[14] = -(f + n) / (f - n);
        projection[15] = 1;
    } else {
        projection[0] = 2 * n / (r - l);
        projection[5] = 2 * n / (t - b);
        projection[8] = (r + l) / (r - l);
        projection[9] = (t + b) / (t - b);
        projection[10] = -(f + n) / (f - n);
        projection[11] = -1;
        projection[14] = -2 * f * n / (f - n);
    }
    viewport[0] = 0;
    viewport[1] = 0;
    viewport[2] = w;
    viewport[3] = h;
}

int UI3D_SceneFeel::viewRay(float x, float y, UT_Vector3 &start, UT_Vector3 &dir)
{
    myRayAttempts = 0;
    start.assign(0, 0, 0);
    dir.assign(0, 0, 1);
    if (!UI_Object::getManager() || !UI_Object::getRenderer())
        return 0;
    double mv[16], proj[16];
    int vp[4];
    getUnprojectMatrices(mv, proj, vp);
    double tried[16];
    std::copy(mv, mv + 16, tried);
    for (int attempt = 0; attempt <= 300; attempt++) {
        if (attempt > 0)
            ui3dDisturb(mv, attempt - 1, tried);
        myRayAttempts = attempt;
        double n[3], f[3];
        if (!ui3dUnproject(x, y, 0, tried, proj, vp, n) ||
            !ui3dUnproject(x, y, 1, tried, proj, vp, f))
            continue;
        double d[3] = {f[0] - n[0], f[1] - n[1], f[2] - n[2]};
        if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]))
            continue;
        const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (len2 > double(FLT_MIN) && len2 != 1) {
            const double len = std::sqrt(len2);
            for (double &c : d)
                c /= len;
        }
        start.assign(float(n[0]), float(n[1]), float(n[2]));
        dir.assign(float(d[0]), float(d[1]), float(d[2]));
        return 1;
    }
    start.assign(0, 0, 0);
    dir.assign(0, 0, 1);
    return 0;
}

int UI3D_SceneFeel::viewDirection(float x, float y, UT_Vector3 &dir)
{
    UT_Vector3 start;
    return viewRay(x, y, start, dir);
}

UI_Event *UI3D_SceneFeel::intersectLineEvent(UI_Event *e, const UT_Vector3 &origin,
                                             const UT_Vector3 &dir)
{
    if (!e || !e->value)
        return nullptr;
    float xy[2] = {0, 0};
    e->value->getValues(xy, 2);
    UT_Vector3 hit;
    if (nearestOnLine(xy[0], xy[1], origin, dir, hit))
        return nullptr;
    const float v[3] = {hit.x(), hit.y(), hit.z()};
    e->value->setValues(v, 3);
    return e;
}

UI_Event *UI3D_SceneFeel::intersectPlaneEvent(UI_Event *e, const UT_Plane &plane)
{
    if (!e || !e->value)
        return nullptr;
    float xy[2] = {0, 0};
    e->value->getValues(xy, 2);
    UT_Vector3 hit;
    if (intersectPlane(xy[0], xy[1], plane, hit))
        return nullptr;
    const float v[3] = {hit.x(), hit.y(), hit.z()};
    e->value->setValues(v, 3);
    return e;
}

void UI3D_SceneFeel::frameBox(const UT_BoundingBox &box, int planeCode)
{
    const int dir = planeCode == 5   ? GR_HOME_TOP
                    : planeCode == 4 ? GR_HOME_RIGHT
                                     : GR_HOME_FRONT;
    myViewState.home(short(paneWidth()), short(paneHeight()), box, dir);
}
