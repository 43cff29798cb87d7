// Texture lookups against a numpy implementation on a 4 x 4 image in
// every wrap mode, plus the ramp, bump, depth and environment lookups and
// the ill-formed inputs (NaN coordinates, zero samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "math/UT_Ramp.h"
#include "tests/support/KvTestSupport.h"

namespace {

class IMG_TexSampleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IMG_TextureCache::resetForTest();
        IMGtexResetJitter();
    }
    void TearDown() override { IMG_TextureCache::resetForTest(); }
};

// A 4 x 4 picture with distinct channels; 16-bit rasters get other
// values than x 257 so depth mistakes show.
void fillPicture(IMG_Raster &r)
{
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            int v = y * 4 + x;
            if (r.getDepth() == 1)
                *r.getPixel16(short(x), short(y)) = UT_RGBA16{
                    (unsigned short)(v * 4000 + 7), (unsigned short)(65535 - v * 3000),
                    (unsigned short)((v * 9173) % 65536), (unsigned short)(30000 + v * 100)};
            else
                *r.getPixel(short(x), short(y)) = UT_RGBA{
                    (unsigned char)(v * 16 + 3), (unsigned char)(255 - v * 13),
                    (unsigned char)((v * 71) % 256), (unsigned char)(100 + v * 9)};
        }
}

struct Query {
    bool area;
    int bilinear, swrap, twrap;
    float s[4], t[4];
    int samples;
};

std::string num(float v)
{
    std::ostringstream o;
    o.precision(9);
    o << v;
    return o.str();
}

bool runReference(const IMG_Raster &img, const float border[4],
                  const std::vector<Query> &qs,
                  std::vector<std::vector<double>> &out)
{
    std::ostringstream j;
    j << "{\"depth\": " << img.getDepth() << ", \"border\": [";
    for (int k = 0; k < 4; k++)
        j << (k ? "," : "") << num(border[k]);
    j << "], \"image\": [";
    for (int y = 0; y < 4; y++) {
        j << (y ? "," : "") << "[";
        for (int x = 0; x < 4; x++) {
            unsigned c[4];
            if (img.getDepth() == 1) {
                const UT_RGBA16 &p = *img.getPixel16(short(x), short(y));
                c[0] = p.r, c[1] = p.g, c[2] = p.b, c[3] = p.a;
            } else {
                const UT_RGBA &p = *img.getPixel(short(x), short(y));
                c[0] = p.r, c[1] = p.g, c[2] = p.b, c[3] = p.a;
            }
            j << (x ? "," : "") << "[" << c[0] << "," << c[1] << "," << c[2]
              << "," << c[3] << "]";
        }
        j << "]";
    }
    j << "], \"queries\": [";
    for (size_t i = 0; i < qs.size(); i++) {
        const Query &q = qs[i];
        j << (i ? "," : "") << "{\"kind\": \"" << (q.area ? "area" : "plain")
          << "\", \"bilinear\": " << q.bilinear << ", \"swrap\": " << q.swrap
          << ", \"twrap\": " << q.twrap << ", \"samples\": " << q.samples;
        if (q.area) {
            j << ", \"s\": [";
            for (int k = 0; k < 4; k++)
                j << (k ? "," : "") << num(q.s[k]);
            j << "], \"t\": [";
            for (int k = 0; k < 4; k++)
                j << (k ? "," : "") << num(q.t[k]);
            j << "]}";
        } else {
            j << ", \"s\": " << num(q.s[0]) << ", \"t\": " << num(q.t[0])
              << "}";
        }
    }
    j << "]}";
    kvtest::ScratchDir dir;
    std::string in = dir.file("in.json"), res = dir.file("out.json"), text;
    if (!kvtest::writeFile(in, j.str()))
        return false;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/img/texsample_ref.py' '" + in + "' '" +
                           res + "'") != 0)
        return false;
    if (!kvtest::readFile(res, text))
        return false;
    for (char &c : text)
        if (c == '[' || c == ']' || c == ',')
            c = ' ';
    std::istringstream is(text);
    out.assign(qs.size(), std::vector<double>(4));
    for (auto &v : out)
        for (double &d : v)
            if (!(is >> d))
                return false;
    return true;
}

} // namespace

TEST_F(IMG_TexSampleTest, AgreesWithNumpyInEveryWrapMode)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const float coords[] = {-3.0f, -0.25f, 0.0f,      0.1f,  0.3f, 0.5f,
                            0.74f, 0.99f,  0.999995f, 1.0f, 1.7f};
    const float border[4] = {0.25f, 0.5f, 0.75f, 0.6f};
    for (int depth = 0; depth < 2; depth++) {
        SCOPED_TRACE(depth);
        IMGtexResetJitter();
        IMG_Raster img(4, 4, depth);
        fillPicture(img);
        IMG_TextureMap map("ref-picture", &img);
        std::vector<Query> qs;
        for (int sw = 0; sw < 3; sw++)
            for (int tw = 0; tw < 3; tw++)
                for (int bil = 0; bil < 2; bil++)
                    for (float s : coords)
                        for (float t : {0.2f, -0.25f, 1.0f, 0.6f})
                            qs.push_back({false, bil, sw, tw, {s}, {t}, 0});
        const float feet[][8] = {
            {0.1f, 0.1f, 0.6f, 0.6f, 0.1f, 0.7f, 0.1f, 0.7f},
            {-0.3f, -0.3f, 0.4f, 0.4f, 0.8f, 1.3f, 0.8f, 1.3f},
            {-0.5f, -0.4f, -0.3f, -0.2f, 0.2f, 0.3f, 0.2f, 0.3f},
            {0.9f, 0.95f, 1.2f, 1.3f, 0.5f, 0.5f, 0.6f, 0.6f},
        };
        for (int sw = 0; sw < 3; sw++)
            for (int tw = 0; tw < 3; tw++)
                for (int bil = 0; bil < 2; bil++)
                    for (const auto &f : feet)
                        for (int samples : {1, 4, 9, 50}) {
                            Query q{true, bil, sw, tw, {}, {}, samples};
                            std::memcpy(q.s, f, 16);
                            std::memcpy(q.t, f + 4, 16);
                            qs.push_back(q);
                        }
        std::vector<std::vector<double>> want;
        ASSERT_TRUE(runReference(img, border, qs, want));
        for (size_t i = 0; i < qs.size(); i++) {
            const Query &q = qs[i];
            map.setWrap(q.swrap, q.twrap, border);
            map.setFiltering(!q.bilinear, 1);
            float got[4] = {-1, -1, -1, -1};
            if (q.area)
                map.areaLookup(&map, map.getEntry(), q.s, q.t, q.samples, got);
            else
                map.lookup(&map, map.getEntry(), q.s[0], q.t[0], got);
            for (int k = 0; k < 4; k++)
                ASSERT_NEAR(got[k], want[i][k], 2e-4)
                    << "query " << i << " area " << q.area << " bilinear "
                    << q.bilinear << " wraps " << q.swrap << q.twrap << " s "
                    << q.s[0] << " t " << q.t[0] << " samples " << q.samples
                    << " channel " << k;
        }
    }
}

TEST_F(IMG_TexSampleTest, ThreeChannelFormsAndEdges)
{
    IMG_Raster img(4, 4);
    img.clear(UT_RGBA{255, 255, 255, 255});
    IMG_TextureMap map("white", &img);
    const float border[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    map.setWrap(2, 2, border);
    map.setFiltering(1, 0);
    float c[4] = {9, 9, 9, 9};
    map.lookup(&map, map.getEntry(), 0.5f, 0.5f, c);
    EXPECT_FLOAT_EQ(c[0], 255 * 0.003921568f);
    EXPECT_FLOAT_EQ(c[3], 9.0f); // alpha left as the caller set it
    map.lookup(&map, map.getEntry(), 0.999995f, 0.5f, c);
    EXPECT_FLOAT_EQ(c[3], 0.4f); // the decal border includes its alpha
    const float s[4] = {0.2f, 0.3f, 0.2f, 0.3f}, t[4] = {0.2f, 0.2f, 0.3f, 0.3f};
    map.areaLookup(&map, map.getEntry(), s, t, 4, c);
    EXPECT_FLOAT_EQ(c[3], 0.0f);
    EXPECT_NEAR(c[0], 1.0f, 1e-5);
    const float below[4] = {-1, -2, -1, -2};
    map.areaLookup(&map, map.getEntry(), below, t, 4, c);
    EXPECT_FLOAT_EQ(c[0], 0.1f);
    EXPECT_FLOAT_EQ(c[3], 0.4f);

    // NaN coordinates and zero samples still read a texel of the image.
    map.setWrap(0, 1, border);
    map.setFiltering(0, 1);
    const float nan = std::nanf("");
    map.lookup(&map, map.getEntry(), nan, nan, c);
    EXPECT_NEAR(c[0], 1.0f, 1e-5);
    map.lookup(&map, map.getEntry(), 1e30f, -1e30f, c);
    EXPECT_NEAR(c[0], 1.0f, 1e-5);
    const float ns[4] = {nan, nan, nan, nan};
    map.areaLookup(&map, map.getEntry(), ns, ns, 0, c);
    EXPECT_TRUE(std::isfinite(c[0]));
    map.areaLookup(&map, map.getEntry(), s, t, 0, c);
    EXPECT_NEAR(c[0], 1.0f, 1e-5);

    // A one-column image sampled bilinearly gives that column.
    IMG_Raster thin(1, 2);
    *thin.getPixel(0, 0) = UT_RGBA{0, 0, 0, 0};
    *thin.getPixel(0, 1) = UT_RGBA{200, 100, 50, 255};
    IMG_TextureMap tm("thin", &thin);
    tm.setFiltering(0, 1);
    tm.lookup(&tm, tm.getEntry(), 0.7f, 0.5f, c);
    EXPECT_NEAR(c[0], 100 * 0.003921568f, 1e-5);
}

// Decal samples off the image take the border in pixel units; on a black
// image the area result is the border times the share of samples outside,
// so with the same jitter a new border scales the result channel by
// channel. A border kept from before the wrap was set again shows here.
TEST_F(IMG_TexSampleTest, AreaBorderFollowsTheWrapSettings)
{
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_TextureCache::resetForTest();
        IMG_Raster img(4, 4, depth);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                if (depth == 1)
                    *img.getPixel16(short(x), short(y)) = UT_RGBA16{0, 0, 0, 0};
                else
                    *img.getPixel(short(x), short(y)) = UT_RGBA{0, 0, 0, 0};
            }
        IMG_TextureMap map("black", &img);
        map.setFiltering(1, 1);
        const float first[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float second[4] = {0.5f, 0.25f, 1.0f, 0.0f};
        const float s[4] = {-1.0f, -1.0f, 0.9f, 0.9f}, t[4] = {0.2f, 0.8f, 0.2f, 0.8f};
        float a[4], b[4];
        map.setWrap(2, 2, first);
        IMGtexResetJitter();
        map.areaLookup(&map, map.getEntry(), s, t, 64, a);
        map.setWrap(2, 2, second);
        IMGtexResetJitter();
        map.areaLookup(&map, map.getEntry(), s, t, 64, b);
        ASSERT_GT(a[0], 0.1f); // some samples fell outside
        ASSERT_LT(a[0], 0.9f); // and some inside
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(b[k], a[k] * second[k], 1e-6f) << k;
    }
}

TEST_F(IMG_TexSampleTest, ChannelAndGradientSlopes)
{
    // A grey ramp rising one step per texel to the right.
    IMG_Raster img(4, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            *img.getPixel(short(x), short(y)) =
                UT_RGBA{(unsigned char)(10 + x), (unsigned char)(10 + x),
                        (unsigned char)(10 + x), 255};
    IMG_TextureMap map("grey", &img);
    float ds, dt;
    map.setBumpFiltering(1, 5);
    map.bumpLookup(&map, map.getEntry(), 0.3f, 0.3f, &ds, &dt, 5);
    EXPECT_FLOAT_EQ(ds, 128 * 3.05185e-5f);
    EXPECT_FLOAT_EQ(dt, 0.0f);
    map.bumpLookup(&map, map.getEntry(), 0.3f, 0.3f, &ds, &dt, 1);
    EXPECT_FLOAT_EQ(ds, 128 * 3.05185e-5f);
    map.bumpLookup(&map, map.getEntry(), 0.3f, 0.3f, &ds, &dt, 9);
    EXPECT_EQ(ds, 0.0f);
    // The last column wraps to the first: a step down of 3.
    map.bumpLookup(&map, map.getEntry(), 0.9f, 0.3f, &ds, &dt, 5);
    EXPECT_FLOAT_EQ(ds, -3 * 128 * 3.05185e-5f);

    // Channel 0 reads the gradient image, a copy of the picture whose
    // pixels are taken as pairs (first, second): ds = second k, dt = first
    // k. Texel (1, 1) holds bytes 11 11 11 255: first 0x0b0b = 2827,
    // second 0xff0b = -245.
    map.setBumpFiltering(1, 0);
    map.bumpLookup(&map, map.getEntry(), 0.3f, 0.3f, &ds, &dt, 0);
    EXPECT_FLOAT_EQ(ds, -245 * 3.05185e-5f);
    EXPECT_FLOAT_EQ(dt, 2827 * 3.05185e-5f);
    // A map of gradient pairs gives them back, nearest and blended alike.
    IMG_Raster pairs(3, 2);
    pairs.clear(UT_RGBA{0x10, 0x00, 0xf0, 0xff}); // first 16, second -16
    IMG_TextureMap pm("pairs", &pairs);
    for (const int nearest : {1, 0})
    {
        SCOPED_TRACE(nearest);
        pm.setBumpFiltering(nearest, 0);
        pm.bumpLookup(&pm, pm.getEntry(), 0.55f, 0.8f, &ds, &dt, 0);
        EXPECT_FLOAT_EQ(ds, -16 * 3.05185e-5f);
        EXPECT_FLOAT_EQ(dt, 16 * 3.05185e-5f);
    }
    EXPECT_NE(pm.getEntry()->peekBumpImage(), &pairs);

    // 16-bit: a full-range step gives a slope near 1.
    IMG_Raster deep(2, 1, 1);
    *deep.getPixel16(0, 0) = UT_RGBA16{0, 0, 0, 65535};
    *deep.getPixel16(1, 0) = UT_RGBA16{65535, 65535, 65535, 65535};
    IMG_TextureMap dm("deep", &deep);
    dm.setBumpFiltering(1, 1);
    dm.bumpLookup(&dm, dm.getEntry(), 0.1f, 0.5f, &ds, &dt, 1);
    EXPECT_NEAR(ds, 1.0f, 1e-3);
    // 16-bit pairs are two 32-bit integers: (0, 0x4000) makes first 2^30,
    // (0, 0xc000) second -2^30, so dt is near 0.5 and ds near -0.5.
    IMG_Raster deepPairs(1, 1, 1);
    *deepPairs.getPixel16(0, 0) = UT_RGBA16{0, 0x4000, 0, 0xc000};
    IMG_TextureMap dp("deep pairs", &deepPairs);
    dp.setBumpFiltering(1, 0);
    dp.bumpLookup(&dp, dp.getEntry(), 0.1f, 0.5f, &ds, &dt, 0);
    EXPECT_FLOAT_EQ(dt, 1073741824.0f * 4.656612e-10f);
    EXPECT_FLOAT_EQ(ds, -1073741824.0f * 4.656612e-10f);
}

TEST_F(IMG_TexSampleTest, DepthAndEnvironment)
{
    IMG_Raster depth(2, 2);
    const float values[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    std::memcpy(depth.getPixels(), values, 16);
    IMG_TextureMap dm("depth", &depth);
    EXPECT_FLOAT_EQ(dm.lookupDepth(0.1f, 0.1f, 7.0f), 1.5f);
    EXPECT_FLOAT_EQ(dm.lookupDepth(0.6f, 0.9f, 7.0f), 4.5f);
    EXPECT_FLOAT_EQ(dm.lookupDepth(1.0f, 0.5f, 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(dm.lookupDepth(std::nanf(""), 0.5f, 7.0f), 7.0f);

    // Looking down +z reaches s = 0.5, t = 0.5; straight up t = 1.
    IMG_Raster env(4, 4);
    fillPicture(env);
    IMG_TextureMap em("env", &env);
    em.setFiltering(1, 1);
    float a[4], b[4];
    const float fwd[3] = {0, 0, 2};
    em.lookupEnvironment(fwd, a, 1, 1);
    em.lookup(&em, em.getEntry(), 0.5f, 0.5f, b);
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(a[k], b[k]);
    const float side[3] = {1, 0, 0}; // atan2(1, 0) = pi/2: s = 0.75
    em.lookupEnvironment(side, a, 1, 1);
    em.lookup(&em, em.getEntry(), 0.75f, 0.5f, b);
    EXPECT_FLOAT_EQ(a[0], b[0]);
    // A footprint across the seam behind the viewer stays on one side.
    const float dirs[4][3] = {{-0.1f, 0, -1}, {0.1f, 0, -1}, {-0.1f, 0.1f, -1},
                              {0.1f, 0.1f, -1}};
    em.lookupEnvironmentArea(dirs, a, 4, 1, 1);
    EXPECT_TRUE(std::isfinite(a[0]));
    // The same footprint as corners worked from the direction formulas
    // (python math.atan2 / asin): s = 0.0158628 left of the seam and
    // 0.9841372 right of it, the latter brought across to -0.0158628; t =
    // 0.5 at y = 0 and 0.5315691 at y = 0.1. With the jitter started alike
    // the area lookup over those corners is the answer; over the corners
    // left unmoved the footprint would run across the whole picture (blue
    // tells them apart: red and green rise evenly along a row, so the two
    // end columns average like all four).
    const float s4[4] = {0.015862759f, -0.015862759f, 0.015862759f, -0.015862759f};
    const float t4[4] = {0.5f, 0.5f, 0.531569103f, 0.531569103f};
    const float wide[4] = {0.015862759f, 0.984137241f, 0.015862759f, 0.984137241f};
    float want[4], across[4];
    for (int samples : {1, 16, 64}) {
        SCOPED_TRACE(samples);
        IMGtexResetJitter();
        em.lookupEnvironmentArea(dirs, a, samples, 1, 1);
        IMGtexResetJitter();
        em.areaLookup(&em, em.getEntry(), s4, t4, samples, want);
        IMGtexResetJitter();
        em.areaLookup(&em, em.getEntry(), wide, t4, samples, across);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(a[k], want[k], 1e-4) << k;
        EXPECT_GT(std::fabs(across[2] - want[2]), 1e-2);
    }
}

// The jitter generator is one for the process: a lookup on another thread
// goes on with the sequence where the last lookup left it, and lookups on
// several threads at once still give averages of the footprint's texels.
TEST_F(IMG_TexSampleTest, AreaLookupsShareOneJitterSequence)
{
    IMG_Raster img(4, 4);
    fillPicture(img);
    IMG_TextureMap map("shared", &img);
    map.setFiltering(0, 1);
    map.getImage();
    const float s[4] = {0.1f, 0.2f, 0.6f, 0.7f}, t[4] = {0.2f, 0.8f, 0.1f, 0.9f};
    float first[4], second[4], other[4];
    IMGtexResetJitter();
    map.areaLookup(&map, map.getEntry(), s, t, 4, first);
    map.areaLookup(&map, map.getEntry(), s, t, 4, second);
    ASSERT_NE(first[0], second[0]);
    IMGtexResetJitter();
    map.areaLookup(&map, map.getEntry(), s, t, 4, other);
    std::thread([&] { map.areaLookup(&map, map.getEntry(), s, t, 4, other); }).join();
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(other[k], second[k]) << k;

    // Concurrent lookups: each channel stays within the picture's range.
    float lo[4] = {1, 1, 1, 1}, hi[4] = {0, 0, 0, 0};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const UT_RGBA &p = *img.getPixel(short(x), short(y));
            const float c[4] = {p.r * 0.003921568f, p.g * 0.003921568f, p.b * 0.003921568f,
                                p.a * 0.003921568f};
            for (int k = 0; k < 4; k++) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
    std::vector<std::vector<float>> got(4, std::vector<float>(400 * 4));
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&, k]() {
            for (int i = 0; i < 400; i++)
                map.areaLookup(&map, map.getEntry(), s, t, 16,
                               &got[size_t(k)][size_t(i) * 4]);
        });
    for (auto &th : threads)
        th.join();
    for (const std::vector<float> &v : got)
        for (size_t i = 0; i < v.size(); i++)
            ASSERT_TRUE(v[i] >= lo[i % 4] - 1e-5f && v[i] <= hi[i % 4] + 1e-5f) << i;
}

TEST_F(IMG_TexSampleTest, RampLookups)
{
    kvtest::ScratchDir dir;
    // A missing ramp file gives the black-to-red ramp.
    IMG_TextureMap map(dir.file("missing.ramp").c_str());
    map.setFiltering(0, 1);
    float c[4], want[4];
    map.lookup(&map, map.getEntry(), 1.25f, 0.9f, c);
    UT_Ramp *ramp = map.getEntry()->getRamp(&map);
    ASSERT_NE(ramp, nullptr);
    ramp->lookup(0.25f, want, 1);
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(c[k], want[k]);
    EXPECT_GT(c[0], 0.1f);
    EXPECT_LT(c[0], 0.4f);
    const float border[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    map.setWrap(2, 2, border);
    map.lookup(&map, map.getEntry(), 1.5f, 0.5f, c);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    map.lookup(&map, map.getEntry(), std::nanf(""), 0.5f, c);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    // The area form averages between the smallest and largest s, wrap
    // modes aside.
    const float s[4] = {0.6f, 0.2f, 0.4f, 0.3f}, t[4] = {0, 0, 0, 0};
    map.areaLookup(&map, map.getEntry(), s, t, 9, c);
    ramp->lookupAverage(0.2f, 0.6f, want, 3);
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(c[k], want[k]);
    map.setFiltering(1, 1);
    map.lookup(&map, map.getEntry(), 0.1f, 0.0f, c);
    ramp->lookup(0.1f, want, 0);
    EXPECT_FLOAT_EQ(c[0], want[0]);
}
