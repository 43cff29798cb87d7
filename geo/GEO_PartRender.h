// The render settings of a particle system: two flags, two floats and a
// render type, as the geometry file's extra section stores them.
#pragma once

#include <iosfwd>

class GEO_PartRender {
public:
    GEO_PartRender() : flags(0), size(0.05f), blur(0.033333335f), type(0) {}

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
