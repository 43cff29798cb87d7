// Image sizes that operators derive from their parameters (crop windows,
// scale factors, mosaic tiles and margins) come from synths: every one is
// kept inside the sides a raster can have and passes the memory budget
// before anything is allocated for it.
#pragma once

class COP_Node;

// The largest side of a raster: rasters keep their sides in 16 bits, so a
// larger side derived from a synth's factor would wrap to another size.
enum { COP_MAX_SIDE = 32767 };

// trunc(factor x side + 0.5) kept inside 0..COP_MAX_SIDE; a factor that is
// not a number counts as 0.
int COPscaledSide(double factor, double side);

// Whether an image of w x h pixels at depth (1: 16 bits a channel) fits the
// memory budget once released bytes are given back. When it does not, the
// budget's refusal and "Insufficient memory" (COP 2) with the node's path
// are added to the global errors and 0 is answered.
int COPcheckImageBudget(COP_Node *node, double w, double h, int depth,
                        double released = 0.0);

// The same for a table of the given bytes (kernels, tile tables, weights).
int COPcheckTableBudget(COP_Node *node, double bytes);

// The number a text starts with (as strtol reads it), kept within lo..hi;
// a text that is no number gives fallback.
int COPleadingInt(const char *text, int lo, int hi, int fallback);

// Writes input 0's resolution (asked at time 0) into the two components of
// the integer parameter at sizeIndex, each only when it differs; nothing
// without an input or while a project loads (its saved size stays).
void COPcopyInputSize(COP_Node *node, int sizeIndex);
