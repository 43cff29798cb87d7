// How a viewport draws geometry: which decorations appear and for which
// part of the geometry, the display mode, the guides, hidden lines,
// textures, transparency, culling, level of detail and the twenty scene
// colours. Every 3D viewport owns one; the drawing layer reads it while
// it draws.
//
// The scene colours come from a process-wide table of named colours, read
// once from "config/3DSceneColors" (GRloadSceneColors).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "util/UT_Color.h"

class GB_Group;
class UT_SymbolTable;

// Word A of the flag record (bit 0 least significant).
enum GR_WordABits : uint32_t {
    GR_A_RESTRICT = 0x3,            // 1 selected, 2 non-selected, 3 all
    GR_A_POINT_MARKERS = 2,         // shifts of the two-bit fields
    GR_A_POINT_NUMBERS = 4,
    GR_A_POINT_NORMALS = 6,
    GR_A_POINT_UVS = 8,
    GR_A_POINT_POSITIONS = 10,
    GR_A_VERTEX_NUMBERS = 12,
    GR_A_VERTEX_UVS = 14,
    GR_A_PRIM_NUMBERS = 16,
    GR_A_PRIM_NORMALS = 18,
    GR_A_PRIM_HULLS = 20,
    GR_A_HULLS_ONLY = 1u << 22,
    GR_A_PRIM_BREAKPOINTS = 23,
    GR_A_PROFILES = 25,
    GR_A_PROFILE_NUMBERS = 27,
    GR_A_GUIDE_ORIGIN = 1u << 29,
    GR_A_GUIDE_VIEW_AXES = 1u << 30,
    GR_A_GUIDE_CARRIED = 1u << 31
};

// Word B.
enum GR_WordBBits : uint32_t {
    GR_B_GRID_XY = 1u << 1,
    GR_B_GRID_XZ = 1u << 2,
    GR_B_GRID_YZ = 1u << 3,
    // Carried for the viewer: the 3D scene gadget draws details of its
    // kind A (B) only while the default options have the bit set.
    GR_B_KIND_A_SHOWN = 1u << 5,
    GR_B_KIND_B_SHOWN = 1u << 6,
    GR_B_FIELD_CHART = 1u << 7,
    GR_B_SAFE_AREA = 1u << 8,
    GR_B_TEXTURES = 1u << 9,
    GR_B_TRANSPARENCY = 1u << 10,
    GR_B_PROJECTED_TEXTURES = 1u << 11,
    GR_B_BACKFACE = 1u << 13,
    GR_B_MOVE_WIRE = 1u << 14,
    GR_B_MODE_SHIFT = 15,           // two bits: 1 wire, 2 shaded, 3 variant
    GR_B_PLAIN_SHADED = 1u << 17,
    GR_B_HIDDEN_WIRE = 1u << 18,
    GR_B_HIDDEN_DISPLAY = 1u << 19,
    GR_B_HIDDEN_MOVING = 1u << 20,
    GR_B_HIDDEN_TEMPLATE = 1u << 21,
    GR_B_HIDDEN_THIRD = 1u << 22,
    GR_B_GHOST_FILL = 1u << 23,
    GR_B_WIRE_OVER_SHADED = 1u << 24,
    GR_B_HIDE_CURSOR = 1u << 25,
    GR_B_SMOOTH_LINES = 1u << 26
};
static_assert(GR_B_TEXTURES == 0x200 && GR_B_HIDDEN_WIRE == 0x40000 &&
                  GR_B_KIND_A_SHOWN == 0x20 && GR_B_KIND_B_SHOWN == 0x40 &&
                  GR_A_GUIDE_ORIGIN == 0x20000000,
              "display option bits keep their stored positions");

// The scene colours, in field order.
enum GR_SceneColor {
    GR_AUX_GEO = 0,
    GR_SELECTED_AUX_GEO,
    GR_AXES,
    GR_X_AXES,
    GR_Y_AXES,
    GR_Z_AXES,
    GR_SELECTED_AXES,
    GR_PRIM_INFO,
    GR_SELECTED_PRIM_INFO,
    GR_SELECTED_PRIM,
    GR_PRIM_CLOSURE,
    GR_POINT,
    GR_SELECTED_POINT,
    GR_POINT_CLOSURE,
    GR_TEMPLATE,
    GR_GHOST_DISPLAY,
    GR_BACKGROUND,
    GR_WIREFRAME,
    GR_GUIDE1,
    GR_GUIDE2,
    GR_SCENE_COLOR_COUNT
};
static_assert(GR_SCENE_COLOR_COUNT == 20, "twenty scene colours");

// The scheme key of a scene colour.
const char *GRsceneColorKey(int which);

class GR_DisplayOption {
public:
    GR_DisplayOption();
    GR_DisplayOption(const GR_DisplayOption &other);
    GR_DisplayOption &operator=(const GR_DisplayOption &other);

    void applySceneColors();
    // Reads the stored form; 0 on success, -1 on failure (fields read
    // before the failure keep their new values).
    int load(std::istream &is);
    void copyColors(const GR_DisplayOption &other);
    int sameDisplay(const GR_DisplayOption &other) const;
    int useHiddenLine(int kinds) const;
    void setDisplayMode(short mode);
    int getDisplayMode() const { return int((wordB >> GR_B_MODE_SHIFT) & 3); }

    // A two-bit decoration field of word A at its shift.
    int getDecoration(int shift) const { return int((wordA >> shift) & 3); }
    void setDecoration(int shift, int value)
    {
        wordA = (wordA & ~(3u << shift)) | (uint32_t(value & 3) << shift);
    }

    UT_Color &color(int which) { return myColors[which]; }
    const UT_Color &color(int which) const { return myColors[which]; }
    // The current auxiliary colour (AuxGeoColor or SelectedAuxGeoColor).
    UT_Color &auxColor() { return myColors[myAuxIsSelected ? 1 : 0]; }
    void setAuxSelected(int on) { myAuxIsSelected = on ? 1 : 0; }
    int isAuxSelected() const { return myAuxIsSelected; }

    // The process-wide level of detail (-1 until the first object reads
    // KELVO_LOD); tests set it back to -1.
    static float getProcessLevel();
    static void resetProcessLevel();

    // The flag record (stored as raw bytes) and the other fields.
    int32_t modeThree;
    uint32_t wordA;
    uint32_t wordB;
    uint32_t furtherFlags;
    uint32_t primMask;
    uint32_t pickMask;
    float normalScale;
    float lod;
    float hiddenLine[2];
    GB_Group *group;
    unsigned cullStride;
    unsigned cullCount;
    float wireWidth;
    int transparentPass;
    int spare;
    int fillOnly;
    int viewMoving;

private:
    UT_Color myColors[GR_SCENE_COLOR_COUNT];
    int myAuxIsSelected;
};

// The scene colour table (created empty on first use; does not read the
// scheme file).
UT_SymbolTable *GRgetSceneColorTable();
// Reads "config/3DSceneColors" into the table, once per process.
void GRloadSceneColors();
// Reads a scheme from a stream into the table (the file reader's body).
void GRreadSceneColors(std::istream &is);
// The table's colour of that name, added as RGB (r, g, b) when missing.
const UT_Color &GRgetSceneColor(const char *name, float r, float g, float b);
// Empties the table and forgets that the file was read (tests only).
void GRresetSceneColors();
