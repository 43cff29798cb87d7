// Image tracing: the outlines of the bright regions of an 8-bit RGBA
// raster followed along the pixel edges and turned into polygons centred on
// the origin, the image's longer side scaled to 1. The tracer keeps two
// boundary flags per pixel in the low bits of the pixel's fourth byte, so
// the raster it is given is changed (its border and its flags).
#pragma once

#include <cstddef>
#include <vector>

class GU_Detail;
class UT_Interrupt;
class UT_Raster;

// What the caller hands to the tracer.
struct GU_TraceParms {
    UT_Raster *raster = nullptr;  // 8-bit RGBA pixels; written by the trace
    int threshold = 0;            // compared with each pixel's first byte
    int resample = 0;             // > 0: resample outlines
    float step = 1.0f;            // spacing, in units of the mean spacing
    int smooth = 0;               // simplify outlines between corners
    float corner = 1.0f;          // direction change (units of 45 degrees)
    int deleteBorder = 0;         // drop outline parts outside the inner box
    int borderWidth = 0;          // width of the border left out, in pixels
    // Set by the trace when the outlines would pass the memory budget: the
    // trace stopped with the outlines made so far.
    int overBudget = 0;
    // What the trace polls (null: not polled); a cook passes its own.
    UT_Interrupt *interrupt = nullptr;
};

// Pixel flag bits in the fourth byte of each pixel.
enum GU_TraceFlag : unsigned char {
    GU_TRACE_LEFT_EDGE = 1,    // the vertical edge on the pixel's left
    GU_TRACE_BELOW_EDGE = 2    // the edge shared with the previous row
};
static_assert(GU_TRACE_LEFT_EDGE == 1 && GU_TRACE_BELOW_EDGE == 2,
              "the flags live in the two low bits of the fourth byte");

class GU_Tracer;

// The walker along the pixel edges ("cracks"): a crack is named by the
// pixel on its right (vertical, type 0) or above it (horizontal, type 1);
// direction 0 walks toward smaller coordinates, 1 toward larger ones. The
// bright side always lies on the walker's left.
struct GU_TraceStep {
    int x = 0, y = 0, type = 0, direction = 0;

    void set(int px, int py, int t, int d)
    {
        x = px;
        y = py;
        type = t;
        direction = d;
    }
    bool operator==(const GU_TraceStep &o) const
    {
        return x == o.x && y == o.y && type == o.type &&
               direction == o.direction;
    }
    // One step: right turn, straight on or left turn, the first whose
    // crack is marked. 1 when a move was made.
    int advance(const GU_Tracer &tracer);
    // The point on the current crack where the threshold is crossed, in
    // pixel units.
    void crossing(const GU_Tracer &tracer, float *px, float *py) const;
};

class GU_Tracer {
public:
    // Sets the tracer up: the border pixels take the value of pixel (0, 0)
    // and every pixel's boundary flags are marked.
    GU_Tracer(GU_TraceParms *parms, GU_Detail *gdp);

    GU_Tracer(const GU_Tracer &) = delete;
    GU_Tracer &operator=(const GU_Tracer &) = delete;

    // Follows every outline into the detail; the scale.
    float trace();

    int width() const { return myWidth; }
    int height() const { return myHeight; }
    float scale() const { return myScale; }
    // The pixel's bytes (no bounds check; callers stay inside).
    unsigned char *pixel(int x, int y) const
    {
        return myPixels + 4 * (size_t(y) * size_t(myWidth) + size_t(x));
    }
    // Whether the crack of type t named by pixel (x, y) is marked; pixels
    // outside the image name no crack.
    bool marked(int x, int y, int t) const
    {
        if (x < 0 || y < 0 || x >= myWidth || y >= myHeight)
            return false;
        return (pixel(x, y)[3] & (t ? GU_TRACE_BELOW_EDGE : GU_TRACE_LEFT_EDGE)) != 0;
    }
    int threshold() const { return myParms->threshold; }
    // False when the detail refused more points (memory budget): the trace
    // stopped there.
    bool withinBudget() const { return myWithinBudget; }

    void clearRaw()
    {
        myRawX.clear();
        myRawY.clear();
    }
    // Border removal, then each run to emitRun.
    void processOutline();
    void emitRun(const float *x, const float *y, int count, int closed);
    void resample(const float *x, const float *y, int count, int closed);
    void simplify(const float *x, const float *y, int count);
    void findCorners(int count, const float *x, const float *y,
                     std::vector<char> &corners) const;
    int reach(int from, int steps, const char *corners, int count,
              const float *x, const float *y) const;
    void makePolygon(const float *x, const float *y, int count, int closed);

private:
    bool inside(float x, float y) const;

    float myScale = 0.0f;
    float myHalfWidth = 0.0f, myHalfHeight = 0.0f;
    int myWidth = 0, myHeight = 0;
    GU_TraceParms *myParms;
    std::vector<float> myRawX, myRawY;
    std::vector<float> myResampledX, myResampledY;
    std::vector<float> mySimpleX, mySimpleY;
    unsigned char *myPixels = nullptr;
    GU_Detail *myGdp;
    int myBox[4] = {0, 0, 0, 0};
    bool myWithinBudget = true;
    // Simplifying weighs every skipped point against each longer chord: a
    // long straight run costs the square of its length, so the work is
    // counted and the interrupt polled every 65536 point tests. Stopped,
    // the trace ends with the outlines made before.
    double mySimplifyWork = 0.0;
    bool myInterrupted = false;
};
