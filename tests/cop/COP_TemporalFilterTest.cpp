// The temporal resampling filter: what frames outside the range become,
// how a kernel falls on whole and fractional frames, which frames are
// fetched, the integer sums at both depths, and its failures.
#include "tests/cop/CopTestFixture.h"

#include <map>
#include <memory>

#include "ch/CH_Manager.h"
#include "cop/COP_TemporalFilter.h"

namespace {

using coptest::CopFixture;

// Frames of w x h pixels whose every channel holds value(frame); fetches
// are counted by frame.
struct Frames {
    int w = 4, h = 3, deep = 0;
    std::map<int, int> values;
    std::map<int, int> fetched;
    std::map<int, std::unique_ptr<IMG_Raster>> images;
    bool failAll = false;
    int wrongSize = -1; // a frame made one column short
    int otherDepth = -1; // a frame made at the other depth
    // Each fetch scribbles over the images fetched before, as a cache that
    // reuses their memory would.
    bool scribble = false;

    static IMG_Raster *fetch(void *user, int flag, OP_Context &ctx)
    {
        Frames *f = static_cast<Frames *>(user);
        const int frame = COPframe(ctx.time);
        f->fetched[frame]++;
        if (flag || f->failAll)
            return nullptr;
        if (f->scribble)
            for (auto &old : f->images)
                if (old.second)
                    std::memset(old.second->getPixels(), 0x55,
                                size_t(old.second->getXres()) *
                                    old.second->getYres() *
                                    old.second->getBytesPerPixel());
        auto &img = f->images[frame];
        const int w = frame == f->wrongSize ? f->w - 1 : f->w;
        const int deep = frame == f->otherDepth ? !f->deep : f->deep;
        img = std::make_unique<IMG_Raster>(short(w), short(f->h), deep);
        const int v = f->values.count(frame) ? f->values[frame] : 0;
        const size_t n = size_t(w) * f->h * 4;
        for (size_t i = 0; i < n; i++) {
            if (deep)
                static_cast<uint16_t *>(img->getPixels())[i] = uint16_t(v);
            else
                static_cast<uint8_t *>(img->getPixels())[i] = uint8_t(v);
        }
        return img.get();
    }
};

class COP_TemporalFilterTest : public CopFixture {
protected:
    static float fps()
    {
        CH_Manager *m = OPgetRootManager();
        return m ? m->getFramesPerSecond() : 24.0f;
    }
    // A request for w x h at a (fractional) frame.
    static OP_Context at(float frame, int w, int h, int deep = 0)
    {
        OP_Context c((frame - 1.0f) / fps());
        c.type = OP_DATA_IMAGE;
        c.xres = short(w);
        c.yres = short(h);
        c.deep = short(deep);
        return c;
    }
    static int first(const IMG_Raster *r)
    {
        return r->getDepth() ? static_cast<const uint16_t *>(r->getPixels())[0]
                             : static_cast<const uint8_t *>(r->getPixels())[0];
    }
};

TEST_F(COP_TemporalFilterTest, FramesOutsideTheRange)
{
    struct Case {
        const char *what;
        int start, end, startMode, endMode, frame, want;
    };
    const Case cases[] = {
        {"inside", 10, 19, 0, 0, 14, 14},
        {"clamp after", 10, 19, 0, 0, 25, 19},
        {"clamp before", 10, 19, 0, 0, 2, 10},
        {"loop after", 10, 19, 1, 1, 20, 10},
        {"loop before", 10, 19, 1, 1, 9, 19},
        {"loop far after", 10, 19, 1, 1, 39, 19},
        {"loop far before", 10, 19, 1, 1, -1000000000, 10},
        {"bounce after", 10, 19, 2, 2, 21, 17},
        {"bounce before", 10, 19, 2, 2, 8, 12},
        {"bounce far", 10, 19, 2, 2, 2001, 17}, // far past the end
        {"one frame loops to itself", 5, 5, 1, 1, 7, 5},
        {"one frame bounces to itself", 5, 5, 2, 2, 3, 5},
        {"passed on", 10, 19, 3, 3, 25, 25},
        {"bounced past the start, then looped", 10, 19, 1, 2, 30, 18},
        {"an unknown end mode clamps", 10, 19, 0, 7, 25, 19},
        {"an unknown start mode clamps", 10, 19, 9, 0, 1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        COP_TemporalFilter f;
        f.setup(Frames::fetch, nullptr, c.start, c.end, c.startMode,
                c.endMode, nullptr, 0);
        EXPECT_EQ(f.loopCheck(c.frame), c.want);
    }
}

TEST_F(COP_TemporalFilterTest, KernelsOnWholeAndFractionalFrames)
{
    // Frame f holds 20 x f in every channel (8-bit frames, 8-bit output:
    // sum of c x trunc(w x 255 + 0.5), divided by 255 rounded).
    struct Case {
        const char *what;
        std::vector<float> weights;
        float frame;
        int startMode;
        std::vector<int> fetched;
        int want;
    };
    auto expect = [](std::vector<std::pair<int, int>> terms) {
        long long s = 0;
        for (auto &t : terms)
            s += (long long)t.first * t.second;
        return int((s * 65793 + 8388608) >> 24);
    };
    const Case cases[] = {
        {"one weight, whole frame", {0.5f}, 5, 0, {5}, expect({{100, 128}})},
        {"one weight, half frame", {1.0f}, 5.5f, 0, {5, 6},
         expect({{100, 128}, {120, 128}})},
        {"even count lies on half frames", {0.5f, 0.5f}, 5, 0, {4, 5, 6},
         expect({{80, 64}, {100, 128}, {120, 64}})},
        {"a quarter frame", {1.0f}, 5.25f, 0, {5, 6},
         expect({{100, 191}, {120, 64}})},
        {"a share below 1/256 is dropped", {1.0f}, 5.002f, 0, {5},
         expect({{100, 254}})}, // 0.998 x 255 + 0.5
        {"a tiny weight is fetched but adds nothing", {0.001f, 1.0f, 0.0f},
         5, 0, {4, 5}, expect({{100, 255}})},
        {"clamped frames are fetched once", {0.25f, 0.25f, 0.5f}, 1, 0, {1, 2},
         expect({{20, 64}, {20, 64}, {40, 128}})},
        {"looped frames", {0.5f, 0.5f, 0.0f}, 1, 1, {10, 1},
         expect({{200, 128}, {20, 128}})},
        {"weights above one saturate", {1.5f}, 10, 0, {10}, 255},
        {"negative sums give 0", {-1.0f}, 4, 0, {4}, 0},
        // Products past 32 bits: 60 x 200000 x 255 - 40 x 100000 x 255 > 0;
        // 80 x 200000 x 255 - 60 x 300000 x 255 < 0.
        {"huge weights", {-100000.0f, 200000.0f, 0.0f}, 3, 0, {2, 3}, 255},
        {"huge weights cancelling", {-300000.0f, 200000.0f, 0.0f}, 4, 0,
         {3, 4}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Frames fr;
        for (int f = 1; f <= 10; f++)
            fr.values[f] = 20 * f;
        COP_TemporalFilter filter;
        filter.setup(Frames::fetch, &fr, 1, 10, c.startMode, 0,
                     c.weights.data(), int(c.weights.size()));
        OP_Context ctx = at(c.frame, 4, 3);
        std::unique_ptr<IMG_Raster> out(filter.filter(ctx));
        ASSERT_NE(out, nullptr);
        EXPECT_FALSE(filter.hasFailed());
        EXPECT_EQ(first(out.get()), c.want);
        std::vector<int> got;
        for (auto &f : fr.fetched) {
            EXPECT_EQ(f.second, 1) << "frame " << f.first;
            got.push_back(f.first);
        }
        std::vector<int> want = c.fetched;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(filter.getFetchCount(), int(want.size()));
    }
}

TEST_F(COP_TemporalFilterTest, AFrameIsReadBeforeTheNextIsFetched)
{
    // The cook of a frame may push the frames before it out of their
    // node's cache: the sum is the same when each fetch spoils the others.
    const std::vector<float> weights = {0.2f, 0.3f, 0.1f, 0.4f, 0.25f};
    int results[2] = {0, 0};
    for (int scribble = 0; scribble < 2; scribble++) {
        SCOPED_TRACE(scribble);
        Frames fr;
        fr.scribble = scribble != 0;
        for (int f = 1; f <= 10; f++)
            fr.values[f] = 20 * f;
        COP_TemporalFilter filter;
        filter.setup(Frames::fetch, &fr, 1, 10, 0, 0, weights.data(),
                     int(weights.size()));
        OP_Context ctx = at(5.5f, 4, 3);
        std::unique_ptr<IMG_Raster> out(filter.filter(ctx));
        ASSERT_NE(out, nullptr);
        results[scribble] = first(out.get());
    }
    EXPECT_EQ(results[1], results[0]);
    // Frames 3..8 weigh 0.1, 0.25, 0.2, 0.25, 0.325, 0.125 (each weight
    // split half and half): the sum of 20f x trunc(w x 255 + 0.5) over 255.
    EXPECT_EQ(results[0], 142);
}

TEST_F(COP_TemporalFilterTest, DepthsOfFramesAndOutput)
{
    struct Case {
        const char *what;
        int frameDeep, value, outDeep, want;
        // Integer weight trunc(weight x 255 + 0.5): 255, 256 for 1.002,
        // 262 for 1.0275.
        float weight = 1.0f;
    };
    const Case cases[] = {
        {"8-bit into 8-bit is unchanged", 0, 200, 0, 200},
        {"8-bit into 16-bit", 0, 255, 1, 65025},
        {"16-bit into 16-bit scales by 255/256", 1, 65535, 1, 65279},
        {"16-bit into 8-bit", 1, 65535, 0, 255},
        {"16-bit mid grey into 8-bit", 1, 32896, 0, 128},
        // Sums just short of full scale, whose rounding reaches one past
        // the largest channel value: the plain rounding would wrap them to
        // 0 (a white pixel turning black), so they are held at full scale.
        // 65535 x 256 = 16776960: (16776960 + 32768) >> 16 is 256.
        {"16-bit full at 256/255 into 8-bit holds 255", 1, 65535, 0, 255,
         1.002f},
        // 64035 x 262 = 16777170: (16777170 + 128) >> 8 is 65536.
        {"16-bit near full at 262/255 into 16-bit holds 65535", 1, 64035, 1,
         65535, 1.0275f},
        // One step lower still rounds as usual: 64034 x 262 = 16776908,
        // (16776908 + 128) >> 8 = 65535 by the rounding itself.
        {"16-bit one step lower rounds to 65535", 1, 64034, 1, 65535,
         1.0275f},
        {"16-bit lower at 262/255 into 16-bit", 1, 63000, 1, 64477, 1.0275f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Frames fr;
        fr.deep = c.frameDeep;
        fr.values[3] = c.value;
        COP_TemporalFilter filter;
        filter.setup(Frames::fetch, &fr, 1, 10, 0, 0, &c.weight, 1);
        OP_Context ctx = at(3, 4, 3, c.outDeep);
        std::unique_ptr<IMG_Raster> out(filter.filter(ctx));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getDepth(), c.outDeep);
        EXPECT_EQ(first(out.get()), c.want);
    }
}

TEST_F(COP_TemporalFilterTest, DestinationsBandsAndFailures)
{
    const float w[2] = {0.5f, 0.5f};
    Frames fr;
    for (int f = 1; f <= 10; f++)
        fr.values[f] = 10 * f;
    COP_TemporalFilter filter;
    filter.setup(Frames::fetch, &fr, 1, 10, 0, 0, w, 2);

    // Into a destination, with the band of the request.
    IMG_Raster dest(4, 3, 0);
    OP_Context ctx = at(4, 4, 3);
    COPsetBand(ctx, 5, 2);
    ctx.data = &dest;
    EXPECT_EQ(filter.filter(ctx), &dest);
    EXPECT_EQ(first(&dest), 40);
    EXPECT_EQ(dest.getLinesBelow(), 5);
    EXPECT_EQ(dest.getLinesAbove(), 2);

    // A frame that cannot be fetched clears the destination, or gives
    // nothing without one. A frame of another size or depth than the
    // others is refused likewise, where a plain sum would go wrong: a
    // smaller frame would be read past its end, and 8-bit values summed
    // with 16-bit ones under the one conversion of the last frame's depth
    // give neither image.
    struct Case {
        const char *what;
        bool failAll;
        int wrongSize, otherDepth;
    };
    const Case cases[] = {{"fetch fails", true, -1, -1},
                          {"a frame of another size", false, 4, -1},
                          {"a 16-bit frame among 8-bit ones", false, -1, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fr.failAll = c.failAll;
        fr.wrongSize = c.wrongSize;
        fr.otherDepth = c.otherDepth;
        std::memset(dest.getPixels(), 0x7f, 4 * 3 * 4);
        EXPECT_EQ(filter.filter(ctx), &dest);
        EXPECT_TRUE(filter.hasFailed());
        EXPECT_EQ(*(const uint32_t *)dest.getPixel(3, 2), 0u);
        OP_Context bare = at(4, 4, 3);
        EXPECT_EQ(filter.filter(bare), nullptr);
        EXPECT_TRUE(filter.hasFailed());
    }
}

} // namespace
