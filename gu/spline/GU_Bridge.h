// Bridge: one surface through an ordered list of curves, leaving each
// curve in a controlled direction, built from cross-sections interpolated
// through the curves at common stations.
#pragma once

#include <cstddef>
#include <vector>

class GD_Face;
class GD_TrimLoop;
class GEO_Face;
class UT_Interrupt;

// The options of GU_Detail::trimFillet, one entry per element.
class GU_TrimFilletParms {
public:
    explicit GU_TrimFilletParms(int n)
        : count(n), loops(size_t(n > 0 ? n : 0), nullptr), profiles(loops.size(), nullptr),
          faces(loops.size(), nullptr), starts(faces.size(), 0.0f),
          ends(faces.size(), 1.0f), tangentScales(faces.size(), 1.0f),
          normalizeTangents(faces.size(), 0), curvatureScales(faces.size(), 1.0f),
          normalizeCurvatures(faces.size(), 0), flips(faces.size(), 0), frenet(faces.size(), 0),
          rotations(faces.size(), 0.0f)
    {
    }

    int order = 4;        // order of the cross-sections
    int count;            // number of elements
    int useCurvature = 0; // also prescribe second rates at the stations
    int circular = 1;     // two elements: rates sized for a circular arc
    int gordon = 1;       // 1: both curve families; 0: skin the cross-sections
    // Each element is the first non-null of: a trim loop of a surface's
    // profiles, a trim profile of a spline surface, a 3D face.
    std::vector<GD_TrimLoop *> loops;
    std::vector<GD_Face *> profiles;
    std::vector<GEO_Face *> faces;
    std::vector<float> starts, ends;   // used sub-range, as fractions
    std::vector<float> tangentScales;
    std::vector<int> normalizeTangents;
    std::vector<float> curvatureScales;
    std::vector<int> normalizeCurvatures;
    std::vector<int> flips;
    std::vector<int> frenet;           // 1: the curve's own frame
    std::vector<float> rotations;      // radians about the tangent
    int sections = 5;     // station intervals along every element
    int divisions = 10;   // profile conversion: divisions per span
    int preserveSharp = 1;
    float tolerance = 0.001f;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// The most stations one bridge may make; larger requests are refused, since
// the count comes from a synth parameter and each station is a row of
// points.
enum : int { GU_BRIDGE_MAX_SECTIONS = 10000 };
