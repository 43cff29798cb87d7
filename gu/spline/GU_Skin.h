// The limits and messages of the skins through cross-sections; the skin
// request itself is GU_SkinParms.h's.
#pragma once

#include "gu/GU_SkinParms.h"

class GEO_Primitive;

// The most control vertices one skin may make (rows x columns); larger
// requests from synth geometry are refused before anything is allocated.
enum : long long { GU_SKIN_MAX_VERTICES = 1LL << 22 };

// Message codes of the "GU" family used by the skins.
enum GU_SkinError {
    GU_SKIN_ERR_EMPTY = 0,      // warning: no rows or columns
    GU_SKIN_ERR_TYPES = 23,     // sections that cannot be skinned
    GU_SKIN_ERR_WRAP = 24,      // wrapping with fewer than 3 rows
    GU_SKIN_ERR_BUILD = 27,     // the builder refused the sizes or orders
    GU_SKIN_ERR_SINGULAR = 45,  // singular interpolation system
};

// An interrupted build is reported as the cook's interruption ("OP" 5),
// so that no partial surface passes for a finished one.
enum { GU_SKIN_INTERRUPTED_CODE = 5 };

// 0 for a curve whose knots are not finite and non-decreasing or whose
// control points are not finite (such curves cannot be skinned); 1
// otherwise.
int GUskinBasisUsable(const GEO_Primitive *prim);
