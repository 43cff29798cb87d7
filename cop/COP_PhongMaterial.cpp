/*
 * Builds the parameter list of a material node and fills material records from it. Each own
 * parameter is read at an offset from the index of ambdiff, which the constructor looks up once.
 * getMaterialData takes the record from the base class and adds the colours, while fillMaterial
 * adds blending, texture flags and a texture map that names the input node at the frame
 * textureFrame picks. The map belongs to the node and is made at the first fill that has an input.
 */
#include "cop/COP_PhongMaterial.h"

#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "cop/COP_Material.h"
#include "img/IMG_Raster.h"
#include "img/IMG_RasterIO.h"
#include "img/IMG_TextureCache.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"

namespace {

// Offsets of the phong material's own parameters from ambdiff's index.
enum PhongParm {
    // These follow the order in which phongTemplates pushes its templates: ambdiff to dblend take
    // 0 to 8, so copframe is 9. A template inserted or moved there shifts the later offsets here.
    PHONG_COPFRAME = 9,
    PHONG_FRAMEOFFSET = 10,
    PHONG_EXIST = 11,
    PHONG_EXTENDU = 12,
    PHONG_EXTENDV = 13,
    PHONG_MIPMAP = 14,
    PHONG_ALPHAZBUFFER = 15
};

PRM_Template *phongTemplates()
{
    static PRM_Name copframe("copframe", "COP Frame");
    static PRM_Name exist("exist", "Alpha Exists");
    // The counts split the flat list into folders, 9 + 7 of its own and then 3 from the base, so
    // they must change with the list.
    static PRM_Default folders[3] = {PRM_Default(9, "Color"),
                                     PRM_Default(7, "Texture"),
                                     PRM_Default(3, "Frame")};
    static std::vector<PRM_Template> t = [] {
        std::vector<PRM_Template> v;
        v.push_back(PRM_Template(PRM_WORD_SWITCHER, 3, &PRMstdswitcherName,
                                 folders));
        for (int i = COP_MAT_AMBDIFF; i <= COP_MAT_DBLEND; i++)
            v.push_back(COPmaterialTemplate(COP_MaterialParm(i)));
        v.push_back(PRM_Template(PRM_WORD_FLOAT, 1, &copframe, PRMoneDefaults));
        v.push_back(COPmaterialTemplate(COP_MAT_FRAMEOFFSET));
        v.push_back(PRM_Template(PRM_WORD_TOGGLE, 1, &exist, PRMzeroDefaults));
        v.push_back(COPmaterialTemplate(COP_MAT_EXTENDU));
        v.push_back(COPmaterialTemplate(COP_MAT_EXTENDV));
        v.push_back(COPmaterialTemplate(COP_MAT_MIPMAP));
        v.push_back(COPmaterialTemplate(COP_MAT_ALPHAZBUFFER));
        v.push_back(PRM_Template());
        return v;
    }();
    return t.data();
}

} // namespace

OP_TemplateChain *COP_PhongMaterial::getTemplateChain()
{
    static OP_TemplateChain link = {phongTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_PhongMaterial::construct(OP_Network *net, const char *name,
                                      OP_OperatorType *type)
{
    return new COP_PhongMaterial(net, name, type);
}

COP_PhongMaterial::COP_PhongMaterial(OP_Network *parent, const char *name,
                                     OP_OperatorType *type)
    : COP_Node(parent, name, type), myColourBase(-1), myPhongMap(nullptr)
{
    // Without a parameter list the index stays -1, which fillMaterial tests before it reads
    // anything.
    if (PRM_ParmList *pl = getParmList())
        myColourBase = pl->getParmIndex("ambdiff");
}

COP_PhongMaterial::~COP_PhongMaterial()
{
    // Filled records hold this same pointer in textureMap without owning it, so none may be used
    // for texturing after the node is gone.
    delete myPhongMap;
    myPhongMap = nullptr;
}

void COP_PhongMaterial::computeResolution(OP_Context &ctx)
{
    ctx.xres = 2;
    ctx.yres = 2;
}

int COP_PhongMaterial::cookMyRaster(OP_Context &ctx)
{
    return cookPlaceholderRaster(ctx, ctx.deep != 0 ? 1 : 0);
}

COP_MaterialRecord *COP_PhongMaterial::getMaterialData(float time, int fill)
{
    COP_MaterialRecord *rec = COP_Node::getMaterialData(time, fill);
    // The blend factors are written by fillMaterial.
    COPfillMaterialColors(this, rec, myColourBase, time, 0);
    return rec;
}

float COP_PhongMaterial::textureFrame(float time, int hasW, int w)
{
    // The mode is read at time 0, so it cannot animate, while copframe follows time. With copframe
    // 5 and W 3, add gives 8, replace gives 3 and another mode 5; without a W value the results
    // are 5, 0 and 5.
    const int mode = evalInt(myColourBase + PHONG_FRAMEOFFSET, 0, 0.0f);
    const float copframe = evalFloat(myColourBase + PHONG_COPFRAME, 0, time);
    switch (mode) {
    case COP_FRAMEOFFSET_ADD:
        return hasW ? copframe + float(w) : copframe;
    case COP_FRAMEOFFSET_REPLACE:
        return hasW ? float(w) : 0.0f;
    default:
        return copframe;
    }
}

void COP_PhongMaterial::fillMaterial(COP_MaterialRecord *rec, float time)
{
    if (!rec || myColourBase < 0)
        return;
    const int b = myColourBase;
    // Cleared first so that the return without an input leaves no pointer from an earlier fill in
    // the record.
    rec->textureMap = nullptr;
    rec->externalTexture = nullptr;
    rec->sourceBlend = evalInt(b + COP_MAT_SBLEND, 0, 0.0f);
    rec->destBlend = evalInt(b + COP_MAT_DBLEND, 0, 0.0f);
    rec->textureFlagA = evalInt(b + PHONG_EXTENDU, 0, 0.0f);
    rec->textureFlagB = evalInt(b + PHONG_EXTENDV, 0, 0.0f);
    rec->textureFlagC = evalInt(b + PHONG_MIPMAP, 0, 0.0f);
    rec->alphaWritesDepth = evalInt(b + PHONG_ALPHAZBUFFER, 0, 0.0f);
    OP_Node *input = getInput(0);
    if (!input) {
        rec->hasAlpha = 0;
        return;
    }
    int w = 0;
    const int hasW = getMaterialWValue(w);
    const float f = textureFrame(time, hasW, w);

    // "op:<path>[<frame>]", formatted in the C locale.
    UT_String path;
    input->getFullPath(path);
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "op:" << (path.buffer() ? path.buffer() : "") << "["
       << UTround(f) << "]";
    std::string name = os.str();
    // IMGlookupSource gets a writable, null-terminated copy, so name stays intact for setMap.
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    int id = -1;
    float frame = 0;
    IMGlookupSource(text.data(), &id, &frame);

    // The map is kept between fills: when a name resolves to no node, it still points at what the
    // last successful fill set.
    if (!myPhongMap)
        myPhongMap = new IMG_TextureMap();
    // Only a name that resolves to a node repoints the map; the image is
    // fetched through the image source when the map is sampled.
    if (id >= 0 && OP_Node::lookupNode(id))
        myPhongMap->setMap(name.c_str(), nullptr);
    const int exist = evalInt(b + PHONG_EXIST, 0, 0.0f);
    rec->hasAlpha = exist != 0;
    // Unfiltered (nearest) sampling, with alpha as the toggle says.
    myPhongMap->setFiltering(1, exist);
    rec->textureMap = myPhongMap;
}
