// Shared parameter descriptions: names, default sets, ranges and menus that
// the templates of every operator module point to instead of building their
// own. A parameter built on a shared name answers to the same token in every
// operator, which keeps saved projects and expressions interchangeable.
//
// All objects are built by static initialisers before main() and are never
// changed or freed while the program runs.
#pragma once

#include "prm/PRM_Name.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_ChoiceList.h"

// Every shared menu has the type PRM_CHOICELIST_SINGLE (0x1001): the items
// are the only choices.

// Shared parameter names (208, all with flags 0).
extern PRM_Name PRMuName;  // "u"
extern PRM_Name PRMvName;  // "v"
extern PRM_Name PRMleftuvName;  // "leftuv"
extern PRM_Name PRMrightuvName;  // "rightuv"
extern PRM_Name PRMrightuvendName;  // "rightuvend"
extern PRM_Name PRMlrwidthName;  // "lrwidth"
extern PRM_Name PRMlrscaleName;  // "lrscale"
extern PRM_Name PRMlroffsetName;  // "lroffset"
extern PRM_Name PRMloopName;  // "loop" "Wrap Last to First"
extern PRM_Name PRMtPositionName;  // "t" "Position"
extern PRM_Name PRMcoordName;  // "coord"
extern PRM_Name PRMsizeName;  // "size" "Size"
extern PRM_Name PRMtCenterName;  // "t" "Center"
extern PRM_Name PRMradName;  // "rad" "Radius"
extern PRM_Name PRMorientName;  // "orient" "Orientation"
extern PRM_Name PRMdirName;  // "dir" "Direction"
extern PRM_Name PRMdivsName;  // "divs" "Divisions"
extern PRM_Name PRMnName;  // "n"
extern PRM_Name PRMdiffDiffuseColorName;  // "diff" "Diffuse Color"
extern PRM_Name PRMgroupName;  // "group" "Group"
extern PRM_Name PRMhandrotName;  // "handrot"
extern PRM_Name PRMmatName;  // "mat"
extern PRM_Name PRMxOrdName;  // "xOrd" "Transform Order"
extern PRM_Name PRMrOrdName;  // "rOrd" "Rotate Order"
extern PRM_Name PRMtTranslateName;  // "t" "Translate"
extern PRM_Name PRMrName;  // "r" "Rotation"
extern PRM_Name PRMsName;  // "s" "Scale"
extern PRM_Name PRMpName;  // "p" "Pivot"
extern PRM_Name PRMscaleName;  // "scale" "Scale"
extern PRM_Name PRMseedName;  // "seed"
extern PRM_Name PRMsurftypeName;  // "surftype" "Connectivity"
extern PRM_Name PRMconnecttypeName;  // "connecttype" "Connectivity"
extern PRM_Name PRMoffsetName;  // "offset"
extern PRM_Name PRMobjectName;  // "object"
extern PRM_Name PRMsopName;  // "sop"
extern PRM_Name PRMframeName;  // "frame"
extern PRM_Name PRMcapName;  // "cap"
extern PRM_Name PRMcycleName;  // "cycle" "Cycle Type"
extern PRM_Name PRMorderuName;  // "orderu" "U Order"
extern PRM_Name PRMordervName;  // "orderv" "V Order"
extern PRM_Name PRMorderName;  // "order"
extern PRM_Name PRMimperfectName;  // "imperfect"
extern PRM_Name PRMturbName;  // "turb"
extern PRM_Name PRMampName;  // "amp"
extern PRM_Name PRMwidthName;  // "width"
extern PRM_Name PRMfreqName;  // "freq"
extern PRM_Name PRMntypeName;  // "ntype"
extern PRM_Name PRMfeatherName;  // "feather"
extern PRM_Name PRMminName;  // "min"
extern PRM_Name PRMmaxName;  // "max"
extern PRM_Name PRMrollName;  // "roll"
extern PRM_Name PRMmapName;  // "map"
extern PRM_Name PRMtextureName;  // "texture" "Texture Coordinates"
extern PRM_Name PRMstdswitcherName;  // "stdswitcher"
extern PRM_Name PRMweightName;  // "weight"
extern PRM_Name PRMkernelName;  // "kernel"
extern PRM_Name PRMtypeName;  // "type" "Primitive Type"
extern PRM_Name PRMangleAngleName;  // "angle" "Angle"
extern PRM_Name PRMprimPrimitiveName;  // "prim" "Primitive"
extern PRM_Name PRMpolyName;  // "poly" "Polygon"
extern PRM_Name PRMmeshName;  // "mesh" "Mesh"
extern PRM_Name PRMnurbsName;  // "nurbs" "NURBS"
extern PRM_Name PRMbezierName;  // "bezier" "Bezier"
extern PRM_Name PRMrowsName;  // "rows" "Rows"
extern PRM_Name PRMcolsName;  // "cols" "Columns"
extern PRM_Name PRMrowcolName;  // "rowcol" "Rows and Columns"
extern PRM_Name PRMupoleName;  // "upole"
extern PRM_Name PRMangleArcAnglesName;  // "angle" "Arc Angles"
extern PRM_Name PRMarcName;  // "arc"
extern PRM_Name PRMclosedName;  // "closed" "Closed"
extern PRM_Name PRMopenarcName;  // "openarc" "Open Arc"
extern PRM_Name PRMclosedarcName;  // "closedarc" "Closed Arc"
extern PRM_Name PRMslicedarcName;  // "slicedarc" "Sliced Arc"
extern PRM_Name PRMheightName;  // "height"
extern PRM_Name PRMtradName;  // "trad"
extern PRM_Name PRMbradName;  // "brad" "BottomRadius"
extern PRM_Name PRMtbradName;  // "tbrad"
extern PRM_Name PRMxyexpName;  // "xyexp"
extern PRM_Name PRMzexpName;  // "zexp"
extern PRM_Name PRMkeepshapeName;  // "keepshape"
extern PRM_Name PRMcloseuName;  // "closeu" "U Wrap"
extern PRM_Name PRMinterpuName;  // "interpu"
extern PRM_Name PRMclosevName;  // "closev" "V Wrap"
extern PRM_Name PRMinterpvName;  // "interpv"
extern PRM_Name PRMforceName;  // "force"
extern PRM_Name PRMprimKeepPrimitivesName;  // "prim" "Keep Primitives"
extern PRM_Name PRMskinopsName;  // "skinops"
extern PRM_Name PRMincName;  // "inc" "N"
extern PRM_Name PRMpolysOutputPolygonsName;  // "polys" "Output Polygons"
extern PRM_Name PRMjoinopName;  // "joinop"
extern PRM_Name PRMblendName;  // "blend"
extern PRM_Name PRMbiasBiasName;  // "bias" "Bias"
extern PRM_Name PRMtoleranceName;  // "tolerance"
extern PRM_Name PRMknotmultName;  // "knotmult"
extern PRM_Name PRMproximityName;  // "proximity"
extern PRM_Name PRMstitchopName;  // "stitchop"
extern PRM_Name PRMdostitchName;  // "dostitch"
extern PRM_Name PRMdotangentName;  // "dotangent"
extern PRM_Name PRMsharpName;  // "sharp"
extern PRM_Name PRMfixedName;  // "fixed"
extern PRM_Name PRMftoleranceName;  // "ftolerance"
extern PRM_Name PRMrtoleranceName;  // "rtolerance"
extern PRM_Name PRMsdivsName;  // "sdivs"
extern PRM_Name PRMuvgapName;  // "uvgap" "Max UV Gap (%)"
extern PRM_Name PRMcsharpName;  // "csharp"
extern PRM_Name PRMmaptypeName;  // "maptype"
extern PRM_Name PRMurangeName;  // "urange"
extern PRM_Name PRMvrangeName;  // "vrange"
extern PRM_Name PRMunifName;  // "unif"
extern PRM_Name PRMchordlenName;  // "chordlen"
extern PRM_Name PRMarclenName;  // "arclen"
extern PRM_Name PRMaccurateName;  // "accurate"
extern PRM_Name PRMkeepinName;  // "keepin"
extern PRM_Name PRMkeepoutName;  // "keepout"
extern PRM_Name PRMextractPtName;  // "extractPt"
extern PRM_Name PRMkeepOriginalName;  // "keepOriginal"
extern PRM_Name PRMuwarpName;  // "uwarp"
extern PRM_Name PRMvwarpName;  // "vwarp"
extern PRM_Name PRMuusebiasName;  // "uusebias"
extern PRM_Name PRMvusebiasName;  // "vusebias"
extern PRM_Name PRMubiasName;  // "ubias"
extern PRM_Name PRMvbiasName;  // "vbias"
extern PRM_Name PRMusharpName;  // "usharp"
extern PRM_Name PRMvsharpName;  // "vsharp"
extern PRM_Name PRMdistName;  // "dist"
extern PRM_Name PRMuvsnapName;  // "uvsnap" "U and V"
extern PRM_Name PRMfirstuName;  // "firstu"
extern PRM_Name PRMlastuName;  // "lastu"
extern PRM_Name PRMfirstvName;  // "firstv"
extern PRM_Name PRMlastvName;  // "lastv"
extern PRM_Name PRMnoneName;  // "none" "No end cap"
extern PRM_Name PRMfacetName;  // "facet" "End cap faceted"
extern PRM_Name PRMshareName;  // "share" "End cap shared"
extern PRM_Name PRMroundName;  // "round" "End cap rounded"
extern PRM_Name PRMtangentName;  // "tangent" "End cap tangential"
extern PRM_Name PRMdivsu1Name;  // "divsu1"
extern PRM_Name PRMdivsu2Name;  // "divsu2"
extern PRM_Name PRMdivsv1Name;  // "divsv1"
extern PRM_Name PRMdivsv2Name;  // "divsv2"
extern PRM_Name PRMscaleu1Name;  // "scaleu1"
extern PRM_Name PRMscaleu2Name;  // "scaleu2"
extern PRM_Name PRMscalev1Name;  // "scalev1"
extern PRM_Name PRMscalev2Name;  // "scalev2"
extern PRM_Name PRMtrianglesName;  // "triangles" "Triangles"
extern PRM_Name PRMquadsName;  // "quads" "Quadrilaterals"
extern PRM_Name PRMalttrianglesName;  // "alttriangles" "Alternating Triangles"
extern PRM_Name PRMinheritconnectName;  // "inheritconnect" "Inherit from Source"
extern PRM_Name PRMgspaceName;  // "gspace"
extern PRM_Name PRMgcountName;  // "gcount"
extern PRM_Name PRMgrulerName;  // "gruler"
extern PRM_Name PRMoriginName;  // "origin"
extern PRM_Name PRMnormalName;  // "normal"
extern PRM_Name PRMupvectorName;  // "upvector"
extern PRM_Name PRMlockupName;  // "lockup" "Lock Up-Vector to:"
extern PRM_Name PRMnextptName;  // "nextpt"
extern PRM_Name PRMaddptName;  // "addpt"
extern PRM_Name PRMgeotypeName;  // "geotype"
extern PRM_Name PRMgroupopName;  // "groupop"
extern PRM_Name PRMpatternName;  // "pattern"
extern PRM_Name PRMrangeName;  // "range"
extern PRM_Name PRMselectName;  // "select" "Select _ of _"
extern PRM_Name PRMboundtypeName;  // "boundtype"
extern PRM_Name PRMangleSpreadAngleName;  // "angle" "Spread Angle"
extern PRM_Name PRMedgestepName;  // "edgestep"
extern PRM_Name PRMedgeangleName;  // "edgeangle"
extern PRM_Name PRMpointName;  // "point"
extern PRM_Name PRMunsharedName;  // "unshared"
extern PRM_Name PRMgrpprefixName;  // "grpprefix"
extern PRM_Name PRMchanprefixName;  // "chanprefix"
extern PRM_Name PRMnewgName;  // "newg"
extern PRM_Name PRMaxisName;  // "axis"
extern PRM_Name PRMvectorName;  // "vector"
extern PRM_Name PRMgrpnameName;  // "grpname"
extern PRM_Name PRMgrptoselName;  // "grptosel" "selection <-- group"
extern PRM_Name PRMaddtoselName;  // "addtosel" "selection <-- selection + group"
extern PRM_Name PRMsubfromselName;  // "subfromsel" "selection <-- selection - group"
extern PRM_Name PRMxsectgrpName;  // "xsectgrp" "selection <-- selection intersected with group"
extern PRM_Name PRMseltogrpName;  // "seltogrp" "group <-- selection"
extern PRM_Name PRMaddtogrpName;  // "addtogrp" "group <-- group + selection"
extern PRM_Name PRMsubfromgrpName;  // "subfromgrp" "group <-- group - selection"
extern PRM_Name PRMvertexName;  // "vertex"
extern PRM_Name PRMambName;  // "amb"
extern PRM_Name PRMdiffDiffuseName;  // "diff" "Diffuse"
extern PRM_Name PRMspecName;  // "spec"
extern PRM_Name PRMreflName;  // "refl"
extern PRM_Name PRMtransName;  // "trans"
extern PRM_Name PRMemitName;  // "emit"
extern PRM_Name PRMroughName;  // "rough"
extern PRM_Name PRMrefractName;  // "refract"
extern PRM_Name PRMfresnelName;  // "fresnel"
extern PRM_Name PRMaparaName;  // "apara"
extern PRM_Name PRMaperpName;  // "aperp"
extern PRM_Name PRMarollName;  // "aroll"
extern PRM_Name PRMshadowName;  // "shadow"
extern PRM_Name PRMbiasShadowBiasName;  // "bias" "Shadow Bias"
extern PRM_Name PRMprtypeName;  // "prtype"
extern PRM_Name PRMprsizeName;  // "prsize"
extern PRM_Name PRMprblurName;  // "prblur"
extern PRM_Name PRMprsphereName;  // "prsphere"
extern PRM_Name PRMinsetName;  // "inset"
extern PRM_Name PRMfrontTypeName;  // "frontType"
extern PRM_Name PRMbackTypeName;  // "backType"
extern PRM_Name PRMsideTypeName;  // "sideType"
extern PRM_Name PRMdoFuseName;  // "doFuse"
extern PRM_Name PRMshareFacesName;  // "shareFaces"
extern PRM_Name PRMremoveSharedSidesName;  // "removeSharedSides"
extern PRM_Name PRMpolysConvertMeshToPolygonsName;  // "polys" "Convert Mesh To Polygons"
extern PRM_Name PRMorientPolysName;  // "orientPolys"

// Default sets: one record per component. Sets of 12 equal records serve any
// vector size up to 12.
extern PRM_Default PRMpositionDefaults[3];  // the position expressions $TX, $TY, $TZ
extern PRM_Default PRMxAxisDefaults[3];  // unit x
extern PRM_Default PRMyAxisDefaults[3];  // unit y
extern PRM_Default PRMzAxisDefaults[3];  // unit z
extern PRM_Default PRMminusOneDefaults[12];  // -1
extern PRM_Default PRMpointOneDefaults[12];  // 0.1
extern PRM_Default PRMzeroDefaults[12];  // 0
extern PRM_Default PRMoneDefaults[12];  // 1
extern PRM_Default PRMtwoDefaults[12];  // 2
extern PRM_Default PRMthreeDefaults[12];  // 3
extern PRM_Default PRMfourDefaults[12];  // 4
extern PRM_Default PRMtenDefaults[12];  // 10
extern PRM_Default PRMtwentyDefaults[12];  // 20
extern PRM_Default PRMninetyDefaults[12];  // 90
extern PRM_Default PRMhundredDefaults[12];  // 100
extern PRM_Default PRMhalfTurnDefaults[12];  // 180
extern PRM_Default PRMfullTurnDefaults[12];  // 360
extern PRM_Default PRMangleRangeDefaults[2];  // 0, 360
extern PRM_Default PRMreverseHalfTurnDefaults[2];  // 180, 0
extern PRM_Default PRMorderDefaults[1];  // spline order 4
extern PRM_Default PRMorder2Defaults[1];  // spline order 4 (a second, separate set)
extern PRM_Default PRMimageNameDefaults[1];  // the default map image
extern PRM_Default PRMimageName2Defaults[1];  // the default map image (a second, separate set)
extern PRM_Default PRMgroupNameDefaults[1];  // group name "group1"
extern PRM_Default PRMnewNameDefaults[1];  // "new_name"
extern PRM_Default PRMtwentiethDefaults[1];  // 0.05
extern PRM_Default PRMhalfDefaults[1];  // 0.5
extern PRM_Default PRMsingleOneDefaults[1];  // 1
extern PRM_Default PRMthousandthDefaults[1];  // 0.001
extern PRM_Default PRMhundredthDefaults[1];  // 0.01
extern PRM_Default PRMsingleZeroDefaults[1];  // 0
extern PRM_Default PRMtenthNineTenthsDefaults[2];  // 0.1, 0.9
extern PRM_Default PRMoneZeroDefaults[2];  // 1, 0
extern PRM_Default PRMtwoZerosDefaults[2];  // 0, 0

// Ranges (minimum flags, minimum, maximum flags, maximum); flags 1 mark a
// user-interface range, 3 a hard limit.
extern PRM_Range PRMrange1;  // ui 0 .. ui 360
extern PRM_Range PRMrange2;  // hard 0 .. hard 180
extern PRM_Range PRMrange3;  // hard 0 .. ui 100
extern PRM_Range PRMrange4;  // ui -100 .. hard 0
extern PRM_Range PRMrange5;  // hard 0.0001 .. ui 1000
extern PRM_Range PRMrange6;  // hard 3 .. ui 50
extern PRM_Range PRMrange7;  // hard 2 .. ui 50
extern PRM_Range PRMrange8;  // hard 1 .. ui 50
extern PRM_Range PRMrange9;  // hard 0 .. ui 50
extern PRM_Range PRMrange10;  // hard 1 .. ui 100
extern PRM_Range PRMrange11;  // hard 0 .. ui 5
extern PRM_Range PRMrange12;  // ui 1 .. ui 300
extern PRM_Range PRMrange13;  // hard 0 .. ui 10
extern PRM_Range PRMrange14;  // hard 1 .. ui 5
extern PRM_Range PRMrange15;  // hard 1 .. ui 10
extern PRM_Range PRMrange16;  // hard 0.001 .. ui 5
extern PRM_Range PRMrange17;  // hard 0 .. ui 10
extern PRM_Range PRMrange18;  // ui 0 .. ui 200
extern PRM_Range PRMrange19;  // ui -5 .. ui 5
extern PRM_Range PRMrange20;  // ui -10 .. ui 10
extern PRM_Range PRMrange21;  // hard 2 .. hard 11  (spline orders)
extern PRM_Range PRMrange22;  // ui -5 .. ui 10
extern PRM_Range PRMrange23;  // hard 0 .. hard 1  (unit range)
extern PRM_Range PRMrange24;  // hard 0 .. hard 1  (unit range)
extern PRM_Range PRMrange25;  // hard 0 .. hard 1  (unit range)
extern PRM_Range PRMrange26;  // hard 0 .. hard 1  (unit range)
extern PRM_Range PRMrange27;  // hard 2 .. ui 20
extern PRM_Range PRMrange28;  // hard 0 .. ui 1

// Menus and their item arrays; each item array ends with an empty item.
extern PRM_Name PRMtoggleItems[3];  // off/on
extern PRM_ChoiceList PRMtoggleMenu;
extern PRM_Name PRMgroupTypeItems[3];  // primitives or points
extern PRM_ChoiceList PRMgroupTypeMenu;
extern PRM_Name PRMplaneItems[4];  // coordinate planes
extern PRM_ChoiceList PRMplaneMenu;
extern PRM_Name PRMaxisItems[4];  // coordinate axes
extern PRM_ChoiceList PRMaxisMenu;
extern PRM_Name PRMtransformOrderItems[7];  // transform order
extern PRM_ChoiceList PRMtransformOrderMenu;
extern PRM_Name PRMrotateOrderItems[7];  // rotate order
extern PRM_ChoiceList PRMrotateOrderMenu;
extern PRM_Name PRMchannelRGBItems[7];  // channel, with RGB
extern PRM_ChoiceList PRMchannelRGBMenu;
extern PRM_Name PRMsingleChannelItems[6];  // single channel
extern PRM_ChoiceList PRMsingleChannelMenu;
extern PRM_Name PRMchannelHSVItems[9];  // channel, with HSV
extern PRM_ChoiceList PRMchannelHSVMenu;
extern PRM_Name PRMchannelRGBAItems[6];  // RGBA channel
extern PRM_ChoiceList PRMchannelRGBAMenu;
extern PRM_Name PRMmapSourceItems[7];  // map source
extern PRM_ChoiceList PRMmapSourceMenu;
extern PRM_Name PRMnoiseTypeItems[5];  // noise type
extern PRM_ChoiceList PRMnoiseTypeMenu;
extern PRM_Name PRMintegrationItems[4];  // integration method
extern PRM_ChoiceList PRMintegrationMenu;
extern PRM_Name PRMprimTypeItems[6];  // primitive type
extern PRM_ChoiceList PRMprimTypeMenu;
extern PRM_Name PRMconnectivityItems[7];  // connectivity
extern PRM_ChoiceList PRMconnectivityMenu;
extern PRM_Name PRMconnectivityInheritItems[8];  // connectivity, with inherit
extern PRM_ChoiceList PRMconnectivityInheritMenu;
extern PRM_Name PRMarcTypeItems[5];  // arc type
extern PRM_ChoiceList PRMarcTypeMenu;
extern PRM_Name PRMprimOrderItems[4];  // primitive order at points
extern PRM_ChoiceList PRMprimOrderMenu;
extern PRM_Name PRMendCapItems[6];  // end cap
extern PRM_ChoiceList PRMendCapMenu;
extern PRM_Name PRMwrapUItems[4];  // wrap in U
extern PRM_ChoiceList PRMwrapUMenu;
extern PRM_Name PRMwrapVItems[4];  // wrap in V
extern PRM_ChoiceList PRMwrapVMenu;
extern PRM_Name PRMinterpUItems[4];  // interpolate in U (the third token is "ifprimiv", as stored in saved files)
extern PRM_ChoiceList PRMinterpUMenu;
extern PRM_Name PRMinterpVItems[4];  // interpolate in V
extern PRM_ChoiceList PRMinterpVMenu;
extern PRM_Name PRMupLockItems[6];  // up-vector lock
extern PRM_ChoiceList PRMupLockMenu;
extern PRM_Name PRMparticleRenderItems[7];  // particle rendering
extern PRM_ChoiceList PRMparticleRenderMenu;
extern PRM_Name PRMjoinDirectionItems[3];  // join direction
extern PRM_ChoiceList PRMjoinDirectionMenu;
extern PRM_Name PRMprimGroupingItems[4];  // primitive grouping
extern PRM_ChoiceList PRMprimGroupingMenu;
extern PRM_Name PRMpointGroupingItems[5];  // point grouping
extern PRM_ChoiceList PRMpointGroupingMenu;
