// The circle, sphere and tube of the utility detail.
#pragma once

#include "geo/GEO_TransformPrim.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimTube.h"
