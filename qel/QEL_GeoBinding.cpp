#include "qel/QEL_GeoBinding.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Install.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_NodeFunctions.h"
#include "qel/QEL_State.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A global row: name, type, storage, access (1 read, 2 write), buffered,
// and for rows kept in a point attribute: its name, size, type, the byte
// offset of the row's value inside it and the default of the value.
struct GlobalRow {
    const char *name;
    int type, storage, access;
    bool buffered;
    const char *attrib;
    int attribSize, attribType, within;
    float def[3];
};

const int IV = GB_ATTRIB_VECTOR, IF = GB_ATTRIB_FLOAT, II = GB_ATTRIB_INT;
const GlobalRow theRows[QEL_GEO_NUM_GLOBALS] = {
    {"P", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, 3, true, nullptr, 0, 0, 0, {0, 0, 0}},
    {"Pw", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3, true, nullptr, 0, 0, 0, {0, 0, 0}},
    {"v", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, 3, true, "v", 12, IV, 0, {0, 0, 0}},
    {"accel", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, 3, true, "accel", 12, IV, 0, {0, 0, 0}},
    {"age", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3, true, "life", 8, IF, 0, {0, 0, 0}},
    {"life", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, 3, true, "life", 8, IF, 4, {0, 0, 0}},
    {"pstate", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 3, true, "pstate", 4, II, 0, {0, 0, 0}},
    {"id", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 3, true, "id", 4, II, 0, {0, 0, 0}},
    {"ptnum", QEL_TYPE_INT, QEL_STORE_GVARIABLE, 1, true, nullptr, 0, 0, 0, {0, 0, 0}},
    {"Cd", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, 3, true, "Cd", 12, IF, 0, {1, 1, 1}},
    {"N", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, 3, true, "N", 12, IV, 0, {0, 0, 0}},
    {"Npt", QEL_TYPE_INT, QEL_STORE_GUNIFORM, 1, false, nullptr, 0, 0, 0, {0, 0, 0}},
    {"Time", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, 1, false, nullptr, 0, 0, 0, {0, 0, 0}},
    {"Frame", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, 1, false, nullptr, 0, 0, 0, {0, 0, 0}},
    {"TimeInc", QEL_TYPE_FLOAT, QEL_STORE_GUNIFORM, 1, false, nullptr, 0, 0, 0, {0, 0, 0}},
};

bool validRow(int i) { return i >= 0 && i < QEL_GEO_NUM_GLOBALS; }

// The default value of a row as its words: -1 for "id", the row's floats
// otherwise.
void rowDefault(int row, uint32_t out[3])
{
    if (row == QEL_GEO_ID) {
        out[0] = 0xFFFFFFFFu;
        return;
    }
    std::memcpy(out, theRows[row].def, sizeof(theRows[row].def));
}

int rowSize(int row) { return QELtypeSize(theRows[row].type); }

using ByteRanges = std::vector<std::pair<int, int>>;

// Sorts byte ranges (offset, size) by offset and joins the overlapping and
// touching ones.
void joinRanges(ByteRanges &ranges)
{
    std::sort(ranges.begin(), ranges.end());
    size_t kept = 0;
    for (size_t i = 0; i < ranges.size(); i++) {
        if (kept && ranges[i].first <= ranges[kept - 1].first + ranges[kept - 1].second) {
            const int end = std::max(ranges[kept - 1].first + ranges[kept - 1].second,
                                     ranges[i].first + ranges[i].second);
            ranges[kept - 1].second = end - ranges[kept - 1].first;
        } else {
            ranges[kept++] = ranges[i];
        }
    }
    ranges.resize(kept);
}

// The bytes of the joined ranges from that none of the joined ranges
// minus covers, as joined ranges.
void subtractRanges(const ByteRanges &from, const ByteRanges &minus, ByteRanges &out)
{
    out.clear();
    size_t k = 0;
    for (const std::pair<int, int> &r : from) {
        int at = r.first;
        const int end = r.first + r.second;
        while (k < minus.size() && minus[k].first + minus[k].second <= at)
            k++;
        for (size_t j = k; j < minus.size() && minus[j].first < end; j++) {
            if (minus[j].first > at)
                out.emplace_back(at, minus[j].first - at);
            at = std::max(at, minus[j].first + minus[j].second);
        }
        if (at < end)
            out.emplace_back(at, end - at);
    }
}

// memcpy with the sizes of the rows and common attributes known to the
// compiler.
inline void copyBytes(char *d, const char *s, int size)
{
    switch (size) {
    case 4: std::memcpy(d, s, 4); return;
    case 8: std::memcpy(d, s, 8); return;
    case 12: std::memcpy(d, s, 12); return;
    case 16: std::memcpy(d, s, 16); return;
    default: std::memcpy(d, s, (size_t)size); return;
    }
}

QEL_Context *makeGeoContext(const char *name, char family)
{
    QELsetVaryingSize(256);
    QELinstallLibrary();
    QEL_Context *ctx = new QEL_GeoContext(name);
    ctx->addOpGroups(QEL_GROUP_ALL);
    QELaddNodeOps(*ctx);
    QELaddGeoOps(*ctx, family == 's');
    QELregisterFamilyContext(family, ctx);
    return ctx;
}

} // namespace

const char *QEL_GeoContext::getGlobalName(int i) const { return validRow(i) ? theRows[i].name : ""; }
int QEL_GeoContext::getGlobalType(int i) const { return validRow(i) ? theRows[i].type : 0; }
int QEL_GeoContext::getGlobalStorage(int i) const { return validRow(i) ? theRows[i].storage : 0; }
int QEL_GeoContext::getGlobalAccess(int i) const { return validRow(i) ? theRows[i].access : 0; }

void QEL_GeoContext::declareGlobals(QEL_Code &code)
{
    for (int i = QEL_GEO_NUM_GLOBALS - 1; i >= 0; i--)
        code.getData().addSymbol(theRows[i].name, theRows[i].type, theRows[i].storage, nullptr,
                                 false);
}

QEL_Context *QELgetSopContext()
{
    QEL_State &st = QELstate();
    if (!st.sopContext)
        st.sopContext = makeGeoContext("Sop", 's');
    return st.sopContext;
}

QEL_Context *QELgetPopContext()
{
    QEL_State &st = QELstate();
    if (!st.popContext)
        st.popContext = makeGeoContext("Pop", 'p');
    return st.popContext;
}

void QELfreeSopContext()
{
    QEL_State &st = QELstate();
    QELregisterFamilyContext('s', nullptr);
    delete st.sopContext;
    st.sopContext = nullptr;
}

void QELfreePopContext()
{
    QEL_State &st = QELstate();
    QELregisterFamilyContext('p', nullptr);
    delete st.popContext;
    st.popContext = nullptr;
}

const char *const *QELgetGeoWritableGlobals()
{
    static const char *const names[] = {"N",    "Cd",  "id",    "pstate", "life", "age",
                                        "accel", "v",  "Pw",    "P",      nullptr};
    return names;
}

QEL_GeoData *QELgeoDataOf(const QEL_Instance &inst)
{
    return dynamic_cast<QEL_GeoData *>(inst.getRunData());
}

int QELattribType(const char *, int size, int attribType)
{
    switch (attribType) {
    case GB_ATTRIB_FLOAT:
        switch (size) {
        case 4: return QEL_TYPE_FLOAT;
        case 12: return QEL_TYPE_VECTOR;
        case 16: return QEL_TYPE_VECTOR4;
        case 36: return QEL_TYPE_MATRIX3;
        case 64: return QEL_TYPE_MATRIX;
        default: return 0;
        }
    case GB_ATTRIB_INT: return size == 4 ? QEL_TYPE_INT : 0;
    case GB_ATTRIB_INDEX: return QEL_TYPE_STRING;
    case GB_ATTRIB_VECTOR: return size == 12 ? QEL_TYPE_VECTOR : 0;
    default: return 0;
    }
}

// --- QEL_GeoData -------------------------------------------------------------

QEL_GeoData::QEL_GeoData()
{
    const int capacity = QELvaryingCapacity();
    myPoints.assign((size_t)capacity, nullptr);
    myBlocks.assign((size_t)capacity, nullptr);
    myNextBlocks.assign((size_t)capacity, nullptr);
    myBatch = myPoints.data();
    myBuffers.resize(QEL_GEO_NUM_GLOBALS);
    for (int i = 0; i < QEL_GEO_NUM_GLOBALS; i++) {
        myOffsets[i] = -1;
        mySymbols[i] = -1;
        if (theRows[i].buffered)
            myBuffers[i].reset(new char[(size_t)rowSize(i) * (size_t)capacity]());
    }
}

QEL_GeoData::~QEL_GeoData()
{
    for (const char *name : myGroupNames)
        QELstringFree(name);
}

void QEL_GeoData::bindInstance(QEL_Instance *inst)
{
    myInstance = inst;
    const QEL_DataSegment *seg = inst ? inst->getData() : nullptr;
    for (int i = QEL_GEO_NUM_GLOBALS - 1; i >= 0; i--) {
        mySymbols[i] = -1;
        if (!seg)
            continue;
        const int s = seg->findSymbol(theRows[i].name);
        if (s >= 0 && (seg->getMarks(s) & (QEL_MARK_READ | QEL_MARK_WRITTEN)))
            mySymbols[i] = s;
    }
    auto written = [&](int row) {
        return mySymbols[row] >= 0 &&
               (seg->getMarks(mySymbols[row]) & QEL_MARK_WRITTEN);
    };
    myRecomputeNormals = seg && (written(QEL_GEO_P) || written(QEL_GEO_PW)) && !written(QEL_GEO_N);
}

int QEL_GeoData::isTimeDependent() const
{
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    for (int row : {QEL_GEO_TIME, QEL_GEO_FRAME})
        if (seg && mySymbols[row] >= 0 && (seg->getMarks(mySymbols[row]) & QEL_MARK_READ))
            return 1;
    return 0;
}

int QEL_GeoData::usesObjectSpace() const
{
    if (!myInstance)
        return 0;
    for (const char *op : {"wo_space@VV", "wo_space@PP", "ow_space@VV", "ow_space@PP",
                           "wo_nspace@VV", "ow_nspace@VV"})
        if (myInstance->usesOp(op))
            return 1;
    return 0;
}

void QEL_GeoData::exportAttribute(const QEL_DataSegment &seg, int symbol, std::string &name,
                                  int &size, int &type)
{
    size = 0;
    type = GB_ATTRIB_FLOAT;
    switch (seg.getType(symbol)) {
    case QEL_TYPE_VECTOR4: size = 16; break;
    case QEL_TYPE_VECTOR: size = 12; break;
    case QEL_TYPE_FLOAT: size = 4; break;
    case QEL_TYPE_INT: size = 4, type = GB_ATTRIB_INT; break;
    case QEL_TYPE_MATRIX3: size = 36; break;
    case QEL_TYPE_MATRIX: size = 64; break;
    default: break; // strings get no attribute
    }
    const std::string full = seg.getName(symbol);
    if (full.size() < 2)
        size = 0;
    name = size ? full.substr(1, full.size() - 2) : std::string();
}

bool QEL_GeoData::addExportAttributes(GU_Detail *gdp)
{
    myExports.clear();
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    if (!seg || !gdp)
        return true;
    for (int s = seg->entries() - 1; s >= 0; s--) {
        const int storage = seg->getStorage(s);
        if (storage != QEL_STORE_EUNIFORM && storage != QEL_STORE_EVARIABLE)
            continue;
        Export e{s, std::string(), 0, GB_ATTRIB_FLOAT, -1};
        exportAttribute(*seg, s, e.name, e.size, e.attribType);
        myExports.push_back(e);
    }
    // Every export widens every point, and each added attribute moves the
    // values of every point: the count and the bytes are bounded before the
    // first is added.
    int adding = 0;
    double bytes = 0.0;
    GEO_PointAttribDict &dict = gdp->pointAttribs();
    for (const Export &e : myExports)
        if (e.size && dict.getOffset(e.name.c_str(), e.size, e.attribType) < 0) {
            ++adding;
            bytes += double(e.size) * double(gdp->numPoints());
        }
    if (adding > QEL_GEO_MAX_EXPORTS || !UT_MemoryBudget::allows(bytes)) {
        QELerror(QEL_ERR_SYNTAX, "%s",
                 ("QEL: " + std::to_string(adding) + " exported attributes on " +
                  std::to_string(gdp->numPoints()) + " points are more than " +
                  (adding > QEL_GEO_MAX_EXPORTS ? std::to_string(QEL_GEO_MAX_EXPORTS) +
                                                      " attributes"
                                                : UT_MemoryBudget::refusal(bytes)))
                     .c_str());
        myExports.clear();
        return false;
    }
    for (Export &e : myExports)
        if (e.size)
            e.offset = dict.addAttribute(e.name.c_str(), e.size, e.attribType, nullptr);
    return true;
}

bool QEL_GeoData::keepsLayout(const GU_Detail &gdp) const
{
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    if (!seg)
        return true;
    const GEO_PointAttribDict &dict = gdp.pointAttribs();
    std::string name;
    int size = 0, type = 0;
    for (int s = seg->entries() - 1; s >= 0; s--) {
        const int storage = seg->getStorage(s);
        if (storage != QEL_STORE_EUNIFORM && storage != QEL_STORE_EVARIABLE)
            continue;
        exportAttribute(*seg, s, name, size, type);
        if (size && dict.getOffset(name.c_str(), size, type) < 0)
            return false;
    }
    auto marked = [&](int row, unsigned bits) {
        return mySymbols[row] >= 0 && (seg->getMarks(mySymbols[row]) & bits);
    };
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        const GlobalRow &r = theRows[row];
        const unsigned bits = row == QEL_GEO_N ? QEL_MARK_READ | QEL_MARK_WRITTEN : QEL_MARK_WRITTEN;
        if (r.attrib && marked(row, bits) && dict.getOffset(r.attrib, r.attribSize, r.attribType) < 0)
            return false;
    }
    return true;
}

bool QEL_GeoData::setRestore(GU_Detail *to, const GU_Detail *from, const QEL_GeoWrites &writes,
                             int fromVersion)
{
    dropRestore();
    if (!to || !from || to == from || to->numPoints() != from->numPoints() ||
        !to->pointAttribs().isSameLayout(from->pointAttribs()))
        return false;
    const GEO_PointAttribDict &dict = from->pointAttribs();
    const int size = dict.getDataSize();
    for (const std::pair<int, int> &r : writes.ranges) {
        if (r.first < 0 || r.second <= 0 || r.first > size - r.second)
            return false;
        // A range begins and ends with attributes (a saved value is then
        // either saved whole or not at all).
        bool begins = false, ends = false;
        for (const GB_Attribute *a = dict.head(); a; a = a->nextAttrib()) {
            const int at = dict.offsetOf(a);
            begins = begins || at == r.first;
            ends = ends || at + a->getSize() == r.first + r.second;
        }
        if (!begins || !ends)
            return false;
    }
    const bool same = fromVersion >= 0 && from == mySavedFrom && fromVersion == mySavedVersion &&
                      from->numPoints() == mySavedCount &&
                      writes.positions == myRestoreWrites.positions &&
                      writes.weights == myRestoreWrites.weights &&
                      writes.ranges == myRestoreWrites.ranges;
    if (!same)
        saveValues(*from, writes, fromVersion);
    myRestoreTo = to;
    planRestore(myRestoreWrites, myRestoreAll);
    return true;
}

void QEL_GeoData::saveValues(const GU_Detail &from, const QEL_GeoWrites &writes, int fromVersion)
{
    myRestoreWrites.positions = writes.positions;
    myRestoreWrites.weights = writes.weights;
    myRestoreWrites.ranges.assign(writes.ranges.begin(), writes.ranges.end());
    // The ranges lie inside the layout (setRestore checked them), so a
    // record holds at most 16 bytes more than a value block.
    size_t stride = (writes.positions ? 12u : 0u) + (writes.weights ? 4u : 0u);
    for (const std::pair<int, int> &r : writes.ranges)
        stride += (size_t)r.second;
    const GEO_PointList &points = from.points();
    const unsigned count = points.entries();
    mySavedStride = stride;
    mySavedCount = count;
    mySavedFrom = &from;
    mySavedVersion = fromVersion;
    mySaved.assign(stride * (size_t)count, 0);
    const size_t weightAt = writes.positions ? 12u : 0u;
    const unsigned far = 16, near = 8;
    for (unsigned i = 0; i < count; i++) {
        if (i + far < count)
            __builtin_prefetch(&points(i + far)->getPos(), 0);
        if (i + near < count)
            __builtin_prefetch(static_cast<const GEO_Point *>(points(i + near))->getData().data(), 0);
        const GEO_Point *src = points(i);
        char *rec = mySaved.data() + stride * i;
        const UT_Vector4 &p = src->getPos();
        const float xyzw[4] = {p.x(), p.y(), p.z(), p.w()};
        if (writes.positions)
            std::memcpy(rec, xyzw, 12);
        if (writes.weights)
            std::memcpy(rec + weightAt, xyzw + 3, 4);
        const char *block = src->getData().data();
        size_t at = weightAt + (writes.weights ? 4u : 0u);
        for (const std::pair<int, int> &r : writes.ranges) {
            if (block)
                copyBytes(rec + at, block + r.first, r.second);
            at += (size_t)r.second;
        }
    }
}

void QEL_GeoData::forgetSaved()
{
    dropRestore();
    decltype(mySaved)().swap(mySaved);
    mySavedStride = 0;
    mySavedCount = 0;
    mySavedFrom = nullptr;
    mySavedVersion = -1;
}

int QEL_GeoData::savedColumn(int offset, int size) const
{
    int column = (myRestoreWrites.positions ? 12 : 0) + (myRestoreWrites.weights ? 4 : 0);
    for (const std::pair<int, int> &r : myRestoreWrites.ranges) {
        if (offset >= r.first && offset + size <= r.first + r.second)
            return column + (offset - r.first);
        column += r.second;
    }
    return -1;
}

void QEL_GeoData::planRestore(const QEL_GeoWrites &what, RestorePlan &plan) const
{
    plan.positions = what.positions && myRestoreWrites.positions;
    plan.weights = what.weights && myRestoreWrites.weights;
    plan.ranges.clear();
    // Every range of what lies inside a saved one.
    for (const std::pair<int, int> &r : what.ranges) {
        const int column = savedColumn(r.first, r.second);
        if (column >= 0)
            plan.ranges.push_back(SavedRange{r.first, r.second, column});
    }
}

void QEL_GeoData::dropRestore()
{
    myRestoreTo = nullptr;
    myRestoreNext = 0;
    myBatchBegin = 0;
    myRestoreByBatch = false;
    myReadSaved = false;
}

void QEL_GeoData::restoreByBatch(const GU_Detail &gdp)
{
    if (myRestoreTo && myRestoreTo != &gdp)
        completeRestore();
    myRestoreByBatch = myRestoreTo != nullptr;
    if (!myRestoreByBatch)
        return;
    // What the store of every batch writes over for each of its points:
    // the written rows kept in the points (the layout stays, so their
    // offsets are those of the run). Exports are left out: a batch whose
    // program leaves an export without a value stores nothing for it.
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    auto written = [&](int row) {
        return seg && mySymbols[row] >= 0 && (seg->getMarks(mySymbols[row]) & QEL_MARK_WRITTEN);
    };
    myStored.positions = written(QEL_GEO_P);
    myStored.weights = written(QEL_GEO_PW);
    myStored.ranges.clear();
    const GEO_PointAttribDict &dict = gdp.pointAttribs();
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        const GlobalRow &r = theRows[row];
        if (!r.attrib || !(r.access & 2) || !written(row))
            continue;
        const int offset = dict.getOffset(r.attrib, r.attribSize, r.attribType);
        if (offset >= 0)
            myStored.ranges.emplace_back(offset + r.within, rowSize(row));
    }
    joinRanges(myStored.ranges);
    myRest.positions = myRestoreWrites.positions && !myStored.positions;
    myRest.weights = myRestoreWrites.weights && !myStored.weights;
    subtractRanges(myRestoreWrites.ranges, myStored.ranges, myRest.ranges);
    planRestore(myRest, myRestoreRest);
}

void QEL_GeoData::completeRestore()
{
    if (!myRestoreTo)
        return;
    // The batch in hand has not stored yet: its points get everything.
    const unsigned begin = myReadSaved ? myBatchBegin : myRestoreNext;
    restorePoints(begin, myRestoreTo->numPoints(), myRestoreAll);
    dropRestore();
}

void QEL_GeoData::restorePoints(unsigned begin, unsigned end, const RestorePlan &plan,
                                char *const *blocks)
{
    const GEO_PointList &to = myRestoreTo->points();
    end = std::min(end, std::min(to.entries(), mySavedCount));
    const std::vector<SavedRange> &ranges = plan.ranges;
    const bool positions = plan.positions, weights = plan.weights;
    const bool points = positions || weights;
    const bool values = !ranges.empty();
    if (!points && !values)
        return;
    const size_t weightAt = myRestoreWrites.positions ? 12u : 0u;
    // Points are objects of their own, their values another block: the
    // points far ahead are asked for early, and the values of the nearer
    // ones, whose points have arrived by then, so that the walk waits on
    // neither.
    const unsigned far = 16, near = 8;
    for (unsigned i = begin; i < end; i++) {
        if (i + far < end)
            __builtin_prefetch(&to(i + far)->getPos(), 1);
        if (values && i + near < end)
            __builtin_prefetch((blocks ? blocks[i + near - begin] : to(i + near)->getData().data()) +
                                   ranges[0].offset,
                               1);
        GEO_Point *dst = to(i);
        const char *rec = savedRecord(i);
        UT_Vector4 &p = dst->getPos();
        if (positions) {
            float xyz[3];
            std::memcpy(xyz, rec, sizeof(xyz));
            p.x() = xyz[0], p.y() = xyz[1], p.z() = xyz[2];
        }
        if (weights)
            std::memcpy(&p.w(), rec + weightAt, sizeof(float));
        char *d = !values ? nullptr : blocks ? blocks[i - begin] : dst->getData().data();
        if (!d)
            continue;
        for (const SavedRange &r : ranges)
            copyBytes(d + r.offset, rec + r.column, r.size);
    }
}

void QEL_GeoData::setInput(int index, const GU_Detail *gdp)
{
    if (index < 0 || index > 1 << 16)
        return;
    if ((int)myInputs.size() <= index)
        myInputs.resize((size_t)index + 1, nullptr);
    myInputs[(size_t)index] = gdp;
}

const GU_Detail *QEL_GeoData::getInput(int index) const
{
    return index >= 0 && index < (int)myInputs.size() ? myInputs[(size_t)index] : nullptr;
}

void QEL_GeoData::setup(GU_Detail *gdp, const GB_PointGroup *group, int npoints, float time,
                        float frame, float timeInc, UT_Interrupt *boss)
{
    // Attributes added below move the value blocks.
    myBlockCount = myNextBlockCount = 0;
    myNextBlockBatch = nullptr;
    for (const char *name : myGroupNames)
        QELstringFree(name);
    myGroupNames.clear();
    myGroupsWarned = false;
    myDetail = gdp;
    myGroup = group;
    myNpt = npoints;
    myTime = time;
    myFrame = frame;
    myTimeInc = timeInc;
    myBoxValid = false;
    myNormalsAdded = false;
    myWrites.positions = false;
    myWrites.ranges.clear();
    for (int &o : myOffsets)
        o = -1;
    if (!gdp)
        return;
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    auto marked = [&](int row, unsigned bits) {
        return seg && mySymbols[row] >= 0 && (seg->getMarks(mySymbols[row]) & bits);
    };
    GEO_PointAttribDict &dict = gdp->pointAttribs();
    // Attributes a written global needs are added with the row's default.
    for (int row : {QEL_GEO_V, QEL_GEO_ACCEL, QEL_GEO_AGE, QEL_GEO_PSTATE, QEL_GEO_ID, QEL_GEO_CD}) {
        const GlobalRow &r = theRows[row];
        bool written = marked(row, QEL_MARK_WRITTEN);
        if (row == QEL_GEO_AGE)
            written = written || marked(QEL_GEO_LIFE, QEL_MARK_WRITTEN);
        if (dict.getOffset(r.attrib, r.attribSize, r.attribType) < 0 && written) {
            uint32_t def[3];
            rowDefault(row, def);
            float lifeDef[2] = {0, 0};
            dict.addAttribute(r.attrib, r.attribSize, r.attribType,
                              row == QEL_GEO_AGE ? static_cast<const void *>(lifeDef) : def);
        }
    }
    const GlobalRow &n = theRows[QEL_GEO_N];
    const bool hadNormals = dict.getOffset(n.attrib, n.attribSize, n.attribType) >= 0;
    if (!hadNormals && marked(QEL_GEO_N, QEL_MARK_READ | QEL_MARK_WRITTEN)) {
        if (gdp->computeNormals(0, nullptr, boss) >= 0)
            myNormalsAdded = !marked(QEL_GEO_N, QEL_MARK_WRITTEN);
    }
    // Offsets are taken after every addition (adding moves them).
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        const GlobalRow &r = theRows[row];
        if (r.attrib)
            myOffsets[row] = dict.getOffset(r.attrib, r.attribSize, r.attribType);
    }
    for (Export &e : myExports)
        if (e.size)
            e.offset = dict.getOffset(e.name.c_str(), e.size, e.attribType);
}

namespace {

// Point i of a batch: the batch lists points as the detail's array holds
// them.
inline GEO_Point *pointAt(void *const *points, int i)
{
    return static_cast<GEO_Point *>(static_cast<GB_Element *>(points[i]));
}
// The same to read: the values of a constant point are read where they
// lie, and a point without any is given no block (the writable values
// would make one beside it).
inline const GEO_Point *readPointAt(void *const *points, int i)
{
    return pointAt(points, i);
}
// The value block of point i of a batch (null for none), found from its
// slab record where it lies in the pool, without waiting for the point.
inline char *blockAt(void *const *points, int i)
{
    return GB_Element::valueBlockOf(static_cast<GB_Element *>(points[i]));
}

} // namespace

void QEL_GeoData::setPoint(GEO_Point *pt, int slot)
{
    myPoints[(size_t)slot] = static_cast<GB_Element *>(pt);
    myBlockCount = 0;
}

char *const *QEL_GeoData::batchBlocks(int count) const
{
    // The blocks are found through the constant points, so that a point
    // without values is given none (it has nothing to gather or scatter).
    for (int i = myBlockCount; i < count; i++)
        myBlocks[(size_t)i] = blockAt(myBatch, i);
    if (count > myBlockCount)
        myBlockCount = count;
    return myBlocks.data();
}

GEO_Point *QEL_GeoData::getBatchPoint(int i) const
{
    return pointAt(myBatch, i);
}

namespace {

// The copy loops of gather and scatter, with the value size known to the
// compiler for the sizes the rows and common attributes have.
// How many points ahead the copy loops ask for the memory they will read.
// A walk over runs of the detail's array asks a batch ahead instead: the
// batch's load asks for the next batch's points, its store for their value
// blocks (whose addresses are in the points, arrived by then), so the
// memory works while the program runs and a batch finds both in the cache.
constexpr int thePrefetchAhead = 8;

template <int Size>
void gatherFixed(char *out, char *const *blocks, int offset, int count)
{
    for (int i = 0; i < count; i++) {
        if (i + thePrefetchAhead < count)
            __builtin_prefetch(blocks[i + thePrefetchAhead] + offset, 0);
        std::memcpy(out + (size_t)i * Size, blocks[i] + offset, Size);
    }
}

template <int Size>
void scatterFixed(const char *in, char *const *blocks, int offset, int count, bool uniform)
{
    for (int i = 0; i < count; i++)
        std::memcpy(blocks[i] + offset, in + (uniform ? 0 : (size_t)i * Size), Size);
}

} // namespace

void QEL_GeoData::gather(void *dst, int offset, int size, int count) const
{
    char *out = static_cast<char *>(dst);
    // While the batch reads saved values, they stand for what its points
    // would hold once put back. The saved ranges are whole attributes and
    // a gathered value lies inside one attribute: it is all saved or not
    // saved at all (and then the points hold it).
    const int column = myReadSaved ? savedColumn(offset, size) : -1;
    if (column >= 0) {
        const char *rec = savedRecord(myBatchBegin) + column;
        for (int i = 0; i < count; i++, rec += mySavedStride)
            copyBytes(out + (size_t)i * (size_t)size, rec, size);
        return;
    }
    gatherPoints(out, offset, size, count);
}

void QEL_GeoData::gatherPoints(char *out, int offset, int size, int count) const
{
    char *const *blocks = batchBlocks(count);
    switch (size) {
    case 4: gatherFixed<4>(out, blocks, offset, count); return;
    case 8: gatherFixed<8>(out, blocks, offset, count); return;
    case 12: gatherFixed<12>(out, blocks, offset, count); return;
    case 16: gatherFixed<16>(out, blocks, offset, count); return;
    default: break;
    }
    for (int i = 0; i < count; i++)
        std::memcpy(out + (size_t)i * size, blocks[i] + offset, (size_t)size);
}

void QEL_GeoData::scatter(const void *src, int offset, int size, int count, bool uniform) const
{
    const char *in = static_cast<const char *>(src);
    char *const *blocks = batchBlocks(count);
    switch (size) {
    case 4: scatterFixed<4>(in, blocks, offset, count, uniform); return;
    case 8: scatterFixed<8>(in, blocks, offset, count, uniform); return;
    case 12: scatterFixed<12>(in, blocks, offset, count, uniform); return;
    case 16: scatterFixed<16>(in, blocks, offset, count, uniform); return;
    default: break;
    }
    for (int i = 0; i < count; i++)
        std::memcpy(blocks[i] + offset, in + (uniform ? 0 : (size_t)i * size), (size_t)size);
}

void QEL_GeoData::loadBatch(const QEL_Mask &mask)
{
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    const int n = mask.n;
    // The blocks the last store found for this batch.
    myBlockCount = 0;
    if (myNextBlockCount > 0 && myNextBlockBatch == myBatch) {
        myBlocks.swap(myNextBlocks);
        myBlockCount = myNextBlockCount;
    }
    myNextBlockCount = 0;
    myNextBlockBatch = nullptr;
    if (myRestoreTo && myRestoreByBatch) {
        // The batch holds the next points in index order; anything else
        // puts every point back at once.
        const GEO_PointList &to = myRestoreTo->points();
        const unsigned first = myRestoreNext;
        bool next = first + (unsigned)n <= std::min(to.entries(), mySavedCount);
        // A batch read in place from the detail's array at the next index
        // holds those very points: only a batch of its own is compared.
        if (next && myBatch != to.array().data() + first)
            for (int i = 0; next && i < n; i++)
                next = pointAt(myBatch, i) == to(first + (unsigned)i);
        if (next) {
            // What the store writes over is read from the saved values;
            // the rest is put back now, into the batch's blocks.
            restorePoints(first, first + (unsigned)n, myRestoreRest, batchBlocks(n));
            myBatchBegin = first;
            myReadSaved = true;
            myRestoreNext += (unsigned)n;
        } else {
            completeRestore();
        }
    }
    const size_t weightAt = myRestoreWrites.positions ? 12u : 0u;
    // The next batch's points, asked for by the first walk over this
    // batch's positions.
    int pointsAhead = (int)std::min<unsigned>((unsigned)n, myBatchAfter);
    // And the list of the points of the batch after that one, which the
    // next batch's walk reads to ask for them.
    int listAhead = (int)std::min<unsigned>((unsigned)n, myBatchAfter - (unsigned)pointsAhead);
    auto reads = [&](int row) {
        return seg && mySymbols[row] >= 0 && (seg->getMarks(mySymbols[row]) & QEL_MARK_READ) &&
               myBuffers[row];
    };
    // Whether this load reads the point records themselves: their numbers,
    // a weight that is not saved, or what the batch puts back into them.
    // When the positions come from the saved values and nothing else does,
    // the first pass over the records is the store's, in index order; the
    // next batch's records are then not asked for a batch ahead, where
    // those requests would hold back the side and saved records asked for
    // in the same walk.
    const bool readsRecords =
        reads(QEL_GEO_PTNUM) ||
        (reads(QEL_GEO_PW) && !(myReadSaved && myRestoreWrites.weights)) ||
        (myReadSaved && (myRestoreRest.positions || myRestoreRest.weights));
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        if (!reads(row))
            continue;
        char *buf = myBuffers[row].get();
        const int size = rowSize(row);
        const bool saved = myReadSaved && (row == QEL_GEO_P ? myRestoreWrites.positions
                                                            : myRestoreWrites.weights);
        if ((row == QEL_GEO_P || row == QEL_GEO_PW) && saved) {
            // From the saved values, which stand for the batch's points;
            // the walk asks for the next batch's side records (and its
            // points when the load reads them).
            float *f = reinterpret_cast<float *>(buf);
            const bool xyz = row == QEL_GEO_P;
            const char *rec = savedRecord(myBatchBegin) + (xyz ? 0u : weightAt);
            const size_t stride = mySavedStride;
            // The next batch's saved values, while they are there.
            const int savedAhead = (int)std::min<unsigned>(
                (unsigned)n, mySavedCount - std::min(mySavedCount, myBatchBegin + (unsigned)n));
            for (int i = 0; i < n; i++, rec += stride) {
                if (i < pointsAhead) {
                    if (readsRecords)
                        __builtin_prefetch(&pointAt(myBatch, n + i)->getPos(), 1, 2);
                    GB_Element::askForExtras(pointAt(myBatch, n + i));
                }
                if (i % 8 == 0 && i < listAhead)
                    __builtin_prefetch(myBatch + 2 * n + i, 0, 2);
                if (i < savedAhead)
                    __builtin_prefetch(rec + (size_t)n * stride, 0, 2);
                if (xyz)
                    std::memcpy(f + 3 * i, rec, 3 * sizeof(float));
                else
                    std::memcpy(f + i, rec, sizeof(float));
            }
            pointsAhead = listAhead = 0;
        } else if (row == QEL_GEO_P || row == QEL_GEO_PW) {
            float *f = reinterpret_cast<float *>(buf);
            // The first pass over the batch: it asks for the next batch's
            // points and, unless the last store did, for this batch's value
            // blocks once their points have arrived, for the rows after.
            for (int i = 0; i < n; i++) {
                if (i < pointsAhead) {
                    __builtin_prefetch(&pointAt(myBatch, n + i)->getPos(), 1, 2);
                    GB_Element::askForExtras(pointAt(myBatch, n + i));
                }
                if (i % 8 == 0 && i < listAhead)
                    __builtin_prefetch(myBatch + 2 * n + i, 0, 2);
                if (i + 2 * thePrefetchAhead < n)
                    __builtin_prefetch(&pointAt(myBatch, i + 2 * thePrefetchAhead)->getPos(), 0);
                if (!myBlocksAhead && i + thePrefetchAhead < n)
                    __builtin_prefetch(readPointAt(myBatch, i + thePrefetchAhead)->getData().data(), 0);
                const UT_Vector4 &p = pointAt(myBatch, i)->getPos();
                if (row == QEL_GEO_P) {
                    f[3 * i] = p.x(), f[3 * i + 1] = p.y(), f[3 * i + 2] = p.z();
                } else {
                    f[i] = p.w();
                }
            }
            pointsAhead = listAhead = 0;
        } else if (row == QEL_GEO_PTNUM) {
            int32_t *v = reinterpret_cast<int32_t *>(buf);
            for (int i = 0; i < n; i++)
                v[i] = pointAt(myBatch, i)->getNum();
        } else if (myOffsets[row] >= 0) {
            gather(buf, myOffsets[row] + theRows[row].within, size, n);
        } else {
            uint32_t def[3];
            rowDefault(row, def);
            QELfillValues(buf, def, size, n);
        }
    }
}

void QEL_GeoData::bindGlobals(QEL_Instance &inst)
{
    QEL_DataSegment *seg = inst.getData();
    void *uniforms[QEL_GEO_NUM_GLOBALS] = {};
    uniforms[QEL_GEO_NPT] = &myNpt;
    uniforms[QEL_GEO_TIME] = &myTime;
    uniforms[QEL_GEO_FRAME] = &myFrame;
    uniforms[QEL_GEO_TIMEINC] = &myTimeInc;
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        if (mySymbols[row] < 0)
            continue;
        void *v = myBuffers[row] ? static_cast<void *>(myBuffers[row].get()) : uniforms[row];
        if (v)
            seg->setValue(mySymbols[row], v);
    }
}

void QEL_GeoData::storeBatch(const QEL_Mask &mask)
{
    // The batch's values are written over from here on.
    myReadSaved = false;
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    if (!seg)
        return;
    const int n = mask.n;
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        if (mySymbols[row] < 0 || !(seg->getMarks(mySymbols[row]) & QEL_MARK_WRITTEN) ||
            !myBuffers[row] || !(theRows[row].access & 2))
            continue;
        const char *buf = myBuffers[row].get();
        if (row == QEL_GEO_P || row == QEL_GEO_PW) {
            const float *f = reinterpret_cast<const float *>(buf);
            // The points were read by the load, or asked for a batch ahead
            // when the values came from the saved ones.
            for (int i = 0; i < n; i++) {
                UT_Vector4 &p = pointAt(myBatch, i)->getPos();
                if (row == QEL_GEO_P)
                    p.x() = f[3 * i], p.y() = f[3 * i + 1], p.z() = f[3 * i + 2];
                else
                    p.w() = f[i];
            }
        } else if (myOffsets[row] >= 0) {
            scatter(buf, myOffsets[row] + theRows[row].within, rowSize(row), n, false);
        }
    }
    for (const Export &e : myExports) {
        if (e.offset < 0)
            continue;
        const void *v = seg->getValue(e.symbol);
        if (v)
            scatter(v, e.offset, e.size, n, seg->getStorage(e.symbol) == QEL_STORE_EUNIFORM);
    }
    // The next batch's value blocks, for its gathers and scatters (the
    // records that hold where they are were asked for with the points).
    const int ahead = (int)std::min<unsigned>((unsigned)n, myBatchAfter);
    for (int i = 0; i < ahead; i++) {
        char *b = blockAt(myBatch, n + i);
        myNextBlocks[(size_t)i] = b;
        __builtin_prefetch(b, 0, 2);
    }
    myNextBlockCount = ahead;
    myNextBlockBatch = myBatch + n;
    myBlocksAhead = ahead > 0;
}

void QEL_GeoData::finish(GU_Detail *gdp, UT_Interrupt *boss)
{
    // The walk is over: the batch no longer reads the detail's array.
    myBatch = myPoints.data();
    myBatchAfter = 0;
    myBlocksAhead = false;
    myBlockCount = myNextBlockCount = 0;
    myNextBlockBatch = nullptr;
    if (!gdp)
        return;
    completeRestore();
    bool normals = false;
    // Normals computed for the program to read go again; moved points get
    // new normals, also on a detail that had none.
    if (myNormalsAdded)
        gdp->pointAttribs().destroyAttribute("N", 12, GB_ATTRIB_VECTOR);
    else if (myRecomputeNormals)
        normals = gdp->computeNormals(0, nullptr, boss) >= 0;
    myNormalsAdded = false;
    recordWrites(*gdp, normals);
}

void QEL_GeoData::recordWrites(const GU_Detail &gdp, bool normals)
{
    // Offsets are looked up again: removing the added normals may have
    // moved them.
    const QEL_DataSegment *seg = myInstance ? myInstance->getData() : nullptr;
    const GEO_PointAttribDict &dict = gdp.pointAttribs();
    std::vector<std::pair<int, int>> &ranges = myWrites.ranges;
    ranges.clear();
    auto add = [&](int offset, int size) {
        if (offset >= 0 && size > 0)
            ranges.emplace_back(offset, size);
    };
    auto written = [&](int row) {
        return seg && mySymbols[row] >= 0 && (seg->getMarks(mySymbols[row]) & QEL_MARK_WRITTEN);
    };
    myWrites.positions = written(QEL_GEO_P);
    myWrites.weights = written(QEL_GEO_PW);
    for (int row = 0; row < QEL_GEO_NUM_GLOBALS; row++) {
        const GlobalRow &r = theRows[row];
        if (r.attrib && (r.access & 2) && written(row))
            add(dict.getOffset(r.attrib, r.attribSize, r.attribType), r.attribSize);
    }
    if (normals) {
        const GlobalRow &n = theRows[QEL_GEO_N];
        add(dict.getOffset(n.attrib, n.attribSize, n.attribType), n.attribSize);
    }
    for (const Export &e : myExports)
        if (e.size)
            add(dict.getOffset(e.name.c_str(), e.size, e.attribType), e.size);
    joinRanges(ranges);
}

GB_PointGroup *QEL_GeoData::newGroup(const char *name)
{
    if (!myDetail || !name)
        return nullptr;
    const char *key = QELstringAdd(name);
    for (const char *n : myGroupNames) {
        if (n == key) {
            QELstringFree(key);
            return myDetail->pointGroups().find(name);
        }
    }
    // A cook makes at most QEL_MAX_NEW_GROUPS groups.
    if ((int)myGroupNames.size() >= QEL_MAX_NEW_GROUPS) {
        QELstringFree(key);
        if (!myGroupsWarned)
            QELwarning(QEL_ERR_ARGUMENTS, "QEL: more than %s new groups in one cook", "1024");
        myGroupsWarned = true;
        return nullptr;
    }
    myGroupNames.push_back(key);
    return myDetail->pointGroups().newGroup(name, 0);
}

void QEL_GeoData::computeBBox()
{
    if (myBoxValid)
        return;
    completeRestore();
    UT_BoundingBox box;
    if (myDetail)
        myDetail->getPointBBox(&box, myGroup);
    myBoxMin = UT_Vector3(box.xmin, box.ymin, box.zmin);
    myBoxMax = UT_Vector3(box.xmax, box.ymax, box.zmax);
    for (int a = 0; a < 3; a++) {
        const float d = myBoxMax[a] - myBoxMin[a];
        myBoxInv[a] = d > 0.0f ? 1.0f / d : d;
    }
    myBoxValid = true;
}

void QEL_GeoData::getBBox(UT_Vector3 &min, UT_Vector3 &max)
{
    computeBBox();
    min = myBoxMin;
    max = myBoxMax;
}

void QEL_GeoData::getRelativeBBox(UT_Vector3 &min, UT_Vector3 &invExtent)
{
    computeBBox();
    min = myBoxMin;
    invExtent = myBoxInv;
}

// --- attribute binding -----------------------------------------------------------

int QELmatchAttribSymbol(const char *name, int qelType, QEL_Instance &inst, int uniform,
                         int typeMask)
{
    const QEL_DataSegment *seg = inst.getData();
    const int s = seg ? seg->findSymbol(name) : -1;
    if (s < 0)
        return -1;
    const int storage = seg->getStorage(s);
    if (storage == QEL_STORE_EUNIFORM) {
        if (!uniform)
            return -1;
    } else if (storage == QEL_STORE_EVARIABLE) {
        if (uniform)
            return -1;
    } else if (!(seg->getMarks(s) & QEL_MARK_PARM) ||
               storage != (uniform ? QEL_STORE_GUNIFORM : QEL_STORE_GVARIABLE)) {
        return -1;
    }
    if (!(typeMask & (1 << qelType)))
        qelType = 0;
    return qelType && qelType == seg->getType(s) ? s : -1;
}

int QELaddAttribDecls(QEL_GlobalDecls &decls, const GB_AttributeDict &dict, bool uniform,
                      int typeMask)
{
    const int before = decls.entries();
    for (const GB_Attribute *a = dict.head(); a; a = a->nextAttrib()) {
        const int t = QELattribType(a->getName(), a->getSize(), a->getType());
        if (t && (typeMask & (1 << t)))
            decls.add(a->getName(), t, uniform);
    }
    return decls.entries() - before;
}

std::unique_ptr<QEL_GlobalDecls> QELmakeAttribDecls(const GU_Detail &gdp, int pointMask,
                                                    int vertexMask, int primMask)
{
    auto decls = std::make_unique<QEL_GlobalDecls>();
    int added = QELaddAttribDecls(*decls, gdp.pointAttribs(), false, pointMask);
    added += QELaddAttribDecls(*decls, gdp.vertexAttribs(), false, vertexMask);
    added += QELaddAttribDecls(*decls, gdp.primitiveAttribs(), true, primMask);
    if (!added)
        return nullptr;
    return decls;
}

bool QELsameAttribDecls(const QEL_GlobalDecls *decls, const GU_Detail &gdp, int pointMask,
                        int vertexMask, int primMask)
{
    // Walks the dictionaries as QELmakeAttribDecls does: an attribute whose
    // declaration is listed already adds nothing, any other must be the
    // next entry.
    const int count = decls ? decls->entries() : 0;
    int next = 0;
    auto same = [&](int i, const char *name, int type, int storage) {
        return decls->getType(i) == type && decls->getStorage(i) == storage &&
               !strcmp(decls->getName(i), name ? name : "");
    };
    auto walk = [&](const GB_AttributeDict &dict, bool uniform, int mask) {
        const int storage = uniform ? QEL_STORE_GUNIFORM : QEL_STORE_GVARIABLE;
        for (const GB_Attribute *a = dict.head(); a; a = a->nextAttrib()) {
            const int t = QELattribType(a->getName(), a->getSize(), a->getType());
            if (!t || !(mask & (1 << t)))
                continue;
            bool listed = false;
            for (int i = 0; i < next && !listed; i++)
                listed = same(i, a->getName(), t, storage);
            if (listed)
                continue;
            if (next >= count || !same(next, a->getName(), t, storage))
                return false;
            ++next;
        }
        return true;
    };
    return walk(gdp.pointAttribs(), false, pointMask) &&
           walk(gdp.vertexAttribs(), false, vertexMask) &&
           walk(gdp.primitiveAttribs(), true, primMask) && next == count;
}

void QELfillValues(void *dst, const void *value, int size, int count)
{
    char *out = static_cast<char *>(dst);
    for (int i = 0; i < count; i++)
        std::memcpy(out + (size_t)i * (size_t)size, value, (size_t)size);
}

namespace {

const GB_AttributeDict &classDict(const GU_Detail &gdp, int c)
{
    if (c == QEL_AttribBinding::POINT)
        return gdp.pointAttribs();
    if (c == QEL_AttribBinding::VERTEX)
        return gdp.vertexAttribs();
    return gdp.primitiveAttribs();
}

} // namespace

QEL_AttribBinding::QEL_AttribBinding(int pointMask, int vertexMask, int primMask)
    : myMasks{pointMask, vertexMask, primMask}
{
}

QEL_AttribBinding::~QEL_AttribBinding() { releaseStrings(); }

void QEL_AttribBinding::releaseStrings()
{
    for (const char *s : myStrings)
        if (s)
            QELstringFree(s);
    myStrings.clear();
}

void QEL_AttribBinding::match(const GU_Detail &gdp, QEL_Instance &inst)
{
    myOffsets[0].reset();
    myOffsets[1].reset();
    int sequence = 0;
    for (int c = 0; c < NUM_CLASSES; c++) {
        myRecords[c].clear();
        if (!myMasks[c])
            continue;
        const GB_AttributeDict &dict = classDict(gdp, c);
        for (const GB_Attribute *a = dict.head(); a; a = a->nextAttrib()) {
            const int t = QELattribType(a->getName(), a->getSize(), a->getType());
            const int s = QELmatchAttribSymbol(a->getName(), t, inst, c == PRIMITIVE, myMasks[c]);
            if (s < 0)
                continue;
            myRecords[c].push_back(Record{a->getName(), a->getSize(), a->getType(),
                                          dict.offsetOf(a), s, t, sequence++, a});
        }
    }
}

void QEL_AttribBinding::refresh(const GU_Detail &gdp)
{
    for (int c = 0; c < NUM_CLASSES; c++) {
        const GB_AttributeDict &dict = classDict(gdp, c);
        for (Record &r : myRecords[c]) {
            r.attrib = dict.find(r.name.c_str(), r.size, r.attribType);
            r.offset = r.attrib ? dict.offsetOf(r.attrib) : -1;
        }
    }
    myOffsets[0].reset();
    myOffsets[1].reset();
}

void QEL_AttribBinding::merge(const QEL_AttribBinding &other)
{
    if (&other == this)
        return;
    int next = 0;
    for (const std::vector<Record> &recs : myRecords)
        for (const Record &r : recs)
            next = std::max(next, r.sequence + 1);
    for (int c = 0; c < NUM_CLASSES; c++) {
        for (const Record &r : other.myRecords[c]) {
            bool held = false;
            for (const Record &mine : myRecords[c])
                held = held || mine.offset == r.offset;
            if (held)
                continue;
            Record copy = r;
            copy.sequence = next++;
            myRecords[c].push_back(copy);
        }
    }
    myOffsets[0].reset();
    myOffsets[1].reset();
}

void QEL_AttribBinding::sizeValueArray(std::vector<void *> &values) const
{
    values.assign(myRecords[POINT].size() + myRecords[VERTEX].size(), nullptr);
}

const GB_AttribOffsetList &QEL_AttribBinding::getPointOffsets()
{
    for (int c : {POINT, VERTEX}) {
        if (myOffsets[c])
            continue;
        myOffsets[c] = std::make_unique<GB_AttribOffsetList>(
            c == POINT ? GB_DICT_POINT : GB_DICT_VERTEX, 0);
        for (const Record &r : myRecords[c])
            if (r.offset >= 0)
                for (int k = 0; k < r.size / 4; k++)
                    myOffsets[c]->append(r.offset + 4 * k);
    }
    return *myOffsets[POINT];
}

const GB_AttribOffsetList &QEL_AttribBinding::getVertexOffsets()
{
    getPointOffsets();
    return *myOffsets[VERTEX];
}

void QEL_AttribBinding::bindPrimitive(QEL_DataSegment &seg, const GEO_Primitive &prim)
{
    const std::vector<Record> &recs = myRecords[PRIMITIVE];
    if (myStrings.size() < recs.size())
        myStrings.resize(recs.size(), nullptr);
    const char *block = prim.getData().data();
    for (int k = (int)recs.size() - 1; k >= 0; k--) {
        const Record &r = recs[(size_t)k];
        if (r.offset < 0 || !block || r.symbol < 0 || r.symbol >= seg.entries())
            continue;
        if (r.type == QEL_TYPE_STRING) {
            int32_t index;
            std::memcpy(&index, block + r.offset, sizeof(index));
            const char *text = r.attrib ? r.attrib->getIndexString(index) : nullptr;
            const char *held = text ? QELstringAdd(text) : nullptr;
            if (myStrings[(size_t)k])
                QELstringFree(myStrings[(size_t)k]);
            myStrings[(size_t)k] = held;
            seg.setValue(r.symbol, const_cast<char *>(held));
        } else {
            seg.setValue(r.symbol, const_cast<char *>(block + r.offset));
        }
    }
}

void QEL_AttribBinding::bindAttributes(const QEL_GeoData &data, QEL_Instance &inst,
                                       const QEL_Mask &mask)
{
    int next[QEL_NUM_TYPES] = {};
    const int capacity = QELvaryingCapacity();
    const std::vector<Record> &recs = myRecords[POINT];
    for (int k = (int)recs.size() - 1; k >= 0; k--) {
        const Record &r = recs[(size_t)k];
        if (r.offset < 0 || r.type <= 0 || r.type >= QEL_NUM_TYPES || r.type == QEL_TYPE_STRING)
            continue;
        std::vector<std::unique_ptr<char[]>> &pool = myPool[r.type];
        if (next[r.type] == (int)pool.size())
            pool.emplace_back(new char[(size_t)QELtypeSize(r.type) * (size_t)capacity]());
        char *buf = pool[(size_t)next[r.type]++].get();
        data.gather(buf, r.offset, std::min(r.size, QELtypeSize(r.type)), mask.n);
        inst.getData()->setValue(r.symbol, buf);
    }
}

int QELrunGeoProgram(QEL_Instance &inst, QEL_GeoData &data, QEL_AttribBinding &attribs,
                     GU_Detail &gdp, const GB_PointGroup *group, float time, float frame,
                     float timeInc, UT_Interrupt *boss, int *interrupted)
{
    QEL_RunData *saved = inst.getRunData();
    inst.setRunData(&data);
    if (data.restorePending()) {
        // Points still to be put back go batch by batch when the walk is
        // the whole detail in index order and the layout stays.
        if (!group && data.keepsLayout(gdp))
            data.restoreByBatch(gdp);
        else
            data.completeRestore();
    }
    if (!data.addExportAttributes(&gdp)) {
        inst.setRunData(saved);
        return 0;
    }
    const int count = group ? group->entries() : (int)gdp.numPoints();
    data.setup(&gdp, group, count, time, frame, timeInc, boss);
    attribs.refresh(gdp);
    const int batch = std::max(1, QELgetVaryingSize());
    QEL_Mask &mask = data.runMask();
    mask.setCount(batch);
    QEL_DataSegment *seg = inst.getData();
    int ok = 1;
    int stopped = 0;
    auto run = [&](int n) {
        mask.setCount(n);
        mask.clear();
        seg->beginRun(true);
        seg->allocOutputs();
        data.loadBatch(mask);
        data.bindGlobals(inst);
        attribs.bindAttributes(data, inst, mask);
        if (!inst.execute(mask))
            ok = 0;
        data.storeBatch(mask);
        seg->freeOutputs();
        seg->endRun(true);
    };
    int slot = 0;
    // Feeds one point; false once the walk is interrupted.
    auto feed = [&](GEO_Point *pt) {
        data.setPoint(pt, slot++);
        if (slot < batch)
            return true;
        if (boss && boss->opInterrupt()) {
            stopped = 1;
            return false;
        }
        run(batch);
        slot = 0;
        return true;
    };
    const GEO_PointList &points = gdp.points();
    if (group && group->isOrdered()) {
        // An ordered group gives its own order.
        for (GEO_Point *pt = points.head(group); pt; pt = points.next(pt, group))
            if (!feed(pt))
                break;
    } else if (!group) {
        // Every point in index order: each batch is the next run of the
        // detail's point array, read in place (a program adds no points).
        void *const *all = points.array().data();
        const unsigned total = points.entries();
        for (unsigned first = 0; first < total; first += (unsigned)batch) {
            const int n = (int)std::min<unsigned>((unsigned)batch, total - first);
            if (boss && boss->opInterrupt()) {
                stopped = 1;
                break;
            }
            data.setBatch(all + first, total - first - (unsigned)n);
            run(n);
        }
    } else {
        // List order is index order: the walk goes by index over the
        // detail's point array rather than asking each point its number.
        for (unsigned i = 0, total = points.entries(); i < total; i++) {
            GEO_Point *pt = points(i);
            if (group && !group->contains(pt))
                continue;
            if (!feed(pt))
                break;
        }
    }
    if (slot && !stopped) {
        if (boss && boss->opInterrupt())
            stopped = 1;
        else
            run(slot);
    }
    data.finish(&gdp, boss);
    inst.setRunData(saved);
    if (interrupted)
        *interrupted = stopped;
    return ok;
}
