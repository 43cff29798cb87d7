// The render settings of a particle system: two flags, two floats and a
// render type, as the geometry file's extra section stores them.
#pragma once

#include <cstddef>
#include <iosfwd>

// The shapes particles are drawn as, by their stored code; a shape name
// the reader does not know is stored as GEO_PART_SHAPE_UNKNOWN.
enum GEO_PartRenderShape : int {
    GEO_PART_SHAPE_SPHERE = 0,
    GEO_PART_SHAPE_UNKNOWN = 1,
    GEO_PART_SHAPE_LINE = 2,
    GEO_PART_SHAPE_TUBE = 3,
    GEO_PART_SHAPE_CAPPED = 4,
    GEO_PART_SHAPE_ROUNDED = 5,
};
static_assert(GEO_PART_SHAPE_SPHERE == 0 && GEO_PART_SHAPE_UNKNOWN == 1 &&
                  GEO_PART_SHAPE_LINE == 2 && GEO_PART_SHAPE_TUBE == 3 &&
                  GEO_PART_SHAPE_CAPPED == 4 && GEO_PART_SHAPE_ROUNDED == 5,
              "particle shape codes are stored in geometry files");

// The two on/off settings of the flags word.
enum GEO_PartRenderFlag : unsigned {
    GEO_PART_FLAG_FIRST = 1u,
    GEO_PART_FLAG_SECOND = 2u,
};
static_assert(GEO_PART_FLAG_FIRST == 1u && GEO_PART_FLAG_SECOND == 2u,
              "particle render flags are stored in geometry files");

class GEO_PartRender {
public:
    GEO_PartRender() : flags(0), size(0.05f), blur(0.033333335f), type(GEO_PART_SHAPE_SPHERE) {}

    // Text: the rest of the line, "{", then keyword and value words until
    // a word beginning with "}". Binary: flags, two floats, the type. 1 when
    // the stream is still good afterwards, 0 when the text block does not
    // start with "{".
    int load(std::istream &is, int binary);

    unsigned flags;
    float size;
    float blur;
    int type;
};

// Four 32-bit words in the order the binary block stores them.
static_assert(sizeof(GEO_PartRender) == 16 && offsetof(GEO_PartRender, flags) == 0 &&
                  offsetof(GEO_PartRender, size) == 4 && offsetof(GEO_PartRender, blur) == 8 &&
                  offsetof(GEO_PartRender, type) == 12,
              "the particle render block is four 32-bit fields");
