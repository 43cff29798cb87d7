#include "math/UT_BoundingBox.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Feel.h"
#include "ui/UI_LabeledLooks.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "tests/ui/UI_TestManager.h"

#include <gtest/gtest.h>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A feel that counts its draws instead of drawing; with askAgain its
// draws ask for one more queued draw (as a gadget that finds its content
// changed while drawing does).
class CountingFeel : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    void redrawNow() override
    {
        draws++;
        if (askAgain)
        {
            askAgain = false;
            requestRedraw(UI_REDRAW_QUEUE);
        }
    }
    void redrawInPlace() override { inPlace++; }
    int draws = 0;
    int inPlace = 0;
    bool askAgain = false;
};

// A look whose content is 4 by 2 units: a stretching feel, whose size
// comes from its content, measures 4 by 2.
class SizedLook : public UI_Look
{
public:
    SizedLook() : UI_Look(UT_Color(), UT_Color()) {}
    void getPreferredSize(RE_OGLRender *, float *w, float *h) override
    {
        *w = 4;
        *h = 2;
    }
};
SizedLook theSizedLook;

// A leaf of a set size.
UI_Feel *leaf(float w, float h) { return new UI_Feel(&theSizedLook, w, h); }

class UI_FeelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
        manager->setOffscreenPixelsPerUnit(20);
    }
    void TearDown() override
    {
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        UIresetFeelState();
    }

    // A container of three 4 by 2 children.
    UI_Feel *threeChildren(int code, float margin, float spacing)
    {
        UI_Feel *box = new UI_Feel(nullptr, -1, -1, code, margin, spacing);
        for (int i = 0; i < 3; i++)
            box->appendChild(leaf(4, 2));
        return box;
    }

    RE_OGLRender *const render = nullptr; // layout without a display
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};

struct Placed
{
    float x, y;
};

void expectPlaced(UI_Feel *box, const std::vector<Placed> &where)
{
    ASSERT_EQ(box->getChildCount(), int(where.size()));
    for (size_t i = 0; i < where.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(box->getChild(int(i))->getUnitX(), where[i].x);
        EXPECT_FLOAT_EQ(box->getChild(int(i))->getUnitY(), where[i].y);
    }
}

struct Laid
{
    float x, y, w, h;
};

// Each child's place and size, in the box's order.
template <size_t N>
void expectLaid(UI_Feel *box, const Laid (&where)[N])
{
    ASSERT_EQ(box->getChildCount(), int(N));
    for (size_t i = 0; i < N; i++)
    {
        SCOPED_TRACE(i);
        UI_Feel *k = box->getChild(int(i));
        EXPECT_FLOAT_EQ(k->getUnitX(), where[i].x);
        EXPECT_FLOAT_EQ(k->getUnitY(), where[i].y);
        EXPECT_FLOAT_EQ(k->getUnitWidth(), where[i].w);
        EXPECT_FLOAT_EQ(k->getUnitHeight(), where[i].h);
    }
}

} // namespace

TEST_F(UI_FeelTest, PixelRectangleRoundsHalfUp)
{
    manager->setOffscreenPixelsPerUnit(3);
    UI_Feel f(nullptr, 0.1f, 2);
    f.setPosition(1.5f, 0);
    EXPECT_EQ(f.getX(), 5); // 4.5 rounds up
    EXPECT_EQ(f.getWidth(), 0);
    EXPECT_EQ(f.getHeight(), 6);
    // A scale below 2 is clamped, never divides into nothing.
    manager->setOffscreenPixelsPerUnit(0);
    UI_Feel g(nullptr, 3, 3);
    EXPECT_EQ(g.getWidth(), 6);
    // Pixel sizes hold more than 16 bits.
    manager->setOffscreenPixelsPerUnit(100);
    UI_Feel big(nullptr, 500, 1);
    EXPECT_EQ(big.getWidth(), 50000);
}

// Margins and spacing snap to whole pixels: floor(v * ppu + 0.5) / ppu,
// negatives first becoming 0. At 3 pixels a unit: 0.5 is 1.5 pixels and
// rounds up to 2; 0.1 is 0.3 pixels and rounds to none; 1/6 is exactly
// half a pixel and rounds up to 1.
TEST_F(UI_FeelTest, MarginsSnapToWholePixels)
{
    manager->setOffscreenPixelsPerUnit(3);
    struct Case
    {
        float in, pixels;
    } cases[] = {{0.5f, 2}, {0.1f, 0}, {1.0f / 6.0f, 1}, {-1, 0}, {2, 6}, {0.49f, 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.in);
        UI_Feel f(nullptr, 1, 1);
        f.setMargins(c.in, c.in);
        EXPECT_FLOAT_EQ(f.getMargin(), c.pixels / 3.0f);
        EXPECT_FLOAT_EQ(f.getSpacing(), c.pixels / 3.0f);
    }
}

TEST_F(UI_FeelTest, SetSizeInvalidatesOnlyOnChange)
{
    UI_Feel *box = threeChildren(UI_LAYOUT_VERTICAL, 0, 0);
    box->layout(render);
    ASSERT_TRUE(box->flags().isSet(UI_FEEL_LAYOUT_VALID));
    box->getChild(0)->setSize(4, 2);
    EXPECT_TRUE(box->flags().isSet(UI_FEEL_LAYOUT_VALID));
    box->getChild(0)->setSize(5, 2);
    EXPECT_FALSE(box->flags().isSet(UI_FEEL_LAYOUT_VALID));
    box->destroy();
}

TEST_F(UI_FeelTest, TreeRules)
{
    UI_Feel &a = *new UI_Feel, &b = *new UI_Feel;
    UI_Feel *c = new UI_Feel, *d = new UI_Feel;
    c->appendChild(d);
    d->enable(1);
    a.enable(0);
    a.appendChild(c);
    EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(d->isEnabled()); // the subtree is disabled
    // Appending to an enabled feel does not enable a disabled child.
    b.appendChild(c);
    EXPECT_EQ(a.getChildCount(), 0); // moved from its old parent
    EXPECT_EQ(c->getParent(), &b);
    EXPECT_FALSE(c->isEnabled());
    // An ancestor, or the feel itself, is refused as a child: taken, it
    // would make the tree a cycle that every walk and draw follows for ever.
    EXPECT_EQ(d->appendChild(&b), 0);
    EXPECT_EQ(d->appendChild(c), 0);
    EXPECT_EQ(c->appendChild(c), 0);
    EXPECT_EQ(b.getParent(), nullptr);
    // Overlay and pick mode pass down; they are never taken away.
    a.setPickMode(1);
    a.appendChild(c);
    EXPECT_TRUE(d->flags().isSet(UI_FEEL_PICK_MODE));
    // Moving to the front keeps the others in order.
    UI_Feel *e = new UI_Feel, *f = new UI_Feel;
    a.appendChild(e);
    a.appendChild(f);
    a.moveChildToFirst(f);
    EXPECT_EQ(a.getChild(0), f);
    EXPECT_EQ(a.getChild(1), c);
    EXPECT_EQ(a.getChild(2), e);
    a.destroy();
    b.destroy();
}

namespace {

// A top-level window without a display: it keeps the focus and the entered
// feel that its feels forward to it.
class BareWindow : public UI_FocusHolder
{
public:
    UI_NativeWindow getNativeWindow() const override { return 1; }
    void setEnteredFeel(UI_Feel *f) override { entered = f; }
    UI_Feel *getEnteredFeel() override { return entered; }
    UI_Feel *entered = nullptr;
};

} // namespace

TEST_F(UI_FeelTest, CoordinatesRoundTripAndStopAtTheWindow)
{
    // 20 pixels a unit on a 1024-pixel-high screen: the window at pixels
    // (100, 200) and 300 by 400 has its bottom 1024 - 400 - 200 = 424
    // above the screen's; the child lies at (20, 40), the grandchild at
    // (10, 10) in it.
    BareWindow w;
    w.setSize(15, 20);
    w.setPosition(5, 10);
    UI_Feel *child = leaf(2, 2), *grand = leaf(1, 1);
    child->setPosition(1, 2);
    grand->setPosition(0.5f, 0.5f);
    w.appendChild(child);
    child->appendChild(grand);
    struct Case
    {
        const char *name;
        int throughWindow;
        int outerX, outerY; // on the screen, or in the window's pixels
        int localX, localY;
    };
    const Case cases[] = {
        {"through the window", 1, 500, 600, 500 - 100 - 20 - 10,
         600 - 424 - 40 - 10},
        {"up to the window", 0, 60, 70, 60 - 20 - 10, 70 - 40 - 10},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        int x = c.outerX, y = c.outerY;
        grand->globalToLocal(&x, &y, c.throughWindow);
        EXPECT_EQ(x, c.localX);
        EXPECT_EQ(y, c.localY);
        grand->localToGlobal(&x, &y, c.throughWindow);
        EXPECT_EQ(x, c.outerX);
        EXPECT_EQ(y, c.outerY);
    }
    // A window converts nothing up to itself.
    int x = 7, y = 9;
    w.localToGlobal(&x, &y, 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    w.globalToLocal(&x, &y, 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);

    // Taking a feel away drops the focus and the entered feel that it, or
    // a feel inside it, holds; it is dropped even when the feel is asked
    // of a parent that does not hold it.
    w.focus = grand;
    w.entered = grand;
    EXPECT_EQ(w.removeChild(child), 1);
    EXPECT_EQ(w.focus, nullptr);
    EXPECT_EQ(w.entered, nullptr);
    w.appendChild(child);
    UI_Feel *other = leaf(1, 1);
    w.appendChild(other);
    w.focus = child;
    EXPECT_EQ(other->removeChild(child), 0);
    EXPECT_EQ(w.focus, nullptr);
    EXPECT_EQ(child->getParent(), &w);
    w.removeChild(other);
    delete other;
    w.removeChild(child);
    child->destroy();
}

TEST_F(UI_FeelTest, FindFeelAtEdgesAndOrder)
{
    UI_Feel top(nullptr, 10, 10);
    UI_Feel *first = leaf(5, 5), *second = leaf(5, 5);
    top.appendChild(first);
    top.appendChild(second);
    top.doOpen();
    UI_Event e(UI_BUTTON, &top, &top);
    e.state.x = 99; // pixelWidth is 100 at 20 per unit
    e.state.y = 10;
    EXPECT_EQ(top.findFeelAt(&e), first); // overlap: list order wins
    e.state.x = 100; // the children's pixelWidth: only the top is hit
    EXPECT_EQ(top.findFeelAt(&e), &top);
    EXPECT_EQ(e.state.x, 100); // the position is restored
    e.state.x = 200;
    EXPECT_EQ(top.findFeelAt(&e), nullptr);
    first->enable(0);
    e.state.x = 10;
    EXPECT_EQ(top.findFeelAt(&e), second);
    top.removeChild(first);
    top.removeChild(second);
    delete first;
    delete second;
}

namespace {

// A feel that answers for points up to 20 pixels right of its rectangle
// (as a panel whose gadgets stray outside it does).
class StrayFeel : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    int hitsOutsideRect() const override { return 1; }
    UI_Feel *findFeelAt(UI_Event *e) override
    {
        if (!isOpen() || !isEnabled())
            return nullptr;
        const int x = e->state.x - getX(), y = e->state.y - getY();
        return x >= 0 && x < getWidth() + 20 && y >= 0 && y < getHeight()
                   ? this
                   : nullptr;
    }
};

// What the lookup must find, kept apart from the feels: each child's
// pixel rectangle, its reach beyond it and its states.
struct ModelChild
{
    UI_Feel *feel;
    int x, y, w, h;
    int reach = 0;
    bool open = true, enabled = true;
};

} // namespace

// Many children are found through an index of their rectangles: after
// moves, resizes, closes, disables, removals, appends and reorderings the
// answer at every point is the first child in order (a plain walk over a
// model of the rectangles), overlapping children and a child answering
// outside its rectangle included.
TEST_F(UI_FeelTest, ManyChildrenLookupMatchesAWalk)
{
    UI_Feel *top = new UI_Feel(nullptr, 20, 15); // 400 by 300 pixels
    std::vector<ModelChild> model;
    std::mt19937 rng(62);
    auto rnd = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    auto place = [](ModelChild &m) {
        m.feel->setPosition(float(m.x) / 20, float(m.y) / 20);
        m.feel->setSize(float(m.w) / 20, float(m.h) / 20);
    };
    auto add = [&](int x, int y, int w, int h, bool stray) {
        ModelChild m;
        m.feel = stray ? new StrayFeel(nullptr, 1, 1) : leaf(1, 1);
        m.x = x, m.y = y, m.w = w, m.h = h;
        m.reach = stray ? 20 : 0;
        place(m);
        top->appendChild(m.feel);
        model.push_back(m);
    };
    for (int i = 0; i < 200; i++)
        add(rnd(-10, 390), rnd(-10, 290), rnd(0, 40), rnd(0, 30),
            i % 50 == 7);
    top->doOpen();
    std::vector<UI_Feel *> gone;

    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        // The model's order is the feel's child order.
        ASSERT_EQ(top->getChildCount(), int(model.size()));
        int wrong = 0;
        for (int y = -3; y < 305 && wrong < 5; y += 3)
            for (int x = -3; x < 405 && wrong < 5; x += 3)
            {
                UI_Feel *want = nullptr;
                if (x >= 0 && x < 400 && y >= 0 && y < 300)
                {
                    want = top;
                    for (const ModelChild &m : model)
                        if (m.open && m.enabled && x >= m.x &&
                            x < m.x + m.w + m.reach && y >= m.y &&
                            y < m.y + m.h)
                        {
                            want = m.feel;
                            break;
                        }
                }
                UI_Event e(UI_BUTTON, top, top);
                e.state.x = int16_t(x);
                e.state.y = int16_t(y);
                UI_Feel *got = top->findFeelAt(&e);
                if (got != want)
                {
                    ADD_FAILURE() << "at " << x << "," << y;
                    wrong++;
                }
            }
    };
    check("built");
    {
        // The first lookup after a move finds the child at its new place.
        ModelChild &m = model[0];
        m.x = 200, m.y = 150, m.w = m.h = 10;
        m.feel->setSize(0.5f, 0.5f);
        m.feel->setPosition(10, 7.5f);
        UI_Event e(UI_BUTTON, top, top);
        e.state.x = 205;
        e.state.y = 155;
        EXPECT_EQ(top->findFeelAt(&e), m.feel);
        m.x = 250;
        m.feel->setPosition(12.5f, 7.5f);
        e.state.x = 255;
        EXPECT_EQ(top->findFeelAt(&e), m.feel);
    }
    for (int k = 0; k < 30; k++)
    {
        ModelChild &m = model[size_t(rnd(0, int(model.size()) - 1))];
        m.x = rnd(0, 380);
        m.y = rnd(0, 280);
        if (k % 2)
            m.w = rnd(1, 60), m.h = rnd(1, 50);
        place(m);
    }
    check("moved and resized");
    for (int k = 0; k < 40; k++)
    {
        ModelChild &m = model[size_t(rnd(0, int(model.size()) - 1))];
        if (k % 2)
        {
            m.feel->doClose();
            m.open = false;
        }
        else
        {
            m.feel->enable(0);
            m.enabled = false;
        }
    }
    check("closed and disabled");
    for (int k = 0; k < 10; k++)
    {
        const size_t at = size_t(rnd(0, int(model.size()) - 1));
        top->removeChild(model[at].feel);
        gone.push_back(model[at].feel);
        model.erase(model.begin() + long(at));
    }
    for (int k = 0; k < 5; k++)
        add(rnd(0, 380), rnd(0, 280), rnd(5, 40), rnd(5, 30), false);
    for (int k = 0; k < 5; k++)
    {
        const size_t at = size_t(rnd(1, int(model.size()) - 1));
        top->moveChildToFirst(model[at].feel);
        ModelChild m = model[at];
        model.erase(model.begin() + long(at));
        model.insert(model.begin(), m);
    }
    check("removed, appended and reordered");
    for (ModelChild &m : model)
    {
        m.feel->doOpen();
        m.feel->enable(1);
        m.open = m.enabled = true;
    }
    // A background over everything, last: the others keep their points.
    add(0, 0, 400, 300, false);
    check("reopened over a background");
    // The background first: it takes every point.
    top->moveChildToFirst(model.back().feel);
    model.insert(model.begin(), model.back());
    model.pop_back();
    check("background first");
    top->destroy();
    for (UI_Feel *f : gone)
        delete f;
}

TEST_F(UI_FeelTest, DeferredDeleteWaitsForTheQueue)
{
    UI_Feel *top = new UI_Feel(nullptr, 2, 2);
    UI_Feel *child = leaf(1, 1);
    top->appendChild(child);
    top->doOpen();
    child->requestDelete(0);
    EXPECT_FALSE(child->isOpen()); // closed at once
    EXPECT_EQ(top->getChildCount(), 1);
    queue->processEvents(0);
    EXPECT_EQ(top->getChildCount(), 0);
    // Without a parent: a CLOSE then a DELETE wait in the queue.
    top->requestDelete(0);
    EXPECT_TRUE(top->isOpen());
    queue->processEvents(0);
    EXPECT_EQ(queue->getUnread(), 0);
}

TEST_F(UI_FeelTest, QueuedRedrawsDrawOnce)
{
    CountingFeel f(nullptr, 1, 1);
    f.doOpen();
    for (int i = 0; i < 3; i++)
        f.requestRedraw(UI_REDRAW_QUEUE);
    EXPECT_EQ(f.getPendingRedraws(), 3);
    queue->processEvents(0);
    EXPECT_EQ(f.draws, 1);
    EXPECT_EQ(f.getPendingRedraws(), 0);
    // Drawing now adds the requests that waited to those the draw made:
    // two waiting and one asked for while drawing leave three records,
    // and only the last of them draws.
    for (bool again : {false, true})
    {
        SCOPED_TRACE(again ? "the draw asks again" : "plain");
        f.draws = 0;
        f.askAgain = again;
        f.requestRedraw(UI_REDRAW_QUEUE);
        f.requestRedraw(UI_REDRAW_QUEUE);
        f.requestRedraw(UI_REDRAW_NOW);
        EXPECT_EQ(f.draws, 1);
        EXPECT_EQ(f.getPendingRedraws(), again ? 3 : 2);
        queue->processEvents(0);
        EXPECT_EQ(f.draws, 2);
        EXPECT_EQ(f.getPendingRedraws(), 0);
    }
}

// The pointer entering and leaving a feel draws it again when its look
// shows the pointer's presence: locate colours of its own, or a menu
// button's arrow (a text with an arrow beside it) that takes its locate
// colour. A look that shows nothing of it is not drawn again; a menu
// button closed with the pointer over it kept its lit arrow after the
// pointer had gone.
TEST_F(UI_FeelTest, EnteringAndLeavingDrawLooksThatShowThePointer)
{
    UI_Look plain;
    UI_Look lit;
    lit.setFlag(UI_LOOK_LOCATE_BG, 1);
    UI_BevelArrow arrow(UT_Color(), UT_Color(), 0, 0.5f);
    UI_LabeledLook menuButton("Options", &arrow, 0, 8, 0);
    UI_LabeledLook labelOnly("Options", nullptr, 0, 8, 0);
    // A text with borders draws one round itself while the pointer is in.
    UI_Text caption("One");
    caption.setFlag(UI_LOOK_BORDERS, 1);
    UI_Text bare("One");
    bare.setFlag(UI_LOOK_BORDERS, 0);
    const struct {
        const char *name;
        UI_Look *look;
        int draws;
    } cases[] = {
        {"a plain look", &plain, 0},
        {"a look with its own locate colour", &lit, 1},
        {"an arrow", &arrow, 1},
        {"a text with an arrow", &menuButton, 1},
        {"a text alone", &labelOnly, 0},
        {"a text with borders", &caption, 1},
        {"a text without borders", &bare, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingFeel f(c.look, 1, 1);
        f.doOpen();
        UI_Event e(UI_MOTION, &f, &f);
        f.beginLocate(&e);
        EXPECT_EQ(f.draws, c.draws);
        EXPECT_TRUE(f.flags().isSet(UI_FEEL_INSIDE));
        f.endLocate(&e);
        EXPECT_EQ(f.draws, 2 * c.draws);
        EXPECT_FALSE(f.flags().isSet(UI_FEEL_INSIDE));
        f.doClose();
    }
}

TEST_F(UI_FeelTest, ValueChangesRedrawInPlace)
{
    CountingFeel f(nullptr, 1, 1);
    f.doOpen();
    UI_Value v(1);
    f.setValue(&v);
    v.setValue(2);
    v.changed(nullptr, 1);
    queue->processEvents(0);
    queue->processEvents(0);
    EXPECT_GE(f.inPlace, 1);
    f.setValue(nullptr);
}

// A look that counts how often it is drawn.
class CountingLook : public UI_Look
{
public:
    CountingLook() : UI_Look(UT_Color(), UT_Color()) {}
    void render(RE_OGLRender *, int, int, int, int, void *) override { renders++; }
    int renders = 0;
};

// A window without a display: it answers a native handle and draws its
// tree with no renderer.
class FakeWindow : public UI_Feel
{
public:
    FakeWindow() : UI_Feel(nullptr, 10, 10) {}
    UI_NativeWindow getNativeWindow() const override { return 1; }
    int beginDrawing(RE_OGLRender *, int *x, int *y) override
    {
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
};

// A gadget whose window has a whole redraw waiting is drawn by that
// redraw only; a count the queue holds no record for holds nothing back.
TEST_F(UI_FeelTest, WindowRedrawQueuedDrawsGadgetsOnce)
{
    CountingLook look;
    FakeWindow window;
    UI_Feel *gadget = new UI_Feel(&look, 1, 1);
    window.appendChild(gadget);
    window.doOpen();

    gadget->requestRedraw(UI_REDRAW_NOW);
    EXPECT_EQ(look.renders, 1);

    // A gadget's own requests queued before the window's: all drawn once,
    // by the window.
    gadget->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    gadget->requestRedraw(UI_REDRAW_QUEUE);
    window.requestRedraw(UI_REDRAW_QUEUE);
    gadget->requestRedraw(UI_REDRAW_NOW);
    EXPECT_EQ(look.renders, 1);
    queue->processEvents(0);
    queue->processEvents(0);
    EXPECT_EQ(look.renders, 2);
    EXPECT_EQ(window.getPendingRedraws(), 0);
    EXPECT_EQ(gadget->getPendingRedraws(), 0);

    // A request after the window's draws again once the window has drawn.
    window.requestRedraw(UI_REDRAW_QUEUE);
    gadget->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    queue->processEvents(0);
    queue->processEvents(0);
    EXPECT_EQ(look.renders, 4);

    // A count left without its record (a dropped event) stops nothing.
    window.incPendingRedraws();
    gadget->requestRedraw(UI_REDRAW_NOW);
    EXPECT_EQ(look.renders, 5);
    window.clearPendingRedraws();
    window.removeChild(gadget);
    gadget->destroy();
}

// --- layout: the container numbers of the layout rules

TEST_F(UI_FeelTest, VerticalColumn)
{
    std::unique_ptr<UI_Feel> box(threeChildren(UI_LAYOUT_VERTICAL, 1, 0.5f));
    box->layout(render);
    EXPECT_FLOAT_EQ(box->getUnitWidth(), 6);
    EXPECT_FLOAT_EQ(box->getUnitHeight(), 9);
    expectPlaced(box.get(), {{1, 6}, {1, 3.5f}, {1, 1}});
    for (int i = 2; i >= 0; i--)
        delete box->getChild(i);
}

TEST_F(UI_FeelTest, VerticalTwoPerColumn)
{
    std::unique_ptr<UI_Feel> box(threeChildren(UI_LAYOUT_VERTICAL, 1, 0.5f));
    box->setPerLine(2);
    box->layout(render);
    EXPECT_FLOAT_EQ(box->getUnitWidth(), 10.5f);
    EXPECT_FLOAT_EQ(box->getUnitHeight(), 6.5f);
    expectPlaced(box.get(), {{1, 3.5f}, {1, 1}, {5.5f, 3.5f}});
    for (int i = 2; i >= 0; i--)
        delete box->getChild(i);
}

TEST_F(UI_FeelTest, VerticalSpareRoom)
{
    struct Case
    {
        const char *name;
        int stretching[3];
        int boxStretches;
        float heights[3];
        float ys[3];
    };
    // Need 9 high (margin 1, spacing 0.5); the box is 13 high.
    const Case cases[] = {
        {"one child takes all", {0, 1, 0}, 0, {2, 6, 2}, {10, 3.5f, 1}},
        {"two children share", {1, 0, 1}, 0, {4, 2, 4}, {8, 5.5f, 1}},
        {"gaps take it", {0, 0, 0}, 1, {2, 2, 2}, {10, 5.5f, 1}},
        {"nobody takes it", {0, 0, 0}, 0, {2, 2, 2}, {10, 7.5f, 5}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UI_Feel> box(
            threeChildren(UI_LAYOUT_VERTICAL, 1, 0.5f));
        box->setStretch(0, c.boxStretches);
        box->setSize(6, 13);
        for (int i = 0; i < 3; i++)
            box->getChild(i)->setStretch(0, c.stretching[i]);
        box->layout(render);
        for (int i = 0; i < 3; i++)
        {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(box->getChild(i)->getUnitHeight(), c.heights[i]);
            EXPECT_FLOAT_EQ(box->getChild(i)->getUnitY(), c.ys[i]);
        }
        for (int i = 2; i >= 0; i--)
            delete box->getChild(i);
    }
}

// The same across a row: three 4 by 2 children, margin 1, spacing 0.5,
// need 15 wide; the box is 19 wide, so 4 units are spare. Children that
// stretch across share them; with none but the box stretching across,
// each child is followed by an equal part of the two gaps' room (the part
// after the last child is never seen). Worked by hand from the rules.
TEST_F(UI_FeelTest, HorizontalSpareRoom)
{
    struct Case
    {
        const char *name;
        int stretching[3];
        int boxStretches;
        float widths[3];
        float xs[3];
    };
    const Case cases[] = {
        {"one child takes all", {0, 1, 0}, 0, {4, 8, 4}, {1, 5.5f, 14}},
        {"two children share", {1, 0, 1}, 0, {6, 4, 6}, {1, 7.5f, 12}},
        {"gaps take it", {0, 0, 0}, 1, {4, 4, 4}, {1, 7.5f, 14}},
        {"nobody takes it", {0, 0, 0}, 0, {4, 4, 4}, {1, 5.5f, 10}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UI_Feel> box(
            threeChildren(UI_LAYOUT_HORIZONTAL, 1, 0.5f));
        box->setStretch(c.boxStretches, 0);
        box->setSize(19, 4);
        for (int i = 0; i < 3; i++)
            box->getChild(i)->setStretch(c.stretching[i], 0);
        box->layout(render);
        for (int i = 0; i < 3; i++)
        {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(box->getChild(i)->getUnitWidth(), c.widths[i]);
            EXPECT_FLOAT_EQ(box->getChild(i)->getUnitX(), c.xs[i]);
            EXPECT_FLOAT_EQ(box->getChild(i)->getUnitY(), 1);
        }
        for (int i = 2; i >= 0; i--)
            delete box->getChild(i);
    }
}

// A stretching feel measures from the size its description gave (none:
// its content) in the stretching direction, and stretching it in a wide
// container does not raise what it measures afterwards. Measured from
// nothing instead, a stretching gadget would lose the size its dialog set:
// a slider field in a narrow row shrinks to a sliver (39 pixels where its
// size asks for 182), a scroll region grows to its content instead of
// scrolling it, and a ramp editor in a column takes the drawing's width.
TEST_F(UI_FeelTest, StretchingFeelMeasuresFromItsLeastSize)
{
    struct Case
    {
        const char *name;
        float least;
        float natural;
    };
    const Case cases[] = {
        {"no size given: the content", 0, 4},
        {"a size above the content", 6, 6},
        {"a size below it, as a feel that does not stretch", 3, 3},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UI_Feel> row(
            new UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL, 0, 0));
        UI_Feel *field = leaf(c.least > 0 ? c.least : -1, 2);
        field->setLeastSize(c.least, 0);
        field->setStretch(1, 0);
        row->appendChild(field);
        for (float rowWidth : {20.0f, -1.0f})
        {
            SCOPED_TRACE(rowWidth);
            row->setSize(rowWidth, -1);
            row->setLayoutValid(0);
            row->layout(render);
            float w, h;
            field->getNaturalSize(render, &w, &h);
            EXPECT_FLOAT_EQ(w, c.natural);
            EXPECT_FLOAT_EQ(h, 2);
            EXPECT_FLOAT_EQ(field->getUnitWidth(),
                            rowWidth > 0 ? rowWidth : c.natural);
        }
        delete field;
    }
}

namespace {

class SquareFeel : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    float getAspectRatio() override { return 1; }
};

} // namespace

TEST_F(UI_FeelTest, VerticalAspectLeavesExtraWidth)
{
    SquareFeel box(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 1, 0);
    box.appendChild(leaf(2, 2));
    box.setSize(10, 6);
    box.layout(render);
    // extraW = 10 - 6 = 4: the column starts at 4 / 2 + margin.
    EXPECT_FLOAT_EQ(box.getChild(0)->getUnitX(), 3);
    EXPECT_FLOAT_EQ(box.getChild(0)->getUnitY(), 3);
    delete box.getChild(0);
}

TEST_F(UI_FeelTest, HorizontalAlignment)
{
    struct Case
    {
        const char *name;
        int code;
        float y;
    };
    // A row of children 2 and 4 high inside margin 1: the short child's
    // bottom for each vertical placement.
    const Case cases[] = {
        {"bottom", UI_LAYOUT_HORIZONTAL, 1},
        {"centre", UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER, 2},
        {"top", UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR, 3},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Feel box(nullptr, -1, -1, c.code, 1, 0.5f);
        box.appendChild(leaf(3, 2));
        box.appendChild(leaf(3, 4));
        box.layout(render);
        EXPECT_FLOAT_EQ(box.getUnitWidth(), 8.5f);
        EXPECT_FLOAT_EQ(box.getUnitHeight(), 6);
        EXPECT_FLOAT_EQ(box.getChild(0)->getUnitY(), c.y);
        EXPECT_FLOAT_EQ(box.getChild(1)->getUnitX(), 4.5f);
        EXPECT_FLOAT_EQ(box.getChild(1)->getUnitY(), 1);
        delete box.getChild(1);
        delete box.getChild(0);
    }
}

// Two rows of two in a box larger than they need (margin 1, spacing 0.5):
// the first child that stretches up takes its row's share of the spare
// height, one that stretches across its row's spare width, and the
// others sit at the bottom, centre or top of their row's band.
// Reference: tests/ui/data/feel_layout_reference.py.
TEST_F(UI_FeelTest, HorizontalRowsShareTheirRoom)
{
    struct Case
    {
        const char *name;
        int code;
        Laid kids[4];
    };
    const Case cases[] = {
        {"bottom",
         UI_LAYOUT_HORIZONTAL,
         {{1, 6.25f, 2, 1}, {3.5f, 6.25f, 9.5f, 2}, {1, 1, 1, 4.75f},
          {2.5f, 1, 2, 2}}},
        {"centre",
         UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER,
         {{1, 8.125f, 2, 1}, {3.5f, 7.625f, 9.5f, 2}, {1, 1, 1, 4.75f},
          {2.5f, 2.375f, 2, 2}}},
        {"top",
         UI_LAYOUT_HORIZONTAL | UI_LAYOUT_FAR,
         {{1, 10, 2, 1}, {3.5f, 9, 9.5f, 2}, {1, 1, 1, 4.75f},
          {2.5f, 3.75f, 2, 2}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Feel box(nullptr, 14, 12, c.code, 1, 0.5f);
        box.setPerLine(2);
        box.appendChild(leaf(2, 1));
        box.appendChild(leaf(3, 2)); // measures 4 across: its content
        box.getChild(1)->setStretch(1, 0);
        box.appendChild(leaf(1, 1)); // measures 2 up: its content
        box.getChild(2)->setStretch(0, 1);
        box.appendChild(leaf(2, 2));
        box.layout(render);
        EXPECT_FLOAT_EQ(box.getUnitWidth(), 14);
        EXPECT_FLOAT_EQ(box.getUnitHeight(), 12);
        expectLaid(&box, c.kids);
        for (int i = 3; i >= 0; i--)
            delete box.getChild(i);
    }
}

// Two columns of two in a box wider and taller than they need: the first
// child that stretches across widens its column by the column's share of
// the spare width (children placed before it still see that share), one
// that stretches up takes its column's spare height, and the others sit
// at the left, centre or right.
// Reference: tests/ui/data/feel_layout_reference.py.
TEST_F(UI_FeelTest, VerticalColumnsShareTheirRoom)
{
    struct Case
    {
        const char *name;
        int code;
        Laid kids[4];
    };
    const Case cases[] = {
        {"left",
         UI_LAYOUT_VERTICAL,
         {{1, 9, 1, 2}, {1, 7.5f, 6.75f, 1}, {8.25f, 9, 2, 2},
          {8.25f, 1, 2, 7.5f}}},
        {"centre",
         UI_LAYOUT_VERTICAL | UI_LAYOUT_CENTER,
         {{3.875f, 9, 1, 2}, {1, 7.5f, 6.75f, 1}, {9.625f, 9, 2, 2},
          {9.625f, 1, 2, 7.5f}}},
        {"right",
         UI_LAYOUT_VERTICAL | UI_LAYOUT_FAR,
         {{6.75f, 9, 1, 2}, {1, 7.5f, 6.75f, 1}, {11, 9, 2, 2},
          {11, 1, 2, 7.5f}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Feel box(nullptr, 14, 12, c.code, 1, 0.5f);
        box.setPerLine(2);
        box.appendChild(leaf(1, 2));
        box.appendChild(leaf(3, 1)); // measures 4 across: its content
        box.getChild(1)->setStretch(1, 0);
        box.appendChild(leaf(2, 2));
        box.appendChild(leaf(2, 1)); // measures 2 up: its content
        box.getChild(3)->setStretch(0, 1);
        box.layout(render);
        EXPECT_FLOAT_EQ(box.getUnitWidth(), 14);
        EXPECT_FLOAT_EQ(box.getUnitHeight(), 12);
        expectLaid(&box, c.kids);
        for (int i = 3; i >= 0; i--)
            delete box.getChild(i);
    }
}

TEST_F(UI_FeelTest, StackedCentres)
{
    UI_Feel box(nullptr, 10, 8, UI_LAYOUT_STACK | UI_LAYOUT_CENTER, 1, 0);
    box.appendChild(leaf(2, 2));
    box.layout(render);
    EXPECT_FLOAT_EQ(box.getChild(0)->getUnitX(), 4);
    EXPECT_FLOAT_EQ(box.getChild(0)->getUnitY(), 3);
    delete box.getChild(0);
}

TEST_F(UI_FeelTest, ManyLinesAndEmptyContainers)
{
    // One child per column, 700 columns. A table of at most 512 lines
    // would leave the children past the 512th column with no column of
    // their own: they would be placed beyond the width the container
    // grows to, outside it. Every line gets its column instead.
    UI_Feel box(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 0, 0);
    box.setPerLine(1);
    const int n = 700;
    for (int i = 0; i < n; i++)
        box.appendChild(leaf(1, 1));
    box.setStretch(0, 1);
    box.setSize(0, 3);
    box.layout(render);
    EXPECT_FLOAT_EQ(box.getUnitWidth(), float(n));
    EXPECT_FLOAT_EQ(box.getChild(n - 1)->getUnitX(), float(n - 1));
    for (int i = n - 1; i >= 0; i--)
        delete box.getChild(i);
    // An empty container of each kind takes its margins only.
    for (int code : {1, 2, 4})
    {
        SCOPED_TRACE(code);
        UI_Feel empty(nullptr, -1, -1, code, 1, 0.5f);
        empty.layout(render);
        EXPECT_FLOAT_EQ(empty.getUnitWidth(), 2);
        EXPECT_FLOAT_EQ(empty.getUnitHeight(), 2);
    }
}

TEST_F(UI_FeelTest, RelayoutStartsAtTheContainer)
{
    std::unique_ptr<UI_Feel> box(threeChildren(UI_LAYOUT_VERTICAL, 1, 0.5f));
    box->layout(render);
    box->getChild(1)->setSize(4, 4);
    box->getChild(1)->relayout();
    EXPECT_FLOAT_EQ(box->getUnitHeight(), 11);
    EXPECT_FLOAT_EQ(box->getChild(0)->getUnitY(), 8);
    for (int i = 2; i >= 0; i--)
        delete box->getChild(i);
}

TEST_F(UI_FeelTest, SavedGeometryScales)
{
    UI_Feel top(nullptr, 10, 10);
    UI_Feel *c = leaf(2, 4);
    c->setPosition(1, 1);
    top.appendChild(c);
    top.saveGeometry();
    float w, h;
    c->getNaturalSize(render, &w, &h);
    EXPECT_FLOAT_EQ(w, 1 / 20.0f); // one pixel square
    top.setKeepAspect(0);
    top.scaleGeometry(2, 3, 0, 0);
    EXPECT_FLOAT_EQ(top.getUnitWidth(), 20);
    EXPECT_FLOAT_EQ(top.getUnitHeight(), 30);
    EXPECT_FLOAT_EQ(c->getUnitWidth(), 4);
    EXPECT_FLOAT_EQ(c->getUnitHeight(), 12);
    EXPECT_FLOAT_EQ(c->getUnitY(), 3);
    delete c;
}

// Scaling follows the parent's growth over its saved size, and a feel that
// keeps its aspect takes the smaller of the two factors. The top 10 by 10
// at the origin, scaled by 2 and 3 with the offset (1, 0.5), moves to
// (2, 1.5) and becomes 20 by 30; its child at (1, 1), 2 by 4, scales by
// 20 / 10 and 30 / 10, or by 2 both ways when it keeps its aspect.
// Values worked by hand from the scaling rules.
TEST_F(UI_FeelTest, SavedGeometryFollowsTheParentAndKeepsAspect)
{
    struct Case
    {
        const char *name;
        int keepAspect;
        Laid child;
    };
    const Case cases[] = {
        {"free to stretch", 0, {2, 3, 4, 12}},
        {"keeping its aspect", 1, {2, 2, 4, 8}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Feel top(nullptr, 10, 10);
        top.setKeepAspect(0);
        UI_Feel *child = leaf(2, 4);
        child->setPosition(1, 1);
        top.appendChild(child);
        child->flags().set(UI_FEEL_KEEP_ASPECT, c.keepAspect);
        top.saveGeometry();
        top.scaleGeometry(2, 3, 1, 0.5f);
        EXPECT_FLOAT_EQ(top.getUnitX(), 2);
        EXPECT_FLOAT_EQ(top.getUnitY(), 1.5f);
        EXPECT_FLOAT_EQ(top.getUnitWidth(), 20);
        EXPECT_FLOAT_EQ(top.getUnitHeight(), 30);
        const Laid kids[1] = {c.child};
        expectLaid(&top, kids);
        EXPECT_TRUE(child->flags().isSet(UI_FEEL_LAYOUT_VALID));
        EXPECT_FALSE(child->flags().isSet(UI_FEEL_IN_LAYOUT));
        delete child;
    }
}

// The modifiers of the laid-out kinds: uniform widths in a column and
// heights in a row, a column's far side, and a stack's uniform fill, far
// corner and stretching child. Children 2 by 2 and 4 by 1 (margin 1,
// spacing 0.5): a column needs 6 by 5.5 and places them at y = 2.5 and 1;
// a row needs 8.5 by 4 with both bottoms at y = 1. The stack is 10 by 8
// with an inner area of 8 by 6. Values worked by hand from the rules.
TEST_F(UI_FeelTest, UniformFarAndStackedPlacements)
{
    struct Case
    {
        const char *name;
        int code;
        int stretchY; // the first child's
        int kids;
        float w, h;
        Laid laid[2];
    };
    const Case cases[] = {
        {"column, uniform widths", UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM, 0, 2, 6, 5.5f,
         {{1, 2.5f, 4, 2}, {1, 1, 4, 1}}},
        {"column, far side", UI_LAYOUT_VERTICAL | UI_LAYOUT_FAR, 0, 2, 6, 5.5f,
         {{3, 2.5f, 2, 2}, {1, 1, 4, 1}}},
        {"row, uniform heights", UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM, 0, 2, 8.5f, 4,
         {{1, 1, 2, 2}, {3.5f, 1, 4, 2}}},
        {"stack, uniform fill", UI_LAYOUT_STACK | UI_LAYOUT_UNIFORM, 0, 1, 10, 8,
         {{1, 1, 8, 6}, {}}},
        {"stack, far corner", UI_LAYOUT_STACK | UI_LAYOUT_FAR, 0, 1, 10, 8,
         {{7, 5, 2, 2}, {}}},
        {"stack, stretching up", UI_LAYOUT_STACK, 1, 1, 10, 8, {{1, 1, 2, 6}, {}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool stack = c.kids == 1;
        UI_Feel box(nullptr, stack ? 10 : -1, stack ? 8 : -1, c.code, 1, 0.5f);
        box.appendChild(leaf(2, 2));
        box.getChild(0)->setStretch(0, c.stretchY);
        if (c.kids == 2)
            box.appendChild(leaf(4, 1));
        box.layout(render);
        EXPECT_FLOAT_EQ(box.getUnitWidth(), c.w);
        EXPECT_FLOAT_EQ(box.getUnitHeight(), c.h);
        for (int i = 0; i < c.kids; i++)
        {
            SCOPED_TRACE(i);
            UI_Feel *k = box.getChild(i);
            EXPECT_FLOAT_EQ(k->getUnitX(), c.laid[i].x);
            EXPECT_FLOAT_EQ(k->getUnitY(), c.laid[i].y);
            EXPECT_FLOAT_EQ(k->getUnitWidth(), c.laid[i].w);
            EXPECT_FLOAT_EQ(k->getUnitHeight(), c.laid[i].h);
        }
        for (int i = c.kids - 1; i >= 0; i--)
            delete box.getChild(i);
    }
}

// A free container gives a stretching child the room from its place to
// the far margin, and a container without a size takes it from the
// extents of its children (and of the origin): children at (1, 2) 3 by 4
// and at (-1, 5) 2 by 1 span x -1 .. 4 and y 0 .. 6.
TEST_F(UI_FeelTest, FreeLayoutStretchesToTheMarginAndSizesFromItsChildren)
{
    UI_Feel box(nullptr, 10, 8, UI_LAYOUT_FREE, 1, 0);
    UI_Feel *across = leaf(2, 2), *both = leaf(2, 2), *fixed = leaf(3, 3);
    across->setPosition(3, 2);
    across->setStretch(1, 0);
    both->setPosition(1, 1);
    both->setStretch(1, 1);
    fixed->setPosition(5, 5);
    box.appendChild(across);
    box.appendChild(both);
    box.appendChild(fixed);
    box.layout(render);
    const Laid laid[3] = {{3, 2, 6, 2}, {1, 1, 8, 6}, {5, 5, 3, 3}};
    expectLaid(&box, laid);
    for (int i = 2; i >= 0; i--)
        delete box.getChild(i);

    UI_Feel bare(nullptr, 0, 0, UI_LAYOUT_FREE, 0, 0);
    UI_Feel *a = leaf(3, 4), *b = leaf(2, 1);
    a->setPosition(1, 2);
    b->setPosition(-1, 5);
    bare.appendChild(a);
    bare.appendChild(b);
    bare.layout(render);
    EXPECT_FLOAT_EQ(bare.getUnitWidth(), 5);
    EXPECT_FLOAT_EQ(bare.getUnitHeight(), 6);
    delete b;
    delete a;
}

// root > box (vertical, margin 1) > a 10 by 5 leaf whose content is 4 by
// 2. Resizing the leaf to content zeroes the sizes that follow content on
// the way up to the outermost marked feel, then lays out that feel's
// parent: the zeroed sizes come back from the content. The root has no
// parent, so its own mark ends the walk below it and keeps its size.
// Values worked by hand from the layout rules.
TEST_F(UI_FeelTest, ResizeToContentShrinksTheMarkedSizesUpToTheOutermost)
{
    struct Case
    {
        const char *name;
        uint32_t boxFlags, rootFlags;
        Laid leafLaid, boxLaid;
        float rootW, rootH;
    };
    const uint32_t W = UI_FEEL_WIDTH_FOLLOWS, H = UI_FEEL_HEIGHT_FOLLOWS;
    const Case cases[] = {
        {"no mark: nothing changes", 0, 0, {1, 1, 10, 5}, {0, 0, 12, 7}, 12, 7},
        {"width follows", W, 0, {1, 1, 4, 5}, {0, 0, 6, 7}, 12, 7},
        {"height follows", H, 0, {1, 1, 10, 2}, {0, 3, 12, 4}, 12, 7},
        {"both follow", W | H, 0, {1, 1, 4, 2}, {0, 3, 6, 4}, 12, 7},
        {"the root's mark: the walk stops at the box", 0, W, {1, 1, 4, 5},
         {0, 0, 6, 7}, 12, 7},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Feel root(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 0, 0);
        UI_Feel *box = new UI_Feel(nullptr, -1, -1, UI_LAYOUT_VERTICAL, 1, 0);
        UI_Feel *child = leaf(10, 5);
        box->appendChild(child);
        root.appendChild(box);
        root.layout(render);
        ASSERT_FLOAT_EQ(box->getUnitWidth(), 12);
        ASSERT_FLOAT_EQ(box->getUnitHeight(), 7);
        box->flags().set(c.boxFlags, 1);
        root.flags().set(c.rootFlags, 1);
        child->resizeToContent();
        EXPECT_FLOAT_EQ(child->getUnitX(), c.leafLaid.x);
        EXPECT_FLOAT_EQ(child->getUnitY(), c.leafLaid.y);
        EXPECT_FLOAT_EQ(child->getUnitWidth(), c.leafLaid.w);
        EXPECT_FLOAT_EQ(child->getUnitHeight(), c.leafLaid.h);
        EXPECT_FLOAT_EQ(box->getUnitX(), c.boxLaid.x);
        EXPECT_FLOAT_EQ(box->getUnitY(), c.boxLaid.y);
        EXPECT_FLOAT_EQ(box->getUnitWidth(), c.boxLaid.w);
        EXPECT_FLOAT_EQ(box->getUnitHeight(), c.boxLaid.h);
        EXPECT_FLOAT_EQ(root.getUnitWidth(), c.rootW);
        EXPECT_FLOAT_EQ(root.getUnitHeight(), c.rootH);
        delete child;
        delete box;
    }
}

// --- picking: a root that answers the selection by rectangles

namespace {

class PickRoot : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    int beginDrawing(RE_OGLRender *, int *x, int *y) override
    {
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
    void drawForPick(RE_OGLRender *r, int x, int y, unsigned &name,
                     const UI_DeviceState *state) override
    {
        drawChildrenForPick(r, x, y, name, state);
    }
    int beginPick(RE_OGLRender *, unsigned *buffer, int, int x, int y,
                  int side) override
    {
        myBuffer = buffer;
        myBox[0] = x;
        myBox[1] = y;
        mySide = side;
        myHits = 0;
        myUsed = 0;
        sides.push_back(side);
        return 1;
    }
    int endPick(RE_OGLRender *, unsigned *) override { return myHits; }
    // A child's pick shape: its rectangle.
    void hit(unsigned name, int x, int y, int w, int h)
    {
        if (x < myBox[0] + mySide && myBox[0] < x + w &&
            y < myBox[1] + mySide && myBox[1] < y + h)
        {
            myBuffer[myUsed++] = 1;
            myBuffer[myUsed++] = name;
            myHits++;
        }
    }
    std::vector<int> sides;

private:
    unsigned *myBuffer = nullptr;
    int myBox[2] = {0, 0};
    int mySide = 0;
    int myHits = 0;
    int myUsed = 0;
};

class PickLeaf : public UI_Feel
{
public:
    PickLeaf(PickRoot *root, UI_Look *look) : UI_Feel(look), myRoot(root) {}
    void drawForPick(RE_OGLRender *, int x, int y, unsigned &name,
                     const UI_DeviceState *) override
    {
        myRoot->hit(name, x, y, getWidth(), getHeight());
    }

private:
    PickRoot *myRoot;
};

} // namespace

TEST_F(UI_FeelTest, PickNarrowsToOneFeel)
{
    manager->setOffscreenPixelsPerUnit(2);
    UI_Rectangle look{UT_Color(), UT_Color()};
    PickRoot root(&look, 50, 50);
    // Three thin feels at x 46, 52 and 58; the pointer at x 52.
    std::vector<PickLeaf *> leaves;
    for (int x : {46, 52, 58})
    {
        PickLeaf *l = new PickLeaf(&root, &look);
        l->setSize(0.5f, 20);
        l->setPosition(float(x) / 2, 15);
        root.appendChild(l);
        leaves.push_back(l);
    }
    root.setPickMode(1);
    root.doOpen();
    UI_DeviceState state;
    state.x = 52;
    state.y = 50;
    EXPECT_EQ(root.pickFeel(&state), leaves[1]);
    ASSERT_GE(root.sides.size(), 2u);
    EXPECT_EQ(root.sides[0], 16);
    EXPECT_EQ(root.sides[1], 9); // (3 + 15) / 2
    // Nothing under the widest box: the root itself after one pass.
    root.sides.clear();
    state.x = 5;
    EXPECT_EQ(root.pickFeel(&state), &root);
    EXPECT_EQ(root.sides.size(), 1u);
    for (PickLeaf *l : leaves)
        delete l;
}

namespace {

// A pick leaf that also gives its children their names, as a plain feel
// does.
class PickBranch : public PickLeaf
{
public:
    using PickLeaf::PickLeaf;
    void drawForPick(RE_OGLRender *r, int x, int y, unsigned &name,
                     const UI_DeviceState *state) override
    {
        PickLeaf::drawForPick(r, x, y, name, state);
        drawChildrenForPick(r, x, y, name, state);
    }
};

} // namespace

// Pick names run on through the whole drawing order, so that every feel of
// a pass has a name of its own. Named per level (each child its parent's
// name plus its place), the sibling drawn after a branch would share its
// name with the branch's child, and a hit on the sibling would answer that
// child, a feel not under the pointer.
TEST_F(UI_FeelTest, PickNamesLetNoSiblingPassForAnotherFeelsChild)
{
    manager->setOffscreenPixelsPerUnit(2);
    UI_Rectangle look{UT_Color(), UT_Color()};
    PickRoot root(&look, 50, 50);
    PickLeaf *sibling = new PickLeaf(&root, &look); // drawn last
    PickBranch *branch = new PickBranch(&root, &look);
    PickLeaf *inner = new PickLeaf(&root, &look);
    sibling->setSize(5, 5);
    sibling->setPosition(5, 5);
    branch->setSize(10, 10);
    branch->setPosition(25, 25);
    inner->setSize(2, 2);
    inner->setPosition(1, 1);
    root.appendChild(sibling);
    root.appendChild(branch);
    branch->appendChild(inner);
    root.setPickMode(1);
    root.doOpen();
    UI_DeviceState state;
    state.x = 15; // the middle of the sibling, far from the branch
    state.y = 15;
    EXPECT_EQ(root.pickFeel(&state), sibling);
    state.x = 54; // inside the branch's child
    state.y = 54;
    EXPECT_EQ(root.pickFeel(&state), inner);
    branch->destroy();
    delete sibling;
}

namespace {

// A root whose selection pass answers from a script: for each box side the
// names hit (one record each), or an overflow. The root's own drawing origin
// is (7, 11).
class ScriptedPickRoot : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    int beginDrawing(RE_OGLRender *, int *x, int *y) override
    {
        *x = 7;
        *y = 11;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
    int beginPick(RE_OGLRender *, unsigned *buffer, int words, int x, int y,
                  int side) override
    {
        myBuffer = buffer;
        myWords = words;
        sides.push_back(side);
        corners.push_back({x, y});
        return 1;
    }
    int endPick(RE_OGLRender *, unsigned *) override
    {
        const int side = sides.back();
        if (side >= overflowFrom)
            return -1;
        std::vector<unsigned> names;
        for (const auto &band : script)
            if (side >= band.first)
            {
                names = band.second;
                break;
            }
        int used = 0;
        for (unsigned n : names)
        {
            if (used + 2 > myWords)
                return -1;
            myBuffer[used++] = 1;
            myBuffer[used++] = n;
        }
        return int(names.size());
    }
    // (smallest side, names hit), widest first.
    std::vector<std::pair<int, std::vector<unsigned>>> script;
    int overflowFrom = 1 << 30;
    std::vector<int> sides;
    std::vector<std::vector<int>> corners;

private:
    unsigned *myBuffer = nullptr;
    int myWords = 0;
};

} // namespace

// The pick search against its steps worked by hand: the box starts at the
// pick size, lo is 3 (1 for a size of 4 or less), a pass that hits moves hi
// below its side, one that misses moves lo above it (or, after a pass of 1
// or 2 hits, ends with that pass), exactly one hit ends it, and the next
// side is (lo + hi) / 2 until hi is below lo. The answer is the feel of the
// first name of the last record of the chosen pass; a search that ends on a
// pass that hit nothing answers the root itself. Names: the root 1, its
// children from the last to the first 2, 3, 4.
TEST_F(UI_FeelTest, PickSearchNarrowsByBisection)
{
    manager->setOffscreenPixelsPerUnit(2);
    UI_Rectangle look{UT_Color(), UT_Color()};
    using Names = std::vector<unsigned>;
    struct Case
    {
        const char *name;
        int pickSize;
        std::vector<std::pair<int, Names>> script;
        int overflowFrom;
        std::vector<int> sides;
        int answer; // child index, or -1 for the root
    };
    const int none = 1 << 30;
    const Case cases[] = {
        {"three, then one", 16, {{13, {2, 3, 4}}, {9, {3}}}, none, {16, 9}, 1},
        {"two, then none: the pass of two", 16, {{10, {2, 4}}}, none, {16, 9}, 0},
        {"three down to 12, none below: the search ends on a miss", 16,
         {{12, {2, 3, 4}}}, none, {16, 9, 12, 10, 11}, -1},
        {"three down to the smallest box", 16, {{3, {2, 3, 4}}}, none,
         {16, 9, 5, 3}, 0},
        {"overflow, then one", 16, {{9, {3}}}, 10, {16, 9}, 1},
        {"overflow down to 9, none below", 16, {}, 9, {16, 9, 5, 7, 8}, -1},
        {"size 4 starts lo at 1", 4, {{2, {2, 3}}}, none, {4, 2, 1}, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedPickRoot root(&look, 50, 50);
        std::vector<UI_Feel *> kids;
        for (int i = 0; i < 3; i++)
        {
            UI_Feel *k = new UI_Feel(&look, 2, 2);
            k->setPosition(float(4 * i), 0);
            root.appendChild(k);
            kids.push_back(k);
        }
        root.setPickSize(c.pickSize);
        root.setPickMode(1);
        root.doOpen();
        root.script = c.script;
        root.overflowFrom = c.overflowFrom;
        UI_DeviceState state;
        state.x = 30;
        state.y = 40;
        UI_Feel *got = root.pickFeel(&state);
        EXPECT_EQ(root.sides, c.sides);
        EXPECT_EQ(got, c.answer < 0 ? &root : kids[size_t(c.answer)]);
        // The square's lower left corner: the pointer less half the side
        // (integer division), plus the origin.
        for (size_t i = 0; i < root.sides.size(); i++)
        {
            const int sd = root.sides[i];
            EXPECT_EQ(root.corners[i], (std::vector<int>{30 - sd / 2 + 7, 40 - sd / 2 + 11}));
        }
        for (UI_Feel *k : kids)
            delete k;
    }
}

namespace {

// A look that records where it is asked to redraw its background.
class BackgroundLook : public UI_Look
{
public:
    BackgroundLook() : UI_Look(UT_Color(), UT_Color()) {}
    void redrawBackground(RE_OGLRender *, int x, int y, int w, int h) override
    {
        calls.push_back({x, y, w, h});
    }
    std::vector<std::vector<int>> calls;
};

} // namespace

TEST_F(UI_FeelTest, PickModeRedrawInPlaceRedrawsTheOwnersBackgroundAtItsOrigin)
{
    // root (origin 0, 0) > owner at pixels (20, 40), whose look picks >
    // middle at (60, 80) > gadget at (100, 120), in pick mode. The owner's
    // background is redrawn at the owner's own origin in the window.
    manager->setOffscreenPixelsPerUnit(20);
    BackgroundLook ownerLook;
    PickRoot root(&ownerLook, 40, 40);
    UI_Feel *owner = new UI_Feel(&ownerLook, 20, 20);
    owner->setPosition(1, 2);
    UI_Feel *middle = new UI_Feel(nullptr, 10, 10);
    middle->setPosition(3, 4);
    UI_Feel *gadget = new UI_Feel(&ownerLook, 2, 2);
    gadget->setPosition(5, 6);
    root.appendChild(owner);
    owner->appendChild(middle);
    middle->appendChild(gadget);
    root.setPickMode(1);
    owner->flags().set(UI_FEEL_LOOK_PICKS, 1);
    root.doOpen();

    struct Case
    {
        const char *name;
        UI_Feel *feel;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"grandchild of the owner", gadget, {20, 40, 400, 400}},
        {"child of the owner", middle, {20, 40, 400, 400}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ownerLook.calls.clear();
        c.feel->redrawInPlace();
        ASSERT_EQ(ownerLook.calls.size(), 1u);
        EXPECT_EQ(ownerLook.calls[0], c.want);
    }
    owner->destroy();
}

namespace {

// A feel that writes down the keys that reach it and the pointer leaving.
class KeyRecorder : public UI_Feel
{
public:
    KeyRecorder() : UI_Feel(nullptr, 1, 1) {}
    void keyPressed(UI_Event *e) override
    {
        keys++;
        UI_Feel::keyPressed(e);
    }
    void endLocate(UI_Event *e) override
    {
        leaves++;
        UI_Feel::endLocate(e);
    }
    int keys = 0;
    int leaves = 0;
};

// A feel that takes the keyboard focus when asked.
class FocusTaker : public UI_Feel
{
public:
    explicit FocusTaker(int takes) : UI_Feel(nullptr, 1, 1), myTakes(takes) {}
    int acceptsKeyboardFocus() override { return myTakes; }

private:
    int myTakes;
};

} // namespace

// Keys go up the parents; a feel with a key value writes each key's code
// there first and, with key capture, keeps the key.
TEST_F(UI_FeelTest, KeysReachTheKeyValueAndStopWhereCaptured)
{
    KeyRecorder top;
    UI_Feel *mid = new UI_Feel(nullptr, 1, 1);
    UI_Feel *leaf = new UI_Feel(nullptr, 1, 1);
    top.appendChild(mid);
    mid->appendChild(leaf);
    UI_Value key(0);
    mid->setKeyValue(&key);

    UI_Event e;
    e.type = UI_KEYBOARD;
    e.state.key = UI_KEY_A + 2;
    leaf->keyPressed(&e);
    EXPECT_EQ(top.keys, 1);
    int code = -1;
    key.getValue(&code);
    EXPECT_EQ(code, UI_Manager::keyValueCode(e));

    leaf->setKeyCapture(1); // the nearest feel with a key value: mid
    EXPECT_TRUE(mid->flags().isSet(UI_FEEL_KEY_STOP));
    EXPECT_FALSE(leaf->flags().isSet(UI_FEEL_KEY_STOP));
    leaf->keyPressed(&e);
    EXPECT_EQ(top.keys, 1);
    // A key going down stops there as well; it leaves the key value alone
    // (FeelKeyValuesCarryTheManagersKeyCodes says why).
    UI_Event updown;
    updown.type = UI_KEYUPDOWN;
    updown.state.key = UI_KEY_A + 3;
    updown.state.value = 1;
    leaf->keyPressed(&updown);
    EXPECT_EQ(top.keys, 1);
    key.getValue(&code);
    EXPECT_EQ(code, UI_Manager::keyValueCode(e));

    UI_Event other;
    other.type = UI_KEYOTHER;
    leaf->setKeyCapture(0);
    leaf->keyPressed(&other);
    EXPECT_EQ(top.keys, 1); // ignored at once
    leaf->keyPressed(&updown); // without capture it goes on up
    EXPECT_EQ(top.keys, 2);
    mid->setKeyValue(nullptr);
    top.removeChild(mid);
    mid->destroy();
}

// Tab traversal: forwards in list order, backwards in reverse, skipping
// closed and disabled feels, descending into containers and climbing to
// the parent unless the feel is a focus boundary.
TEST_F(UI_FeelTest, FocusTraversalFollowsTheTree)
{
    UI_Feel top(nullptr, 10, 10);
    UI_Feel *boxA = new UI_Feel(nullptr, 1, 1);
    UI_Feel *boxB = new UI_Feel(nullptr, 1, 1);
    FocusTaker *a1 = new FocusTaker(1), *a2 = new FocusTaker(1);
    FocusTaker *b0 = new FocusTaker(0), *b1 = new FocusTaker(1);
    FocusTaker *b2 = new FocusTaker(1);
    top.appendChild(boxA);
    top.appendChild(boxB);
    boxA->appendChild(a1);
    boxA->appendChild(a2);
    boxB->appendChild(b0);
    boxB->appendChild(b1);
    boxB->appendChild(b2);
    top.doOpen();
    b1->enable(0);

    struct Case
    {
        const char *name;
        UI_Feel *from;
        UI_Feel *after;
        int direction;
        UI_Feel *want;
    } cases[] = {
        {"first of all", &top, nullptr, 1, a1},
        {"last of all", &top, nullptr, -1, b2},
        {"next in its box", boxA, a1, 1, a2},
        {"out of its box into the next", boxA, a2, 1, b2},
        {"back out of its box", boxB, b2, 0, a2},
        {"nothing after the last", boxB, b2, 1, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.from->findNextFocus(c.after, c.direction), c.want);
    }
    boxA->flags().set(UI_FEEL_FOCUS_BOUNDARY, 1);
    EXPECT_EQ(boxA->findNextFocus(a2, 1), nullptr);
    EXPECT_EQ(top.findNextOfClass("UI_Feel", nullptr, 1), boxA);
    a2->doClose();
    boxA->flags().set(UI_FEEL_FOCUS_BOUNDARY, 0);
    EXPECT_EQ(boxA->findNextFocus(a1, 1), b2);
    top.doClose();
    for (UI_Feel *f : {boxA, boxB})
    {
        top.removeChild(f);
        f->destroy();
    }
}

// Removing a child leaves no focus or entered feel inside it; an open
// child is closed on its way out (its pointer-inside state ended).
TEST_F(UI_FeelTest, RemovingAChildForgetsItsFocusAndClosesIt)
{
    BareWindow top;
    top.setSize(10, 10);
    UI_Feel *box = new UI_Feel(nullptr, 1, 1);
    KeyRecorder *inner = new KeyRecorder;
    top.appendChild(box);
    box->appendChild(inner);
    top.doOpen();
    top.focus = inner;
    top.entered = inner;
    inner->flags().set(UI_FEEL_INSIDE, 1);
    EXPECT_EQ(top.removeChild(box), 1);
    EXPECT_EQ(top.focus, nullptr);
    EXPECT_EQ(top.entered, nullptr);
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(inner->isOpen());
    EXPECT_EQ(inner->leaves, 1);
    EXPECT_FALSE(inner->flags().isSet(UI_FEEL_INSIDE));
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_EQ(top.removeChild(box), 0);
    box->destroy();
}

// Replacing a feel that is no child answers 0, but the focus and the
// entered feel have let go of it and its subtree all the same.
TEST_F(UI_FeelTest, ReplacingANonChildStillForgetsItsFocus)
{
    BareWindow top;
    top.setSize(10, 10);
    UI_Feel *box = new UI_Feel(nullptr, 1, 1);
    UI_Feel *elsewhere = new UI_Feel(nullptr, 1, 1);
    KeyRecorder *inner = new KeyRecorder;
    top.appendChild(box);
    top.appendChild(elsewhere);
    elsewhere->appendChild(inner);
    top.doOpen();
    top.focus = inner;
    top.entered = inner;
    UI_Feel repl(nullptr, 1, 1);
    EXPECT_EQ(box->replaceChild(elsewhere, &repl, 1), 0);
    EXPECT_EQ(top.focus, nullptr);
    EXPECT_EQ(top.entered, nullptr);
    // Nothing else moved: elsewhere stays open in its place.
    EXPECT_EQ(top.getChild(1), elsewhere);
    EXPECT_TRUE(elsewhere->isOpen());
    EXPECT_EQ(repl.getParent(), nullptr);
    top.doClose();
    while (top.getChildCount() > 0)
    {
        UI_Feel *c = top.getChild(0);
        top.removeChild(c);
        c->destroy();
    }
}

// Replacing with keepGeometry gives the new child the old one's place,
// size and stretch; the old child keeps them and is not deleted.
TEST_F(UI_FeelTest, ReplacingAChildKeepsItsPlace)
{
    UI_Feel top(nullptr, 10, 10);
    UI_Feel *first = new UI_Feel(nullptr, 1, 1);
    UI_Feel *old = new UI_Feel(nullptr, 3, 2);
    UI_Feel *last = new UI_Feel(nullptr, 1, 1);
    top.appendChild(first);
    top.appendChild(old);
    top.appendChild(last);
    old->setPosition(4, 5);
    old->setStretch(1, 0);
    top.doOpen();
    UI_Feel *repl = new UI_Feel(nullptr, 7, 7);
    EXPECT_EQ(top.replaceChild(old, repl, 1), 1);
    EXPECT_EQ(top.getChild(1), repl);
    EXPECT_EQ(repl->getParent(), &top);
    EXPECT_EQ(old->getParent(), nullptr);
    EXPECT_FALSE(old->isOpen());
    EXPECT_TRUE(repl->isOpen());
    EXPECT_FLOAT_EQ(repl->getUnitX(), 4);
    EXPECT_FLOAT_EQ(repl->getUnitY(), 5);
    EXPECT_FLOAT_EQ(repl->getUnitWidth(), 3);
    EXPECT_FLOAT_EQ(repl->getUnitHeight(), 2);
    EXPECT_EQ(repl->getStretchX(), 1);
    EXPECT_EQ(top.replaceChild(old, repl, 1), 0); // old is no child now
    delete old;
    top.doClose();
    while (top.getChildCount() > 0)
    {
        UI_Feel *c = top.getChild(0);
        top.removeChild(c);
        c->destroy();
    }
}

// A look with a box of its own.
class BoxLook : public UI_Look
{
public:
    BoxLook(float lo, float hi) : UI_Look(UT_Color(), UT_Color()), myLo(lo), myHi(hi) {}
    int getBounds(UT_BoundingBox &box) override
    {
        box = UT_BoundingBox(myLo, myLo, myLo, myHi, myHi, myHi);
        return 1;
    }
    float myLo, myHi;
};

// The bounds of a feel start empty, then take the children's in order and
// the look's: the union of all found, or an empty box and 0 when none
// answers, whatever the box held before.
TEST_F(UI_FeelTest, BoundsAreTheUnionOfChildrenAndLook)
{
    BoxLook a(0, 1), b(-2, 0.5f), own(3, 4);
    struct Case
    {
        const char *what;
        std::vector<UI_Look *> children;
        UI_Look *look;
        int found;
        float lo, hi; // on every axis, when found
    } cases[] = {
        {"nothing", {}, nullptr, 0, 0, 0},
        {"children without bounds", {nullptr, nullptr}, nullptr, 0, 0, 0},
        {"one child", {&a}, nullptr, 1, 0, 1},
        {"two children", {&a, nullptr, &b}, nullptr, 1, -2, 1},
        {"the look alone", {}, &own, 1, 3, 4},
        {"children and the look", {&b, &a}, &own, 1, -2, 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        UI_Feel top(c.look, 1, 1);
        for (UI_Look *l : c.children)
            top.appendChild(new UI_Feel(l, 1, 1));
        UT_BoundingBox box(7, 7, 7, 9, 9, 9);
        EXPECT_EQ(top.getBounds(box), c.found);
        for (int axis = 0; axis < 3; axis++)
        {
            if (c.found)
            {
                EXPECT_EQ(box.bound(2 * axis), c.lo);
                EXPECT_EQ(box.bound(2 * axis + 1), c.hi);
            }
            else
            {
                EXPECT_GT(box.bound(2 * axis), box.bound(2 * axis + 1));
            }
        }
        while (top.getChildCount() > 0)
        {
            UI_Feel *k = top.getChild(0);
            top.removeChild(k);
            k->destroy();
        }
    }
}

// The base handler of a feel: a bound value follows another value's
// change, ENABLE and OVERRIDE take the record's word, and a feel without
// parent closes and deletes itself through the queue.
TEST_F(UI_FeelTest, BaseEventsAndDeferredDeleteOfATopFeel)
{
    UI_Feel *f = new UI_Feel(nullptr, 1, 1);
    UI_Value bound(1), other(7);
    f->setValue(&bound);
    UI_Event change(&other, f, nullptr, 0);
    change.type = UI_VALUE_CHANGE;
    f->handleEvent(&change);
    int v = 0;
    bound.getValue(&v);
    EXPECT_EQ(v, 7);

    UI_Event word(UI_ENABLE, f, nullptr);
    word.state.value = 0;
    f->handleEvent(&word);
    EXPECT_FALSE(f->isEnabled());
    word.state.value = 1;
    f->handleEvent(&word);
    EXPECT_TRUE(f->isEnabled());
    word.type = UI_OVERRIDE;
    f->handleEvent(&word);
    EXPECT_TRUE(f->flags().isSet(UI_FEEL_OVERRIDE));
    f->setValue(nullptr);

    EXPECT_EQ(f->dropTest(&f->dragSource()), -1);
    UI_Feel g(nullptr, 1, 1);
    EXPECT_EQ(f->dropTest(&g.dragSource()), 0);

    f->doOpen();
    f->requestDelete(0);
    EXPECT_TRUE(queue->hasEvent(UI_CLOSE, f));
    EXPECT_TRUE(queue->hasEvent(UI_DELETE, f));
    queue->deliverPass();
    EXPECT_FALSE(queue->hasEventsFor(f));
}

// A main window is never closed by doClose.
TEST_F(UI_FeelTest, MainWindowStaysOpen)
{
    UI_Feel f(nullptr, 1, 1);
    f.doOpen();
    f.flags().set(UI_FEEL_MAIN_WINDOW, 1);
    f.doClose();
    EXPECT_TRUE(f.isOpen());
    f.flags().set(UI_FEEL_MAIN_WINDOW, 0);
    f.doClose();
    EXPECT_FALSE(f.isOpen());
}

// --- drawing and redraw requests

namespace {

// A look that writes down where it is drawn, under its own name.
class LoggingLook : public UI_Look
{
public:
    LoggingLook(std::vector<std::string> &log, const char *name)
        : UI_Look(UT_Color(), UT_Color()), myLog(log), myName(name)
    {
    }
    void render(RE_OGLRender *, int x, int y, int w, int h, void *) override
    {
        myLog.push_back(myName + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(w) + "x" + std::to_string(h));
    }

private:
    std::vector<std::string> &myLog;
    std::string myName;
};

// A window feel inside another feel's children, with a look of its own.
class ChildWindow : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    UI_NativeWindow getNativeWindow() const override { return 1; }
};

} // namespace

// A feel draws its look at its origin, then its children from the last to
// the first (so the first lies on top) at its origin plus their pixel
// positions; a child window is drawn by its own window, and a closed feel
// draws nothing, its children included.
TEST_F(UI_FeelTest, DrawRendersTheLookThenTheChildrenLastFirst)
{
    manager->setOffscreenPixelsPerUnit(10);
    std::vector<std::string> log;
    LoggingLook rootLook(log, "root"), firstLook(log, "first"), windowLook(log, "window"),
        closedLook(log, "closed"), innerLook(log, "inner"), lastLook(log, "last");
    UI_Feel root(&rootLook, 10, 8);
    UI_Feel *first = new UI_Feel(&firstLook, 2, 1);
    first->setPosition(1, 1);
    ChildWindow *window = new ChildWindow(&windowLook, 2, 2);
    window->setPosition(3, 0);
    UI_Feel *closed = new UI_Feel(&closedLook, 3, 3);
    closed->setPosition(5, 2);
    UI_Feel *inner = new UI_Feel(&innerLook, 1, 1);
    closed->appendChild(inner);
    UI_Feel *last = new UI_Feel(&lastLook, 4, 2);
    last->setPosition(0, 5);
    for (UI_Feel *c : {first, static_cast<UI_Feel *>(window), closed, last})
        root.appendChild(c);
    root.doOpen();
    closed->doClose();

    root.draw(render, 7, 9);
    // Pixel places: 10 pixels a unit, y counted up from the parent's
    // bottom.
    ASSERT_EQ(first->getX(), 10);
    ASSERT_EQ(last->getX(), 0);
    const std::string firstAt = std::to_string(9 + first->getY());
    const std::string lastAt = std::to_string(9 + last->getY());
    EXPECT_EQ(log, (std::vector<std::string>{"root 7,9 100x80", "last 7," + lastAt + " 40x20",
                                             "first 17," + firstAt + " 20x10"}));
    log.clear();
    closed->draw(render, 0, 0);
    root.doClose();
    root.draw(render, 7, 9);
    EXPECT_TRUE(log.empty());
    closed->destroy();
    for (UI_Feel *c : {first, static_cast<UI_Feel *>(window), last})
        delete c;
}

// The kinds of redraw requests: queued ones raise the count of the feel
// that will draw (the window's for a whole-window request) and wait for
// the queue; the others draw at once, in place or not.
TEST_F(UI_FeelTest, RedrawRequestKinds)
{
    const struct
    {
        const char *name;
        int kind;
        int childPending, topPending; // before the queue runs
        int childDraws, childInPlace, topDraws; // before, then after it
        int laterDraws, laterInPlace, laterTopDraws;
    } cases[] = {
        {"draw now", UI_REDRAW_NOW, 0, 0, 1, 0, 0, 1, 0, 0},
        {"queued in place", UI_REDRAW_QUEUE_INPLACE, 1, 0, 0, 0, 0, 0, 1, 0},
        {"queued", UI_REDRAW_QUEUE, 1, 0, 0, 0, 0, 1, 0, 0},
        {"the whole window", UI_REDRAW_WINDOW, 0, 1, 0, 0, 0, 0, 0, 1},
        {"in place now", UI_REDRAW_NOW_INPLACE, 0, 0, 0, 1, 0, 0, 1, 0},
        {"no such kind", 5, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingFeel top(nullptr, 4, 4);
        CountingFeel *child = new CountingFeel(nullptr, 1, 1);
        top.appendChild(child);
        top.doOpen();
        child->requestRedraw(c.kind);
        EXPECT_EQ(child->getPendingRedraws(), c.childPending);
        EXPECT_EQ(top.getPendingRedraws(), c.topPending);
        EXPECT_EQ(child->draws, c.childDraws);
        EXPECT_EQ(child->inPlace, c.childInPlace);
        EXPECT_EQ(top.draws, c.topDraws);
        queue->processEvents(0);
        EXPECT_EQ(child->draws, c.laterDraws);
        EXPECT_EQ(child->inPlace, c.laterInPlace);
        EXPECT_EQ(top.draws, c.laterTopDraws);
        EXPECT_EQ(child->getPendingRedraws(), 0);
        EXPECT_EQ(top.getPendingRedraws(), 0);
        top.removeChild(child);
        child->destroy();
    }
}

namespace {

// A window among a pick root's children: drawn by its own window, it is
// not part of its parent's pick pass.
class PickWindow : public PickLeaf
{
public:
    using PickLeaf::PickLeaf;
    UI_NativeWindow getNativeWindow() const override { return 1; }
};

} // namespace

// A child window takes no pick name, in the pass as in the search of the
// name. Named in the pass but skipped in the search (the other way round
// from the pass), every feel drawn after the window would be found under
// the name of the feel drawn after it, and a hit on the feel drawn last
// would find no feel at all: the root would answer, not the feel under
// the pointer.
TEST_F(UI_FeelTest, ChildWindowsTakeNoPickName)
{
    manager->setOffscreenPixelsPerUnit(2);
    UI_Rectangle look{UT_Color(), UT_Color()};
    PickRoot root(&look, 50, 50);
    PickLeaf *left = new PickLeaf(&root, &look); // drawn last
    PickWindow *window = new PickWindow(&root, &look);
    PickLeaf *right = new PickLeaf(&root, &look);
    // Side by side across the middle of the root, 10 pixels wide.
    left->setSize(5, 10);
    left->setPosition(5, 20);
    window->setSize(5, 10);
    window->setPosition(20, 20);
    right->setSize(5, 10);
    right->setPosition(35, 20);
    for (UI_Feel *c : {static_cast<UI_Feel *>(left), static_cast<UI_Feel *>(window),
                       static_cast<UI_Feel *>(right)})
        root.appendChild(c);
    root.setPickMode(1);
    root.doOpen();
    const struct
    {
        const char *name;
        int x, y;
        UI_Feel *want;
    } cases[] = {
        {"the feel drawn last", 15, 50, left},
        {"the feel drawn first", 75, 50, right},
        {"the child window", 45, 50, &root},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_DeviceState state;
        state.x = int16_t(c.x);
        state.y = int16_t(c.y);
        EXPECT_EQ(root.pickFeel(&state), c.want);
    }
    for (UI_Feel *c : {static_cast<UI_Feel *>(left), static_cast<UI_Feel *>(window),
                       static_cast<UI_Feel *>(right)})
        delete c;
}

// A feel forgets a key value that is destroyed before it (a dialog's values
// go in the order they were made, which a synth's description chooses), so
// its own end reaches nothing freed; the keys its key value carries do not
// change the feel's value.
TEST_F(UI_FeelTest, AKeyValueDestroyedFirstIsForgotten)
{
    struct Case {
        const char *what;
        bool sameAsValue;
    } cases[] = {{"a key value of its own", false}, {"its value as key value", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto feel = std::make_unique<UI_Feel>();
        UI_Value value(5);
        feel->setValue(&value);
        auto keys = std::make_unique<UI_Value>(0);
        UI_Value *key = c.sameAsValue ? &value : keys.get();
        feel->setKeyValue(key);
        if (!c.sameAsValue) {
            keys->setValue(65);
            keys->changed(nullptr);
            queue->processEvents(0);
            EXPECT_EQ(value.getInt(), 5);
            keys.reset();
            EXPECT_EQ(feel->getKeyValue(), nullptr);
            EXPECT_EQ(feel->getValue(), &value);
        } else {
            // Changing the value away from the key value keeps the key
            // value watched.
            UI_Value other(7);
            feel->setValue(&other);
            EXPECT_EQ(feel->getKeyValue(), &value);
            feel->setValue(&value);
        }
        feel.reset();
    }
}
