// Locks of surface operators and the data a project stores for them: the
// soft-lock record ("slock", "bslock"), the held geometry ("data",
// "bdata") and the flags ("sopflags", the "SOP_Node" packet). All of it
// comes from synths: every reader stays inside its entry and turns bad
// input into the node's errors.
#include <cstring>
#include <istream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gu/GU_Detail.h"
#include "io/UT_Packet.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_SoftLock.h"
#include "util/UT_ErrorManager.h"

namespace {

// The flags line: at most this many characters and words.
const size_t theSopFlagsLine = 1023;
const size_t theSopFlagsWords = 512;

// The entry's bytes, never more than size (-1: up to the end).
std::string sopEntryBody(std::istream &is, long long size)
{
    std::string body;
    if (size >= 0) {
        body.resize(size_t(size));
        is.read(&body[0], std::streamsize(size));
        body.resize(size_t(is.gcount()));
    } else {
        body.assign(std::istreambuf_iterator<char>(is),
                    std::istreambuf_iterator<char>());
    }
    return body;
}

short sopNodeClassId()
{
    static const short id = UTgetClassPacketID("SOP_Node");
    return id;
}

} // namespace

int SOP_Node::makeSoftLockData(OP_Context &ctx, int previousLock,
                               SOP_SoftLockData *backup)
{
    (void)previousLock;
    if (backup && mySoftLock)
        *backup = *mySoftLock;
    if (mySoftLock && mySoftLock->getBase()) {
        const GU_Detail *base = mySoftLock->refresh(*gdp);
        return base && base->numPoints() == gdp->numPoints();
    }
    // A fresh cook from the inputs into a detail of its own, beside the
    // geometry the node holds.
    GU_Detail *held = gdp;
    const unsigned heldBorrowed = mySopFlags & SOP_FLAG_BORROWED;
    gdp = new GU_Detail;
    mySopFlags &= ~SOP_FLAG_BORROWED;
    myDuplicateCookCount = -1;
    myDuplicateInput = -1;
    cookGeometry(ctx);
    myParser.destroyAllTempGroups();
    if (!mySoftLock)
        mySoftLock = std::make_unique<SOP_SoftLockData>();
    mySoftLock->compute(*gdp, *held);
    const int same = gdp->numPoints() == held->numPoints();
    if (!isBorrowed())
        delete gdp;
    gdp = held;
    mySopFlags = (mySopFlags & ~SOP_FLAG_BORROWED) | heldBorrowed;
    // The output holds the locked geometry, not a copy of the input: the
    // next cook copies the input again before the changes are replayed.
    myDuplicateCookCount = -1;
    return same;
}

int SOP_Node::setLock(int value, int data, int fallBackToHard, int spare)
{
    (void)spare;
    OP_Context ctx(evalTimeNow());
    const int previous = getLock();
    if (value == OP_SOFT_LOCK) {
        if (!makeSoftLockData(ctx, previous, nullptr)) {
            if (fallBackToHard) {
                OP_Network::setLock(OP_HARD_LOCK, data);
                mySoftLock.reset();
                UTaddWarning("SOP", SOP_WARN_SOFTLOCK_TO_HARD);
            } else {
                UTaddWarning("SOP", SOP_WARN_SOFTLOCK_COUNTS);
                OP_Network::setLock(OP_SOFT_LOCK, data);
            }
        } else {
            if (previous == OP_HARD_LOCK)
                opChanged(OP_PARM_CHANGED, 0);
            OP_Network::setLock(OP_SOFT_LOCK, data);
        }
    } else if (value == OP_HARD_LOCK || previous != OP_UNLOCKED) {
        OP_Network::setLock(value, data);
        if (previous == OP_SOFT_LOCK)
            mySoftLock.reset();
    } else {
        mySoftLock.reset();
        OP_Network::setLock(value, data);
    }
    // Warnings of the lock stay with the node.
    stealGlobalErrors();
    cacheOutput(ctx);
    return previous;
}

int SOP_Node::loadCookedData(std::istream &is, int binary, const char *name)
{
    (void)binary;
    if (isBorrowed())
        newOutputDetail();
    getMainCache().clear();
    const int result = gdp->load(is);
    if (result < 0) {
        UTaddCommonError(UT_ERR_CANT_READ_FILE, name && *name ? name : "GDP");
        stealGlobalErrors();
        return result;
    }
    if (getLock() == OP_SOFT_LOCK) {
        OP_Context ctx(evalTimeNow());
        if (!makeSoftLockData(ctx, OP_SOFT_LOCK, nullptr)) {
            setLockState(OP_HARD_LOCK, 1);
            mySoftLock.reset();
            UTaddWarning("SOP", SOP_WARN_SOFTLOCK_TO_HARD);
        }
        cacheOutput(ctx);
    } else {
        OP_Context ctx(0.0f);
        cacheOutput(ctx);
    }
    stealGlobalErrors();
    return result;
}

int SOP_Node::loadEntry(std::istream &is, int binary, const char *entry,
                        long long size, const char *member)
{
    const std::string e = entry ? entry : "";
    if (e == "slock" || e == "bslock") {
        if (!mySoftLock)
            mySoftLock = std::make_unique<SOP_SoftLockData>();
        mySoftLock->load(is, e == "bslock", size);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    if (e == "data" || e == "bdata") {
        // The geometry reader takes the rest of its stream: it gets a copy
        // no longer than the entry.
        std::istringstream in(sopEntryBody(is, size));
        loadCookedData(in, e == "bdata", member && *member ? member : entry);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    return OP_Network::loadEntry(is, binary, entry, size, member);
}

int SOP_Node::loadIntrinsicAscii(std::istream &is, const char *keyword,
                                 const char *member)
{
    if (!keyword || std::strcmp(keyword, "sopflags"))
        return OP_Network::loadIntrinsicAscii(is, keyword, member);
    // A borrowed output must stay marked as such, or the node would free
    // another node's detail: it is given up before the bits are cleared.
    if (isBorrowed())
        newOutputDetail();
    mySopFlags &= ~(SOP_FLAG_DISPLAY | SOP_FLAG_RENDER | SOP_FLAG_REDUPLICATE);
    std::string line;
    std::getline(is, line);
    if (!UTcheckInStream(is, "SOP Flag Read", 1))
        return 1;
    if (line.size() > theSopFlagsLine)
        line.resize(theSopFlagsLine);
    std::istringstream split(line);
    std::vector<std::string> words;
    std::string w;
    while (words.size() < theSopFlagsWords && split >> w)
        words.push_back(w);
    size_t i = 0;
    if (!words.empty() && words[0] == "=")
        i = 1;
    else
        UTaddWarning("SOP", SOP_ERR_FLAG_FORMAT);
    for (; i + 1 < words.size() && UTgetErrorSeverity() < UT_SEVERITY_ERROR;
         i += 2) {
        const std::string &flag = words[i];
        const std::string &value = words[i + 1];
        const bool on = value.size() > 1 && value[1] == 'n';
        unsigned bit = 0;
        if (flag == "display")
            bit = SOP_FLAG_DISPLAY;
        else if (flag == "render")
            bit = SOP_FLAG_RENDER;
        if (!bit)
            continue;
        if (on)
            mySopFlags |= bit;
        else
            mySopFlags &= ~bit;
    }
    return 1;
}

int SOP_Node::loadIntrinsicBinary(std::istream &is, short classId,
                                  short packetId, const char *member)
{
    if (classId != sopNodeClassId())
        return OP_Network::loadIntrinsicBinary(is, classId, packetId, member);
    if (packetId != 1)
        return 0;
    if (isBorrowed())
        newOutputDetail();
    mySopFlags &= ~(SOP_FLAG_DISPLAY | SOP_FLAG_RENDER | SOP_FLAG_REDUPLICATE);
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
        // Every record is checked as read: a packet that ends before its
        // 'E' record is a short read and says so.
        char record[2];
        is.read(record, 2);
        if (!UTcheckInStream(is, "SOP Flag Read", 0))
            break;
        if (record[0] == 'E')
            break;
        unsigned bit = record[0] == 'd'   ? SOP_FLAG_DISPLAY
                       : record[0] == 'r' ? SOP_FLAG_RENDER
                                          : 0;
        if (!bit)
            continue;
        if (record[1] == '1')
            mySopFlags |= bit;
        else
            mySopFlags &= ~bit;
    }
    return 1;
}
