/*
 * Describes parameters and derives the token and label of each vector component from the
 * parameter's name and the naming bits in its type word. Construction and copying only store
 * values and pointers. The first component query builds the tokens of the whole vector, and later
 * ones reuse them until the template is assigned to or destroyed. Labels come from fixed tables
 * and fall back to the tokens. The counting function walks a template array up to its terminator
 * and can step over the contents of switchers.
 */
#include "prm/PRM_Template.h"

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the token of component index of a parameter with token T, naming
// scheme and vector size size.
void
makeComponentToken(UT_String &out, const char *token, unsigned scheme,
                   int size, int index)
{
    // The switch picks a fixed word or a set of letters. A suffix still null after it means the
    // scheme has no word for this size and index, and the fallback below decides.
    const char *prefix = "";
    const char *suffix = 0;
    const char *letters = 0;
    char number[16];

    switch (scheme) {
    case PRM_VEC_XYZW: letters = "xyzw"; break;
    case PRM_VEC_UVW: letters = "uvw"; break;
    case PRM_VEC_RGBA: letters = "rgba"; break;
    case PRM_VEC_XYWH: letters = "xywh"; break;
    case PRM_VEC_BEGINEND:
        // Here the word goes in front: "rot" gives "beginrot" and "endrot". The empty suffix keeps
        // the fallback from adding a number as well.
        if (size == 2 && (index == 0 || index == 1)) {
            prefix = index == 0 ? "begin" : "end";
            suffix = "";
        }
        break;
    case PRM_VEC_MAXMIN:
        if (size == 2 && index >= 0 && index < 2) {
            static const char *const two[] = { "max", "min" };
            suffix = two[index];
        } else if (size == 4 && index >= 0 && index < 4) {
            static const char *const four[] = { "maxu", "maxv", "minu",
                                                "minv" };
            suffix = four[index];
        }
        break;
    case PRM_VEC_MINMAX:
        if (size == 2 && index >= 0 && index < 2) {
            static const char *const two[] = { "min", "max" };
            suffix = two[index];
        } else if (size == 4 && index >= 0 && index < 4) {
            static const char *const four[] = { "minu", "minv", "maxu",
                                                "maxv" };
            suffix = four[index];
        }
        break;
    case PRM_VEC_STARTEND:
        if ((size == 2 || size == 3) && index >= 0 && index < size) {
            static const char *const three[] = { "start", "end", "inc" };
            suffix = three[index];
        }
        break;
    case PRM_VEC_LEFTRIGHT:
        // Size 1 is accepted too, so a single component named "mask" becomes "maskleft" and does
        // not keep the plain token as in other schemes.
        if ((size == 1 || size == 2) && index >= 0 && index < 2) {
            static const char *const two[] = { "left", "right" };
            suffix = two[index];
        } else if (size == 3 && index >= 0 && index < 3) {
            static const char *const three[] = { "left", "middle", "right" };
            suffix = three[index];
        }
        break;
    default:
        break;
    }

    if (!suffix) {
        // Tested before the letters, so a one-component XYZW parameter "t" stays "t" and does not
        // become "tx".
        if (size == 1 && index == 0) {
            // A single component is the parameter itself.
            suffix = "";
        } else if (letters && index >= 0 &&
                   index < static_cast<int>(std::strlen(letters))) {
            number[0] = letters[index];
            number[1] = '\0';
            suffix = number;
        } else {
            // Numbers start at 1 and also serve where the letters run out: index 3 of a UVW
            // parameter "t" gives "t4".
            std::snprintf(number, sizeof(number), "%d", index + 1);
            suffix = number;
        }
    }

    // out is overwritten before token is read, so token must not point into out's own text;
    // callers pass a separate copy.
    out.assign(prefix);
    out += token ? token : "";
    out += suffix;
}

// The label of component index, or null when the scheme gives none.
const char *
componentLabel(unsigned scheme, int size, int index)
{
    if (index < 0)
        return 0;
    if (scheme == PRM_VEC_XYZW) {
        static const char *const xyz[] = { "X", "Y", "Z" };
        // There is no label for a fourth component, although its token has the letter w;
        // getComponentLabel then returns the token.
        return index < 3 ? xyz[index] : 0;
    }
    if (scheme == PRM_VEC_RGBA) {
        static const char *const rgba[] = { "Red", "Green", "Blue", "Alpha" };
        return index < 4 ? rgba[index] : 0;
    }
    if (scheme == PRM_VEC_LEFTRIGHT) {
        if (size < 3) {
            static const char *const two[] = { "Left", "Right" };
            return index < 2 ? two[index] : 0;
        }
        static const char *const three[] = { "Left", "Middle", "Right" };
        return index < 3 ? three[index] : 0;
    }
    return 0;
}

} // namespace

PRM_Name *
PRMgetDefaultParmName()
{
    // One object serves every template built without a name, so a change made through this pointer
    // shows in all of them.
    static PRM_Name theName("parm", "Parameter");
    return &theName;
}

PRM_Template::PRM_Template()
    : myType(0), myExtendedType(0), myVectorSize(1),
      myName(PRMgetDefaultParmName()), myDefaults(0), myChoiceList(0),
      myRange(0), myCallback(0), mySpareData(0), myComponentTokens(0)
{
}

// A vector size below 1 becomes 1 and a null name becomes the shared one, so other methods can
// rely on component 0 and on a name being there.
PRM_Template::PRM_Template(unsigned type, int vectorSize, PRM_Name *name,
                           PRM_Default *defaults, PRM_ChoiceList *choiceList,
                           PRM_Range *range, PRM_Callback callback,
                           void *spareData)
    : myType(type), myExtendedType(0), myVectorSize(vectorSize < 1 ? 1 : vectorSize),
      myName(name ? name : PRMgetDefaultParmName()), myDefaults(defaults),
      myChoiceList(choiceList), myRange(range), myCallback(callback),
      mySpareData(spareData), myComponentTokens(0)
{
}

PRM_Template::PRM_Template(unsigned type, int extendedType, int vectorSize,
                           PRM_Name *name, PRM_Default *defaults,
                           PRM_ChoiceList *choiceList, PRM_Range *range,
                           PRM_Callback callback, void *spareData)
    : myType(type), myExtendedType(extendedType),
      myVectorSize(vectorSize < 1 ? 1 : vectorSize),
      myName(name ? name : PRMgetDefaultParmName()), myDefaults(defaults),
      myChoiceList(choiceList), myRange(range), myCallback(callback),
      mySpareData(spareData), myComponentTokens(0)
{
}

// The pointers are shared with src, but the token array is not: both destructors would delete it.
// The untrusted mark is copied explicitly, since its member initialiser would otherwise reset it
// to 0.
PRM_Template::PRM_Template(const PRM_Template &src)
    : myType(src.myType), myExtendedType(src.myExtendedType),
      myVectorSize(src.myVectorSize), myName(src.myName),
      myDefaults(src.myDefaults), myChoiceList(src.myChoiceList),
      myRange(src.myRange), myCallback(src.myCallback),
      mySpareData(src.mySpareData), myComponentTokens(0),
      myUntrustedDefaults(src.myUntrustedDefaults)
{
}

PRM_Template &
PRM_Template::operator=(const PRM_Template &src)
{
    if (this == &src)
        return *this;
    // The old tokens follow the old name, scheme and vector size. Kept, they would be wrong, and
    // too few if the new vector is longer.
    freeComponentTokens();
    myType = src.myType;
    myExtendedType = src.myExtendedType;
    myVectorSize = src.myVectorSize;
    myName = src.myName;
    myDefaults = src.myDefaults;
    myChoiceList = src.myChoiceList;
    myRange = src.myRange;
    myCallback = src.myCallback;
    mySpareData = src.mySpareData;
    myUntrustedDefaults = src.myUntrustedDefaults;
    return *this;
}

PRM_Template::~PRM_Template()
{
    freeComponentTokens();
}

void
PRM_Template::freeComponentTokens() const
{
    delete[] myComponentTokens;
    // Null marks the tokens as not built, so the next query builds them again and a second call
    // here deletes nothing.
    myComponentTokens = 0;
}

void
PRM_Template::buildComponentTokens() const
{
    if (myComponentTokens)
        return;
    // The canonical token of a "__" name lives in a shared string; keep a
    // copy while the components are built.
    UT_String token(getToken(), 1);
    UT_String *tokens = new UT_String[myVectorSize];
    for (int i = myVectorSize - 1; i >= 0; --i)
        makeComponentToken(tokens[i], token.buffer(), getNamingScheme(),
                           myVectorSize, i);
    myComponentTokens = tokens;
}

const PRM_Default *
PRM_Template::getDefault(int i) const
{
    // Only the vector size limits i; the length of the defaults array is not stored, so its
    // creator must supply one entry for each component.
    if (!myDefaults || i < 0 || i >= myVectorSize)
        return 0;
    return &myDefaults[i];
}

const char *
PRM_Template::getToken() const
{
    // myName needs no null check, because the constructors replace a null name and copies take
    // theirs from a constructed template.
    return myName->getToken();
}

const char *
PRM_Template::getLabel() const
{
    return myName->getLabel();
}

void
PRM_Template::getToken(UT_String &out) const
{
    out = getToken();
}

void
PRM_Template::getLabel(UT_String &out) const
{
    out = getLabel();
}

int
PRM_Template::matchesName(const char *name) const
{
    return myName->matches(name);
}

unsigned short
PRM_Template::getNameFlags() const
{
    return myName->getFlags();
}

void
PRM_Template::getComponentToken(UT_String &out, int index) const
{
    buildComponentTokens();
    if (index >= 0 && index < myVectorSize) {
        // out refers to the stored token, so it must not be used after this template is assigned
        // to or destroyed.
        out = myComponentTokens[index].buffer();
        return;
    }
    UT_String token(getToken(), 1);
    // Index 3 of a three-component XYZW parameter "t" gives "tw" here.
    makeComponentToken(out, token.buffer(), getNamingScheme(), myVectorSize,
                       index);
}

int
PRM_Template::findComponent(const char *name) const
{
    if (!name)
        return -1;
    buildComponentTokens();
    for (int i = 0; i < myVectorSize; ++i) {
        const char *token = myComponentTokens[i].buffer();
        // The whole token must match, case included: with XYZW naming and token "t", "ty" gives 1
        // and "t" alone gives -1 if there are several components.
        if (token && std::strcmp(token, name) == 0)
            return i;
    }
    return -1;
}

void
PRM_Template::getComponentLabel(UT_String &out, int index) const
{
    const char *label = componentLabel(getNamingScheme(), myVectorSize, index);
    if (label) {
        buildComponentTokens();
        out = label;
        return;
    }
    getComponentToken(out, index);
}

int
PRMcountTemplates(const PRM_Template *templates, int topLevelOnly)
{
    if (!templates)
        return 0;
    int count = 0;
    const PRM_Template *t = templates;
    while (t->getType() != 0) {
        ++count;
        unsigned type = t->getType();
        // The class is checked too, because the same bit on a number means a direction: 0x409 is a
        // switcher, 0x612 is not.
        bool switcher = (type & PRM_TYPE_SWITCHER) &&
                        (type & PRM_TYPE_CLASS_MASK) == PRM_TYPE_ORDINAL;
        ++t;
        if (!topLevelOnly || !switcher)
            continue;
        const PRM_Template *sw = t - 1;
        int skip = 0;
        for (int i = 0; i < sw->getVectorSize(); ++i) {
            const PRM_Default *d = sw->getDefault(i);
            // Each default of a switcher holds the number of templates in one folder. Defaults 3
            // and 2 skip the next five entries, and only the switcher itself is counted.
            if (d)
                skip += static_cast<int>(d->getFloat());
        }
        // The type check stops the skip at the terminator when the defaults add up to more
        // templates than follow.
        for (; skip > 0 && t->getType() != 0; --skip)
            ++t;
    }
    return count;
}
