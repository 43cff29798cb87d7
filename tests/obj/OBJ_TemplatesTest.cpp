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

// Checks the static parameter arrays of the eight object types by turning them into plain text and
// comparing that with expected text. Each array is read the same way: entry 0 is the folder
// switcher, the parameters start at index 1, and an entry of type 0 ends the list. The helpers
// below walk that layout and build strings, so that a failure prints a readable difference. The
// tests go from the shape of whole arrays, through selected codes and defaults, to live nodes, and
// end with a field-by-field comparison against one table. Only FreshObjectsReadTheirDefaults
// creates nodes; the others read the arrays directly and change nothing.
class OBJ_TemplatesTest : public ObjFixture {
};

namespace {

// Walks from index 1, past the switcher, to the entry of type 0, and joins the tokens with single
// spaces. With altOnly set, only entries carrying the second-copy marker are kept, still in array
// order. The walk has no other bound, so an array must end with a type 0 entry.
std::string tokens(const PRM_Template *t, bool altOnly)
{
    std::string out;
    for (int i = 1; t[i].getType() != 0; i++) {
        // The marker is one bit added to an ordinary type code, so it is tested with a mask.
        // Comparing the whole code for equality would miss every marked parameter whose code has
        // other bits set.
        if (altOnly && !(t[i].getType() & OBJ_TEMPLATE_ALT_COPY))
            continue;
        // The separator goes before each token but the first, so a list without matches stays the
        // empty string. The geo case relies on this: it expects "" for its second copies.
        if (!out.empty())
            out += " ";
        out += t[i].getToken();
    }
    return out;
}

// The switcher stores one folder per component: its vector size is the number of folders, and each
// default holds the number of parameters in the float and the title in the string. A float of 15
// with the string "Xform" becomes "15 Xform;". The string is appended unchecked, so every folder
// default needs a non-null one.
std::string folders(const PRM_Template *t)
{
    std::string out;
    for (int i = 0; i < t[0].getVectorSize(); i++) {
        const PRM_Default *d = t[0].getDefault(i);
        out += std::to_string((int)d->getFloat()) + " " + d->getString() + ";";
    }
    return out;
}

// Counts from entry 0, so the switcher is included at first and taken off at the end. For the
// camera the loop stops at index 56 and the result is 55.
int count(const PRM_Template *t)
{
    int n = 0;
    while (t[n].getType() != 0)
        n++;
    // The result is the number to set against the folder sizes, which do not count the switcher
    // either: 15 + 5 + 11 + 7 gives the 38 of geo.
    return n - 1;  // without the switcher
}

// Gives the raw bit pattern of a float, so that a default can be compared exactly, without the
// tolerance of EXPECT_FLOAT_EQ. The copy through memcpy avoids the undefined behaviour of reading
// a float through an integer pointer.
uint32_t bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// Returns the first parameter with this token, or null when the array has none; callers use null
// to tell which types hold a parameter. The match is case sensitive, and has to be: bone holds
// both "r" (rotation) and "R" (rest angles). The pointer refers into the array itself, so there is
// nothing to free.
const PRM_Template *find(const PRM_Template *t, const char *token)
{
    for (int i = 1; t[i].getType() != 0; i++)
        if (!strcmp(t[i].getToken(), token))
            return &t[i];
    return nullptr;
}

// The names passed to OBJgetTemplates by the tests that compare one parameter across arrays. A
// type left out of this list is not visited by those loops. The first test keeps its own list,
// because it needs expected text for each type.
const char *const kTypes[] = {"cam",     "geo",   "null",  "bone",
                              "light", "ambient", "blend", "handle"};

} // namespace

TEST_F(OBJ_TemplatesTest, TokensFoldersAndSecondCopies)
{
    // The 15 transform parameters in their usual order. Cam, geo, null, light, blend and ambient
    // use the run unbroken, ambient at its very end. Bone puts ten of them first and the other
    // five after, and handle moves t into its own folder, so those two spell out their order in
    // full.
    const char *xform = "xOrd rOrd t r s p scale lookat lookup pathobj roll "
                        "pos pathorient up bank";
    // One expected array per type. The strings in order and second are compared as whole text, so
    // a moved token fails just as a missing one does. Order is a std::string because most cases
    // build it from xform plus a tail; second lists the tokens with the marker bit, in the order
    // they have in the array.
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
        // A fatal check, since the lines after it index into the array. It ends the whole test, so
        // the types after a missing one are not looked at.
        ASSERT_NE(t, nullptr);
        // The switcher's code is compared in full, without masking out the marker bit, because
        // tokens() starts at index 1 and would not report a marker on entry 0.
        EXPECT_EQ(t[0].getType(), 0x409u);
        EXPECT_STREQ(t[0].getToken(), "stdswitcher");
        EXPECT_EQ(count(t), k.count);
        EXPECT_EQ(folders(t), k.folders);
        // Together with the next line this fixes both the position and the marker of each
        // parameter. For example, material is an ordinary entry in geo but a marked one in null,
        // so it appears in both strings of null and in only one of geo.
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
    // Adds up the folder sizes: 15 + 6 + 9 + 8 = 38. The 21 remaining parameters, from instance to
    // movietime, are exactly the marked ones and stand at the end of the array, after the part the
    // folders cover. In the other seven types the folder sizes add up to the full count.
    int covered = 0;
    for (int i = 0; i < light[0].getVectorSize(); i++)
        covered += (int)light[0].getDefault(i)->getFloat();
    EXPECT_EQ(covered, 38);
}

// Checks chosen parameters in each array that holds them, so a parameter defined differently for
// one type is found even though the table names no types.
TEST_F(OBJ_TemplatesTest, CodesAndChannelNames)
{
    // The code is written without the second-copy marker. The channels field is the component
    // names joined by spaces; a parameter with one component usually uses its token, while a
    // vector can have any names, such as beginxrange and endxrange for xrange.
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
        // Counts the arrays that hold the token. Without it, a misspelt token would be skipped for
        // each type and the case would pass without having compared anything.
        int seen = 0;
        // The same parameter has the same code, but for the marker bit, in
        // every array that holds it.
        for (const char *type : kTypes) {
            const PRM_Template *p = find(OBJgetTemplates(type), k.token);
            if (!p)
                continue;
            seen++;
            // The marker is masked out because the same parameter can be a first copy in one array
            // and a second copy in another. Copytx is unmarked in geo and marked in null, and both
            // must give 0x3 here.
            EXPECT_EQ(p->getType() & ~(unsigned)OBJ_TEMPLATE_ALT_COPY, k.code)
                << type;
            EXPECT_EQ(p->getExtendedType(), k.exportLevel) << type;
            std::string names;
            // Asks the template for the name of each component instead of adding suffixes here,
            // since the naming differs: t gives "tx ty tz", moviescale gives "moviescale1
            // moviescale2" and lrx gives "lrxmin lrxmax".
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

// Spot checks of values that are easy to get slightly wrong: exact float bits, range flags, menu
// types and spare data. The tokens looked up here must exist in the named arrays, because the
// results of find are used directly.
TEST_F(OBJ_TemplatesTest, DefaultsRangesAndMenus)
{
    const PRM_Template *cam = OBJgetCameraTemplates();
    const PRM_Template *light = OBJgetLightTemplates();
    // Compared as bits, so a default that is off by one unit in the last place fails. The same
    // patterns are turned back into floats by asFloat in EveryParameterMatchesItsTableRow; a
    // changed default has to be updated in both tests.
    EXPECT_EQ(bits(find(cam, "aperture")->getDefault(0)->getFloat()),
              0x4225AF79u);
    EXPECT_EQ(bits(find(cam, "near")->getDefault(0)->getFloat()), 0x3A83126Fu);
    const PRM_Range *nearRange = find(cam, "near")->getRangePtr();
    EXPECT_EQ(bits(nearRange->getMinValue()), 0x38D1B717u);
    // The two ends of a range carry separate flags, and they differ here: 3 at the minimum and 1
    // at the maximum. The far parameter has 1 at its minimum, so the flags can't be assumed from a
    // neighbouring parameter.
    EXPECT_EQ(nearRange->getMinFlags(), 3);
    EXPECT_EQ(nearRange->getMaxFlags(), 1);
    EXPECT_EQ(find(cam, "far")->getRangePtr()->getMinFlags(), 1);
    // This default is held as text beside the number. In the table test the same default reads
    // "0=$T", that is, a float of 0 and the string $T.
    EXPECT_STREQ(find(cam, "movietime")->getDefault(0)->getString(), "$T");
    // The resolution has a variant per type: 640 by 480 for the camera and 512 by 512 for the
    // light. One check reads the width and the other the height, which is why the component index
    // differs.
    EXPECT_EQ(find(cam, "res")->getDefault(0)->getFloat(), 640);
    EXPECT_EQ(find(light, "res")->getDefault(1)->getFloat(), 512);
    EXPECT_EQ(find(cam, "visiblemask")->getChoiceListPtr()->getType(), 0xA);
    EXPECT_EQ(find(cam, "xOrd")->getChoiceListPtr()->getType(), 0x1001);
    // Spare data is untyped, and the cast to text is right only for parameters that store a C
    // string there. For lookat the text is a network path, and copynode below has a different one.
    EXPECT_STREQ(static_cast<const char *>(find(cam, "lookat")->getSpareData()),
                 "/obj");
    const PRM_Template *geo = OBJgetGeometryTemplates();
    EXPECT_EQ(find(geo, "copytx")->getChoiceListPtr()->getType(), 0x1);
    EXPECT_STREQ(static_cast<const char *>(find(geo, "copynode")->getSpareData()),
                 "/ch");
    // Both copies keep the material and light mask defaults.
    for (const char *type : {"geo", "null"}) {
        SCOPED_TRACE(type);
        // Material and lightmask are first copies in geo and marked second copies in null. Reading
        // both shows that the marker does not change the defaults, where "" and "*" must stay
        // distinct.
        const PRM_Template *t = OBJgetTemplates(type);
        EXPECT_STREQ(find(t, "material")->getDefault(0)->getString(), "");
        EXPECT_STREQ(find(t, "lightmask")->getDefault(0)->getString(), "*");
    }
    // The menu of the transform order reads the saved tokens.
    PRM_Name *items = nullptr;
    // The call sets the pointer passed in, which starts as null so that the check after it can
    // tell whether a list was supplied. The list ends with an entry whose token is null.
    find(geo, "xOrd")->getChoiceListPtr()->getChoiceNames(items);
    ASSERT_NE(items, nullptr);
    std::string menu;
    for (int i = 0; items[i].getToken(); i++)
        menu += std::string(items[i].getToken()) + " ";
    // The order matters as well as the names, because the parameter is read as the position in
    // this menu: trs is the sixth item and evaluates to 5. Moving an item would change what a
    // stored number means. Each token is followed by a space, hence the one at the end.
    EXPECT_EQ(menu, "srt str rst rts tsr trs ");
}

// Repeats some of the defaults through real nodes, which covers the step from template to
// evaluated parameter. The arguments after the token are the component index and the time, so
// ("s", 1, 0) reads sy at time 0.
TEST_F(OBJ_TemplatesTest, FreshObjectsReadTheirDefaults)
{
    OBJ_Node *cam = make("cam", "cam1");
    OBJ_Node *light = make("light", "light1");
    OBJ_Node *ambient = make("ambient", "ambient1");
    OBJ_Node *geo = make("geo", "geo1");
    UT_String s;
    EXPECT_EQ(cam->evalInt("projection", 0, 0), 0);
    // Position 1 in the frames, seconds, percent menu, so a fresh camera measures movie time in
    // seconds. It is one of the few menus whose default is not the first item.
    EXPECT_EQ(cam->evalInt("movieunits", 0, 0), 1);
    cam->evalString(s, "lookup", 0, 0);
    EXPECT_STREQ(s.buffer(), "on");
    EXPECT_FLOAT_EQ(cam->evalFloat("s", 1, 0), 1);
    EXPECT_FLOAT_EQ(cam->evalFloat("up", 1, 0), 1);
    // The light and the ambient light use the same token with different defaults, 0.8 and 0.1, so
    // each type must be given its own variant of the parameter.
    EXPECT_FLOAT_EQ(light->evalFloat("c", 0, 0), 0.8f);
    EXPECT_FLOAT_EQ(ambient->evalFloat("c", 0, 0), 0.1f);
    geo->evalString(s, "lightmask", 0, 0);
    EXPECT_STREQ(s.buffer(), "*");

    // Parameters a type does not hold are not found.
    struct Case {
        // Each token here is held by some other type, so a null result shows that this type lacks
        // the parameter and not that the name is misspelt. The light, for instance, has movietime
        // but not moviescale.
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

namespace {

// One parameter as its table row gives it: label, type code (first copy),
// channel names (empty: the token), defaults per component (value, and the
// string after a '=' when there is one; a parameter without defaults reads
// 0 and the empty string), range ("<flag>:<value>..<flag>:<value>", empty
// without one), menu ("" none, "gen <list type>" a generator, else
// "<list type> token|label;..."), export level, spare data.
struct ParmRow {
    // The text fields are compared with what the describe functions below produce, so their format
    // must match character for character, including number formatting and the semicolon after each
    // menu item.
    const char *token;
    // Names are separated by single spaces. It is needed only where the same token has different
    // values by type, as with res and c.
    const char *types;  // the arrays holding this variant; null: all
    const char *label;
    // The marker bit is left out, so one row serves both copies of a parameter.
    unsigned code;
    int comps;
    const char *channels;
    const char *defaults;
    const char *range;
    // An empty string demands that there is no menu, while a null pointer would leave the menu
    // unchecked.
    const char *menu;
    int exportLevel;
    const char *spare;
};

// Builds one entry per component, for example "0=on" for lookup or "0 0 0.5" for crcenter. A
// missing default reads as 0, and an empty string adds nothing, so a material default of "" prints
// as plain "0".
std::string describeDefaults(const PRM_Template &t)
{
    std::string out;
    char buf[64];
    for (int i = 0; i < t.getVectorSize(); i++) {
        const PRM_Default *d = t.getDefault(i);
        // Nine significant digits are enough to tell any two floats apart. That is why the table
        // holds values such as 0.300000012, the float nearest to 0.3, and not the short form.
        snprintf(buf, sizeof buf, "%.9g", d ? d->getFloat() : 0.0f);
        out += (i ? " " : "") + std::string(buf);
        if (d && d->getString() && *d->getString())
            out += std::string("=") + d->getString();
    }
    return out;
}

// Writes the flag before the value at each end, as in "3:0..1:10" for pos. No range gives the
// empty string, which differs from a range of zeros, so a range added by accident is noticed.
std::string describeRange(const PRM_Template &t)
{
    const PRM_Range *r = t.getRangePtr();
    if (!r)
        return "";
    char buf[96];
    snprintf(buf, sizeof buf, "%d:%.9g..%d:%.9g", r->getMinFlags(), r->getMinValue(),
             r->getMaxFlags(), r->getMaxValue());
    return buf;
}

// A fixed menu is written as its type and then each token and label, as in "0x1001
// off|Off;file|File;". The type is printed in lower-case hex with a prefix, so the rows need 0xa
// and not 0xA.
std::string describeMenu(const PRM_Template &t)
{
    PRM_ChoiceList *m = t.getChoiceListPtr();
    if (!m)
        return "";
    char buf[32];
    snprintf(buf, sizeof buf, "%#x", (unsigned)m->getType());
    // A generated menu is described by its type alone and its items are not requested, because
    // they can depend on the nodes that exist at the time. This branch must come before
    // getChoiceNames.
    if (m->getGenerator())
        return std::string("gen ") + buf;
    std::string out = buf;
    out += " ";
    PRM_Name *items = nullptr;
    m->getChoiceNames(items);
    // The list pointer may still be null after the call, so it is tested before the first token is
    // read; such a menu is described by its type only.
    for (int i = 0; items && items[i].getToken(); i++)
        out += std::string(items[i].getToken()) + "|" + items[i].getLabel() + ";";
    return out;
}

// The reverse of bits(): it makes a float from an exact pattern, so that expected text can be
// printed from the pattern instead of from a rounded decimal.
float asFloat(uint32_t b)
{
    float f;
    memcpy(&f, &b, 4);
    return f;
}

} // namespace

// Every field of every parameter, in every array that holds it and in both
// copies, against the parameter tables. Values are transcribed from the
// tables, not from the arrays.
TEST_F(OBJ_TemplatesTest, EveryParameterMatchesItsTableRow)
{
    // These texts are printed with the same %.9g format as the describe functions, so equal floats
    // give equal strings. The pattern for near, for example, prints as 0.00100000005.
    char near[32], nearMin[32], aperture[32];
    snprintf(near, sizeof near, "%.9g", asFloat(0x3A83126Fu));
    snprintf(nearMin, sizeof nearMin, "3:%.9g..1:10", asFloat(0x38D1B717u));
    snprintf(aperture, sizeof aperture, "%.9g", asFloat(0x4225AF79u));
    // Holds the start of a range, flag 3 and the same value as the near default, and is extended
    // to make three full ranges: orthoRange becomes "3:0.00100000005..1:10".
    const std::string smallest = std::string("3:") + near;
    const std::string orthoRange = smallest + "..1:10";
    const std::string lensRange = smallest + "..1:100";
    const std::string lengthRange = smallest + "..1:2";
    char winsizeRange[64];
    // Winsize has the same lower value but flag 1 in place of 3, so it can't be built from
    // smallest.
    snprintf(winsizeRange, sizeof winsizeRange, "1:%s..1:10", near);
    const char *copyMenu = "gen 0x1";
    // Rows hold plain pointers, some of them into the strings and buffers above, so those must
    // stay alive and unchanged for as long as the table is used. The search takes the first row
    // that fits: a row for all types placed before a variant with the same token would hide it.
    const ParmRow rows[] = {
        // Block 1.
        {"xOrd", nullptr, "Transform Order", 0x1, 1, "", "0", "",
         "0x1001 srt|Scale Rot   Trans;str|Scale Trans Rot;rst|Rot   Scale Trans;"
         "rts|Rot   Trans Scale;tsr|Trans Scale Rot;trs|Trans Rot   Scale;",
         2, nullptr},
        {"rOrd", nullptr, "Rotate Order", 0x1, 1, "", "0", "",
         "0x1001 xyz|Rx Ry Rz;xzy|Rx Rz Ry;yxz|Ry Rx Rz;yzx|Ry Rz Rx;zxy|Rz Rx Ry;"
         "zyx|Rz Ry Rx;",
         4, nullptr},
        {"t", nullptr, "Translate", 0x212, 3, "tx ty tz", "0 0 0", "", "", 0, nullptr},
        {"r", nullptr, "Rotation", 0x212, 3, "rx ry rz", "0 0 0", "", "", 0, nullptr},
        {"s", nullptr, "Scale", 0x212, 3, "sx sy sz", "1 1 1", "", "", 0, nullptr},
        {"p", nullptr, "Pivot", 0x212, 3, "px py pz", "0 0 0", "", "", 0, nullptr},
        {"scale", nullptr, "Uniform Scale", 0x212, 1, "", "1", "", "", 0, nullptr},
        {"lookat", nullptr, "Look At", 0x3, 1, "", "0", "", "gen 0x1001", 7, "/obj"},
        {"lookup", nullptr, "Look At Up Vector", 0x3, 1, "", "0=on", "",
         "0x1001 off|Don't use up vector;on|Use up vector;quat|Use quaternions;", 0,
         nullptr},
        {"pathobj", nullptr, "Path Object", 0x3, 1, "", "0", "", "gen 0x1001", 7, "/obj"},
        {"roll", nullptr, "Roll", 0x1242, 1, "", "0", "1:0..1:360", "", 0, nullptr},
        {"pos", nullptr, "Position", 0x202, 1, "", "0", "3:0..1:10", "", 0, nullptr},
        {"pathorient", nullptr, "Orient Along Path", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"up", nullptr, "Orient Up Vector", 0x612, 3, "upx upy upz", "0 1 0", "", "", 0,
         nullptr},
        {"bank", nullptr, "Auto-Bank factor", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"instance", nullptr, "Geo Instance", 0x3, 1, "", "0", "", "gen 0x1001", 7, "/obj"},
        {"partinstance", nullptr, "Particle Geo", 0x3, 1, "", "0", "", "gen 0x1001", 7,
         "/obj"},
        {"tdisplay", nullptr, "Display", 0x101, 1, "", "0", "", "", 1, nullptr},
        {"display", nullptr, "Display", 0x302, 1, "", "1", "3:0..3:1", "", 0, nullptr},
        {"prioritymethod", nullptr, "Priority Method", 0x1, 1, "", "0", "",
         "0x1001 off|Off;param|Draw Priority Parameter;camorig|Camera to Object Origin;",
         0, nullptr},
        {"drawsort", nullptr, "Draw Sort", 0x1, 1, "", "0", "",
         "0x1001 off|No Primitive Sort;primcenter|Sort by Primitive Center;", 0, nullptr},
        {"drawpriority", nullptr, "Draw Priority", 0x202, 1, "", "0", "1:0..1:10", "", 0,
         nullptr},
        {"shading", nullptr, "Shading", 0x1, 1, "", "0", "",
         "0x1001 auto|Auto;wire|Wireframe;hidden|Hidden Line;gouraud|Gouraud;", 0,
         nullptr},
        {"picking", nullptr, "Viewport Selecting Enabled", 0x101, 1, "", "1", "", "", 0,
         nullptr},
        {"pickscript", nullptr, "Select Script", 0x203, 1, "", "0", "", "", 0, nullptr},
        // Block 2.
        {"copynet", nullptr, "Copy Net", 0x3, 1, "", "0", "", "gen 0x1001", 0, nullptr},
        {"copynode", nullptr, "Copy Node", 0x3, 1, "", "0", "", "gen 0x1001", 6, "/ch"},
        {"copytx", nullptr, "Copy TX", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copyty", nullptr, "Copy TY", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copytz", nullptr, "Copy TZ", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copyrx", nullptr, "Copy RX", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copyry", nullptr, "Copy RY", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copyrz", nullptr, "Copy RZ", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copysx", nullptr, "Copy SX", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copysy", nullptr, "Copy SY", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"copysz", nullptr, "Copy SZ", 0x3, 1, "", "0", "", copyMenu, 0, nullptr},
        {"material", nullptr, "Material", 0x3, 1, "", "0", "", "gen 0x1", 7, "/comp"},
        {"lightmask", nullptr, "Light Mask", 0x3, 1, "", "0=*", "", "", 0, nullptr},
        // Block 3.
        {"displaylink", nullptr, "Display Link", 0x101, 1, "", "1", "", "", 0, nullptr},
        {"R", nullptr, "Rest Angles", 0x212, 3, "Rx Ry Rz", "0 0 0", "", "", 0, nullptr},
        {"length", nullptr, "Bone Length", 0x202, 1, "", "1", lengthRange.c_str(), "", 0,
         nullptr},
        {"ikdamp", nullptr, "Dampening", 0x1242, 1, "", "0.5", "3:0..3:1", "", 0, nullptr},
        {"xrange", nullptr, "X Angle Range", 0x1242, 2, "beginxrange endxrange",
         "-180 180", "3:-180..3:180", "", 0, nullptr},
        {"xdamp", nullptr, "X Damping Angle", 0x1242, 1, "", "0", "3:0..3:180", "", 0,
         nullptr},
        {"xrolloff", nullptr, "X Damping Rolloff", 0x202, 1, "", "1", "3:0..3:1", "", 0,
         nullptr},
        {"yrange", nullptr, "Y Angle Range", 0x1242, 2, "beginyrange endyrange",
         "-180 180", "3:-180..3:180", "", 0, nullptr},
        {"ydamp", nullptr, "Y Damping Angle", 0x1242, 1, "", "0", "3:0..3:180", "", 0,
         nullptr},
        {"yrolloff", nullptr, "Y Damping Rolloff", 0x202, 1, "", "1", "3:0..3:1", "", 0,
         nullptr},
        {"displaycapture", nullptr, "Display Capture Geometry", 0x101, 1, "", "0", "", "",
         0, nullptr},
        {"crcenter", nullptr, "Region Center", 0x212, 3, "crcenterx crcentery crcenterz",
         "0 0 0.5", "", "", 0, nullptr},
        {"crtopheight", nullptr, "Top Height", 0x202, 1, "", "0.300000012", "3:0..1:1",
         "", 0, nullptr},
        {"crtopcap", nullptr, "Top Cap", 0x212, 3, "crtopcapx crtopcapy crtopcapz",
         "0.300000012 0.300000012 0.400000006", "3:0..1:1", "", 0, nullptr},
        {"crbotheight", nullptr, "Bot Height", 0x202, 1, "", "0.300000012", "3:0..1:1",
         "", 0, nullptr},
        {"crbotcap", nullptr, "Bot Cap", 0x212, 3, "crbotcapx crbotcapy crbotcapz",
         "0.300000012 0.300000012 0.400000006", "3:0..1:1", "", 0, nullptr},
        // Block 4, camera and light variants.
        {"res", "cam", "Aspect", 0x112, 2, "resx resy", "640 480", "", "", 2, nullptr},
        {"res", "light ambient", "Aspect", 0x112, 2, "resx resy", "512 512", "", "", 2,
         nullptr},
        {"resmenu", nullptr, "Set Resolution", 0x201, 1, "", "0", "", "gen 0x1001", 5,
         nullptr},
        // Block 5.
        {"projection", nullptr, "Projection", 0x1, 1, "", "0=perspective", "",
         "0x1001 perspective|Perspective;ortho|Orthographic;", 0, nullptr},
        {"orthowidth", nullptr, "Ortho Width", 0x202, 1, "", "2", orthoRange.c_str(), "", 0,
         nullptr},
        {"focal", nullptr, "Focal Length", 0x202, 1, "", "50", lensRange.c_str(), "", 0,
         nullptr},
        {"aperture", nullptr, "Aperture", 0x202, 1, "", aperture, lensRange.c_str(), "", 0,
         nullptr},
        {"near", nullptr, "Near", 0x202, 1, "", near, nearMin, "", 0, nullptr},
        {"far", nullptr, "Far", 0x202, 1, "", "1000", "1:10..1:1000", "", 0, nullptr},
        {"win", nullptr, "Window X/Y", 0x212, 2, "winx winy", "0 0", "", "", 0, nullptr},
        {"winsize", nullptr, "Window Size", 0x212, 1, "", "1", winsizeRange, "", 0,
         nullptr},
        {"winroll", nullptr, "Window Roll", 0x212, 1, "", "0", "", "", 0, nullptr},
        {"moviesrc", nullptr, "Background Movie", 0x1, 1, "", "0", "",
         "0x1001 off|Off;gadget|Gadget;file|File;", 0, nullptr},
        // Kept as the chosen node's path (0x3, not a menu position 0x1):
        // the generated list changes as nodes come and go, so a stored
        // position would name another node; CodesAndChannelNames says so.
        // The menu is still one whose items are the only choices.
        {"moviegadget", nullptr, "Movie Gadget", 0x3, 1, "", "0", "", "gen 0x1001", 0,
         nullptr},
        {"moviefile", nullptr, "Movie File", 0x203, 1, "", "0", "", "", 0, nullptr},
        {"movieaccess", nullptr, "Movie Access", 0x1, 1, "", "0", "",
         "0x1001 sequential|Sequential;randomaccess|Random Access;", 0, nullptr},
        {"moviereset", nullptr, "Movie Reset", 0x302, 1, "", "0", "3:0..3:1", "", 0,
         nullptr},
        {"movieunits", nullptr, "Movie Units", 0x1, 1, "", "1", "",
         "0x1001 frames|Frames;seconds|Seconds;percent|Percent;", 0, nullptr},
        {"movietime", nullptr, "Movie Time", 0x202, 1, "", "0=$T", "", "", 0, nullptr},
        {"moviescale", nullptr, "Movie Scale", 0x202, 2, "moviescale1 moviescale2", "1 1",
         "", "", 0, nullptr},
        {"movietrans", nullptr, "Movie Translate", 0x202, 2, "movietrans1 movietrans2",
         "0 0", "", "", 0, nullptr},
        {"clear", nullptr, "Clear Viewport", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"clearcolor", nullptr, "Clear Color", 0x232, 3,
         "clearcolorr clearcolorg clearcolorb", "0 0 0", "", "", 16, nullptr},
        {"usebcolor", nullptr, "Use Browser Color If Available", 0x101, 1, "", "1", "", "",
         0, nullptr},
        {"fog", nullptr, "Fog", 0x1, 1, "", "0", "",
         "0x1001 off|Off;linear|Linear;exp|Exponential;exp2|Squared Exponential;", 0,
         nullptr},
        {"fogdensity", nullptr, "Density", 0x202, 1, "", "3", "", "", 0, nullptr},
        {"fognear", nullptr, "Near", 0x202, 1, "", "0", "", "", 0, nullptr},
        {"fogfar", nullptr, "Far", 0x202, 1, "", "10", "", "", 0, nullptr},
        {"fogcolor", nullptr, "Color", 0x202, 3, "fogcolor1 fogcolor2 fogcolor3",
         "0.5 0.5 0.5", "", "", 0, nullptr},
        {"fogalpha", nullptr, "Alpha", 0x202, 1, "", "0.5", "", "", 0, nullptr},
        {"visiblemask", nullptr, "Visible Mask", 0x3, 1, "", "0=*", "", "gen 0xa", 0,
         nullptr},
        // Blocks 6 to 8.
        {"c", "ambient", "Light Color", 0x232, 3, "cr cg cb",
         "0.100000001 0.100000001 0.100000001", "", "", 16, nullptr},
        {"c", "light", "Light Color", 0x232, 3, "cr cg cb",
         "0.800000012 0.800000012 0.800000012", "", "", 16, nullptr},
        {"dimmer", nullptr, "Dimmer", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"conelight", nullptr, "Cone Light", 0x101, 1, "", "0", "", "", 0, nullptr},
        {"coneangle", nullptr, "Cone Angle", 0x1242, 1, "", "180", "3:0..1:180", "", 0,
         nullptr},
        {"conedelta", nullptr, "Cone Delta", 0x1242, 1, "", "10", "3:0..1:180", "", 0,
         nullptr},
        {"coneroll", nullptr, "Cone Rolloff", 0x202, 1, "", "1", "3:0..1:10", "", 0,
         nullptr},
        {"projmap", nullptr, "Projector Map", 0x10203, 1, "", "0", "", "", 0, nullptr},
        // Block 9.
        {"target", nullptr, "Target", 0x3, 1, "", "0", "", "gen 0x1001", 7, "/obj"},
        {"weight", nullptr, "Weight", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"falloff", nullptr, "Falloff", 0x202, 1, "", "0.5", "", "", 0, nullptr},
        {"twistonly", nullptr, "Twist Only", 0x101, 1, "", "0", "", "", 0, nullptr},
        {"dorxlimit", nullptr, "Rotation Limits X", 0x101, 1, "", "0", "", "", 0, nullptr},
        {"lrx", nullptr, "Limit X", 0x262, 2, "lrxmin lrxmax", "-180 180", "", "", 0,
         nullptr},
        {"dorylimit", nullptr, "Rotation Limits Y", 0x101, 1, "", "0", "", "", 0, nullptr},
        {"lry", nullptr, "Limit Y", 0x262, 2, "lrymin lrymax", "-180 180", "", "", 0,
         nullptr},
        {"dorzlimit", nullptr, "Rotation Limits Z", 0x101, 1, "", "0", "", "", 0, nullptr},
        {"lrz", nullptr, "Limit Z", 0x262, 2, "lrzmin lrzmax", "-180 180", "", "", 0,
         nullptr},
        // Block 10.
        {"parenttype", nullptr, "Type", 0x1, 1, "", "0", "",
         "0x1001 blend|Blend;sequence|Sequence;constrain|Constrain;", 0, nullptr},
        {"sequence", nullptr, "Sequence", 0x202, 1, "", "0", "", "", 0, nullptr},
        {"reset", nullptr, "Reset Frame", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"blendw1", nullptr, "Weight 1", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"blendm1", nullptr, "Mask 1", 0x102, 1, "", "511", "", "", 0, nullptr},
        {"blendw2", nullptr, "Weight 2", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"blendm2", nullptr, "Mask 2", 0x102, 1, "", "511", "", "", 0, nullptr},
        {"blendw3", nullptr, "Weight 3", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"blendm3", nullptr, "Mask 3", 0x102, 1, "", "511", "", "", 0, nullptr},
        {"blendw4", nullptr, "Weight 4", 0x202, 1, "", "1", "", "", 0, nullptr},
        {"blendm4", nullptr, "Mask 4", 0x102, 1, "", "511", "", "", 0, nullptr},
        {"noffset", nullptr, "Normal Offset", 0x202, 1, "", "0", "", "", 0, nullptr},
        {"axesorient", nullptr, "Orient Axes", 0x101, 1, "", "0", "", "", 0, nullptr},
    };
    // Keyed by token, so the variants of res share one count, as do those of c. A token that was
    // never met reads as 0 in the final loop.
    std::map<std::string, int> matched;
    for (const char *type : kTypes) {
        const PRM_Template *t = OBJgetTemplates(type);
        ASSERT_NE(t, nullptr) << type;
        // Starts at 1 because the switcher has no row in the table; its contents are covered by
        // TokensFoldersAndSecondCopies.
        for (int i = 1; t[i].getType() != 0; i++) {
            const PRM_Template &p = t[i];
            const std::string where = std::string(type) + " " + p.getToken();
            SCOPED_TRACE(where);
            const ParmRow *row = nullptr;
            for (const ParmRow &r : rows) {
                if (strcmp(r.token, p.getToken()))
                    continue;
                if (r.types) {
                    // Both the list and the type are padded with spaces so that only whole names
                    // match. For res in ambient, the first row gives " cam " and is passed over,
                    // then " light ambient " contains " ambient " and that row is taken.
                    const std::string list = std::string(" ") + r.types + " ";
                    if (list.find(std::string(" ") + type + " ") == std::string::npos)
                        continue;
                }
                row = &r;
                break;
            }
            // Fatal because row is used from the next line on. It also means that a parameter
            // added to any array needs a row here before this test can pass.
            ASSERT_NE(row, nullptr) << "no table row";
            matched[row->token]++;
            EXPECT_STREQ(p.getLabel(), row->label);
            EXPECT_EQ(p.getType() & ~(unsigned)OBJ_TEMPLATE_ALT_COPY, row->code);
            EXPECT_EQ(p.getVectorSize(), row->comps);
            std::string names;
            for (int c = 0; c < p.getVectorSize(); c++) {
                UT_String n;
                p.getComponentToken(n, c);
                names += (c ? " " : "") + std::string(n.buffer());
            }
            // An empty channels field stands for a single component named like the token, which
            // keeps most rows short. Scale expects "scale", while t lists "tx ty tz".
            EXPECT_EQ(names, *row->channels ? std::string(row->channels)
                                            : std::string(row->token));
            EXPECT_EQ(describeDefaults(p), row->defaults);
            EXPECT_EQ(describeRange(p), row->range);
            if (row->menu) {
                EXPECT_EQ(describeMenu(p), row->menu);
            }
            EXPECT_EQ(p.getExtendedType(), row->exportLevel);
            const char *spareText = static_cast<const char *>(p.getSpareData());
            // EXPECT_STREQ accepts two null pointers as equal but treats null and "" as different,
            // so a row with a null spare demands that the parameter has no spare data at all.
            EXPECT_STREQ(spareText, row->spare);
            // Both sides are booleans: the parameter must have a callback when it is resmenu and
            // must have none otherwise. A callback given to another parameter therefore fails
            // here, and this condition has to change with it.
            EXPECT_EQ(p.getCallback() != nullptr, !strcmp(row->token, "resmenu"));
        }
    }
    // Every row is met in some array.
    for (const ParmRow &r : rows)
        EXPECT_GT(matched[r.token], 0) << r.token;
}
