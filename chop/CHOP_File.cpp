#include "chop/CHOP_File.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "io/VFS_Open.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_File.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_KeyedHash.h"

namespace {

enum FileParm { FL_FILE = 0, FL_NAMEOPTION, FL_NAME, FL_RATEOPTION, FL_RATE,
                FL_LEFT, FL_RIGHT, FL_DEFVAL };
static_assert(FL_DEFVAL == 7, "File parameters keep their table order");

enum FileNames { FN_IN_FILE = 0, FN_NEW = 1, FN_FILENAME = 2 };
enum FileRate { FR_NO_CHANGE = 0, FR_OVERRIDE = 1, FR_RESAMPLE = 2 };
static_assert(FN_FILENAME == 2 && FR_RESAMPLE == 2, "File menus keep their positions");

// Error of the "CHOP" family: File not found.
constexpr int CHOP_ERR_FILE_NOT_FOUND = 60;
// The most new names the Name parameter gives.
constexpr int CHOP_FILE_MAX_NAMES = 512;

// The modification time of the disk file a name reads, or -1. Synth
// content may look only at the files of its scratch folder: the members of
// its archive do not change, and no other file of the machine is its to
// probe, not even for its existence or time.
int64_t clipFileTime(const char *name, const VFS_Access &access)
{
    std::string path;
    if (!vfsChangingPath(name, access, &path))
        return -1;
    SYS_StatInfo info;
    if (SYSstat(path.c_str(), &info) != 0)
        return -1;
    return info.mtime;
}

// The channel name a file name gives: after the last "/", before the last
// "." (a leading dot counts as part of the name).
std::string clipBaseName(const std::string &file)
{
    const size_t slash = file.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t end = file.rfind('.');
    if (end == std::string::npos || end < start)
        end = file.size();
    else if (end == start)
        end = start + 1;
    return file.substr(start, end - start);
}

} // namespace

PRM_Template *CHOPgetFileTemplates()
{
    static PRM_Name fileName("file", "Channel File");
    static PRM_Name nameOptionName("nameoption", "Name Options");
    static PRM_Name nameName("name", "Name");
    static PRM_Name rateOptionName("rateoption", "Rate Options");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name &leftName = CHOPleftName();
    static PRM_Name &rightName = CHOPrightName();
    static PRM_Name &defName = CHOPdefValName();
    static PRM_Name nameItems[] = {PRM_Name("infile", "Use Names In File"),
                                   PRM_Name("new", "Use New Names"),
                                   PRM_Name("filename", "Use Filename"), PRM_Name()};
    static PRM_Name rateItems[] = {PRM_Name("nochange", "No Change"),
                                   PRM_Name("override", "Override"),
                                   PRM_Name("resample", "Resample"), PRM_Name()};
    static PRM_ChoiceList nameMenu(PRM_CHOICELIST_SINGLE, nameItems);
    static PRM_ChoiceList rateMenu(PRM_CHOICELIST_SINGLE, rateItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Default untitled(0, "untitled.bclip"),
        chan0(0, "chan0");
    static PRM_Range &rateRange = CHOPsampleRateRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"File", 8}},
        {PRM_Template(PRM_WORD_FILE, 1, &fileName, &untitled),
         PRM_Template(PRM_WORD_MENU, 1, &nameOptionName, PRMzeroDefaults, &nameMenu),
         PRM_Template(PRM_WORD_STRING, 1, &nameName, &chan0),
         PRM_Template(PRM_WORD_MENU, 1, &rateOptionName, PRMzeroDefaults, &rateMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange),
         PRM_Template(PRM_WORD_MENU, 1, &leftName, PRMzeroDefaults, &CHOPextendOrKeepMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &rightName, PRMzeroDefaults, &CHOPextendOrKeepMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &defName, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

CHOP_File::CHOP_File(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("file") : -1;
}

int CHOP_File::fileChanged(float t)
{
    return fileChangedFor(t, myLoadAccess);
}

int CHOP_File::fileChangedFor(float t, const VFS_Access &access)
{
    UT_String name;
    evalString(name, myBase + FL_FILE, 0, t);
    const int64_t when = clipFileTime(name.buffer(), access);
    return when >= 0 && when > myFileTime;
}

int CHOP_File::needToCook(const OP_Context &ctx)
{
    return CHOP_Node::needToCook(ctx) || fileChangedFor(ctx.time, ctx.dataAccess());
}

int CHOP_File::cook(OP_Context &ctx)
{
    if (!myFlags.cooking && fileChangedFor(ctx.time, ctx.dataAccess()))
        myFlags.forceCook = 1;
    return CHOP_Node::cook(ctx);
}

void CHOP_File::resample(const CL_Clip &source, float rate)
{
    const double n = source.getTrackLength();
    const double m = std::floor((double)rate / source.getRate() * n + 0.5);
    myClip->setStart(source.getStart());
    myClip->setRate(rate);
    if (!checkSampleBudget(m, source.getNumTracks() > 0 ? source.getNumTracks() : 1))
        return;
    myClip->setTrackLength((int)m, 0);
    const int length = myClip->getTrackLength();
    const float first = source.getStart();
    const float last = (float)(source.getStart() + n - 1);
    for (int i = 0; i < source.getNumTracks(); i++) {
        const CL_Track &from = *source.getTrack(i);
        CL_Track *to = myClip->addTrack(from, 0, from.getName());
        source.evaluate(from, first, last, to->getData(), length);
    }
}

void CHOP_File::applyExtend(float t)
{
    const int left = CHOPextendMenuToType(evalInt(myBase + FL_LEFT, 0, t));
    const int right = CHOPextendMenuToType(evalInt(myBase + FL_RIGHT, 0, t));
    if (left < 0 && right < 0)
        return;
    const float defval = evalFloat(myBase + FL_DEFVAL, 0, t);
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        CHOPsetTrackExtend(*myClip->getTrack(i), left, right, defval);
    }
}

void CHOP_File::rename(float t)
{
    std::vector<std::string> names;
    if (evalInt(myBase + FL_NAMEOPTION, 0, 0.0f) == FN_NEW) {
        UT_String text;
        evalString(text, myBase + FL_NAME, 0, t);
        const int n = myNames.expand(text.buffer() ? text.buffer() : "", nullptr);
        for (int i = 0; i < n && i < CHOP_FILE_MAX_NAMES; i++)
            names.emplace_back(myNames.getName(i));
    } else {
        UT_String text;
        evalString(text, myBase + FL_FILE, 0, t);
        names.push_back(clipBaseName(text.buffer() ? text.buffer() : ""));
    }
    // No names: the tracks keep the names of the file.
    if (names.empty())
        return;
    // Temporary names first, so that a new name never meets a track that
    // has not taken its own new name yet. A temporary name is a prefix that
    // is the base (the name less its trailing digits) of no new name,
    // followed by the track's index: it equals no new name and shares no
    // base with one, so it never counts in a unique name.
    std::unordered_set<std::string, UT_KeyedStringHasher> newBases;
    for (const std::string &raw : names) {
        const std::string n = CLsanitizeName(raw.c_str());
        int length = 0;
        uint8_t sum = 0;
        CLnameBase(n.c_str(), length, sum);
        newBases.insert(n.substr(0, (size_t)length));
    }
    std::string prefix = "_";
    while (newBases.count(prefix))
        prefix += '_';
    for (int i = 0; i < myClip->getNumTracks(); i++)
        myClip->getTrack(i)->setName((prefix + std::to_string(i)).c_str());
    // Then the new names in order. Only tracks named earlier in this pass
    // can hold a new name: they are kept by name, and by base with the
    // largest numeric suffix, so that each name and unique variant is
    // found at once (the same names as asking the clip).
    std::unordered_set<std::string, UT_KeyedStringHasher> taken;
    std::unordered_map<std::string, int, UT_KeyedStringHasher> largestSuffix;
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        // The name as the track will hold it: a name that only becomes a
        // taken one once its characters are made valid ("run.take" after
        // "run_take") must take a unique variant too, or two channels of the
        // clip would share one name and the later ones could not be found.
        std::string name = CLsanitizeName(names[(size_t)i % names.size()].c_str());
        if (taken.count(name)) {
            int length = 0;
            uint8_t sum = 0;
            CLnameBase(name.c_str(), length, sum);
            std::string base = name.substr(0, (size_t)length);
            auto found = largestSuffix.find(base);
            const int next =
                found == largestSuffix.end() ? 1 : std::max(1, found->second + 1);
            name = CLnumberedName(base, next,
                                  [&taken](const std::string &n) { return taken.count(n) > 0; });
        }
        CL_Track *track = myClip->getTrack(i);
        track->setName(name.c_str());
        taken.insert(track->name());
        std::string base = track->name().substr(0, (size_t)track->getBaseLength());
        auto slot = largestSuffix.emplace(base, track->getSuffix());
        if (!slot.second)
            slot.first->second = std::max(slot.first->second, track->getSuffix());
    }
}

int CHOP_File::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const int rateOption = evalInt(myBase + FL_RATEOPTION, 0, 0.0f);
    const bool resampling = rateOption == FR_RESAMPLE;
    const bool overriding = rateOption == FR_OVERRIDE;
    destroyClip();
    float rate = 0;
    std::unique_ptr<CL_Clip> temporary;
    if (overriding || resampling) {
        rate = evalFloat(myBase + FL_RATE, 0, t);
        if (!std::isfinite(rate) || (rate >= -1e-5f && rate <= 1e-5f)) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            return severity();
        }
        if (resampling)
            temporary = std::make_unique<CL_Clip>(*myClip);
    }
    CL_Clip &target = temporary ? *temporary : *myClip;
    UT_String file;
    evalString(file, myBase + FL_FILE, 0, t);
    const char *name = file.buffer();
    // The file opens with the request's data access (the trust of the
    // commands running the cook when the caller named none); a project
    // never reads standard input.
    const VFS_Access access = ctx.dataAccess();
    if (!name || !*name || target.loadFile(name, access, false, ctx.cookingBudget()) != 0) {
        // Nothing of a failed load is kept, not even as free tracks.
        destroyClip();
        if (myClip == myOwnClip)
            myOwnClip->deleteFreeTracks();
        UTaddError(theFamilyName, CHOP_ERR_FILE_NOT_FOUND);
    } else {
        myLoadAccess = access;
        const int64_t when = clipFileTime(name, access);
        if (when >= 0)
            myFileTime = when;
        if (overriding)
            myClip->setRate(rate);
        else if (resampling)
            resample(*temporary, rate);
    }
    applyExtend(t);
    if (evalInt(myBase + FL_NAMEOPTION, 0, 0.0f) != FN_IN_FILE)
        rename(t);
    return severity();
}
