// Value cells and their free list, vectors and matrices with their literal
// parsers, the registries of value and variable types with the type table,
// conversions between types, and the two environment variable types.
#include "expr/EXPR.h"

#include "util/UT_Env.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <locale.h>

// Counts changes of the type table, so that compiled forms that rely on a
// type record can tell that it may have been replaced.
unsigned EXPRtypeGeneration = 0;

namespace {

// ---------------------------------------------------------------------
// Number reading in the "C" locale, whatever locale the program runs in.

locale_t
cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

// atof rules: leading white space, sign, digits, exponent, "inf", "nan".
double
cAtof(const char *text)
{
    if (!text)
        return 0.0;
    locale_t loc = cLocale();
    return loc ? strtod_l(text, nullptr, loc) : strtod(text, nullptr);
}

inline bool
isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
           c == '\v';
}

const char *
skipBlanks(const char *p)
{
    while (isBlank(*p))
        p++;
    return p;
}

// Longest text of one literal element.
const int ELEMENT_MAX = 125;

// Reads one literal element at p (at most ELEMENT_MAX characters ending at
// NUL, white space, ']' or ','); returns its value and moves p past it.
float
readElement(const char *&p)
{
    char buf[ELEMENT_MAX + 1];
    int n = 0;
    while (n < ELEMENT_MAX && *p && !isBlank(*p) && *p != ']' && *p != ',')
        buf[n++] = *p++;
    buf[n] = '\0';
    return (float)cAtof(buf);
}

// ---------------------------------------------------------------------
// Cells.

// Each thread's cells freed for reuse.
thread_local EXPR_Value *theFreeCells = nullptr;

// Frees the thread's free cells when the thread ends.
struct FreeCellsReaper {
    ~FreeCellsReaper()
    {
        while (EXPR_Value *cell = theFreeCells) {
            theFreeCells = cell->next;
            free(cell);
        }
    }
};

// Made by the first cell a thread allocates (only there: the lists' own
// road stays a plain pointer).
void
reapFreeCellsAtThreadEnd()
{
    thread_local FreeCellsReaper reaper;
    (void)reaper;
}

// ---------------------------------------------------------------------
// Type registries and the table indexed by id.

EXPR_Type *theValueTypes = nullptr;
EXPR_Type *theVariableTypes = nullptr;
EXPR_Type **theTypeTable = nullptr;
int theTypeTableSize = 0;

// Stands in for the float type while none is registered, so that every
// lookup yields a usable record.
EXPR_Type theFallbackFloat = {EXPR_TYPE_FLOAT, "float", nullptr, nullptr,
                              nullptr,         nullptr, nullptr, nullptr,
                              nullptr,         nullptr, nullptr};

// Largest id the table accepts; records with ids outside 0..this are kept
// in their lists but never placed in the table.
const int MAX_TYPE_ID = 4095;

void
rebuildTypeTable()
{
    EXPRtypeGeneration++;
    int size = 0;
    for (EXPR_Type *t = theValueTypes; t; t = t->next)
        if (t->id >= 0 && t->id <= MAX_TYPE_ID && t->id + 1 > size)
            size = t->id + 1;
    for (EXPR_Type *t = theVariableTypes; t; t = t->next)
        if (t->id >= 0 && t->id <= MAX_TYPE_ID && t->id + 1 > size)
            size = t->id + 1;
    if (size > theTypeTableSize) {
        void *grown = realloc(theTypeTable, sizeof(EXPR_Type *) * size);
        if (!grown)
            return;  // keep the old table
        theTypeTable = (EXPR_Type **)grown;
    }
    theTypeTableSize = size;
    for (int i = 0; i < size; i++)
        theTypeTable[i] = nullptr;
    for (EXPR_Type *t = theValueTypes; t; t = t->next)
        if (t->id >= 0 && t->id < size)
            theTypeTable[t->id] = t;
    for (EXPR_Type *t = theVariableTypes; t; t = t->next)
        if (t->id >= 0 && t->id < size)
            theTypeTable[t->id] = t;
}

// Unlinks a record from a list when it is on it (registering the same
// record twice must not make the list a loop).
void
unlinkType(EXPR_Type *&head, EXPR_Type *type)
{
    for (EXPR_Type **pp = &head; *pp; pp = &(*pp)->next)
        if (*pp == type) {
            *pp = type->next;
            type->next = nullptr;
            return;
        }
}

// ---------------------------------------------------------------------
// The two environment variable types.

// Converts the value of a variable (already looked up or expanded) into
// dest: float as a string would convert, string a copy, vector parsed as a
// literal; nothing else.
int
variableValueTo(EXPR_Value *dest, const char *value)
{
    if (!value)
        value = "";
    switch (EXPRtypeId(dest)) {
    case EXPR_TYPE_FLOAT:
        dest->data.f = EXPRstdTextToFloat(value);
        return 0;
    case EXPR_TYPE_STRING:
        EXPRsetString(dest, value);
        return 0;
    case EXPR_TYPE_VECTOR:
        if (!dest->data.v)
            return -1;
        return dest->data.v->parse(value) ? 0 : -1;
    default:
        return -1;
    }
}

void
variableInit(EXPR_Value *cell)
{
    cell->data.p = nullptr;
}

void
variableDestroy(EXPR_Value *cell)
{
    free(cell->data.s);
    cell->data.s = nullptr;
}

void
variableCopy(EXPR_Value *dest, EXPR_Value *src)
{
    char *text = EXPRstrdup(src->data.s);
    free(dest->data.s);
    dest->data.s = text;
}

EXPR_Value *unixFromText(const char *text);
EXPR_Value *braceFromText(const char *text);

// Read afresh on every conversion, so later changes are seen, and through
// the expander, which reads it as the content evaluated may see it (synth
// content sees no path of the machine).
int
unixConvertToFor(EXPR_Value *dest, EXPR_Value *src, const EXPR_Context &ctx)
{
    if (!EXPRhasStringExpander())
        return variableValueTo(dest, src->data.s ? UTgetEnv(src->data.s) : "");
    const std::string reference =
        std::string("${") + (src->data.s ? src->data.s : "") + "}";
    char *value = EXPRexpandString(reference.c_str(), ctx);
    int r = variableValueTo(dest, value);
    free(value);
    return r;
}

int
unixConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    return unixConvertToFor(dest, src, EXPR_Context());
}

int
braceConvertToFor(EXPR_Value *dest, EXPR_Value *src, const EXPR_Context &ctx)
{
    char *value = EXPRexpandString(src->data.s ? src->data.s : "", ctx);
    int r = variableValueTo(dest, value);
    free(value);
    return r;
}

// Outside an evaluation: the expander's own idea of the time and place.
int
braceConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    return braceConvertToFor(dest, src, EXPR_Context());
}

EXPR_Type theUnixVariableType = {
    EXPR_TYPE_UNIXVAR, "unixvariable", variableInit, variableDestroy,
    unixFromText,      unixConvertTo,  nullptr,      variableCopy,
    nullptr,           nullptr,        nullptr,      nullptr,
    nullptr,           nullptr,        unixConvertToFor};

EXPR_Type theBraceVariableType = {
    EXPR_TYPE_BRACEVAR, "bracevariable", variableInit, variableDestroy,
    braceFromText,      braceConvertTo,  nullptr,      variableCopy,
    nullptr,            nullptr,         nullptr,      nullptr,
    nullptr,            nullptr,         braceConvertToFor};

EXPR_Value *
unixFromText(const char *text)
{
    if (!text || !EXPRlookupEnvironment(text))
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_UNIXVAR);
    if (cell->type != &theUnixVariableType) {
        // The id is taken by another record: not ours to fill.
        EXPRfreeValue(cell);
        return nullptr;
    }
    cell->data.s = EXPRstrdup(text);
    return cell;
}

EXPR_Value *
braceFromText(const char *text)
{
    if (!text || text[0] != '{')
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_BRACEVAR);
    if (cell->type != &theBraceVariableType) {
        EXPRfreeValue(cell);
        return nullptr;
    }
    size_t n = strlen(text);
    char *s = (char *)malloc(n + 2);
    if (s) {
        s[0] = '$';
        memcpy(s + 1, text, n + 1);
    }
    cell->data.s = s;
    return cell;
}

} // namespace

// ---------------------------------------------------------------------
// Vectors.

EXPR_Vector::EXPR_Vector()
{
    data = (float *)calloc(2, sizeof(float));
    if (!data)
        abort();
    data[0] = 1.0f;
}

EXPR_Vector::EXPR_Vector(const EXPR_Vector &src)
{
    int n = src.size();
    data = (float *)malloc(sizeof(float) * (n + 1));
    if (!data)
        abort();
    memcpy(data, src.data, sizeof(float) * (n + 1));
}

EXPR_Vector &
EXPR_Vector::operator=(const EXPR_Vector &src)
{
    if (this == &src)
        return *this;
    int n = src.size();
    if (n != size()) {
        void *grown = realloc(data, sizeof(float) * (n + 1));
        if (!grown)
            return *this;
        data = (float *)grown;
    }
    memcpy(data, src.data, sizeof(float) * (n + 1));
    return *this;
}

EXPR_Vector::~EXPR_Vector()
{
    free(data);
}

float
EXPR_Vector::get(int i) const
{
    int n = size();
    if (i < 0)
        i = 0;
    if (i >= n)
        i = n - 1;
    return data[i + 1];
}

void
EXPR_Vector::set(int i, float value)
{
    if (i < 0 || i >= EXPR_MAX_COMPONENTS)
        return;
    if (i >= size()) {
        setSize(i + 1);
        if (i >= size())
            return;
    }
    data[i + 1] = value;
}

void
EXPR_Vector::setSize(int n)
{
    if (n < 1)
        n = 1;
    if (n > EXPR_MAX_COMPONENTS)
        n = EXPR_MAX_COMPONENTS;
    int old = size();
    if (n == old)
        return;
    void *grown = realloc(data, sizeof(float) * (n + 1));
    if (!grown)
        return;
    data = (float *)grown;
    for (int i = old; i < n; i++)
        data[i + 1] = 0.0f;
    data[0] = (float)n;
}

int
EXPR_Vector::parse(const char *text)
{
    setSize(1);
    data[1] = 0.0f;
    if (!text)
        return 0;
    const char *p = skipBlanks(text);
    if (*p != '[')
        return 0;
    p++;
    for (int k = 0;; k++) {
        float value = readElement(p);
        set(k, value);
        if (*p == '\0' || *p == ']')
            break;
        p++;
        p = skipBlanks(p);
    }
    return *p == ']';
}

// ---------------------------------------------------------------------
// Matrices.

namespace {

float **
newRows(int rows, int cols)
{
    float **row = (float **)calloc(rows, sizeof(float *));
    if (!row)
        abort();
    for (int r = 0; r < rows; r++) {
        row[r] = (float *)calloc(cols, sizeof(float));
        if (!row[r])
            abort();
    }
    return row;
}

void
freeRows(float **row, int rows)
{
    if (!row)
        return;
    for (int r = 0; r < rows; r++)
        free(row[r]);
    free(row);
}

} // namespace

EXPR_Matrix::EXPR_Matrix() : rows(1), cols(1), row(newRows(1, 1)) {}

EXPR_Matrix::EXPR_Matrix(const EXPR_Matrix &src)
    : rows(src.rows), cols(src.cols), row(newRows(src.rows, src.cols))
{
    for (int r = 0; r < rows; r++)
        memcpy(row[r], src.row[r], sizeof(float) * cols);
}

EXPR_Matrix &
EXPR_Matrix::operator=(const EXPR_Matrix &src)
{
    if (this == &src)
        return *this;
    float **copy = newRows(src.rows, src.cols);
    for (int r = 0; r < src.rows; r++)
        memcpy(copy[r], src.row[r], sizeof(float) * src.cols);
    freeRows(row, rows);
    row = copy;
    rows = src.rows;
    cols = src.cols;
    return *this;
}

EXPR_Matrix::~EXPR_Matrix()
{
    freeRows(row, rows);
}

float
EXPR_Matrix::get(int r, int c) const
{
    if (r < 0)
        r = 0;
    if (r >= rows)
        r = rows - 1;
    if (c < 0)
        c = 0;
    if (c >= cols)
        c = cols - 1;
    return row[r][c];
}

void
EXPR_Matrix::set(int r, int c, float value)
{
    if (r < 0 || c < 0 || r >= EXPR_MAX_DIMENSION || c >= EXPR_MAX_DIMENSION)
        return;
    if (r >= rows)
        setRows(r + 1);
    if (c >= cols)
        setCols(c + 1);
    row[r][c] = value;
}

void
EXPR_Matrix::setRows(int n)
{
    if (n < 1)
        return;
    if (n > EXPR_MAX_DIMENSION)
        n = EXPR_MAX_DIMENSION;
    if (n == rows)
        return;
    if (n < rows) {
        for (int r = n; r < rows; r++)
            free(row[r]);
        rows = n;
        return;
    }
    float **grown = (float **)realloc(row, sizeof(float *) * n);
    if (!grown)
        abort();
    row = grown;
    for (int r = rows; r < n; r++) {
        row[r] = (float *)calloc(cols, sizeof(float));
        if (!row[r])
            abort();
    }
    rows = n;
}

void
EXPR_Matrix::setCols(int n)
{
    if (n < 1)
        return;
    if (n > EXPR_MAX_DIMENSION)
        n = EXPR_MAX_DIMENSION;
    if (n == cols)
        return;
    for (int r = 0; r < rows; r++) {
        float *grown = (float *)realloc(row[r], sizeof(float) * n);
        if (!grown)
            abort();
        for (int c = cols; c < n; c++)
            grown[c] = 0.0f;
        row[r] = grown;
    }
    cols = n;
}

void
EXPR_Matrix::setSize(int r, int c)
{
    setRows(r);
    setCols(c);
}

void
EXPR_Matrix::reset()
{
    freeRows(row, rows);
    rows = 1;
    cols = 1;
    row = newRows(1, 1);
}

int
EXPR_Matrix::parse(const char *text)
{
    reset();
    if (!text)
        return 0;
    const char *p = skipBlanks(text);
    if (p[0] != '[' || p[1] != '[')
        return 0;
    p++;
    for (int r = 0;; r++) {
        if (*p != '[')
            return 0;
        p++;
        for (int c = 0;; c++) {
            float value = readElement(p);
            set(r, c, value);
            if (*p == '\0' || *p == ']')
                break;
            p++;
            p = skipBlanks(p);
        }
        if (*p == '\0')
            return 0;
        p++;  // the row's ']'
        p = skipBlanks(p);
        if (*p == ']')
            return 1;
        if (*p == '\0')
            return 0;
    }
}

// ---------------------------------------------------------------------
// Cells.

char *
EXPRstrdup(const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *s = (char *)malloc(n);
    if (s)
        memcpy(s, text, n);
    return s;
}

void
EXPRsetString(EXPR_Value *cell, const char *text)
{
    char *copy = EXPRstrdup(text);
    free(cell->data.s);
    cell->data.s = copy;
}

void
EXPRadoptString(EXPR_Value *cell, char *text)
{
    if (cell->data.s != text)
        free(cell->data.s);
    cell->data.s = text;
}

// The record registered for an id, or null; records no error.
EXPR_Type *
EXPRfindTypeRecord(int id)
{
    if (id < 0 || id >= theTypeTableSize)
        return nullptr;
    return theTypeTable[id];
}

EXPR_Type *
EXPRgetType(int id)
{
    if (id < 0 || id >= theTypeTableSize || !theTypeTable[id]) {
        EXPRsetError(EXPR_ERR_BAD_TYPE);
        if (theTypeTableSize > 0 && theTypeTable[EXPR_TYPE_FLOAT])
            return theTypeTable[EXPR_TYPE_FLOAT];
        return &theFallbackFloat;
    }
    return theTypeTable[id];
}

EXPR_Value *
EXPRnewValue(int typeId)
{
    EXPR_Value *cell = theFreeCells;
    if (cell) {
        theFreeCells = cell->next;
        memset(cell, 0, sizeof(*cell));
    } else {
        reapFreeCellsAtThreadEnd();
        cell = (EXPR_Value *)calloc(1, sizeof(EXPR_Value));
        if (!cell)
            abort();
    }
    cell->type = EXPRgetType(typeId);
    if (cell->type->init)
        cell->type->init(cell);
    return cell;
}

int
EXPRfreeValue(EXPR_Value *cell)
{
    if (!cell)
        return -1;
    cell->next = theFreeCells;
    theFreeCells = cell;
    if (cell->type) {
        if (cell->type->destroy)
            cell->type->destroy(cell);
    } else {
        EXPR_Instruction *program = cell->data.program;
        cell->data.program = nullptr;
        EXPRfreeInstructions(program);
    }
    return 0;
}

void
EXPRfreeTemporary(EXPR_Value *cell)
{
    if (cell && (cell->flags & EXPR_FLAG_TEMPORARY))
        EXPRfreeValue(cell);
}

int
EXPRtypeId(const EXPR_Value *cell)
{
    if (!cell || !cell->type)
        return -1;
    if (cell->type->typeOf)
        return cell->type->typeOf(const_cast<EXPR_Value *>(cell));
    return cell->type->id;
}

EXPR_Value *
EXPRconvert(EXPR_Value *src, int typeId)
{
    return EXPRconvertFor(src, typeId, EXPR_Context());
}

EXPR_Value *
EXPRconvertFor(EXPR_Value *src, int typeId, const EXPR_Context &ctx)
{
    if (!src)
        return nullptr;
    if (EXPRtypeId(src) == typeId)
        return src;
    EXPR_Value *dest = EXPRnewValue(typeId);
    dest->flags |= EXPR_FLAG_TEMPORARY;
    if (src->type && EXPRconvertTo(dest, src, ctx) >= 0)
        return dest;
    if (dest->type->convertFrom && dest->type->convertFrom(dest, src) >= 0)
        return dest;
    EXPRfreeValue(dest);
    return nullptr;
}

void
EXPRcopyValue(EXPR_Value *dest, EXPR_Value *src)
{
    if (!dest || !src || dest == src)
        return;
    if (dest->type && dest->type->copy)
        dest->type->copy(dest, src);
    else
        dest->data = src->data;
}

// ---------------------------------------------------------------------
// Registries.

void
EXPRaddValueType(EXPR_Type *type)
{
    if (!type)
        return;
    if (!theValueTypes) {
        type->next = nullptr;
        theValueTypes = type;
    } else {
        EXPR_Type **pp = &theValueTypes;
        while (*pp && (*pp)->id != type->id)
            pp = &(*pp)->next;
        if (*pp) {
            // Same id: the new record takes the old one's place.
            if (*pp != type) {
                EXPR_Type *old = *pp;
                unlinkType(theValueTypes, type);
                // Find the old record's link again (unlinking may move it).
                pp = &theValueTypes;
                while (*pp != old)
                    pp = &(*pp)->next;
                type->next = old->next;
                *pp = type;
                old->next = nullptr;
            }
        } else {
            unlinkType(theValueTypes, type);
            type->next = theValueTypes;
            theValueTypes = type;
        }
    }
    rebuildTypeTable();
}

void
EXPRaddVariableType(EXPR_Type *type, int append)
{
    if (!type)
        return;
    unlinkType(theVariableTypes, type);
    if (append) {
        EXPR_Type **pp = &theVariableTypes;
        while (*pp)
            pp = &(*pp)->next;
        *pp = type;
        type->next = nullptr;
    } else {
        type->next = theVariableTypes;
        theVariableTypes = type;
    }
    rebuildTypeTable();
}

void
EXPRremoveVariableType(EXPR_Type *type)
{
    if (!type)
        return;
    unlinkType(theVariableTypes, type);
    rebuildTypeTable();
}

int
EXPRhasVariableType(const EXPR_Type *type)
{
    for (const EXPR_Type *t = theVariableTypes; t; t = t->next)
        if (t == type)
            return 1;
    return 0;
}

EXPR_Type *
EXPRgetValueTypes()
{
    return theValueTypes;
}

EXPR_Type *
EXPRgetVariableTypes()
{
    return theVariableTypes;
}

void
EXPRinitVariableTypes()
{
    // Installing again leaves the lookup order as it is: the modules above
    // put their own types in front of these.
    if (EXPRhasVariableType(&theUnixVariableType))
        return;
    EXPRaddVariableType(&theUnixVariableType, 0);
    EXPRaddVariableType(&theBraceVariableType, 0);
}

void
EXPRinitStandard()
{
    EXPRinitFloat();
    EXPRinitString();
    EXPRinitVector();
    EXPRinitVariableTypes();
}
