// Image operations poll the interrupt their caller hands them: one raised
// on the operation's own interrupt stops it before it touches a pixel, and
// nothing is ever opened on the process's interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "img/IMG_Raster.h"
#include "util/UT_Interrupt.h"

namespace {

// The operations opened on the caller's interrupt below its outer one.
std::vector<std::string> &ciLabels()
{
    static std::vector<std::string> labels;
    return labels;
}

// The label whose start raises the caller's interrupt (null: none).
const char *&ciTarget()
{
    static const char *target = nullptr;
    return target;
}

void ciRaise(UT_Interrupt *me, int code, const char *label)
{
    if (code != UT_INTERRUPT_PUSH)
        return;
    ciLabels().push_back(label ? label : "");
    if (label && ciTarget() && std::strcmp(label, ciTarget()) == 0)
        me->interrupt(0);
}

int &ciProcessOps()
{
    static int count = 0;
    return count;
}

void ciCountProcess(UT_Interrupt *, int code, const char *)
{
    if (code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH)
        ciProcessOps()++;
}

// A 32 x 32 picture with detail in every channel, so that each operation
// below changes it when it runs.
void ciFill(IMG_Raster &r)
{
    for (short y = 0; y < r.getYres(); y++)
        for (short x = 0; x < r.getXres(); x++) {
            UT_RGBA *p = r.getPixel(x, y);
            p->r = (unsigned char)((x * 37 + y * 11) & 255);
            p->g = (unsigned char)((x * y * 5) & 255);
            p->b = (unsigned char)(((x ^ y) * 29) & 255);
            p->a = (unsigned char)(128 + ((x + y) & 127));
        }
}

std::vector<unsigned char> ciBytes(const IMG_Raster &r)
{
    const unsigned char *p = &r.getRaster()->r;
    return std::vector<unsigned char>(p, p + size_t(r.getXres()) * r.getYres() * 4);
}

struct CiCase {
    const char *name;
    const char *label; // the operation it opens
    void (*run)(IMG_Raster &image, UT_Interrupt *interrupt);
};

void ciBlur(IMG_Raster &image, UT_Interrupt *interrupt)
{
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image.applyFilter(IMG_FILTER_BLUR, 0.7f, 0, 0, 0, 0, params);
}

void ciGamma(IMG_Raster &image, UT_Interrupt *interrupt)
{
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image.applyFilter(IMG_FILTER_GAMMA, 2.2f, 0, 0, 0, 0, params);
}

void ciSharpen(IMG_Raster &image, UT_Interrupt *interrupt)
{
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image.applyFilter(IMG_FILTER_SHARPEN, 0.8f, 0, 0, 0, 0, params);
}

void ciConvolve(IMG_Raster &image, UT_Interrupt *interrupt)
{
    const int kernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    image.convolveKernel(kernel, 3, 3, 4, "Convolve", 0, IMGgetSimdLevel(),
                         interrupt);
}

void ciSpectrum(IMG_Raster &image, UT_Interrupt *interrupt)
{
    const int n = image.getSpectrumSize();
    std::vector<float> gains(size_t(n) * n, 0.25f);
    image.filterSpectrum(gains.data(), interrupt);
}

void ciScale(IMG_Raster &image, UT_Interrupt *interrupt)
{
    const float half[2] = {0.25f, 0.75f};
    image.scaleRGBA(half, half, half, half, 0, 0, 0, 0, interrupt);
}

void ciEdges(IMG_Raster &image, UT_Interrupt *interrupt)
{
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image.applyFilter(IMG_FILTER_EDGES, 0.9f, 0, 0, 0, 0, params);
}

void ciGradient(IMG_Raster &image, UT_Interrupt *interrupt)
{
    IMG_FilterParams params;
    params.interrupt = interrupt;
    image.applyFilter(IMG_FILTER_GRADIENT, 0.5f, 0, 0, 0, 0, params);
}

void ciDissolve(IMG_Raster &image, UT_Interrupt *interrupt)
{
    IMG_Raster top(32, 32);
    for (short y = 0; y < 32; y++)
        for (short x = 0; x < 32; x++)
            *top.getPixel(x, y) = UT_RGBA{200, 10, 90, 255};
    image.setCompositeOp(IMG_COMP_DISSOLVE);
    IMG_CompositeParams params;
    params.fade = 0.5f;
    params.interrupt = interrupt;
    image.composite(&top, 0, 0, params);
}

class IMG_CallerInterruptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ciProcessOps() = 0;
        UTgetInterrupt()->setEnabled(1, 0);
        UTgetInterrupt()->setCallback(ciCountProcess);
        mine.setEnabled(1, 0);
        mine.setCallback(ciRaise);
    }
    void TearDown() override
    {
        UTgetInterrupt()->setCallback(nullptr);
        UTgetInterrupt()->setEnabled(0, 0);
        ciTarget() = nullptr;
    }
    // Runs c inside an outer operation of the caller's interrupt, as a
    // cook does, raising that interrupt when c opens target.
    std::vector<unsigned char> runUnder(const CiCase &c, const char *target)
    {
        IMG_Raster image(32, 32);
        ciFill(image);
        ciLabels().clear();
        ciTarget() = target;
        mine.opStart("Cooking image");
        c.run(image, &mine);
        mine.opEnd();
        return ciBytes(image);
    }
    UT_Interrupt mine;
};

TEST_F(IMG_CallerInterruptTest, RaisedCallerInterruptStopsTheOperation)
{
    const CiCase cases[] = {
        {"blur", "Blur", ciBlur},
        {"gamma", "Filter", ciGamma},
        {"sharpen", "Filter", ciSharpen},
        {"convolve", "Convolve", ciConvolve},
        {"spectrum", "Filtering", ciSpectrum},
        {"dissolve", "Composite", ciDissolve},
        {"rgba scale", "RGBA Scale", ciScale},
        {"edges", "Filter", ciEdges},
        // The gradient's scalars are written only once its operation has
        // started: a refused start leaves the picture, not the scalars.
        {"gradient", "Filter", ciGradient},
    };
    IMG_Raster original(32, 32);
    ciFill(original);
    const std::vector<unsigned char> before = ciBytes(original);
    for (const CiCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Unraised, the operation runs on the caller's interrupt and
        // changes the picture.
        const std::vector<unsigned char> ran = runUnder(c, nullptr);
        EXPECT_NE(ran, before);
        ASSERT_FALSE(ciLabels().empty());
        EXPECT_EQ(ciLabels().front(), c.label);

        // Raised at its own operation, it stops with the picture intact.
        const std::vector<unsigned char> stopped = runUnder(c, c.label);
        EXPECT_EQ(stopped, before);
        EXPECT_EQ(ciLabels().front(), c.label);
    }
    EXPECT_EQ(ciProcessOps(), 0);
}

// The picture whose first change raises the interrupt at the next poll.
const IMG_Raster *&ciWatched()
{
    static const IMG_Raster *watched = nullptr;
    return watched;
}

std::vector<unsigned char> &ciUnchanged()
{
    static std::vector<unsigned char> bytes;
    return bytes;
}

void ciRaiseOnChange(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ciWatched() &&
        ciBytes(*ciWatched()) != ciUnchanged())
        me->interrupt(0);
}

// Convolution by a kernel image polls before every output row, whichever
// form sums it (32-bit integers where the weights allow, else doubles):
// raised at the first poll after a row changed, row 0 is filtered as in a
// whole run and every later row keeps its pixels. Polling only every 16
// rows would filter rows 0 to 15 before stopping.
TEST_F(IMG_CallerInterruptTest, ConvolveByImagePollsBeforeEveryRow)
{
    struct Case {
        const char *name;
        // A scale sharing no factor with the divisor keeps the sums too
        // large for 32 bits after their common factor is taken out.
        float scale;
    } cases[] = {{"integer sums", 1.0f}, {"wide sums", 1000001.0f}};
    IMG_Raster kernel(3, 3);
    const unsigned char k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    for (short y = 0; y < 3; y++)
        for (short x = 0; x < 3; x++) {
            const unsigned char v = k[y * 3 + x];
            *kernel.getPixel(x, y) = UT_RGBA{v, v, v, v};
        }
    const long rowBytes = 32 * 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IMG_Raster whole(32, 32), cut(32, 32);
        ciFill(whole);
        ciFill(cut);
        const std::vector<unsigned char> before = ciBytes(cut);
        whole.convolve(&kernel, c.scale, 0.0f, nullptr);
        const std::vector<unsigned char> full = ciBytes(whole);
        ASSERT_FALSE(std::equal(full.begin(), full.begin() + rowBytes, before.begin()));

        mine.setCallback(ciRaiseOnChange);
        ciWatched() = &cut;
        ciUnchanged() = before;
        mine.opStart("Cooking image");
        cut.convolve(&kernel, c.scale, 0.0f, &mine);
        mine.opEnd();
        mine.setCallback(ciRaise);
        ciWatched() = nullptr;
        const std::vector<unsigned char> got = ciBytes(cut);
        for (long row = 0; row < 32; row++) {
            SCOPED_TRACE(row);
            const std::vector<unsigned char> &want = row == 0 ? full : before;
            EXPECT_TRUE(std::equal(got.begin() + row * rowBytes,
                                   got.begin() + (row + 1) * rowBytes,
                                   want.begin() + row * rowBytes));
        }
    }
}

TEST_F(IMG_CallerInterruptTest, WithoutInterruptRunsUnpolled)
{
    // A caller without an interrupt gets the whole operation and the
    // process's interrupt stays untouched.
    IMG_Raster a(32, 32), b(32, 32);
    ciFill(a);
    ciFill(b);
    ciBlur(a, nullptr);
    mine.opStart("Cooking image");
    ciBlur(b, &mine);
    mine.opEnd();
    EXPECT_EQ(ciBytes(a), ciBytes(b));
    EXPECT_EQ(ciProcessOps(), 0);
}

} // namespace
