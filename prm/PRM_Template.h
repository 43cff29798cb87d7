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
};

// The number of templates before the terminator; with topLevelOnly, the
// contents of switcher folders are skipped and not counted.
int PRMcountTemplates(const PRM_Template *templates, int topLevelOnly);

// The shared name "parm" / "Parameter" that templates built without a name
// use.
PRM_Name *PRMgetDefaultParmName();

#endif
