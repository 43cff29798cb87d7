// The drawing attributes of a detail, looked up once per drawn detail and
// then used for every primitive of it: byte offsets into the point, vertex,
// primitive and detail value blocks, -1 for an absent attribute.
#pragma once

class GB_Attribute;
class GU_Detail;

class GU_DisplayAttribOffsets {
public:
    GU_DisplayAttribOffsets();

    // Looks the offsets up in gdp. With all = 0 only the detail and
    // primitive lod, the point velocity and the tube capture are looked up
    // and everything else is cleared. Answers the tube-capture offset.
    int update(const GU_Detail *gdp, int all);

    int detailLod;
    int primCd;
    int primAlpha;
    int primLod;
    int reserved;
    int primMat;
    const GB_Attribute *matAttrib;
    int pointN;
    int pointUv;
    int pointUvLayers;
    int pointCd;
    int pointAlpha;
    int pointV;
    int vertexUv;
    int vertexUvLayers;
    int vertexCd;
    int vertexAlpha;
    int primTubeCapt;

private:
    void clear();
};
