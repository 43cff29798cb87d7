/*
 * Builds the parameter template arrays of the eight object types. The names, defaults, menus and
 * ranges are file-level objects that the templates point to; blocks() holds one template per key,
 * blockTemplate() fetches it by key, and compose() strings the fetched templates into an array of
 * folders. Each public getter composes its array on the first call and returns the same pointer
 * from then on, so all nodes of a type share it. The order of keys in a getter fixes the order of
 * parameters, while the order inside blocks() has no effect on it.
 */
#include "obj/OBJ_Templates.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Menus.h"
#include "op/OP_NodeMenus.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_StandardMenus.h"
#include "prm/PRM_Template.h"

namespace {

// Range ends: r is an enforced end, u a slider end only.
const int R = PRM_RANGE_UI | PRM_RANGE_RESTRICTED;
// Ranges below mix the two kinds per end: (R, 0.001, U, 2) enforces the low end and leaves the
// high end open to typed values such as 5.
const int U = PRM_RANGE_UI;

// The spare data argument is an untyped, non-const pointer, so the cast only makes a literal fit.
// The text is still a literal and must not be written through that pointer.
void *spare(const char *text) { return const_cast<char *>(text); }

// --- Names, defaults, ranges and menus (built in this order, before the
// blocks that point to them).

// Block 1: common object parameters.
PRM_Name scaleName("scale", "Uniform Scale");
// Tokens such as "lookat" are what the object code and the index slots look parameters up by, so
// renaming one cuts that link; the second text is only the label.
PRM_Name lookatName("lookat", "Look At");
PRM_Name lookupName("lookup", "Look At Up Vector");
PRM_Name pathobjName("pathobj", "Path Object");
PRM_Name rollName("roll", "Roll");
PRM_Name posName("pos", "Position");
PRM_Name pathorientName("pathorient", "Orient Along Path");
PRM_Name upName("up", "Orient Up Vector");
PRM_Name bankName("bank", "Auto-Bank factor");
PRM_Name instanceName("instance", "Geo Instance");
PRM_Name partinstanceName("partinstance", "Particle Geo");
// Two parameters carry the label "Display". "tdisplay" is the toggle that turns the display test
// on, and "display" is the value it tests: with the toggle on, a value of 0 or less hides the
// object; with the toggle off, the value is not considered.
PRM_Name tdisplayName("tdisplay", "Display");
PRM_Name displayName("display", "Display");
PRM_Name prioritymethodName("prioritymethod", "Priority Method");
PRM_Name drawsortName("drawsort", "Draw Sort");
PRM_Name drawpriorityName("drawpriority", "Draw Priority");
PRM_Name shadingName("shading", "Shading");
PRM_Name pickingName("picking", "Viewport Selecting Enabled");
PRM_Name pickscriptName("pickscript", "Select Script");

// Item arrays are passed to their choice list as a bare pointer without a length, so each one
// closes with an empty PRM_Name as its end mark. A new item goes before that mark.
PRM_Name lookupItems[] = {PRM_Name("off", "Don't use up vector"),
                          PRM_Name("on", "Use up vector"),
                          PRM_Name("quat", "Use quaternions"), PRM_Name()};
PRM_Name prioritymethodItems[] = {
    PRM_Name("off", "Off"), PRM_Name("param", "Draw Priority Parameter"),
    PRM_Name("camorig", "Camera to Object Origin"), PRM_Name()};
PRM_Name drawsortItems[] = {PRM_Name("off", "No Primitive Sort"),
                            PRM_Name("primcenter", "Sort by Primitive Center"),
                            PRM_Name()};
PRM_Name shadingItems[] = {PRM_Name("auto", "Auto"),
                           PRM_Name("wire", "Wireframe"),
                           PRM_Name("hidden", "Hidden Line"),
                           PRM_Name("gouraud", "Gouraud"), PRM_Name()};

// These lists point into the item arrays above rather than listing the choices again, so an array
// has to outlive its list; both are file-level objects here.
PRM_ChoiceList lookupMenu(PRM_CHOICELIST_SINGLE, lookupItems);
PRM_ChoiceList prioritymethodMenu(PRM_CHOICELIST_SINGLE, prioritymethodItems);
PRM_ChoiceList drawsortMenu(PRM_CHOICELIST_SINGLE, drawsortItems);
PRM_ChoiceList shadingMenu(PRM_CHOICELIST_SINGLE, shadingItems);
// Filled by a function instead of an item array, because the objects on offer depend on the scene.
// It serves "lookat", "pathobj" and the handle's "target", so a change to it reaches all three.
PRM_ChoiceList objectPathMenu(PRM_CHOICELIST_SINGLE, OBJobjectPathMenu);
// Shared by "instance" and "partinstance".
PRM_ChoiceList instanceMenu(PRM_CHOICELIST_SINGLE, OBJinstanceMenu);

// A default with text, for a parameter whose value is a string. "lookup" stores the token of its
// choice, so the text has to match a token in lookupItems; here it selects "Use up vector".
PRM_Default onDefault(0, "on");
PRM_Default emptyDefault(0, "");
// Starting text of "lightmask" and of the camera's "visiblemask".
PRM_Default starDefault(0, "*");

// Both ends are slider ends only, so a priority of -3 or 50 can still be typed in.
PRM_Range priorityRange(U, 0, U, 10);

// Block 2: copies and material.
PRM_Name copynetName("copynet", "Copy Net");
PRM_Name copynodeName("copynode", "Copy Node");
// The nine channel parameters from "copytx" to "copysz" are strings, although their labels read
// like transform values, and they share one menu.
PRM_Name copytxName("copytx", "Copy TX");
PRM_Name copytyName("copyty", "Copy TY");
PRM_Name copytzName("copytz", "Copy TZ");
PRM_Name copyrxName("copyrx", "Copy RX");
PRM_Name copyryName("copyry", "Copy RY");
PRM_Name copyrzName("copyrz", "Copy RZ");
PRM_Name copysxName("copysx", "Copy SX");
PRM_Name copysyName("copysy", "Copy SY");
PRM_Name copyszName("copysz", "Copy SZ");
PRM_Name materialName("material", "Material");
PRM_Name lightmaskName("lightmask", "Light Mask");

PRM_ChoiceList copynetMenu(PRM_CHOICELIST_SINGLE, OBJcopyNetMenu);
PRM_ChoiceList copynodeMenu(PRM_CHOICELIST_SINGLE, OBJcopyNodeMenu);
PRM_ChoiceList copyChannelMenu(PRM_CHOICELIST_REPLACE, OBJcopyChannelMenu);
PRM_ChoiceList materialMenu(PRM_CHOICELIST_REPLACE, OBJmaterialMenu);

// Block 3: bone.
PRM_Name displaylinkName("displaylink", "Display Link");
// Differs from the rotation "r" only in case. Bones carry both, and the key search compares case,
// so the two must not be folded together.
PRM_Name restName("R", "Rest Angles");
PRM_Name lengthName("length", "Bone Length");
PRM_Name ikdampName("ikdamp", "Dampening");
PRM_Name xrangeName("xrange", "X Angle Range");
PRM_Name xdampName("xdamp", "X Damping Angle");
PRM_Name xrolloffName("xrolloff", "X Damping Rolloff");
PRM_Name yrangeName("yrange", "Y Angle Range");
PRM_Name ydampName("ydamp", "Y Damping Angle");
PRM_Name yrolloffName("yrolloff", "Y Damping Rolloff");
PRM_Name displaycaptureName("displaycapture", "Display Capture Geometry");
PRM_Name crcenterName("crcenter", "Region Center");
PRM_Name crtopheightName("crtopheight", "Top Height");
PRM_Name crtopcapName("crtopcap", "Top Cap");
PRM_Name crbotheightName("crbotheight", "Bot Height");
PRM_Name crbotcapName("crbotcap", "Bot Cap");

// Two entries for parameters of size two: the first is the low limit, the second the high one. The
// bone's "xrange" and "yrange" and the handle's "lrx", "lry" and "lrz" all start from it, so an
// edit here moves the limits of both types.
PRM_Default angleRangeDefaults[] = {PRM_Default(-180), PRM_Default(180)};
PRM_Default crcenterDefaults[] = {PRM_Default(0), PRM_Default(0),
                                  PRM_Default(0.5f)};
// One default for both cap heights, as capDefaults below is one default for both caps, so the top
// and bottom of the capture region start out alike.
PRM_Default capHeightDefault(0.3f);
PRM_Default capDefaults[] = {PRM_Default(0.3f), PRM_Default(0.3f),
                             PRM_Default(0.4f)};
// The enforced low end keeps a bone's length above zero. The high end only scales the slider, so a
// length of 5 is accepted.
PRM_Range lengthRange(R, 0.001f, U, 2);
// Enforced at both ends, unlike the other ranges defined here: a typed 200 is outside what the
// parameter takes.
PRM_Range angleRange(R, -180, R, 180);

// Block 4: resolution.
PRM_Name resName("res", "Aspect");
PRM_Name resmenuName("resmenu", "Set Resolution");
// Camera and light share the parameter "res" but start from different sizes, 640 by 480 and 512 by
// 512. That is why the table below has the two keys "res:cam" and "res:light".
PRM_Default cameraResDefaults[] = {PRM_Default(640), PRM_Default(480)};
PRM_Default lightResDefaults[] = {PRM_Default(512), PRM_Default(512)};
PRM_ChoiceList resolutionMenu(PRM_CHOICELIST_SINGLE,
                              PRMresolutionMenuGenerator);

// Block 5: camera.
PRM_Name projectionName("projection", "Projection");
PRM_Name orthowidthName("orthowidth", "Ortho Width");
PRM_Name focalName("focal", "Focal Length");
PRM_Name apertureName("aperture", "Aperture");
PRM_Name nearName("near", "Near");
PRM_Name farName("far", "Far");
PRM_Name winName("win", "Window X/Y");
PRM_Name winsizeName("winsize", "Window Size");
PRM_Name winrollName("winroll", "Window Roll");
PRM_Name moviesrcName("moviesrc", "Background Movie");
PRM_Name moviegadgetName("moviegadget", "Movie Gadget");
PRM_Name moviefileName("moviefile", "Movie File");
PRM_Name movieaccessName("movieaccess", "Movie Access");
PRM_Name movieresetName("moviereset", "Movie Reset");
PRM_Name movieunitsName("movieunits", "Movie Units");
PRM_Name movietimeName("movietime", "Movie Time");
PRM_Name moviescaleName("moviescale", "Movie Scale");
PRM_Name movietransName("movietrans", "Movie Translate");
PRM_Name clearName("clear", "Clear Viewport");
PRM_Name clearcolorName("clearcolor", "Clear Color");
PRM_Name usebcolorName("usebcolor", "Use Browser Color If Available");
PRM_Name fogName("fog", "Fog");
PRM_Name fogdensityName("fogdensity", "Density");
// The fog distances reuse the labels "Near" and "Far" of the clipping planes; only the tokens
// "fognear" and "fogfar" tell them apart.
PRM_Name fognearName("fognear", "Near");
PRM_Name fogfarName("fogfar", "Far");
PRM_Name fogcolorName("fogcolor", "Color");
PRM_Name fogalphaName("fogalpha", "Alpha");
PRM_Name visiblemaskName("visiblemask", "Visible Mask");

PRM_Name projectionItems[] = {PRM_Name("perspective", "Perspective"),
                              PRM_Name("ortho", "Orthographic"), PRM_Name()};
PRM_Name moviesrcItems[] = {PRM_Name("off", "Off"), PRM_Name("gadget", "Gadget"),
                            PRM_Name("file", "File"), PRM_Name()};
PRM_Name movieaccessItems[] = {PRM_Name("sequential", "Sequential"),
                               PRM_Name("randomaccess", "Random Access"),
                               PRM_Name()};
PRM_Name movieunitsItems[] = {PRM_Name("frames", "Frames"),
                              PRM_Name("seconds", "Seconds"),
                              PRM_Name("percent", "Percent"), PRM_Name()};
PRM_Name fogItems[] = {PRM_Name("off", "Off"), PRM_Name("linear", "Linear"),
                       PRM_Name("exp", "Exponential"),
                       PRM_Name("exp2", "Squared Exponential"), PRM_Name()};
PRM_ChoiceList projectionMenu(PRM_CHOICELIST_SINGLE, projectionItems);
PRM_ChoiceList moviesrcMenu(PRM_CHOICELIST_SINGLE, moviesrcItems);
// The nodes that offer a movie; the parameter holds the chosen node's path.
void movieGadgetMenu(void *, PRM_Name *items, int max, int, int)
{
    // Only the item buffer and its limit matter to the list; the other arguments are there to fit
    // the menu function's signature.
    OPbuildReferenceMenu(items, max);
}
// Backed by a function, not an item array, so the list can follow the nodes present when the menu
// is opened.
PRM_ChoiceList moviegadgetMenu(PRM_CHOICELIST_SINGLE, movieGadgetMenu);
PRM_ChoiceList movieaccessMenu(PRM_CHOICELIST_SINGLE, movieaccessItems);
PRM_ChoiceList movieunitsMenu(PRM_CHOICELIST_SINGLE, movieunitsItems);
PRM_ChoiceList fogMenu(PRM_CHOICELIST_SINGLE, fogItems);
PRM_ChoiceList visiblemaskMenu(PRM_CHOICELIST_WILD, OBJvisibleMaskMenu);

// Names the choice by its token. The text has to stay equal to a token in projectionItems.
PRM_Default perspectiveDefault(0, "perspective");
PRM_Default focalDefault(50);
// With the focal default of 50, half of this value over the focal length is 0.4142136, the tangent
// of 22.5 degrees. Measured in equal units the default view therefore spans 45 degrees, and
// changing one of the two defaults alone changes that angle.
PRM_Default apertureDefault(41.42136f);
PRM_Default farDefault(1000);
// The default is given as text to evaluate rather than as a fixed number, so it can give a
// different movie time as the scene's time moves.
PRM_Default timeDefault(0, "$T");
PRM_Default fogcolorDefaults[] = {PRM_Default(0.5f), PRM_Default(0.5f),
                                  PRM_Default(0.5f)};
PRM_Range orthowidthRange(R, 0.001f, U, 10);
// Used by "focal" and by "aperture" alike. The enforced low end keeps both above zero, so a ratio
// of the two never has a zero divisor.
PRM_Range focalRange(R, 0.001f, U, 100);
PRM_Range nearRange(R, 0.0001f, U, 10);
// Both ends only shape the slider: a far distance of 5 or of 20000 can be typed, while the near
// distance above has an enforced minimum.
PRM_Range farRange(U, 10, U, 1000);
PRM_Range winsizeRange(U, 0.001f, U, 10);

// Block 6: light colour.
PRM_Name cName("c", "Light Color");
// Applies to the key "c:light". The ambient light has the same parameter "c" under "c:ambient",
// with a darker shared default.
PRM_Default lightColorDefaults[] = {PRM_Default(0.8f), PRM_Default(0.8f),
                                    PRM_Default(0.8f)};

// Block 7: dimmer.
PRM_Name dimmerName("dimmer", "Dimmer");

// Block 8: cone.
PRM_Name conelightName("conelight", "Cone Light");
PRM_Name coneangleName("coneangle", "Cone Angle");
PRM_Name conedeltaName("conedelta", "Cone Delta");
PRM_Name conerollName("coneroll", "Cone Rolloff");
PRM_Name projmapName("projmap", "Projector Map");
// Used by "coneangle" and "conedelta"; zero is enforced as the low end, 180 is just where the
// slider stops.
PRM_Range coneRange(R, 0, U, 180);

// Block 9: handle.
PRM_Name targetName("target", "Target");
PRM_Name weightName("weight", "Weight");
PRM_Name falloffName("falloff", "Falloff");
PRM_Name twistonlyName("twistonly", "Twist Only");
PRM_Name dorxlimitName("dorxlimit", "Rotation Limits X");
PRM_Name lrxName("lrx", "Limit X");
PRM_Name dorylimitName("dorylimit", "Rotation Limits Y");
PRM_Name lryName("lry", "Limit Y");
PRM_Name dorzlimitName("dorzlimit", "Rotation Limits Z");
PRM_Name lrzName("lrz", "Limit Z");

// Block 10: blend parents.
PRM_Name parenttypeName("parenttype", "Type");
// This token names a parameter, while the same word in parenttypeItems below names a choice of
// "parenttype". They are looked up in different places, so they do not clash.
PRM_Name sequenceName("sequence", "Sequence");
PRM_Name resetName("reset", "Reset Frame");
PRM_Name blendw1Name("blendw1", "Weight 1");
PRM_Name blendm1Name("blendm1", "Mask 1");
PRM_Name blendw2Name("blendw2", "Weight 2");
PRM_Name blendm2Name("blendm2", "Mask 2");
PRM_Name blendw3Name("blendw3", "Weight 3");
PRM_Name blendm3Name("blendm3", "Mask 3");
PRM_Name blendw4Name("blendw4", "Weight 4");
PRM_Name blendm4Name("blendm4", "Mask 4");
PRM_Name noffsetName("noffset", "Normal Offset");
PRM_Name axesorientName("axesorient", "Orient Axes");
PRM_Name parenttypeItems[] = {PRM_Name("blend", "Blend"),
                              PRM_Name("sequence", "Sequence"),
                              PRM_Name("constrain", "Constrain"), PRM_Name()};
PRM_ChoiceList parenttypeMenu(PRM_CHOICELIST_SINGLE, parenttypeItems);
// The four masks "blendm1" to "blendm4" start from this one object, so an edit changes the default
// of all of them.
PRM_Default maskDefault(511);

// --- The blocks: every template in its plain form, under a key (the token,
// or the token and the variant for the parameters that exist in two
// variants).
struct Entry {
    // Must be unique in the table, since the search stops at the first match and a second entry
    // with the same key would never be reached. A variant such as "res:cam" exists only in the
    // key: the parameter's own token comes from its PRM_Name and stays "res".
    const char *key;
    // Held without the second-copy bit; blockTemplate() adds that bit on request, so the table
    // needs no separate entries for the second copies.
    PRM_Template tmpl;
};

// Lets a table entry end at its last argument that matters, with null for the rest. An entry that
// needs only a late argument, such as the spare data of "lookat", has to write out the nulls
// before it.
PRM_Template T(unsigned type, int exportLevel, int size, PRM_Name *name,
               PRM_Default *defaults = nullptr, PRM_ChoiceList *menu = nullptr,
               PRM_Range *range = nullptr, PRM_Callback callback = nullptr,
               void *spareData = nullptr)
{
    return PRM_Template(type, exportLevel, size, name, defaults, menu, range,
                        callback, spareData);
}

// The table of all keys, built on the first call and only read afterwards. For the defaults arrays
// defined in this file, the number of entries equals the size given in the template: two for
// "xrange", three for "crcenter". Raising a size therefore means extending its array too.
const std::vector<Entry> &blocks()
{
    // A local static is built when first asked for, not at program start. The braced entries are
    // copied into the vector, so PRM_Template has to stay copyable; the names, menus and ranges
    // behind the copies are still the shared file-level objects.
    static const std::vector<Entry> all = {
        // Block 1.
        {"xOrd", T(PRM_WORD_MENU, 2, 1, &PRMxOrdName, nullptr, &PRMtransformOrderMenu)},
        {"rOrd", T(PRM_WORD_MENU, 4, 1, &PRMrOrdName, nullptr, &PRMrotateOrderMenu)},
        {"t", T(PRM_WORD_XYZ, 0, 3, &PRMtTranslateName)},
        {"r", T(PRM_WORD_XYZ, 0, 3, &PRMrName)},
        {"s", T(PRM_WORD_XYZ, 0, 3, &PRMsName, PRMoneDefaults)},
        {"p", T(PRM_WORD_XYZ, 0, 3, &PRMpName)},
        {"scale", T(PRM_WORD_XYZ, 0, 1, &scaleName, PRMoneDefaults)},
        {"lookat", T(PRM_WORD_STRING, 7, 1, &lookatName, nullptr,
                     &objectPathMenu, nullptr, nullptr, spare("/obj"))},
        {"lookup",
         T(PRM_WORD_STRING, 0, 1, &lookupName, &onDefault, &lookupMenu)},
        {"pathobj", T(PRM_WORD_STRING, 7, 1, &pathobjName, &emptyDefault,
                      &objectPathMenu, nullptr, nullptr, spare("/obj"))},
        {"roll",
         T(PRM_WORD_ANGLE, 0, 1, &rollName, nullptr, nullptr, &PRMrange1)},
        {"pos", T(PRM_WORD_FLOAT, 0, 1, &posName, nullptr, nullptr, &PRMrange13)},
        {"pathorient", T(PRM_WORD_FLOAT, 0, 1, &pathorientName, PRMoneDefaults)},
        {"up", T(PRM_WORD_DIRECTION, 0, 3, &upName, PRMyAxisDefaults)},
        {"bank", T(PRM_WORD_FLOAT, 0, 1, &bankName, PRMoneDefaults)},
        {"instance", T(PRM_WORD_STRING, 7, 1, &instanceName, &emptyDefault,
                       &instanceMenu, nullptr, nullptr, spare("/obj"))},
        {"partinstance",
         T(PRM_WORD_STRING, 7, 1, &partinstanceName, &emptyDefault,
           &instanceMenu, nullptr, nullptr, spare("/obj"))},
        {"tdisplay", T(PRM_WORD_TOGGLE, 1, 1, &tdisplayName)},
        {"display",
         T(PRM_WORD_INT, 0, 1, &displayName, PRMoneDefaults, nullptr, &PRMrange23)},
        {"prioritymethod", T(PRM_WORD_MENU, 0, 1, &prioritymethodName, nullptr,
                             &prioritymethodMenu)},
        {"drawsort",
         T(PRM_WORD_MENU, 0, 1, &drawsortName, nullptr, &drawsortMenu)},
        {"drawpriority", T(PRM_WORD_FLOAT, 0, 1, &drawpriorityName, nullptr,
                           nullptr, &priorityRange)},
        {"shading",
         T(PRM_WORD_MENU, 0, 1, &shadingName, nullptr, &shadingMenu)},
        {"picking", T(PRM_WORD_TOGGLE, 0, 1, &pickingName, PRMoneDefaults)},
        {"pickscript", T(PRM_WORD_FILE, 0, 1, &pickscriptName)},
        // Block 2.
        {"copynet",
         T(PRM_WORD_STRING, 0, 1, &copynetName, nullptr, &copynetMenu)},
        {"copynode", T(PRM_WORD_STRING, 6, 1, &copynodeName, nullptr,
                       &copynodeMenu, nullptr, nullptr, spare("/ch"))},
        {"copytx",
         T(PRM_WORD_STRING, 0, 1, &copytxName, nullptr, &copyChannelMenu)},
        {"copyty",
         T(PRM_WORD_STRING, 0, 1, &copytyName, nullptr, &copyChannelMenu)},
        {"copytz",
         T(PRM_WORD_STRING, 0, 1, &copytzName, nullptr, &copyChannelMenu)},
        {"copyrx",
         T(PRM_WORD_STRING, 0, 1, &copyrxName, nullptr, &copyChannelMenu)},
        {"copyry",
         T(PRM_WORD_STRING, 0, 1, &copyryName, nullptr, &copyChannelMenu)},
        {"copyrz",
         T(PRM_WORD_STRING, 0, 1, &copyrzName, nullptr, &copyChannelMenu)},
        {"copysx",
         T(PRM_WORD_STRING, 0, 1, &copysxName, nullptr, &copyChannelMenu)},
        {"copysy",
         T(PRM_WORD_STRING, 0, 1, &copysyName, nullptr, &copyChannelMenu)},
        {"copysz",
         T(PRM_WORD_STRING, 0, 1, &copyszName, nullptr, &copyChannelMenu)},
        {"material", T(PRM_WORD_STRING, 7, 1, &materialName, &emptyDefault,
                       &materialMenu, nullptr, nullptr, spare("/comp"))},
        {"lightmask", T(PRM_WORD_STRING, 0, 1, &lightmaskName, &starDefault)},
        // Block 3.
        {"displaylink",
         T(PRM_WORD_TOGGLE, 0, 1, &displaylinkName, PRMoneDefaults)},
        {"R", T(PRM_WORD_XYZ, 0, 3, &restName)},
        {"length", T(PRM_WORD_FLOAT, 0, 1, &lengthName, PRMoneDefaults, nullptr,
                     &lengthRange)},
        {"ikdamp", T(PRM_WORD_ANGLE, 0, 1, &ikdampName, PRMhalfDefaults, nullptr,
                     &PRMrange23)},
        {"xrange", T(PRM_WORD_ANGLE, 0, 2, &xrangeName, angleRangeDefaults,
                     nullptr, &angleRange)},
        {"xdamp", T(PRM_WORD_ANGLE, 0, 1, &xdampName, nullptr, nullptr,
                    &PRMrange2)},
        {"xrolloff", T(PRM_WORD_FLOAT, 0, 1, &xrolloffName, PRMoneDefaults,
                       nullptr, &PRMrange23)},
        {"yrange", T(PRM_WORD_ANGLE, 0, 2, &yrangeName, angleRangeDefaults,
                     nullptr, &angleRange)},
        {"ydamp", T(PRM_WORD_ANGLE, 0, 1, &ydampName, nullptr, nullptr,
                    &PRMrange2)},
        {"yrolloff", T(PRM_WORD_FLOAT, 0, 1, &yrolloffName, PRMoneDefaults,
                       nullptr, &PRMrange23)},
        {"displaycapture", T(PRM_WORD_TOGGLE, 0, 1, &displaycaptureName)},
        {"crcenter", T(PRM_WORD_XYZ, 0, 3, &crcenterName, crcenterDefaults)},
        {"crtopheight", T(PRM_WORD_FLOAT, 0, 1, &crtopheightName,
                          &capHeightDefault, nullptr, &PRMrange28)},
        {"crtopcap",
         T(PRM_WORD_XYZ, 0, 3, &crtopcapName, capDefaults, nullptr, &PRMrange28)},
        {"crbotheight", T(PRM_WORD_FLOAT, 0, 1, &crbotheightName,
                          &capHeightDefault, nullptr, &PRMrange28)},
        {"crbotcap",
         T(PRM_WORD_XYZ, 0, 3, &crbotcapName, capDefaults, nullptr, &PRMrange28)},
        // Block 4, camera and light variants.
        {"res:cam",
         T(PRM_WORD_XYZ_INT_UNLINKED, 2, 2, &resName, cameraResDefaults)},
        {"resmenu:cam", T(PRM_WORD_BUTTON, 5, 1, &resmenuName, nullptr,
                          &resolutionMenu, nullptr, OBJsetResolution)},
        {"res:light",
         T(PRM_WORD_XYZ_INT_UNLINKED, 2, 2, &resName, lightResDefaults)},
        {"resmenu:light", T(PRM_WORD_BUTTON, 5, 1, &resmenuName, nullptr,
                            &resolutionMenu, nullptr, OBJsetResolution)},
        // Block 5.
        {"projection", T(PRM_WORD_MENU, 0, 1, &projectionName,
                         &perspectiveDefault, &projectionMenu)},
        {"orthowidth", T(PRM_WORD_FLOAT, 0, 1, &orthowidthName, PRMtwoDefaults,
                         nullptr, &orthowidthRange)},
        {"focal", T(PRM_WORD_FLOAT, 0, 1, &focalName, &focalDefault, nullptr,
                    &focalRange)},
        {"aperture", T(PRM_WORD_FLOAT, 0, 1, &apertureName, &apertureDefault,
                       nullptr, &focalRange)},
        {"near",
         T(PRM_WORD_FLOAT, 0, 1, &nearName, PRMthousandthDefaults, nullptr, &nearRange)},
        {"far",
         T(PRM_WORD_FLOAT, 0, 1, &farName, &farDefault, nullptr, &farRange)},
        {"win", T(PRM_WORD_XYZ, 0, 2, &winName)},
        {"winsize", T(PRM_WORD_XYZ, 0, 1, &winsizeName, PRMoneDefaults, nullptr,
                      &winsizeRange)},
        {"winroll", T(PRM_WORD_XYZ, 0, 1, &winrollName)},
        {"moviesrc",
         T(PRM_WORD_MENU, 0, 1, &moviesrcName, nullptr, &moviesrcMenu)},
        // The chosen node is kept as its path, not as a menu position: the
        // menu lists whatever nodes offer a movie at the time it is shown,
        // so a stored position would name another node (or none) once the
        // network gains or loses one, and the camera reads the path.
        {"moviegadget",
         T(PRM_WORD_STRING, 0, 1, &moviegadgetName, nullptr,
           &moviegadgetMenu)},
        {"moviefile", T(PRM_WORD_FILE, 0, 1, &moviefileName)},
        {"movieaccess",
         T(PRM_WORD_MENU, 0, 1, &movieaccessName, nullptr, &movieaccessMenu)},
        {"moviereset",
         T(PRM_WORD_INT, 0, 1, &movieresetName, nullptr, nullptr, &PRMrange23)},
        {"movieunits",
         T(PRM_WORD_MENU, 0, 1, &movieunitsName, PRMoneDefaults, &movieunitsMenu)},
        {"movietime", T(PRM_WORD_FLOAT, 0, 1, &movietimeName, &timeDefault)},
        {"moviescale", T(PRM_WORD_FLOAT, 0, 2, &moviescaleName, PRMoneDefaults)},
        {"movietrans", T(PRM_WORD_FLOAT, 0, 2, &movietransName, PRMzeroDefaults)},
        {"clear", T(PRM_WORD_FLOAT, 0, 1, &clearName, PRMoneDefaults)},
        {"clearcolor", T(PRM_WORD_RGB, 16, 3, &clearcolorName, PRMzeroDefaults)},
        {"usebcolor", T(PRM_WORD_TOGGLE, 0, 1, &usebcolorName, PRMoneDefaults)},
        {"fog", T(PRM_WORD_MENU, 0, 1, &fogName, PRMzeroDefaults, &fogMenu)},
        {"fogdensity", T(PRM_WORD_FLOAT, 0, 1, &fogdensityName, PRMthreeDefaults)},
        {"fognear", T(PRM_WORD_FLOAT, 0, 1, &fognearName, PRMzeroDefaults)},
        {"fogfar", T(PRM_WORD_FLOAT, 0, 1, &fogfarName, PRMtenDefaults)},
        {"fogcolor", T(PRM_WORD_FLOAT, 0, 3, &fogcolorName, fogcolorDefaults)},
        {"fogalpha", T(PRM_WORD_FLOAT, 0, 1, &fogalphaName, PRMhalfDefaults)},
        {"visiblemask", T(PRM_WORD_STRING, 0, 1, &visiblemaskName, &starDefault,
                          &visiblemaskMenu)},
        // Block 6, ambient and light variants.
        {"c:ambient", T(PRM_WORD_RGB, 16, 3, &cName, PRMpointOneDefaults)},
        {"c:light", T(PRM_WORD_RGB, 16, 3, &cName, lightColorDefaults)},
        // Block 7.
        {"dimmer", T(PRM_WORD_FLOAT, 0, 1, &dimmerName, PRMoneDefaults)},
        // Block 8.
        {"conelight", T(PRM_WORD_TOGGLE, 0, 1, &conelightName)},
        {"coneangle", T(PRM_WORD_ANGLE, 0, 1, &coneangleName, PRMhalfTurnDefaults,
                        nullptr, &coneRange)},
        {"conedelta", T(PRM_WORD_ANGLE, 0, 1, &conedeltaName, PRMtenDefaults,
                        nullptr, &coneRange)},
        {"coneroll", T(PRM_WORD_FLOAT, 0, 1, &conerollName, PRMoneDefaults,
                       nullptr, &PRMrange13)},
        {"projmap", T(PRM_WORD_IMAGE_FILE, 0, 1, &projmapName)},
        // Block 9.
        {"target", T(PRM_WORD_STRING, 7, 1, &targetName, nullptr,
                     &objectPathMenu, nullptr, nullptr, spare("/obj"))},
        {"weight", T(PRM_WORD_FLOAT, 0, 1, &weightName, PRMoneDefaults)},
        {"falloff", T(PRM_WORD_FLOAT, 0, 1, &falloffName, PRMhalfDefaults)},
        {"twistonly", T(PRM_WORD_TOGGLE, 0, 1, &twistonlyName, PRMzeroDefaults)},
        {"dorxlimit", T(PRM_WORD_TOGGLE, 0, 1, &dorxlimitName)},
        {"lrx", T(PRM_WORD_MINMAX, 0, 2, &lrxName, angleRangeDefaults)},
        {"dorylimit", T(PRM_WORD_TOGGLE, 0, 1, &dorylimitName)},
        {"lry", T(PRM_WORD_MINMAX, 0, 2, &lryName, angleRangeDefaults)},
        {"dorzlimit", T(PRM_WORD_TOGGLE, 0, 1, &dorzlimitName)},
        {"lrz", T(PRM_WORD_MINMAX, 0, 2, &lrzName, angleRangeDefaults)},
        // Block 10.
        {"parenttype",
         T(PRM_WORD_MENU, 0, 1, &parenttypeName, nullptr, &parenttypeMenu)},
        {"sequence", T(PRM_WORD_FLOAT, 0, 1, &sequenceName)},
        {"reset", T(PRM_WORD_FLOAT, 0, 1, &resetName, PRMoneDefaults)},
        {"blendw1", T(PRM_WORD_FLOAT, 0, 1, &blendw1Name, PRMoneDefaults)},
        {"blendm1", T(PRM_WORD_INT_UNLINKED, 0, 1, &blendm1Name, &maskDefault)},
        {"blendw2", T(PRM_WORD_FLOAT, 0, 1, &blendw2Name, PRMoneDefaults)},
        {"blendm2", T(PRM_WORD_INT_UNLINKED, 0, 1, &blendm2Name, &maskDefault)},
        {"blendw3", T(PRM_WORD_FLOAT, 0, 1, &blendw3Name, PRMoneDefaults)},
        {"blendm3", T(PRM_WORD_INT_UNLINKED, 0, 1, &blendm3Name, &maskDefault)},
        {"blendw4", T(PRM_WORD_FLOAT, 0, 1, &blendw4Name, PRMoneDefaults)},
        {"blendm4", T(PRM_WORD_INT_UNLINKED, 0, 1, &blendm4Name, &maskDefault)},
        {"noffset", T(PRM_WORD_FLOAT, 0, 1, &noffsetName)},
        {"axesorient", T(PRM_WORD_TOGGLE, 0, 1, &axesorientName)},
    };
    return all;
}

// The template of a block by key; a trailing '+' takes the second copy
// (the type code with the marker bit added).
PRM_Template blockTemplate(const std::string &key)
{
    // The test for an empty key comes first because back() on an empty string is undefined.
    bool alt = !key.empty() && key.back() == '+';
    // Strips just the mark: "copytx+" is searched as "copytx", and "res:light+" as "res:light".
    // The mark has to come last, after a variant; "res+:light" would match nothing.
    std::string k = alt ? key.substr(0, key.size() - 1) : key;
    // A linear search is enough, since each type's array is composed just once.
    for (const Entry &e : blocks())
        if (k == e.key) {
            const PRM_Template &t = e.tmpl;
            if (!alt)
                return t;
            // Everything but the type code is taken over from the plain template, including the
            // name pointer. A parameter therefore keeps its token in either form, and code that
            // looks it up by name finds it the same way; only the added bit tells the two forms
            // apart.
            return PRM_Template(t.getType() | OBJ_TEMPLATE_ALT_COPY,
                                t.getExtendedType(), t.getVectorSize(),
                                t.getNamePtr(), t.getDefaults(),
                                t.getChoiceListPtr(), t.getRangePtr(),
                                t.getCallback(), t.getSpareData());
        }
    // The folder's count made in compose() includes the unmatched key all the same. With a
    // misspelt third key in a folder of five, the count says five but a reader that stops at the
    // end template sees two of them, and none of the folders behind.
    return PRM_Template();  // a missing key shows as an early end
}

// One page of the parameter dialog. Membership is not stored in the templates: it follows from
// position and from the number of keys in each folder.
struct Folder {
    // A literal in every getter below, so it lasts as long as the switcher default made from it.
    const char *label;
    // In display order. Keys may carry a variant and the trailing '+', as blockTemplate() reads
    // them.
    std::vector<const char *> keys;
};

// One composed array: the switcher, the folders' templates in order, the
// templates after the folders, and the end template. The array and the
// switcher's defaults live for the rest of the run.
PRM_Template *compose(const std::vector<Folder> &folders,
                      const std::vector<const char *> &after = {})
{
    // A deque does not move its existing elements when it grows at the end, so the references
    // taken below and the arrays handed out by earlier calls stay valid when another type is
    // composed.
    static std::deque<std::vector<PRM_Default>> defaults;
    static std::deque<std::vector<PRM_Template>> arrays;
    std::vector<PRM_Default> &d = defaults.emplace_back();
    // Each default pairs a folder's label with its number of templates. For the camera the numbers
    // are 15, 11, 9, 10 and 10. They come from the key lists themselves, so adding a key to a
    // folder needs no count to be changed by hand.
    for (const Folder &f : folders)
        d.push_back(PRM_Default((float)f.keys.size(), f.label));
    std::vector<PRM_Template> &a = arrays.emplace_back();
    // The switcher has to be the first entry, and its size is the number of folders. It keeps the
    // address of the defaults, so they must be complete before this line: one more push_back on d
    // could move them and leave the pointer dangling.
    a.push_back(PRM_Template(PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER |
                                 PRM_TYPE_SILENT,
                             (int)folders.size(), &PRMstdswitcherName,
                             d.data()));
    // Templates follow in the same folder order as the defaults above. Since the counts alone
    // divide the array into folders, with the camera's first 15 templates after the switcher being
    // "Xform", the two loops have to walk the folders alike.
    for (const Folder &f : folders)
        for (const char *k : f.keys)
            a.push_back(blockTemplate(k));
    // These come after the last counted template, so they belong to no folder. Of the getters
    // below, only the light's passes such a list.
    for (const char *k : after)
        a.push_back(blockTemplate(k));
    // Closes the array, which is handed out without a length. The camera's ends up with 57
    // entries: the switcher, 55 parameters and this one. The address is taken only after this last
    // push_back, because growth may move the buffer.
    a.push_back(PRM_Template());
    return a.data();
}

// The 15 transform parameters in plain form, for the types that show them as one folder: camera,
// geometry, null, light and blend. Bone, ambient and handle spell out the same 15 tokens
// themselves, because they mark some or all of them with '+'. A token added here has to be added
// to those three lists as well if every type is to have it.
const std::vector<const char *> &transformKeys()
{
    static const std::vector<const char *> k = {
        "xOrd", "rOrd", "t",   "r",   "s",          "p",  "scale", "lookat",
        "lookup", "pathobj", "roll", "pos", "pathorient", "up", "bank"};
    return k;
}

} // namespace

PRM_Template *OBJgetCameraTemplates()
{
    // The static makes compose() run once per type. Without it each call would append another
    // array to the storage that is kept for the whole run, and callers would hold different
    // pointers for the same type.
    static PRM_Template *t = compose({
        {"Xform", transformKeys()},
        {"View",
         {"projection", "orthowidth", "res:cam", "resmenu:cam", "focal",
          "aperture", "near", "far", "win", "winsize", "winroll"}},
        {"Movie",
         {"moviesrc", "moviegadget", "moviefile", "movieaccess", "moviereset",
          "movieunits", "movietime", "movietrans", "moviescale"}},
        {"OpenGL",
         {"clear", "clearcolor", "usebcolor", "fog", "fogdensity", "fognear",
          "fogfar", "fogcolor", "fogalpha", "visiblemask"}},
        {"Misc",
         {"picking", "pickscript", "tdisplay", "display", "prioritymethod",
          "drawsort", "drawpriority", "shading", "instance+",
          "partinstance+"}},
    });
    return t;
}

PRM_Template *OBJgetGeometryTemplates()
{
    // The one type whose keys are all plain: here "instance", "partinstance" and the copy channels
    // appear without the '+' that they carry wherever else they are listed. The folders count 15,
    // 5, 11 and 7 templates.
    static PRM_Template *t = compose({
        {"Transform", transformKeys()},
        {"Shading",
         {"material", "lightmask", "instance", "partinstance", "shading"}},
        {"Copy",
         {"copynet", "copynode", "copytx", "copyty", "copytz", "copyrx",
          "copyry", "copyrz", "copysx", "copysy", "copysz"}},
        {"Misc",
         {"picking", "pickscript", "tdisplay", "display", "prioritymethod",
          "drawsort", "drawpriority"}},
    });
    return t;
}

PRM_Template *OBJgetNullTemplates()
{
    // Of the 23 keys in "Misc" only "picking", "pickscript", "copynet" and "copynode" are plain.
    // The others are second copies, so the parameters exist under their usual tokens but with the
    // marked type code.
    static PRM_Template *t = compose({
        {"Transform", transformKeys()},
        {"Misc",
         {"picking", "pickscript", "material+", "lightmask+", "copynet",
          "copynode", "copytx+", "copyty+", "copytz+", "copyrx+", "copyry+",
          "copyrz+", "copysx+", "copysy+", "copysz+", "instance+",
          "partinstance+", "tdisplay+", "display+", "prioritymethod+",
          "drawsort+", "drawpriority+", "shading+"}},
    });
    return t;
}

PRM_Template *OBJgetBoneTemplates()
{
    // The transform folder is written out instead of using transformKeys(): the ten parameters a
    // bone has in plain form come first, and the orders, scales and pivot follow as second copies.
    // "r" here and "R" in the next folder are two different parameters.
    static PRM_Template *t = compose({
        {"Transform",
         {"t", "r", "lookat", "lookup", "pathobj", "roll", "pos",
          "pathorient", "up", "bank", "xOrd+", "rOrd+", "s+", "p+",
          "scale+"}},
        {"Bone",
         {"displaylink", "R", "length", "ikdamp", "xrange", "xdamp",
          "xrolloff", "yrange", "ydamp", "yrolloff"}},
        {"Capture",
         {"displaycapture", "crcenter", "crtopheight", "crtopcap",
          "crbotheight", "crbotcap"}},
        {"Shading", {"material", "lightmask", "shading"}},
        {"Misc",
         {"picking", "pickscript", "tdisplay", "display", "prioritymethod",
          "drawsort", "drawpriority", "instance+", "partinstance+", "copynet",
          "copynode", "copytx+", "copyty+", "copytz+", "copyrx+", "copyry+",
          "copyrz+", "copysx+", "copysy+", "copysz+"}},
    });
    return t;
}

PRM_Template *OBJgetLightTemplates()
{
    // By token, the light has every camera parameter except "visiblemask", "movietrans" and
    // "moviescale". Those without a place in its folders are passed as the second argument, so 21
    // marked templates stand behind the 38 that the switcher counts. Moving one into a folder
    // changes its position and the folder's count together.
    static PRM_Template *t = compose(
        {
            {"Transform", transformKeys()},
            {"Light",
             {"c:light", "dimmer", "conelight", "coneangle", "conedelta",
              "coneroll"}},
            {"Viewing",
             {"projection", "orthowidth", "res:light", "resmenu:light",
              "focal", "aperture", "near", "far", "projmap"}},
            {"Misc",
             {"picking", "pickscript", "tdisplay", "display",
              "prioritymethod", "drawsort", "drawpriority", "shading"}},
        },
        {"instance+", "partinstance+", "clear+", "clearcolor+", "usebcolor+",
         "fog+", "fogdensity+", "fognear+", "fogfar+", "fogcolor+",
         "fogalpha+", "win+", "winsize+", "winroll+", "moviesrc+",
         "moviegadget+", "moviefile+", "movieaccess+", "moviereset+",
         "movieunits+", "movietime+"});
    return t;
}

PRM_Template *OBJgetAmbientTemplates()
{
    // An ambient light has no transform folder, yet all 15 transform parameters are present as
    // second copies at the end of "Misc". That folder holds 52 templates, of which the first eight
    // are plain. The resolution comes from the light variant, so its marked key is "res:light+".
    static PRM_Template *t = compose({
        {"Light", {"c:ambient", "dimmer"}},
        {"Misc",
         {"picking",       "pickscript",   "tdisplay",       "display",
          "prioritymethod", "drawpriority", "drawsort",       "shading",
          "instance+",     "partinstance+", "projection+",   "orthowidth+",
          "focal+",        "aperture+",    "near+",          "far+",
          "clear+",        "clearcolor+",  "usebcolor+",     "fog+",
          "fogdensity+",   "fognear+",     "fogfar+",        "fogcolor+",
          "fogalpha+",     "win+",         "winsize+",       "winroll+",
          "moviesrc+",     "moviegadget+", "moviefile+",     "movieaccess+",
          "moviereset+",   "movieunits+",  "movietime+",     "res:light+",
          "resmenu:light+", "xOrd+",       "rOrd+",          "t+",
          "r+",            "s+",           "p+",             "scale+",
          "lookat+",       "lookup+",      "pathobj+",       "roll+",
          "pos+",          "pathorient+",  "up+",            "bank+"}},
    });
    return t;
}

PRM_Template *OBJgetBlendTemplates()
{
    // Weights and masks alternate here, while the index slots list the four weights and then the
    // four masks. The orders need not agree, because a slot is filled by looking the parameter up
    // by name.
    static PRM_Template *t = compose({
        {"Parents",
         {"parenttype", "sequence", "reset", "blendw1", "blendm1", "blendw2",
          "blendm2", "blendw3", "blendm3", "blendw4", "blendm4", "noffset",
          "axesorient"}},
        {"Transform", transformKeys()},
        {"Misc",
         {"picking", "pickscript", "material+", "lightmask+", "instance+",
          "partinstance+", "tdisplay+", "display+", "prioritymethod+",
          "drawsort+", "drawpriority+", "shading+"}},
    });
    return t;
}

PRM_Template *OBJgetHandleTemplates()
{
    // "t" is the only transform parameter in plain form and sits in the first folder; the other 14
    // are second copies in "Misc". Each limit toggle stands directly before the pair of limits it
    // belongs to.
    static PRM_Template *t = compose({
        {"Handle",
         {"target", "t", "weight", "twistonly", "falloff", "dorxlimit", "lrx",
          "dorylimit", "lry", "dorzlimit", "lrz"}},
        {"Misc",
         {"picking", "pickscript", "material+", "lightmask+", "instance+",
          "partinstance+", "tdisplay+", "display+", "prioritymethod+",
          "drawsort+", "drawpriority+", "shading+", "xOrd+", "rOrd+", "r+",
          "s+", "p+", "scale+", "lookat+", "lookup+", "pathobj+", "roll+",
          "pos+", "pathorient+", "up+", "bank+"}},
    });
    return t;
}

// Finds a type's templates by the token it is registered under in OBJaddOperators. The tokens are
// written out in both places, so a new or renamed type has to be changed in both.
PRM_Template *OBJgetTemplates(const char *typeName)
{
    static const struct {
        const char *name;
        // Holds the getter, not its result, so a lookup composes only the array that was asked
        // for.
        PRM_Template *(*get)();
    } types[] = {{"cam", OBJgetCameraTemplates},
                 {"geo", OBJgetGeometryTemplates},
                 {"null", OBJgetNullTemplates},
                 {"bone", OBJgetBoneTemplates},
                 {"light", OBJgetLightTemplates},
                 {"ambient", OBJgetAmbientTemplates},
                 {"blend", OBJgetBlendTemplates},
                 {"handle", OBJgetHandleTemplates}};
    // Checked first because strcmp must not be given a null pointer.
    if (!typeName)
        return nullptr;
    // The match is exact and respects case: "cam" is found, while "Camera" or "Cam" falls through
    // to the null result, which callers have to expect for an unknown name.
    for (const auto &t : types)
        if (!strcmp(t.name, typeName))
            return t.get();
    return nullptr;
}
