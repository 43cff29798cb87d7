// What the benchmarks that measure against Embree 3 share: a ray record
// for rtcIntersect1 from an origin, a direction and a far limit.
#pragma once

#include "math/UT_Vector3.h"

#include <embree3/rtcore.h>

inline RTCRayHit benchEmbreeRay(const UT_Vector3 &org, const UT_Vector3 &dir, float far)
{
    RTCRayHit rh;
    rh.ray.org_x = org.x();
    rh.ray.org_y = org.y();
    rh.ray.org_z = org.z();
    rh.ray.dir_x = dir.x();
    rh.ray.dir_y = dir.y();
    rh.ray.dir_z = dir.z();
    rh.ray.tnear = 0;
    rh.ray.tfar = far;
    rh.ray.mask = ~0u;
    rh.ray.flags = 0;
    rh.ray.time = 0;
    rh.ray.id = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    return rh;
}
