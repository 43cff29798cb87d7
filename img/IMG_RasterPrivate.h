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
