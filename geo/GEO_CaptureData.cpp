#include "geo/GEO_CaptureData.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "util/UT_NumberString.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <istream>

int
GEO_CaptureRegion::operator==(const GEO_CaptureRegion &o) const
{
    return name == o.name && xform == o.xform && p0 == o.p0 && p1 == o.p1 && p2 == o.p2 &&
           p3 == o.p3 && owner == o.owner && id == o.id;
}

// -- Weight table ---------------------------------------------------------------------

void
GEO_CaptureData::setSize(int rows, int regions, int pairs)
{
    myRegions.clear();
    myRegions.resize(size_t(regions > 0 ? regions : 0));
    if (rows < 0 || rows > theMaxRows)
        rows = 0;
    // An empty table keeps the point column and one pair.
    if (pairs < 1 || !rows)
        pairs = 1;
    myCols = 2 * pairs + 1;
    myRows = rows;
    myTable.assign(size_t(rows) * size_t(myCols), -1.0f);
    if (!rows)
        myTable.shrink_to_fit();
    myUsed = 0;
}

void
GEO_CaptureData::findPoint(int point, int &found, int &row) const
{
    found = 0;
    int lo = 0, hi = myUsed;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int p = int(entry(mid, 0));
        if (p == point) {
            found = 1;
            row = mid;
            return;
        }
        if (p < point)
            lo = mid + 1;
        else
            hi = mid;
    }
    row = lo;
}

void
GEO_CaptureData::insertPointRow(int row, int point)
{
    if (myUsed >= myRows) {
        // Grow by half again (at least one row), every new entry empty.
        int grow = myRows / 2 + 1;
        if (myRows + grow > theMaxRows)
            grow = theMaxRows - myRows;
        if (grow <= 0)
            return;
        myRows += grow;
        myTable.resize(size_t(myRows) * size_t(myCols), -1.0f);
    }
    for (int r = myUsed; r > row; r--)
        for (int c = 0; c < myCols; c++)
            at(r, c) = at(r - 1, c);
    at(row, 0) = float(point);
    myUsed++;
}

void
GEO_CaptureData::insertPointRows(const std::vector<int> &points)
{
    std::vector<int> missing;
    for (int p : points) {
        int found, row;
        findPoint(p, found, row);
        if (!found)
            missing.push_back(p);
    }
    // The lowest points while rows are left, as one by one.
    const size_t room = myUsed < theMaxRows ? size_t(theMaxRows - myUsed) : 0;
    if (missing.size() > room)
        missing.resize(room);
    if (missing.empty())
        return;
    const int used = myUsed + int(missing.size());
    if (used > myRows) {
        // Grown by half again at least, as one row at a time would.
        long long rows = std::max<long long>(used, (long long)myRows + myRows / 2 + 1);
        myRows = int(std::min<long long>(rows, theMaxRows));
        myTable.resize(size_t(myRows) * size_t(myCols), -1.0f);
    }
    // Merged from the last row down, each row moved once.
    int from = myUsed - 1, to = used - 1;
    for (size_t k = missing.size(); k-- > 0; to--) {
        const float point = float(missing[k]);
        while (from >= 0 && entry(from, 0) > point) {
            for (int c = 0; c < myCols; c++)
                at(to, c) = at(from, c);
            from--;
            to--;
        }
        at(to, 0) = point;
        for (int c = 1; c < myCols; c++)
            at(to, c) = -1.0f;
    }
    myUsed = used;
}

void
GEO_CaptureData::addPairColumns()
{
    int cols = myCols + 2;
    std::vector<float> t(size_t(myRows) * size_t(cols), -1.0f);
    for (int r = 0; r < myRows; r++)
        for (int c = 0; c < myCols; c++)
            t[size_t(r) * size_t(cols) + size_t(c)] = at(r, c);
    myTable.swap(t);
    myCols = cols;
}

void
GEO_CaptureData::dropLastPair()
{
    int cols = myCols - 2;
    std::vector<float> t(size_t(myRows) * size_t(cols));
    for (int r = 0; r < myRows; r++)
        for (int c = 0; c < cols; c++)
            t[size_t(r) * size_t(cols) + size_t(c)] = at(r, c);
    myTable.swap(t);
    myCols = cols;
}

void
GEO_CaptureData::setWeight(int point, int region, float weight)
{
    int found, row;
    findPoint(point, found, row);
    if (!found) {
        int before = myUsed;
        insertPointRow(row, point);
        if (myUsed == before)
            return;
        for (int c = 1; c < myCols; c++)
            at(row, c) = -1.0f;
    }
    for (int c = 1; c + 1 < myCols; c += 2) {
        float r = at(row, c);
        if (r == -1.0f || r == float(region)) {
            at(row, c) = float(region);
            at(row, c + 1) = weight;
            return;
        }
    }
    addPairColumns();
    at(row, myCols - 2) = float(region);
    at(row, myCols - 1) = weight;
}

void
GEO_CaptureData::removeWeight(int point, int region)
{
    int found, row;
    findPoint(point, found, row);
    if (!found)
        return;
    if (region == -1) {
        for (int c = 1; c < myCols; c++)
            at(row, c) = -1.0f;
        return;
    }
    for (int c = 1; c + 1 < myCols; c += 2) {
        if (at(row, c) != float(region))
            continue;
        for (int k = c; k + 3 < myCols; k += 2) {
            at(row, k) = at(row, k + 2);
            at(row, k + 1) = at(row, k + 3);
        }
        at(row, myCols - 2) = -1.0f;
        at(row, myCols - 1) = -1.0f;
        if (c == myCols - 2 && myCols > 3) {
            int any = 0;
            for (int r = 0; r < myUsed && !any; r++)
                any = at(r, myCols - 2) != -1.0f;
            if (!any)
                dropLastPair();
        }
        return;
    }
}

int
GEO_CaptureData::numWeights(int point) const
{
    int found, row;
    findPoint(point, found, row);
    if (!found)
        return -1;
    int n = 0;
    for (int c = 1; c + 1 < myCols && entry(row, c) != -1.0f; c += 2)
        n++;
    return n;
}

int
GEO_CaptureData::getWeight(int point, int j, int &region, float &weight) const
{
    int found, row;
    findPoint(point, found, row);
    if (!found || j < 0 || 2 * j + 2 >= myCols) {
        region = -1;
        weight = -1.0f;
        return 0;
    }
    region = int(entry(row, 2 * j + 1));
    weight = entry(row, 2 * j + 2);
    return 1;
}

// -- Regions --------------------------------------------------------------------------

int
GEO_CaptureData::addRegion(int owner, const char *name, int id, const UT_Matrix4 &xform,
                           float p2, float p3, float p0, float p1)
{
    GEO_CaptureRegion r;
    r.owner = owner;
    r.name = name ? name : "";
    r.id = id;
    r.xform = xform;
    r.p0 = p0;
    r.p1 = p1;
    r.p2 = p2;
    r.p3 = p3;
    myRegions.push_back(r);
    return int(myRegions.size()) - 1;
}

int
GEO_CaptureData::insertRegion(unsigned index)
{
    if (index > myRegions.size() + 100000)
        return -1;
    if (index >= myRegions.size())
        myRegions.resize(size_t(index) + 1);
    else
        myRegions.insert(myRegions.begin() + index, GEO_CaptureRegion());
    return int(index);
}

int
GEO_CaptureData::findRegion(const char *name, int id) const
{
    std::string n = name ? name : "";
    for (size_t i = myRegions.size(); i-- > 0;)
        if (myRegions[i].name == n && myRegions[i].id == id)
            return int(i);
    return -1;
}

int
GEO_CaptureData::findRegionByOwner(int owner, int id) const
{
    for (size_t i = myRegions.size(); i-- > 0;)
        if (myRegions[i].owner == owner && myRegions[i].id == id)
            return int(i);
    return -1;
}

void
GEO_CaptureData::removeRegion(int index)
{
    if (index < 0 || size_t(index) >= myRegions.size())
        return;
    myRegions.erase(myRegions.begin() + index);
    for (int r = 0; r < myUsed; r++)
        removeWeight(int(entry(r, 0)), index);
    // The regions after the removed one move down a place, and so do the
    // pairs that name them: left as they were, each would name the region
    // after its own.
    for (int r = 0; r < myUsed; r++)
        for (int c = 1; c + 1 < myCols; c += 2)
            if (at(r, c) > float(index))
                at(r, c) -= 1.0f;
}

// -- Detail attributes ----------------------------------------------------------------

bool
GEOcaptureRegionFits(int64_t k, int64_t size)
{
    const int64_t bytes = int64_t(GEO_CAPTURE_REGION_FLOATS * sizeof(float));
    return k >= 0 && size >= 0 && k < size / bytes;
}

void
GEOgetCaptureRegionData(const float *d, int k, UT_Matrix4 &xform, float &p2, float &p3,
                        float &p1, float &p0)
{
    const float *f = d + size_t(GEO_CAPTURE_REGION_FLOATS) * size_t(k);
    for (int i = 0; i < 16; i++)
        xform(i / 4, i % 4) = f[i];
    p0 = f[16];
    p1 = f[17];
    p2 = f[18];
    p3 = f[19];
}

void
GEOgetCaptureWeight(const float *pCapt, int j, int &region, float &weight)
{
    region = int(pCapt[2 * j]);
    weight = pCapt[2 * j + 1];
}

int
GEO_CaptureData::saveRegions(GEO_Detail &gdp) const
{
    if (gdp.findCapturePathAttribute() >= 0) {
        gdp.destroyCaptureDataAttribute();
        gdp.destroyCapturePathAttribute();
    } else if (gdp.findCaptureDataAttribute() >= 0) {
        gdp.destroyCaptureDataAttribute();
    }
    gdp.addCapturePathAttribute();
    int data = gdp.addCaptureDataAttribute(int(myRegions.size()));
    GB_Attribute *path = gdp.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    if (!path)
        return 1;
    for (const GEO_CaptureRegion &r : myRegions) {
        std::string text = r.name.size() > 5 ? r.name.substr(5) : std::string();
        text += " " + std::to_string(r.id);
        int s = path->addIndexStringOrReport(text.c_str());
        if (s < 0) {
            // Going on would give the later regions' paths the slots of
            // the refused one, and the points' pairs would name the wrong
            // regions on reload: nothing of the regions is kept.
            gdp.destroyCaptureDataAttribute();
            gdp.destroyCapturePathAttribute();
            return 0;
        }
        if (data < 0 || size_t(s) >= myRegions.size() || !gdp.attribs().getData().data())
            continue;
        float *f = gdp.attribs().getData().floatAt(data) +
                   size_t(GEO_CAPTURE_REGION_FLOATS) * size_t(s);
        for (int i = 0; i < 16; i++)
            f[i] = r.xform(i / 4, i % 4);
        f[16] = r.p0;
        f[17] = r.p1;
        f[18] = r.p2;
        f[19] = r.p3;
    }
    return 1;
}

int
GEO_CaptureData::saveWeights(GEO_Detail &gdp) const
{
    gdp.destroyPointCaptureAttribute();
    int pairs = tablePairs();
    int off = gdp.addPointCaptureAttribute(pairs * 8);
    if (off < 0)
        return 1;
    for (int r = 0; r < myUsed; r++) {
        int n = int(entry(r, 0));
        if (n < 0 || unsigned(n) >= gdp.numPoints())
            continue;
        GB_AttributeData &v = gdp.point(unsigned(n))->getData();
        if (!v.data())
            continue;
        float *f = v.floatAt(off);
        for (int c = 1; c < myCols; c++)
            f[c - 1] = entry(r, c);
    }
    return 1;
}

int
GEO_CaptureData::save(GEO_Detail &gdp) const
{
    if (!saveRegions(gdp)) {
        // Pairs without their regions would name regions that are not
        // there: the points keep no capture either.
        gdp.destroyPointCaptureAttribute();
        return 0;
    }
    saveWeights(gdp);
    return 1;
}

int
GEO_CaptureData::loadRegions(const GEO_Detail &gdp)
{
    GB_Attribute *path = gdp.attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
    int size = 0;
    int data = gdp.attribs().getOffset("pCaptData", GB_ATTRIB_FLOAT, &size);
    if (!path || data < 0)
        return 0;
    int n = path->getIndexSize();
    if (!n)
        return 1;
    const GB_AttributeData &vals = gdp.attribs().getData();
    const size_t had = myRegions.size();
    for (int k = 0; k < n; k++) {
        const char *s = path->getIndexString(k);
        const char *blank = s ? std::strchr(s, ' ') : nullptr;
        // A path without its region id, or one with no data block, fails
        // the whole read: skipping it would renumber the regions after it,
        // and the points' pairs would name the wrong regions.
        if (!blank || !GEOcaptureRegionFits(k, size) || !vals.data()) {
            myRegions.resize(had);
            return 0;
        }
        std::string name(s, size_t(blank - s));
        int id = UTleadingInt(blank + 1);
        UT_Matrix4 m;
        float p0, p1, p2, p3;
        GEOgetCaptureRegionData(vals.floatAt(data), k, m, p2, p3, p1, p0);
        addRegion(-1, name.c_str(), id, m, p2, p3, p0, p1);
    }
    return 1;
}

int
GEO_CaptureData::loadWeights(const GEO_Detail &gdp, const GB_PointGroup *group)
{
    int size = 0;
    int off = gdp.pointAttribs().getOffset("pCapt", GB_ATTRIB_FLOAT, &size);
    if (off < 0)
        return 0;
    int pairs = size / 8;
    for (GEO_Point *p = gdp.points().head(group); p; p = gdp.points().next(p, group)) {
        const GB_AttributeData &v = p->getData();
        if (!v.data())
            continue;
        const float *f = v.floatAt(off);
        for (int j = 0; j < pairs; j++) {
            int region;
            float w;
            GEOgetCaptureWeight(f, j, region, w);
            if (region == -1)
                break;
            setWeight(p->getNum(), region, w);
        }
    }
    return 1;
}

int
GEO_CaptureData::load(const GEO_Detail &gdp, const GB_PointGroup *group)
{
    int n = 0;
    if (group)
        for (GEO_Point *p = gdp.points().head(group); p; p = gdp.points().next(p, group))
            n++;
    else
        n = int(gdp.numPoints());
    setSize(n, 0, 0);
    return loadRegions(gdp) && loadWeights(gdp, group) ? 1 : 0;
}

// -- Weight files ---------------------------------------------------------------------

int
GEOcaptureReadLine(std::istream &is, char *buf, int size)
{
    if (size < 2)
        return 0;
    int lines = 0;
    for (;;) {
        is.getline(buf, size);
        // A line longer than the buffer is an error, not two lines: read
        // as two, the tail of a long comment or name would be taken for a
        // record of its own.
        if (is.fail() || is.bad())
            return 0;
        lines++;
        if (buf[0] && buf[0] != '#')
            return lines;
        if (is.eof())
            return 0;
    }
}

namespace {

// A weight record read, kept until the reading ends or the kept records
// reach thePendingWeights (region -1: the point's row only).
struct PendingWeight {
    int point;
    int region;
    float weight;
};

// The records kept before they are applied (12 MB): a file of many records
// for the same few points holds no more than this however long it is, and
// a file listing its points from the last down moves its rows once per
// this many records at most (a batch's new rows go in in one pass).
const size_t thePendingWeights = size_t(1) << 20;

} // namespace

int
GEO_CaptureData::loadWeightFile(std::istream &is, int binary, int points)
{
    // The records are applied in the order of their points, those of one
    // point in the file's order: a row goes in at its sorted place, and a
    // file listing its points from the last down would move every row
    // before it at every record (work that grows with the square of the
    // records).
    std::vector<PendingWeight> pending;
    auto apply = [&]() {
        std::stable_sort(pending.begin(), pending.end(),
                         [](const PendingWeight &a, const PendingWeight &b) {
                             return a.point < b.point;
                         });
        // The batch's new rows go in together: one by one, each would move
        // the rows after it, and a batch below rows already read would
        // move them all at every record.
        std::vector<int> points;
        for (const PendingWeight &p : pending)
            if (points.empty() || points.back() != p.point)
                points.push_back(p.point);
        insertPointRows(points);
        for (const PendingWeight &p : pending) {
            if (p.region >= 0) {
                setWeight(p.point, p.region, p.weight);
                continue;
            }
            // An unknown region only makes the point's row.
            int found, row;
            findPoint(p.point, found, row);
            if (!found) {
                int before = myUsed;
                insertPointRow(row, p.point);
                if (myUsed != before)
                    for (int c = 1; c < myCols; c++)
                        at(row, c) = -1.0f;
            }
        }
        pending.clear();
    };
    if (binary) {
        int32_t header;
        if (!GBreadI32(is, header))
            return -1;
        for (;;) {
            uint32_t point, id;
            uint16_t len;
            float w;
            if (!GBreadU32(is, point) || !GBreadU16(is, len) || !GBcanHold(is, len, 1))
                break;
            std::string name(len, '\0');
            if (len && !GBreadBytes(is, &name[0], len))
                break;
            if (!GBreadU32(is, id) || !GBreadF32(is, w))
                break;
            if (point > uint32_t(theMaxRows))
                break;
            pending.push_back({int(point), findRegion(name.c_str(), int(id)), w});
            if (pending.size() >= thePendingWeights)
                apply();
        }
        apply();
        return 0;
    }
    // A region name can fill the whole line: its buffer is as long.
    std::vector<char> buf(8192), name(8192);
    int total = GEOcaptureReadLine(is, buf.data(), int(buf.size()));
    int header;
    if (!total || std::sscanf(buf.data(), "%d", &header) != 1)
        return -1;
    for (;;) {
        int n = GEOcaptureReadLine(is, buf.data(), int(buf.size()));
        if (!n) {
            // The end of the file, or a line longer than the limit.
            apply();
            return is.eof() ? total : -(total + 1);
        }
        total += n;
        unsigned point, id;
        float w;
        if (std::sscanf(buf.data(), "%u %8191s %u %f", &point, name.data(), &id, &w) != 4)
            break;
        int region = findRegion(name.data(), int(id));
        if (region < 0)
            break;
        // A point the geometry does not have changes nothing, however
        // large its number.
        if (points >= 0 && point >= unsigned(points))
            continue;
        if (point > unsigned(theMaxRows))
            break;
        pending.push_back({int(point), region, w});
        if (pending.size() >= thePendingWeights)
            apply();
    }
    // The records before the line that ends the reading stay.
    apply();
    return -total;
}

int
GEO_CaptureData::loadFile(const char *fileName, const VFS_Access &access, int points)
{
    std::unique_ptr<std::istream> f =
        vfsOpenRead(fileName, VFS_Purpose::USER_FILE, access);
    if (!f)
        return 0;
    return loadWeightFile(*f, 0, points);
}
