// What a node that copies its input and then works on the copy keeps so
// that, while the input's structure stays as it was, a later cook copies
// only the values into the detail it already has (GEO_Detail::copyValues)
// instead of the whole input.
#pragma once

#include <cstdint>
#include <vector>

class GEO_Detail;

class GEO_KeptCopy {
public:
    // Right after a whole copy of src: its structure (topology, groups and
    // value layouts) as it is now.
    void noteCopied(const GEO_Detail &src);
    // At the end of a cook that worked on the copy and left dst to be
    // written into again: dst as the cook leaves it.
    void noteCooked(const GEO_Detail &dst);
    // Forgets both: the next cook copies whole.
    void drop();

    // True when src is the detail last copied, its structure unchanged,
    // and dst the detail the last cook left, unchanged since: dst then
    // holds src's structure, and a values-only copy gives what a whole
    // copy would (but for what the cook added, which it redoes).
    bool holds(const GEO_Detail &src, const GEO_Detail &dst) const;
    // The same, but dst may also carry point values of addedPointBytes
    // bytes appended after the last cook (a hidden attribute a reader
    // added, as the drawing's internal normals).
    bool holds(const GEO_Detail &src, const GEO_Detail &dst, int addedPointBytes) const;

private:
    struct Shape {
        const GEO_Detail *detail = nullptr;
        uint64_t topology = 0;
        int sizes[4] = {0, 0, 0, 0}; // point, vertex, primitive, detail values
        bool operator==(const Shape &o) const;
    };
    static Shape shapeOf(const GEO_Detail &d);
    // The serial and change count of every point group, then of every
    // primitive group, with a separator between the two.
    static bool groupsMatch(const GEO_Detail &d, const std::vector<uint64_t> &noted);
    static void noteGroups(const GEO_Detail &d, std::vector<uint64_t> &noted);

    Shape mySource, myCooked;
    std::vector<uint64_t> myGroups;
};
