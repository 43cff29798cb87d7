/*
 * Mirrors a raster in place. The operator turns its two toggles into booleans, COPflipRaster
 * screens out images with nothing to do and picks the pixel type from the depth, and flipPixels
 * reverses the rows and then swaps them.
 */
#include "cop/COP_Flip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"

namespace {

// The flipy entry must stay directly after flipx, because processImage reads it at myParm + 1.
PRM_Template *flipTemplates()
{
    static PRM_Name flipx("flipx", "Flip in X");
    static PRM_Name flipy("flipy", "Flip in Y");
    static PRM_Default folders[2] = {PRM_Default(2, "Flip"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_TOGGLE, 1, &flipx, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &flipy, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// Whole pixels trade places: 4 bytes at 8 bits a channel, 8 at 16.
template <typename Pixel>
void flipPixels(void *pixels, int w, int h, bool x, bool y)
{
    Pixel *p = static_cast<Pixel *>(pixels);
    const size_t W = size_t(w);
    // The two directions are independent passes, so with both set the pixel at column c, row r
    // ends at column w - 1 - c, row h - 1 - r.
    if (x)
        for (int r = 0; r < h; r++)
            std::reverse(p + size_t(r) * W, p + size_t(r + 1) * W);
    if (y) {
        // Rows r and h - 1 - r trade places through one row buffer.
        std::vector<Pixel> row(W);
        // With an odd height the middle row stays put: for h = 5, rows 0 and 4 and rows 1 and 3
        // are swapped, and row 2 is left alone.
        for (int r = 0; r < h / 2; r++) {
            Pixel *a = p + size_t(r) * W, *b = p + size_t(h - 1 - r) * W;
            std::memcpy(row.data(), a, W * sizeof(Pixel));
            std::memcpy(a, b, W * sizeof(Pixel));
            std::memcpy(b, row.data(), W * sizeof(Pixel));
        }
    }
}

} // namespace

void COPflipRaster(IMG_Raster *image, bool x, bool y)
{
    if (!image || !image->getPixels() || (!x && !y))
        return;
    const int w = image->getXres(), h = image->getYres();
    if (w < 1 || h < 1)
        return;
    // Depth 1 is the 16-bit format; any other depth is handled as 8 bits a channel.
    if (image->getDepth() == 1)
        flipPixels<UT_RGBA16>(image->getPixels(), w, h, x, y);
    else
        flipPixels<UT_RGBA>(image->getPixels(), w, h, x, y);
}

OP_TemplateChain *COP_Flip::getTemplateChain()
{
    static OP_TemplateChain link = {flipTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Flip::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Flip(net, name, type);
}

COP_Flip::COP_Flip(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_FilterBase(parent, name, type), myParm(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myParm = pl->getParmIndex("flipx");
}

void COP_Flip::processImage(IMG_Raster *image, OP_Context &ctx)
{
    COPflipRaster(image, evalInt(myParm, 0, ctx) != 0,
                  evalInt(myParm + 1, 0, ctx) != 0);
}
