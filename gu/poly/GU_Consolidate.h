// Point fusing shared beyond the detail's own consolidation operations.
#pragma once

class GB_PointGroup;
class GU_Detail;
class UT_Interrupt;

// Fuses the points of grp as GU_Detail::fastConsolidatePoints does (each
// point in sorted order takes over the later points within distance on
// every axis, their float values averaged into it, and the degenerate
// primitives removed afterwards), but leaves the other points alone: only
// the fused points that no primitive uses any more are deleted, so that
// loose points a caller works on stay. The number of points visited.
int GUfusePointsKeepingLoose(GU_Detail &gdp, float distance, const GB_PointGroup *grp,
                             UT_Interrupt *interrupt);
