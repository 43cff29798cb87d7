/*
 * Refills a set of attribute offsets from a detail. A full update overwrites every field, so
 * nothing from the previous detail survives; a short one clears first and then looks up just four
 * of them. Without a detail the offsets all end at -1, the material pointer at null and the layer
 * counts at 0.
 */
#include "gu/cache/GU_DisplayAttribs.h"

#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"

GU_DisplayAttribOffsets::GU_DisplayAttribOffsets()
{
    clear();
    detailLod = primLod = pointV = primTubeCapt = -1;
}

// Leaves detailLod, primLod, pointV and primTubeCapt alone: update looks those four up in either
// mode, so the constructor and the null case set them separately.
void
GU_DisplayAttribOffsets::clear()
{
    primCd = primAlpha = reserved = primMat = -1;
    matAttrib = nullptr;
    pointN = pointUv = pointCd = pointAlpha = -1;
    vertexUv = vertexCd = vertexAlpha = -1;
    pointUvLayers = vertexUvLayers = 0;
}

int
GU_DisplayAttribOffsets::update(const GU_Detail *gdp, int all)
{
    if (!all)
        clear();
    if (!gdp) {
        clear();
        detailLod = primLod = pointV = primTubeCapt = -1;
        return -1;
    }
    detailLod = gdp->findLodAttribute(GEO_DETAIL_DICT);
    primLod = gdp->findLodAttribute(GEO_PRIMITIVE_DICT);
    reserved = -1;
    if (all) {
        primCd = gdp->findDiffuseAttribute(GEO_PRIMITIVE_DICT);
        primAlpha = gdp->findAlphaAttribute(GEO_PRIMITIVE_DICT);
        primMat = gdp->findMaterialAttribute(GEO_PRIMITIVE_DICT);
    }
    pointV = gdp->findVelocityAttribute(GEO_POINT_DICT);
    if (all) {
        pointN = gdp->findNormalAttribute(GEO_POINT_DICT);
        int layers = 0;
        pointUv = gdp->findTextureAttribute(GEO_POINT_DICT, 0, &layers);
        // The count is kept only with a found attribute, so an absent one gives 0 layers whatever
        // the lookup left in the variable.
        pointUvLayers = pointUv >= 0 ? layers : 0;
        pointCd = gdp->findDiffuseAttribute(GEO_POINT_DICT);
        pointAlpha = gdp->findAlphaAttribute(GEO_POINT_DICT);
        layers = 0;
        vertexUv = gdp->findTextureAttribute(GEO_VERTEX_DICT, 0, &layers);
        vertexUvLayers = vertexUv >= 0 ? layers : 0;
        vertexCd = gdp->findDiffuseAttribute(GEO_VERTEX_DICT);
        vertexAlpha = gdp->findAlphaAttribute(GEO_VERTEX_DICT);
        // Normals computed for drawing live in an internal attribute.
        if (pointN < 0)
            pointN = gdp->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        matAttrib = primMat >= 0 ? gdp->primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX)
                                 : nullptr;
    }
    primTubeCapt = gdp->findTubeCaptureAttribute();
    return primTubeCapt;
}
