// The object parameter arrays: the tokens in the order saved projects use
// them, folders, the second-copy marker, type codes and channel names, and
// the defaults a fresh object starts with.
#include "tests/obj/ObjTestFixture.h"

#include <cstring>
#include <map>
#include <set>

#include "obj/OBJ_Templates.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"

class OBJ_TemplatesTest : public ObjFixture {
};

namespace {

std::string tokens(const PRM_Template *t, bool altOnly)
{
    std::string out;
    for (int i = 1; t[i].getType() != 0; i++) {
        if (altOnly && !(t[i].getType() & OBJ_TEMPLATE_ALT_COPY))
            continue;
        if (!out.empty())
            out += " ";
        out += t[i].getToken();
    }
    return out;
}

std::string folders(const PRM_Template *t)
{
    std::string out;
    for (int i = 0; i < t[0].getVectorSize(); i++) {
        const PRM_Default *d = t[0].getDefault(i);
        out += std::to_string((int)d->getFloat()) + " " + d->getString() + ";";
    }
    return out;
}

int count(const PRM_Template *t)
{
    int n = 0;
    while (t[n].getType() != 0)
        n++;
    return n - 1;  // without the switcher
}

uint32_t bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

const PRM_Template *find(const PRM_Template *t, const char *token)
{
    for (int i = 1; t[i].getType() != 0; i++)
        if (!strcmp(t[i].getToken(), token))
            return &t[i];
    return nullptr;
}

const char *const kTypes[] = {"cam",     "geo",   "null",  "bone",
                              "light", "ambient", "blend", "handle"};

} // namespace

TEST_F(OBJ_TemplatesTest, TokensFoldersAndSecondCopies)
{
    const char *xform = "xOrd rOrd t r s p scale lookat lookup pathobj roll "
                        "pos pathorient up bank";
    struct Case {
        const char *type;
        int count;
        const char *folders;
        std::string order;
        const char *second;
    } cases[] = {
        {"cam", 55, "15 Xform;11 View;9 Movie;10 OpenGL;10 Misc;",
         std::string(xform) +
             " projection orthowidth res resmenu focal aperture near far win "
             "winsize winroll moviesrc moviegadget moviefile movieaccess "
             "moviereset movieunits movietime movietrans moviescale clear "
             "clearcolor usebcolor fog fogdensity fognear fogfar fogcolor "
             "fogalpha visiblemask picking pickscript tdisplay display "
             "prioritymethod drawsort drawpriority shading instance "
             "partinstance",
         "instance partinstance"},
        {"geo", 38, "15 Transform;5 Shading;11 Copy;7 Misc;",
         std::string(xform) +
             " material lightmask instance partinstance shading copynet "
             "copynode copytx copyty copytz copyrx copyry copyrz copysx "
             "copysy copysz picking pickscript tdisplay display "
             "prioritymethod drawsort drawpriority",
         ""},
        {"null", 38, "15 Transform;23 Misc;",
         std::string(xform) +
             " picking pickscript material lightmask copynet copynode copytx "
             "copyty copytz copyrx copyry copyrz copysx copysy copysz "
             "instance partinstance tdisplay display prioritymethod drawsort "
             "drawpriority shading",
         "material lightmask copytx copyty copytz copyrx copyry copyrz copysx "
         "copysy copysz instance partinstance tdisplay display prioritymethod "
         "drawsort drawpriority shading"},
        {"bone", 54, "15 Transform;10 Bone;6 Capture;3 Shading;20 Misc;",
         "t r lookat lookup pathobj roll pos pathorient up bank xOrd rOrd s "
         "p scale displaylink R length ikdamp xrange xdamp xrolloff yrange "
         "ydamp yrolloff displaycapture crcenter crtopheight crtopcap "
         "crbotheight crbotcap material lightmask shading picking pickscript "
         "tdisplay display prioritymethod drawsort drawpriority instance "
         "partinstance copynet copynode copytx copyty copytz copyrx copyry "
         "copyrz copysx copysy copysz",
         "xOrd rOrd s p scale instance partinstance copytx copyty copytz "
         "copyrx copyry copyrz copysx copysy copysz"},
        {"light", 59, "15 Transform;6 Light;9 Viewing;8 Misc;",
         std::string(xform) +
             " c dimmer conelight coneangle conedelta coneroll projection "
             "orthowidth res resmenu focal aperture near far projmap picking "
             "pickscript tdisplay display prioritymethod drawsort "
             "drawpriority shading instance partinstance clear clearcolor "
             "usebcolor fog fogdensity fognear fogfar fogcolor fogalpha win "
             "winsize winroll moviesrc moviegadget moviefile movieaccess "
             "moviereset movieunits movietime",
         "instance partinstance clear clearcolor usebcolor fog fogdensity "
         "fognear fogfar fogcolor fogalpha win winsize winroll moviesrc "
         "moviegadget moviefile movieaccess moviereset movieunits movietime"},
        {"ambient", 54, "2 Light;52 Misc;",
         "c dimmer picking pickscript tdisplay display prioritymethod "
         "drawpriority drawsort shading instance partinstance projection "
         "orthowidth focal aperture near far clear clearcolor usebcolor fog "
         "fogdensity fognear fogfar fogcolor fogalpha win winsize winroll "
         "moviesrc moviegadget moviefile movieaccess moviereset movieunits "
         "movietime res resmenu " + std::string(xform),
         "instance partinstance projection orthowidth focal aperture near far "
         "clear clearcolor usebcolor fog fogdensity fognear fogfar fogcolor "
         "fogalpha win winsize winroll moviesrc moviegadget moviefile "
         "movieaccess moviereset movieunits movietime res resmenu xOrd rOrd t "
         "r s p scale lookat lookup pathobj roll pos pathorient up bank"},
        {"blend", 40, "13 Parents;15 Transform;12 Misc;",
         "parenttype sequence reset blendw1 blendm1 blendw2 blendm2 blendw3 "
         "blendm3 blendw4 blendm4 noffset axesorient " + std::string(xform) +
             " picking pickscript material lightmask instance partinstance "
             "tdisplay display prioritymethod drawsort drawpriority shading",
         "material lightmask instance partinstance tdisplay display "
         "prioritymethod drawsort drawpriority shading"},
        {"handle", 37, "11 Handle;26 Misc;",
         "target t weight twistonly falloff dorxlimit lrx dorylimit lry "
         "dorzlimit lrz picking pickscript material lightmask instance "
         "partinstance tdisplay display prioritymethod drawsort drawpriority "
         "shading xOrd rOrd r s p scale lookat lookup pathobj roll pos "
         "pathorient up bank",
         "material lightmask instance partinstance tdisplay display "
         "prioritymethod drawsort drawpriority shading xOrd rOrd r s p scale "
         "lookat lookup pathobj roll pos pathorient up bank"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        const PRM_Template *t = OBJgetTemplates(k.type);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0].getType(), 0x409u);
        EXPECT_STREQ(t[0].getToken(), "stdswitcher");
        EXPECT_EQ(count(t), k.count);
        EXPECT_EQ(folders(t), k.folders);
        EXPECT_EQ(tokens(t, false), k.order);
        EXPECT_EQ(tokens(t, true), k.second);
        // Every list holds the 25 common parameters.
        for (const char *common :
             {"xOrd", "bank", "instance", "tdisplay", "shading", "picking",
              "pickscript", "drawpriority"})
            EXPECT_NE(find(t, common), nullptr) << common;
    }
    // The light's folders cover 38 of its 59 templates.
    const PRM_Template *light = OBJgetLightTemplates();
    int covered = 0;
    for (int i = 0; i < light[0].getVectorSize(); i++)
        covered += (int)light[0].getDefault(i)->getFloat();
    EXPECT_EQ(covered, 38);
}

TEST_F(OBJ_TemplatesTest, CodesAndChannelNames)
{
    struct Case {
        const char *token;
        unsigned code;
        int exportLevel;
        const char *channels;
    } cases[] = {
        {"xOrd", 0x1, 2, "xOrd"},
        {"rOrd", 0x1, 4, "rOrd"},
        {"t", 0x212, 0, "tx ty tz"},
        {"scale", 0x212, 0, "scale"},
        {"lookat", 0x3, 7, "lookat"},
        {"roll", 0x1242, 0, "roll"},
        {"pos", 0x202, 0, "pos"},
        {"up", 0x612, 0, "upx upy upz"},
        {"tdisplay", 0x101, 1, "tdisplay"},
        {"display", 0x302, 0, "display"},
        {"pickscript", 0x203, 0, "pickscript"},
        {"copynode", 0x3, 6, "copynode"},
        {"material", 0x3, 7, "material"},
        {"R", 0x212, 0, "Rx Ry Rz"},
        {"xrange", 0x1242, 0, "beginxrange endxrange"},
        {"crtopcap", 0x212, 0, "crtopcapx crtopcapy crtopcapz"},
        {"res", 0x112, 2, "resx resy"},
        {"resmenu", 0x201, 5, "resmenu"},
        {"win", 0x212, 0, "winx winy"},
        {"moviescale", 0x202, 0, "moviescale1 moviescale2"},
        {"clearcolor", 0x232, 16, "clearcolorr clearcolorg clearcolorb"},
        {"fogcolor", 0x202, 0, "fogcolor1 fogcolor2 fogcolor3"},
        {"c", 0x232, 16, "cr cg cb"},
        {"projmap", 0x10203, 0, "projmap"},
        // A string (0x3), not a menu position (0x1): the movie-gadget menu
        // lists the nodes that offer a movie when it is shown, so a stored
        // position would point at another node once one is added or
        // removed; the path names the same node whatever the menu holds.
        {"moviegadget", 0x3, 0, "moviegadget"},
        {"lrx", 0x262, 0, "lrxmin lrxmax"},
        {"blendm1", 0x102, 0, "blendm1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.token);
        int seen = 0;
        // The same parameter has the same code, but for the marker bit, in
        // every array that holds it.
        for (const char *type : kTypes) {
            const PRM_Template *p = find(OBJgetTemplates(type), k.token);
            if (!p)
                continue;
            seen++;
            EXPECT_EQ(p->getType() & ~(unsigned)OBJ_TEMPLATE_ALT_COPY, k.code)
                << type;
            EXPECT_EQ(p->getExtendedType(), k.exportLevel) << type;
            std::string names;
            for (int c = 0; c < p->getVectorSize(); c++) {
                UT_String n;
                p->getComponentToken(n, c);
                names += (c ? " " : "") + std::string(n.buffer());
            }
            EXPECT_EQ(names, k.channels) << type;
        }
        EXPECT_GT(seen, 0);
    }
}

TEST_F(OBJ_TemplatesTest, DefaultsRangesAndMenus)
{
    const PRM_Template *cam = OBJgetCameraTemplates();
    const PRM_Template *light = OBJgetLightTemplates();
    EXPECT_EQ(bits(find(cam, "aperture")->getDefault(0)->getFloat()),
              0x4225AF79u);
    EXPECT_EQ(bits(find(cam, "near")->getDefault(0)->getFloat()), 0x3A83126Fu);
    const PRM_Range *nearRange = find(cam, "near")->getRangePtr();
    EXPECT_EQ(bits(nearRange->getMinValue()), 0x38D1B717u);
    EXPECT_EQ(nearRange->getMinFlags(), 3);
    EXPECT_EQ(nearRange->getMaxFlags(), 1);
    EXPECT_EQ(find(cam, "far")->getRangePtr()->getMinFlags(), 1);
    EXPECT_STREQ(find(cam, "movietime")->getDefault(0)->getString(), "$T");
    EXPECT_EQ(find(cam, "res")->getDefault(0)->getFloat(), 640);
    EXPECT_EQ(find(light, "res")->getDefault(1)->getFloat(), 512);
    EXPECT_EQ(find(cam, "visiblemask")->getChoiceListPtr()->getType(), 0xA);
    EXPECT_EQ(find(cam, "xOrd")->getChoiceListPtr()->getType(), 0x1001);
    EXPECT_STREQ(static_cast<const char *>(find(cam, "lookat")->getSpareData()),
                 "/obj");
    const PRM_Template *geo = OBJgetGeometryTemplates();
    EXPECT_EQ(find(geo, "copytx")->getChoiceListPtr()->getType(), 0x1);
    EXPECT_STREQ(static_cast<const char *>(find(geo, "copynode")->getSpareData()),
                 "/ch");
    // Both copies keep the material and light mask defaults.
    for (const char *type : {"geo", "null"}) {
        SCOPED_TRACE(type);
        const PRM_Template *t = OBJgetTemplates(type);
        EXPECT_STREQ(find(t, "material")->getDefault(0)->getString(), "");
        EXPECT_STREQ(find(t, "lightmask")->getDefault(0)->getString(), "*");
    }
    // The menu of the transform order reads the saved tokens.
    PRM_Name *items = nullptr;
    find(geo, "xOrd")->getChoiceListPtr()->getChoiceNames(items);
    ASSERT_NE(items, nullptr);
    std::string menu;
    for (int i = 0; items[i].getToken(); i++)
        menu += std::string(items[i].getToken()) + " ";
    EXPECT_EQ(menu, "srt str rst rts tsr trs ");
}

TEST_F(OBJ_TemplatesTest, FreshObjectsReadTheirDefaults)
{
    OBJ_Node *cam = make("cam", "cam1");
    OBJ_Node *light = make("light", "light1");
    OBJ_Node *ambient = make("ambient", "ambient1");
    OBJ_Node *geo = make("geo", "geo1");
    UT_String s;
    EXPECT_EQ(cam->evalInt("projection", 0, 0), 0);
    EXPECT_EQ(cam->evalInt("movieunits", 0, 0), 1);
    cam->evalString(s, "lookup", 0, 0);
    EXPECT_STREQ(s.buffer(), "on");
    EXPECT_FLOAT_EQ(cam->evalFloat("s", 1, 0), 1);
    EXPECT_FLOAT_EQ(cam->evalFloat("up", 1, 0), 1);
    EXPECT_FLOAT_EQ(light->evalFloat("c", 0, 0), 0.8f);
    EXPECT_FLOAT_EQ(ambient->evalFloat("c", 0, 0), 0.1f);
    geo->evalString(s, "lightmask", 0, 0);
    EXPECT_STREQ(s.buffer(), "*");

    // Parameters a type does not hold are not found.
    struct Case {
        OBJ_Node *node;
        const char *token;
    } absent[] = {{light, "visiblemask"}, {light, "moviescale"},
                  {ambient, "movietrans"}, {geo, "focal"},
                  {geo, "moviefile"},      {geo, "c"}};
    for (const Case &k : absent) {
        SCOPED_TRACE(k.token);
        EXPECT_EQ(k.node->getParmList()->getParm(k.token), nullptr);
    }
}
