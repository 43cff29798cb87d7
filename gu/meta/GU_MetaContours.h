// The wire form of metaballs: the field of a detail's metaballs is cut by
// evenly spaced planes across one axis, and in each plane the outlines
// where the density reaches 1.0 are traced by recursive subdivision of the
// plane's rectangle (cells whose density range cannot reach 1.0 are
// skipped) and marching squares on the finest cells. Each closed outline
// becomes a closed polygon, an outline that leaves the field's box an open
// one.
#pragma once

class GB_PrimitiveGroup;
class GU_Detail;
class UT_Interrupt;

class GU_MetaContours {
public:
    // The largest subdivision depth and number of planes taken; larger
    // requests are cut down to them.
    static constexpr int MAX_DEPTH = 12;
    static constexpr int MAX_SLICES = 4096;

    // Appends to output the outlines of source's metaballs (those of
    // group, all when null) on slices planes across axis (0 x, 1 y, 2 z),
    // spaced by the field box's extent over slices + 1 and starting half a
    // spacing above its minimum; the finest cells are 2^(depth - 1) to a
    // side. New points carry source's float point attributes blended by
    // the metaballs' densities. The number of polygons made. Polls
    // interrupt (null: does not poll).
    static int build(GU_Detail &output, const GU_Detail &source, int slices, int axis, int depth,
                     const GB_PrimitiveGroup *group, UT_Interrupt *interrupt);
};
