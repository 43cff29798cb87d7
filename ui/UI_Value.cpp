/*
 * Holds one value that is a float, an int, a text, an array of one of these or a bare pointer, and
 * reads it back as whichever of them the caller asks for. myType names the payload member in use,
 * and an array keeps its count in element 0 with the data from element 1. Setters build the new
 * block first, then release the old payload, store and set the type; those that write numbers or
 * arrays finish with adjustValue. Announcing is a separate step: handleEvent, for one, stores the
 * new value and then calls changed, which tells dependents first and registered interests after
 * them.
 */
#include "ui/UI_Value.h"
#include "ui/UI_Queue.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

#include <algorithm>
#include <float.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

// One hook shared by all values; expandVariables tries it first and falls back to UTexpandString
// when it is null or answers 0.
static UI_Value::Expander theExpander = nullptr;

void UI_Value::setExpander(Expander fn) { theExpander = fn; }
UI_Value::Expander UI_Value::getExpander() { return theExpander; }

namespace {

// A copy of a list taken before its entries are told (a handler may add or
// remove entries): up to eight entries on the stack, so that telling a
// value's few interests on every frame allocates nothing.
template <typename T>
class InterestSnapshot
{
public:
    explicit InterestSnapshot(const std::vector<T> &from) : myCount(from.size())
    {
        // The same size test decides here and in begin() which storage is in use, so the two must
        // stay alike. Entries of myInline past myCount are not meaningful.
        if (myCount <= theInline)
            std::copy(from.begin(), from.end(), myInline);
        else
            myMore.assign(from.begin(), from.end());
    }
    const T *begin() const { return myCount <= theInline ? myInline : myMore.data(); }
    const T *end() const { return begin() + myCount; }

private:
    static constexpr size_t theInline = 8;
    size_t myCount;
    T myInline[theInline];
    std::vector<T> myMore;
};

} // namespace

// Null is copied as "", so a null result means only that memory ran out. The copy comes from
// malloc because freePayload and the callers release texts with free.
static char *dupText(const char *t)
{
    if (!t)
        t = "";
    size_t n = strlen(t);
    char *c = static_cast<char *>(malloc(n + 1));
    if (c)
        memcpy(c, t, n + 1);
    return c;
}

// A number as an int, truncated towards zero and held to the int range (a
// value read from a file may hold any float, NaN included).
static int truncToInt(double r)
{
    if (!(r == r))
        return 0;
    // Casting a double outside the int range is undefined in C++, so both limits are tested before
    // the cast. The parameter is a double because a float cannot hold 2147483647 exactly.
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return int(-2147483647 - 1);
    return int(r);
}

// Rounded to the nearest integer, halves up.
static int roundHalfUp(float x) { return truncToInt(floor(double(x) + 0.5)); }

// Slot 0 of a text array is the count stored as a pointer-sized integer, not a text, so it must
// not be freed or read as a string.
static int saCount(char **sa) { return sa ? int(intptr_t(sa[0])) : 0; }

UI_Value::UI_Value() : myFormat(nullptr), myType(STRING)
{
    myPayload.p = nullptr;
}

UI_Value::UI_Value(int v) : myFormat(nullptr), myType(INT)
{
    myPayload.p = nullptr;
    myPayload.i = v;
}

UI_Value::UI_Value(float v) : myFormat(nullptr), myType(FLOAT)
{
    myPayload.p = nullptr;
    myPayload.f = v;
}

// The value starts as an empty STRING because setValues looks at the current type and adopt
// releases the current payload; both need a valid state before the first block arrives.
UI_Value::UI_Value(const float *v, int n) : myFormat(nullptr), myType(STRING)
{
    myPayload.p = nullptr;
    setValues(v, n);
}

UI_Value::UI_Value(const int *v, int n) : myFormat(nullptr), myType(STRING)
{
    myPayload.p = nullptr;
    setValues(v, n);
}

UI_Value::UI_Value(const char *text) : myFormat(nullptr), myType(STRING)
{
    myPayload.p = nullptr;
    if (text)
        myPayload.s = dupText(text);
}

UI_Value::UI_Value(const char **texts, int n)
    : myFormat(nullptr), myType(STRING)
{
    myPayload.p = nullptr;
    setValues(texts, n);
}

UI_Value::UI_Value(void *p) : myFormat(nullptr), myType(POINTER)
{
    myPayload.p = p;
}

// Takes over the content only. The format and the interests stay behind, so the copy prints in the
// default form and notifies nobody until it gets interests of its own.
UI_Value::UI_Value(const UI_Value &other)
    : UI_Object(), myFormat(nullptr), myType(STRING)
{
    myPayload.p = nullptr;
    setValue(other);
}

UI_Value::~UI_Value()
{
    freePayload();
    myInterests.reset();
    // Announcements of this value's changes that still wait would hand
    // their receivers a value that no longer exists.
    if (UI_Queue *q = getQueue())
        q->valueGone(this);
}

// Must run while myType still describes the payload, which is why the setters assign the new type
// afterwards. A POINTER's target is not owned and is left alone. The payload ends up null, so a
// second call releases nothing.
void UI_Value::freePayload()
{
    switch (myType)
    {
    case STRING:
        free(myPayload.s);
        break;
    case FLOAT_ARRAY:
        free(myPayload.fa);
        break;
    case INT_ARRAY:
        free(myPayload.ia);
        break;
    case STRING_ARRAY:
        if (myPayload.sa)
        {
            int n = saCount(myPayload.sa);
            for (int i = 1; i <= n; i++)
                free(myPayload.sa[i]);
            free(myPayload.sa);
        }
        break;
    default:
        break;
    }
    myPayload.p = nullptr;
}

// Answers 0 for a value that is not an array, and also for an array type whose block is null.
int UI_Value::arrayCount() const
{
    switch (myType)
    {
    case FLOAT_ARRAY:
        return myPayload.fa ? int(myPayload.fa[0]) : 0;
    case INT_ARRAY:
        return myPayload.ia ? myPayload.ia[0] : 0;
    case STRING_ARRAY:
        return saCount(myPayload.sa);
    }
    return 0;
}

// Lets one value follow another: it takes the sender's content and passes the change on with the
// sender as source. Since changed skips interests whose target is the source, two values
// interested in each other do not bounce a change: A tells B, and B does not tell A again.
void UI_Value::handleEvent(UI_Event *event)
{
    if (event->type != UI_VALUE_CHANGE || !event->value ||
        event->value == this)
        return;
    setValue(*event->value);
    changed(event->value, event->data, &event->state);
}

// Interests hold plain pointers, so entries for a deleted object must go before the next change is
// announced. The pointer is only compared here, not followed.
void UI_Value::objectDeleted(UI_Object *gone)
{
    if (myInterests)
    {
        auto &v = *myInterests;
        v.erase(std::remove_if(v.begin(), v.end(),
                               [gone](const Interest &r)
                               { return r.target == gone; }),
                v.end());
    }
    UI_Object::objectDeleted(gone);
}

void UI_Value::setPointer(void *p)
{
    freePayload();
    myPayload.p = p;
    myType = POINTER;
}

void UI_Value::setValue(const UI_Value &other)
{
    // Copying a value onto itself would free the payload before it was read.
    if (&other == this)
        return;
    // The mark travels with the content, so expandVariables treats a copied text under the same
    // restriction as the original.
    mySynthContent = other.mySynthContent;
    switch (other.myType)
    {
    case FLOAT:
        freePayload();
        myPayload.f = other.myPayload.f;
        myType = FLOAT;
        adjustValue();
        break;
    case INT:
        freePayload();
        myPayload.i = other.myPayload.i;
        myType = INT;
        adjustValue();
        break;
    case POINTER:
        freePayload();
        myPayload.p = other.myPayload.p;
        myType = POINTER;
        break;
    case STRING:
        setValue(static_cast<const char *>(other.myPayload.s));
        break;
    case FLOAT_ARRAY:
    {
        int n = other.arrayCount();
        if (n > 0)
            setValues(other.myPayload.fa + 1, n);
        break;
    }
    case INT_ARRAY:
    {
        int n = other.arrayCount();
        if (n > 0)
            setValues(other.myPayload.ia + 1, n);
        break;
    }
    case STRING_ARRAY:
    {
        int n = other.arrayCount();
        if (n > 0)
            setValues(const_cast<const char **>(other.myPayload.sa + 1), n);
        break;
    }
    }
}

// A null text leaves a STRING with a null payload, which the reading methods treat as "".
void UI_Value::setValue(const char *text)
{
    // The text may be our own payload: copy before freeing.
    char *copy = text ? dupText(text) : nullptr;
    freePayload();
    myPayload.s = copy;
    myType = STRING;
}

// A text array of n copies behind its count (sa[0]); textAt(i) names the
// i-th text (a null one is kept as "").
template <class TextAt> static char **newTextBlock(int n, TextAt textAt)
{
    // calloc leaves the entries null until they are filled. One extra slot is needed for the
    // count, so n texts take n + 1 pointers.
    char **sa = static_cast<char **>(calloc(size_t(n) + 1, sizeof(char *)));
    if (!sa)
        return nullptr;
    sa[0] = reinterpret_cast<char *>(intptr_t(n));
    for (int i = 0; i < n; i++)
        sa[i + 1] = dupText(textAt(i));
    return sa;
}

// A number array of room for n elements behind its count (block[0]).
template <class T> static T *newNumberBlock(int n)
{
    // The count is stored in the element type. A float represents whole numbers exactly up to
    // 16777216, which bounds the count a float block can state precisely.
    T *b = static_cast<T *>(malloc((size_t(n) + 1) * sizeof(T)));
    if (b)
        b[0] = T(n);
    return b;
}

// An element written into an array of the other number type: floats are
// rounded, halves up.
static void storeNumber(int v, int &to) { to = v; }
static void storeNumber(int v, float &to) { to = float(v); }
static void storeNumber(float v, float &to) { to = v; }
static void storeNumber(float v, int &to) { to = roundHalfUp(v); }

// Ownership of the block passes to the value, so it must come from the malloc family. Anything
// still needed from the old payload has to be copied before this call, because the old block is
// freed here.
void UI_Value::adopt(int *ia)
{
    freePayload();
    myPayload.ia = ia;
    myType = INT_ARRAY;
}

void UI_Value::adopt(float *fa)
{
    freePayload();
    myPayload.fa = fa;
    myType = FLOAT_ARRAY;
}

void UI_Value::adopt(char **sa)
{
    freePayload();
    myPayload.sa = sa;
    myType = STRING_ARRAY;
}

void UI_Value::setValues(const char **texts, int n)
{
    if (n < 0)
        n = 0;
    // The texts are copied before adopt frees the old payload, so they may point into this value's
    // own array. A null list gives n empty texts.
    char **sa = newTextBlock(
        n, [texts](int i) { return texts ? texts[i] : nullptr; });
    if (!sa)
        return;
    adopt(sa);
    adjustValue();
}

// An existing number array as long as v keeps its type and count and takes
// the first n elements; otherwise the value becomes an array of T.
template <class T> void UI_Value::setNumbers(const T *v, int n)
{
    if (n < 0 || !v)
        n = 0;
    // Example: an INT_ARRAY {1, 2, 3} given the floats {4.5, 6} stays an INT_ARRAY and becomes {5,
    // 6, 3}; the third element and the count are untouched. Given four floats, it would become a
    // FLOAT_ARRAY of four instead.
    if ((myType == INT_ARRAY || myType == FLOAT_ARRAY) && myPayload.p &&
        arrayCount() >= n)
    {
        for (int i = 0; i < n; i++)
        {
            if (myType == INT_ARRAY)
                storeNumber(v[i], myPayload.ia[i + 1]);
            else
                storeNumber(v[i], myPayload.fa[i + 1]);
        }
    }
    else
    {
        T *b = newNumberBlock<T>(n);
        if (!b)
            return;
        for (int i = 0; i < n; i++)
            b[i + 1] = v[i];
        adopt(b);
    }
    adjustValue();
}

void UI_Value::setValues(const int *v, int n) { setNumbers(v, n); }

void UI_Value::setValues(const float *v, int n) { setNumbers(v, n); }

void UI_Value::fillValues(const char *text, int n)
{
    if (n < 0)
        n = 0;
    // Every element gets its own copy, since freePayload frees them one by one. The copies exist
    // before the old payload goes, so text may belong to this value.
    char **sa = newTextBlock(n, [text](int) { return text; });
    if (!sa)
        return;
    adopt(sa);
    adjustValue();
}

// An array of T as long as n keeps its block; otherwise a new one.
template <class T> void UI_Value::fillNumbers(T v, int n)
{
    if (n < 0)
        n = 0;
    // The null argument only selects the overload for T. slot is a reference to the payload
    // member, so after adopt it names the new block and the loop below writes there.
    T *&slot = block(static_cast<T *>(nullptr));
    // Unlike setNumbers, the type must match too: filling an INT_ARRAY with floats makes a new
    // FLOAT_ARRAY. A longer block keeps its tail, so filling two elements of {1, 2, 3} with 0
    // gives {0, 0, 3}.
    if (!(myType == arrayType(v) && slot && arrayCount() >= n))
    {
        T *b = newNumberBlock<T>(n);
        if (!b)
            return;
        adopt(b);
    }
    for (int i = 0; i < n; i++)
        slot[i + 1] = v;
    adjustValue();
}

void UI_Value::fillValues(int v, int n) { fillNumbers(v, n); }

void UI_Value::fillValues(float v, int n) { fillNumbers(v, n); }

void UI_Value::setValue(float v)
{
    freePayload();
    myPayload.f = v;
    myType = FLOAT;
    // Comes last so that adjustValue sees the new number together with its new type.
    adjustValue();
}

void UI_Value::setValue(int v)
{
    freePayload();
    myPayload.i = v;
    myType = INT;
    adjustValue();
}

// The device state is optional. When given, it is passed on except for its window, which is
// cleared.
void UI_Value::buildChangeEvent(UI_Event &e, UI_Object *source, int data,
                                const UI_DeviceState *state)
{
    e = UI_Event(this, nullptr, source, data);
    e.source = source;
    if (state)
    {
        e.state = *state;
        e.state.window = 0;
    }
}

void UI_Value::changed(UI_Object *source, int data,
                       const UI_DeviceState *state)
{
    UI_Event e;
    buildChangeEvent(e, source, data, state);
    notifyDependents(&e, source != getParent());
    if (myInterests)
    {
        // The list is copied after the dependents have been told, so interests they add or remove
        // are taken into account, while changes made during the loop do not disturb the iteration.
        const InterestSnapshot<Interest> list(*myInterests);
        for (const Interest &r : list)
        {
            if (r.target == source)
                continue;
            // These fields are set again for each entry because the same event object is handed to
            // sendEvent every time.
            e.source = source;
            e.target = r.target;
            e.handler = r.handler;
            sendEvent(&e, 0);
        }
    }
}

// Calls the handlers directly instead of going through sendEvent, and leaves the dependents out.
// As in changed, an interest whose target is the source is not told.
void UI_Value::notifyInterests(UI_Object *source, int data,
                               const UI_DeviceState *state)
{
    if (!myInterests)
        return;
    UI_Event e;
    buildChangeEvent(e, source, data, state);
    const InterestSnapshot<Interest> list(*myInterests);
    for (const Interest &r : list)
    {
        if (r.target == source)
            continue;
        // A handler may remove later interests: skip records gone meanwhile.
        if (!myInterests)
            break;
        auto &cur = *myInterests;
        bool present = false;
        for (const Interest &c : cur)
            if (c.target == r.target && c.handler == r.handler)
                present = true;
        if (!present)
            continue;
        e.target = r.target;
        e.handler = r.handler;
        // Each handler gets its own copy, so whatever it changes in the event does not reach the
        // next one.
        UI_Event copy = e;
        (r.target->*r.handler)(&copy);
    }
}

// Shared by the enable, override, open, close and redraw messages. It goes to the dependents with
// this value as both source and value, and does not walk the interest list.
void UI_Value::notifyType(int type, int value, int data)
{
    UI_Event e(type, nullptr, this);
    e.source = this;
    e.value = this;
    e.state.value = value;
    e.data = data;
    notifyDependents(&e, 0);
}

void UI_Value::sendEnable(int on) { notifyType(UI_ENABLE, on, 0); }

void UI_Value::sendOverride(int flag, int) { notifyType(UI_OVERRIDE, flag, 0); }

void UI_Value::sendOpen(int open)
{
    notifyType(open ? UI_OPEN : UI_CLOSE, 0, 0);
}

void UI_Value::sendRedraw() { notifyType(UI_REDRAW_INPLACE, 0, 1); }

void UI_Value::setSteps(float, float)
{
    // A plain value has no steps, and className() in the report tells which class was asked for
    // them. setRange and step report in the same way.
    UIunimplemented(className(), "setSteps");
}

void UI_Value::setRange(float, float)
{
    UIunimplemented(className(), "setRange");
}

void UI_Value::getRange(float *min, float *max) const
{
    if (min)
        *min = FLT_MIN;
    if (max)
        *max = FLT_MAX;
}

int UI_Value::step(int)
{
    UIunimplemented(className(), "step");
    return 0;
}

// Reading ------------------------------------------------------------------

void UI_Value::getValue(float *out) const
{
    if (!out)
        return;
    float r = 0;
    switch (myType)
    {
    case FLOAT: r = myPayload.f; break;
    case INT: r = float(myPayload.i); break;
    // A text reads as the number it begins with: "12px" gives 12, and "abc" gives 0.
    case STRING: r = myPayload.s ? float(atof(myPayload.s)) : 0.0f; break;
    case FLOAT_ARRAY:
        r = arrayCount() > 0 ? myPayload.fa[1] : 0.0f;
        break;
    case INT_ARRAY:
        r = arrayCount() > 0 ? float(myPayload.ia[1]) : 0.0f;
        break;
    case STRING_ARRAY:
        r = arrayCount() > 0 ? float(atof(myPayload.sa[1])) : 0.0f;
        break;
    default: break;
    }
    *out = r;
}

void UI_Value::getValue(int *out) const
{
    if (!out)
        return;
    int r = 0;
    switch (myType)
    {
    // A single float is rounded, while a float array element is cut towards zero: 2.7 reads as 3
    // from a FLOAT and as 2 from a FLOAT_ARRAY. getValues makes the same distinction.
    case FLOAT: r = roundHalfUp(myPayload.f); break;
    case INT: r = myPayload.i; break;
    case STRING: r = myPayload.s ? UTleadingInt(myPayload.s) : 0; break;
    case FLOAT_ARRAY:
        r = arrayCount() > 0 ? truncToInt(myPayload.fa[1]) : 0;
        break;
    case INT_ARRAY: r = arrayCount() > 0 ? myPayload.ia[1] : 0; break;
    case STRING_ARRAY:
        r = arrayCount() > 0 ? UTleadingInt(myPayload.sa[1]) : 0;
        break;
    default: break;
    }
    *out = r;
}

static char *printFloat(float f)
{
    char buf[64];
    // "%g" keeps six significant digits, so 1234567 prints as 1.23457e+06.
    snprintf(buf, sizeof(buf), "%g", double(f));
    return dupText(buf);
}

static char *printInt(int i)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%d", i);
    return dupText(buf);
}

// The caller owns the result and must free it. An unset text comes back as an allocated "", but a
// POINTER gives null. myFormat plays no part here.
void UI_Value::getValue(char **out) const
{
    if (!out)
        return;
    switch (myType)
    {
    case FLOAT: *out = printFloat(myPayload.f); break;
    case INT: *out = printInt(myPayload.i); break;
    case STRING: *out = dupText(myPayload.s); break;
    case FLOAT_ARRAY:
        *out = arrayCount() > 0 ? printFloat(myPayload.fa[1]) : dupText("0");
        break;
    case INT_ARRAY:
        *out = arrayCount() > 0 ? printInt(myPayload.ia[1]) : dupText("0");
        break;
    case STRING_ARRAY:
        *out = dupText(arrayCount() > 0 ? myPayload.sa[1] : "");
        break;
    default: *out = nullptr; break;
    }
}

float UI_Value::getFloat() const
{
    float f = 0;
    getValue(&f);
    return f;
}

int UI_Value::getInt() const
{
    int i = 0;
    getValue(&i);
    return i;
}

void UI_Value::getValues(float *out, int n) const
{
    if (!out)
        return;
    // Relies on the order of the type enumeration: the single types come up to STRING and the
    // arrays after it. A single 5 read into three elements gives {5, 5, 5}, whereas an array {1,
    // 2} gives {1, 2, 0}.
    if (myType <= STRING)
    {
        float f = getFloat();
        for (int i = 0; i < n; i++)
            out[i] = f;
        return;
    }
    int c = arrayCount();
    for (int i = 0; i < n; i++)
    {
        float f = 0;
        if (i < c)
        {
            if (myType == FLOAT_ARRAY) f = myPayload.fa[i + 1];
            else if (myType == INT_ARRAY) f = float(myPayload.ia[i + 1]);
            else if (myType == STRING_ARRAY) f = float(atof(myPayload.sa[i + 1]));
        }
        out[i] = f;
    }
}

void UI_Value::getValues(int *out, int n) const
{
    if (!out)
        return;
    if (myType <= STRING)
    {
        int v = getInt();
        for (int i = 0; i < n; i++)
            out[i] = v;
        return;
    }
    int c = arrayCount();
    for (int i = 0; i < n; i++)
    {
        int v = 0;
        if (i < c)
        {
            if (myType == FLOAT_ARRAY) v = truncToInt(myPayload.fa[i + 1]);
            else if (myType == INT_ARRAY) v = myPayload.ia[i + 1];
            else if (myType == STRING_ARRAY) v = UTleadingInt(myPayload.sa[i + 1]);
        }
        out[i] = v;
    }
}

// Every entry is a separate allocation that the caller must free, as add does. Entries past the
// end are "0" for number arrays and "" for text arrays.
void UI_Value::getValues(char **out, int n) const
{
    if (!out)
        return;
    if (myType <= STRING || myType == POINTER)
    {
        for (int i = 0; i < n; i++)
        {
            // getValue would store null for a POINTER; an empty text keeps the entries usable as
            // strings.
            if (myType == POINTER)
                out[i] = dupText("");
            else
                getValue(&out[i]);
        }
        return;
    }
    int c = arrayCount();
    for (int i = 0; i < n; i++)
    {
        if (i >= c)
        {
            out[i] = dupText(myType == STRING_ARRAY ? "" : "0");
            continue;
        }
        if (myType == FLOAT_ARRAY) out[i] = printFloat(myPayload.fa[i + 1]);
        else if (myType == INT_ARRAY) out[i] = printInt(myPayload.ia[i + 1]);
        else out[i] = dupText(myPayload.sa[i + 1]);
    }
}

int UI_Value::getCount() const
{
    if (myType == FLOAT_ARRAY || myType == INT_ARRAY || myType == STRING_ARRAY)
        return arrayCount();
    return 1;
}

// This is the live payload, not a copy: it is valid only until the value changes, and it is null
// when no text is set.
const char *UI_Value::getStringPointer() const
{
    return myType == STRING ? myPayload.s : nullptr;
}

void *UI_Value::getPointer() const
{
    return myType == POINTER ? myPayload.p : nullptr;
}

void *UI_Value::getPointer(void **out) const
{
    void *p = getPointer();
    if (out)
        *out = p;
    return p;
}

// A format is passed to snprintf with exactly one argument, so it may contain at most one
// conversion, and that one must suit the argument. For kind 'f', "%5.1f" and "100%%" pass, while
// "%s" and "%f %f" fail. Length modifiers and "*" are refused too, since neither is in the
// accepted letters.
int UI_Value::formatAccepts(const char *fmt, char kind)
{
    if (!fmt)
        return 0;
    int conversions = 0;
    for (const char *p = fmt; *p; p++)
    {
        if (*p != '%')
            continue;
        p++;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero, so without the test of *p first the scan would
        // run past the end of the format.
        while (*p && strchr("-+ #0", *p))
            p++;
        while (*p >= '0' && *p <= '9')
            p++;
        if (*p == '.')
        {
            p++;
            while (*p >= '0' && *p <= '9')
                p++;
        }
        // Catches a format that ends inside a conversion, such as "%5". It must precede the strchr
        // below, which would accept the terminator as a match.
        if (!*p)
            return 0;
        const char *ok = kind == 'f' ? "eEfFgGaA" : kind == 'd' ? "dioxXuc" : "s";
        if (!strchr(ok, *p))
            return 0;
        conversions++;
    }
    return conversions <= 1;
}

static void copyOut(char *buf, int size, const char *text)
{
    if (size <= 0)
        return;
    size_t n = strlen(text);
    if (n > size_t(size - 1))
        n = size_t(size - 1);
    memcpy(buf, text, n);
    buf[n] = 0;
}

void UI_Value::formatValue(char *buf, int size, const char *fmt) const
{
    if (!buf || size <= 0)
        return;
    // Single values are built here and then cut to the caller's buffer, so they yield at most 4103
    // characters whatever size is. Number arrays are written straight into buf instead.
    char work[4104];
    work[0] = 0;
    switch (myType)
    {
    case FLOAT:
        snprintf(work, sizeof(work),
                 formatAccepts(fmt, 'f') ? fmt : "%g", double(myPayload.f));
        break;
    case INT:
        // An int is formatted as a double, so it can share a float format: 7 with "%.2f" gives
        // "7.00". A format made for 'd' is not accepted here, and the plain number is printed.
        if (fmt && strlen(fmt) + 31 < 4096 && formatAccepts(fmt, 'f'))
            snprintf(work, sizeof(work), fmt, double(myPayload.i));
        else
            snprintf(work, sizeof(work), "%d", myPayload.i);
        break;
    case STRING:
    {
        const char *t = myPayload.s ? myPayload.s : "";
        if (fmt && strlen(t) + strlen(fmt) < 4096 && formatAccepts(fmt, 's'))
            snprintf(work, sizeof(work), fmt, t);
        else
            snprintf(work, sizeof(work), "%s", t);
        break;
    }
    case FLOAT_ARRAY:
    case INT_ARRAY:
    {
        buf[0] = 0;
        int len = 0;
        int c = arrayCount();
        for (int i = 0; i < c; i++)
        {
            char piece[4104];
            if (myType == FLOAT_ARRAY)
                snprintf(piece, sizeof(piece),
                         formatAccepts(fmt, 'f') ? fmt : "%g",
                         double(myPayload.fa[i + 1]));
            else
                snprintf(piece, sizeof(piece),
                         formatAccepts(fmt, 'd') ? fmt : "%d",
                         myPayload.ia[i + 1]);
            int plen = int(strlen(piece));
            int blank = i > 0 ? 1 : 0;
            // An element is written whole or not at all, with room kept for the terminator. With
            // size 6, the ints 10, 20 and 30 give "10 20": the third would need 5 + 1 + 2
            // characters.
            if (len + blank + plen >= size)
                break;
            if (blank)
                buf[len++] = ' ';
            memcpy(buf + len, piece, size_t(plen) + 1);
            len += plen;
        }
        return;
    }
    case STRING_ARRAY:
        // Only the first text is shown, and the format is not applied to it.
        snprintf(work, sizeof(work), "%s",
                 arrayCount() > 0 ? myPayload.sa[1] : "");
        break;
    default:
        break;
    }
    copyOut(buf, size, work);
}

void UI_Value::getString(char *buf, int size) const
{
    formatValue(buf, size, myFormat);
}

const char *UI_Value::getString() const
{
    // A text is returned whole and without myFormat, unlike the overload that fills a buffer. The
    // pointer is the payload itself, so it ends with the next change.
    if (myType == STRING && myPayload.s)
        return myPayload.s;
    char text[8192];
    formatValue(text, sizeof(text), myFormat);
    // The result lives in myFormatted and is overwritten by the next call that has to format.
    myFormatted.assign(text);
    return myFormatted.c_str();
}

int UI_Value::equals(float v) const { return getFloat() == v; }
// Compares after conversion, so a FLOAT of 2.6 equals the int 3.
int UI_Value::equals(int v) const { return getInt() == v; }

int UI_Value::equals(const char *text) const
{
    if (!text)
        text = "";
    if (myType == STRING)
        return strcmp(myPayload.s ? myPayload.s : "", text) == 0;
    char buf[64];
    // Compares with the printed form, so myFormat matters: a FLOAT of 1 with the format "%.2f"
    // equals "1.00" and not "1".
    formatValue(buf, sizeof(buf), myFormat);
    return strcmp(buf, text) == 0;
}

int UI_Value::equals(const float *v) const
{
    if (myType != FLOAT_ARRAY)
        return 0;
    if (!v || !myPayload.fa)
        return !v && !myPayload.fa;
    // The list carries no length of its own, so the caller must supply at least arrayCount()
    // elements. The int and text versions have the same requirement.
    int c = arrayCount();
    for (int i = 0; i < c; i++)
        if (myPayload.fa[i + 1] != v[i])
            return 0;
    return 1;
}

int UI_Value::equals(const int *v) const
{
    if (myType != INT_ARRAY)
        return 0;
    if (!v || !myPayload.ia)
        return !v && !myPayload.ia;
    int c = arrayCount();
    for (int i = 0; i < c; i++)
        if (myPayload.ia[i + 1] != v[i])
            return 0;
    return 1;
}

int UI_Value::equals(const char **v) const
{
    if (myType != STRING_ARRAY)
        return 0;
    if (!v || !myPayload.sa)
        return !v && !myPayload.sa;
    int c = arrayCount();
    for (int i = 0; i < c; i++)
        if (strcmp(myPayload.sa[i + 1], v[i] ? v[i] : "") != 0)
            return 0;
    return 1;
}

// The comparison is made in this value's type, so the order of the operands matters: an INT 3
// equals a FLOAT 2.6, which reads as 3, but the FLOAT 2.6 does not equal the INT 3.
int UI_Value::equals(const UI_Value &o) const
{
    switch (myType)
    {
    case FLOAT: return myPayload.f == o.getFloat();
    case INT: return myPayload.i == o.getInt();
    case STRING:
    {
        if (o.myType == STRING)
            return strcmp(myPayload.s ? myPayload.s : "",
                          o.myPayload.s ? o.myPayload.s : "") == 0;
        char buf[64];
        o.formatValue(buf, sizeof(buf), o.myFormat);
        return strcmp(myPayload.s ? myPayload.s : "", buf) == 0;
    }
    case FLOAT_ARRAY:
    case INT_ARRAY:
    case STRING_ARRAY:
    {
        // Types and counts must match first, because the pointer versions called below trust the
        // other list to be as long as this one.
        if (o.myType != myType || o.arrayCount() != arrayCount())
            return 0;
        if (myType == FLOAT_ARRAY)
            return o.arrayCount() == 0 || equals(o.myPayload.fa + 1);
        if (myType == INT_ARRAY)
            return o.arrayCount() == 0 || equals(o.myPayload.ia + 1);
        return o.arrayCount() == 0 ||
               equals(const_cast<const char **>(o.myPayload.sa + 1));
    }
    case POINTER: return o.getPointer() == myPayload.p;
    }
    return 0;
}

// Writing ------------------------------------------------------------------

void UI_Value::setStringPointer(char *text)
{
    // The value takes ownership of the text, which must therefore come from malloc. When handed
    // the pointer it already holds, it must stop here, or freePayload would free the very text
    // being set.
    if (myType == STRING && myPayload.s == text)
        return;
    freePayload();
    myPayload.s = text;
    myType = STRING;
}

// Ownership moves to the caller, who must free the text. The value remains a STRING and reads as
// "" afterwards. Other types answer null and keep their content.
char *UI_Value::takeString()
{
    if (myType != STRING)
        return nullptr;
    char *s = myPayload.s;
    myPayload.s = nullptr;
    return s;
}

void UI_Value::appendString(const char *text)
{
    if (!text)
        return;
    // Anything other than a text is replaced, not extended: appending "ab" to the int 5 leaves
    // "ab".
    if (myType != STRING)
    {
        setValue(text);
        return;
    }
    size_t a = myPayload.s ? strlen(myPayload.s) : 0;
    size_t b = strlen(text);
    // The joined text is complete before the old one is freed, so text may point into this value's
    // own payload. If memory runs out, the old text stays.
    char *n = static_cast<char *>(malloc(a + b + 1));
    if (!n)
        return;
    if (a)
        memcpy(n, myPayload.s, a);
    memcpy(n + a, text, b + 1);
    free(myPayload.s);
    myPayload.s = n;
}

void UI_Value::setFormatted(const char *fmt, ...)
{
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    // Formatting has finished before the old payload is released, so the arguments may refer to
    // this value's own text. Results longer than 8191 characters are cut.
    setValue(static_cast<const char *>(buf));
}

void UI_Value::setColor(const UT_Color &c)
{
    float rgb[3];
    c.getRGB(&rgb[0], &rgb[1], &rgb[2]);
    setValues(rgb, 3);
}

// Keeps this value's type and reads the other one in that type: adding 2.6 to an INT adds 3. A
// STRING accepts only another STRING, and other types leave it unchanged.
void UI_Value::add(const UI_Value &other)
{
    switch (myType)
    {
    case FLOAT:
        myPayload.f += other.getFloat();
        adjustValue();
        break;
    case INT:
        myPayload.i += other.getInt();
        adjustValue();
        break;
    case STRING:
        if (other.myType == STRING && other.myPayload.s)
        {
            char *copy = dupText(other.myPayload.s);
            appendString(copy);
            free(copy);
        }
        break;
    case FLOAT_ARRAY:
    {
        int c = arrayCount();
        std::vector<float> v(size_t(c > 0 ? c : 0));
        // getValues spreads a single number and pads a short array with 0: {1, 2} plus 5 gives {6,
        // 7}, while {1, 2, 3} plus the array {10} gives {11, 2, 3}.
        other.getValues(v.data(), c);
        for (int i = 0; i < c; i++)
            myPayload.fa[i + 1] += v[size_t(i)];
        adjustValue();
        break;
    }
    case INT_ARRAY:
    {
        int c = arrayCount();
        std::vector<int> v(size_t(c > 0 ? c : 0));
        other.getValues(v.data(), c);
        for (int i = 0; i < c; i++)
            myPayload.ia[i + 1] += v[size_t(i)];
        adjustValue();
        break;
    }
    case STRING_ARRAY:
    {
        int c = arrayCount();
        std::vector<char *> v(size_t(c > 0 ? c : 0));
        // Reads separate copies of the other texts, so a value can be added to itself. Each copy
        // is freed at the end of its turn in the loop below.
        other.getValues(v.data(), c);
        for (int i = 0; i < c; i++)
        {
            char *mine = myPayload.sa[i + 1];
            size_t a = strlen(mine), b = strlen(v[size_t(i)]);
            char *n = static_cast<char *>(malloc(a + b + 1));
            // On failure the element keeps its old text; the old one is freed only after the
            // joined one is complete.
            if (n)
            {
                memcpy(n, mine, a);
                memcpy(n + a, v[size_t(i)], b + 1);
                free(mine);
                myPayload.sa[i + 1] = n;
            }
            free(v[size_t(i)]);
        }
        adjustValue();
        break;
    }
    default:
        break;
    }
}

// The i-th element of an array of T, made one (every element the value
// read as a T) or grown (new elements 0) as needed; a scratch element when
// out of memory.
template <class T> T *UI_Value::numberRef(int i)
{
    // Gives callers something to write to when allocation fails; such writes do not reach the
    // value. There is one per thread and element type.
    thread_local T theScratch;
    if (i < 0)
        i = 0;
    T *&slot = block(static_cast<T *>(nullptr));
    if (myType != arrayType(T()) || !slot)
    {
        // Every element is the value as it reads in the array's type.
        T v = T();
        // Must be read before adopt frees the old payload. A FLOAT 2.6 asked for int element 2
        // becomes {3, 3, 3}. A float array asked for an int element keeps only its first number,
        // repeated.
        getValue(&v);
        T *b = newNumberBlock<T>(i + 1);
        if (!b)
            return &theScratch;
        for (int k = 0; k <= i; k++)
            b[k + 1] = v;
        adopt(b);
    }
    else if (arrayCount() < i + 1)
    {
        int old = arrayCount();
        // Room for the count and i + 1 elements. The block may move, so element pointers handed
        // out earlier are no longer valid. slot changes only after success, which keeps the old
        // block on failure. Example: {4, 5} asked for element 3 becomes {4, 5, 0, 0}.
        T *b = static_cast<T *>(realloc(slot, (size_t(i) + 2) * sizeof(T)));
        if (!b)
            return &theScratch;
        for (int k = old; k <= i; k++)
            b[k + 1] = 0;
        b[0] = T(i + 1);
        slot = b;
    }
    // Writes through this pointer run neither adjustValue nor changed, so announcing them is up to
    // the caller.
    return &slot[i + 1];
}

int *UI_Value::intArrayRef(int i) { return numberRef<int>(i); }

// The index arrives as a float and is cut towards zero, so 2.9 names element 2 and NaN names
// element 0.
float *UI_Value::floatArrayRef(float fi) { return numberRef<float>(truncToInt(fi)); }

void UI_Value::copyTo(UI_Value *other) const
{
    if (other)
        other->setValue(*this);
}

void UI_Value::expandVariables()
{
    if (myType != STRING || !myPayload.s)
        return;
    if (theExpander)
    {
        UT_String out;
        // The hook is told whether the text is synth content. Its result is copied by setValue
        // before out goes away, and mySynthContent stays as it was.
        if (theExpander(myPayload.s, out, mySynthContent))
        {
            setValue(static_cast<const char *>(out.buffer()));
            return;
        }
    }
    char buf[8192];
    int n = UTexpandString(buf, myPayload.s, sizeof(buf),
                           mySynthContent ? UTlookupNothing : nullptr);
    // A failed expansion or an empty result leaves the text as it is, so this fallback cannot turn
    // a text into an empty one.
    if (n >= 0 && buf[0])
        setValue(static_cast<const char *>(buf));
}

void UI_Value::expandHome()
{
    // A leading "~" (alone or with a user name) is recognised and left as
    // it is.
}

void UI_Value::addInterest(UI_Object *target, UI_EventMethod handler)
{
    if (!target || !handler)
        return;
    if (!myInterests)
        myInterests.reset(new std::vector<Interest>());
    // Duplicates are not checked: adding the same target and handler twice means it is told twice
    // per change. The order of adding is the order of telling.
    myInterests->push_back(Interest{target, handler});
}

void UI_Value::removeInterest(UI_Object *target)
{
    if (!target || !myInterests)
        return;
    auto &v = *myInterests;
    // Removes every entry of the target, whichever handler it was added with.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [target](const Interest &r)
                           { return r.target == target; }),
            v.end());
}
