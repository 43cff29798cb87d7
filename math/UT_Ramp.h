// Colour ramps: an ordered list of keys (position 0..1 and an RGBA colour)
// looked up at the nearest key or by linear interpolation. Positions wrap,
// and the stretch after the last key blends back into the first key's
// colour at 1, so a ramp is periodic.
#pragma once

#include <iosfwd>

#include "math/UT_Pixel.h"

class UT_Raster;

struct UT_RampKey {
    float pos;
    float rgba[4];
};

struct UT_RampColor {
    float r, g, b, a;
};

class UT_Ramp {
public:
    enum { FILL_HORIZONTAL = 0, FILL_VERTICAL = 1, FILL_CIRCULAR = 2,
           FILL_RADIAL = 3 };

    UT_Ramp();
    UT_Ramp(const UT_Ramp &other);
    ~UT_Ramp();
    UT_Ramp &operator=(const UT_Ramp &other);

    void clear();

    int getNodeCount() const { return myCount; }
    UT_RampKey *getKeys() const { return myKeys; }

    void addKey(float position, const float rgba[4]);
    void addKey(float position, const UT_RampColor &colour);
    void insertKey(float position);
    void moveKey(UT_RampKey *key, float position);
    int removeKey(UT_RampKey *key);
    int removeKeyAt(float position);
    UT_RampKey *getNearestKey(float position) const;

    UT_RampKey *getCurrentKey() const;
    void setCurrentKey(UT_RampKey *key);
    void setKeyColor(UT_RampKey *key, const float rgba[4]);

    void lookup(float position, float rgba[4], int interpolate = 1) const;
    UT_RampColor lookup(float position, int interpolate = 1) const;
    void lookupAverage(float from, float to, float rgba[4],
                       int samples) const;
    void lookupAverageNearest(float from, float to, float rgba[4],
                              int samples) const;

    void buildTable(float *table, int n, int interpolate) const;
    // New arrays (delete[]) of premultiplied, quantised entries; null for
    // n < 1.
    UT_RGBA *buildTable8(int n, int interpolate) const;
    UT_RGBA16 *buildTable16(int n, int interpolate) const;
    // Entry i of those tables of n entries, into out8 and (or) out16.
    void tableEntry(int n, int i, int interpolate, UT_RGBA *out8,
                    UT_RGBA16 *out16) const;
    void lookupPixel8(float position, int interpolate, UT_RGBA *out) const;
    void lookupPixel16(float position, int interpolate, UT_RGBA16 *out) const;

    // A ramp phase brought into 0..1: a negative phase gets whole units
    // added, one above 1 loses its whole part (1 itself stays 1).
    static float unitPhase(float phase);

    // Fills the raster. rowsBefore and rowsAfter are the rows of the whole
    // image above and below the raster's own rows (0 for a stand-alone
    // raster).
    void fillRaster(UT_Raster *raster, int type, int interpolate,
                    float centreX, float centreY, float phase, float repeat,
                    int rowsBefore = 0, int rowsAfter = 0) const;

    // Reads a ramp file; 1 on success, 0 on the first bad line (the keys
    // read before it stay).
    int load(std::istream &is);
    int loadFile(const char *path);

private:
    void setCount(int n);
    void lookupLinear(float f, float rgba[4]) const;
    void lookupNearest(float f, float rgba[4]) const;

    short myCount;
    UT_RampKey *myKeys;
    UT_RampKey *myCurrent;
    int myCapacity; // key slots allocated
};
