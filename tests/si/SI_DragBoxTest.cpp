#include "si/SI_DragBox.h"
#include "tests/render/RE_TestContext.h"
#include "tests/ui/UI_GadgetFixture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

class SI_DragBoxTest : public UI_GadgetFixture
{
protected:
    // Presses at the first point, drags through the middle ones and
    // releases at the last; answers the box value after the release.
    std::vector<int> drag(SI_DragBox &box, const std::vector<int> &pts)
    {
        const size_t n = pts.size() / 2;
        for (size_t i = 0; i < n; i++)
        {
            UI_Event e = pointer(i == 0 ? UI_BUTTON : UI_MOTION, pts[2 * i],
                                 pts[2 * i + 1], i + 1 == n ? 0 : 1);
            if (i == 0)
                box.beginPress(&e);
            else if (i + 1 == n)
                box.loseFocus(&e);
            else
                box.dragMoved(&e);
        }
        int v[4];
        box.getBoxValue().getValues(v, 4);
        return {v[0], v[1], v[2], v[3]};
    }
};

} // namespace

TEST_F(SI_DragBoxTest, ReleaseReportsTheHeldBox)
{
    struct Case
    {
        const char *name;
        float ratio;
        std::vector<int> points;
        std::vector<int> want;
    };
    const Case cases[] = {
        // Corners stay as dragged, not sorted.
        {"no ratio", -1, {10, 10, 30, 5}, {10, 10, 30, 5}},
        {"ratio 0 is none", 0, {10, 10, 12, 40}, {10, 10, 12, 40}},
        // r = 0.25 < 1: the height grows to the width.
        {"square, wide drag", 1, {0, 0, 20, 5}, {0, 0, 20, 20}},
        // r = 4 > 1: the width grows to the height, going right.
        {"square, tall drag", 1, {0, 0, 5, -20}, {0, 0, 20, -20}},
        {"square, up and left", 1, {0, 0, -20, 5}, {0, 0, -20, 20}},
        // dx = 0 counts as going right: width |dy| / ratio.
        {"vertical drag, ratio 2", 2, {0, 0, 0, 10}, {0, 0, 5, 10}},
        // Truncated towards zero: 7 / 2 = 3.5 -> 3.
        {"ratio 2, odd height", 2, {4, 4, 5, 11}, {4, 4, 7, 11}},
        // The last drag point is not what counts: the release is.
        {"release decides", -1, {0, 0, 50, 50, 3, 4}, {0, 0, 3, 4}},
        // Departure: only an exact 0 means "none" as written, but a
        // negative height over width would put the held corner on the far
        // side of the start from the pointer, and an infinite or NaN one
        // asks for no extent at all; they all count as no ratio.
        {"negative ratio is none", -2, {10, 10, 12, 40}, {10, 10, 12, 40}},
        {"infinite ratio is none", INFINITY, {10, 10, 12, 40},
         {10, 10, 12, 40}},
        {"NaN ratio is none", NAN, {10, 10, 12, 40}, {10, 10, 12, 40}},
        // Departure: a held extent beyond the 16-bit points is kept at
        // their end instead of being converted out of range (100 / 0.001
        // is 100000 pixels; 1000 * 100 is 100000 pixels downward).
        {"flat ratio, far corner", 0.001f, {0, 0, 1, 100}, {0, 0, 32767, 100}},
        {"steep ratio, far corner", 100, {0, 0, 1000, -1},
         {0, 0, 1000, -32768}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SI_DragBox box(c.ratio);
        EXPECT_EQ(drag(box, c.points), c.want);
        EXPECT_FALSE(box.isDragging());
    }
}

TEST_F(SI_DragBoxTest, ReleaseAnnouncesOnceAndCloseAnnouncesNothing)
{
    UI_ChangeRecorder rec;
    UI_FocusHolder holder;
    SI_DragBox box(-1);
    holder.appendChild(&box);
    box.getBoxValue().addDependent(&rec);

    UI_Event press = pointer(UI_BUTTON, 3, 3, 1);
    box.beginPress(&press);
    EXPECT_EQ(holder.focus, &box);
    EXPECT_TRUE(box.isDragging());
    UI_Event move = pointer(UI_MOTION, 9, 9, 1);
    box.dragMoved(&move);
    queue->processEvents(0);
    EXPECT_TRUE(rec.phases.empty());
    UI_Event up = pointer(UI_BUTTON, 9, 9, 0);
    box.loseFocus(&up);
    queue->processEvents(0);
    EXPECT_EQ(rec.phases, std::vector<int>({1}));
    EXPECT_EQ(holder.focus, nullptr);

    // A window closed in the middle of a drag: idle again, no box.
    box.beginPress(&press);
    box.dragMoved(&move);
    box.doClose();
    queue->processEvents(0);
    EXPECT_FALSE(box.isDragging());
    EXPECT_EQ(rec.phases.size(), 1u);
    holder.removeChild(&box);
    box.getBoxValue().removeDependent(&rec);

    // A focus that one of the box's ancestors holds stays there: the box
    // neither takes it on the press nor gives it up on the release.
    UI_FocusHolder parent;
    SI_DragBox inner(-1);
    parent.appendChild(&inner);
    parent.focus = &parent;
    inner.beginPress(&press);
    EXPECT_EQ(parent.focus, &parent);
    EXPECT_TRUE(inner.isDragging());
    inner.loseFocus(&up);
    EXPECT_EQ(parent.focus, &parent);
    EXPECT_FALSE(inner.isDragging());
    parent.removeChild(&inner);
}

namespace {

// Counts the redraws a drag box asks for.
class CountingDragBox : public SI_DragBox
{
public:
    using SI_DragBox::SI_DragBox;
    void requestRedraw(int, int) override { redraws++; }
    int redraws = 0;
};

} // namespace

TEST_F(SI_DragBoxTest, ADragBackToTheStartRedrawsNothing)
{
    // Only a pointer away from the start point changes the outline; one
    // back on it (with or without a ratio) leaves the window alone, while
    // the release always redraws to take the outline away.
    for (float ratio : {-1.0f, 1.0f})
    {
        SCOPED_TRACE(ratio);
        CountingDragBox box(ratio);
        UI_Event press = pointer(UI_BUTTON, 5, 5, 1);
        box.beginPress(&press);
        EXPECT_EQ(box.redraws, 0);
        UI_Event away = pointer(UI_MOTION, 9, 7, 1);
        box.dragMoved(&away);
        EXPECT_EQ(box.redraws, 1);
        UI_Event back = pointer(UI_MOTION, 5, 5, 1);
        box.dragMoved(&back);
        EXPECT_EQ(box.redraws, 1);
        UI_Event up = pointer(UI_BUTTON, 5, 5, 0);
        box.loseFocus(&up);
        EXPECT_EQ(box.redraws, 2);
        int v[4];
        box.getBoxValue().getValues(v, 4);
        EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>({5, 5, 5, 5}));
    }
}

// The outline is drawn in the overlay planes while the box is dragged;
// the first draw after the release switches them off again. A display
// without layer planes (this platform's GL has none unless the overlay
// variable says so) keeps the render in its colour planes throughout:
// switched, the render would set colours as indices and the rest of the
// window would lose its colours while the box is dragged.
class SI_DragBoxGLTest : public kvtest::RenderContextTest
{
};

TEST_F(SI_DragBoxGLTest, OverlayPlanesFollowTheDrag)
{
    // The gadget tests' pointer events, reached from this other fixture.
    struct Events : UI_GadgetFixture {
        using UI_GadgetFixture::pointer;
    };
    auto event = &Events::pointer;
    theRender->setOverlayPlanes(0);
    const int depth = theRender->getPlaneDepth();
    SI_DragBox box(-1);
    UI_Event press = event(UI_BUTTON, 5, 5, 1);
    box.beginPress(&press);
    UI_Event move = event(UI_MOTION, 25, 15, 1);
    box.dragMoved(&move);
    box.draw(theRender, 0, 0);
    EXPECT_EQ(theRender->getPlaneDepth(), depth);
    const int planes = RE_OGLRender::isOverlaySupported() ? 1 : 0;
    // Without layer planes what the window draws next keeps its colours.
    EXPECT_EQ(theRender->isRGBAMode(), planes ? 0 : 1);
    // setOverlayPlanes answers the state before it.
    EXPECT_EQ(theRender->setOverlayPlanes(planes), planes);

    UI_Event up = event(UI_BUTTON, 25, 15, 0);
    box.loseFocus(&up);
    box.draw(theRender, 0, 0);
    EXPECT_EQ(theRender->getPlaneDepth(), depth);
    EXPECT_EQ(theRender->setOverlayPlanes(0), 0);
}
