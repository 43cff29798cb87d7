// What the loaders of the primitive records share.
#pragma once

#include <istream>

class GEO_Primitive;

#include <cstddef>

// The end of a primitive's record: its primitive attribute values (when the
// detail has primitive attributes), then in an ASCII record the rest of the
// line, at most restOfLine characters with the line end (a hull's record
// allows one more than the others). False when the values fail to load or
// the stream has failed.
bool GEOloadPrimitiveRecordEnd(std::istream &is, GEO_Primitive &prim, int binary,
                               size_t restOfLine = 8191);
