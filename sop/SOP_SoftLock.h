// The modelling changes of a soft-locked surface operator: per changed
// point, the offset between the geometry the node holds and what its
// inputs give, replayed on every later cook. Records come from projects
// ("slock" as text, "bslock" as binary), so their readers take nothing on
// trust: counts are checked against the bytes the entry has left, lines
// are bounded, and a bad record is skipped.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "math/UT_Vector4.h"

class GU_Detail;

// "SOP" messages of locks and stored flags.
enum SOP_LockMessage {
    SOP_ERR_FLAG_FORMAT = 14,       // Bad sop flag format. usage: ...
    SOP_WARN_SOFTLOCK_COUNTS = 57,  // number of points or primitives has changed ...
    SOP_WARN_SOFTLOCK_TO_HARD = 58  // Could not softlock SOP ...; changing to hard lock.
};
static_assert(SOP_WARN_SOFTLOCK_COUNTS == 57 && SOP_WARN_SOFTLOCK_TO_HARD == 58,
              "lock messages keep the lines of the message file");

// Results of SOP_SoftLockData::load.
enum SOP_SoftLockLoad {
    SOP_SOFTLOCK_LOADED = 0,
    SOP_SOFTLOCK_FAILED = 3
};
static_assert(SOP_SOFTLOCK_LOADED == 0 && SOP_SOFTLOCK_FAILED == 3,
              "a failed record read is an error severity");

class SOP_SoftLockData {
public:
    SOP_SoftLockData();
    ~SOP_SoftLockData();
    // Copies the offsets and counts; the base detail too when other
    // holds one.
    SOP_SoftLockData &operator=(const SOP_SoftLockData &other);
    SOP_SoftLockData(const SOP_SoftLockData &) = delete;

    // Offsets of locked against a copy of fresh, which the record keeps
    // as its base until the next apply.
    void compute(const GU_Detail &fresh, const GU_Detail &locked);
    // The offsets again, of detail against the held base; the base, or
    // null when none is held (nothing changes then).
    GU_Detail *refresh(const GU_Detail &detail);
    // Adds the offsets to detail's points (numbers past its end are
    // skipped) and lets the base go. 1 when detail's point and primitive
    // counts are those stored, else 0.
    int apply(GU_Detail &detail);
    // Reads an "slock" (text) or "bslock" (binary) entry of length bytes
    // (-1: up to the end of the stream). SOP_SOFTLOCK_FAILED on a stream
    // error or a header line of the wrong shape.
    int load(std::istream &is, int binary, long long length);

    const GU_Detail *getBase() const { return myBase.get(); }
    int getPointCount() const { return myPointCount; }
    int getPrimitiveCount() const { return myPrimitiveCount; }
    const std::vector<UT_Vector4> &getOffsets() const { return myOffsets; }
    const std::vector<int> &getPointNumbers() const { return myPoints; }

    // Whether an offset is kept: a component outside (-1e-5, 1e-5).
    static bool isChange(const UT_Vector4 &offset);

private:
    void clearRecords();
    void addRecord(int point, const UT_Vector4 &offset);
    void offsetsAgainstBase(const GU_Detail &locked);
    int loadText(const std::string &body);
    int loadBinary(const std::string &body);

    std::unique_ptr<GU_Detail> myBase;
    std::vector<UT_Vector4> myOffsets;
    std::vector<int> myPoints;
    int myPointCount = 0;
    int myPrimitiveCount = 0;
};
