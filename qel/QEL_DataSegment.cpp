/*
 * Holds a program's symbols as parallel arrays indexed by symbol number, and lends the numeric
 * ones their run buffers from two pools, varying and uniform, kept in the shared state. Symbols
 * are added, given their storage and bound to argument words first; beginRun then takes or reuses
 * buffers and endRun gives up the right to them, with nested runs stacked in between. The pools
 * and the segments work in both directions: a segment takes buffers, and a pool at its limit may
 * ask an idle segment to hand one back, which marks the segment so that its next run takes buffers
 * anew. The declaration lists turn matching parameters into globals and tell whether compiled code
 * was made for the same set of them.
 */
#include "qel/QEL_DataSegment.h"

#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_State.h"
#include "util/UT_NumberString.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "util/UT_KeyedHash.h"

namespace {

// Fixes the element sizes and the first varying size once, at the first need. Every later pool
// buffer is sized from these, so a buffer on a free list fits any later request for its type.
void ensureSizes()
{
    QEL_State &st = QELstate();
    if (st.sizesSet)
        return;
    st.sizesSet = true;
    for (int t = 0; t < QEL_NUM_TYPES; t++)
        st.elementSize[t] = QELtypeSize(t);
    st.firstVaryingSize = st.varyingSize;
}

// Room for three elements in a uniform buffer, and for three times the first varying size in a
// varying one. With a first size of 256 and a 4-byte type that is 12 and 3072 bytes. The current
// varying size plays no part, as it may change while buffers are in use.
size_t poolBytes(bool varying, int type)
{
    ensureSizes();
    QEL_State &st = QELstate();
    size_t elem = (size_t)st.elementSize[type];
    return varying ? elem * (size_t)st.firstVaryingSize * 3 : elem * 3;
}

// The header lies directly before the data, so this holds only for pointers that came from dataOf.
// A value made by QELallocValue has no header and must not get here.
QEL_PoolBuffer *headerOf(void *data)
{
    return reinterpret_cast<QEL_PoolBuffer *>(static_cast<char *>(data) -
                                              sizeof(QEL_PoolBuffer));
}

void *dataOf(QEL_PoolBuffer *b) { return reinterpret_cast<char *>(b) + sizeof(QEL_PoolBuffer); }

// The ring is circular, so a buffer that is its own neighbour is the last one and leaves the ring
// empty. If the front buffer goes, the next newest becomes the front.
void ringUnlink(QEL_Pool &pool, int type, QEL_PoolBuffer *b)
{
    if (b->next == b) {
        pool.ring[type] = nullptr;
    } else {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        if (pool.ring[type] == b)
            pool.ring[type] = b->next;
    }
    b->next = b->prev = nullptr;
}

// The newest buffer becomes the front, which leaves the oldest at front->prev. poolTake relies on
// that order to find the buffer to reclaim.
void ringPushFront(QEL_Pool &pool, int type, QEL_PoolBuffer *b)
{
    QEL_PoolBuffer *front = pool.ring[type];
    if (!front) {
        b->next = b->prev = b;
    } else {
        b->next = front;
        b->prev = front->prev;
        front->prev->next = b;
        front->prev = b;
    }
    pool.ring[type] = b;
}

// Looks for a buffer in three places: the free list, then the oldest one handed out if the pool is
// at its limit, then fresh memory. The result is zeroed in all three cases, and owner and tag are
// recorded so that the pool can later ask for it back.
void *poolTake(bool varying, int type, QEL_DataSegment *owner, int tag)
{
    QEL_State &st = QELstate();
    QEL_Pool &pool = varying ? st.varyingPool : st.uniformPool;
    size_t bytes = poolBytes(varying, type);
    QEL_PoolBuffer *b = pool.free[type];
    if (b) {
        pool.free[type] = b->next;
        b->next = nullptr;
    } else {
        // The limit is soft. Only the oldest buffer is asked for, and if it has no owner or its
        // owner refuses, a new one is allocated and the count passes the limit. A reclaimed buffer
        // leaves the count as it was, since it only changes hands.
        if (pool.count[type] >= st.bufferLimit && pool.ring[type]) {
            // Offer the oldest handed-out buffer back through its owner.
            QEL_PoolBuffer *oldest = pool.ring[type]->prev;
            if (oldest->owner && oldest->owner->releaseBuffer(oldest->tag, dataOf(oldest))) {
                ringUnlink(pool, type, oldest);
                b = oldest;
            }
        }
        if (!b) {
            // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding:
            // 3100 bytes become 3104.
            void *mem = aligned_alloc(16, (sizeof(QEL_PoolBuffer) + bytes + 15) / 16 * 16);
            if (!mem)
                abort();
            b = new (mem) QEL_PoolBuffer;
            ++pool.count[type];
        }
    }
    // Clears what an earlier user left, over the whole capacity and not just the current varying
    // size.
    memset(dataOf(b), 0, bytes);
    ringPushFront(pool, type, b);
    b->owner = owner;
    b->tag = tag;
    return dataOf(b);
}

// varying and type must be those the buffer was taken with, because they choose the ring it is
// unlinked from and the free list it joins. Strings never come from a pool and go back to the
// string table calls instead. Null is ignored.
void poolGive(bool varying, void *data, int type)
{
    if (!data)
        return;
    if (type == QEL_TYPE_STRING) {
        QELstringFree(static_cast<const char *>(data));
        return;
    }
    QEL_State &st = QELstate();
    QEL_Pool &pool = varying ? st.varyingPool : st.uniformPool;
    QEL_PoolBuffer *b = headerOf(data);
    ringUnlink(pool, type, b);
    // A buffer on the free list has no owner, and its next pointer now links the list instead of
    // the ring. It still counts towards the pool's count.
    b->owner = nullptr;
    b->next = pool.free[type];
    pool.free[type] = b;
}

// Makes a value the caller owns. A string ignores count, as it is one text whatever the element
// count; for other types src must hold count elements, and a null src gives zeros.
void *copyValue(const void *src, int type, int count)
{
    if (type == QEL_TYPE_STRING)
        return const_cast<char *>(QELstringAdd(static_cast<const char *>(src)));
    void *v = QELallocValue(type, count);
    if (src)
        memcpy(v, src, (size_t)QELtypeSize(type) * count);
    return v;
}

bool holdsOwnValue(int storage)
{
    return storage == QEL_STORE_PARM || storage == QEL_STORE_CONST;
}

} // namespace

// Lowers the count for each buffer freed, so that the limit applies to the buffers that still
// exist.
void QELfreePools()
{
    QEL_State &st = QELstate();
    for (QEL_Pool *pool : {&st.varyingPool, &st.uniformPool}) {
        for (int t = 0; t < QEL_NUM_TYPES; t++) {
            // Handed-out buffers stay with their owners; only free ones go.
            while (QEL_PoolBuffer *b = pool->free[t]) {
                pool->free[t] = b->next;
                --pool->count[t];
                free(b);
            }
        }
    }
}

// The first call fixes the capacity; later ones may move only within it. After a first size of
// 256, 64 is accepted and so is 256 again, but 512 is refused with a warning and the current size
// stays.
bool QELsetVaryingSize(int n)
{
    QEL_State &st = QELstate();
    if (n < 1)
        return false;
    if (!st.sizesSet) {
        st.varyingSize = n;
        ensureSizes();
        return true;
    }
    if (n > st.firstVaryingSize) {
        QELwarning(QEL_ERR_ARGUMENTS, "QEL: varying size %s exceeds the first size",
                   std::to_string(n).c_str());
        return false;
    }
    st.varyingSize = n;
    return true;
}

int QELgetVaryingSize() { return QELstate().varyingSize; }

// Elements in a varying buffer, not bytes: 768 for a first size of 256. Asking for it fixes the
// first size if nothing has done so yet.
int QELvaryingCapacity()
{
    ensureSizes();
    return QELstate().firstVaryingSize * 3;
}

void QELsetBufferLimit(int n) { QELstate().bufferLimit = n < 1 ? 1 : n; }

// Zeroed memory outside the pools, to be released with free. A count below 1 is taken as 1, and
// running out of memory ends the process, so callers need no null check.
void *QELallocValue(int type, int count)
{
    size_t bytes = (size_t)QELtypeSize(type) * (size_t)(count < 1 ? 1 : count);
    void *v = calloc(1, bytes);
    if (!v)
        abort();
    return v;
}

void *QELallocVaryingBuffer(int index, QEL_DataSegment *owner, int type)
{
    return poolTake(true, type, owner, index);
}

void *QELallocUniformBuffer(int index, QEL_DataSegment *owner, int type)
{
    return poolTake(false, type, owner, index);
}

void QELfreeVaryingBuffer(void *buffer, int type) { poolGive(true, buffer, type); }
void QELfreeUniformBuffer(void *buffer, int type) { poolGive(false, buffer, type); }

int QELpoolCount(bool varying, int type)
{
    QEL_State &st = QELstate();
    return (varying ? st.varyingPool : st.uniformPool).count[type];
}

//
// QEL_DataSegment
//

QEL_DataSegment::QEL_DataSegment(const QEL_DataSegment *src)
{
    // The copy shares names, interface records and the name index with its source, and borrows the
    // parameter and constant values. It starts without fillers, because those are freed by the
    // segment that made them.
    if (!src)
        return;
    myValues = src->myValues;
    myStorages = src->myStorages;
    myTypes = src->myTypes;
    myNames = src->myNames;
    myRecords = src->myRecords;
    myMarks = src->myMarks;
    myIndex = src->myIndex;
    myFillers.assign(myValues.size(), nullptr);
    for (size_t i = 0; i < myValues.size(); i++) {
        // Per-run values stay with the source; this copy takes its own.
        int s = myStorages[i];
        // Run buffers and globals must not be shared, or two segments would give back the same
        // buffer. Whatever is still set after this is marked as borrowed, so that clear leaves it
        // to the source, which therefore has to outlive the borrowing.
        if (s == QEL_STORE_UNIFORM || s == QEL_STORE_VARIABLE || s >= QEL_STORE_GUNIFORM)
            myValues[i] = nullptr;
        if (myValues[i])
            myMarks[i] |= QEL_MARK_BORROWED;
        else
            myMarks[i] &= ~QEL_MARK_BORROWED;
    }
    myInherited = src->entries();
}

QEL_DataSegment::~QEL_DataSegment() { clear(); }

// The storage tells where a value came from and so how it is released: run symbols go to a pool,
// those below them to free, strings to the string calls. Values of storages from
// QEL_STORE_GUNIFORM up are left alone here, as they belong to whoever bound them or to the
// filler. varyingRun names the pool a variable symbol's buffer was taken from.
void QEL_DataSegment::freeValue(int i, void *v, bool varyingRun)
{
    if (!v)
        return;
    int s = myStorages[i];
    if (myTypes[i] == QEL_TYPE_STRING) {
        if (s < QEL_STORE_GUNIFORM)
            QELstringFree(static_cast<const char *>(v));
    } else if (s == QEL_STORE_VARIABLE) {
        poolGive(varyingRun, v, myTypes[i]);
    } else if (s == QEL_STORE_UNIFORM) {
        poolGive(false, v, myTypes[i]);
    } else if (s < QEL_STORE_UNIFORM) {
        free(v);
    }
}

void QEL_DataSegment::clear()
{
    // Unwinds the nested runs first, so that myValues is again the outermost set before it is
    // freed.
    while (!mySaved.empty())
        endRun(true);
    freeOutputs();
    for (int i = 0; i < entries(); i++) {
        if (!(myMarks[i] & QEL_MARK_BORROWED))
            freeValue(i, myValues[i], true);
        // A global's value may be this same filler. freeValue does not touch global values, so the
        // filler is freed once, here.
        if (myFillers[i]) {
            if (myTypes[i] == QEL_TYPE_STRING)
                QELstringFree(static_cast<const char *>(myFillers[i]));
            else
                free(myFillers[i]);
        }
    }
    myValues.clear();
    myStorages.clear();
    myTypes.clear();
    myNames.clear();
    myRecords.clear();
    myMarks.clear();
    myFillers.clear();
    myIndex.reset();
    myInherited = 0;
    myState = RELEASED;
}

// Adds one entry to every parallel array, which must stay equally long because all of them are
// read with the same index. It takes over value as it stands.
int QEL_DataSegment::appendSymbol(const char *name, int type, int storage, void *value,
                                  unsigned marks)
{
    myValues.push_back(value);
    myStorages.push_back(storage);
    myTypes.push_back(type);
    myNames.push_back(std::make_shared<std::string>(name ? name : ""));
    myRecords.push_back(nullptr);
    myMarks.push_back((uint8_t)marks);
    myFillers.push_back(nullptr);
    // The index may still be shared with the segment this one was copied from. It is cloned before
    // the first change, so that a symbol added here does not show up there with a number the other
    // segment lacks.
    if (!myIndex)
        myIndex = std::make_shared<std::unordered_map<std::string, int, UT_KeyedStringHasher>>();
    else if (myIndex.use_count() > 1)
        myIndex = std::make_shared<std::unordered_map<std::string, int, UT_KeyedStringHasher>>(*myIndex);
    (*myIndex)[*myNames.back()] = entries() - 1;
    // The new symbol has no buffer yet; the flag makes the next beginRun take one.
    if (storage == QEL_STORE_UNIFORM || storage == QEL_STORE_VARIABLE)
        myState |= RELEASED;
    return entries() - 1;
}

// A name already present gives back its old index and changes nothing, even if type, storage or
// default differ. A type out of range is stored as type 0.
int QEL_DataSegment::addSymbol(const char *name, int type, int storage, const void *def,
                               bool exportFlag)
{
    int existing = findSymbol(name);
    if (existing >= 0)
        return existing;
    if (type < 0 || type >= QEL_NUM_TYPES)
        type = 0;
    void *value = nullptr;
    unsigned marks = 0;
    if (holdsOwnValue(storage)) {
        if (type == QEL_TYPE_STRING)
            value = const_cast<char *>(QELstringAdd(static_cast<const char *>(def)));
        else {
            // Parameters and constants hold three elements, each set to the default. For a 12-byte
            // type the copies lie at offsets 0, 12 and 24. Without a default all three stay zero.
            value = QELallocValue(type, 3);
            if (def)
                for (int k = 0; k < 3; k++)
                    memcpy(static_cast<char *>(value) + k * QELtypeSize(type), def,
                           QELtypeSize(type));
        }
        if (storage == QEL_STORE_PARM)
            marks |= QEL_MARK_PARM;
    } else if (storage == QEL_STORE_LOCAL) {
        marks |= QEL_MARK_LOCAL;
    }
    if (exportFlag)
        marks |= QEL_MARK_EXPORT;
    return appendSymbol(name, type, storage, value, marks);
}

int QEL_DataSegment::findSymbol(const char *name) const
{
    if (!name || !myIndex)
        return -1;
    auto it = myIndex->find(name);
    return it == myIndex->end() ? -1 : it->second;
}

// Records are shared by pointer between a segment and its copies, so a change to one that existed
// at the copying is seen in both. One created afterwards belongs to this segment alone. Without
// create the result is null where there is none.
QEL_InterfaceRecord *QEL_DataSegment::getInterfaceRecord(int index, bool create)
{
    if (index < 0 || index >= entries())
        return nullptr;
    if (!myRecords[index] && create)
        myRecords[index] = std::make_shared<QEL_InterfaceRecord>();
    return myRecords[index].get();
}

// Moves a symbol to another storage and brings its value in line. The marks stay, except the
// borrowed one, so a parameter turned into a global is still known as a parameter to bindArgs.
void QEL_DataSegment::setStorage(int i, int storage)
{
    if (i < 0 || i >= entries() || myStorages[i] == storage)
        return;
    void *&v = myValues[i];
    if (holdsOwnValue(storage)) {
        if (!v) {
            // Parameters and constants may not be without a value, and may not keep a borrowed
            // one, since it could be written through to the source segment.
            v = myTypes[i] == QEL_TYPE_STRING ? const_cast<char *>(QELstringAdd(""))
                                              : QELallocValue(myTypes[i], 3);
        } else if (myMarks[i] & QEL_MARK_BORROWED) {
            v = copyValue(v, myTypes[i], 3);
            myMarks[i] &= ~QEL_MARK_BORROWED;
        }
    } else if (v) {
        // A borrowed value is only forgotten, as the source still uses it; an owned one is freed.
        // This must happen before the new storage is stored, because freeValue goes by the old
        // one.
        if (myMarks[i] & QEL_MARK_BORROWED)
            myMarks[i] &= ~QEL_MARK_BORROWED;
        else
            freeValue(i, v, true);
        v = nullptr;
    }
    if (storage == QEL_STORE_UNIFORM || storage == QEL_STORE_VARIABLE)
        myState |= RELEASED;
    myStorages[i] = storage;
}

void QEL_DataSegment::clearMarks(unsigned bits)
{
    for (uint8_t &m : myMarks)
        m &= (uint8_t)~bits;
}

// Fills in values for the run symbols only. With fresh set, a string starts as a copy of the text
// already in values; otherwise it starts from null. Numeric symbols start at zero in both cases,
// and in a run that is not varying even variable symbols get the small uniform buffers.
void QEL_DataSegment::takeRunBuffers(std::vector<void *> &values, bool varying, bool fresh)
{
    for (int i = 0; i < entries(); i++) {
        int s = myStorages[i];
        if (s != QEL_STORE_UNIFORM && s != QEL_STORE_VARIABLE)
            continue;
        if (myTypes[i] == QEL_TYPE_STRING) {
            const char *cur = fresh ? static_cast<const char *>(values[i]) : nullptr;
            values[i] = const_cast<char *>(QELstringAdd(cur));
        } else if (s == QEL_STORE_VARIABLE && varying) {
            values[i] = poolTake(true, myTypes[i], this, i);
        } else {
            values[i] = poolTake(false, myTypes[i], this, i);
        }
    }
}

void QEL_DataSegment::fillUnboundGlobals()
{
    // Globals the family leaves unbound read zeros: no op sees a null value.
    for (int i = 0; i < entries(); i++) {
        int s = myStorages[i];
        if (s != QEL_STORE_GUNIFORM && s != QEL_STORE_GVARIABLE)
            continue;
        // A value other than the filler was bound from outside and is kept. The filler itself is
        // looked at again, since the last run may have written to it.
        if (myValues[i] && myValues[i] != myFillers[i])
            continue;
        if (!myFillers[i]) {
            if (myTypes[i] == QEL_TYPE_STRING)
                myFillers[i] = const_cast<char *>(QELstringAdd(""));
            else
                myFillers[i] = QELallocValue(myTypes[i], QELvaryingCapacity());
        } else if (myTypes[i] != QEL_TYPE_STRING && (myMarks[i] & QEL_MARK_WRITTEN)) {
            // Only a global the program writes can have left values in its
            // filler; the others still hold the zeros they were made with.
            memset(myFillers[i], 0, (size_t)QELtypeSize(myTypes[i]) * QELvaryingCapacity());
        }
        myValues[i] = myFillers[i];
    }
}

// An outermost run keeps the buffers of the run before, contents included, unless the segment is
// marked RELEASED. A nested run gets its own set, while the outer one is saved and comes back in
// endRun.
void QEL_DataSegment::beginRun(bool varying)
{
    if (myState & RUNNING) {
        mySaved.push_back(myValues);
        // The new buffers go into a copy, so the saved outer pointers stay intact. Parameters,
        // constants and globals keep the same pointers at both levels.
        std::vector<void *> fresh = myValues;
        takeRunBuffers(fresh, varying, true);
        myValues = fresh;
        myState &= ~RELEASED;
        return;
    }
    // Running from here on, so that a pool at its limit never takes back a
    // buffer this run has just taken for another of its symbols.
    myState |= RUNNING;
    // One reclaimed buffer is enough to give back and retake them all. The outermost run takes
    // variable symbols from the varying pool whatever its argument says, which is why they are
    // also freed as varying.
    if (myState & RELEASED) {
        for (int i = 0; i < entries(); i++) {
            int s = myStorages[i];
            if ((s == QEL_STORE_UNIFORM || s == QEL_STORE_VARIABLE) && myValues[i]) {
                freeValue(i, myValues[i], true);
                myValues[i] = nullptr;
            }
        }
        takeRunBuffers(myValues, true, false);
        myState &= ~RELEASED;
    }
    fillUnboundGlobals();
    myState |= RUNNING;
}

// Ends the innermost run. varying must repeat what beginRun was given, as it picks the pool the
// variable buffers return to. The outermost run keeps its buffers for the next one, and from then
// on the pool may reclaim them.
void QEL_DataSegment::endRun(bool varying)
{
    if (mySaved.empty()) {
        myState &= ~RUNNING;
        return;
    }
    for (int i = 0; i < entries(); i++) {
        int s = myStorages[i];
        if (s == QEL_STORE_UNIFORM || s == QEL_STORE_VARIABLE)
            freeValue(i, myValues[i], varying);
    }
    myValues = mySaved.back();
    mySaved.pop_back();
}

// Adds up the numeric storage a run needs, leaving out strings, parameters and constants. With a
// capacity of 768 and 4-byte types, a uniform symbol counts 12 bytes and a variable one 3072. A
// uniform global counts at full capacity too, because its filler is that large.
std::size_t QEL_DataSegment::runBytes() const
{
    const std::size_t capacity = (std::size_t)QELvaryingCapacity();
    std::size_t bytes = 0;
    for (int i = 0; i < entries(); i++) {
        if (myTypes[i] == QEL_TYPE_STRING)
            continue;
        const std::size_t elem = (std::size_t)QELtypeSize(myTypes[i]);
        switch (myStorages[i]) {
        case QEL_STORE_UNIFORM:
        case QEL_STORE_EUNIFORM: bytes += 3 * elem; break;
        case QEL_STORE_VARIABLE:
        case QEL_STORE_EVARIABLE:
        case QEL_STORE_GUNIFORM:
        case QEL_STORE_GVARIABLE: bytes += capacity * elem; break;
        default: break;
        }
    }
    return bytes;
}

// Outputs are taken with no owner, so the pool can never reclaim them and their values last beyond
// the run until freeOutputs. Outputs that already have a value are skipped, which makes a second
// call harmless.
void QEL_DataSegment::allocOutputs()
{
    for (int i = 0; i < entries(); i++) {
        int s = myStorages[i];
        if ((s != QEL_STORE_EUNIFORM && s != QEL_STORE_EVARIABLE) || myValues[i])
            continue;
        if (myTypes[i] == QEL_TYPE_STRING)
            myValues[i] = const_cast<char *>(QELstringAdd(""));
        else
            myValues[i] = poolTake(s == QEL_STORE_EVARIABLE, myTypes[i], nullptr, i);
    }
}

void QEL_DataSegment::freeOutputs()
{
    for (int i = 0; i < entries(); i++) {
        int s = myStorages[i];
        if ((s != QEL_STORE_EUNIFORM && s != QEL_STORE_EVARIABLE) || !myValues[i])
            continue;
        poolGive(s == QEL_STORE_EVARIABLE, myValues[i], myTypes[i]);
        myValues[i] = nullptr;
    }
}

// Lists the highest index first: outputs at 2 and 5 come out as 5, 2.
int QEL_DataSegment::listOutputs(std::vector<int> &out) const
{
    out.clear();
    for (int i = entries() - 1; i >= 0; i--)
        if (myStorages[i] == QEL_STORE_EUNIFORM || myStorages[i] == QEL_STORE_EVARIABLE)
            out.push_back(i);
    return (int)out.size();
}

// The pool's request to give up a buffer. It is refused during a run, when ops may be using the
// pointer, and when the symbol no longer holds that very buffer. Agreeing leaves the value null
// until the next beginRun.
int QEL_DataSegment::releaseBuffer(int index, void *buffer)
{
    if ((myState & RUNNING) || index < 0 || index >= entries() || myValues[index] != buffer)
        return 0;
    myValues[index] = nullptr;
    myState |= RELEASED;
    return 1;
}

// Reads words of the form name, values, with optional parentheses around the values; argv[0] is
// skipped. Returns 1 only if nothing was counted as an error. Parameters bound before an error
// keep their new values.
int QEL_DataSegment::bindArgs(int argc, const char *const *argv)
{
    if (argc < 2)
        return 1;
    int errors = 0;
    int i = 1;
    while (i < argc) {
        const char *name = argv[i++];
        int s = findSymbol(name);
        // Only the name is skipped, as the number of its value words is unknown. Those words are
        // then tried as names themselves, so an unknown name followed by two numbers normally
        // gives three warnings.
        if (s < 0 || !(myMarks[s] & QEL_MARK_PARM)) {
            QELwarning(QEL_ERR_UNDEFINED_SYMBOL, "Unknown parameter %s", name);
            ++errors;
            continue;
        }
        int type = myTypes[s];
        if (myMarks[s] & QEL_MARK_BORROWED) {
            // A borrowed value gets an owned copy of all three elements, so
            // that components a ")" leaves unread keep the default.
            if (type != QEL_TYPE_STRING && myValues[s])
                myValues[s] = copyValue(myValues[s], type, 3);
            else if (type == QEL_TYPE_STRING)
                myValues[s] = const_cast<char *>(
                    QELstringAdd(static_cast<const char *>(myValues[s])));
            myMarks[s] &= ~QEL_MARK_BORROWED;
        }
        int ncomp = QELtypeComponents(type);
        // The parameter mark outlives a change of storage by applyDecls. The words are stepped
        // over so that the next name is read from the right place.
        if (myStorages[s] != QEL_STORE_PARM) {
            // A bound global: its value words are skipped.
            if (i < argc && !strcmp(argv[i], "("))
                ++i;
            if (argc - i < ncomp) {
                QELwarning(QEL_ERR_UNDEFINED_SYMBOL, "Incorrect argument count for %s", name);
                return 0;
            }
            i += ncomp;
            if (i < argc && !strcmp(argv[i], ")"))
                ++i;
            continue;
        }
        if (i < argc && !strcmp(argv[i], "("))
            ++i;
        if (type == QEL_TYPE_INT) {
            if (i >= argc) {
                QELwarning(QEL_ERR_UNDEFINED_SYMBOL, "Incorrect argument count for %s", name);
                ++errors;
            } else {
                if (!myValues[s])
                    myValues[s] = QELallocValue(type, 3);
                *static_cast<int32_t *>(myValues[s]) = UTleadingInt(argv[i++]);
            }
        } else if (type == QEL_TYPE_STRING) {
            if (i >= argc) {
                QELwarning(QEL_ERR_UNDEFINED_SYMBOL, "Incorrect argument count for %s", name);
                ++errors;
            } else {
                // Freeing is allowed here because a borrowed text was replaced by an owned copy
                // above.
                QELstringFree(static_cast<const char *>(myValues[s]));
                myValues[s] = const_cast<char *>(QELstringAdd(argv[i++]));
            }
        } else if (type == QEL_TYPE_UNDEF) {
            // Warned about without counting an error: a parameter of no
            // type takes no value words.
            QELwarning(QEL_ERR_UNDEFINED_SYMBOL, "Undefined type for %s", name);
        } else {
            if (argc - i < ncomp) {
                QELwarning(QEL_ERR_UNDEFINED_SYMBOL, "Incorrect argument count for %s", name);
                return 0;
            }
            if (!myValues[s])
                myValues[s] = QELallocValue(type, 3);
            float *f = static_cast<float *>(myValues[s]);
            // A closing parenthesis ends the value early. For a three-component type, "( 0.5 ) Kd
            // 1" sets the first component to 0.5, keeps the other two and goes on with Kd.
            for (int k = 0; k < ncomp && i < argc; k++) {
                if (!strcmp(argv[i], ")"))
                    break;
                f[k] = (float)atof(argv[i++]);
            }
        }
        if (i < argc && !strcmp(argv[i], ")"))
            ++i;
    }
    return errors == 0;
}

// Turns symbols of the same name and type into the declared storage. It runs from the last
// declaration to the first, and a symbol already at QEL_STORE_GUNIFORM or above is skipped, so of
// two declarations that fit the later one wins.
void QEL_DataSegment::applyDecls(const QEL_GlobalDecls &decls)
{
    for (int d = decls.entries() - 1; d >= 0; d--) {
        int s = findSymbol(decls.getName(d));
        if (s >= 0 && myTypes[s] == decls.getType(d) && myStorages[s] < QEL_STORE_GUNIFORM)
            setStorage(s, decls.getStorage(d));
    }
}

// Compares symbols by position, so the same parameters in another order count as different. Only
// the first element of each value is looked at.
int QEL_DataSegment::sameParameters(const QEL_DataSegment &o) const
{
    for (int i = 0; i < entries(); i++) {
        bool p = myMarks[i] & QEL_MARK_PARM;
        if (i >= o.entries()) {
            if (p)
                return 0;
            continue;
        }
        bool q = o.myMarks[i] & QEL_MARK_PARM;
        if (p != q)
            return 0;
        if (!p)
            continue;
        if (myTypes[i] != o.myTypes[i] || *myNames[i] != *o.myNames[i])
            return 0;
        const void *a = myValues[i];
        const void *b = o.myValues[i];
        // Two missing values are equal; a missing one never equals a present one.
        if (!a || !b) {
            if (a != b)
                return 0;
            continue;
        }
        int t = myTypes[i];
        if (t == QEL_TYPE_INT) {
            if (*static_cast<const int32_t *>(a) != *static_cast<const int32_t *>(b))
                return 0;
        } else if (t == QEL_TYPE_STRING) {
            if (strcmp(static_cast<const char *>(a), static_cast<const char *>(b)))
                return 0;
        } else {
            // Floats may differ by up to 1e-5 per component: 0.5 and 0.500001 are the same, 0.5
            // and 0.5001 are not.
            for (int k = 0; k < QELtypeComponents(t); k++) {
                float d = static_cast<const float *>(a)[k] - static_cast<const float *>(b)[k];
                if (d > 1e-5f || d < -1e-5f)
                    return 0;
            }
        }
    }
    return 1;
}

// Grows with the symbols and the length of their names: two symbols named P and Cd give 17 * 2 + 4
// + 3 = 41.
int QEL_DataSegment::sizeEstimate() const
{
    int n = 17 * entries() + 4;
    for (auto &name : myNames)
        n += (int)name->size();
    return n;
}

void QEL_DataSegment::dump(const char *title) const
{
    if (title)
        fprintf(stderr, "%s symbols:\n", title);
    // Letters and bits are paired by position, so the two tables must be kept in the same order.
    static const char letters[8] = {'p', 'l', 'w', 'r', 'q', 'i', 'D', 'x'};
    static const unsigned bits[8] = {QEL_MARK_PARM,  QEL_MARK_LOCAL,    QEL_MARK_WRITTEN,
                                     QEL_MARK_READ,  QEL_MARK_Q,        QEL_MARK_BORROWED,
                                     QEL_MARK_D,     QEL_MARK_EXPORT};
    for (int i = 0; i < entries(); i++) {
        fprintf(stderr, "  %4d. %-14s %10s %10s  ", i, getName(i), QELtypeName(myTypes[i]),
                QELstorageName(myStorages[i]));
        for (int k = 0; k < 8; k++)
            fputc(myMarks[i] & bits[k] ? letters[k] : '-', stderr);
        // The address as eight hex digits at least, the whole of it on a
        // 64-bit machine.
        fprintf(stderr, "  0x%08lx", (unsigned long)(uintptr_t)myValues[i]);
        if (const void *v = myValues[i]) {
            fprintf(stderr, " (");
            int t = myTypes[i];
            if (t == QEL_TYPE_INT)
                fprintf(stderr, "%d", *static_cast<const int32_t *>(v));
            else if (t == QEL_TYPE_STRING)
                fprintf(stderr, "%s", static_cast<const char *>(v));
            else
                for (int k = 0; k < QELtypeComponents(t); k++)
                    fprintf(stderr, k ? " %g" : "%g", static_cast<const float *>(v)[k]);
            fprintf(stderr, ")");
        }
        fprintf(stderr, "\n");
    }
}

//
// QEL_GlobalDecls
//

void QEL_GlobalDecls::add(const char *name, int type, bool uniform)
{
    int storage = uniform ? QEL_STORE_GUNIFORM : QEL_STORE_GVARIABLE;
    // Only a full match of name, type and storage is a duplicate. One name may be listed several
    // times with different types, and the program's own type then decides which entry matches.
    for (int i = 0; i < entries(); i++)
        if (myTypes[i] == type && myStorages[i] == storage && myNames[i] == name)
            return;
    myNames.push_back(name ? name : "");
    myTypes.push_back(type);
    myStorages.push_back(storage);
}

// Sets one bit per declaration that names a parameter of the same type in seg. The bits are
// numbered like the declarations, so they are meaningful only with this list. Storage is not
// compared.
int QEL_GlobalDecls::countMatches(const QEL_DataSegment &seg, std::vector<bool> &bits) const
{
    bits.assign(entries(), false);
    int n = 0;
    for (int i = 0; i < entries(); i++) {
        int s = seg.findSymbol(myNames[i].c_str());
        if (s >= 0 && (seg.getMarks(s) & QEL_MARK_PARM) && seg.getType(s) == myTypes[i]) {
            bits[i] = true;
            ++n;
        }
    }
    return n;
}

// Keeps just the declarations the program has as parameters. The storage comes from the segment
// and not from the list, so the result records what the symbols really are there.
QEL_GlobalDecls::QEL_GlobalDecls(const QEL_GlobalDecls &decls, const QEL_DataSegment &seg)
{
    std::vector<bool> bits;
    decls.countMatches(seg, bits);
    for (int i = 0; i < decls.entries(); i++) {
        if (!bits[i])
            continue;
        int s = seg.findSymbol(decls.getName(i));
        myNames.push_back(seg.getName(s));
        myTypes.push_back(seg.getType(s));
        myStorages.push_back(seg.getStorage(s));
    }
}

// Tells whether code was compiled for exactly the declarations set in bits. Equal counts plus
// finding each set one in the record make the two sets equal, in whatever order they are listed.
int QEL_GlobalDecls::sameAs(const std::vector<bool> &bits, const QEL_CompiledCode &code) const
{
    const QEL_GlobalDecls *rec = code.getDecls();
    int set = 0;
    for (bool b : bits)
        set += b;
    // Code without a record was made with no globals, so it fits only when no bit is set.
    if (!rec)
        return set == 0;
    if (rec->entries() != set)
        return 0;
    for (int i = 0; i < entries() && i < (int)bits.size(); i++) {
        if (!bits[i])
            continue;
        bool found = false;
        for (int k = 0; k < rec->entries() && !found; k++)
            found = rec->myNames[k] == myNames[i] && rec->myTypes[k] == myTypes[i] &&
                    rec->myStorages[k] == myStorages[i];
        if (!found)
            return 0;
    }
    return 1;
}
