/*
 * Keeps the point offsets that a soft-locked node adds to freshly cooked geometry. compute and
 * refresh derive them by subtracting a stored base detail from the locked one, load reads them
 * from a text or binary entry, and apply adds them to a detail. The records are two parallel
 * arrays, point numbers and offsets, which addRecord fills together and clearRecords empties
 * together. The point and primitive counts kept beside them let apply report whether the geometry
 * still has the size the offsets were made for.
 */
#include "sop/SOP_SoftLock.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <sstream>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// Applied to each of the four components separately, not to the length of the offset.
const float theSoftLockTolerance = 1e-5f;
// The longest line of a text record; the rest of a longer line is dropped.
const size_t theSoftLockMaxLine = 8191;
// One binary record: a point number and four floats.
const long long theSoftLockRecordBytes = 20;

const char *const theSoftLockLabel = "Softlock data load";

// The blank-, tab- or line-end-separated fields of a line.
std::vector<std::string> softLockFields(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        // strchr also finds the terminating zero of its string, so a zero byte in the line
        // separates fields as well.
        while (i < line.size() && std::strchr(" \t\r\n", line[i]))
            i++;
        size_t start = i;
        while (i < line.size() && !std::strchr(" \t\r\n", line[i]))
            i++;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool softLockInt(const std::string &s, int &v)
{
    // strtoll sets errno on overflow but does not clear it, so an old value would reject a good
    // number. The whole field has to be used: "12x" fails, and so does 2147483648, which is one
    // past the int range.
    errno = 0;
    char *end = nullptr;
    long long x = std::strtoll(s.c_str(), &end, 10);
    if (errno || !end || *end || end == s.c_str() || x < INT32_MIN ||
        x > INT32_MAX)
        return false;
    v = int(x);
    return true;
}

bool softLockFloat(const std::string &s, float &v)
{
    char *end = nullptr;
    double x = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan", which are refused here. The bound lies just below the
    // largest float, so the conversion that follows cannot overflow.
    if (!end || *end || end == s.c_str() || !std::isfinite(x) ||
        std::fabs(x) > 3.4e38)
        return false;
    v = float(x);
    return true;
}

// Splits the body into lines of at most theSoftLockMaxLine characters.
class SoftLockLines {
public:
    // Only a reference is kept, so the body has to outlive this reader.
    explicit SoftLockLines(const std::string &body) : myBody(body) {}
    bool next(std::string &line)
    {
        if (myPos >= myBody.size())
            return false;
        size_t end = myBody.find('\n', myPos);
        if (end == std::string::npos)
            end = myBody.size();
        line.assign(myBody, myPos, std::min(end - myPos, theSoftLockMaxLine));
        // Steps past the line end even if the line was cut short, so the dropped rest does not
        // show up as another line. After a last line without a line end the position is one beyond
        // the size, which the test above also catches.
        myPos = end + 1;
        return true;
    }

private:
    const std::string &myBody;
    size_t myPos = 0;
};

int32_t softLockInt32(const unsigned char *p)
{
    return int32_t(UTgetBigEndian32(p));
}

float softLockFloat32(const unsigned char *p)
{
    uint32_t bits = UTgetBigEndian32(p);
    float f;
    // Copying the bits gives the float with that pattern; a cast would convert the integer's value
    // instead.
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

SOP_SoftLockData::SOP_SoftLockData() = default;
SOP_SoftLockData::~SOP_SoftLockData() = default;

SOP_SoftLockData &SOP_SoftLockData::operator=(const SOP_SoftLockData &other)
{
    if (this == &other)
        return *this;
    myOffsets = other.myOffsets;
    myPoints = other.myPoints;
    myPointCount = other.myPointCount;
    myPrimitiveCount = other.myPrimitiveCount;
    // The base is copied in depth, so the two objects never share a detail. One that is already
    // allocated is reused.
    if (other.myBase) {
        if (!myBase)
            myBase = std::make_unique<GU_Detail>();
        myBase->copy(*other.myBase, 0);
    } else {
        myBase.reset();
    }
    return *this;
}

bool SOP_SoftLockData::isChange(const UT_Vector4 &o)
{
    for (int i = 0; i < 4; i++)
        if (!(o[i] > -theSoftLockTolerance && o[i] < theSoftLockTolerance))
            return true;
    return false;
}

void SOP_SoftLockData::clearRecords()
{
    // The base is left alone, since refresh clears the records and then measures against it.
    myOffsets.clear();
    myPoints.clear();
    myPointCount = 0;
    myPrimitiveCount = 0;
}

void SOP_SoftLockData::addRecord(int point, const UT_Vector4 &offset)
{
    if (!isChange(offset))
        return;
    myOffsets.push_back(offset);
    myPoints.push_back(point);
}

void SOP_SoftLockData::offsetsAgainstBase(const GU_Detail &locked)
{
    // Points beyond the shorter detail have no partner and get no record: a base of 8 and a locked
    // detail of 10 compare 8 points.
    myPointCount = int(std::min(myBase->numPoints(), locked.numPoints()));
    myPrimitiveCount = int(locked.numPrimitives());
    for (int i = 0; i < myPointCount; i++) {
        UT_Vector4 d = locked.point(unsigned(i))->getPos();
        d -= myBase->point(unsigned(i))->getPos();
        addRecord(i, d);
    }
}

void SOP_SoftLockData::compute(const GU_Detail &fresh, const GU_Detail &locked)
{
    clearRecords();
    if (!myBase)
        myBase = std::make_unique<GU_Detail>();
    // The base has to be in place first, because offsetsAgainstBase reads it without a check.
    myBase->copy(fresh, 0);
    offsetsAgainstBase(locked);
}

GU_Detail *SOP_SoftLockData::refresh(const GU_Detail &detail)
{
    // Without a base the existing records stay as they are. The pointer returned below still
    // belongs to this object and ends with the next apply or load.
    if (!myBase)
        return nullptr;
    clearRecords();
    offsetsAgainstBase(detail);
    return myBase.get();
}

int SOP_SoftLockData::apply(GU_Detail &detail)
{
    const unsigned n = detail.numPoints();
    for (size_t i = myOffsets.size(); i-- > 0;) {
        const int number = myPoints[i];
        // Numbers outside the detail are passed over, so geometry that has lost points still takes
        // the remaining offsets. A point recorded twice receives both.
        if (number < 0 || unsigned(number) >= n)
            continue;
        GEO_Point *pt = detail.point(unsigned(number));
        UT_Vector4 p = pt->getPos();
        p += myOffsets[i];
        pt->setPos(p);
    }
    // The offsets stay, but refresh returns null from here until compute makes a new base.
    myBase.reset();
    return int(n) == myPointCount &&
           int(detail.numPrimitives()) == myPrimitiveCount;
}

int SOP_SoftLockData::load(std::istream &is, int binary, long long length)
{
    if (!UTcheckInStream(is, theSoftLockLabel, 0))
        return SOP_SOFTLOCK_FAILED;
    // Old records go only once the stream has passed its check; a bad stream leaves them
    // untouched.
    clearRecords();
    myBase.reset();
    // The entry's bytes, never more than it holds.
    std::string body;
    if (length >= 0) {
        body.resize(size_t(length));
        is.read(&body[0], std::streamsize(length));
        // Cuts the body to the bytes really read, so the parsers see a short entry as short. A
        // negative length reads to the end of the stream instead.
        body.resize(size_t(is.gcount()));
    } else {
        body.assign(std::istreambuf_iterator<char>(is),
                    std::istreambuf_iterator<char>());
    }
    return binary ? loadBinary(body) : loadText(body);
}

int SOP_SoftLockData::loadText(const std::string &body)
{
    SoftLockLines lines(body);
    std::string line;
    int format = 0, points = 0, prims = 0;
    // A skipped line, the format number, a skipped line, the counts.
    if (!lines.next(line) || !lines.next(line)) {
        UTaddCommonError(UT_ERR_END_OF_STREAM, theSoftLockLabel);
        return SOP_SOFTLOCK_FAILED;
    }
    std::vector<std::string> f = softLockFields(line);
    if (f.size() != 1 || !softLockInt(f[0], format)) {
        UTaddCommonError(UT_ERR_LOAD_FAILED, theSoftLockLabel);
        return SOP_SOFTLOCK_FAILED;
    }
    if (!lines.next(line) || !lines.next(line)) {
        UTaddCommonError(UT_ERR_END_OF_STREAM, theSoftLockLabel);
        return SOP_SOFTLOCK_FAILED;
    }
    f = softLockFields(line);
    if (f.size() != 2 || !softLockInt(f[0], points) || !softLockInt(f[1], prims)) {
        UTaddCommonError(UT_ERR_LOAD_FAILED, theSoftLockLabel);
        return SOP_SOFTLOCK_FAILED;
    }
    myPointCount = points;
    myPrimitiveCount = prims;
    // Offset lines: lines of another shape, or with numbers that do not
    // read, are passed over.
    while (lines.next(line)) {
        f = softLockFields(line);
        int number;
        UT_Vector4 o;
        // A line "12 0 0.5 0 0" moves point 12 by 0.5 in y; one with only four fields is skipped.
        if (f.size() != 5 || !softLockInt(f[0], number) || number < 0 ||
            !softLockFloat(f[1], o.x()) || !softLockFloat(f[2], o.y()) ||
            !softLockFloat(f[3], o.z()) || !softLockFloat(f[4], o.w()))
            continue;
        addRecord(number, o);
    }
    return SOP_SOFTLOCK_LOADED;
}

int SOP_SoftLockData::loadBinary(const std::string &body)
{
    const unsigned char *p =
        reinterpret_cast<const unsigned char *>(body.data());
    const long long size = (long long)body.size();
    // The header takes 16 bytes: four that are not examined, then the point, primitive and record
    // counts, big-endian.
    if (size < 16) {
        UTaddCommonError(UT_ERR_END_OF_STREAM, theSoftLockLabel);
        return SOP_SOFTLOCK_FAILED;
    }
    myPointCount = softLockInt32(p + 4);
    myPrimitiveCount = softLockInt32(p + 8);
    const long long n = softLockInt32(p + 12);
    // Tested before the records are sized, as a negative count would turn into a huge size_t in
    // the reserve calls.
    if (n < 0) {
        UTaddCommonError(UT_ERR_LOAD_FAILED, theSoftLockLabel);
        myPointCount = myPrimitiveCount = 0;
        return SOP_SOFTLOCK_FAILED;
    }
    // An entry that ends before its last record keeps the records it holds
    // and reports the short read.
    const long long held = std::min(n, (size - 16) / theSoftLockRecordBytes);
    // With 10 records announced in a body of 100 bytes, (100 - 16) / 20 gives 4 held; the last 4
    // bytes are ignored.
    myOffsets.reserve(size_t(held));
    myPoints.reserve(size_t(held));
    for (long long i = 0; i < held; i++) {
        const unsigned char *r = p + 16 + i * theSoftLockRecordBytes;
        const int number = softLockInt32(r);
        UT_Vector4 o(softLockFloat32(r + 4), softLockFloat32(r + 8),
                     softLockFloat32(r + 12), softLockFloat32(r + 16));
        // The finite test is needed here because isChange would let not-a-number through as a
        // change.
        if (number < 0 || !std::isfinite(o.x()) || !std::isfinite(o.y()) ||
            !std::isfinite(o.z()) || !std::isfinite(o.w()))
            continue;
        addRecord(number, o);
    }
    if (held < n) {
        UTaddCommonError(UT_ERR_END_OF_STREAM, theSoftLockLabel);
        return SOP_SOFTLOCK_FAILED;
    }
    return SOP_SOFTLOCK_LOADED;
}
