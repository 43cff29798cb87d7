// Shared parameter descriptions; see PRM_Shared.h.
//
// Everything lives in this one file so that the item arrays that copy shared
// names are initialised after those names (definition order within a
// translation unit).
#include "prm/PRM_Shared.h"

// Shared parameter names. A label is the one the operators built on the
// name show (a template on a shared name shows the name's label); a name
// without one shows its token.
PRM_Name PRMuName("u", nullptr);
PRM_Name PRMvName("v", nullptr);
PRM_Name PRMleftuvName("leftuv", nullptr);
PRM_Name PRMrightuvName("rightuv", nullptr);
PRM_Name PRMrightuvendName("rightuvend", nullptr);
PRM_Name PRMlrwidthName("lrwidth", nullptr);
PRM_Name PRMlrscaleName("lrscale", nullptr);
PRM_Name PRMlroffsetName("lroffset", nullptr);
// The label differs wholly from the token, so the text an operator shows gives no hint of the word
// that expressions and saved projects have to use.
PRM_Name PRMloopName("loop", "Wrap Last to First");
// Three objects carry the token "t": this one, PRMtCenterName and PRMtTranslateName. Swapping one
// for another changes the text shown but not the token, so an operator can hold just one of them
// without two parameters answering to the same word.
PRM_Name PRMtPositionName("t", "Position");
PRM_Name PRMcoordName("coord", nullptr);
PRM_Name PRMsizeName("size", "Size");
PRM_Name PRMtCenterName("t", "Center");
PRM_Name PRMradName("rad", "Radius");
PRM_Name PRMorientName("orient", "Orientation");
PRM_Name PRMdirName("dir", "Direction");
PRM_Name PRMdivsName("divs", "Divisions");
PRM_Name PRMnName("n", nullptr);
// Shares the token "diff" with PRMdiffDiffuseName, whose label is plain "Diffuse". Pick by label;
// saved values and expressions see no difference between the two.
PRM_Name PRMdiffDiffuseColorName("diff", "Diffuse Color");
PRM_Name PRMgroupName("group", "Group");
PRM_Name PRMhandrotName("handrot", nullptr);
PRM_Name PRMmatName("mat", nullptr);
// The capital O belongs to the token here and in "rOrd". Most tokens in this list are all lower
// case, so do not normalise these two: that would rename the parameter.
PRM_Name PRMxOrdName("xOrd", "Transform Order");
PRM_Name PRMrOrdName("rOrd", "Rotate Order");
PRM_Name PRMtTranslateName("t", "Translate");
PRM_Name PRMrName("r", "Rotation");
// Has the same label as PRMscaleName but the token "s" instead of "scale". Exchanging the two
// looks harmless on screen, yet it renames the parameter.
PRM_Name PRMsName("s", "Scale");
PRM_Name PRMpName("p", "Pivot");
PRM_Name PRMscaleName("scale", "Scale");
PRM_Name PRMseedName("seed", nullptr);
// PRMconnecttypeName shows the same label under another token. Operators built on one do not
// answer to the other's token, so the two cannot be merged.
PRM_Name PRMsurftypeName("surftype", "Connectivity");
PRM_Name PRMconnecttypeName("connecttype", "Connectivity");
PRM_Name PRMoffsetName("offset", nullptr);
PRM_Name PRMobjectName("object", nullptr);
PRM_Name PRMsopName("sop", nullptr);
PRM_Name PRMframeName("frame", nullptr);
PRM_Name PRMcapName("cap", nullptr);
PRM_Name PRMcycleName("cycle", "Cycle Type");
PRM_Name PRMorderuName("orderu", "U Order");
PRM_Name PRMordervName("orderv", "V Order");
PRM_Name PRMorderName("order", nullptr);
PRM_Name PRMimperfectName("imperfect", nullptr);
PRM_Name PRMturbName("turb", nullptr);
PRM_Name PRMampName("amp", nullptr);
PRM_Name PRMwidthName("width", nullptr);
PRM_Name PRMfreqName("freq", nullptr);
PRM_Name PRMntypeName("ntype", nullptr);
PRM_Name PRMfeatherName("feather", nullptr);
PRM_Name PRMminName("min", nullptr);
PRM_Name PRMmaxName("max", nullptr);
PRM_Name PRMrollName("roll", nullptr);
PRM_Name PRMmapName("map", nullptr);
PRM_Name PRMtextureName("texture", "Texture Coordinates");
PRM_Name PRMstdswitcherName("stdswitcher", nullptr);
PRM_Name PRMweightName("weight", nullptr);
PRM_Name PRMkernelName("kernel", nullptr);
PRM_Name PRMtypeName("type", "Primitive Type");
// The token "angle" also belongs to PRMangleArcAnglesName and PRMangleSpreadAngleName; the three
// differ by label alone.
PRM_Name PRMangleAngleName("angle", "Angle");
// Serves two roles: a name a parameter can be built on, and the first entry of PRMprimTypeItems. A
// new label here therefore also changes that menu. PRMprimKeepPrimitivesName has the same token
// with another label.
PRM_Name PRMprimPrimitiveName("prim", "Primitive");
PRM_Name PRMpolyName("poly", "Polygon");
PRM_Name PRMmeshName("mesh", "Mesh");
PRM_Name PRMnurbsName("nurbs", "NURBS");
PRM_Name PRMbezierName("bezier", "Bezier");
// Rows, columns and rowcol are copied into both PRMconnectivityItems and
// PRMconnectivityInheritItems, so editing one of them alters two menus at once.
PRM_Name PRMrowsName("rows", "Rows");
PRM_Name PRMcolsName("cols", "Columns");
PRM_Name PRMrowcolName("rowcol", "Rows and Columns");
PRM_Name PRMupoleName("upole", nullptr);
PRM_Name PRMangleArcAnglesName("angle", "Arc Angles");
PRM_Name PRMarcName("arc", nullptr);
// This name and the next three make up PRMarcTypeItems, in the same order. They have to stay above
// that array, because its entries are constructed from them.
PRM_Name PRMclosedName("closed", "Closed");
PRM_Name PRMopenarcName("openarc", "Open Arc");
PRM_Name PRMclosedarcName("closedarc", "Closed Arc");
PRM_Name PRMslicedarcName("slicedarc", "Sliced Arc");
PRM_Name PRMheightName("height", nullptr);
PRM_Name PRMtradName("trad", nullptr);
PRM_Name PRMbradName("brad", "BottomRadius");
PRM_Name PRMtbradName("tbrad", nullptr);
PRM_Name PRMxyexpName("xyexp", nullptr);
PRM_Name PRMzexpName("zexp", nullptr);
PRM_Name PRMkeepshapeName("keepshape", nullptr);
PRM_Name PRMcloseuName("closeu", "U Wrap");
PRM_Name PRMinterpuName("interpu", nullptr);
PRM_Name PRMclosevName("closev", "V Wrap");
PRM_Name PRMinterpvName("interpv", nullptr);
PRM_Name PRMforceName("force", nullptr);
PRM_Name PRMprimKeepPrimitivesName("prim", "Keep Primitives");
PRM_Name PRMskinopsName("skinops", nullptr);
// The label is the bare letter N, the same letter that the entries of PRMprimGroupingItems and
// PRMpointGroupingItems use for their group size. Changing it would leave those texts referring to
// a letter no longer shown here.
PRM_Name PRMincName("inc", "N");
// PRMpolysConvertMeshToPolygonsName has the same token "polys" but describes another choice, so
// take care which of the two a template points to.
PRM_Name PRMpolysOutputPolygonsName("polys", "Output Polygons");
PRM_Name PRMjoinopName("joinop", nullptr);
PRM_Name PRMblendName("blend", nullptr);
// Same token as PRMbiasShadowBiasName; the label "Bias" is the general one.
PRM_Name PRMbiasBiasName("bias", "Bias");
PRM_Name PRMtoleranceName("tolerance", nullptr);
PRM_Name PRMknotmultName("knotmult", nullptr);
PRM_Name PRMproximityName("proximity", nullptr);
PRM_Name PRMstitchopName("stitchop", nullptr);
PRM_Name PRMdostitchName("dostitch", nullptr);
PRM_Name PRMdotangentName("dotangent", nullptr);
PRM_Name PRMsharpName("sharp", nullptr);
PRM_Name PRMfixedName("fixed", nullptr);
PRM_Name PRMftoleranceName("ftolerance", nullptr);
PRM_Name PRMrtoleranceName("rtolerance", nullptr);
PRM_Name PRMsdivsName("sdivs", nullptr);
PRM_Name PRMuvgapName("uvgap", "Max UV Gap (%)");
PRM_Name PRMcsharpName("csharp", nullptr);
PRM_Name PRMmaptypeName("maptype", nullptr);
PRM_Name PRMurangeName("urange", nullptr);
PRM_Name PRMvrangeName("vrange", nullptr);
PRM_Name PRMunifName("unif", nullptr);
PRM_Name PRMchordlenName("chordlen", nullptr);
PRM_Name PRMarclenName("arclen", nullptr);
PRM_Name PRMaccurateName("accurate", nullptr);
PRM_Name PRMkeepinName("keepin", nullptr);
PRM_Name PRMkeepoutName("keepout", nullptr);
PRM_Name PRMextractPtName("extractPt", nullptr);
PRM_Name PRMkeepOriginalName("keepOriginal", nullptr);
PRM_Name PRMuwarpName("uwarp", nullptr);
PRM_Name PRMvwarpName("vwarp", nullptr);
PRM_Name PRMuusebiasName("uusebias", nullptr);
PRM_Name PRMvusebiasName("vusebias", nullptr);
PRM_Name PRMubiasName("ubias", nullptr);
PRM_Name PRMvbiasName("vbias", nullptr);
PRM_Name PRMusharpName("usharp", nullptr);
PRM_Name PRMvsharpName("vsharp", nullptr);
PRM_Name PRMdistName("dist", nullptr);
PRM_Name PRMuvsnapName("uvsnap", "U and V");
PRM_Name PRMfirstuName("firstu", nullptr);
PRM_Name PRMlastuName("lastu", nullptr);
PRM_Name PRMfirstvName("firstv", nullptr);
PRM_Name PRMlastvName("lastv", nullptr);
// From here to PRMtangentName the names are the entries of PRMendCapItems. Each label repeats "End
// cap" or "end cap", so it reads properly as a menu line even without the parameter's own label
// beside it.
PRM_Name PRMnoneName("none", "No end cap");
PRM_Name PRMfacetName("facet", "End cap faceted");
PRM_Name PRMshareName("share", "End cap shared");
PRM_Name PRMroundName("round", "End cap rounded");
PRM_Name PRMtangentName("tangent", "End cap tangential");
PRM_Name PRMdivsu1Name("divsu1", nullptr);
PRM_Name PRMdivsu2Name("divsu2", nullptr);
PRM_Name PRMdivsv1Name("divsv1", nullptr);
PRM_Name PRMdivsv2Name("divsv2", nullptr);
PRM_Name PRMscaleu1Name("scaleu1", nullptr);
PRM_Name PRMscaleu2Name("scaleu2", nullptr);
PRM_Name PRMscalev1Name("scalev1", nullptr);
PRM_Name PRMscalev2Name("scalev2", nullptr);
// Triangles, quads and alternating triangles complete the six entries shared by both connectivity
// menus; the first three are PRMrowsName, PRMcolsName and PRMrowcolName.
PRM_Name PRMtrianglesName("triangles", "Triangles");
PRM_Name PRMquadsName("quads", "Quadrilaterals");
PRM_Name PRMalttrianglesName("alttriangles", "Alternating Triangles");
// Goes into PRMconnectivityInheritItems only. PRMconnectivityItems leaves it out, for operators
// that offer no source to inherit from.
PRM_Name PRMinheritconnectName("inheritconnect", "Inherit from Source");
PRM_Name PRMgspaceName("gspace", nullptr);
PRM_Name PRMgcountName("gcount", nullptr);
PRM_Name PRMgrulerName("gruler", nullptr);
PRM_Name PRMoriginName("origin", nullptr);
PRM_Name PRMnormalName("normal", nullptr);
PRM_Name PRMupvectorName("upvector", nullptr);
PRM_Name PRMlockupName("lockup", "Lock Up-Vector to:");
PRM_Name PRMnextptName("nextpt", nullptr);
PRM_Name PRMaddptName("addpt", nullptr);
PRM_Name PRMgeotypeName("geotype", nullptr);
PRM_Name PRMgroupopName("groupop", nullptr);
PRM_Name PRMpatternName("pattern", nullptr);
PRM_Name PRMrangeName("range", nullptr);
PRM_Name PRMselectName("select", "Select _ of _");
PRM_Name PRMboundtypeName("boundtype", nullptr);
PRM_Name PRMangleSpreadAngleName("angle", "Spread Angle");
PRM_Name PRMedgestepName("edgestep", nullptr);
PRM_Name PRMedgeangleName("edgeangle", nullptr);
PRM_Name PRMpointName("point", nullptr);
PRM_Name PRMunsharedName("unshared", nullptr);
PRM_Name PRMgrpprefixName("grpprefix", nullptr);
PRM_Name PRMchanprefixName("chanprefix", nullptr);
PRM_Name PRMnewgName("newg", nullptr);
PRM_Name PRMaxisName("axis", nullptr);
PRM_Name PRMvectorName("vector", nullptr);
PRM_Name PRMgrpnameName("grpname", nullptr);
// In this group of seven the arrow points at the side that is written: the first four labels
// change the selection, the last three the group. With selection {1,2} and group {2,3}, the labels
// describe {1,2,3} for "addtosel", {1} for "subfromsel" and {2} for "xsectgrp".
PRM_Name PRMgrptoselName("grptosel", "selection <-- group");
PRM_Name PRMaddtoselName("addtosel", "selection <-- selection + group");
PRM_Name PRMsubfromselName("subfromsel", "selection <-- selection - group");
PRM_Name PRMxsectgrpName("xsectgrp", "selection <-- selection intersected with group");
// From here on the group is the target. There is no entry that intersects into the group, so the
// two halves are not mirror images.
PRM_Name PRMseltogrpName("seltogrp", "group <-- selection");
PRM_Name PRMaddtogrpName("addtogrp", "group <-- group + selection");
PRM_Name PRMsubfromgrpName("subfromgrp", "group <-- group - selection");
PRM_Name PRMvertexName("vertex", nullptr);
PRM_Name PRMambName("amb", nullptr);
PRM_Name PRMdiffDiffuseName("diff", "Diffuse");
PRM_Name PRMspecName("spec", nullptr);
PRM_Name PRMreflName("refl", nullptr);
PRM_Name PRMtransName("trans", nullptr);
PRM_Name PRMemitName("emit", nullptr);
PRM_Name PRMroughName("rough", nullptr);
PRM_Name PRMrefractName("refract", nullptr);
PRM_Name PRMfresnelName("fresnel", nullptr);
PRM_Name PRMaparaName("apara", nullptr);
PRM_Name PRMaperpName("aperp", nullptr);
PRM_Name PRMarollName("aroll", nullptr);
PRM_Name PRMshadowName("shadow", nullptr);
PRM_Name PRMbiasShadowBiasName("bias", "Shadow Bias");
PRM_Name PRMprtypeName("prtype", nullptr);
PRM_Name PRMprsizeName("prsize", nullptr);
PRM_Name PRMprblurName("prblur", nullptr);
PRM_Name PRMprsphereName("prsphere", nullptr);
PRM_Name PRMinsetName("inset", nullptr);
PRM_Name PRMfrontTypeName("frontType", nullptr);
PRM_Name PRMbackTypeName("backType", nullptr);
PRM_Name PRMsideTypeName("sideType", nullptr);
PRM_Name PRMdoFuseName("doFuse", nullptr);
PRM_Name PRMshareFacesName("shareFaces", nullptr);
PRM_Name PRMremoveSharedSidesName("removeSharedSides", nullptr);
PRM_Name PRMpolysConvertMeshToPolygonsName("polys", "Convert Mesh To Polygons");
PRM_Name PRMorientPolysName("orientPolys", nullptr);

// Default sets.
PRM_Default PRMpositionDefaults[3] = {
    PRM_Default(0.0f, "$TX"),
    PRM_Default(0.0f, "$TY"),
    PRM_Default(0.0f, "$TZ")
};
// Unit vectors in x, y, z component order. The position of the 1 selects the axis, so reordering
// the records would turn this set into one of the next two.
PRM_Default PRMxAxisDefaults[3] = {
    PRM_Default(1.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f)
};
PRM_Default PRMyAxisDefaults[3] = {
    PRM_Default(0.0f),
    PRM_Default(1.0f),
    PRM_Default(0.0f)
};
PRM_Default PRMzAxisDefaults[3] = {
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(1.0f)
};
// The size 12 is written in the header's declaration as well. The two must change together, since
// an array declared with one bound and defined with another does not compile.
PRM_Default PRMminusOneDefaults[12] = {
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f),
    PRM_Default(-1.0f)
};
// The literal 0.1f is the nearest float, about 0.1000000015, not exactly one tenth. Compare a
// value taken from this set with a tolerance or with 0.1f, not with the double 0.1.
PRM_Default PRMpointOneDefaults[12] = {
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f),
    PRM_Default(0.1f)
};
PRM_Default PRMzeroDefaults[12] = {
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f),
    PRM_Default(0.0f)
};
PRM_Default PRMoneDefaults[12] = {
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f),
    PRM_Default(1.0f)
};
PRM_Default PRMtwoDefaults[12] = {
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f),
    PRM_Default(2.0f)
};
PRM_Default PRMthreeDefaults[12] = {
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f),
    PRM_Default(3.0f)
};
// Numerically the same as PRMorderDefaults, but with twelve records, so it also suits parameters
// with several components.
PRM_Default PRMfourDefaults[12] = {
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f),
    PRM_Default(4.0f)
};
PRM_Default PRMtenDefaults[12] = {
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f),
    PRM_Default(10.0f)
};
PRM_Default PRMtwentyDefaults[12] = {
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f),
    PRM_Default(20.0f)
};
PRM_Default PRMninetyDefaults[12] = {
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f),
    PRM_Default(90.0f)
};
PRM_Default PRMhundredDefaults[12] = {
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f),
    PRM_Default(100.0f)
};
// Angles are in degrees, a half turn being 180. That is also the hard maximum of PRMrange2, so a
// parameter using both starts at the highest value the range allows.
PRM_Default PRMhalfTurnDefaults[12] = {
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f),
    PRM_Default(180.0f)
};
// 360 equals the upper end of PRMrange1, which bounds the interface only; the default sits at the
// end of the slider and larger angles remain possible.
PRM_Default PRMfullTurnDefaults[12] = {
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f),
    PRM_Default(360.0f)
};
// The two records belong to different components, a start of 0 and an end of 360, which together
// span one full turn. Sets of equal records such as PRMfullTurnDefaults cannot stand in for it.
PRM_Default PRMangleRangeDefaults[2] = {
    PRM_Default(0.0f),
    PRM_Default(360.0f)
};
// The larger angle comes first, so this pair runs downwards from 180 to 0. Sorting the records
// would reverse the direction it describes.
PRM_Default PRMreverseHalfTurnDefaults[2] = {
    PRM_Default(180.0f),
    PRM_Default(0.0f)
};
// 4 lies inside the hard limits 2 to 11 of PRMrange21, the range for spline orders, so the default
// needs no clamping there.
PRM_Default PRMorderDefaults[1] = {
    PRM_Default(4.0f)
};
// Equal in value to PRMorderDefaults but a different object: changing the 4 in one leaves the
// parameters that point to the other as they were.
PRM_Default PRMorder2Defaults[1] = {
    PRM_Default(4.0f)
};
// The default is the text; the 0.0f only fills the numeric argument. The variable $KT stands in
// the string unexpanded, so the path is not fixed at this point.
PRM_Default PRMimageNameDefaults[1] = {
    PRM_Default(0.0f, "$KT/Map/default.tif")
};
PRM_Default PRMimageName2Defaults[1] = {
    PRM_Default(0.0f, "$KT/Map/default.tif")
};
// Plain text without a variable, so parameters that use this set start out with the identical name
// "group1". An operator that needs distinct group names has to arrange that itself.
PRM_Default PRMgroupNameDefaults[1] = {
    PRM_Default(0.0f, "group1")
};
PRM_Default PRMnewNameDefaults[1] = {
    PRM_Default(0.0f, "new_name")
};
PRM_Default PRMtwentiethDefaults[1] = {
    PRM_Default(0.05f)
};
PRM_Default PRMhalfDefaults[1] = {
    PRM_Default(0.5f)
};
// Holds a single record, so it fits one-component parameters only. A vector of ones needs
// PRMoneDefaults, because reading a second record here would run past the array.
PRM_Default PRMsingleOneDefaults[1] = {
    PRM_Default(1.0f)
};
// Exactly the hard minimum of PRMrange16, and written with the same float literal, so the default
// lands on the limit and not a rounding error below it.
PRM_Default PRMthousandthDefaults[1] = {
    PRM_Default(0.001f)
};
PRM_Default PRMhundredthDefaults[1] = {
    PRM_Default(0.01f)
};
PRM_Default PRMsingleZeroDefaults[1] = {
    PRM_Default(0.0f)
};
// A pair placed evenly inside 0 to 1: it leaves 0.1 free at either end and 0.8 between the two
// values.
PRM_Default PRMtenthNineTenthsDefaults[2] = {
    PRM_Default(0.1f),
    PRM_Default(0.9f)
};
// The order matters, as the first component starts at 1 and the second at 0. PRMoneDefaults would
// give 1 for both.
PRM_Default PRMoneZeroDefaults[2] = {
    PRM_Default(1.0f),
    PRM_Default(0.0f)
};
// Same values as the first two records of PRMzeroDefaults, in an array of exactly two.
PRM_Default PRMtwoZerosDefaults[2] = {
    PRM_Default(0.0f),
    PRM_Default(0.0f)
};

// Ranges.
PRM_Range PRMrange1(1, 0.0f, 1, 360.0f);
// Flags 3 contain both bits, so each end is restricted and bounds the slider as well. For this
// range isMinRestricted() and hasMinUI() both return 1, and getMax() returns 180.
PRM_Range PRMrange2(3, 0.0f, 3, 180.0f);
// Hard below, open above: 150 only leaves the slider's span, since isMaxRestricted() is 0 for
// flags 1, while -5 breaks the hard minimum.
PRM_Range PRMrange3(3, 0.0f, 1, 100.0f);
// The mirrored case, with the hard limit at the top. Here -250 is merely beyond the slider, but
// anything above 0 breaks the limit.
PRM_Range PRMrange4(1, -100.0f, 3, 0.0f);
// The tiny hard minimum keeps zero itself out. It is stored as a float, so getMin() returns about
// 0.0000999999975, which is not equal to the double literal 0.0001.
PRM_Range PRMrange5(3, 0.0001f, 1, 1000.0f);
// This range and the three after it share the slider end 50 and differ in the hard minimum: 3, 2,
// 1 and 0. Choose by the smallest value that still makes sense. The range itself does not round to
// whole numbers.
PRM_Range PRMrange6(3, 3.0f, 1, 50.0f);
PRM_Range PRMrange7(3, 2.0f, 1, 50.0f);
PRM_Range PRMrange8(3, 1.0f, 1, 50.0f);
PRM_Range PRMrange9(3, 0.0f, 1, 50.0f);
PRM_Range PRMrange10(3, 1.0f, 1, 100.0f);
PRM_Range PRMrange11(3, 0.0f, 1, 5.0f);
// Unlike the neighbouring ranges that start at 1, the minimum here has flags 1 only, so 0 or a
// negative value is not ruled out by a hard limit.
PRM_Range PRMrange12(1, 1.0f, 1, 300.0f);
PRM_Range PRMrange13(3, 0.0f, 1, 10.0f);
PRM_Range PRMrange14(3, 1.0f, 1, 5.0f);
PRM_Range PRMrange15(3, 1.0f, 1, 10.0f);
PRM_Range PRMrange16(3, 0.001f, 1, 5.0f);
// Repeats the values of PRMrange13 in a separate object, so an edit to one does not reach the
// users of the other.
PRM_Range PRMrange17(3, 0.0f, 1, 10.0f);
PRM_Range PRMrange18(1, 0.0f, 1, 200.0f);
PRM_Range PRMrange19(1, -5.0f, 1, 5.0f);
// Neither end is hard: the numbers shape the slider, and 25 or -25 stays possible.
PRM_Range PRMrange20(1, -10.0f, 1, 10.0f);
// Hard at both ends, so an order of 12 is out of range however it is entered, not just beyond the
// slider.
PRM_Range PRMrange21(3, 2.0f, 3, 11.0f);
PRM_Range PRMrange22(1, -5.0f, 1, 10.0f);
// Four equal unit ranges start here, each its own object. To alter the limits for all users,
// PRMrange23 to PRMrange26 must be changed together.
PRM_Range PRMrange23(3, 0.0f, 3, 1.0f);
PRM_Range PRMrange24(3, 0.0f, 3, 1.0f);
PRM_Range PRMrange25(3, 0.0f, 3, 1.0f);
PRM_Range PRMrange26(3, 0.0f, 3, 1.0f);
PRM_Range PRMrange27(3, 2.0f, 1, 20.0f);
// Looks like a unit range, but the 1 bounds only the slider: 1.5 is possible here and not with
// PRMrange23.
PRM_Range PRMrange28(3, 0.0f, 1, 1.0f);

// Menu item arrays and menus.
PRM_Name PRMtoggleItems[3] = {
    PRM_Name("off"),
    PRM_Name("on"),
    PRM_Name(nullptr)
};
// The toggle items have no labels, so the menu shows the tokens "off" and "on" themselves. Only
// the array is passed, without a count, so the closing null item is what marks the end of the
// list.
PRM_ChoiceList PRMtoggleMenu(PRM_CHOICELIST_SINGLE, PRMtoggleItems);
PRM_Name PRMgroupTypeItems[3] = {
    PRM_Name("primitive", "Primitives"),
    PRM_Name("point", "Points"),
    PRM_Name(nullptr)
};
// Each menu is defined directly after its array, so the items are already constructed when the
// menu's constructor receives them. Keep that order when adding a menu.
PRM_ChoiceList PRMgroupTypeMenu(PRM_CHOICELIST_SINGLE, PRMgroupTypeItems);
// The third token is "zx", not "xz", following the cycle x, y, z. Positions do not match
// PRMaxisItems by normal: entry 0 is the XY plane, whose normal is z, while entry 0 there is the X
// axis.
PRM_Name PRMplaneItems[4] = {
    PRM_Name("xy", "XY plane"),
    PRM_Name("yz", "YZ plane"),
    PRM_Name("zx", "ZX plane"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMplaneMenu(PRM_CHOICELIST_SINGLE, PRMplaneItems);
PRM_Name PRMaxisItems[4] = {
    PRM_Name("x", "X axis"),
    PRM_Name("y", "Y axis"),
    PRM_Name("z", "Z axis"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMaxisMenu(PRM_CHOICELIST_SINGLE, PRMaxisItems);
// Holds all six orders of the three steps, with the token's letters in the order the label names
// them: "srt" is scale, rotate, translate. The extra spaces after "Rot" pad it to the five letters
// of "Scale" and "Trans" and are part of the label.
PRM_Name PRMtransformOrderItems[7] = {
    PRM_Name("srt", "Scale Rot   Trans"),
    PRM_Name("str", "Scale Trans Rot"),
    PRM_Name("rst", "Rot   Scale Trans"),
    PRM_Name("rts", "Rot   Trans Scale"),
    PRM_Name("tsr", "Trans Scale Rot"),
    PRM_Name("trs", "Trans Rot   Scale"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMtransformOrderMenu(PRM_CHOICELIST_SINGLE, PRMtransformOrderItems);
// The six axis orders are listed alphabetically by token, so "yzx" is at index 3. Code that relies
// on the position would break if an entry moved.
PRM_Name PRMrotateOrderItems[7] = {
    PRM_Name("xyz", "Rx Ry Rz"),
    PRM_Name("xzy", "Rx Rz Ry"),
    PRM_Name("yxz", "Ry Rx Rz"),
    PRM_Name("yzx", "Ry Rz Rx"),
    PRM_Name("zxy", "Rz Rx Ry"),
    PRM_Name("zyx", "Rz Ry Rx"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMrotateOrderMenu(PRM_CHOICELIST_SINGLE, PRMrotateOrderItems);
PRM_Name PRMchannelRGBItems[7] = {
    PRM_Name("rgb", "RGB"),
    PRM_Name("r", "Red"),
    PRM_Name("g", "Green"),
    PRM_Name("b", "Blue"),
    PRM_Name("a", "Alpha"),
    PRM_Name("lum", "Luminance"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMchannelRGBMenu(PRM_CHOICELIST_SINGLE, PRMchannelRGBItems);
// The same channels as PRMchannelRGBItems without the combined "rgb" entry, which shifts every
// index down by one: "r" is 0 here and 1 there. An index from one menu must not be used with the
// other.
PRM_Name PRMsingleChannelItems[6] = {
    PRM_Name("r", "Red"),
    PRM_Name("g", "Green"),
    PRM_Name("b", "Blue"),
    PRM_Name("a", "Alpha"),
    PRM_Name("lum", "Luminance"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMsingleChannelMenu(PRM_CHOICELIST_SINGLE, PRMsingleChannelItems);
// Agrees with PRMchannelRGBItems up to "a" at index 4 and then parts from it: index 5 is "h" here
// but "lum" there. Luminance is not offered in this menu.
PRM_Name PRMchannelHSVItems[9] = {
    PRM_Name("rgb", "RGB"),
    PRM_Name("r", "Red"),
    PRM_Name("g", "Green"),
    PRM_Name("b", "Blue"),
    PRM_Name("a", "Alpha"),
    PRM_Name("h", "Hue"),
    PRM_Name("s", "Saturation"),
    PRM_Name("v", "Value"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMchannelHSVMenu(PRM_CHOICELIST_SINGLE, PRMchannelHSVItems);
// No entry stands for all four channels at once; colour and alpha are chosen separately. It is
// PRMchannelRGBItems without its "lum" entry, so the indices 0 to 4 agree.
PRM_Name PRMchannelRGBAItems[6] = {
    PRM_Name("rgb", "RGB"),
    PRM_Name("r", "Red"),
    PRM_Name("g", "Green"),
    PRM_Name("b", "Blue"),
    PRM_Name("a", "Alpha"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMchannelRGBAMenu(PRM_CHOICELIST_SINGLE, PRMchannelRGBAItems);
// Index 0 means a map computed beforehand; the other entries name the channel to use and have the
// same tokens as PRMsingleChannelItems, one position later.
PRM_Name PRMmapSourceItems[7] = {
    PRM_Name("precomp", "Pre-Computed Map"),
    PRM_Name("r", "Use Red"),
    PRM_Name("g", "Use Green"),
    PRM_Name("b", "Use Blue"),
    PRM_Name("a", "Use Alpha"),
    PRM_Name("lum", "Use Luminance"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMmapSourceMenu(PRM_CHOICELIST_SINGLE, PRMmapSourceItems);
// Tokens and labels do not resemble each other here: "fast" and "ffast" are two Hermite variants,
// and "hq" is sparse convolution. Mind the double f, which is all that separates two of the
// tokens.
PRM_Name PRMnoiseTypeItems[5] = {
    PRM_Name("fast", "Hermite Interpolation"),
    PRM_Name("hq", "Sparse Convolution"),
    PRM_Name("ffast", "Improved Hermite"),
    PRM_Name("alligator", "Alligator Noise"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMnoiseTypeMenu(PRM_CHOICELIST_SINGLE, PRMnoiseTypeItems);
// Listed by rising order of accuracy. In their textbook forms the methods evaluate the derivative
// once, twice and four times per step, so later entries cost more for the same step size.
PRM_Name PRMintegrationItems[4] = {
    PRM_Name("euler", "Euler Integration"),
    PRM_Name("rk2", "2nd order Runge-Kutta"),
    PRM_Name("rk4", "4th order Runge-Kutta"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMintegrationMenu(PRM_CHOICELIST_SINGLE, PRMintegrationItems);
PRM_Name PRMprimTypeItems[6] = {
    PRM_Name(PRMprimPrimitiveName),
    PRM_Name(PRMpolyName),
    PRM_Name(PRMmeshName),
    PRM_Name(PRMnurbsName),
    PRM_Name(PRMbezierName),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMprimTypeMenu(PRM_CHOICELIST_SINGLE, PRMprimTypeItems);
PRM_Name PRMconnectivityItems[7] = {
    PRM_Name(PRMrowsName),
    PRM_Name(PRMcolsName),
    PRM_Name(PRMrowcolName),
    PRM_Name(PRMtrianglesName),
    PRM_Name(PRMquadsName),
    PRM_Name(PRMalttrianglesName),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMconnectivityMenu(PRM_CHOICELIST_SINGLE, PRMconnectivityItems);
// The first six entries repeat PRMconnectivityItems in the same order, so an index such as 4 for
// "quads" means the same in both. The extra choice comes last, at index 6, which keeps that match;
// add new shared entries to both arrays.
PRM_Name PRMconnectivityInheritItems[8] = {
    PRM_Name(PRMrowsName),
    PRM_Name(PRMcolsName),
    PRM_Name(PRMrowcolName),
    PRM_Name(PRMtrianglesName),
    PRM_Name(PRMquadsName),
    PRM_Name(PRMalttrianglesName),
    PRM_Name(PRMinheritconnectName),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMconnectivityInheritMenu(PRM_CHOICELIST_SINGLE, PRMconnectivityInheritItems);
PRM_Name PRMarcTypeItems[5] = {
    PRM_Name(PRMclosedName),
    PRM_Name(PRMopenarcName),
    PRM_Name(PRMclosedarcName),
    PRM_Name(PRMslicedarcName),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMarcTypeMenu(PRM_CHOICELIST_SINGLE, PRMarcTypeItems);
// Tokens need to be unique only within one menu: "all" also appears in both grouping menus below,
// where it has another meaning.
PRM_Name PRMprimOrderItems[4] = {
    PRM_Name("all", "All Primitives at Each Point"),
    PRM_Name("each", "One Primitive at a Time"),
    PRM_Name("cycle", "Cycle Primitives"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMprimOrderMenu(PRM_CHOICELIST_SINGLE, PRMprimOrderItems);
PRM_Name PRMendCapItems[6] = {
    PRM_Name(PRMnoneName),
    PRM_Name(PRMfacetName),
    PRM_Name(PRMshareName),
    PRM_Name(PRMroundName),
    PRM_Name(PRMtangentName),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMendCapMenu(PRM_CHOICELIST_SINGLE, PRMendCapItems);
// The direction is built into the tokens, "wu" here and "wv" in PRMwrapVItems, although the labels
// are identical. A token from one menu is therefore unknown to the other. The third choice leaves
// the decision to the primitive.
PRM_Name PRMwrapUItems[4] = {
    PRM_Name("nonewu", "Off"),
    PRM_Name("wu", "On"),
    PRM_Name("ifprimwu", "If primitive does"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMwrapUMenu(PRM_CHOICELIST_SINGLE, PRMwrapUItems);
PRM_Name PRMwrapVItems[4] = {
    PRM_Name("nonewv", "Off"),
    PRM_Name("wv", "On"),
    PRM_Name("ifprimwv", "If primitive does"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMwrapVMenu(PRM_CHOICELIST_SINGLE, PRMwrapVItems);
PRM_Name PRMinterpUItems[4] = {
    PRM_Name("noneiu", "Off"),
    PRM_Name("iu", "On"),
    PRM_Name("ifprimiv", "If primitive does"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMinterpUMenu(PRM_CHOICELIST_SINGLE, PRMinterpUItems);
PRM_Name PRMinterpVItems[4] = {
    PRM_Name("noneiv", "Off"),
    PRM_Name("iv", "On"),
    PRM_Name("ifprimiv", "If primitive does"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMinterpVMenu(PRM_CHOICELIST_SINGLE, PRMinterpVItems);
// The entry for no lock comes last, at index 4. Index 0 is the plane normal, so unlike in
// PRMendCapItems a zero does not mean "none".
PRM_Name PRMupLockItems[6] = {
    PRM_Name("locknorm", "Plane Normal"),
    PRM_Name("lockwrldx", "World X Axis"),
    PRM_Name("lockwrldy", "World Y Axis"),
    PRM_Name("lockwrldz", "World Z Axis"),
    PRM_Name("locknone", "None"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMupLockMenu(PRM_CHOICELIST_SINGLE, PRMupLockItems);
// The last three entries are all tubes and differ in how the ends are finished; their tokens
// "capped" and "rounded" do not say so, only the labels do.
PRM_Name PRMparticleRenderItems[7] = {
    PRM_Name("sphere", "Render as spheres"),
    PRM_Name("circle", "Render as disks"),
    PRM_Name("line", "Render as lines"),
    PRM_Name("tube", "Render as tubes"),
    PRM_Name("capped", "Render as capped tubes"),
    PRM_Name("rounded", "Render as rounded tubes"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMparticleRenderMenu(PRM_CHOICELIST_SINGLE, PRMparticleRenderItems);
PRM_Name PRMjoinDirectionItems[3] = {
    PRM_Name("ujoin", "in U"),
    PRM_Name("vjoin", "in V"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMjoinDirectionMenu(PRM_CHOICELIST_SINGLE, PRMjoinDirectionItems);
PRM_Name PRMprimGroupingItems[4] = {
    PRM_Name("all", "All primitives"),
    PRM_Name("group", "Groups of N primitives"),
    PRM_Name("skip", "Skip every Nth primitive"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMprimGroupingMenu(PRM_CHOICELIST_SINGLE, PRMprimGroupingItems);
// The first three tokens and positions match PRMprimGroupingItems, with points in place of
// primitives in the labels. "sep" is found only here, at index 3, so code handling both menus must
// expect it from this one alone.
PRM_Name PRMpointGroupingItems[5] = {
    PRM_Name("all", "All points"),
    PRM_Name("group", "Groups of N points"),
    PRM_Name("skip", "Skip every Nth point"),
    PRM_Name("sep", "Each Group Separately"),
    PRM_Name(nullptr)
};
PRM_ChoiceList PRMpointGroupingMenu(PRM_CHOICELIST_SINGLE, PRMpointGroupingItems);
