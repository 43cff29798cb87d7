// Set while the local cubic interpolation and the NURB-to-Bezier
// conversion of the curve classes are stand-ins (gu/GU_CurveStandIns.cpp):
// the front-end tests skip the checks that need the real ones. This file
// and the stand-ins go when the curve classes land.
#pragma once

constexpr bool GU_CURVE_STAND_INS = true;
