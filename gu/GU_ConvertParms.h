// The parameters of primitive-type conversion, filled by the operators
// that convert.
#pragma once

class GB_PointGroup;
class GB_PrimitiveGroup;
class GU_Detail;
class UT_Interrupt;

// A refinement value: a level-of-detail factor, or a whole division count
// when the record's useDivisions is set. One 32-bit cell holds either.
union GU_RefineValue {
    float lod;
    int divisions;
};

class GU_ConvertParms {
public:
    GU_ConvertParms()
    {
        lodU.lod = 1.0f;
        lodV.lod = 1.0f;
        lodTrim.lod = 1.0f;
    }

    unsigned fromTypes = ~0u;   // type mask of the primitives to convert
    int toType = 1;             // result type; -1 converts nothing
    int orderU = 4;             // U order (curve order for curve results)
    int orderV = 4;             // V order of spline surface results
    int surfaceType = 4;        // connectivity of mesh and surface results
    GU_RefineValue lodU;
    GU_RefineValue lodV;
    GU_RefineValue lodTrim;
    int useDivisions = 0;       // refinement values are division counts
    int linear = 0;             // spline results get order 2
    int trim = 0;               // polygons become trimmed surfaces
    int keepGroups = 0;         // results join their source's groups
    int hull = 0;               // curves become their control hull
    GB_PrimitiveGroup *group = nullptr;            // null: everything
    GB_PointGroup *deletePointGroup = nullptr;     // working group of the conversion
    GB_PrimitiveGroup *deletePrimGroup = nullptr;  // working group of the conversion

    // The working groups, made in the detail under a name no group there
    // has yet on first call; with a null detail, or once made, the stored
    // group.
    GB_PointGroup *getDeletePointGroup(GU_Detail *detail);
    GB_PrimitiveGroup *getDeletePrimGroup(GU_Detail *detail);
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};
