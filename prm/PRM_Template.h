#ifndef PRM_TEMPLATE_H
#define PRM_TEMPLATE_H

#include "util/UT_String.h"

class PRM_Name;
class PRM_Default;
class PRM_ChoiceList;
class PRM_Range;

// Bits of the template type word.
enum {
    PRM_TYPE_CLASS_MASK = 0x3,  // value class
    PRM_TYPE_NONE = 0x0,        // only the terminating template
    PRM_TYPE_ORDINAL = 0x1,
    PRM_TYPE_FLOAT = 0x2,       // animated number
    PRM_TYPE_STRING = 0x3,

    PRM_TYPE_SILENT = 0x8,      // setting the value sends no change event
    PRM_TYPE_VEC_MASK = 0xF0,   // component naming scheme

    PRM_TYPE_TOGGLE = 0x100,    // ordinal toggle; number: integer;
                                // string: script text
    PRM_TYPE_BUTTON = 0x200,    // ordinal button; number: linkable;
                                // string: file name
    PRM_TYPE_SWITCHER = 0x400,  // ordinal switcher; number: direction
    PRM_TYPE_BITMASK = 0x800,   // ordinal bit mask
    PRM_TYPE_ANGLE = 0x1000,    // number: angle in degrees
    PRM_TYPE_BUTTONS = 0x2000,  // ordinal: mouse-button mask (one component
                                // a button); stored, not interpreted
    PRM_TYPE_FILE_KIND_MASK = 0xF0000,
    PRM_TYPE_COLOR_ALPHA = 0x2000000
};

// Component naming schemes (the PRM_TYPE_VEC_MASK bits).
enum {
    PRM_VEC_NUMBERED = 0x00,  // T1, T2, ...
    PRM_VEC_XYZW = 0x10,
    PRM_VEC_UVW = 0x20,
    PRM_VEC_RGBA = 0x30,
    PRM_VEC_BEGINEND = 0x40,  // beginT, endT
    PRM_VEC_MAXMIN = 0x50,
    PRM_VEC_MINMAX = 0x60,
    PRM_VEC_STARTEND = 0x70,
    PRM_VEC_XYWH = 0x80,
    PRM_VEC_LEFTRIGHT = 0x90
};

// The bits 0x100 to 0x400 and the file kinds mean something for one value
// class each; these are their names on that class.
enum {
    PRM_TYPE_INTEGER = PRM_TYPE_TOGGLE,      // number: integer valued
    PRM_TYPE_SCRIPT = PRM_TYPE_TOGGLE,       // string: program and arguments
    PRM_TYPE_LINKABLE = PRM_TYPE_BUTTON,     // number: follows linked nodes
    PRM_TYPE_FILE = PRM_TYPE_BUTTON,         // string: file name
    PRM_TYPE_DIRECTION = PRM_TYPE_SWITCHER,  // number: direction vector
    PRM_TYPE_FILE_IMAGE = 0x10000,           // file kinds of a file name
    PRM_TYPE_FILE_GEOMETRY = 0x20000,
    PRM_TYPE_FILE_WRITE = 0x40000,
    PRM_TYPE_FILE_IMAGE_NAME = 0x70000
};

// The whole type words templates are built with. Whole words are compared
// when parameters are linked and when values pass to a rebuilt list, so each
// keeps the value that saved projects and dialog scripts rely on (asserted
// below).
enum : unsigned {
    PRM_WORD_MENU = PRM_TYPE_ORDINAL,
    PRM_WORD_TOGGLE = PRM_TYPE_ORDINAL | PRM_TYPE_TOGGLE,
    PRM_WORD_BUTTON = PRM_TYPE_ORDINAL | PRM_TYPE_BUTTON,
    // Which mouse buttons count: left, middle and right components, each
    // 0 or 1.
    PRM_WORD_BUTTON_MASK = PRM_TYPE_ORDINAL | PRM_VEC_LEFTRIGHT | PRM_TYPE_BUTTONS,
    PRM_WORD_SWITCHER =
        PRM_TYPE_ORDINAL | PRM_TYPE_SILENT | PRM_TYPE_SWITCHER,
    PRM_WORD_FLOAT_UNLINKED = PRM_TYPE_FLOAT,
    PRM_WORD_FLOAT = PRM_TYPE_FLOAT | PRM_TYPE_LINKABLE,
    PRM_WORD_INT_UNLINKED = PRM_TYPE_FLOAT | PRM_TYPE_INTEGER,
    PRM_WORD_INT = PRM_TYPE_FLOAT | PRM_TYPE_INTEGER | PRM_TYPE_LINKABLE,
    PRM_WORD_XYZ = PRM_TYPE_FLOAT | PRM_VEC_XYZW | PRM_TYPE_LINKABLE,
    PRM_WORD_XYZ_INT_UNLINKED =
        PRM_TYPE_FLOAT | PRM_VEC_XYZW | PRM_TYPE_INTEGER,
    PRM_WORD_XYZ_INT = PRM_TYPE_FLOAT | PRM_VEC_XYZW | PRM_TYPE_INTEGER |
                       PRM_TYPE_LINKABLE,
    PRM_WORD_RGB_UNLINKED = PRM_TYPE_FLOAT | PRM_VEC_RGBA,
    PRM_WORD_RGB = PRM_TYPE_FLOAT | PRM_VEC_RGBA | PRM_TYPE_LINKABLE,
    PRM_WORD_RGBA_UNLINKED =
        PRM_TYPE_FLOAT | PRM_VEC_RGBA | PRM_TYPE_COLOR_ALPHA,
    PRM_WORD_MINMAX = PRM_TYPE_FLOAT | PRM_VEC_MINMAX | PRM_TYPE_LINKABLE,
    PRM_WORD_DIRECTION_UNLINKED =
        PRM_TYPE_FLOAT | PRM_VEC_XYZW | PRM_TYPE_DIRECTION,
    PRM_WORD_DIRECTION = PRM_TYPE_FLOAT | PRM_VEC_XYZW | PRM_TYPE_DIRECTION |
                         PRM_TYPE_LINKABLE,
    // Angles carry the begin/end naming bits.
    PRM_WORD_ANGLE_UNLINKED =
        PRM_TYPE_FLOAT | PRM_VEC_BEGINEND | PRM_TYPE_ANGLE,
    PRM_WORD_ANGLE = PRM_TYPE_FLOAT | PRM_VEC_BEGINEND | PRM_TYPE_ANGLE |
                     PRM_TYPE_LINKABLE,
    PRM_WORD_STRING = PRM_TYPE_STRING,
    PRM_WORD_SCRIPT = PRM_TYPE_STRING | PRM_TYPE_SCRIPT,
    PRM_WORD_FILE = PRM_TYPE_STRING | PRM_TYPE_FILE,
    PRM_WORD_IMAGE_FILE = PRM_TYPE_STRING | PRM_TYPE_FILE | PRM_TYPE_FILE_IMAGE,
    PRM_WORD_GEOMETRY_FILE =
        PRM_TYPE_STRING | PRM_TYPE_FILE | PRM_TYPE_FILE_GEOMETRY
};

static_assert(PRM_WORD_MENU == 0x1 && PRM_WORD_TOGGLE == 0x101 &&
                  PRM_WORD_BUTTON == 0x201 && PRM_WORD_SWITCHER == 0x409 &&
                  PRM_WORD_BUTTON_MASK == 0x2091,
              "ordinal type words keep their stored values");
static_assert(PRM_WORD_FLOAT_UNLINKED == 0x2 && PRM_WORD_FLOAT == 0x202 &&
                  PRM_WORD_INT_UNLINKED == 0x102 && PRM_WORD_INT == 0x302 &&
                  PRM_WORD_XYZ == 0x212 && PRM_WORD_XYZ_INT_UNLINKED == 0x112 &&
                  PRM_WORD_XYZ_INT == 0x312 &&
                  PRM_WORD_RGB_UNLINKED == 0x32 && PRM_WORD_RGB == 0x232 &&
                  PRM_WORD_RGBA_UNLINKED == 0x2000032 &&
                  PRM_WORD_MINMAX == 0x262 &&
                  PRM_WORD_DIRECTION_UNLINKED == 0x412 &&
                  PRM_WORD_DIRECTION == 0x612 &&
                  PRM_WORD_ANGLE_UNLINKED == 0x1042 &&
                  PRM_WORD_ANGLE == 0x1242,
              "number type words keep their stored values");
static_assert(PRM_WORD_STRING == 0x3 && PRM_WORD_SCRIPT == 0x103 &&
                  PRM_WORD_FILE == 0x203 && PRM_WORD_IMAGE_FILE == 0x10203 &&
                  PRM_WORD_GEOMETRY_FILE == 0x20203,
              "string type words keep their stored values");

// A parameter callback: (owner data, chosen index, time) -> int.
typedef int (*PRM_Callback)(void *ownerData, int index, float time);

// One parameter description. Template arrays end with a template whose type
// word is 0. Everything a template points to is owned by its creator; the
// template owns only its lazily built component tokens.
class PRM_Template
{
public:
    // The terminating template: type 0, vector size 1, shared name.
    PRM_Template();
    PRM_Template(unsigned type, int vectorSize, PRM_Name *name,
                 PRM_Default *defaults = 0, PRM_ChoiceList *choiceList = 0,
                 PRM_Range *range = 0, PRM_Callback callback = 0,
                 void *spareData = 0);
    PRM_Template(unsigned type, int extendedType, int vectorSize,
                 PRM_Name *name, PRM_Default *defaults = 0,
                 PRM_ChoiceList *choiceList = 0, PRM_Range *range = 0,
                 PRM_Callback callback = 0, void *spareData = 0);
    // Copies the description; the component tokens are built anew.
    PRM_Template(const PRM_Template &src);
    PRM_Template &operator=(const PRM_Template &src);
    ~PRM_Template();

    unsigned getType() const { return myType; }
    int getExtendedType() const { return myExtendedType; }
    int getVectorSize() const { return myVectorSize; }
    PRM_Name *getNamePtr() const { return myName; }
    PRM_Default *getDefaults() const { return myDefaults; }
    // The default of component i, or null without defaults.
    const PRM_Default *getDefault(int i) const;
    PRM_ChoiceList *getChoiceListPtr() const { return myChoiceList; }
    PRM_Range *getRangePtr() const { return myRange; }
    PRM_Callback getCallback() const { return myCallback; }
    void *getSpareData() const { return mySpareData; }

    // 1 when the defaults came from untrusted content (a synth's dialog
    // script): values built from them keep that mark, so their texts and
    // default expressions run as untrusted content whoever made the node.
    int hasUntrustedDefaults() const { return myUntrustedDefaults; }
    void setUntrustedDefaults(int onoff) { myUntrustedDefaults = onoff ? 1 : 0; }

    unsigned getValueClass() const { return myType & PRM_TYPE_CLASS_MASK; }
    unsigned getNamingScheme() const { return myType & PRM_TYPE_VEC_MASK; }

    // out refers to the canonical token / the label (or token).
    void getToken(UT_String &out) const;
    void getLabel(UT_String &out) const;
    const char *getToken() const;
    const char *getLabel() const;
    int matchesName(const char *name) const;
    unsigned short getNameFlags() const;

    // out refers to the token of component index; an index outside the
    // vector receives an owned token built by the same rule, nothing stored.
    void getComponentToken(UT_String &out, int index) const;
    // The component index whose token is name, or -1.
    int findComponent(const char *name) const;
    // The component label; without one, the component token.
    void getComponentLabel(UT_String &out, int index) const;

private:
    void buildComponentTokens() const;
    void freeComponentTokens() const;

    unsigned myType;
    int myExtendedType;
    int myVectorSize;
    PRM_Name *myName;
    PRM_Default *myDefaults;
    PRM_ChoiceList *myChoiceList;
    PRM_Range *myRange;
    PRM_Callback myCallback;
    void *mySpareData;
    mutable UT_String *myComponentTokens;
    unsigned char myUntrustedDefaults = 0;
};

// The number of templates before the terminator; with topLevelOnly, the
// contents of switcher folders are skipped and not counted.
int PRMcountTemplates(const PRM_Template *templates, int topLevelOnly);

// The shared name "parm" / "Parameter" that templates built without a name
// use.
PRM_Name *PRMgetDefaultParmName();

#endif
