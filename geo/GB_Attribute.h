// Attributes: named, typed values that points, vertices, primitives and the
// detail carry. A dictionary lists the attributes of one class of element
// in layout order; every element keeps one value block in which each
// attribute occupies a fixed byte range, the attributes laid end to end.
#pragma once

#include "geo/GB_Pool.h"
#include "util/UT_LinkList.h"
#include "math/UT_MatrixFwd.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


enum {
    GB_ATTRIB_FLOAT = 0,
    GB_ATTRIB_INT = 1,
    GB_ATTRIB_CHAR = 2,
    GB_ATTRIB_INTERNAL = 3,
    GB_ATTRIB_INDEX = 4,
    GB_ATTRIB_VECTOR = 5
};

class GB_Attribute : public UT_LinkNode {
public:
    GB_Attribute(const char *name, int size, int type, const void *def);
    ~GB_Attribute() override;

    const char *getName() const { return myName; }
    void setName(const char *name);
    int getSize() const { return mySize; }
    int getType() const { return myType; }
    const void *getDefault() const { return myDefault; }
    void *getDefault() { return myDefault; }
    int isFloatType() const { return myType == GB_ATTRIB_FLOAT || myType == GB_ATTRIB_VECTOR; }

    void growDefault(int extra);
    // The attribute as made anew with this size (of the same stored size)
    // and default: the default rewritten, no index strings.
    void renew(int size, const void *def);
    // The bytes a value of an attribute of this size and type takes.
    static int storedSize(int size, int type);

    // The string table. Every writer keeps a hash index of the table in
    // step with it, so that finding or adding a string takes constant
    // expected time however long the table (a synth may add one string per
    // point); the index answers the first position of each text.
    // Adding a new string asks the memory budget for the grown table
    // (indexBytesWith): -1 when s is null or the budget refuses.
    int addIndexString(const char *s);
    // addIndexString for a step whose caller must not go on without the
    // text: a refusal of the budget is also put on the error stack (the
    // text error with the refused bytes), so that the cook reports it
    // rather than going on with the text lost.
    int addIndexStringOrReport(const char *s);
    // The bytes the table would take with s added: its records and index
    // slots (indexTableBytes) and the texts too long for a record's own
    // room, whose length a synth chooses.
    double indexBytesWith(const char *s) const;
    // The bytes a table of count strings takes at least, as loads and adds
    // ask them of the memory budget.
    static double indexTableBytes(double count);
    int findIndexString(const char *s) const;
    int removeIndexString(int i);
    // Keeps, in their order, the strings whose flag is set and drops the
    // rest, in one pass over the table.
    void keepIndexStrings(const std::vector<char> &keep);
    void clearIndexStrings();
    int prependIndexStrings(const GB_Attribute &src);
    int loadIndexStrings(std::istream &is, int binary);
    int getIndexSize() const { return int(myStrings.size()); }
    const char *getIndexString(int i) const
    {
        return i >= 0 && size_t(i) < myStrings.size() ? myStrings[size_t(i)].c_str() : nullptr;
    }
    // Appends the string even when the table holds it already (null as the
    // empty string).
    void appendIndexString(const char *s);
    // The longest run of consecutive used slots of the index: the most
    // slots an add or a find can visit (tests check the spread with it).
    size_t longestIndexRun() const;

    // The byte count the file declared for a char attribute (its values take
    // that many bytes in binary files); the size otherwise.
    int getFileSize() const { return myFileSize; }
    void setFileSize(int n) { myFileSize = n; }

    static int roundSize(int &size)
    {
        size = (size + 3) & ~3;
        return size;
    }

    GB_Attribute *nextAttrib() const { return static_cast<GB_Attribute *>(next()); }

private:
    // One slot of the open-addressed index: the table position of a text
    // (-1 when free) and the text's hash.
    struct IndexSlot {
        int at;
        uint32_t hash;
    };
    static uint32_t hashOf(std::string_view s);
    // The position of the first string equal to s, or -1; slot receives the
    // slot that holds it or the free slot where it belongs.
    int lookup(std::string_view s, uint32_t hash, size_t &slot) const;
    // Enters string at, absent from the index, in the given free slot
    // (growing the index first when it would be more than half full).
    void enter(int at, uint32_t hash, size_t slot);
    // Enters string at unless an equal one is indexed already.
    void indexString(size_t at);
    // Rebuilds the index from the whole table, keeping its slots' storage.
    void reindex();
    void growIndex(size_t wanted);
    // The bytes s holds outside its record: none while its text fits the
    // record's own room.
    static size_t textBytes(const std::string &s);

    char *myName;
    int mySize;
    int myType;
    char *myDefault;
    std::vector<std::string> myStrings;
    // Power-of-two length, at most half full; empty while no string is.
    std::vector<IndexSlot> myIndex;
    // The slots in use: one per distinct text of the table.
    size_t myIndexed = 0;
    // The bytes of the texts held outside their records (textBytes).
    size_t myTextBytes = 0;
    int myFileSize;
};

// Which class of element the offsets of an offset list belong to.
enum { GB_OFFSETS_POINT = 0, GB_OFFSETS_VERTEX = 1, GB_OFFSETS_PRIMITIVE = 2 };

// Dictionary classes as the offset lists are made with them. A type of its
// own, so that the list codes above (whose point and vertex numbers are the
// other way round) cannot be handed to an offset list by mistake.
enum GB_DictClass : short { GB_DICT_VERTEX = 0, GB_DICT_POINT = 1, GB_DICT_PRIMITIVE = 2 };

// Byte offsets of the float values to be treated alike. Float lists hold
// one entry per float; vector lists hold three entries per vector, of which
// the first addresses the vector's three floats and the other two are
// placeholders.
class GB_AttribOffsetList {
public:
    GB_AttribOffsetList(GB_DictClass dictClass, int capacity);
    virtual ~GB_AttribOffsetList() {}

    short kind() const { return myKind; }
    int isVertexList() const { return myKind == GB_OFFSETS_VERTEX; }
    int entries() const { return myCount; }
    int operator()(int i) const { return data()[i]; }
    void clear()
    {
        myCount = 0;
        myMore.clear();
    }
    // Lists of up to INLINE entries (the attributes of most details) live
    // in the list itself: the lists made for every edit of a primitive
    // then cost no heap call.
    void reserve(int n)
    {
        if (n > INLINE)
            myMore.reserve(size_t(n));
    }
    void append(int off)
    {
        if (myCount < INLINE) {
            myInline[myCount++] = off;
            return;
        }
        if (myCount == INLINE)
            myMore.assign(myInline, myInline + INLINE);
        myMore.push_back(off);
        myCount++;
    }
    const int *data() const { return myCount <= INLINE ? myInline : myMore.data(); }

private:
    enum { INLINE = 24 };
    int myInline[INLINE];
    int myCount = 0;
    // Every entry, once there are more than INLINE.
    std::vector<int> myMore;
    short myKind;
};

// Copies size bytes of one element's values. The blocks are a few bytes:
// the common size of one vector is copied in place, without a call.
inline void GBcopyValueBytes(char *to, const char *from, int size)
{
    if (size == 12)
        std::memcpy(to, from, 12);
    else
        std::memcpy(to, from, size_t(size));
}

// One element's value block: a malloc'd array of bytes laid out by a
// dictionary. The holder does not know its size.
class GB_AttributeData {
public:
    GB_AttributeData() : myData(nullptr) {}
    // Most elements hold no values: no call for them.
    ~GB_AttributeData()
    {
        if (myData)
            GBpoolRelease(myData);
    }
    GB_AttributeData(const GB_AttributeData &) = delete;
    GB_AttributeData &operator=(const GB_AttributeData &) = delete;

    char *data() { return myData; }
    const char *data() const { return myData; }
    float *floatAt(int offset) { return reinterpret_cast<float *>(myData + offset); }
    const float *floatAt(int offset) const
    {
        return reinterpret_cast<const float *>(myData + offset);
    }
    int *intAt(int offset) { return reinterpret_cast<int *>(myData + offset); }
    const int *intAt(int offset) const { return reinterpret_cast<const int *>(myData + offset); }

    // Reallocates to size bytes, keeping the first bytes; 0 frees.
    void reallocate(int size);
    void freeData()
    {
        if (myData) {
            GBpoolRelease(myData);
            myData = nullptr;
        }
    }
    // Takes over other's block; other is left with this one's former block.
    void swap(GB_AttributeData &other)
    {
        char *t = myData;
        myData = other.myData;
        other.myData = t;
    }

    void addScaledFloats(const GB_AttributeData &src, const GB_Attribute *first, float w);
    void addFloats(const GB_AttributeData &src, const GB_Attribute *first);
    void scaleAllFloats(const GB_Attribute *first, float x);

    void add(const GB_AttributeData &src, const GB_AttribOffsetList &list);
    void addScaled(const GB_AttributeData &src, const GB_AttribOffsetList &list, float w);
    void lerp(const GB_AttributeData &a, const GB_AttributeData &b,
              const GB_AttribOffsetList &list, float t);
    void setFloats(float v, const GB_AttribOffsetList &list);
    void addConstant(float c, const GB_AttribOffsetList &list);
    void subConstant(float c, const GB_AttribOffsetList &list);
    void scaleFloats(float x, const GB_AttribOffsetList &list);
    void divideFloats(float d, const GB_AttribOffsetList &list);

    void scaleVectors(float x, const GB_AttribOffsetList &list);
    void transformVectors(const UT_Matrix3 &m, const GB_AttribOffsetList &list, int keepLength);

    void copy(const GB_AttributeData &src, int size);

private:
    char *myData;
};

// One record of a relayout map.
struct GB_AttributeMapEntry {
    int srcOffset;
    int size;
    int isIndex;
    int shift;
    GB_Attribute *attrib;
};

class GB_AttributeMap {
public:
    std::vector<GB_AttributeMapEntry> entries;
    int newSize = 0;
};

class GB_AttributeDict : public UT_LinkList {
public:
    GB_AttributeDict() : myDataSize(0), myAllocSize(0) {}
    ~GB_AttributeDict() override;

    GB_Attribute *head() const { return static_cast<GB_Attribute *>(UT_LinkList::head()); }

    int getDataSize() const { return myDataSize; }
    int getAllocSize() const { return myAllocSize; }
    void setDataSize(int n) { myDataSize = n; }
    void setAllocSize(int n) { myAllocSize = n; }

    GB_Attribute *find(const char *name, int size, int type) const;
    GB_Attribute *find(const char *name, int type) const;
    int getOffset(const char *name, int size, int type) const;
    int getOffset(const char *name, int type, int *size) const;
    // The offset of an attribute of this dictionary, or -1.
    int offsetOf(const GB_Attribute *a) const;
    int entries() const;

    GB_Attribute *firstFloat(int &offset) const;
    GB_Attribute *nextFloat(int &offset, const GB_Attribute *a) const;
    GB_Attribute *firstVector(int &offset) const;
    GB_Attribute *nextVector(int &offset, const GB_Attribute *a) const;

    GB_Attribute *appendAttribute(const char *name, int size, int type, const void *def,
                                  int *offset);
    GB_Attribute *insertAttribute(const char *name, int size, int type, const void *def,
                                  int checkExisting, GB_Attribute *before, int *offset);
    GB_Attribute *growAttribute(const char *name, int size, int &extra, int type, int *offset);
    GB_Attribute *removeAttribute(const char *name, int size, int type, int *offset);
    GB_Attribute *removeAttribute(const char *name, int type, int *offset);

    void fillDefaults(GB_AttributeData &block, int reallocate) const;
    int isSameLayout(const GB_AttributeDict &other) const;
    // 1 when this dictionary's first attributes are prefix's, in order, of
    // the same names, sizes and types, none of them an index attribute
    // (whose values mean nothing without their strings): the first
    // prefix.getDataSize() bytes of a value block then hold the same values
    // in both layouts.
    int beginsWithLayout(const GB_AttributeDict &prefix) const;

    std::unique_ptr<GB_AttributeMap> buildMap(const GB_AttributeDict &other, int &newSize);
    static void applyMap(const GB_AttributeMap &map, char *block, char *scratch);
    // Relinks the attributes in the order of the map's records.
    void relink(const GB_AttributeMap &map);

    // Empties the dictionary (attributes deleted, sizes 0).
    void clearAttributes();
    // Empties the dictionary as clearAttributes does, keeping the records
    // of its attributes (those kept before are deleted): an attribute of the
    // same name, size and type added next takes its record back, so a
    // detail rebuilt every cook makes no new records.
    void retireAttributes();

    using UT_LinkList::load;
    // Stored forms. load answers non-zero on success; loadValues 0 or -1;
    // loadValue the byte count or -1.
    int load(std::istream &is, int count, int binary);
    int loadValues(std::istream &is, GB_AttributeData &data, int binary) const;
    int loadValue(std::istream &is, void *buffer, const GB_Attribute &a, int binary) const;

    int getFloatOffsets(GB_AttribOffsetList &list, const GB_Attribute *start = nullptr,
                        int startOffset = 0) const;
    int getVectorOffsets(GB_AttribOffsetList &list, const GB_Attribute *start = nullptr,
                         int startOffset = 0) const;
    int getNamedFloatOffsets(GB_AttribOffsetList &list, const char **names) const;
    int getFloatOffsetsNoUVN(GB_AttribOffsetList &list, int &uvOffset, int &nOffset) const;
    int getFloatOffsetsNoN(GB_AttribOffsetList &list, int &nOffset) const;

    // Moves every attribute and both sizes between two dictionaries.
    void swapAttributes(GB_AttributeDict &other);

    // The largest value block a stored dictionary may declare: a size taken
    // as a file states it would let a hostile file ask for gigabytes per
    // element.
    static const int theMaxDataSize = 1 << 20;

protected:
    int myDataSize;
    int myAllocSize;
};
