// The functions of the point contexts that act on the running operator's
// geometry through the current binding: point groups, the bounding box of
// the processed points, and the inputs' point counts and attribute values.
// Names of groups and attributes are used only through their lookups, and
// point numbers are checked against the detail before use.
#include "qel/QEL_GeoBinding.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"

#include <cstring>

using namespace qellib;

// Gives the place of a readable value: -2 for none, -1 for the point's own position, otherwise a
// byte offset into the point's attribute data. On -2 the size may not have been set, so a caller
// tests the offset before it uses the size, as importOp does.
int QELfindImportAttrib(const GU_Detail *gdp, const char *name, int type, int *size)
{
    if (!gdp || !name)
        return -2;
    // The position answers to one type per name: "P" read as a vector gives 12 bytes, "Pw" read as
    // a vector4 gives 16. A "P" read as a float goes on to the dictionary like any other name.
    if ((type == QEL_TYPE_VECTOR && !std::strcmp(name, "P")) ||
        (type == QEL_TYPE_VECTOR4 && !std::strcmp(name, "Pw"))) {
        *size = type == QEL_TYPE_VECTOR ? 12 : 16;
        return -1;
    }
    const GEO_PointAttribDict &dict = gdp->pointAttribs();
    int off = -2;
    switch (type) {
    case QEL_TYPE_INT:
        off = dict.getOffset(name, 4, GB_ATTRIB_INT);
        *size = 4;
        break;
    case QEL_TYPE_FLOAT:
    case QEL_TYPE_VECTOR:
    case QEL_TYPE_VECTOR4:
    case QEL_TYPE_MATRIX3:
    case QEL_TYPE_MATRIX:
        *size = QELtypeSize(type);
        off = dict.getOffset(name, *size, GB_ATTRIB_FLOAT);
        // A vector read first looks for float storage of its exact size, then accepts an attribute
        // of vector kind. That second lookup gets the caller's size pointer, so QELcopyImportValue
        // has to cope with a size other than its own.
        if (off < 0 && type == QEL_TYPE_VECTOR)
            off = dict.getOffset(name, GB_ATTRIB_VECTOR, size);
        break;
    default: break;
    }
    // Negative lookup results become -2, so a failed lookup cannot pass for -1, the position.
    return off < 0 ? -2 : off;
}

// The number of the binding's point in the slot, -1 without one.
static int32_t QELbatchPointNumber(const QEL_GeoData *data, int slot)
{
    const GEO_Point *pt = data ? data->getBatchPoint(slot) : nullptr;
    return pt ? pt->getNum() : -1;
}

// Fills one slot's value and result flag. A negative ptnum stands for the point the binding runs
// in that slot. The caller has to rule out offset -2 beforehand, since an offset other than -1 is
// added to the address of the attribute data.
void QELcopyImportValue(int32_t *result, char *value, int size, const GU_Detail &gdp, int offset,
                        int attribSize, int slot, int32_t ptnum, const QEL_GeoData *data)
{
    if (ptnum < 0)
        ptnum = QELbatchPointNumber(data, slot);
    // A number taken from the binding is checked too, because gdp may be an input with fewer
    // points: number 7 has no match in a detail of 5 points and gives a zeroed value with result
    // 0.
    if (ptnum < 0 || ptnum >= (int32_t)gdp.numPoints()) {
        std::memset(value, 0, (size_t)size);
        *result = 0;
        return;
    }
    const GEO_Point *pt = gdp.point((unsigned)ptnum);
    // Offset -1 is given for vector and vector4 reads only, so size is 12 or 16 here and the copy
    // stays inside the four floats.
    if (offset == -1) {
        const UT_Vector4 &p = pt->getPos();
        const float pos[4] = {p.x(), p.y(), p.z(), p.w()};
        std::memcpy(value, pos, (size_t)size);
        *result = 1;
        return;
    }
    // The smaller size limits the copy and the rest is zeroed: 16 stored bytes read as a 12-byte
    // vector give the first 12, while 4 stored bytes fill 4 and leave 8 zero bytes.
    const int n = std::min(size, attribSize);
    std::memcpy(value, pt->getData().data() + offset, (size_t)n);
    if (n < size)
        std::memset(value + n, 0, (size_t)(size - n));
    *result = 1;
}

namespace qelgeo {

// The callers here treat null as possible: each tests the result or hands it to a function that
// does.
QEL_GeoData *current(const QEL_Instance &inst) { return QELgeoDataOf(inst); }

// An op computing Fn(data, inputs...) in a map loop, data being the
// geometry record of the run.
template <auto Fn, class R, class... In> int withData(QEL_Instance &inst, QEL_Mask &m)
{
    // Fetched once per run and captured by value. Fn has to accept a null record, as the loop does
    // not test for one.
    QEL_GeoData *data = current(inst);
    return qelLoop<kMap, true, R, In...>(inst, m, [data](In... v) { return Fn(data, v...); });
}

// The argument count is the result plus the inputs: relbbox has one input and registers 2,
// matching the two letters after '@' in its text.
template <auto Fn, class R, class... In>
void addDataOp(QEL_Context &ctx, const char *text, int cls = QEL_OPT_ORDINARY)
{
    new QEL_Op(ctx, (int)(1 + sizeof...(In)), text, withData<Fn, R, In...>, nullptr, nullptr,
               nullptr, nullptr, 0, cls);
}

// Makes or empties the group whether or not any element of the run is
// active: the group exists after the program passed the call.
int newgroup(QEL_Instance &inst, QEL_Mask &)
{
    QEL_GeoData *data = current(inst);
    if (data)
        data->newGroup(static_cast<const char *>(inst.value(1)));
    // The run functions written out here return their argument count plus one: 2 for one argument
    // here, and 5 or 6 in importOp for four or five.
    return 2;
}

// Finds or makes the group, even in a run with no active element; then
// adds the point of every active element's varying number, when the
// number lies inside the detail; a uniform number adds nothing.
int addgroup(QEL_Instance &inst, QEL_Mask &m)
{
    QEL_GeoData *data = current(inst);
    GU_Detail *gdp = data ? data->getDetail() : nullptr;
    const char *name = static_cast<const char *>(inst.value(1));
    if (!gdp || !name)
        return 3;
    // The group is looked for before it is made, because newGroup() would empty one that already
    // holds points.
    GB_PointGroup *g = gdp->pointGroups().find(name);
    if (!g)
        g = data->newGroup(name);
    if (!g || !inst.isVarying(2))
        return 3;
    const int32_t *num = static_cast<const int32_t *>(inst.value(2));
    const int32_t count = (int32_t)gdp->numPoints();
    for (int i = 0; i < m.n; i++)
        if (!m.bytes[i] && num[i] >= 0 && num[i] < count)
            g->add(gdp->point((unsigned)num[i]), 0);
    return 3;
}

// Answers 0 for no binding, no name, an unknown group or a number outside the detail, and never
// makes a group. The range test has to come before point() is called with the number.
int32_t inGroupOf(QEL_GeoData *data, const char *name, int32_t num)
{
    GU_Detail *gdp = data ? data->getDetail() : nullptr;
    if (!gdp || !name || num < 0 || num >= (int32_t)gdp->numPoints())
        return 0;
    const GB_PointGroup *g = gdp->pointGroups().find(name);
    return g && g->contains(gdp->point((unsigned)num)) ? 1 : 0;
}

// Uniform result: from the first number; varying result: per active
// element, or computed once for a uniform number.
int ingroup(QEL_Instance &inst, QEL_Mask &m)
{
    const char *name = static_cast<const char *>(inst.value(2));
    int32_t *r = static_cast<int32_t *>(inst.value(1));
    const int32_t *num = static_cast<const int32_t *>(inst.value(3));
    QEL_GeoData *data = current(inst);
    if (inst.isVarying(1) && m.n > 1) {
        // A uniform number has one cell, so its answer is found once from num[0] and shared;
        // reading num[i] would run past that cell.
        const int32_t once = inst.isVarying(3) ? 0 : inGroupOf(data, name, num[0]);
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = inst.isVarying(3) ? inGroupOf(data, name, num[i]) : once;
    } else if (m.inactive < m.n) {
        // A uniform result is written when at least one element is active; otherwise the old value
        // stays.
        r[0] = inGroupOf(data, name, num[0]);
    }
    return 4;
}

// Maps a position into the box axis by axis: with min 2 and inv 0.25, a coordinate of 3 gives (3 -
// 2) * 0.25 = 0.25. Without a binding inv stays 0 and the result is (0, 0, 0).
F3 relbbox(QEL_GeoData *data, F3 p)
{
    UT_Vector3 min(0, 0, 0), inv(0, 0, 0);
    if (data)
        data->getRelativeBBox(min, inv);
    F3 r;
    for (int a = 0; a < 3; a++)
        r.v[a] = (p.v[a] - min[a]) * inv[a];
    return r;
}

// The box does not depend on the element, so it is fetched once ahead of the loop. Without a
// binding both corners are (0, 0, 0).
int getbbox(QEL_Instance &inst, QEL_Mask &m)
{
    UT_Vector3 min(0, 0, 0), max(0, 0, 0);
    if (QEL_GeoData *data = current(inst))
        data->getBBox(min, max);
    const F3 lo{{min.x(), min.y(), min.z()}}, hi{{max.x(), max.y(), max.z()}};
    F3 *a = static_cast<F3 *>(inst.value(1));
    F3 *b = static_cast<F3 *>(inst.value(2));
    const bool va = inst.isVarying(1), vb = inst.isVarying(2);
    if ((va || vb) && m.n > 1) {
        for (int i = 0; i < m.n; i++) {
            if (m.bytes[i])
                continue;
            if (va || i == 0)
                a[va ? i : 0] = lo;
            if (vb || i == 0)
                b[vb ? i : 0] = hi;
        }
    } else if (m.inactive < m.n) {
        a[0] = lo;
        b[0] = hi;
    }
    return 3;
}

int32_t isconnected(QEL_GeoData *data, int32_t input)
{
    return data && data->getInput(input) ? 1 : 0;
}
// An unconnected input counts 0 points, the same as a connected empty one; isconnected tells the
// two apart.
int32_t npoints(QEL_GeoData *data, int32_t input)
{
    const GU_Detail *gdp = data ? data->getInput(input) : nullptr;
    return gdp ? (int32_t)gdp->numPoints() : 0;
}

// Reads an attribute of an input, with the result flag in argument 1 and the value in argument 3.
// QELfindImportAttrib locates the attribute and QELcopyImportValue then copies slot by slot. A
// missing input or attribute gives 0 and leaves the value as it was, while a number outside the
// detail gives 0 and zeroes the value.
template <int Type, bool WithNumber> int importOp(QEL_Instance &inst, QEL_Mask &m)
{
    constexpr int cells = WithNumber ? 6 : 5;
    const int size = QELtypeSize(Type);
    QEL_GeoData *data = current(inst);
    const char *name = static_cast<const char *>(inst.value(2));
    int32_t *r = static_cast<int32_t *>(inst.value(1));
    char *value = static_cast<char *>(inst.value(3));
    const int32_t *input = static_cast<const int32_t *>(inst.value(4));
    const int32_t *num = WithNumber ? static_cast<const int32_t *>(inst.value(5)) : nullptr;
    // Strides: 1 for an argument with a cell per element, 0 for one with a single cell, so i * rs
    // is slot i or slot 0.
    const int rs = inst.isVarying(1) && m.n > 1 ? 1 : 0;
    const int vs = inst.isVarying(3) && m.n > 1 ? 1 : 0;
    const int is = inst.isVarying(4) && m.n > 1 ? 1 : 0;
    const int ns = WithNumber && inst.isVarying(5) && m.n > 1 ? 1 : 0;
    const int count = (rs || vs) ? m.n : std::min(m.n, 1);
    int lastInput = 0;
    bool looked = false;
    const GU_Detail *gdp = nullptr;
    int offset = -2, attribSize = 0;
    for (int i = 0; i < count; i++) {
        if (m.bytes[i])
            continue;
        const int32_t in = input[i * is];
        // The lookup is repeated only when the input changes from one active slot to the next:
        // inputs 0, 0, 1, 1 need two lookups, 0, 1, 0, 1 need four. The looked flag is needed
        // because a first input of 0 equals the starting lastInput.
        if (!looked || in != lastInput) {
            gdp = data ? data->getInput(in) : nullptr;
            offset = QELfindImportAttrib(gdp, name, Type, &attribSize);
            lastInput = in;
            looked = true;
        }
        if (!gdp || offset == -2) {
            r[i * rs] = 0;
            continue;
        }
        char *v = value + (size_t)(i * vs) * size;
        // A negative number of the numbered form names no point; only the
        // unnumbered form takes the point the slot runs.
        if (WithNumber && num[i * ns] < 0) {
            std::memset(v, 0, (size_t)size);
            r[i * rs] = 0;
            continue;
        }
        QELcopyImportValue(&r[i * rs], v, size, *gdp, offset, attribSize, i,
                           WithNumber ? num[i * ns] : -1, data);
    }
    return cells;
}

// The list is static so that the returned pointer stays valid after the call; the same holds for
// the two lists below.
const int *importRefList(QEL_Op &)
{
    static const int list[] = {0, -3, QEL_REFLIST_END};
    return list;
}
// getbbox writes both its arguments, and both are listed, counted from 0.
const int *bboxRefList(QEL_Op &)
{
    static const int list[] = {0, 1, QEL_REFLIST_END};
    return list;
}
// For newgroup and addgroup, which read their arguments and write none of them.
const int *noRefList(QEL_Op &)
{
    static const int list[] = {QEL_REFLIST_END};
    return list;
}

// Shares its name with the run function above; the QEL_Op constructor's parameter type picks the
// run function when the name is passed. The count given here has to stay one below that function's
// cells.
template <int Type, bool WithNumber> void importOp(QEL_Context &ctx, const char *text)
{
    new QEL_Op(ctx, WithNumber ? 5 : 4, text, importOp<Type, WithNumber>, nullptr, nullptr,
               importRefList, nullptr, QEL_OP_ALWAYS_VARYING, QEL_OPT_NEVER_FOLD);
}

} // namespace qelgeo

// A withInputs of 0 leaves out the ops that reach into the inputs. The number of letters after '@'
// has to match the argument count: "addgroup@SI" has 2, "ingroup@ISI" 3.
void QELaddGeoOps(QEL_Context &ctx, int withInputs)
{
    using namespace qelgeo;
    new QEL_Op(ctx, 1, "newgroup@S", newgroup, nullptr, nullptr, noRefList, nullptr, QEL_OP_KEEP,
               QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 2, "addgroup@SI", addgroup, nullptr, nullptr, noRefList, nullptr,
               QEL_OP_KEEP, QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 3, "ingroup@ISI", ingroup);
    addDataOp<relbbox, F3, F3>(ctx, "relbbox@VV");
    new QEL_Op(ctx, 2, "getbbox@VV", getbbox, nullptr, nullptr, bboxRefList, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
    if (!withInputs)
        return;
    addDataOp<isconnected, int32_t, int32_t>(ctx, "isconnected@II", QEL_OPT_NEVER_FOLD);
    addDataOp<npoints, int32_t, int32_t>(ctx, "npoints@II", QEL_OPT_NEVER_FOLD);
    // The third letter after '@' follows the type argument (I, F, V, P, 3, 4), so the two have to
    // change together. The forms with a point number end in one more I.
    importOp<QEL_TYPE_INT, false>(ctx, "import@ISII");
    importOp<QEL_TYPE_FLOAT, false>(ctx, "import@ISFI");
    importOp<QEL_TYPE_VECTOR, false>(ctx, "import@ISVI");
    importOp<QEL_TYPE_VECTOR4, false>(ctx, "import@ISPI");
    importOp<QEL_TYPE_MATRIX3, false>(ctx, "import@IS3I");
    importOp<QEL_TYPE_MATRIX, false>(ctx, "import@IS4I");
    importOp<QEL_TYPE_INT, true>(ctx, "import@ISIII");
    importOp<QEL_TYPE_FLOAT, true>(ctx, "import@ISFII");
    importOp<QEL_TYPE_VECTOR, true>(ctx, "import@ISVII");
    importOp<QEL_TYPE_VECTOR4, true>(ctx, "import@ISPII");
    importOp<QEL_TYPE_MATRIX3, true>(ctx, "import@IS3II");
    importOp<QEL_TYPE_MATRIX, true>(ctx, "import@IS4II");
}
