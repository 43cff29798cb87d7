#include "ui/UI_Cropper.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class UI_CropperTest : public UI_GadgetFixture
{
protected:
    // A cropper of 100 x 100 pixels without a look (no border), its box
    // (0.25, 0.25, 0.5, 0.5) in its bound value.
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        const float box[4] = {0.25f, 0.25f, 0.5f, 0.5f};
        crop.reset(new UI_Cropper(nullptr, 10, 10));
        window.appendChild(crop.get());
        value.reset(new UI_Value(box, 4));
        crop->setValue(value.get());
    }
    void TearDown() override
    {
        window.removeChild(crop.get());
        crop.reset();
        value.reset();
        UI_GadgetFixture::TearDown();
    }
    std::vector<float> normalized() const
    {
        float n[4];
        crop->getNormalized(&n[0], &n[1], &n[2], &n[3]);
        return {n[0], n[1], n[2], n[3]};
    }
    // Press at (x0, y0), drag to (x1, y1), release there.
    void drag(int x0, int y0, int x1, int y1)
    {
        UI_Event p = pointer(UI_BUTTON, x0, y0, 1);
        crop->beginPress(&p);
        UI_Event m = pointer(UI_MOTION, x1, y1, 1);
        crop->dragMoved(&m);
        UI_Event r = pointer(UI_BUTTON, x1, y1, 0);
        crop->loseFocus(&r);
    }
    static std::vector<int> ints(const UI_Value &v)
    {
        int a[2] = {0, 0};
        v.getValues(a, 2);
        return {a[0], a[1]};
    }

    UI_FocusHolder window; // holds the cropper's grab
    std::unique_ptr<UI_Cropper> crop;
    std::unique_ptr<UI_Value> value;
};

} // namespace

TEST_F(UI_CropperTest, PressZonesAreThirdsOfTheBox)
{
    // From tests/ui/data/cropper_reference.py: box (25, 25, 50, 50), the
    // thirds at 41 and 58; a dividing line counts as the outer zone.
    struct Case
    {
        int x, y, mode;
    };
    const Case cases[] = {
        {25, 25, UI_CROP_LEFT | UI_CROP_BOTTOM},
        {41, 50, UI_CROP_LEFT},
        {42, 50, UI_CROP_MOVE},
        {57, 57, UI_CROP_MOVE},
        {58, 58, UI_CROP_RIGHT | UI_CROP_TOP},
        {26, 74, UI_CROP_LEFT | UI_CROP_TOP},
        {74, 26, UI_CROP_RIGHT | UI_CROP_BOTTOM},
        {50, 41, UI_CROP_BOTTOM},
        {50, 58, UI_CROP_TOP},
        {0, 0, UI_CROP_LEFT | UI_CROP_BOTTOM},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(UI_Cropper::zoneAt(c.x, c.y, 25, 25, 50, 50), c.mode);
    }
    // An empty box never divides by zero: everything is its corner.
    EXPECT_EQ(UI_Cropper::zoneAt(0, 0, 0, 0, 0, 0),
              UI_CROP_LEFT | UI_CROP_BOTTOM);
}

TEST_F(UI_CropperTest, DragsMoveTheBoxOrItsEdges)
{
    // The middle moves the box and keeps its size; at the right edge of
    // the area it stops.
    drag(50, 50, 60, 50);
    EXPECT_EQ(normalized(), (std::vector<float>{0.35f, 0.25f, 0.5f, 0.5f}));
    drag(60, 50, 210, 50);
    EXPECT_EQ(normalized(), (std::vector<float>{0.5f, 0.25f, 0.5f, 0.5f}));
    // A corner moves its two edges only: the top-right corner (100, 75).
    drag(95, 70, 90, 80);
    EXPECT_EQ(normalized(), (std::vector<float>{0.5f, 0.25f, 0.4f, 0.55f}));
    // An edge never passes the opposite one.
    drag(50, 50, -30, 50); // the left edge, dragged past the area
    EXPECT_EQ(normalized()[0], 0.0f);
    drag(30, 50, 200, 50); // and back beyond the right edge at 90
    EXPECT_EQ(normalized()[0], 0.9f);
    EXPECT_EQ(normalized()[2], 0.0f);
    // Published in range units through the bound value.
    float v[4];
    value->getValues(v, 4);
    EXPECT_FLOAT_EQ(v[0], 0.9f);
    EXPECT_FLOAT_EQ(v[3], 0.55f);

    // The paste form always moves, and may leave the area.
    crop->paster = 1;
    crop->setNormalized(0.25f, 0.25f, 0.5f, 0.5f);
    drag(30, 30, 130, 30);
    EXPECT_EQ(normalized(), (std::vector<float>{1.25f, 0.25f, 0.5f, 0.5f}));

    // A move changes the origin only: a size of no whole number of pixels
    // (33.3 of 100) keeps its value instead of being rounded to the pixels
    // it covers (drag_move in tests/ui/data/cropper_reference.py).
    crop->paster = 0;
    crop->setNormalized(0.25f, 0.25f, 0.333f, 0.333f);
    drag(40, 40, 50, 40);
    EXPECT_EQ(normalized(), (std::vector<float>{0.35f, 0.25f, 0.333f, 0.333f}));
}

TEST_F(UI_CropperTest, PixelValuesFollowAndAreClamped)
{
    // As a dialog makes them: two-float vectors.
    const float res[2] = {640, 480}, zero[2] = {0, 0};
    UI_Value resolution(res, 2), offset(zero, 2), size(zero, 2);
    crop->setResolutionValue(&resolution);
    crop->setOffsetPixelsValue(&offset);
    crop->setSizePixelsValue(&size);
    crop->valueChanged(1);
    EXPECT_EQ(ints(offset), (std::vector<int>{160, 120}));
    EXPECT_EQ(ints(size), (std::vector<int>{320, 240}));

    // An offset past the right edge is clamped and written back.
    const int far[2] = {600, 0};
    offset.setValues(far, 2);
    offset.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(ints(offset), (std::vector<int>{320, 0}));
    EXPECT_FLOAT_EQ(normalized()[0], 0.5f);
    EXPECT_FLOAT_EQ(normalized()[1], 0.0f);

    // A size below 1 becomes the whole resolution.
    const int none[2] = {0, 120};
    size.setValues(none, 2);
    size.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(ints(size), (std::vector<int>{640, 120}));

    // A huge resolution saturates the pixel values instead of wrapping.
    const float huge[2] = {1e30f, -1e30f};
    resolution.setValues(huge, 2);
    crop->valueChanged(1);
    EXPECT_EQ(ints(offset)[0], INT_MAX);
    EXPECT_EQ(ints(size)[1], INT_MIN);
    EXPECT_EQ(UI_Cropper::roundPixels(NAN), 0);

    // A crop wider than the source: resolution - size would be a negative
    // offset, which the same rule turns to 0 first; the offset stays at 0
    // (kept, as a negative offset is no place inside the source).
    resolution.setValues(res, 2);
    const int wide[2] = {720, 120};
    size.setValues(wide, 2);
    size.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    const int origin[2] = {0, 0};
    offset.setValues(origin, 2);
    offset.changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    EXPECT_EQ(ints(offset), (std::vector<int>{0, 0}));

    crop->setResolutionValue(nullptr);
    crop->setOffsetPixelsValue(nullptr);
    crop->setSizePixelsValue(nullptr);
}

// A dialog's paste box takes any finite value: one far outside the area
// has its pixels held at the int range, and a drag of it moves it by the
// pointer's move and keeps its size (a pixel sum past the int range used
// to wrap, and a move of 10 pixels sent a box at 1e30 to -2.1e7). Zones of
// such a box are found without overflow too.
TEST_F(UI_CropperTest, AFarAwayBoxKeepsItsPlaceThroughADrag)
{
    crop->paster = 1;
    const struct
    {
        float x, w;
    } cases[] = {
        {1e30f, 0.5f},        // its origin past the int range
        {2.1474836e7f, 0.5f}, // its origin just inside, its far edge past it
        {-1e30f, 0.5f},       // past the range on the other side
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.x);
        crop->setNormalized(c.x, 0.25f, c.w, 0.5f);
        drag(50, 50, 60, 50);
        const std::vector<float> n = normalized();
        EXPECT_EQ(std::signbit(n[0]), std::signbit(c.x));
        EXPECT_GE(std::fabs(n[0]), std::fabs(c.x) * 0.999f);
        EXPECT_FLOAT_EQ(n[2], 0.5f);
        EXPECT_EQ(n[1], 0.25f);
        EXPECT_EQ(n[3], 0.5f);
    }
    EXPECT_EQ(UI_Cropper::zoneAt(INT_MAX, 0, INT_MAX - 2, 0, INT_MAX, 3),
              UI_CROP_LEFT | UI_CROP_BOTTOM);
}

TEST_F(UI_CropperTest, RangesAndEmptyAreasStayFinite)
{
    // Equal ends give an extent of 1; numbers that are not finite are
    // ignored.
    crop->setRange(4, 0, 2, 2);
    float r[4];
    crop->getRange(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<float>(r, r + 4)),
              (std::vector<float>{0, 4, 2, 3}));
    crop->setRange(NAN, 1, -INFINITY, 1);
    crop->setRange(-3e38f, 3e38f, 0, 1); // an extent beyond the floats
    crop->getRange(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[1], 4);
    EXPECT_EQ(r[3], 1);
    crop->setCrop(1, 0, 2, 0.5f);
    EXPECT_EQ(normalized(), (std::vector<float>{0.25f, 0, 0.5f, 0.5f}));
    // Clamped, a negative size is an empty box (kept: a far edge before
    // the origin is no box, and no drag makes one); a size past 1 ends at 1.
    crop->setNormalized(0.2f, 0.7f, -0.5f, 0.6f);
    EXPECT_EQ(normalized(), (std::vector<float>{0.2f, 0.7f, 0, 1 - 0.7f}));

    // A cropper with no inner area: presses and drags change nothing and
    // publish finite numbers.
    UI_Cropper empty(nullptr, 0, 0);
    empty.setValue(value.get());
    UI_Event p = pointer(UI_BUTTON, 5, 5, 1);
    empty.beginPress(&p);
    UI_Event rel = pointer(UI_BUTTON, 9, 9, 0);
    empty.loseFocus(&rel);
    float v[4];
    value->getValues(v, 4);
    for (float f : v)
        EXPECT_TRUE(std::isfinite(f));
}

TEST_F(UI_CropperTest, TileGridLines)
{
    // From tests/ui/data/cropper_reference.py.
    std::vector<int> lines;
    UI_Tile::gridLines(0, 4, 100, lines);
    EXPECT_EQ(lines, (std::vector<int>{0, 24, 49, 74, 99}));
    UI_Tile::gridLines(0, 3, 60, lines);
    EXPECT_EQ(lines, (std::vector<int>{0, 19, 39, 59}));
    UI_Tile::gridLines(0.5f, 3.5f, 31, lines);
    EXPECT_EQ(lines, (std::vector<int>{5, 15, 25}));
    // Empty, reversed or NaN ranges draw nothing.
    for (float hi : {0.0f, -1.0f, NAN})
    {
        UI_Tile::gridLines(0, hi, 100, lines);
        EXPECT_TRUE(lines.empty()) << hi;
    }
    // More whole numbers than pixels: every pixel a line falls on, once
    // (the reference's pixels of its lines), however wide the range.
    struct Wide
    {
        float lo, hi;
        int inner, last;
    };
    const Wide wide[] = {
        {0, 150, 100, 99}, {0.25f, 7000.5f, 37, 35}, {-40.5f, 60, 8, 7}, {0, 1e9f, 100, 99}};
    for (const Wide &c : wide)
    {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " over " << c.inner);
        UI_Tile::gridLines(c.lo, c.hi, c.inner, lines);
        std::vector<int> want;
        for (int p = 0; p <= c.last; p++)
            want.push_back(p);
        EXPECT_EQ(lines, want);
    }
}
