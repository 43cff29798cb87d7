#include "sop/SOP_Font.h"

#include <string>

#include "ch/CH_Manager.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "io/VFS_Open.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Process.h"
#include "util/UT_String.h"

namespace {

enum SOP_FontPrimType : int { FONT_BEZIER_POLY = 0, FONT_BEZIER = 1, FONT_POLY = 2 };

// The font menu lists nothing: fonts are named by path.
void fontMenuGenerator(void *, PRM_Name *items, int, int, int)
{
    items[0] = PRM_Name();
}

} // namespace

PRM_Template *SOPgetFontTemplates()
{
    static PRM_Name typeItems[] = {PRM_Name("bezierPoly", "Bezier Curves and Polygons"),
                                   PRM_Name("bezier", "Beziers Only"),
                                   PRM_Name("poly", "Polygons Only"), PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name installerName("installer", "Start Font Manager");
    static PRM_Name fileName("file", "Font");
    static PRM_ChoiceList fileMenu(PRM_CHOICELIST_REPLACE, fontMenuGenerator);
    static PRM_Name textName("text", "Text");
    static PRM_Name hcenterName("hcenter", "Center Text Horizontally");
    static PRM_Name vcenterName("vcenter", "Center Text Vertically");
    static PRM_Name kernName("kern", "Kerning");
    static PRM_Name italicName("italic", "Italic Angle");
    static PRM_Name lodName("lod", "Level of Detail");
    static PRM_Name holeName("hole", "Hole Faces");
    static PRM_Name textureItems[] = {PRM_Name("off", "Off"), PRM_Name("ortho", "Orthographic"),
                                      PRM_Name()};
    static PRM_ChoiceList textureMenu(PRM_CHOICELIST_SINGLE, textureItems);
    static PRM_Default lodDefault(0.3f);
    static PRM_Default fileDefault(0, "$KFS/kelvo/fonts/Helvetica-Bold");
    static PRM_Default textDefault(0, "MELO");
    static PRM_Range italicRange(PRM_RANGE_HARD, -89, PRM_RANGE_HARD, 89);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_MENU, 1, &PRMtypeName, PRMtwoDefaults, &typeMenu),
        PRM_Template(PRM_WORD_BUTTON, 1, &installerName, PRMzeroDefaults, nullptr, nullptr,
                     &SOP_Font::startFontManager),
        PRM_Template(PRM_WORD_FILE, 8, 1, &fileName, &fileDefault, &fileMenu),
        PRM_Template(PRM_WORD_STRING, 8, 1, &textName, &textDefault),
        PRM_Template(PRM_WORD_TOGGLE, 1, &hcenterName, PRMoneDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &vcenterName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 3, &PRMtTranslateName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_XYZ, 2, &PRMsName, PRMoneDefaults),
        PRM_Template(PRM_WORD_XYZ, 2, &kernName, PRMzeroDefaults),
        PRM_Template(PRM_WORD_ANGLE, 1, &italicName, PRMzeroDefaults, nullptr, &italicRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &lodName, &lodDefault, nullptr, &PRMrange16),
        PRM_Template(PRM_WORD_TOGGLE, 1, &holeName, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &PRMtextureName, PRMoneDefaults, &textureMenu),
        PRM_Template()};
    return t;
}

SOP_Font::~SOP_Font() {}

int SOP_Font::startFontManager(void *, int, float)
{
    // A synth's own content (a script pressing the button) never starts an
    // outside program: only a user's press does.
    const CH_Manager *mgr = CH_Manager::getCurrent();
    if (mgr && mgr->isUntrustedContent()) {
        UTprintError("Start Font Manager: a synth does not start %s\n", fontManagerCommand());
        return 0;
    }
    // The manager puts itself in the background ("-background"); the
    // button returns once the program started has ended. A failure to
    // start prints its own lines.
    const long handle = UTspawnCommand(fontManagerCommand(), 1, 1);
    if (handle > 0)
        UTwaitProcess(handle);
    return 0;
}

int SOP_Font::cookGeometry(OP_Context &ctx)
{
    const float t = ctx.time;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    gdp->stashAll();
    UT_String fontName, text;
    evalString(fontName, "file", 0, t);
    evalString(text, "text", 0, t);
    const std::string name = fontName.buffer() ? fontName.buffer() : "";

    bool loaded = myFont.status() == GU_FONT_VALID && name == myFontName;
    if (!loaded) {
        // The font comes through the one door, at the cook's data access
        // (by default, that of the commands running the cook): a synth
        // reads only its own archive.
        const VFS_Access access = ctx.dataAccess();
        std::string why;
        std::unique_ptr<std::istream> is =
            name.empty() ? nullptr
                         : vfsOpenRead(name.c_str(), VFS_Purpose::FONT, access, &why);
        if (!is) {
            // The reason names the file ("Cannot open x: ...").
            UTaddSystemError(why.empty() ? name.c_str() : why.c_str());
        } else if (myFont.load(*is, ctx.interrupt) == GU_FONT_VALID) {
            myFontName = name;
            loaded = true;
        }
    }
    if (loaded) {
        const int hcenter = evalInt("hcenter", 0, 0.0f);
        const float kernY = evalFloat("kern", 1, t), kernX = evalFloat("kern", 0, t);
        const float tz = evalFloat("t", 2, t), ty = evalFloat("t", 1, t),
                    tx = evalFloat("t", 0, t);
        const float sy = evalFloat("s", 1, t), sx = evalFloat("s", 0, t);
        const float italic = evalFloat("italic", 0, t);
        const int vcenter = evalInt("vcenter", 0, 0.0f);
        // Glyph outlines are about a unit high: sizes, kerning and the
        // slant scale them, the translation moves them. Past the bounds
        // the points would overflow to NaN.
        const struct {
            const char *name;
            float value;
            double most;
        } bounded[] = {{"Scale", sx, 1e6}, {"Scale", sy, 1e6},   {"Translate", tx, SOP_MOST_COORDINATE},
                       {"Translate", ty, SOP_MOST_COORDINATE},   {"Translate", tz, SOP_MOST_COORDINATE},
                       {"Kerning", kernX, 1e6}, {"Kerning", kernY, 1e6}, {"Italic", italic, 1e3}};
        for (const auto &b : bounded)
            if (!SOPcheckMagnitude(b.name, b.value, b.most)) {
                unlockInputs();
                stealGlobalErrors();
                return getErrorManager().getSeverity();
            }
        myFont.buildText(gdp, text.buffer() ? text.buffer() : "", italic, sx, sy, tx, ty, tz,
                         kernX, kernY, hcenter, vcenter, ctx.interrupt);
        // The projection is fitted to the outlines as built, before any
        // conversion, so every primitive type shares one mapping.
        if (evalInt("texture", 0, 0.0f))
            gdp->applyTexture(GU_Detail::GU_TEXTURE_ORTHO, 2, nullptr, -1, 0, nullptr, 0,
                              ctx.interrupt);
        // The node's time dependence is left as the evaluations above set
        // it: from every parameter read at the cook time, not from Text
        // alone, so an animated Translate, Scale, Kerning or Italic Angle
        // re-cooks the text as time moves too.
        const int type = evalInt("type", 0, 0.0f);
        if (type == FONT_BEZIER || type == FONT_POLY) {
            GU_ConvertParms parms;
            parms.interrupt = ctx.interrupt;
            if (type == FONT_BEZIER) {
                parms.toType = GEOPRIMBEZCURVE;
            } else {
                parms.toType = GEOPRIMPOLY;
                const float lod = evalFloat("lod", 0, t);
                parms.lodU.lod = lod;
                parms.lodV.lod = lod;
            }
            gdp->convert(parms);
        }
        if (evalInt("hole", 0, 0.0f))
            gdp->buildBridges(0.001f, 0.02f, 0, nullptr, ctx.interrupt);
        gdp->destroyStashed();
    }
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
