/*
 * Stores parameter values as one integer or one text per component, and reads, sets, copies and
 * loads them. PRM_Value supplies neutral answers for what a value without channels does not
 * support, and the two classes override what they need. Data arrives through the setters, command
 * words or a saved stream, is kept raw, and is worked on at evaluation: an ordinal is held to its
 * template's range and shown through its menu, a string is expanded by the owner's manager. The
 * template gives size, defaults, range and menu, and may be null. String values also carry flags
 * about their text, which each path that changes the text has to keep up to date.
 */
#include "prm/PRM_Value.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <istream>
#include <string>

#include "ch/CH_Collection.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "util/UT_NumberString.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_ValueLoad.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Rand.h"

namespace {

const size_t theMaxWord = 8191;

// Takes an int, so the end-of-file result of get() can be passed in and simply fails the test. The
// set is fixed and does not depend on the locale.
inline bool
isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
}

const char *const theOrdinalLabel = "Ordinal Parameter Load";
const char *const theStringLabel = "String Parameter Load";
const char *const theStringTextLabel = "String Parameter Load (Ascii)";

} // namespace

// Skips leading white space, then collects characters up to the next white space. With " ab cd"
// the first call gives "ab" and leaves the stream at the space before "cd".
bool
PRMreadWord(std::istream &is, UT_String &word)
{
    char buf[theMaxWord + 1];
    size_t n = 0;
    int c;
    while ((c = is.get()) != std::char_traits<char>::eof() && isSpace(c))
        ;
    // Nothing but white space was left. The failure that get() raised stays set on the stream,
    // unlike the case below where a word was read.
    if (c == std::char_traits<char>::eof()) {
        word.assign("");
        return false;
    }
    do {
        if (isSpace(c)) {
            // The delimiter goes back, so a caller that reads on by characters still sees it.
            is.unget();
            break;
        }
        // Characters past the limit are read but not stored, so the next call starts at a new word
        // and not in the middle of this one. The extra byte of buf is for the terminator.
        if (n < theMaxWord)
            buf[n++] = (char)c;
    } while ((c = is.get()) != std::char_traits<char>::eof());
    // A get() at the end raises failbit together with eofbit. A word that ends with the stream is
    // a good read, so failbit is taken back and eofbit stays.
    if (c == std::char_traits<char>::eof())
        is.clear(is.rdstate() & ~std::ios::failbit);
    buf[n] = '\0';
    word.assign(buf);
    return true;
}

// ---------------------------------------------------------------------
// PRM_Value

PRM_Value::PRM_Value(PRM_Template *tmpl, CH_Collection *owner)
    : myTemplate(tmpl), myOwner(owner), myReferenced(0), myChanged(0),
      myNameFlags((signed char)(tmpl ? (tmpl->getNameFlags() & 0xff) : 0))
{
}

// The copy shares the template of src but belongs to the owner given here, which may differ from
// that of src.
PRM_Value::PRM_Value(const PRM_Value &src, CH_Collection *owner)
    : myTemplate(src.myTemplate), myOwner(owner),
      myReferenced(src.myReferenced), myChanged(src.myChanged),
      myNameFlags(src.myNameFlags), myEnable(src.myEnable)
{
}

PRM_Value::~PRM_Value() {}

// At least 1, even without a template, so the arrays sized by it have a component 0.
int
PRM_Value::getVectorSize() const
{
    int n = myTemplate ? myTemplate->getVectorSize() : 1;
    return n < 1 ? 1 : n;
}

// Null becomes the empty text, so messages can use the result directly.
const char *
PRM_Value::getLabel() const
{
    const char *label = myTemplate ? myTemplate->getLabel() : nullptr;
    return label ? label : "";
}

void
PRM_Value::getDefaultString(UT_String &out, int component) const
{
    const PRM_Default *d = myTemplate ? myTemplate->getDefault(component)
                                      : nullptr;
    out = (d && d->getString()) ? d->getString() : "";
}

void
PRM_Value::getDefaultFloat(float &out, int component) const
{
    const PRM_Default *d = myTemplate ? myTemplate->getDefault(component)
                                      : nullptr;
    out = d ? d->getFloat() : 0.0f;
}

// The cast drops the fraction: a default of 2.7 gives 2. A default text is not looked up in a menu
// here, as PRM_Ordinal::defaultOf does.
void
PRM_Value::getDefaultInt(int &out, int component) const
{
    const PRM_Default *d = myTemplate ? myTemplate->getDefault(component)
                                      : nullptr;
    out = d ? (int)d->getFloat() : 0;
}

CH_Channel *PRM_Value::getChannel(int) const { return nullptr; }
void PRM_Value::reattachChannels() {}
// With no keys to search, the time that was asked about comes back unchanged.
float PRM_Value::findNextKeyTime(float time, int) const { return time; }
float PRM_Value::findPrevKeyTime(float time, int) const { return time; }
int PRM_Value::refersTo(const char *) const { return 0; }
int
PRM_Value::renameReferences(const char *, const char *, CH_RenameReport &)
{
    return 0;
}
signed char PRM_Value::getNameFlags() const { return myNameFlags; }
void PRM_Value::setNameFlags(signed char flags) { myNameFlags = flags; }
void PRM_Value::attachChannels() {}
int PRM_Value::attachChannel(const char *) { return 0; }
void PRM_Value::addChannel(int, const char *) {}
int PRM_Value::createChannel(const char *, const char *) { return 0; }
void PRM_Value::removeChannel(int) {}
int PRM_Value::getChannelCount() const { return 0; }
void PRM_Value::setChannelScope(int) {}
void PRM_Value::removeAllChannels() {}
int PRM_Value::isTimeDependent() const { return 0; }
void PRM_Value::setTimeDependent() {}
int PRM_Value::dependsOnNodesAt(float) const { return 0; }
int PRM_Value::isPending(int) const { return 0; }
int PRM_Value::getKeyState(float, int) { return 1; }
int PRM_Value::getKeyStates(float) { return 1; }
void PRM_Value::setKey(float, int, int, const char *, UT_PtrArray *) {}
void PRM_Value::setKeys(float, int, const char *, UT_PtrArray *) {}
int PRM_Value::setOverride(int, int, const char *) { return 0; }
int PRM_Value::suspendOverride(int, int) { return 0; }
const char *PRM_Value::getOverrideLabel(int) const { return nullptr; }

// With loaded 1 and count 3, one warning is given and components 1 and 2 take their defaults.
// Nothing happens when the saved form held enough elements.
void
PRM_Value::revertUnloaded(int loaded, int count)
{
    if (loaded >= count)
        return;
    if (!myTemplate || !(myTemplate->getType() & PRM_TYPE_SWITCHER))
        UTaddWarning("PRM", PRM_ERR_TOO_FEW_ELEMENTS, getLabel());
    for (int i = loaded; i < count; ++i)
        revertToDefault(i);
}

// ---------------------------------------------------------------------
// PRM_Ordinal

PRM_Ordinal::PRM_Ordinal(PRM_Template *tmpl, CH_Collection *owner)
    : PRM_Value(tmpl, owner)
{
    // The array has to exist before the defaults are written to it. The virtual call made while
    // constructing runs this class's own version.
    myValues = new int[getVectorSize()];
    revertToDefaults();
}

PRM_Ordinal::PRM_Ordinal(const PRM_Ordinal &src, CH_Collection *owner)
    : PRM_Value(src, owner)
{
    int n = getVectorSize();
    myValues = new int[n];
    for (int i = 0; i < n; ++i)
        myValues[i] = src.myValues[i];
}

PRM_Ordinal::~PRM_Ordinal()
{
    delete[] myValues;
}

// Copies the components both values have and returns how many. From a source of 2 into a value of
// 3, the third keeps its number and the answer is 2. A source of another class copies nothing and
// gives 0.
int
PRM_Ordinal::copyValue(const PRM_Value &src)
{
    const PRM_Ordinal *o = dynamic_cast<const PRM_Ordinal *>(&src);
    if (!o)
        return 0;
    int n = std::min(getVectorSize(), o->getVectorSize());
    for (int i = 0; i < n; ++i)
        myValues[i] = o->myValues[i];
    return n;
}

PRM_Value *
PRM_Ordinal::clone(CH_Collection *owner) const
{
    return new PRM_Ordinal(*this, owner);
}

PRM_Name *
PRM_Ordinal::getMenu(int &count) const
{
    count = 0;
    if (!myTemplate)
        return nullptr;
    unsigned type = myTemplate->getType();
    const PRM_ChoiceList *list = nullptr;
    // Both bits are needed for the shared menu; any other type uses the choice list of its
    // template, which may be missing.
    if ((type & PRM_TYPE_ORDINAL) && (type & PRM_TYPE_TOGGLE))
        list = &PRMtoggleMenu;
    else
        list = myTemplate->getChoiceListPtr();
    if (!list)
        return nullptr;
    PRM_Name *items = nullptr;
    list->getChoiceNames(items, nullptr);
    if (!items)
        return nullptr;
    // The item list has no stored length: it ends at the first item whose token is null, and that
    // item is not counted.
    while (items[count].getToken())
        ++count;
    return items;
}

// The menu is tried before the number. If the item at position 0 matches "3", the text "3" gives
// 0; without such an item it gives 3.
int
PRM_Ordinal::menuIndex(const char *text) const
{
    if (!text)
        return 0;
    int count = 0;
    PRM_Name *items = getMenu(count);
    for (int i = 0; i < count; ++i)
        if (items[i].matches(text))
            return i;
    if (UTisIntegerString(text))
        return UTleadingInt(text);
    UTaddWarning("PRM", PRM_ERR_BAD_VALUE, text);
    return 0;
}

// A default text wins over the default number and is resolved through the menu. Switchers start at
// 0 whatever their defaults say.
int
PRM_Ordinal::defaultOf(int component) const
{
    if (!myTemplate || (myTemplate->getType() & PRM_TYPE_SWITCHER))
        return 0;
    const PRM_Default *d = myTemplate->getDefault(component);
    if (!d)
        return 0;
    if (d->getString())
        return menuIndex(d->getString());
    return (int)d->getFloat();
}

void
PRM_Ordinal::revertToDefaults()
{
    for (int i = 0; i < getVectorSize(); ++i)
        myValues[i] = defaultOf(i);
}

// A component outside the vector is ignored here, whereas the setters and evaluations index
// directly and rely on the caller for a valid one.
void
PRM_Ordinal::revertToDefault(int component)
{
    if (component >= 0 && component < getVectorSize())
        myValues[component] = defaultOf(component);
}

// Compares the stored numbers, not the range-limited ones that evaluation returns.
int
PRM_Ordinal::isDefault() const
{
    for (int i = 0; i < getVectorSize(); ++i)
        if (myValues[i] != defaultOf(i))
            return 0;
    return 1;
}

// Limits the result and leaves the stored number alone, so it shows again if the range is widened.
// With a restricted maximum of 10, a stored 15 evaluates to 10.
void
PRM_Ordinal::evalInt(PRM_ParmList *, const EXPR_Context &, int &out,
                     int component)
{
    // An owned value starts without an expression error left over from earlier work.
    if (myOwner)
        EXPRclearError();
    out = myValues[component];
    const PRM_Range *range = myTemplate ? myTemplate->getRangePtr() : nullptr;
    if (range) {
        if (range->isMinRestricted() && (float)out < (float)range->getMin())
            out = (int)range->getMin();
        if (range->isMaxRestricted() && (float)out > (float)range->getMax())
            out = (int)range->getMax();
    }
}

void
PRM_Ordinal::evalFloat(PRM_ParmList *, const EXPR_Context &ctx, float &out,
                       int component)
{
    int v = 0;
    evalInt(nullptr, ctx, v, component);
    out = (float)v;
}

// Applies the range to the whole vector without going through evalInt. The array out must have
// room for getVectorSize() floats.
void
PRM_Ordinal::evalFloats(PRM_ParmList *, const EXPR_Context &, float *out)
{
    const PRM_Range *range = myTemplate ? myTemplate->getRangePtr() : nullptr;
    for (int i = getVectorSize() - 1; i >= 0; --i) {
        int v = myValues[i];
        if (range) {
            if (range->isMinRestricted() && (float)v < (float)range->getMin())
                v = (int)range->getMin();
            else if (range->isMaxRestricted() &&
                     (float)v > (float)range->getMax())
                v = (int)range->getMax();
        }
        out[i] = (float)v;
    }
}

void
PRM_Ordinal::evalString(PRM_ParmList *, const EXPR_Context &ctx,
                        UT_String &out, int component, int)
{
    // Enough for the longest int: "-2147483648" takes 11 characters and the terminator.
    char number[16];
    int v = 0;
    evalInt(nullptr, ctx, v, component);
    int count = 0;
    PRM_Name *items = getMenu(count);
    // The range-limited number is used as the menu position. One outside the menu, or a value
    // without a menu, is written as decimal digits instead.
    if (items && v >= 0 && v < count) {
        // A token of alternatives is answered in the shared string, which
        // the next such token overwrites: out keeps a copy of it.
        if (items[v].hasAlternatives())
            out.assign(items[v].getToken());
        else
            out = items[v].getToken();
        return;
    }
    std::snprintf(number, sizeof(number), "%d", v);
    // out keeps a copy: the text of one evaluation never changes with the
    // next.
    out.assign(number);
}

// An ordinal has no expression of its own, so this is the evaluated text: a menu token or a
// number, with the range applied.
void
PRM_Ordinal::getExpression(float time, UT_String &out, int component)
{
    evalString(nullptr, time, out, component, 0);
}

int PRMroundToInt(float value)
{
    const float r = UTround(value);
    // Only NaN differs from itself. The limits are powers of two that a float holds exactly;
    // INT_MAX is not, so the upper test is against 2^31. The tests come before the cast because
    // converting a float outside int's range is undefined. For example 3e9 gives INT_MAX, while
    // -2^31 still fits and is cast.
    return r != r                ? 0
           : r >= 2147483648.0f  ? INT_MAX
           : r < -2147483648.0f  ? INT_MIN
                                 : (int)r;
}

// Stores the number as given; the range is applied when it is evaluated. The component must lie
// within the vector.
void
PRM_Ordinal::setInt(float, int value, int, int component, int)
{
    myValues[component] = value;
}

// Rounds to the nearest, so 2.7 is stored as 3, whereas a default of 2.7 is cut to 2.
void
PRM_Ordinal::setFloat(float, float value, int, int component, int)
{
    myValues[component] = PRMroundToInt(value);
}

// A null text stores 0 without a warning; a text that is neither a menu match nor an integer
// stores 0 with one.
void
PRM_Ordinal::setString(float, const UT_String &value, int, int component,
                       int)
{
    myValues[component] = menuIndex(value.buffer());
}

void
PRM_Ordinal::setInts(float, const int *values, int, int)
{
    for (int i = 0; i < getVectorSize(); ++i)
        myValues[i] = values[i];
}

void
PRM_Ordinal::setFloats(float, const float *values, int, int)
{
    for (int i = 0; i < getVectorSize(); ++i)
        myValues[i] = PRMroundToInt(values[i]);
}

// Returns how many words were used, parentheses included, so the caller can go on behind them. For
// two components, "( 1 0 )" uses 4 words, and "1 0 5" uses 2 and leaves "5". Components without a
// word keep their number.
int
PRM_Ordinal::setFromWords(int argc, const char *const *argv, int, int)
{
    int pos = 0;
    bool open = argc > 0 && argv[0] && !std::strcmp(argv[0], "(");
    if (open)
        pos = 1;
    int n = getVectorSize();
    for (int c = 0; c < n && pos < argc && std::strcmp(argv[pos], ")");
         ++c, ++pos) {
        const char *w = argv[pos];
        // Here an integer is taken as such before the menu is asked, the reverse of menuIndex: the
        // word "3" stores 3 even if a menu item matches it.
        myValues[c] = UTisIntegerString(w) ? UTleadingInt(w) : menuIndex(w);
    }
    if (open && pos < argc && !std::strcmp(argv[pos], ")"))
        ++pos;
    return pos;
}

void
PRM_Ordinal::load(std::istream &is, int binary)
{
    if (binary)
        loadBinary(is);
    else
        loadText(is);
}

// An element is saved either as a text (code 1), resolved through the current menu, or as a 32-bit
// integer (code 2). Other codes give a warning and leave the component as it was.
void
PRM_Ordinal::loadBinary(std::istream &is)
{
    static const short theClass = UTgetClassPacketID("PRM_Ordinal");
    auto element = [this](short code, std::istream &body, int pos) {
        if (code == 1) {
            UT_String text;
            text.load(body, 1, 0);
            // After a failed read the text is not to be relied on, so the component keeps its
            // number.
            if (UTgetErrorSeverity() < UT_SEVERITY_ERROR)
                myValues[pos] = menuIndex(text.buffer());
        } else if (code == 2) {
            int32_t v = 0;
            UTread(body, &v, 1);
            if (body)
                myValues[pos] = v;
            else
                UTcheckInStream(body, theOrdinalLabel, 0);
        } else {
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, theOrdinalLabel);
        }
    };
    if (loadPackets(is, theClass, theOrdinalLabel, getVectorSize(), -1,
                    element) >= 0)
        UTcheckInStream(is, theOrdinalLabel, 0);
}

// Accepts an optional section in square brackets, then the elements in parentheses.
void
PRM_Ordinal::loadText(std::istream &is)
{
    UT_String word;
    if (!PRMnextLoadWord(is, word, theOrdinalLabel))
        return;
    if (word == "[") {
        // The bracketed words are read and dropped. The closing bracket has to be a word by itself
        // to end the loop.
        do {
            if (!PRMnextLoadWord(is, word, theOrdinalLabel))
                return;
        } while (!(word == "]"));
        if (!PRMnextLoadWord(is, word, theOrdinalLabel))
            return;
    }
    if (!(word == "(")) {
        UTaddError("PRM", PRM_ERR_EXPECTING, "(");
        return;
    }
    // The lambda refers to word itself, which loadWordList is also given, so it sees the current
    // word. When apply is false the word is passed over without being stored.
    auto element = [this, &word](int pos, bool apply) {
        if (!apply)
            return true;
        const char *w = word.buffer();
        if (UTisIntegerString(w)) {
            myValues[pos] = UTleadingInt(w);
        } else if (w[0] == '"') {
            // Takes the text between the quotes: "on" with its quotes becomes on. Without a
            // closing quote the rest of the word is used.
            std::string text(w + 1);
            size_t q = text.find('"');
            if (q != std::string::npos)
                text.resize(q);
            myValues[pos] = menuIndex(text.c_str());
        } else {
            // A bare word that is no integer is not looked up in the menu; the component keeps its
            // number.
            UTaddWarning("PRM", PRM_ERR_BAD_TYPE, w);
        }
        return true;
    };
    if (loadWordList(is, word, theOrdinalLabel, getVectorSize(), element))
        UTcheckInStream(is, theOrdinalLabel, 1);
}

// ---------------------------------------------------------------------
// PRM_String

void
PRM_String::noteTrust()
{
    // The flag belongs to the whole value, not to one component: a single text taken in while
    // content is untrusted marks all of them. Without a current manager the flag stays as it is.
    CH_Manager *mgr = CH_Manager::getCurrent();
    if (mgr && mgr->isUntrustedContent())
        myUntrusted = 1;
}

PRM_String::PRM_String(PRM_Template *tmpl, CH_Collection *owner)
    : PRM_Value(tmpl, owner), myTimeDependent(0), myIdentity(0)
{
    // The count is fixed at construction, and the loops use it instead of asking the template
    // again, so they agree with the size of the array.
    myCount = getVectorSize();
    myStrings = new UT_String[myCount];
    revertToDefaults();
    noteTrust();
}

PRM_String::PRM_String(const PRM_String &src, CH_Collection *owner)
    : PRM_Value(src, owner), myTimeDependent(src.myTimeDependent),
      myIdentity(src.myIdentity), myUntrusted(src.myUntrusted)
{
    myCount = src.myCount;
    myStrings = new UT_String[myCount];
    // Each text is copied, so the new value does not depend on how long src lives. The flags were
    // taken over with the texts they describe.
    for (int i = 0; i < myCount; ++i)
        myStrings[i].assign(src.myStrings[i].buffer());
}

PRM_String::~PRM_String()
{
    delete[] myStrings;
}

int
PRM_String::copyValue(const PRM_Value &src)
{
    const PRM_String *s = dynamic_cast<const PRM_String *>(&src);
    if (!s)
        return 0;
    int n = std::min(myCount, s->myCount);
    for (int i = 0; i < n; ++i) {
        myStrings[i].clear();
        myStrings[i].assign(s->myStrings[i].buffer() ? s->myStrings[i].buffer()
                                                     : "");
    }
    // The new texts may need expanding even if the old ones did not.
    myIdentity = 0;
    // The mark travels with the texts. It is or-ed in, so copying from an unmarked source does not
    // remove a mark already here.
    myUntrusted |= s->myUntrusted;
    noteTrust();
    return n;
}

PRM_Value *
PRM_String::clone(CH_Collection *owner) const
{
    return new PRM_String(*this, owner);
}

void
PRM_String::revertToDefault(int component)
{
    if (component < 0 || component >= myCount)
        return;
    const PRM_Default *d = myTemplate ? myTemplate->getDefault(component)
                                      : nullptr;
    // The default text itself is referred to, not copied.
    myStrings[component].clear();
    myStrings[component] = (d && d->getString()) ? d->getString() : "";
    // Defaults can themselves come from untrusted content. The mark is set only when such a text
    // is really used, not for the empty text that stands in for a missing one.
    if (d && d->getString() && myTemplate->hasUntrustedDefaults())
        myUntrusted = 1;
    myTimeDependent = 0;
    myIdentity = 0;
}

void
PRM_String::revertToDefaults()
{
    for (int i = 0; i < myCount; ++i)
        revertToDefault(i);
}

// Compares the raw texts, not what they expand to; a null buffer counts as empty.
int
PRM_String::isDefault() const
{
    for (int i = 0; i < myCount; ++i) {
        const PRM_Default *d = myTemplate ? myTemplate->getDefault(i) : nullptr;
        // A component without a default text holds the empty text.
        const char *def = (d && d->getString()) ? d->getString() : "";
        const char *s = myStrings[i].buffer() ? myStrings[i].buffer() : "";
        if (std::strcmp(s, def))
            return 0;
    }
    return 1;
}

// With expand set, the text goes through the owner's manager, unless it is known to expand to
// itself or there is no owner or manager. In those cases, and without expand, the raw text is the
// answer.
void
PRM_String::evalString(PRM_ParmList *list, const EXPR_Context &ctx,
                       UT_String &out, int component, int expand)
{
    const UT_String &raw = myStrings[component];
    if (expand && !myIdentity && myOwner && myOwner->getManager()) {
        const char *in = raw.buffer() ? raw.buffer() : "";
        // Has to be in place before the expansion starts, and lasts until this block is left, so
        // the functions the text calls run under the mark of this value.
        CH_EvaluationScope scope(myUntrusted != 0);
        // The expansion runs for the evaluation asking: its time, and its
        // data access and interrupt for the functions the text calls.
        CH_Manager *manager = myOwner->getManager();
        CH_EvalContext run(ctx.time, manager, myOwner);
        run.inheritCaller(ctx);
        int flags = manager->expandString(in, out, run);
        // Records what this run found and raises the matching bit in the caller's list, which is
        // how the owner learns that the result varies with time.
        myTimeDependent = (flags & CH_EXPAND_TIME_DEPENDENT) ? 1 : 0;
        if (myTimeDependent)
            PRMmarkList(list, PRM_LIST_TIME_DEPENDENT);
        EXPRclearError();
        // The pointers are compared, not the characters: out still pointing at the input means the
        // expansion handed the text back untouched. The flag lets later evaluations skip the
        // expansion.
        if (out.buffer() == in)
            myIdentity = 1;
        return;
    }
    // out refers to the stored text and is not a copy, so it should not be kept across a change of
    // this value.
    out = raw.buffer() ? raw.buffer() : "";
    // A raw read drops the shortcut, and the next expanding evaluation runs the expansion again.
    if (!expand)
        myIdentity = 0;
}

// Expands first, then converts the leading number: "12abc" gives 12 and "abc" gives 0.
void
PRM_String::evalFloat(PRM_ParmList *list, const EXPR_Context &ctx,
                      float &out, int component)
{
    UT_String s;
    evalString(list, ctx, s, component, 1);
    out = s.buffer() ? (float)std::atof(s.buffer()) : 0.0f;
}

void
PRM_String::evalInt(PRM_ParmList *list, const EXPR_Context &ctx, int &out,
                    int component)
{
    UT_String s;
    evalString(list, ctx, s, component, 1);
    out = s.buffer() ? UTleadingInt(s.buffer()) : 0;
}

void
PRM_String::evalFloats(PRM_ParmList *list, const EXPR_Context &ctx,
                       float *out)
{
    for (int i = 0; i < myCount; ++i)
        evalFloat(list, ctx, out[i], i);
}

// The unexpanded text, the same at any time.
void
PRM_String::getExpression(float, UT_String &out, int component)
{
    out = myStrings[component].buffer() ? myStrings[component].buffer() : "";
}

// Stores its own copy, so the caller's text may be temporary. What was learnt about expanding the
// old text no longer holds, hence the two resets.
void
PRM_String::setString(float, const UT_String &value, int, int component, int)
{
    myStrings[component].clear();
    myStrings[component].assign(value.buffer() ? value.buffer() : "");
    myTimeDependent = 0;
    myIdentity = 0;
    noteTrust();
}

void
PRM_String::setInt(float time, int value, int flag, int component,
                   int keyMode)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    setString(time, UT_String(text), flag, component, keyMode);
    // Has to come after setString, which clears the flag. Plain digits have nothing to expand.
    myIdentity = 1;
}

void
PRM_String::setFloat(float time, float value, int flag, int component,
                     int keyMode)
{
    char text[64];
    // %g keeps six significant digits, so the text can be less exact than the float: 0.1234567
    // becomes "0.123457" and 1234567 becomes "1.23457e+06".
    std::snprintf(text, sizeof(text), "%g", (double)value);
    setString(time, UT_String(text), flag, component, keyMode);
    myIdentity = 1;
}

void
PRM_String::setInts(float time, const int *values, int flag, int keyMode)
{
    for (int i = myCount - 1; i >= 0; --i) {
        char text[32];
        std::snprintf(text, sizeof(text), "%d", values[i]);
        setString(time, UT_String(text), flag, i, keyMode);
    }
}

void
PRM_String::setFloats(float time, const float *values, int flag, int keyMode)
{
    for (int i = myCount - 1; i >= 0; --i) {
        char text[64];
        std::snprintf(text, sizeof(text), "%g", (double)values[i]);
        setString(time, UT_String(text), flag, i, keyMode);
    }
}

int
PRM_String::refersTo(const char *word) const
{
    for (int i = 0; i < myCount; ++i)
        if (myStrings[i].findWord(word))
            return 1;
    return 0;
}

// Replaces oldName in each component and returns the number of replacements kept. Changes that the
// hook refuses are not counted.
int
PRM_String::renameReferences(const char *oldName, const char *newName,
                             CH_RenameReport &report)
{
    // The report remembers the values already handled, so one reached again in the same rename is
    // not changed or counted twice.
    if (report.findVisited(this) >= 0)
        return 0;
    report.addVisited(this);
    // The type must equal PRM_WORD_SCRIPT exactly. For such a value only words inside backquoted
    // sections are renamed, and the text around them stays.
    const bool quotedOnly =
        myTemplate && myTemplate->getType() == PRM_WORD_SCRIPT;
    int total = 0;
    for (int i = myCount - 1; i >= 0; --i) {
        if (!myStrings[i].buffer())
            continue;
        // The rename is tried on a separate text, so the report can show old and new side by side
        // and a refusal needs no undoing.
        UT_String changed(myStrings[i].buffer(), 1);
        int count = quotedOnly
                        ? changed.changeWordInSections(oldName, newName, '`', 1)
                        : changed.changeWord(oldName, newName, 1);
        if (count <= 0)
            continue;
        report.setOldText(myStrings[i].buffer());
        report.setNewText(changed.buffer());
        CH_RenameHook *hook = CHgetRenameHook();
        // A refusal skips this component only; the remaining ones are still tried.
        if (hook && !hook->approve(0, 0, report))
            continue;
        myStrings[i].clear();
        myStrings[i].assign(changed.buffer());
        total += count;
    }
    if (total)
        myIdentity = 0;
    return total;
}

// Counts words and parentheses as PRM_Ordinal::setFromWords does. The words are stored raw, with
// expansion left to evaluation, and components without a word keep their text.
int
PRM_String::setFromWords(int argc, const char *const *argv, int, int)
{
    int pos = 0;
    bool open = argc > 0 && argv[0] && !std::strcmp(argv[0], "(");
    if (open)
        pos = 1;
    for (int c = 0; c < myCount && pos < argc && std::strcmp(argv[pos], ")");
         ++c, ++pos) {
        myStrings[c].clear();
        myStrings[c].assign(argv[pos]);
    }
    myIdentity = 0;
    noteTrust();
    if (open && pos < argc && !std::strcmp(argv[pos], ")"))
        ++pos;
    return pos;
}

void
PRM_String::load(std::istream &is, int binary)
{
    // Done before reading, so the mark is set even when loading stops at an error after some texts
    // were already stored.
    noteTrust();
    if (binary)
        loadBinary(is);
    else
        loadText(is);
}

void
PRM_String::loadBinary(std::istream &is)
{
    static const short theClass = UTgetClassPacketID("PRM_String");
    auto element = [this](short code, std::istream &body, int pos) {
        // A text that fails to load leaves the component as it was.
        if (code == 1) {
            UT_String text;
            if (text.load(body, 1, 0)) {
                myStrings[pos].clear();
                myStrings[pos].assign(text.buffer() ? text.buffer() : "");
                myIdentity = 0;
            }
        } else {
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, theStringLabel);
        }
    };
    loadPackets(is, theClass, theStringLabel, myCount, -1, element);
}

// Texts may contain spaces, so the elements are not read as words: after "(" the next character
// decides between the end of the list and another text. An error ends the loading, and the texts
// stored up to then remain.
void
PRM_String::loadText(std::istream &is)
{
    UT_String word;
    bool got = PRMreadWord(is, word);
    if (!UTcheckInStream(is, theStringTextLabel, got ? 1 : 0) ||
        UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
        return;
    if (!(word == "(")) {
        UTaddError("PRM", PRM_ERR_EXPECTING, "(");
        return;
    }
    int pos = 0;
    for (;;) {
        is >> std::ws;
        int c = is.get();
        if (!UTcheckInStream(is, theStringTextLabel, 0) ||
            UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return;
        if (c == ')') {
            // For three components, "( a b )" arrives here with pos 2, so component 2 takes its
            // default.
            revertUnloaded(pos, myCount);
            return;
        }
        // The character is the first of the next text, so it goes back for the text's own loader
        // to read.
        is.unget();
        if (!UTcheckInStream(is, theStringTextLabel, 0) ||
            UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return;
        UT_String text;
        text.load(is, 0, 0);
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            return;
        if (pos < myCount) {
            myStrings[pos].clear();
            myStrings[pos].assign(text.buffer() ? text.buffer() : "");
            myIdentity = 0;
        } else if (pos == myCount) {
            // pos keeps counting past the end, so the warning comes once: with two components and
            // four texts it is given for the third, and the fourth is read and dropped silently.
            UTaddWarning("PRM", PRM_ERR_TOO_MANY_ELEMENTS, getLabel());
        }
        ++pos;
    }
}
