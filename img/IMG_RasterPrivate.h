// Helpers shared by the compositing and filter sources of the image
// library.
#pragma once

class UT_ThreadSet;

// Runs job on every worker of threads, worker k getting the record at
// records + k * stride, and waits until all are idle.
void IMGrunBands(UT_ThreadSet *threads, void (*job)(void *), void *records,
                 long stride);

class IMG_Raster;

// The rectangle of a filter call (w or h of 0: the region's size; offset
// by the region origin; clipped to the raster), stored as the work
// rectangle. False when it is empty.
bool IMGclipFilterRect(IMG_Raster &r, int &x, int &y, int &w, int &h);
// The work rectangle clipped to the raster.
void IMGworkRect(const IMG_Raster &r, int &x, int &y, int &w, int &h);

// Truncation toward zero of a value that may come from a synth's
// parameters: NaN gives 0 and magnitudes are held within 2^53.
inline long long IMGtrunc(double v)
{
    if (!(v == v))
        return 0;
    if (v > 9007199254740992.0)
        return 9007199254740992LL;
    if (v < -9007199254740992.0)
        return -9007199254740992LL;
    return (long long)v;
}
