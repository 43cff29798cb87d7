#include "chop/CHOP_Phoneme.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <iostream>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_PhonemeText.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

enum PhonemeParm {
    PH_TEXT = 0, PH_FILE, PH_NUMBERS, PH_MONEY, PH_PUNC, PH_CALC, PH_PHONEME, PH_REMOVE,
    PH_ADD, PH_REPLACE, PH_CHANNELNAME, PH_RELATIVE, PH_START, PH_END, PH_RATE, PH_LEFT,
    PH_RIGHT, PH_DEFVAL
};
static_assert(PH_DEFVAL == 17, "Phoneme parameters keep their table order");

// Error of the "CHOP" family: File not found.
constexpr int CHOP_ERR_FILE_NOT_FOUND = 60;

// The bytes one phoneme of the list takes: its index and its time.
constexpr size_t thePhonemeBytes = sizeof(int) + sizeof(float);

// The only version of the saved phoneme list.
constexpr int thePhonemeVersion = 1;

int phonemeCalcCallback(void *data, int, float time)
{
    if (auto *node = dynamic_cast<CHOP_Phoneme *>(static_cast<OP_Node *>(data)))
        node->calculate(time);
    return 1;
}

// Remove, Add and Replace: kept buttons that change nothing.
int phonemeNoEditCallback(void *, int, float) { return 1; }

// Reads a phoneme text through the data door: at most the longest text,
// carriage returns dropped. Empty with error set on failure. Every name is
// a file name, "stdin" included: the door reads no standard input.
bool readPhonemeText(const std::string &name, std::string &text, std::string &error)
{
    std::unique_ptr<std::istream> in =
        vfsOpenRead(name.c_str(), VFS_Purpose::CLIP, CMDdataAccess(), &error);
    if (!in)
        return false;
    char buffer[65536];
    text.clear();
    while (in->read(buffer, sizeof(buffer)) || in->gcount() > 0) {
        for (std::streamsize i = 0; i < in->gcount(); i++)
            if (buffer[i] != '\r')
                text.push_back(buffer[i]);
        if (text.size() > CHOP_PHONEME_TEXT_MAX) {
            error = name + ": the text is longer than " +
                    std::to_string(CHOP_PHONEME_TEXT_MAX) + " bytes";
            text.clear();
            return false;
        }
    }
    return true;
}

} // namespace

PRM_Template *CHOPgetPhonemeTemplates()
{
    static PRM_Name modeItems[] = {PRM_Name("ignore", "Ignore"), PRM_Name("expand", "Expand"),
                                   PRM_Name()};
    static PRM_ChoiceList modeMenu(PRM_CHOICELIST_SINGLE, modeItems);
    static PRM_Name phonemeItems[CHOP_PHONEME_COUNT + 1];
    static PRM_ChoiceList phonemeMenu = [] {
        for (int i = 0; i < CHOP_PHONEME_COUNT; i++)
            phonemeItems[i] = PRM_Name(CHOPphonemeName(i), CHOPphonemeName(i));
        phonemeItems[CHOP_PHONEME_COUNT] = PRM_Name();
        return PRM_ChoiceList(PRM_CHOICELIST_SINGLE, phonemeItems);
    }();
    static PRM_Name names[] = {
        PRM_Name("text", "Text"),       PRM_Name("file", "File"),
        PRM_Name("numbers", "Numbers"), PRM_Name("money", "Money"),
        PRM_Name("punc", "Punctuation"), PRM_Name("calc", "Calculate Phonemes"),
        PRM_Name("phoneme", "Phoneme"), PRM_Name("remove", "Remove"),
        PRM_Name("add", "Add"),         PRM_Name("replace", "Replace"),
        PRM_Name("channelname", "Channel Name")};
    static PRM_Default hello(0, "hello"), empty(0, ""), chan(0, "chan1");
    std::vector<PRM_Template> own = {
        PRM_Template(PRM_WORD_STRING, 1, &names[0], &hello),
        PRM_Template(PRM_WORD_FILE, 1, &names[1], &empty),
        PRM_Template(PRM_WORD_MENU, 1, &names[2], PRMoneDefaults, &modeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[3], PRMoneDefaults, &modeMenu),
        PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMzeroDefaults, &modeMenu),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[5], PRMzeroDefaults, nullptr, nullptr,
                     phonemeCalcCallback),
        PRM_Template(PRM_WORD_MENU, 1, &names[6], PRMzeroDefaults, &phonemeMenu),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[7], PRMzeroDefaults, nullptr, nullptr,
                     phonemeNoEditCallback),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[8], PRMzeroDefaults, nullptr, nullptr,
                     phonemeNoEditCallback),
        PRM_Template(PRM_WORD_BUTTON, 1, &names[9], PRMzeroDefaults, nullptr, nullptr,
                     phonemeNoEditCallback),
        PRM_Template(PRM_WORD_STRING, 1, &names[10], &chan),
        PRM_Template(PRM_WORD_MENU, 1, &CHOPrelativeName(), PRMoneDefaults, &CHOPabsoluteOrRelativeMenu())};
    for (const PRM_Template &p : CHOPchannelPageTemplates(true, true))
        own.push_back(p);
    static PRM_Template *t =
        CHOPbuildTemplates({{"Phoneme", 6}, {"Edit", 4}, {"Channel", 8}}, own);
    return t;
}

CHOP_Phoneme::CHOP_Phoneme(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("text") : -1;
}

CHOP_Phoneme::~CHOP_Phoneme() = default;

void CHOP_Phoneme::calculate(float t)
{
    UT_String file, text;
    evalString(file, myBase + PH_FILE, 0, t);
    evalString(text, myBase + PH_TEXT, 0, t);
    const int numbers = evalInt(myBase + PH_NUMBERS, 0, t);
    const int money = evalInt(myBase + PH_MONEY, 0, t);
    const int punc = evalInt(myBase + PH_PUNC, 0, t);
    // The former lists are given back before the new ones are made.
    std::vector<float>().swap(myTimes);
    std::vector<int>().swap(myPhonemes);
    myHeld.set(0);
    myFileError.clear();
    myBudgetError.clear();
    CHOP_PhonemeTranslator translator;
    translator.setModes(numbers, money, punc);
    // A phoneme keeps an index and a time: the translation takes at most
    // as many as the memory budget has room for, its indices made straight
    // from each phoneme string (no list of strings is kept).
    const double room =
        std::max(0.0, double(UT_MemoryBudget::getLimit()) - double(UT_MemoryBudget::getHeld()));
    const size_t limit = size_t(room / double(thePhonemeBytes));
    translator.setIndexSink(&myPhonemes, limit);
    if (file.buffer() && *file.buffer()) {
        std::string body, error;
        if (readPhonemeText(file.buffer(), body, error)) {
            translator.setSource(body.data(), body.size());
            translator.setOutput(1);
            translator.phonTranslate();
        } else {
            myFileError = error.empty() ? " " : error;
        }
    }
    if (text.buffer() && *text.buffer()) {
        // The typed text is held to the file's bound too: the translation's
        // work and list grow with the text and run at the button press.
        const size_t len = std::min(std::strlen(text.buffer()), CHOP_PHONEME_TEXT_MAX);
        translator.setSource(text.buffer(), len);
        translator.setOutput(1);
        translator.phonTranslate();
    }
    if (translator.overflowed()) {
        // Refused whole: a cut list would say a different text.
        std::vector<int>().swap(myPhonemes);
        myBudgetError = UT_MemoryBudget::refusal(double(limit + 1) * double(thePhonemeBytes));
    }
    const size_t n = myPhonemes.size();
    myTimes.reserve(n);
    for (size_t i = 0; i < n; i++)
        myTimes.push_back((float)((double)(i + 1) / (double)(n + 1)));
    myHeld.set(int64_t(myTimes.capacity() * sizeof(float) + myPhonemes.capacity() * sizeof(int)));
    // Setting the menu to its own value marks the node changed.
    setFloat(myBase + PH_PHONEME, (float)evalInt(myBase + PH_PHONEME, 0, 0.0f), 0, 0.0f);
    forceCook();
}

int CHOP_Phoneme::loadPhonemes(std::istream &is, int binary)
{
    // A bad section leaves the list empty and says why: the saved data
    // comes with the synth.
    auto fail = [](const char *why) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, (std::string("CHOP_Phoneme: ") + why).c_str());
        return 0;
    };
    int version = 0, n = 0;
    if (!CHOPreadInt(is, binary, version))
        return fail("Truncated entry");
    if (version != thePhonemeVersion) {
        std::cerr << "CHOP_Phoneme: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOPreadInt(is, binary, n) || n < 0)
        return fail("Truncated entry");
    // Each value takes 4 bytes, or a digit and a separator in text.
    const std::streamoff left = CHOPbytesLeft(is);
    if ((std::streamoff)n * 2 * (binary ? 4 : 1) > left + (binary ? 0 : 1))
        return fail("Truncated entry");
    // The times, the values read and the indices kept, against the
    // memory budget (the lists they replace given back).
    const double bytes = double(n) * double(2 * sizeof(float) + sizeof(int));
    if (!UT_MemoryBudget::allows(bytes, double(myHeld.get())))
        return fail(UT_MemoryBudget::refusal(bytes).c_str());
    std::vector<float> times((size_t)n), values((size_t)n);
    for (float &v : times)
        if (!CHOPreadFloat(is, binary, v))
            return fail("Truncated entry");
    for (float &v : values)
        if (!CHOPreadFloat(is, binary, v))
            return fail("Truncated entry");
    // The list holds indices of the phoneme alphabet: a value that does
    // not truncate to one names no phoneme (and truncating a non-finite
    // or huge one is undefined), and a non-finite time has no place in
    // the range.
    std::vector<int> phonemes((size_t)n);
    for (int i = 0; i < n; i++) {
        const float v = values[(size_t)i];
        if (!std::isfinite(times[(size_t)i]) || !(v > -1.0f && v < (float)CHOP_PHONEME_COUNT))
            return fail("Bad saved values");
        phonemes[(size_t)i] = (int)v;
    }
    myTimes = std::move(times);
    myPhonemes = std::move(phonemes);
    myHeld.set(int64_t(myTimes.capacity() * sizeof(float) + myPhonemes.capacity() * sizeof(int)));
    return 1;
}

int CHOP_Phoneme::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                            const char *member)
{
    // The entry's name says its form ("bphoneme" binary words, "phoneme"
    // numbers in text), whatever the archive around it is.
    const bool binaryEntry = entry && !std::strcmp(entry, "bphoneme");
    if (!binaryEntry && (!entry || std::strcmp(entry, "phoneme")))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    std::istringstream in(readEntryBody(is, size));
    myTimes.clear();
    myPhonemes.clear();
    loadPhonemes(in, binaryEntry ? 1 : 0);
    return severity();
}

int CHOP_Phoneme::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    // A file the calculation could not read is reported by the cook that
    // follows it; later cooks lay out what the text gave.
    if (!myFileError.empty()) {
        UTaddError(theFamilyName, CHOP_ERR_FILE_NOT_FOUND);
        if (myFileError != " ")
            UTaddError(theFamilyName, CHOP_ERR_TEXT, myFileError.c_str());
        myFileError.clear();
    }
    if (!myBudgetError.empty()) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, myBudgetError.c_str());
        myBudgetError.clear();
    }
    const float rate = evalFloat(myBase + PH_RATE, 0, t);
    if (std::fabs(rate) <= 1e-5f || !std::isfinite(rate)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        stealGlobalErrors();
        return severity();
    }
    myClip->setRate(rate);
    const int relative = getInput(0) ? evalInt(myBase + PH_RELATIVE, 0, t) : 0;
    // The input is only the reference of relative positions: absolute ones
    // are the values themselves, not the input's start and end.
    const int anchor = relative == CHOP_REL_ABSOLUTE ? -1 : 0;
    double s = getStartIndex(evalFloat(myBase + PH_START, 0, t), ctx, relative, anchor);
    double e = getEndIndex(evalFloat(myBase + PH_END, 0, t), ctx, relative, anchor);
    if (!(s < e))
        std::swap(s, e);
    s = std::floor(s + 0.5);
    e = std::floor(e + 0.5);
    UT_String pattern;
    evalString(pattern, myBase + PH_CHANNELNAME, 0, t);
    const int count = myNames.expand(pattern.buffer(), nullptr);
    const int left = evalInt(myBase + PH_LEFT, 0, t);
    const int right = evalInt(myBase + PH_RIGHT, 0, t);
    const float defval = evalFloat(myBase + PH_DEFVAL, 0, t);
    const double length = e - s + 1;
    if (!std::isfinite(length) || !checkSampleBudget(length, std::max(count, 1))) {
        stealGlobalErrors();
        return severity();
    }
    myClip->setTrackLength((int)length);
    myClip->setStart((float)s);
    for (int j = 0; j < count; j++) {
        CL_Track *track = myClip->addTrack(myNames.getName(j));
        if (!track)
            continue;
        CHOPsetTrackExtend(*track, left, right, defval);
        track->constant((float)j);
    }
    if (CL_Track *first = myClip->getTrack(0)) {
        float *out = first->getData();
        const int L = first->getLength();
        std::fill(out, out + L, 0.0f);
        const size_t n = myPhonemes.size();
        // Where the phoneme at fraction u of the range begins.
        auto offset = [&](double u) {
            return std::floor((1 - u) * s + u * (L + s - 1) - s + 0.5);
        };
        for (size_t i = 0; i < n; i++) {
            const double at = offset(myTimes[i]);
            const double next = i + 1 < n ? offset(myTimes[i + 1]) : (double)L;
            const int a = (int)std::max(0.0, std::min(at, (double)L));
            const int b = (int)std::max(0.0, std::min(next, (double)L));
            for (int k = a; k < b; k++)
                out[k] = (float)myPhonemes[i];
        }
    }
    stealGlobalErrors();
    return severity();
}
