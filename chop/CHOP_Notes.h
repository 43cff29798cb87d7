// The notes of a channel operator node: short texts, each attached to a
// time, read with the node's saved entry and kept with the node. Texts and
// times are two parallel arrays in ascending time; two notes never lie
// within 0.01 of each other (a time within 0.01 of a note's names that
// note) and a blank text never stays.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class CHOP_Notes {
public:
    // Reads the notes (a version, then for version 1 a count and that many
    // records of text and time). The notes are emptied first. Answers 0, or
    // -1 for an unknown version (said on the error stream) or a record the
    // stream does not hold whole.
    int load(std::istream &is, int binary);
    void clear();

    int entries() const { return (int)myTimes.size(); }
    float getTime(int i) const { return myTimes[(size_t)i]; }
    const std::string &getText(int i) const { return myTexts[(size_t)i]; }

    // Whether a text counts as blank: null, empty, or only tabs, line
    // feeds, carriage returns and blanks.
    static bool isBlank(const char *text);

private:
    std::vector<std::string> myTexts;
    std::vector<float> myTimes;
};
