/*
 * Keeps a primitive's vertices as a grid of rows and columns and carries out the edits on it, from
 * sizing, inserting and refining to wrapping, copying and loading. Rows that are dropped can be
 * kept as spares and used again. Bit 0 of the flags word means wrapped in U, across the columns,
 * and bit 1 wrapped in V, across the rows. Vertices refer to points, so deleting a row or column
 * first releases its records. Removal of selected lines works on one flag array in grid order:
 * mark the vertices, delete the full lines, then update the group from the flags left.
 */
#include "geo/GEO_Hull.h"
#include "geo/GB_Group.h"
#include "geo/GB_Read.h"
#include "geo/GEO_CarriedValues.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimitiveLoad.h"
#include "geo/GEO_VertexList.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "util/UT_BitArray.h"
#include "util/UT_LinkList.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>

namespace {

// A parameter this close to an existing row or column makes refinement return that line instead of
// inserting a new one.
const float theTol = 0.00001f;

// The position of a word is the type number that load stores, so "quad" becomes 4. Changing the
// order would change the type read from existing text records.
const char *const theTypeWords[] = {"rows", "cols", "rowcol", "tri", "quad", "atri"};

// floor(x) as an int, saturated so that huge or invalid parameters give
// indices that the callers then limit.
int floorInt(float x, float &fl)
{
    // NaN is the one value unequal to itself; it becomes 0.
    if (!(x == x)) {
        fl = 0;
        return 0;
    }
    fl = std::floor(x);
    // Casting a float outside the int range is undefined, so values past these limits return
    // before the cast. fl still holds the unlimited floor.
    if (fl > 1e9f)
        return 1000000000;
    if (fl < -1e9f)
        return -1000000000;
    return int(fl);
}

} // namespace

// -- Edge table ---------------------------------------------------------------------

void
GEO_HullEdgeTable::setSize(int rows, int cols)
{
    // Negative sizes count as zero. All records are replaced, so no old edge survives a new size.
    myRecs.assign(size_t(rows > 0 ? rows : 0),
                  std::vector<GEO_HullEdgeRecord>(size_t(cols > 0 ? cols : 0)));
}

// Moves row r to row (r + n) mod m. With 5 rows and n = -1, n becomes 4 and the rotation starts at
// row 1, so row 1 becomes row 0 and the old row 0 ends up last.
void
GEO_HullEdgeTable::cycleRows(int n)
{
    int m = rows();
    if (!m)
        return;
    n %= m;
    if (n < 0)
        n += m;
    std::rotate(myRecs.begin(), myRecs.begin() + (m - n), myRecs.end());
}

// Shifts columns the way cycleRows shifts rows, taking the remainder against the length of the row
// at hand.
void
GEO_HullEdgeTable::cycleCols(int n)
{
    for (auto &row : myRecs) {
        int m = int(row.size());
        if (!m)
            continue;
        int k = n % m;
        if (k < 0)
            k += m;
        std::rotate(row.begin(), row.begin() + (m - k), row.end());
    }
}

// -- Construction -------------------------------------------------------------------

GEO_Hull::GEO_Hull(GEO_Detail *owner) : GEO_Primitive(owner), myFlags(0), myType(0) {}

// Releases every vertex while its row still exists; clearing the rows then frees the storage. The
// spare rows need no such loop, because giveBackRow empties them.
GEO_Hull::~GEO_Hull()
{
    for (auto &row : myMatrix.myRows)
        for (unsigned c = 0; c < row->count(); c++)
            (*row)[c].release();
    myMatrix.myRows.clear();
}

// Wrapping is not considered: a hull with a single column is degenerate even when it is wrapped in
// U.
int
GEO_Hull::isDegenerate() const
{
    return getNumRows() < 2 || getNumCols() < 2;
}

// Reports a vertex change first, whether or not the caller then writes. An index out of range
// gives vertex (0, 0) and an empty grid the spare record, so the result may not be the vertex
// asked for.
GEO_Vertex &
GEO_Hull::getVertex(unsigned r, unsigned c)
{
    noteVertexChange();
    if (r < getNumRows() && c < getNumCols())
        return myMatrix(r, c);
    if (getNumRows() && getNumCols())
        return myMatrix(0, 0);
    return GEO_Vertex::spare();
}

// A record read through a constant hull changes nothing: the detail's
// structure stays as it was (a copy of the hull into another detail then
// leaves the source's topology identifier alone).
const GEO_Vertex &
GEO_Hull::getVertex(unsigned r, unsigned c) const
{
    if (r < getNumRows() && c < getNumCols())
        return myMatrix(r, c);
    if (getNumRows() && getNumCols())
        return myMatrix(0, 0);
    return GEO_Vertex::none();
}

// Counts vertices row by row: with 3 columns, i = 7 is row 2, column 1.
GEO_Vertex &
GEO_Hull::getVertex(unsigned i)
{
    // A writable record may be given another point.
    noteVertexChange();
    unsigned cols = getNumCols();
    if (!cols)
        return GEO_Vertex::spare();
    return getVertex(i / cols, i % cols);
}

// Ends in the constant overload, so unlike its writable twin it reports no change.
const GEO_Vertex &
GEO_Hull::getVertex(unsigned i) const
{
    unsigned cols = getNumCols();
    if (!cols)
        return GEO_Vertex::none();
    return getVertex(i / cols, i % cols);
}

// -- Resizing -----------------------------------------------------------------------

GEO_VertexMatrix::Row *
GEO_VertexMatrix::takeRow(unsigned cap, unsigned count)
{
    // The caller owns the returned row, whether new or taken from the spares.
    if (mySpareRows.empty())
        return new Row(cap, count);
    Row *row = mySpareRows.back().release();
    mySpareRows.pop_back();
    // If the spare's block is too small and cannot grow, the spare is given up and a new row takes
    // its place.
    if (row->capacity() < cap && !row->resize(cap)) {
        delete row;
        return new Row(cap, count);
    }
    // Opening the last record past the end constructs every record up to
    // it, in the block the row already has.
    if (count)
        row->insertEmpty(count - 1);
    return row;
}

// Keeps the row's block for takeRow but does not release its records. Callers must do that first,
// as deleteRow and setSize do.
void
GEO_VertexMatrix::giveBackRow(unsigned r)
{
    // The row is moved out before the erase, which would otherwise destroy it.
    std::unique_ptr<Row> row = std::move(myRows[r]);
    myRows.erase(myRows.begin() + r);
    row->truncate(0);
    mySpareRows.push_back(std::move(row));
}

GEO_Vertex *
GEO_Hull::newRowObject(unsigned r)
{
    // A new row holds as many fresh vertices as the grid has columns.
    unsigned cols = getNumCols();
    // Taking the larger value gives the new row the room noted for the other rows, even if fewer
    // columns are in use.
    unsigned cap = std::max(myMatrix.myRowCapacity, cols);
    std::unique_ptr<GEO_VertexMatrix::Row> row(myMatrix.takeRow(cap, cols));
    // Fetched before the move, which empties the unique_ptr. The row object itself stays where it
    // is when the vector shifts its pointers.
    GEO_VertexMatrix::Row *p = row.get();
    myMatrix.myRows.insert(myMatrix.myRows.begin() + r, std::move(row));
    return p->data();
}

// Reuses rows and blocks where it can, then sets up the values of every record afresh, kept ones
// included. Zero rows is the exception: rows, spares and their blocks are all freed. The result is
// 0 in every case.
int
GEO_Hull::setSize(int rows, int cols)
{
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    unsigned R = getNumRows(), C = getNumCols();
    unsigned ur = unsigned(rows), uc = unsigned(cols);
    // The two loops split the dropped area so that no record is released twice. Going from 4x5 to
    // 3x2, the first releases columns 2 to 4 in all four rows and the second columns 0 and 1 of
    // row 3.
    if (uc < C)
        for (unsigned r = 0; r < R; r++)
            for (unsigned c = uc; c < C; c++)
                myMatrix(r, c).release();
    if (ur < R)
        for (unsigned r = ur; r < R; r++)
            for (unsigned c = 0; c < std::min(uc, C); c++)
                myMatrix(r, c).release();
    if (!rows) {
        myMatrix.myRows.clear();
        myMatrix.myRows.shrink_to_fit();
        myMatrix.mySpareRows.clear();
        myMatrix.mySpareRows.shrink_to_fit();
        myMatrix.myRowCapacity = 0;
        return 0;
    }
    // Rows and records beyond the new size are dropped, their blocks kept:
    // a copy made every frame onto a hull that grew in the frame before
    // then costs no heap call.
    for (unsigned r = R; r-- > ur;)
        myMatrix.giveBackRow(r);
    // A row with too small a block gets a bigger one; the others lose the records past uc, which
    // were released above.
    for (auto &row : myMatrix.myRows) {
        if (row->capacity() < uc)
            row->resize(uc);
        else
            row->truncate(uc);
    }
    myMatrix.myRowCapacity = uc;
    // Missing records and rows are made just when both sizes are positive, so a request with zero
    // columns adds no rows.
    if (rows && cols) {
        for (auto &row : myMatrix.myRows)
            if (row->count() < uc)
                row->insertEmpty(uc - 1);
        while (myMatrix.myRows.size() < ur) {
            std::unique_ptr<GEO_VertexMatrix::Row> row(myMatrix.takeRow(uc, uc));
            myMatrix.myRows.push_back(std::move(row));
        }
        GEO_Detail *d = getDetail();
        for (unsigned r = 0; r < ur; r++)
            for (unsigned c = 0; c < uc; c++) {
                GEO_Vertex &v = myMatrix(r, c);
                v.clearData();
                v.initValues(*d);
            }
    }
    return 0;
}

bool
GEO_Hull::emptyForReuse()
{
    // The grid keeps its rows and their blocks, its records referring to
    // no point: a taker of the same size sets them up in place.
    for (auto &row : myMatrix.myRows)
        for (unsigned c = row->count(); c-- > 0;) {
            (*row)[c].release();
            (*row)[c].setPt(nullptr);
        }
    return true;
}

// Counts the room in the blocks, spares included, rather than the vertices in use. The sum runs in
// 64 bits and is capped at the largest unsigned value.
unsigned
GEO_Hull::heldVertexRoom() const
{
    uint64_t room = 0;
    for (const auto &row : myMatrix.myRows)
        room += row->capacity();
    for (const auto &row : myMatrix.mySpareRows)
        room += row->capacity();
    return unsigned(std::min<uint64_t>(room, ~0u));
}

// -- Rows and columns ---------------------------------------------------------------

int
GEO_Hull::insertRow(unsigned index, int newPoints)
{
    // Rows past the end are filled up to index with fresh (pointless) rows.
    if (index > getNumRows() + 1000000u)
        return -1;
    // Asking for row 6 of a grid with 4 rows first adds rows 4 and 5, then inserts row 6.
    while (getNumRows() < index)
        newRowObject(getNumRows());
    // Rows from index on move up by one. While the grid has no columns the new row is empty, so no
    // points are appended for it.
    newRowObject(index);
    GEO_Detail *d = getDetail();
    GEO_VertexMatrix::Row &row = myMatrix.row(index);
    for (unsigned c = 0; c < row.count(); c++) {
        row[c].initValues(*d);
        if (newPoints)
            row[c].setPt(d->appendPoint());
    }
    return int(index);
}

// The columns live inside the row objects, so a grid without rows gives -1. An index past the end
// makes the columns in between as well.
int
GEO_Hull::insertCol(unsigned index, int newPoints)
{
    if (!getNumRows())
        return -1;
    if (index > getNumCols() + 1000000u)
        return -1;
    for (auto &row : myMatrix.myRows)
        if (row->insertEmpty(index) < 0)
            return -1;
    // The insertion may have given the rows bigger blocks; rows made later start with the same
    // room.
    myMatrix.myRowCapacity = myMatrix.row(0).capacity();
    GEO_Detail *d = getDetail();
    for (auto &row : myMatrix.myRows) {
        GEO_Vertex &v = (*row)[index];
        v.initValues(*d);
        if (newPoints)
            v.setPt(d->appendPoint());
    }
    return int(index);
}

// Releases the records before giving the row back, since giving back just truncates them. An index
// out of range returns -1 and changes nothing.
int
GEO_Hull::deleteRow(unsigned index)
{
    if (index >= getNumRows())
        return -1;
    GEO_VertexMatrix::Row &row = myMatrix.row(index);
    for (unsigned c = row.count(); c-- > 0;)
        row[c].release();
    myMatrix.giveBackRow(index);
    return 0;
}

// Releases the whole column before the rows close the gap, because removeIndex moves the later
// records down and index would then name another vertex.
int
GEO_Hull::deleteCol(unsigned index)
{
    if (!getNumRows() || index >= getNumCols())
        return -1;
    for (unsigned r = getNumRows(); r-- > 0;)
        myMatrix(r, index).release();
    for (auto &row : myMatrix.myRows)
        row->removeIndex(index);
    return 0;
}

// -- Parametric insertion -----------------------------------------------------------

namespace {

// Vertex (line, idx) of a hull along U (line = row, idx = column) or V.
inline GEO_Vertex &along(GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

// Writes (1 - t) * a + t * b into the listed float values of dst. The plain copy comes first, so
// values outside the list are those of a. Nothing happens if one of the three holds no data or
// size is not positive.
void blendValues(GB_AttributeData &dst, const GB_AttributeData &a, const GB_AttributeData &b,
                 int size, const GB_AttribOffsetList &list, float t)
{
    if (!dst.data() || !a.data() || !b.data() || size <= 0)
        return;
    dst.copy(a, size);
    dst.scaleFloats(1 - t, list);
    dst.addScaled(b, list, t);
}

// Does the work of refineU and refineV. Returns the index of the line at u, which is an existing
// one if u falls on it and otherwise the one inserted; -1 means an empty grid or a failed
// insertion.
int refineGeneric(GEO_Hull &h, int alongU, float u, const GB_AttribOffsetList *pl,
                  const GB_AttribOffsetList *vl)
{
    int C = alongU ? int(h.getNumCols()) : int(h.getNumRows());
    int lines = alongU ? int(h.getNumRows()) : int(h.getNumCols());
    if (C <= 0 || lines <= 0)
        return -1;
    int wrapped = alongU ? h.isWrappedU() : h.isWrappedV();
    float fl;
    int i = floorInt(u, fl);
    if (i > C - 1)
        i = C - 1;
    if (i < 0)
        i = 0;
    int j = i + 1;
    int k = j < C ? j : (wrapped ? 0 : C - 1);
    float t = u - float(i);
    // Near 0 or 1 no line is inserted: u = 3.000001 returns 3. When wrapped, a u just short of C
    // returns 0, the line on which the last span closes.
    if (t >= -theTol && t <= theTol)
        return i;
    if (std::fabs(t - 1) < theTol)
        return k;
    if ((alongU ? h.insertCol(unsigned(j), 1) : h.insertRow(unsigned(j), 1)) < 0)
        return -1;
    // Lines from j on have moved up by one, and the far neighbour with them unless it lies before
    // j. For u = 2.25 in 5 columns, i is 2, the new column is 3 and k goes from 3 to 4; the new
    // points get 0.75 of column 2 and 0.25 of column 4.
    if (k >= j)
        k++;
    GEO_Detail *d = h.getDetail();
    int vsize = d->vertexAttribs().getDataSize();
    int psize = d->pointAttribs().getDataSize();
    // Given vertex values only, the new points' float values are blended
    // too.
    const GEO_CarriedValues carried(d, pl, vl);
    if (!pl)
        pl = carried.points();
    for (int r = 0; r < lines; r++) {
        GEO_Vertex &vi = along(h, alongU, unsigned(r), unsigned(i));
        GEO_Vertex &vk = along(h, alongU, unsigned(r), unsigned(k));
        GEO_Vertex &vn = along(h, alongU, unsigned(r), unsigned(j));
        GEO_Point *pn = vn.getPt();
        if (!pn)
            continue;
        // Position and point values need a point at both neighbours. The vertex values further
        // down do not depend on this.
        if (vi.getPt() && vk.getPt()) {
            const UT_Vector4 &a = vi.getPos();
            const UT_Vector4 &b = vk.getPos();
            UT_Vector4 p;
            // The fourth component, the weight, is blended like the other three.
            for (int q = 0; q < 4; q++)
                p[q] = (1 - t) * a[q] + t * b[q];
            pn->setPos(p);
            if (pl)
                blendValues(pn->getData(), vi.getPt()->getData(), vk.getPt()->getData(), psize,
                            *pl, t);
        }
        if (vl)
            blendValues(vn.getData(), vi.getData(), vk.getData(), vsize, *vl, t);
    }
    return j;
}

} // namespace

int
GEO_Hull::refineU(float u, int)
{
    return refineGeneric(*this, 1, u, nullptr, nullptr);
}

int
GEO_Hull::refineU(float u, const GB_AttribOffsetList *pl, const GB_AttribOffsetList *vl, int)
{
    return refineGeneric(*this, 1, u, pl, vl);
}

// The list itself tells whether its offsets are for vertex or point values, which decides the
// argument it is passed as.
int
GEO_Hull::refineU(float u, const GB_AttribOffsetList &list, int)
{
    return list.isVertexList() ? refineGeneric(*this, 1, u, nullptr, &list)
                               : refineGeneric(*this, 1, u, &list, nullptr);
}

int
GEO_Hull::refineV(float v, int)
{
    return refineGeneric(*this, 0, v, nullptr, nullptr);
}

int
GEO_Hull::refineV(float v, const GB_AttribOffsetList *pl, const GB_AttribOffsetList *vl, int)
{
    return refineGeneric(*this, 0, v, pl, vl);
}

int
GEO_Hull::refineV(float v, const GB_AttribOffsetList &list, int)
{
    return list.isVertexList() ? refineGeneric(*this, 0, v, nullptr, &list)
                               : refineGeneric(*this, 0, v, &list, nullptr);
}

// -- Uniform subdivision ------------------------------------------------------------

void
GEO_Hull::subdivideUniform(int divisions, GB_PointGroup *newPoints)
{
    // Rows go before columns, so the second pass also fills the new rows. An open 3x3 grid with
    // one division becomes 5 rows by 3 columns, then 5 by 5.
    if (newPoints) {
        subdivideRows(divisions, newPoints, nullptr);
        subdivideColumns(divisions, newPoints, nullptr);
        return;
    }
    if (!divisions)
        return;
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = nullptr;
    // Vertex values take precedence: float point values are looked up just when the vertices carry
    // none. Both lists are locals that outlive the two calls below, which receive a pointer to one
    // of them.
    if (d->vertexAttribs().getFloatOffsets(vl) > 0)
        list = &vl;
    else if (d->pointAttribs().getFloatOffsets(pl) > 0)
        list = &pl;
    subdivideRows(divisions, nullptr, list);
    subdivideColumns(divisions, nullptr, list);
}

namespace {

// Puts dv new lines into each span, with new points at even steps between the two ends, and adds
// those points to group, which must not be null. Requests outside the limits return the old line
// count and change nothing.
int subdivideGeneric(GEO_Hull &h, int alongU, int divisions, GB_PointGroup *group)
{
    int C = alongU ? int(h.getNumCols()) : int(h.getNumRows());
    int lines = alongU ? int(h.getNumRows()) : int(h.getNumCols());
    int wrapped = alongU ? h.isWrappedU() : h.isWrappedV();
    int dv = divisions;
    if (C <= 0 || lines <= 0 || dv < 1 || dv > 4096)
        return C > 0 ? C : 0;
    // Worked out in 64 bits before anything is inserted. Four lines with dv = 2 make 4 + 3 * 2 =
    // 10, or 12 when wrapped, because the closing span is divided too.
    int64_t N64 = int64_t(C) + int64_t(C - 1) * dv + (wrapped ? dv : 0);
    if (N64 > 1000000)
        return C;
    int N = C + (C - 1) * dv;
    // Each pass fills one span and then steps over the next old line. With C = 4 and dv = 2, s is
    // 1, 4 and 7, and the old lines end up at 0, 3, 6 and 9.
    for (int s = 1; s < N; s += dv + 1)
        for (int k = 0; k < dv; k++)
            alongU ? h.insertCol(unsigned(s + k), 0) : h.insertRow(unsigned(s + k), 0);
    if (wrapped) {
        N += dv;
        for (int k = 0; k < dv; k++)
            alongU ? h.insertCol(h.getNumCols(), 0) : h.insertRow(h.getNumRows(), 0);
    }
    GEO_Detail *d = h.getDetail();
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    d->vertexAttribs().getFloatOffsets(vl);
    d->pointAttribs().getFloatOffsets(pl);
    int s = 1;
    for (; s < N; s += dv + 1) {
        for (int r = 0; r < lines; r++) {
            GEO_Vertex &a = along(h, alongU, unsigned(r), unsigned(s - 1));
            int bi = s + dv;
            if (wrapped)
                bi %= N;
            GEO_Vertex &b = along(h, alongU, unsigned(r), unsigned(bi));
            // The lines were inserted without points. If an end of the span has none, the vertices
            // between stay without points too and nothing is appended.
            if (!a.getPt() || !b.getPt())
                continue;
            for (int k = 1; k <= dv; k++) {
                // For dv = 2 the new points lie at 1/3 and 2/3 of the span.
                float t = float(k) / float(dv + 1);
                GEO_Point *np = d->appendPoint();
                const UT_Vector4 &pa = a.getPos();
                const UT_Vector4 &pb = b.getPos();
                // The weight blends like the position, so that a weight
                // falling from a to b falls along the new points too.
                UT_Vector4 p;
                for (int q = 0; q < 4; q++)
                    p[q] = pa[q] + t * (pb[q] - pa[q]);
                np->setPos(p);
                GEO_Vertex &nv = along(h, alongU, unsigned(r), unsigned(s - 1 + k));
                nv.setPt(np);
                // The new values are a's and b's blend alone: added to the
                // defaults, a non-zero default would shift every one of them.
                if (vl.entries() && nv.getData().data() && a.getData().data() &&
                    b.getData().data()) {
                    nv.getData().setFloats(0, vl);
                    nv.getData().addScaled(a.getData(), vl, 1 - t);
                    nv.getData().addScaled(b.getData(), vl, t);
                }
                if (pl.entries() && np->getData().data() && a.getPt()->getData().data() &&
                    b.getPt()->getData().data()) {
                    np->getData().setFloats(0, pl);
                    np->getData().addScaled(a.getPt()->getData(), pl, 1 - t);
                    np->getData().addScaled(b.getPt()->getData(), pl, t);
                }
                group->add(np);
            }
        }
    }
    return s;
}

} // namespace

// Without a group the span routines do the work, with the value list if there is one, and the
// result is 0. With a group the list is not used; the values to blend are then found from the
// detail.
int
GEO_Hull::subdivideColumns(int divisions, GB_PointGroup *group, const GB_AttribOffsetList *list)
{
    if (!group) {
        if (list)
            subdivideUSpans(*list, divisions);
        else
            subdivideUSpans(divisions);
        return 0;
    }
    return subdivideGeneric(*this, 1, divisions, group);
}

int
GEO_Hull::subdivideRows(int divisions, GB_PointGroup *group, const GB_AttribOffsetList *list)
{
    if (!group) {
        if (list)
            subdivideVSpans(*list, divisions);
        else
            subdivideVSpans(divisions);
        return 0;
    }
    return subdivideGeneric(*this, 0, divisions, group);
}

// -- Reversal, rotation, transposition ----------------------------------------------

void
GEO_Hull::reverseU()
{
    unsigned cols = getNumCols();
    for (auto &row : myMatrix.myRows) {
        if (isWrappedU())
            row->cycle(-1);
        // The bound stops at the middle and also holds for zero columns, where cols - 1 would wrap
        // around in unsigned arithmetic. With 5 columns the swaps are 0 with 4 and 1 with 3.
        for (unsigned c = 0; c + 1 < cols - c; c++) {
            GEO_Vertex &a = (*row)[c];
            GEO_Vertex &b = (*row)[cols - 1 - c];
            GEO_Point *t = a.getPt();
            a.setPt(b.getPt());
            b.setPt(t);
        }
    }
}

void
GEO_Hull::reverseV()
{
    unsigned rows = getNumRows(), cols = getNumCols();
    auto &R = myMatrix.myRows;
    // A plain mirror would move the start of a closed hull to the other end. Rotating by one first
    // keeps row 0 in place: rows 0 1 2 3 become 1 2 3 0 and, once mirrored, 0 3 2 1.
    if (isWrappedV() && rows > 1)
        std::rotate(R.begin(), R.begin() + 1, R.end());
    for (unsigned r = 0; r + 1 < rows - r; r++)
        for (unsigned c = 0; c < cols; c++) {
            GEO_Vertex &a = myMatrix(r, c);
            GEO_Vertex &b = myMatrix(rows - 1 - r, c);
            GEO_Point *t = a.getPt();
            a.setPt(b.getPt());
            b.setPt(t);
        }
}

int
GEO_Hull::cycleU(int amount, int)
{
    for (auto &row : myMatrix.myRows)
        if (row->count())
            row->cycle(amount);
    return 1;
}

// A positive amount moves rows to higher indices: with 4 rows and amount 1, row 3 comes first.
// Negative amounts are brought into range, so -1 acts as 3. The result is 1 even when nothing
// moves.
int
GEO_Hull::cycleV(int amount, int)
{
    int m = int(getNumRows());
    if (!m || !amount)
        return 1;
    int k = amount % m;
    if (k < 0)
        k += m;
    auto &R = myMatrix.myRows;
    std::rotate(R.begin(), R.begin() + (m - k), R.end());
    return 1;
}

// Vertex (r, c) becomes vertex (c, r). Points and values are first lifted into flat arrays, row by
// row, because the row objects are thrown away and rebuilt in the new shape.
void
GEO_Hull::transpose()
{
    unsigned rows = getNumRows(), cols = getNumCols();
    std::vector<GEO_Point *> pts(size_t(rows) * cols);
    std::vector<GB_AttributeData> vals(size_t(rows) * cols);
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++) {
            GEO_Vertex &v = myMatrix(r, c);
            pts[size_t(r) * cols + c] = v.getPt();
            vals[size_t(r) * cols + c].swap(v.getData());
            // Drops the old reference before its row is destroyed; the pointer lives on in pts.
            v.setPt(nullptr);
        }
    myMatrix.myRows.clear();
    myMatrix.myRowCapacity = rows;
    if (rows && cols)
        for (unsigned r = 0; r < cols; r++)
            myMatrix.myRows.push_back(std::make_unique<GEO_VertexMatrix::Row>(rows, rows));
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++) {
            GEO_Vertex &v = myMatrix(c, r);
            v.setPt(pts[size_t(r) * cols + c]);
            GB_AttributeData &w = vals[size_t(r) * cols + c];
            // The swap is needed if either side holds values: with an empty w it takes away what
            // the new record started with.
            if (w.data() || v.hasValues())
                v.getData().swap(w);
        }
    // U and V trade places, so their wrap bits do too: 1 becomes 2, 2 becomes 1 and 3 stays 3.
    unsigned f = myFlags;
    myFlags = ((f & 1u) << 1) | ((f >> 1) & 1u);
}

// -- Wrapping -------------------------------------------------------------------------

void
GEO_Hull::unwrapU()
{
    if (!isWrappedU())
        return;
    unsigned cols = getNumCols();
    // Opens the hull without changing its shape, by repeating the first column at the end on the
    // same points instead of new ones. Four wrapped columns become five, with column 4 on the
    // points of column 0.
    if (cols && insertCol(cols, 0) >= 0) {
        int size = getDetail()->vertexAttribs().getDataSize();
        for (unsigned r = getNumRows(); r-- > 0;) {
            myMatrix(r, cols).setPt(myMatrix(r, 0).getPt());
            myMatrix(r, cols).copyAttributes(myMatrix(r, 0), size);
        }
    }
    myFlags &= ~1u;
}

void
GEO_Hull::unwrapV()
{
    if (!isWrappedV())
        return;
    unsigned rows = getNumRows();
    // The V seam is treated the same way: row 0 is repeated after the last row, with its points
    // and vertex values.
    if (rows && insertRow(rows, 0) >= 0) {
        int size = getDetail()->vertexAttribs().getDataSize();
        for (unsigned c = 0; c < getNumCols(); c++) {
            myMatrix(rows, c).setPt(myMatrix(0, c).getPt());
            myMatrix(rows, c).copyAttributes(myMatrix(0, c), size);
        }
    }
    myFlags &= ~2u;
}

// Drops the flag alone, so the closing span disappears, whereas unwrapU keeps it as a real column.
// -1 means that the hull was not wrapped in U.
int
GEO_Hull::unrollU(int)
{
    if (!isWrappedU())
        return -1;
    myFlags &= ~1u;
    return 0;
}

// Does for the V wrap, bit 1, what unrollU does for U.
int
GEO_Hull::unrollV(int)
{
    if (!isWrappedV())
        return -1;
    myFlags &= ~2u;
    return 0;
}

// Bridges the gap from the last column back to the first with n columns of new points. The wrap
// flag is left as it is, and an n outside 1 to 100000 does nothing.
void
GEO_Hull::appendInterpolatedColumns(int n)
{
    unsigned cols = getNumCols();
    if (n < 1 || !cols || n > 100000)
        return;
    // The grid's own insertion: the spline surfaces that close a seam this
    // way extend their knots themselves.
    for (int k = 0; k < n; k++)
        GEO_Hull::insertCol(getNumCols(), 1);
    for (unsigned r = 0; r < getNumRows(); r++) {
        if (!myMatrix(r, cols - 1).getPt() || !myMatrix(r, 0).getPt())
            continue;
        UT_Vector4 a = myMatrix(r, cols - 1).getPos();
        UT_Vector4 b = myMatrix(r, 0).getPos();
        UT_Vector4 step = b;
        step -= a;
        // n points cut the gap into n + 1 steps. For n = 3 with a at x = 0 and b at x = 8 the step
        // is 2 and the points lie at 2, 4 and 6, so neither end is repeated.
        step *= 1.0f / float(n + 1);
        for (int k = 1; k <= n; k++) {
            UT_Vector4 p = step;
            p *= float(k);
            p += a;
            myMatrix(r, cols - 1 + unsigned(k)).getPt()->setPos(p);
        }
    }
}

void
GEO_Hull::appendInterpolatedRows(int n)
{
    // Taken before the insertions, so that rows - 1 still means the old last row further down.
    unsigned rows = getNumRows();
    if (n < 1 || !rows || n > 100000)
        return;
    for (int k = 0; k < n; k++)
        GEO_Hull::insertRow(getNumRows(), 1);
    for (unsigned c = 0; c < getNumCols(); c++) {
        if (!myMatrix(rows - 1, c).getPt() || !myMatrix(0, c).getPt())
            continue;
        UT_Vector4 a = myMatrix(rows - 1, c).getPos();
        UT_Vector4 b = myMatrix(0, c).getPos();
        UT_Vector4 step = b;
        step -= a;
        step *= 1.0f / float(n + 1);
        for (int k = 1; k <= n; k++) {
            UT_Vector4 p = step;
            p *= float(k);
            p += a;
            myMatrix(rows - 1 + unsigned(k), c).getPt()->setPos(p);
        }
    }
}

// -- Points and groups --------------------------------------------------------------

void
GEO_Hull::addPointRefToGroup(GB_PointGroup &grp) const
{
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            if (GEO_Point *p = myMatrix(r, c).getPt())
                grp.add(p);
}

// Compares addresses, so a null pt matches a vertex that has no point.
int
GEO_Hull::usesPoint(const GB_Element *pt) const
{
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            if (myMatrix(r, c).getPt() == pt)
                return 1;
    return 0;
}

// Visits the grid row by row and stops at the first non-zero result of fn, which is handed back. 0
// means that every vertex was visited.
int
GEO_Hull::forEachVertex(int (*fn)(GB_Vertex &, void *), void *data)
{
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            if (int k = fn(myMatrix(r, c), data))
                return k;
    return 0;
}

// Deletes the rows and columns that lie wholly in grp. The result is -1 if a vertex in grp is in
// neither a full row nor a full column, and -2 if no row or no column would remain. Both are found
// before the first deletion, so the hull is then unchanged.
int
GEO_Hull::deletePointGroupRefs(const GB_PointGroup &grp)
{
    unsigned rows = getNumRows(), cols = getNumCols();
    // The marks start at 1, and one vertex outside grp clears both its row and its column.
    std::vector<char> rowBit(rows, 1), colBit(cols, 1);
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++)
            if (!grp.contains(myMatrix(r, c).getPt()))
                rowBit[r] = colBit[c] = 0;
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++)
            if (grp.contains(myMatrix(r, c).getPt()) && !rowBit[r] && !colBit[c])
                return -1;
    unsigned nr = unsigned(std::count(rowBit.begin(), rowBit.end(), 1));
    unsigned nc = unsigned(std::count(colBit.begin(), colBit.end(), 1));
    if ((rows && nr == rows) || (cols && nc == cols))
        return -2;
    // Going from the end keeps the lower indices in step with their marks. Deleting rows does not
    // renumber columns, so colBit still fits afterwards.
    for (unsigned r = rows; r-- > 0;)
        if (rowBit[r])
            deleteRow(r);
    for (unsigned c = cols; c-- > 0;)
        if (colBit[c])
            deleteCol(c);
    return 0;
}

// -- Copying ------------------------------------------------------------------------

void
GEO_Hull::copyFromHull(const GEO_Hull &s, int offset, int byOffset)
{
    // The resize below sets up this hull's own records afresh, which would spoil the source if the
    // two were the same.
    if (&s == this)
        return;
    GEO_Detail *d = getDetail();
    setSize(int(s.getNumRows()), int(s.getNumCols()));
    int vsize = s.getDetail()->vertexAttribs().getDataSize();
    int dsize = d->vertexAttribs().getDataSize();
    // The two details may carry different amounts of vertex data, so no more than the smaller size
    // is copied.
    int size = std::min(vsize, dsize);
    for (unsigned r = getNumRows(); r-- > 0;)
        for (unsigned c = getNumCols(); c-- > 0;) {
            const GEO_Vertex &sv = s(r, c);
            GEO_Vertex &v = myMatrix(r, c);
            const GEO_Point *sp = sv.getPt();
            GEO_Point *np = nullptr;
            // By offset, the point is found by number: source point 7 with offset 100 takes point
            // 107 of this detail. Otherwise the detail is asked for the point mapped to the
            // source's. A vertex without a point stays without one.
            if (sp)
                np = byOffset ? d->point(unsigned(sp->getNum() + offset))
                              : d->mappedPoint(*sp, offset);
            v.setPt(np);
            if (vsize > 0)
                v.copyAttributes(sv, size);
        }
    myFlags = s.myFlags;
    myType = s.myType;
}

// A source that is not a hull is ignored, and this hull stays as it was.
void
GEO_Hull::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    if (const GEO_Hull *s = dynamic_cast<const GEO_Hull *>(&src))
        copyFromHull(*s, mapOffset, 0);
}

// Differs from copyPrimitive in how points are found: by their number plus pointOffset.
void
GEO_Hull::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    if (const GEO_Hull *s = dynamic_cast<const GEO_Hull *>(&src))
        copyFromHull(*s, pointOffset, 1);
}

// The base class makes the new primitive, which is returned as it came if it is not a hull.
// Otherwise the grid, its points and values, the flags and the type are filled in here.
GEO_Primitive *
GEO_Hull::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_Primitive::copy(preserveShared);
    GEO_Hull *h = dynamic_cast<GEO_Hull *>(p);
    if (!h)
        return p;
    GEO_Detail *d = getDetail();
    unsigned rows = getNumRows(), cols = getNumCols();
    h->setSize(int(rows), int(cols));
    GEO_PointCopier points(*d, preserveShared);
    int vsize = d->vertexAttribs().getDataSize();
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++) {
            const GEO_Vertex &sv = myMatrix(r, c);
            GEO_Vertex &v = (*h)(r, c);
            v.setPt(points.copyOf(sv.getPt()));
            v.copyAttributes(sv, vsize);
        }
    h->myFlags = myFlags;
    h->myType = myType;
    return h;
}

// -- File record --------------------------------------------------------------------

int
GEO_Hull::readWrapFlags(std::istream &is, unsigned &flags)
{
    uint32_t w;
    if (!GBreadU32(is, w))
        return 0;
    // The wraps sit in the two top bits of the word: 0x80000000 is U and 0x40000000 is V, so
    // 0xC0000000 sets both. Other bits of flags are kept, and a failed read leaves flags
    // untouched.
    flags &= ~3u;
    if (w & 0x80000000u)
        flags |= 1u;
    if (w & 0x40000000u)
        flags |= 2u;
    return 1;
}

// Reads the header, then the vertices row by row, then the end of the record, with a hook for
// derived data on either side of the vertices. The result is 0, or -1 on failure. Flags, type and
// size are set once the header has passed its checks, so a later failure leaves them changed.
int
GEO_Hull::load(std::istream &is, int binary)
{
    int cols, rows, type;
    unsigned flags = 0;
    if (binary) {
        int32_t c, r, t;
        if (!GBreadI32(is, c) || !GBreadI32(is, r) || !readWrapFlags(is, flags) ||
            !GBreadI32(is, t))
            return -1;
        cols = c;
        rows = r;
        type = t;
    } else {
        std::string uw, vw, tw;
        if (!GBreadInt(is, cols) || !GBreadInt(is, rows) || !GBreadWord(is, uw, 63) ||
            !GBreadWord(is, vw, 63) || !GBreadWord(is, tw, 63))
            return -1;
        if (uw == "wrap")
            flags |= 1u;
        else if (uw != "open")
            return -1;
        if (vw == "wrap")
            flags |= 2u;
        else if (vw != "open")
            return -1;
        // A word that is not in the table leaves -1, which the range check below turns down. That
        // check also covers the type number of a binary record.
        type = -1;
        for (int i = 0; i < 6; i++)
            if (tw == theTypeWords[i])
                type = i;
    }
    if (type < 0 || type > 5 || rows < 0 || cols < 0)
        return -1;
    // Needs 64 bits: 100000 rows by 100000 columns are 10000000000 vertices, far past the int
    // range.
    int64_t n = int64_t(rows) * int64_t(cols);
    GEO_Detail *d = getDetail();
    // Every vertex reference takes one byte at least; rows without
    // vertices still cost their row object.
    if (!GBcanHold(is, n, 1) || rows > (1 << 24) || cols > (1 << 24))
        return -1;
    // Charged before setSize, so that the sizes a header claims are weighed before memory is taken
    // for them.
    if (!d->spendLoadBudget(int64_t(sizeof(GEO_Hull)) +
                            n * (int64_t(sizeof(GEO_Vertex)) + d->vertexAttribs().getAllocSize()) +
                            int64_t(rows) * 64))
        return -1;
    myFlags = flags;
    myType = type;
    setSize(rows, cols);
    if (loadBeforeVertices(is, binary) < 0)
        return -1;
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            if (d->readVertex(is, myMatrix(r, c), binary) < 0)
                return -1;
    if (!GEOloadPrimitiveRecordEnd(is, *this, binary, 8192))
        return -1;
    // Asked once the vertices and the end of the record are in; loadAfterVertices is reached just
    // when this passes.
    if (!isLoadValid())
        return -1;
    if (loadAfterVertices(is, binary) < 0)
        return -1;
    return 0;
}

// ---- Vertex selection for hull-line deletion --------------------------------------

// The wrap bits of the removal's flags word are the hull's own wrap bits.
static_assert(GEO_HULL_LINES_WRAPU == 1u && GEO_HULL_LINES_WRAPV == 2u,
              "the line flags' wrap bits are the hull's wrap bits");
// The wrap bits are among those low nine, so one word can carry both kinds without overlap.
static_assert((GEO_HULL_LINES_SELECTMASK & 0x1FFu) == 0,
              "the selection bits lie above the low nine");

// Marks the vertices whose points are in the group and returns how many there are. The array runs
// row by row and replaces what flags held; the methods below rely on this layout.
int
GEO_Hull::selectVertices(const GB_Group &points, std::vector<unsigned char> &flags) const
{
    const unsigned rows = getNumRows(), cols = getNumCols();
    flags.assign(size_t(rows) * cols, 0);
    int n = 0;
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++)
            if (points.contains(myMatrix(r, c).getPt())) {
                flags[size_t(r) * cols + c] = GEO_HULL_VERTEX_SELECTED;
                n++;
            }
    return n;
}

// Marks the rows r0 to r1 and columns c0 to c1, ends included, whose vertices are all selected,
// and returns the number of lines marked. The test runs along the complete line: c0 and c1 limit
// which columns are tested, not how much of a row is looked at.
int
GEO_Hull::fullySelectedLines(const std::vector<unsigned char> &flags, int r0, int r1, int c0,
                             int c1, unsigned how, std::vector<char> &rowsOut,
                             std::vector<char> &colsOut) const
{
    const int rows = int(getNumRows()), cols = int(getNumCols());
    rowsOut.assign(size_t(rows), 0);
    colsOut.assign(size_t(cols), 0);
    // The outputs are already sized and zeroed here, so they can be read even when flags do not
    // fit the grid and the result is 0.
    if (flags.size() != size_t(rows) * size_t(cols) || !rows || !cols)
        return 0;
    // The ranges are cut to the grid; one that ends before it starts marks nothing.
    r0 = std::max(r0, 0);
    c0 = std::max(c0, 0);
    r1 = std::min(r1, rows - 1);
    c1 = std::min(c1, cols - 1);
    auto sel = [&](int r, int c) {
        return (flags[size_t(r) * size_t(cols) + size_t(c)] & GEO_HULL_VERTEX_SELECTED) != 0;
    };
    int n = 0;
    // Rows are tested just when the V wrap bit in how agrees with the hull. The negations turn
    // both sides into truth values; without them a bit value of 2 and a wrap result of 1 would
    // count as different.
    if (!(how & GEO_HULL_LINES_WRAPV) == !isWrappedV())
        for (int r = r0; r <= r1; r++) {
            int all = 1;
            for (int c = 0; c < cols && all; c++)
                all = sel(r, c);
            rowsOut[size_t(r)] = char(all);
            n += all;
        }
    // Columns depend on the U wrap bit in the same way.
    if (!(how & GEO_HULL_LINES_WRAPU) == !isWrappedU())
        for (int c = c0; c <= c1; c++) {
            int all = 1;
            for (int r = 0; r < rows && all; r++)
                all = sel(r, c);
            colsOut[size_t(c)] = char(all);
            n += all;
        }
    return n;
}

// Deletes the full lines and shrinks flags to match, so the array can go straight to
// updateGroupFromSelection. Returns 1 if a line was deleted, else 0.
int
GEO_Hull::deleteSelectedLines(std::vector<unsigned char> &flags, int r0, int r1, int c0, int c1,
                              unsigned how)
{
    std::vector<char> rowSel, colSel;
    if (!fullySelectedLines(flags, r0, r1, c0, c1, how, rowSel, colSel))
        return 0;
    const size_t rows = rowSel.size(), cols = colSel.size();
    const size_t goRows = size_t(std::count(rowSel.begin(), rowSel.end(), 1));
    const size_t goCols = size_t(std::count(colSel.begin(), colSel.end(), 1));
    // A removal that would leave no rows or no columns is refused as a whole, with grid and flags
    // untouched.
    if (goRows == rows || goCols == cols)
        return 0;
    int changed = 0;
    // Going backwards keeps the lower indices valid. A line that was not deleted has its mark
    // cleared, so the flags built below follow what was really removed.
    for (size_t r = rows; r-- > 0;)
        if (rowSel[r] && deleteRow(unsigned(r)) == 0)
            changed = 1;
        else
            rowSel[r] = 0;
    for (size_t c = cols; c-- > 0;)
        if (colSel[c] && deleteCol(unsigned(c)) == 0)
            changed = 1;
        else
            colSel[c] = 0;
    // The flags of the kept vertices, in the grid's new order.
    std::vector<unsigned char> kept;
    // r and c below are indices of the old grid. From 3 rows by 4 columns that lost row 1, entries
    // 0 to 3 and 8 to 11 are kept.
    kept.reserve(size_t(getNumRows()) * getNumCols());
    for (size_t r = 0; r < rows; r++)
        for (size_t c = 0; c < cols && !rowSel[r]; c++)
            if (!colSel[c])
                kept.push_back(flags[r * cols + c]);
    flags.swap(kept);
    return changed;
}

// Takes the points of the vertices still marked out of the group. flags must fit the present grid;
// with any other size the group is left alone and the result is 0.
int
GEO_Hull::updateGroupFromSelection(const std::vector<unsigned char> &flags, GB_Group &group) const
{
    const unsigned rows = getNumRows(), cols = getNumCols();
    if (flags.size() != size_t(rows) * cols)
        return 0;
    for (unsigned r = 0; r < rows; r++)
        for (unsigned c = 0; c < cols; c++)
            if (flags[size_t(r) * cols + c] & GEO_HULL_VERTEX_SELECTED)
                if (GEO_Point *pt = myMatrix(r, c).getPt())
                    group.remove(pt);
    return 1;
}

// ---- end of vertex selection ------------------------------------------------------
