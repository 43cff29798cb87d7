/*
 * Reads the saved form of a panel's gadget descriptions and keeps the list of them up to date
 * through edits. A list load reads its version and count, then lets every description load itself,
 * which in turn hands the value range to the range's own loader, so one stream position runs
 * through all three levels. Loaders begin by resetting, so fields absent from the data hold
 * defaults. The list owns its descriptions and raises a serial number on changes, by which a
 * reader can tell that it must look again.
 */
#include "panels/GAD_ChannelDesc.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <istream>

#include "io/UT_IMemStream.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Endian.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

// Text numbers are parsed wider than int and then pinned to the 32-bit range: 3000000000 becomes
// 2147483647. A number too large even for long long fails the extraction and answers false.
bool GADreadInt(std::istream &is, int binary, int &out)
{
    if (binary) {
        int32_t v = 0;
        if (!UTread(is, &v, 1))
            return false;
        out = (int)v;
        return true;
    }
    long long v = 0;
    if (!(is >> v))
        return false;
    out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
    return true;
}

bool GADreadFloat(std::istream &is, int binary, float &out)
{
    // A failed text extraction stores a value in its target, so the read goes through a local and
    // out keeps what it had.
    float v = 0.0f;
    if (binary ? !UTread(is, &v, 1) : !(is >> v))
        return false;
    out = v;
    return true;
}

bool GADreadString(std::istream &is, int binary, std::string &out)
{
    // A last word may run into the end of the data: what was read counts.
    UT_String s;
    if (!s.load(is, binary, 1) || !s.buffer())
        return false;
    out = s.buffer();
    return true;
}

// --- GAD_SliderRange

int GAD_SliderRange::load(std::istream &is, int binary)
{
    // A failure further down leaves the fields read so far in place and the rest at their
    // defaults.
    reset();
    int version = 0;
    if (!GADreadInt(is, binary, version))
        return -1;
    // Version 0 carries no items, version 1 the four floats and two switches, version 2 also the
    // mode. The order of the reads is the saved format and must not change.
    if (version >= 1) {
        if (!GADreadFloat(is, binary, min) || !GADreadFloat(is, binary, max) ||
            !GADreadFloat(is, binary, clampLow) ||
            !GADreadFloat(is, binary, clampHigh) ||
            !GADreadInt(is, binary, clampLowOn) ||
            !GADreadInt(is, binary, clampHighOn))
            return -1;
    }
    if (version >= 2 && !GADreadInt(is, binary, mode))
        return -1;
    return 0;
}

// With only one switch on, just that side limits.
float GAD_SliderRange::clamp(float value) const
{
    const float lo = clampLow, hi = clampHigh;
    // Low 2 and high 10 hold a value in 2 .. 10. Reversed, low 10 caps from above and high 2 holds
    // from below, so with both switches on the result is again 2 .. 10, but with only the low one
    // on, 12 becomes 10 and 1 stays 1. Equal limits take the second branch and, both on, answer
    // that one value.
    if (lo < hi) {
        if (clampLowOn && value < lo)
            value = lo;
        if (clampHighOn && value > hi)
            value = hi;
    } else {
        if (clampLowOn && value > lo)
            value = lo;
        if (clampHighOn && value < hi)
            value = hi;
    }
    return value;
}

float GAD_SliderRange::fromUnit(float t) const
{
    return (1.0f - t) * min + t * max;
}

// The position is not limited to 0 .. 1: in a range of 10 .. 30, the value 15 gives 0.25 and 40
// gives 1.5.
float GAD_SliderRange::toUnit(float value) const
{
    if (max == min)
        return min;
    return (value - min) / (max - min);
}

float GAD_SliderRange::applyDetent(float value) const
{
    // A stored mode other than DETENT, even an unknown number, acts as linear.
    if (mode != DETENT)
        return value;
    const float t = toUnit(value);
    float u;
    // The two outer parts are stretched by 1.25 to make up for the flat fifth, so the ends still
    // meet 0 and 1 and the pieces join at 0.5. In a range of 0 .. 10, 2 gives 2.5, 5.5 gives 5 and
    // 8 gives 7.5.
    if (t <= 0.4f)
        u = 1.25f * t;
    else if (t < 0.6f)
        u = 0.5f;
    else
        u = 0.5f + 1.25f * (t - 0.6f);
    return fromUnit(u);
}

float GAD_SliderRange::removeDetent(float value) const
{
    if (mode != DETENT)
        return value;
    const float t = toUnit(value);
    float u;
    // Shrinks what applyDetent stretched: in 0 .. 10, 2.5 goes back to 2 and 7.5 to 8. The flat
    // zone cannot be recovered, so its values all return as the middle; just below the middle the
    // result nears 0.4 of the travel, just above it starts from 0.6.
    if (t < 0.5f)
        u = 0.8f * t;
    else if (t == 0.5f)
        u = 0.5f;
    else
        u = 0.6f + 0.8f * (t - 0.5f);
    return fromUnit(u);
}

// --- GAD_ChannelDesc

void GAD_ChannelDesc::reset()
{
    // The fields are listed by hand here, in assign and in load, so a new field has to be added to
    // all three. The kept label text may stay, since getLabel checks it against the label before
    // using it.
    name.clear();
    label.clear();
    help.clear();
    group.clear();
    disableFree = 0;
    range.reset();
    width = 2;
    decimal = 2;
    buttonType = 0;
    moviePath.clear();
    movieIconTime = 0.0f;
    movieSubRange = 0;
    movieStartTime = 0.0f;
    movieEndTime = 0.0f;
    moviePick = 0;
    movieLimit = 1;
}

void GAD_ChannelDesc::assign(const GAD_ChannelDesc &other)
{
    if (&other == this)
        return;
    name = other.name;
    label = other.label;
    help = other.help;
    group = other.group;
    disableFree = other.disableFree;
    range = other.range;
    width = other.width;
    decimal = other.decimal;
    buttonType = other.buttonType;
    moviePath = other.moviePath;
    movieIconTime = other.movieIconTime;
    movieSubRange = other.movieSubRange;
    movieStartTime = other.movieStartTime;
    movieEndTime = other.movieEndTime;
    moviePick = other.moviePick;
    movieLimit = other.movieLimit;
}

namespace {

// The fields of the keyword form.
enum DescField {
    F_NAME, F_LABEL, F_HELP, F_GROUP, F_DISABLE_FREE, F_CONSTRAINT, F_WIDTH,
    F_DECIMAL, F_BUTTON_TYPE, F_MOVIE_PATH, F_MOVIE_ICON_TIME,
    F_MOVIE_SUB_RANGE, F_MOVIE_START_TIME, F_MOVIE_END_TIME, F_MOVIE_PICK,
    F_MOVIE_LIMIT, F_UNKNOWN
};

DescField descField(const std::string &k)
{
    // Keywords match exactly, case included. They are part of the saved format, while the enum
    // values are not stored and may be reordered.
    static const struct {
        const char *keyword;
        DescField field;
    } table[] = {
        {"name", F_NAME}, {"label", F_LABEL}, {"help", F_HELP},
        {"group", F_GROUP}, {"disable_free", F_DISABLE_FREE},
        {"constraint", F_CONSTRAINT}, {"width", F_WIDTH},
        {"decimal", F_DECIMAL}, {"button_type", F_BUTTON_TYPE},
        {"movie_path", F_MOVIE_PATH}, {"movie_icon_time", F_MOVIE_ICON_TIME},
        {"movie_sub_range", F_MOVIE_SUB_RANGE},
        {"movie_start_time", F_MOVIE_START_TIME},
        {"movie_end_time", F_MOVIE_END_TIME}, {"movie_pick", F_MOVIE_PICK},
        {"movie_limit", F_MOVIE_LIMIT},
    };
    for (const auto &e : table)
        if (k == e.keyword)
            return e.field;
    return F_UNKNOWN;
}

} // namespace

int GAD_ChannelDesc::load(std::istream &is, int binary)
{
    reset();
    int version = 0;
    if (!GADreadInt(is, binary, version))
        return -1;
    if (version < KEYWORD_VERSION) {
        // Positional form: each group of items is present from its version
        // on. Data that end early leave the remaining fields at their
        // defaults.
        if (version < 1)
            return 1;
        // The chained tests stop at the first item that fails, and what was read before it stays.
        // From here on a short record still answers 1, so the list keeps it.
        if (!GADreadString(is, binary, name) ||
            !GADreadString(is, binary, label) ||
            !GADreadString(is, binary, help))
            return 1;
        // The range has a version number of its own, read by its loader, independent of the
        // description's.
        if (version < 2 || range.load(is, binary) < 0)
            return 1;
        if (version < 3 || !GADreadString(is, binary, group) ||
            !GADreadInt(is, binary, buttonType))
            return 1;
        if (version < 4 || !GADreadInt(is, binary, width) ||
            !GADreadInt(is, binary, decimal) ||
            !GADreadInt(is, binary, disableFree))
            return 1;
        if (version < 5 || !GADreadString(is, binary, moviePath))
            return 1;
        // The last item of this form, so its result does not matter: on failure the time stays 0.
        GADreadFloat(is, binary, movieIconTime);
        return 1;
    }

    // Keyword form: "end", an empty keyword or the end of the data ends
    // the record; the last of repeated keywords wins. Every keyword uses
    // up bytes of the stream, so the loop ends with the data.
    std::string keyword;
    while (GADreadString(is, binary, keyword) && !keyword.empty() &&
           keyword != "end") {
        bool ok = true;
        switch (descField(keyword)) {
        case F_NAME: ok = GADreadString(is, binary, name); break;
        case F_LABEL: ok = GADreadString(is, binary, label); break;
        case F_HELP: ok = GADreadString(is, binary, help); break;
        case F_GROUP: ok = GADreadString(is, binary, group); break;
        case F_DISABLE_FREE: ok = GADreadInt(is, binary, disableFree); break;
        // The value of this keyword is a whole range record, not a single item. Its loader resets
        // the range first, so a repeated keyword replaces the earlier range rather than merging
        // with it.
        case F_CONSTRAINT: ok = range.load(is, binary) >= 0; break;
        case F_WIDTH: ok = GADreadInt(is, binary, width); break;
        case F_DECIMAL: ok = GADreadInt(is, binary, decimal); break;
        case F_BUTTON_TYPE: ok = GADreadInt(is, binary, buttonType); break;
        case F_MOVIE_PATH: ok = GADreadString(is, binary, moviePath); break;
        case F_MOVIE_ICON_TIME:
            ok = GADreadFloat(is, binary, movieIconTime);
            break;
        case F_MOVIE_SUB_RANGE:
            ok = GADreadInt(is, binary, movieSubRange);
            break;
        case F_MOVIE_START_TIME:
            ok = GADreadFloat(is, binary, movieStartTime);
            break;
        case F_MOVIE_END_TIME:
            ok = GADreadFloat(is, binary, movieEndTime);
            break;
        case F_MOVIE_PICK: ok = GADreadInt(is, binary, moviePick); break;
        case F_MOVIE_LIMIT: ok = GADreadInt(is, binary, movieLimit); break;
        case F_UNKNOWN: {
            UTprintError("Unknown token: (%s) \n", keyword.c_str());
            // The value of an unknown keyword is taken as one string and dropped, which brings the
            // stream to the next keyword when the value was stored that way.
            std::string dropped;
            ok = GADreadString(is, binary, dropped);
            break;
        }
        }
        // A value that could not be read ends the record but does not fail it; the fields read so
        // far are kept.
        if (!ok)
            break;
    }
    return 1;
}

const std::string &GAD_ChannelDesc::getLabel(int expandBreaks)
{
    const bool expand = expandBreaks != 0;
    // The label is a public field that can change without notice, so the text is compared with a
    // copy of the label it was made from, and with the mode it was made in. The returned reference
    // is to the kept text, which a later call may rewrite.
    if (myLabelValid && myLabelExpanded == expand && myLabelSource == label)
        return myLabelText;
    myLabelSource = label;
    myLabelExpanded = expand;
    myLabelValid = true;
    myLabelText.clear();
    for (size_t i = 0; i < label.size(); i++) {
        // The size test keeps a backslash at the very end of the label as it is. The four
        // characters a\nb become a, a line break and b, the extra step skipping the n.
        if (expand && label[i] == '\\' && i + 1 < label.size() &&
            label[i + 1] == 'n') {
            myLabelText += '\n';
            i++;
        } else {
            myLabelText += label[i];
        }
    }
    return myLabelText;
}

// --- GAD_ChannelDescList

std::unique_ptr<GAD_ChannelDesc> GAD_ChannelDescList::newDesc() const
{
    return std::make_unique<GAD_ChannelDesc>();
}

void GAD_ChannelDescList::clear()
{
    myDescs.clear();
    mySerial++;
}

int GAD_ChannelDescList::load(std::istream &is, int binary)
{
    // Clearing comes before the header is checked, so a refused list leaves this one empty, not as
    // it was.
    clear();
    int version = 0;
    if (!GADreadInt(is, binary, version) || version != VERSION)
        return -1;
    int count = 0;
    if (!GADreadInt(is, binary, count) || count < 0)
        return -1;
    // Every description takes at least its version number: four bytes in
    // binary, a digit and a separator in text (the last may lack the
    // separator). A count the data cannot hold is refused up front.
    const long long left = UTstreamBytesLeft(is);
    const long long least = binary ? 4 : 2;
    // Twelve bytes left allow three binary descriptions; in text, the five bytes "1 1 1" allow (5
    // + 1) / 2 = 3. A negative byte count skips this test, and the loop then stops at the first
    // description without a version.
    if (left >= 0 && (long long)count > (left + (binary ? 0 : 1)) / least)
        return -1;
    int answer = 0;
    for (int i = 0; i < count; i++) {
        std::unique_ptr<GAD_ChannelDesc> d = newDesc();
        if (d->load(is, binary) < 0) {
            // Descriptions loaded before the failing one stay in the list, although the answer is
            // -1.
            answer = -1;
            break;
        }
        myDescs.push_back(std::move(d));
        mySerial++;
    }
    mySerial++;
    return answer;
}

void GAD_ChannelDescList::append(std::unique_ptr<GAD_ChannelDesc> desc)
{
    if (!desc)
        return;
    myDescs.push_back(std::move(desc));
    mySerial++;
}

void GAD_ChannelDescList::remove(int i)
{
    if (i < 0 || i >= entries())
        return;
    myDescs.erase(myDescs.begin() + i);
    mySerial++;
}

GAD_ChannelDesc *GAD_ChannelDescList::duplicate(int i)
{
    GAD_ChannelDesc *src = getDesc(i);
    if (!src)
        return nullptr;
    std::unique_ptr<GAD_ChannelDesc> copy = newDesc();
    copy->assign(*src);
    // The plain pointer is taken before the list takes ownership. It survives later insertions,
    // since the vector moves only the owning pointers, but not the removal of the description.
    GAD_ChannelDesc *result = copy.get();
    myDescs.insert(myDescs.begin() + i + 1, std::move(copy));
    mySerial++;
    return result;
}

GAD_ChannelDesc *GAD_ChannelDescList::lastOrNew()
{
    if (myDescs.empty())
        append(newDesc());
    else
        mySerial++;
    return myDescs.back().get();
}

void GAD_ChannelDescList::assign(const GAD_ChannelDescList &other)
{
    if (&other == this)
        return;
    myDescs.clear();
    for (const auto &d : other.myDescs) {
        // Copies are made by this list's own newDesc, so they have the type this list makes,
        // whatever the other list holds.
        std::unique_ptr<GAD_ChannelDesc> copy = newDesc();
        copy->assign(*d);
        myDescs.push_back(std::move(copy));
    }
    usesRange = other.usesRange;
    usesButtonType = other.usesButtonType;
    usesMovie = other.usesMovie;
    mySerial++;
}

namespace {

bool holdsBracketPattern(const std::string &s)
{
    return s.find('[') != std::string::npos && s.find(']') != std::string::npos;
}

} // namespace

void GAD_ChannelDescList::expand(int i, int force)
{
    GAD_ChannelDesc *d = getDesc(i);
    if (!d)
        return;
    std::string GAD_ChannelDesc::*fields[3] = {&GAD_ChannelDesc::name,
                                               &GAD_ChannelDesc::label,
                                               &GAD_ChannelDesc::help};
    bool any = force != 0;
    for (auto f : fields)
        any = any || holdsBracketPattern(d->*f);
    if (!any)
        return;
    // The words of each field, taken before the descriptions change.
    std::vector<std::vector<std::string>> words(3);
    size_t count = 0;
    for (int k = 0; k < 3; k++) {
        const std::string &text = d->*fields[k];
        // Without force, a field that has no brackets yields no words and is left alone even when
        // another field is expanded.
        if (!force && !holdsBracketPattern(text))
            continue;
        UT_PatternList list(MAX_EXPANDED);
        const int n = list.expand(text.c_str(), nullptr);
        for (int w = 0; w < n && w < MAX_EXPANDED; w++)
            words[(size_t)k].push_back(list.getName(w));
        count = std::max(count, words[(size_t)k].size());
    }
    for (size_t w = 0; w < count; w++) {
        const int at = i + (int)w;
        if (at >= entries()) {
            // The copy is taken from the last description as already changed by earlier rounds.
            // With i = 1 in a list of two, three name words and one label word, descriptions 2 and
            // 3 are appended with their own names, and both inherit the label word given to
            // description 1.
            std::unique_ptr<GAD_ChannelDesc> copy = newDesc();
            copy->assign(*myDescs.back());
            myDescs.push_back(std::move(copy));
        }
        GAD_ChannelDesc *target = myDescs[(size_t)at].get();
        for (int k = 0; k < 3; k++)
            if (w < words[(size_t)k].size())
                target->*fields[k] = words[(size_t)k][w];
    }
    mySerial++;
}
