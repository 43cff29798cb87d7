// QEL programs over images: the "Cop" QEL context with the thirteen
// globals through which a program sees its pixel, the image access object
// that fills them for one tile of at most 16 x 16 pixels from input 0 and
// writes the program's colour back, and the lookups into the four input
// rasters (one set for 8-bit inputs, one for 16-bit inputs, one for
// unconnected inputs) with the per-call-site lookup options.
#pragma once

#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_SlotTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMG_Raster;
class QEL_Instance;
struct UT_RGBA;
struct UT_RGBA16;

// The globals, by row (the row is the global's id).
enum COP_QELVariable : int {
    COP_QEL_XRES = 0,
    COP_QEL_YRES,
    COP_QEL_R,
    COP_QEL_G,
    COP_QEL_B,
    COP_QEL_A,
    COP_QEL_H,
    COP_QEL_S,
    COP_QEL_V,
    COP_QEL_X,
    COP_QEL_Y,
    COP_QEL_IX,
    COP_QEL_IY,
    COP_QEL_NUM_VARIABLES
};
static_assert(COP_QEL_R == 2 && COP_QEL_IY == 12 && COP_QEL_NUM_VARIABLES == 13,
              "global ids are the rows of the table");

// The largest tile side: one run covers at most 16 x 16 pixels.
constexpr int COP_QEL_TILE = 16;
constexpr int COP_QEL_RUN_SIZE = COP_QEL_TILE * COP_QEL_TILE;

class COP_QELContext : public QEL_Context {
public:
    COP_QELContext() : QEL_Context("Cop") {}
    int getNumGlobals() const override { return COP_QEL_NUM_VARIABLES; }
    const char *getGlobalName(int id) const override;
    int getGlobalType(int id) const override;
    int getGlobalStorage(int id) const override;
    int getGlobalAccess(int id) const override;
    // Declares the thirteen globals, last row first, without storage (the
    // image access object points them at its buffers before every run).
    void declareGlobals(QEL_Code &code) override;
};

// The "Cop" context, made on first use with every op group, the node
// functions and the image built-ins.
QEL_Context *COPgetQELContext();
// Deletes the context (dropping every program loaded through it); the next
// COPgetQELContext makes a new one.
void COPdeleteQELContext();

// Options of one call site of a lookup built-in. Wrap modes: 0 repeat,
// 1 clamp, 2 border colour.
struct COP_QELLookupOptions {
    int32_t uwrap = 0;
    int32_t vwrap = 0;
    float border[4] = {0, 0, 0, 0};      // 0-1 units
    float border255[4] = {0, 0, 0, 0};   // times 255
    float border65535[4] = {0, 0, 0, 0}; // times 65535

    static void set(COP_QELLookupOptions *rec, int uwrap, int vwrap, const float border[4]);
    // The filter name and widths a call site gives change nothing.
    static void setFilter(COP_QELLookupOptions *rec, const char *filter, const float *widths);
};
COP_QELLookupOptions *COPnewLookupOptions();
void COPdeleteLookupOptions(COP_QELLookupOptions *rec);

// The lookup operations of one input. Colours come back in the raster's own
// range (0-255 or 0-65535), filtered colours normalised to 0-1.
typedef void (*COP_QELColorFn)(int x, int y, float out[4], const IMG_Raster *r,
                               const COP_QELLookupOptions *o);
typedef void (*COP_QELColorUVFn)(float u, float v, float out[4], const IMG_Raster *r,
                                 const COP_QELLookupOptions *o);
typedef float (*COP_QELDepthFn)(int x, int y, const IMG_Raster *r);
typedef float (*COP_QELDepthUVFn)(float u, float v, const IMG_Raster *r);
typedef void (*COP_QELFilteredFn)(const float c0[2], const float c1[2], const float c2[2],
                                  const float c3[2], float out[4], const IMG_Raster *r,
                                  int samples, const COP_QELLookupOptions *o);
typedef void (*COP_QELBumpFn)(int x, int y, float *du, float *dv, const IMG_Raster *r);
typedef void (*COP_QELBumpUVFn)(float u, float v, float *du, float *dv, const IMG_Raster *r);

struct COP_QELLookups {
    COP_QELColorFn color;
    COP_QELColorUVFn colorUV;
    COP_QELDepthFn depth;
    COP_QELDepthUVFn depthUV;
    COP_QELFilteredFn filtered;
    COP_QELBumpFn bump;
    COP_QELBumpUVFn bumpUV;
};

// The lookups and value scale of an input: the unconnected set and 1.0
// without a raster, else by the raster's depth (1/255 or 1/65535).
void COPselectQELLookups(const IMG_Raster *r, COP_QELLookups &set, float &scale);

void COPlookupColor8(int x, int y, float out[4], const IMG_Raster *r, const COP_QELLookupOptions *o);
void COPlookupColor16(int x, int y, float out[4], const IMG_Raster *r, const COP_QELLookupOptions *o);
void COPlookupColorUV8(float u, float v, float out[4], const IMG_Raster *r,
                       const COP_QELLookupOptions *o);
void COPlookupColorUV16(float u, float v, float out[4], const IMG_Raster *r,
                        const COP_QELLookupOptions *o);
float COPlookupDepth8(int x, int y, const IMG_Raster *r);
float COPlookupDepth16(int x, int y, const IMG_Raster *r);
float COPlookupDepthUV8(float u, float v, const IMG_Raster *r);
float COPlookupDepthUV16(float u, float v, const IMG_Raster *r);
void COPlookupFiltered8(const float c0[2], const float c1[2], const float c2[2],
                        const float c3[2], float out[4], const IMG_Raster *r, int samples,
                        const COP_QELLookupOptions *o);
void COPlookupFiltered16(const float c0[2], const float c1[2], const float c2[2],
                         const float c3[2], float out[4], const IMG_Raster *r, int samples,
                         const COP_QELLookupOptions *o);
void COPlookupBump8(int x, int y, float *du, float *dv, const IMG_Raster *r);
void COPlookupBump16(int x, int y, float *du, float *dv, const IMG_Raster *r);
void COPlookupBumpUV8(float u, float v, float *du, float *dv, const IMG_Raster *r);
void COPlookupBumpUV16(float u, float v, float *du, float *dv, const IMG_Raster *r);
void COPsampleBilinear8(float u, float v, float out[4], const IMG_Raster *r,
                        const COP_QELLookupOptions *o);
void COPsampleBilinear16(float u, float v, float out[4], const IMG_Raster *r,
                         const COP_QELLookupOptions *o);
// The grid side of a filtered lookup of n samples: 1 below 1, the nearest
// integer to the square root up to 49, 8 from 50.
int COPfilteredGridSize(int n);

// The jitter generators of the filtered lookups (depth 0: 8-bit, 1:
// 16-bit): 32-bit linear congruential states that start at 0x8DEFD9 and are
// never reset. Tests read the state to reproduce the sequence from it.
constexpr uint32_t COP_QEL_JITTER_SEED = 0x8DEFD9u;
uint32_t COPgetQELJitter(int depth);

class COP_QELInputs : public QEL_RunData {
public:
    COP_QELInputs();
    ~COP_QELInputs() override;
    COP_QELInputs(const COP_QELInputs &) = delete;
    COP_QELInputs &operator=(const COP_QELInputs &) = delete;

    void setup(int width, int height, const IMG_Raster *in0, const IMG_Raster *in1,
               const IMG_Raster *in2, const IMG_Raster *in3);
    void bindProgram(QEL_Instance *program);
    void setVariablePointers(QEL_Instance *program);

    // The tile whose bottom-left pixel is (x, y), w x h pixels, from input
    // 0's pixels (XRES a row; rowSkip = XRES - w), or the no-input values
    // when pixels is null.
    void loadTile8(const UT_RGBA *pixels, int x, int y, int w, int h, int rowSkip);
    void loadTile16(const UT_RGBA16 *pixels, int x, int y, int w, int h, int rowSkip);
    void storeTile8(UT_RGBA *pixels, int x, int y, int w, int h, int rowSkip) const;
    void storeTile16(UT_RGBA16 *pixels, int x, int y, int w, int h, int rowSkip) const;

    // Tile differences of comps floats per element (1, 3 or 4). A tile one
    // pixel wide (high) has no neighbour along x (y): its differences are 0.
    void dx(float *out, const float *in, int comps) const;
    void dy(float *out, const float *in, int comps) const;

    int getXres() const { return myXres; }
    int getYres() const { return myYres; }
    int getTileWidth() const { return myTileW; }
    int getTileHeight() const { return myTileH; }
    int getSymbol(int var) const { return mySymbols[var]; }
    const void *getBuffer(int var) const { return myBuffers[var].get(); }
    int usesHSV() const { return myHSV; }
    int usesInput() const { return myAnyInput; }
    const IMG_Raster *getInput(int i) const { return myInputs[i & 3]; }
    const COP_QELLookups &getLookups(int i) const { return myLookups[i & 3]; }
    float getScale(int i) const { return myScales[i & 3]; }

private:
    template <class P> void loadTile(const P *pixels, int x, int y, int w, int h, int rowSkip,
                                     float scale);
    template <class P> void storeTile(P *pixels, int x, int y, int w, int h, int rowSkip,
                                      float full, float top) const;
    float *floats(int var) const { return reinterpret_cast<float *>(myBuffers[var].get()); }
    int32_t *ints(int var) const { return reinterpret_cast<int32_t *>(myBuffers[var].get()); }

    int mySymbols[COP_QEL_NUM_VARIABLES];
    std::unique_ptr<char[]> myBuffers[COP_QEL_NUM_VARIABLES];
    int32_t myXres = 0, myYres = 0;
    int myTileW = 0, myTileH = 0;
    std::vector<float> myColumnCentres;
    std::vector<float> myRowCentres;
    int myHSV = 0;
    int myAnyInput = 0;
    int myLoadColor = 0; // tiles are loaded: a global is read or a colour unwritten
    int myRunSize = 0;
    const IMG_Raster *myInputs[4] = {nullptr, nullptr, nullptr, nullptr};
    COP_QELLookups myLookups[4];
    float myScales[4] = {1, 1, 1, 1};
};

// The image access object of the running program (null outside a run).

// The built-in functions of the "Cop" context.
void COPaddQELFunctions(QEL_Context &ctx);
// The code hook of the lookup built-ins with options: with release 0 gives
// the instruction its option record (parsed from the keyword and value
// pairs after its fixed arguments), with release 1 frees it. Past the last
// record an instruction can name, the load fails with an error.
void COPprepareLookup(QEL_Instance &inst, int release);
// Fills rec from the current instruction's keyword and value pairs.
void COPparseLookupOptions(QEL_Instance &inst, COP_QELLookupOptions *rec);
// The wrap mode of a name ("repeat", "clamp", "black", ...), -1 when unknown.
int COPqelWrapMode(const char *name);

// The process-wide state of the QEL image functions (main thread only).
struct COP_QELState {
    COP_QELContext *context = nullptr;
    uint32_t jitter[2] = {COP_QEL_JITTER_SEED, COP_QEL_JITTER_SEED};
    // One record per call site of a lookup built-in; the instruction keeps
    // its slot (at most 65536 live records).
    QEL_SlotTable<COP_QELLookupOptions> options;
    // Difference scratch of the footprint lookups: u along x, u along y,
    // v along x, v along y.
    std::vector<float> diff[4];
    // The error and warning texts the QEL run time reports while an image
    // operator loads and runs its program.
    std::string errors;
    std::string warnings;
};
COP_QELState &COPqelState();
// Drops the context and the messages of the last run (the jitter
// generators keep their states).
void COPresetQELState();
// The number of live lookup-option records.
int COPlookupOptionCount();
