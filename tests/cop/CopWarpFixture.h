// Fixture of the corner pin, texture map and transform tests: a pixel
// source of seeded random pixels wired into the operator under test,
// cooks of full images and bands, and the references of warp_ref.py.
#pragma once

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cop/CopEdgeFixture.h"
#include "tests/cop/CopGenFixture.h"

namespace copwarptest {

using copedgetest::Px;

// w x h seeded random pixels, full scale 255 or 65535; alpha kept at or
// above the colour channels (premultiplied).
inline std::vector<Px> randomPixels(int w, int h, int deep, unsigned seed)
{
    std::mt19937 rng(seed);
    const int full = deep ? 65535 : 255;
    std::uniform_int_distribution<int> d(0, full);
    std::vector<Px> p;
    for (int i = 0; i < w * h; i++) {
        const int a = d(rng);
        std::uniform_int_distribution<int> c(0, a);
        p.push_back({c(rng), c(rng), c(rng), a});
    }
    return p;
}

class WarpFixture : public copedgetest::EdgeFixture {
protected:
    // A source "src" of w x h random pixels wired into a new node of type.
    COP_Node *wire(const char *type, const char *name, int w, int h,
                   int deep = 0, unsigned seed = 7)
    {
        srcPixels = randomPixels(w, h, deep, seed);
        if (COP_Node *s = source("src", w, h, srcPixels, deep))
            s->setRasterDepth(deep); // what a request of the input's own asks
        run(std::string("opadd ") + type + " " + name);
        run(std::string("opwire src -0 ") + name);
        return node(name);
    }
    // The pixels of a cook of n at w x h (optionally a band, at depth).
    std::vector<Px> cook(COP_Node *n, int w, int h, int deep = 0,
                         int below = 0, int above = 0)
    {
        OP_Context c = request(1, w, h, deep);
        COPsetBand(c, below, above);
        IMG_Raster *r = cookImage(n, c);
        EXPECT_NE(r, nullptr) << errorsOf(n);
        return copedgetest::pixelsOf(r);
    }
    // Rows first .. first + count - 1 of a w-wide image.
    static std::vector<Px> rows(const std::vector<Px> &p, int w, int first,
                                int count)
    {
        return std::vector<Px>(p.begin() + long(first) * w,
                               p.begin() + long(first + count) * w);
    }
    // Runs warp_ref.py on a case whose fields are given as JSON text (the
    // source's pixels are added); its pixels.
    std::vector<Px> reference(const std::string &fields,
                              const std::vector<Px> &pixels)
    {
        std::vector<long long> v;
        const std::string text =
            "{" + fields + ", \"pixels\": " + json(pixels) + "}";
        EXPECT_TRUE(python("warp_ref.py", text, v));
        std::vector<Px> out;
        for (size_t i = 0; i + 3 < v.size(); i += 4)
            out.push_back({int(v[i]), int(v[i + 1]), int(v[i + 2]),
                           int(v[i + 3])});
        return out;
    }
    // Ensures each row cooked alone equals the same rows of the full image.
    void expectBandsMatch(COP_Node *n, int w, int h)
    {
        const std::vector<Px> full = cook(n, w, h);
        ASSERT_EQ(full.size(), size_t(w) * h);
        struct Band {
            int below, rows;
        };
        const Band bands[] = {{0, 1}, {0, h / 2}, {h / 3, h / 3},
                              {h - 1, 1}, {h / 2, h - h / 2}};
        for (const Band &b : bands) {
            SCOPED_TRACE(b.below);
            const int above = h - b.below - b.rows;
            EXPECT_EQ(cook(n, w, b.rows, 0, b.below, above),
                      rows(full, w, b.below, b.rows));
        }
    }
    std::vector<Px> srcPixels;
};

// A raster of w x h pixels at depth holding p (rows from the bottom).
inline std::unique_ptr<IMG_Raster> rasterOf(int w, int h, int deep,
                                            const std::vector<Px> &p)
{
    std::unique_ptr<IMG_Raster> r(new IMG_Raster(short(w), short(h), deep));
    for (size_t i = 0; i < size_t(w) * h && i < p.size(); i++) {
        if (deep) {
            UT_RGBA16 &q = r->getRaster16()[i];
            q.r = (unsigned short)p[i].r;
            q.g = (unsigned short)p[i].g;
            q.b = (unsigned short)p[i].b;
            q.a = (unsigned short)p[i].a;
        } else {
            UT_RGBA &q = r->getRaster()[i];
            q.r = (unsigned char)p[i].r;
            q.g = (unsigned char)p[i].g;
            q.b = (unsigned char)p[i].b;
            q.a = (unsigned char)p[i].a;
        }
    }
    return r;
}

inline std::string fmt(double v)
{
    std::ostringstream os;
    os.precision(9);
    os << v;
    return os.str();
}

} // namespace copwarptest
