// What a panel operator knows about each of its gadgets: the channel it
// drives, its label and help, its value range with clamp and detent, its
// number format, its button behaviour and the movie it shows. A panel
// operator keeps one list of these descriptions, read from its saved data
// section; it has exactly one output channel per description.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// Items of the saved forms: binary numbers are big-endian 32-bit, text
// numbers whitespace-separated decimals; strings are the string class's
// stored forms. Each answers false when the data ended or did not hold the
// item, leaving out as it was.
bool GADreadInt(std::istream &is, int binary, int &out);
bool GADreadFloat(std::istream &is, int binary, float &out);
bool GADreadString(std::istream &is, int binary, std::string &out);

// The value range of a channel: maps between a value and a slider or knob
// position in 0 .. 1, with optional clamp limits and, in detent mode, a
// flat zone in the middle of the travel.
class GAD_SliderRange {
public:
    enum Mode { LINEAR = 0, DETENT = 1 };

    virtual ~GAD_SliderRange() = default;

    // Every field back to its default, then the range's saved form. 0 on
    // success, -1 when the data end before the items the version promises.
    virtual int load(std::istream &is, int binary);
    void reset() { *this = GAD_SliderRange(); }

    // The value limited by the clamp limits that are on. Limits given in
    // reverse order (low at or above high) clamp from the other side.
    float clamp(float value) const;
    // (1 - t) min + t max.
    float fromUnit(float t) const;
    // (value - min) / (max - min); min itself when the range is empty.
    float toUnit(float value) const;
    // In detent mode the middle fifth of the travel gives the middle value;
    // removeDetent is its inverse. Linear mode answers the value unchanged.
    float applyDetent(float value) const;
    float removeDetent(float value) const;

    float min = 0.0f;
    float max = 1.0f;
    float clampLow = 0.0f;
    float clampHigh = 1.0f;
    int clampLowOn = 0;
    int clampHighOn = 0;
    int mode = LINEAR;
};
static_assert(GAD_SliderRange::DETENT == 1, "range modes keep their stored values");

class GAD_ChannelDesc {
public:
    // Versions of the saved form: below KEYWORD_VERSION items follow in a
    // fixed order, from it on each value follows its keyword.
    static constexpr int KEYWORD_VERSION = 6;

    GAD_ChannelDesc() = default;
    virtual ~GAD_ChannelDesc() = default;

    // Copies every field but the derived label text.
    virtual void assign(const GAD_ChannelDesc &other);
    // Every field but the label text back to its default, then the saved
    // form. 1 when the record was read (a record cut short keeps what was
    // read); -1 when the data are not a description at all (no version).
    virtual int load(std::istream &is, int binary);
    // Every field but the label text back to its default.
    void reset();

    // The label; with expandBreaks every backslash-n pair becomes a line
    // break. The expanded text is kept until the label changes.
    const std::string &getLabel(int expandBreaks);

    std::string name;
    std::string label;
    std::string help;
    std::string group;
    int disableFree = 0;
    GAD_SliderRange range;
    int width = 2;
    int decimal = 2;
    int buttonType = 0;
    std::string moviePath;
    float movieIconTime = 0.0f;
    int movieSubRange = 0;
    float movieStartTime = 0.0f;
    float movieEndTime = 0.0f;
    int moviePick = 0;
    int movieLimit = 1;

private:
    std::string myLabelText;
    std::string myLabelSource;
    bool myLabelExpanded = false;
    bool myLabelValid = false;
};

class GAD_ChannelDescList {
public:
    static constexpr int VERSION = 1;

    GAD_ChannelDescList() = default;
    virtual ~GAD_ChannelDescList() = default;
    GAD_ChannelDescList(const GAD_ChannelDescList &) = delete;
    GAD_ChannelDescList &operator=(const GAD_ChannelDescList &) = delete;

    // A new description with every field at its default.
    virtual std::unique_ptr<GAD_ChannelDesc> newDesc() const;

    // Replaces the descriptions by the saved list. 0 on success; -1 when
    // the list is not of VERSION, a description fails, or the count claims
    // more descriptions than the bytes left could hold (nothing is
    // allocated for them).
    int load(std::istream &is, int binary);
    void clear();

    // Every change adds 1; the panel cook compares it with the value it saw
    // last.
    int getSerial() const { return mySerial; }
    int entries() const { return (int)myDescs.size(); }
    GAD_ChannelDesc *getDesc(int i) const
    {
        return i >= 0 && i < entries() ? myDescs[(size_t)i].get() : nullptr;
    }

    // Editing (each adds 1 to the serial).
    void append(std::unique_ptr<GAD_ChannelDesc> desc);
    void remove(int i);
    // Inserts a copy of description i after it; the copy, or null.
    GAD_ChannelDesc *duplicate(int i);
    // The last description, or a new one appended to an empty list.
    GAD_ChannelDesc *lastOrNew();
    void assign(const GAD_ChannelDescList &other);
    // When description i's name, label or help holds a bracket pattern
    // (always, with force), descriptions i, i + 1, ... take the pattern's
    // words as their names, labels and helps; copies of the last
    // description are appended where the list ends first. At most
    // MAX_EXPANDED descriptions come from one pattern.
    static constexpr int MAX_EXPANDED = 4096;
    void expand(int i, int force);

    // Which optional fields the owner's descriptions use.
    int usesRange = 0;
    int usesButtonType = 0;
    int usesMovie = 0;

private:
    std::vector<std::unique_ptr<GAD_ChannelDesc>> myDescs;
    int mySerial = 0;
};
