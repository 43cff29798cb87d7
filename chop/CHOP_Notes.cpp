#include "chop/CHOP_Notes.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "chop/CHOP_Node.h"
#include "util/UT_String.h"

namespace {

// The search for a note's slot: the first note that t does not lie 0.01
// or more above (t - time < 0.01). Such a note is t's own note when t lies
// within 0.01 of it, else the note t goes before. Two same infinities
// (t - time no number) are passed over, so a new infinite note follows the
// old ones. A note exactly 0.01 above t is one t goes before, which keeps
// the notes in ascending time; stepping over it as well would place t
// after it and out of order. The notes are in ascending time, so this
// splits them into the notes passed over and the rest, and the search is a
// look-up in the ordered map.
struct SlotProbe {
    float t;
};

bool passedOver(float time, float t)
{
    return !(t - time < 0.01f);
}

struct SlotOrder {
    using is_transparent = void;
    bool operator()(float a, float b) const { return a < b; }
    bool operator()(float time, SlotProbe p) const { return passedOver(time, p.t); }
    bool operator()(SlotProbe p, float time) const { return p.t - time <= -0.01f; }
};

} // namespace

bool CHOP_Notes::isBlank(const char *text)
{
    if (!text)
        return true;
    for (; *text; text++)
        if (!std::strchr("\t\n\r ", *text))
            return false;
    return true;
}

void CHOP_Notes::clear()
{
    myTexts.clear();
    myTimes.clear();
}

int CHOP_Notes::load(std::istream &is, int binary)
{
    clear();
    int version = 0;
    if (!CHOPreadInt(is, binary, version))
        return -1;
    if (version != 1) {
        // The node's loader goes on with its next field.
        std::cerr << "CHOP_Notes: Unknown version " << version << "\n";
        return -1;
    }
    int count = 0;
    if (!CHOPreadInt(is, binary, count) || count < 0)
        return -1;
    // The records are placed in an ordered map, so that a saved entry of
    // many notes loads in n log n steps rather than n squared; a note whose
    // time is no number is passed over by every search and stays after the
    // others, in the order read.
    std::multimap<float, std::string, SlotOrder> placed;
    std::vector<std::pair<float, std::string>> unordered;
    int status = 0;
    for (int i = 0; i < count; i++) {
        UT_String text;
        float t = 0;
        if (!text.load(is, binary, 0) || !CHOPreadFloat(is, binary, t)) {
            status = -1;
            break;
        }
        const bool blank = isBlank(text.buffer());
        if (std::isnan(t)) {
            if (!blank)
                unordered.emplace_back(t, text.buffer());
            continue;
        }
        auto slot = placed.lower_bound(SlotProbe{t});
        const bool found = slot != placed.end() && std::fabs(t - slot->first) < 0.01f;
        if (found)
            slot = placed.erase(slot);
        if (!blank)
            placed.emplace_hint(slot, t, text.buffer());
    }
    myTimes.reserve(placed.size() + unordered.size());
    myTexts.reserve(placed.size() + unordered.size());
    for (auto &note : placed) {
        myTimes.push_back(note.first);
        myTexts.push_back(std::move(note.second));
    }
    for (auto &note : unordered) {
        myTimes.push_back(note.first);
        myTexts.push_back(std::move(note.second));
    }
    return status;
}
