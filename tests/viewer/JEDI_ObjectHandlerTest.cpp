// The display records of the object editor's view: the camera's visible
// mask (matched as Python's fnmatch.fnmatchcase does, jedi_ref.py "masks"),
// a light drawn in its dimmed colour and black at a dimmer of 0.001 or
// less, light lists rebuilt only when the "lightmask" text changes, template
// geometry beside the shown object, and
// objects marked not drawable left out.
#include "tests/viewer/JEDI_ViewFixture.h"

#include "obj/OBJ_Camera.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Light.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"
#include "viewer/JEDI_CameraMenu.h"
#include "viewer/UI3D_Scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

class JEDI_ObjectHandlerTest : public JEDI_ViewFixture {
protected:
    // A light that draws a box, so that its colour reaches its drawable.
    OBJ_Node *light(const char *type, const char *name)
    {
        OBJ_Node *o = object(type, name);
        if (o && o->createNode("box", "box1"))
            o->getChild(0)->setFlag('d', 1);
        if (o)
            o->setFlag('d', 1);
        return o;
    }
    int drawn(OBJ_Node *o)
    {
        JEDI_ObjectHandler *r = view->findRecord(o);
        return r && r->detail() && r->detail()->getDetail() ? 1 : 0;
    }
};

TEST_F(JEDI_ObjectHandlerTest, MasksMatchAsFnmatchcase)
{
    struct Case {
        const char *mask, *name;
        int shown;
    } cases[] = {
        {"*", "geo1", 1},          {"*", "light1", 1},
        {"", "geo1", 0},           {"geo*", "geo1", 1},
        {"geo*", "geo", 1},        {"geo*", "Geo1", 0},
        {"geo*", "ageo1", 0},      {"geo*", "light1", 0},
        {"geo? light*", "geo1", 1}, {"geo? light*", "geo12", 0},
        {"geo? light*", "light", 1}, {"geo? light*", "lamp", 0},
        {"cam[12],,box", "cam1", 1}, {"cam[12],,box", "cam2", 1},
        {"cam[12],,box", "cam3", 0}, {"cam[12],,box", "box", 1},
        {"cam[12],,box", "boxes", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.mask) + " / " + k.name);
        EXPECT_EQ(JEDImatchMask(k.name, k.mask), k.shown);
    }
    // Many stars over a long name that almost matches: answered, and as
    // fnmatchcase answers.
    const std::string as(60, 'a');
    EXPECT_EQ(JEDImatchMask(as.c_str(), "*a*a*a*a*a*a*b"), 0);
    EXPECT_EQ(JEDImatchMask((as.substr(1) + "b").c_str(), "*a*a*a*a*a*a*b"), 1);
}

// A synth's long wildcard against a synth's long names, while drawing: the
// visible mask and the light mask charge what they compare to the draw's
// budget, and once it is spent nothing more is matched: the object is not
// shown, nor lit, and the budget's refusal is given.
TEST_F(JEDI_ObjectHandlerTest, LongMasksChargeTheDrawsBudget)
{
    const std::string name(4000, 'a');
    const std::string mask = "*" + std::string(1000, 'a') + "b";
    OBJ_Geometry *geo = dynamic_cast<OBJ_Geometry *>(geometry("geo1"));
    OBJ_Node *lamp = light("light", name.c_str());
    ASSERT_TRUE(geo && lamp);
    geo->setString(UT_String(mask.c_str()), "lightmask", 0, 0);

    UT_Interrupt *irq = UTgetInterrupt();
    UT_FrameBudget *saved = irq->getBudget();
    UT_FrameBudget budget;
    budget.setLimits(1000000, 0);
    irq->setBudget(&budget);
    budget.start(0);
    budget.beginCook(0);
    UTgetErrorManager()->clearErrors();
    const struct {
        const char *what;
        std::function<int()> match;
    } matchers[] = {
        {"visible mask", [&] { return JEDImatchMask(name.c_str(), mask.c_str()); }},
        {"light mask", [&] { return geo->isLitBy(lamp, 0); }},
    };
    for (const auto &m : matchers) {
        SCOPED_TRACE(m.what);
        budget.start(0);
        const int64_t before = budget.getEvaluations();
        EXPECT_EQ(m.match(), 0);
        // About a million characters for each of the 3000 positions the
        // star tries: 180000 units at least.
        EXPECT_GE(budget.getEvaluations() - before, 180000);
        int draws = 1;
        while (!budget.isExceeded() && draws < 100) {
            m.match();
            ++draws;
        }
        EXPECT_TRUE(budget.isExceeded());
        EXPECT_LT(draws, 10);
        UT_String out;
        UTgetErrorManager()->getErrorMessages(out, 0, 1);
        EXPECT_NE(std::string(out.buffer() ? out.buffer() : "").find("budget of 1000000"),
                  std::string::npos)
            << (out.buffer() ? out.buffer() : "");
        UTgetErrorManager()->clearErrors();
    }
    // Spent, even a mask that matches shows nothing.
    EXPECT_EQ(JEDImatchMask(name.c_str(), "*"), 0);
    budget.endCook();
    irq->setBudget(saved);
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(JEDImatchMask(name.c_str(), "*"), 1);
}

TEST_F(JEDI_ObjectHandlerTest, TheCamerasVisibleMaskChoosesWhatIsDrawn)
{
    OBJ_Node *geo1 = geometry("geo1"), *geo2 = geometry("geo2"),
             *box = geometry("box");
    auto *cam = dynamic_cast<OBJ_Camera *>(object("cam", "cam1"));
    ASSERT_TRUE(geo1 && geo2 && box && cam);
    makeView();
    view->lookThrough(cam, active());
    struct Case {
        const char *mask;
        int geo1, geo2, box;
    } cases[] = {{"*", 1, 1, 1},
                 {"", 0, 0, 0},
                 {"geo*", 1, 1, 0},
                 {"geo2 box", 0, 1, 1},
                 {"geo[1]", 1, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mask);
        cam->setString(UT_String(k.mask), "visiblemask", 0, 0);
        pump();
        EXPECT_EQ(view->isAllVisible(), std::string(k.mask) == "*");
        EXPECT_EQ(drawn(geo1), k.geo1);
        EXPECT_EQ(drawn(geo2), k.geo2);
        EXPECT_EQ(drawn(box), k.box);
    }
    // Without the camera every object is drawn again.
    view->lookThrough(nullptr, active());
    pump();
    EXPECT_EQ(drawn(geo1) + drawn(geo2) + drawn(box), 3);
}

TEST_F(JEDI_ObjectHandlerTest, ALightIsDrawnInItsDimmedColour)
{
    OBJ_Node *l = light("light", "light1");
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < 3; i++)
        l->setFloat("c", 0.5f, i, 0);
    makeView();
    struct Case {
        float dimmer, expected;
    } cases[] = {{2.0f, 1.0f}, {1.0f, 0.5f}, {0.0011f, 0.00055f},
                 {0.001f, 0.0f}, {0.0f, 0.0f}, {-3.0f, 0.0f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.dimmer);
        l->setFloat("dimmer", k.dimmer, 0, 0);
        pump();
        JEDI_ObjectHandler *r = view->findRecord(l);
        ASSERT_TRUE(r && r->detail());
        ASSERT_TRUE(drawn(l));
        EXPECT_TRUE(r->detail()->getDetailFlags() & UI3D_DETAIL_OWN_COLOR);
        float rgb[3];
        r->detail()->getColor().getRGB(&rgb[0], &rgb[1], &rgb[2]);
        for (float c : rgb)
            EXPECT_NEAR(c, k.expected, 1e-7f);
    }
}

// A new own colour frees the textures the detail's drawing bound, but only
// when it shows differently: colours are compared as 8-bit RGB (0.5 and
// 0.5005 both show as 128, 0.9 as 230).
TEST_F(JEDI_ObjectHandlerTest, AColourThatShowsDifferentlyFreesTheTextures)
{
    OBJ_Node *l = light("light", "light1");
    ASSERT_NE(l, nullptr);
    l->setFloat("dimmer", 1.0f, 0, 0);
    for (int i = 0; i < 3; i++)
        l->setFloat("c", 0.5f, i, 0);
    makeView();
    JEDI_ObjectHandler *r = view->findRecord(l);
    ASSERT_TRUE(r && r->detail());
    struct Case {
        float red;
        int freed;
    } cases[] = {{0.5005f, 0}, {0.9f, 1}, {0.9f, 0}, {0.5f, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.red);
        r->detail()->setNeedsRebuild(0);
        l->setFloat("c", k.red, 0, 0);
        r->dirty = 1;
        view->requestUpdate();
        pump();
        EXPECT_EQ(r->detail()->needsRebuild(), k.freed);
        float rgb[3];
        r->detail()->getColor().getRGB(&rgb[0], &rgb[1], &rgb[2]);
        EXPECT_FLOAT_EQ(rgb[0], k.red);
    }
}

// An object that shows its pivot keeps its world pivot in its drawable:
// at the origin of its frame, here moved by (1, 2, 3) under a parent moved
// by (10, 0, 0).
TEST_F(JEDI_ObjectHandlerTest, AnObjectShowingItsPivotKeepsItsWorldPivot)
{
    OBJ_Node *parent = geometry("parent"), *child = geometry("child");
    ASSERT_TRUE(parent && child);
    parent->setFloat("t", 10.0f, 0, 0);
    child->setInput(0, parent);
    const float t[3] = {1, 2, 3};
    for (int i = 0; i < 3; i++)
        child->setFloat("t", t[i], i, 0);
    makeView();
    JEDI_ObjectHandler *r = view->findRecord(child);
    ASSERT_TRUE(r && r->detail());
    EXPECT_EQ(r->detail()->getPivot(), UT_Vector3(0, 0, 0));
    child->setOriginDisplay(1);
    r->dirty = 1;
    view->requestUpdate();
    pump();
    EXPECT_EQ(r->detail()->getPivot(), UT_Vector3(11, 2, 3));
}

TEST_F(JEDI_ObjectHandlerTest, AnUnchangedLightMaskRebuildsNothing)
{
    OBJ_Node *geo = geometry("geo1");
    OBJ_Node *key = light("light", "key"), *fill = light("light", "fill");
    ASSERT_TRUE(geo && key && fill);
    makeView();
    EXPECT_EQ(view->getLights().size(), 2u);
    JEDI_ObjectHandler *r = view->findRecord(geo);
    ASSERT_TRUE(r && r->lightIds);
    EXPECT_EQ(r->lightIds->size(), 2u);
    const int before = view->getLightRebuilds();
    // The same text again: the record is updated, its lights are kept.
    geo->setString(UT_String("*"), "lightmask", 0, 0);
    r->dirty = 1;
    view->requestUpdate();
    pump();
    EXPECT_EQ(view->getLightRebuilds(), before);
    // A new text rebuilds once.
    geo->setString(UT_String("key"), "lightmask", 0, 0);
    pump();
    EXPECT_EQ(view->getLightRebuilds(), before + 1);
    ASSERT_EQ(r->lightIds->size(), 1u);
    EXPECT_EQ((*r->lightIds)[0],
              dynamic_cast<OBJ_Ambient *>(key)->getRenderLight());
    EXPECT_EQ(r->detail()->getLights(), *r->lightIds);
    // A light that goes leaves every list.
    objects->destroyNode(key);
    pump();
    EXPECT_EQ(view->getLights().size(), 1u);
    EXPECT_TRUE(r->lightIds->empty());
}

// The view's lighting override empties every lit record's light range and
// resets its light mask text, so the next update rebuilds the list even
// though the object's "lightmask" text never changed; turned off, the
// rebuild brings back the lights that light the object.
TEST_F(JEDI_ObjectHandlerTest, TheLightingOverrideEmptiesEveryLightList)
{
    OBJ_Node *geo = geometry("geo1");
    OBJ_Node *key = light("light", "key"), *fill = light("light", "fill");
    ASSERT_TRUE(geo && key && fill);
    makeView();
    JEDI_ObjectHandler *r = view->findRecord(geo);
    ASSERT_TRUE(r && r->lightIds && r->detail());
    ASSERT_EQ(r->lightIds->size(), 2u);
    struct Case {
        int on;
        size_t lights;
    } table[] = {{1, 0}, {0, 2}, {1, 0}};
    for (const Case &c : table) {
        SCOPED_TRACE(c.on);
        const int before = view->getLightRebuilds();
        view->setLightingOverride(c.on);
        EXPECT_EQ(view->getLightingOverride(), c.on);
        EXPECT_EQ(r->lightMask, std::string(JEDI_UNSET_LIGHTMASK));
        EXPECT_EQ(r->dirty, 1);
        pump();
        EXPECT_GT(view->getLightRebuilds(), before);
        EXPECT_EQ(r->dirty, 0);
        EXPECT_EQ(r->lightIds->size(), c.lights);
        EXPECT_EQ(r->detail()->getLights(), *r->lightIds);
    }
}

TEST_F(JEDI_ObjectHandlerTest, AnObjectThatIsNotDrawableIsCleanedWithoutBeingDrawn)
{
    OBJ_Node *hidden = geometry("hidden"), *shown = geometry("shown");
    ASSERT_TRUE(hidden && shown);
    hidden->setNotDrawable(1);
    makeView();
    JEDI_ObjectHandler *r = view->findRecord(hidden);
    ASSERT_TRUE(r && r->detail());
    EXPECT_EQ(drawn(hidden), 0);
    EXPECT_EQ(drawn(shown), 1);
    // Clean, with the change marks cleared.
    EXPECT_EQ(r->dirty, 0);
    EXPECT_EQ(r->flags & (JEDI_REC_GEO_CHANGED | JEDI_REC_MATERIAL_CHANGED), 0u);
    // Drawable again, its next update draws it.
    hidden->setNotDrawable(0);
    r->dirty = 1;
    view->requestUpdate();
    pump();
    EXPECT_EQ(drawn(hidden), 1);
}

} // namespace

namespace {

// The object's "shading" menu (auto, wireframe, hidden line, smooth) is the
// shading its drawable draws with, whatever the viewport's.
TEST_F(JEDI_ObjectHandlerTest, TheObjectsShadingReachesItsDrawable)
{
    OBJ_Node *geo = geometry("geo1");
    ASSERT_TRUE(geo);
    makeView();
    JEDI_ObjectHandler *r = view->findRecord(geo);
    ASSERT_TRUE(r && r->detail());
    EXPECT_EQ(r->detail()->getShadingOverride(), 0);
    for (int shading : {1, 2, 3, 0}) {
        SCOPED_TRACE(shading);
        geo->setInt("shading", shading, 0, 0);
        r->dirty = 1;
        view->requestUpdate();
        pump();
        EXPECT_EQ(r->detail()->getShadingOverride(), shading);
    }
}

} // namespace

namespace {

// Template geometry beside the shown object: each entry's drawable is a
// child of every viewport, of kind B when asked and of kind A by the
// operator's template flag, placed by the shown object's world transform
// only while the world view is on; removing it takes it out of every
// viewport.
TEST_F(JEDI_ObjectHandlerTest, TemplatesAreDrawnBesideTheShownObject)
{
    OBJ_Node *geo = geometry("geo1");
    ASSERT_TRUE(geo && geo->getChild(0));
    OP_Node *sop = geo->getChild(0);
    geo->setFloat("t", 2.0f, 0, 0);
    makeView();
    EXPECT_EQ(view->addTemplate(sop, 1), nullptr); // no shown object
    view->showNode(geo, nullptr);
    pump();
    ASSERT_EQ(view->getShownObject(), geo);
    EXPECT_EQ(view->addTemplate(nullptr, 0), nullptr);

    sop->setTemplate(1);
    struct Case {
        int kindB, worldView;
        float tx; // the translation the drawable gets
    } cases[] = {{1, 0, 0.0f}, {0, 1, 2.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kindB << " " << c.worldView);
        view->worldViewValue().setValue(c.worldView);
        view->worldViewValue().changed(nullptr, 1);
        pump();
        JEDI_TemplateEntry *e = view->addTemplate(sop, c.kindB);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(view->findTemplate(sop), e);
        UI3D_Detail *d = e->detail.get();
        EXPECT_NE(d->getDetail(), nullptr);
        EXPECT_EQ((d->getDetailFlags() & UI3D_DETAIL_KIND_B) != 0, c.kindB != 0);
        EXPECT_NE(d->getDetailFlags() & UI3D_DETAIL_KIND_A, 0u);
        EXPECT_FLOAT_EQ(d->getTransform()(3, 0), c.tx);
        // The viewports that hold the drawable as a child.
        // (By address: after its removal the drawable is gone.)
        auto holders = [&](uintptr_t look) {
            int n = 0;
            for (int v = 0; v < view->viewportCount(); v++)
                if (DM_Viewport *vp = view->viewportAt(v))
                    for (int k = 0; k < vp->getChildCount(); k++)
                        n += reinterpret_cast<uintptr_t>(vp->getChild(k)->getLook()) == look;
            return n;
        };
        const uintptr_t at = reinterpret_cast<uintptr_t>(static_cast<UI_Look *>(d));
        EXPECT_GT(view->viewportCount(), 0);
        EXPECT_EQ(holders(at), view->viewportCount());
        view->removeTemplate(sop);
        EXPECT_EQ(view->findTemplate(sop), nullptr);
        EXPECT_EQ(view->templateCount(), 0);
        EXPECT_EQ(holders(at), 0);
    }
    // Every child with the template flag, in child order.
    view->addTemplates();
    EXPECT_EQ(view->templateCount(), 1);
    view->clearTemplates();
    EXPECT_EQ(view->templateCount(), 0);
}

} // namespace
