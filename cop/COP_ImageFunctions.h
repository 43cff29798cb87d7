// How the rest of the system reads COP images: the expression functions
// pic, picni and res with their named constants, and the image source
// through which "op:<path>[<frame>]" texture names resolve to the cooked
// image of a COP.
#pragma once

#include "img/IMG_RasterIO.h"

// The image source of the COP family. Names are node paths, with or
// without the "op:" prefix; only COPs inside a COP network under the
// root's "comp" resolve.
class COP_ImageProvider : public IMG_RasterSource {
public:
    int findSource(const char *name) override;
    IMG_Raster *getRaster(int id, float frame) override;
    IMG_Raster *getRaster(int id) override;
    int isActive() override { return 1; }
};

// Adds pic, picni and res to the expression functions (each call site
// keeps its path lookup) and registers the constants D_CR .. D_YRES, once
// per process; installs a new COP_ImageProvider on every call (the image
// library's start-up puts its inert source back).
void COPinstallImageFunctions();

// Whether the last COP that pic or picni read on this thread was
// time-dependent.
int COPlastPicTimeDependent();

// Drops this thread's texture map of pic and picni (each evaluating thread
// keeps one of its own).
void COPresetImageFunctions();
