#include "cop/COP_File.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <istream>
#include <vector>

#include "cop/COP_Generator.h"
#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "img/IMG_RasterIO.h"
#include "io/VFS_Open.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "sys/SYS_File.h"
#include "util/UT_DirUtil.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

namespace {

// Offsets from "source", in template order.
enum FileParm { FP_SOURCE = 0, FP_DISKFRAMES = 1, FP_FINDTYPE = 2,
                FP_SIZE = 3 };

// An image file name whose value may name a sequence of frames.
constexpr unsigned IMAGE_SEQUENCE_WORD = PRM_WORD_IMAGE_FILE | 0x100000u;
static_assert(IMAGE_SEQUENCE_WORD == 0x110203,
              "the source keeps its stored type word");

// Frames are kept well inside the integer range, so that a range's length
// and the frames around it never overflow.
constexpr int FRAME_LIMIT = 1 << 30;

int limitFrame(int f)
{
    return std::max(-FRAME_LIMIT, std::min(FRAME_LIMIT, f));
}

PRM_Template *fileTemplates()
{
    static PRM_Name source("source", "Source");
    static PRM_Name diskframes("diskframes", "Start, end, incr.");
    static PRM_Name findtype("findtype", "Missing frames");
    static PRM_Name size("size", "Width and height");
    static PRM_Name fillItems[] = {PRM_Name("fillnone", "Use black"),
                                   PRM_Name("fillnearest", "Use nearest"),
                                   PRM_Name("fillprevious", "Use previous"),
                                   PRM_Name("fillnext", "Use next"),
                                   PRM_Name()};
    static PRM_ChoiceList fillMenu(PRM_CHOICELIST_SINGLE, fillItems);
    static PRM_Default folders[2] = {PRM_Default(4, "Disk"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default frames[3] = {PRM_Default(1), PRM_Default(100),
                                    PRM_Default(100)};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(IMAGE_SEQUENCE_WORD, 1, &source, PRMimageNameDefaults),
        PRM_Template(PRM_WORD_INT, 3, &diskframes, frames),
        PRM_Template(PRM_WORD_MENU, 1, &findtype, PRMzeroDefaults, &fillMenu),
        PRM_Template(PRM_WORD_INT, 2, &size, PRMhundredDefaults),
        PRM_Template()};
    return t;
}

// The data access of reads outside a cook (source changes and the probes
// they make): that of the commands running.
VFS_Access fileAccess() { return OP_Context(0.0f).dataAccess(); }

std::string fileText(const UT_String &s) { return s.buffer() ? s.buffer() : ""; }

// One "%d" of scanf: blanks, a sign and at least one digit, saturated to
// the integer range. Advances p past it on success.
bool scanInt(const char *&p, int &out)
{
    const char *q = p;
    while (std::isspace((unsigned char)*q))
        q++;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!std::isdigit((unsigned char)*q))
        return false;
    long long v = 0;
    while (std::isdigit((unsigned char)*q)) {
        if (v < (long long)INT_MAX + 1)
            v = v * 10 + (*q - '0');
        q++;
    }
    if (negative)
        v = -v;
    out = int(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
    p = q;
    return true;
}

// scanf's literal character: a blank in the format matches any run of
// blanks; any other character matches itself.
bool scanLiteral(const char *&p, const char *literal)
{
    const char *q = p;
    for (const char *l = literal; *l; l++) {
        if (*l == ' ') {
            while (std::isspace((unsigned char)*q))
                q++;
        } else if (*q++ != *l) {
            return false;
        }
    }
    p = q;
    return true;
}

// The file name part after the last "/".
const char *lastComponent(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// What the data door would open in the folder of a source: for trusted
// callers the regular files of the folder, listed by its path; for synth
// content the door itself is asked, name by name (its archive's members
// and its scratch folder are all it may read).
class DoorListing {
public:
    DoorListing(const VFS_Access &access) : myAccess(access) {}

    // 1 when the folder can be listed (synth content: always).
    int list(const std::string &folder)
    {
        if (myAccess.trust == VFS_Trust::SYNTH)
            return 1;
        if (!UTisDirectory(folder.c_str()))
            return 0;
        UT_PtrArray files;
        if (UTlistDirectory(folder.c_str(), &files, nullptr) != 0)
            return 0;
        myNames.reserve(size_t(files.count()));
        for (unsigned i = 0; i < files.count(); i++) {
            char *name = static_cast<char *>(files[i]);
            myNames.emplace_back(name ? name : "");
            std::free(name);
        }
        std::sort(myNames.begin(), myNames.end(),
                  [](const std::string &a, const std::string &b) {
                      return std::strcmp(a.c_str(), b.c_str()) < 0;
                  });
        return 1;
    }

    // Whether the file path (whose last component is looked up) is there.
    bool contains(const std::string &path) const
    {
        if (myAccess.trust == VFS_Trust::SYNTH)
            return bool(vfsOpenRead(path.c_str(), VFS_Purpose::IMAGE,
                                    myAccess));
        const char *name = lastComponent(path);
        return std::binary_search(
            myNames.begin(), myNames.end(), std::string(name),
            [](const std::string &a, const std::string &b) {
                return std::strcmp(a.c_str(), b.c_str()) < 0;
            });
    }

    size_t size() const { return myNames.size(); }

private:
    VFS_Access myAccess;
    std::vector<std::string> myNames;
};

} // namespace

int COPparseFrameRange(const char *text, int &start, int &end, int &incr,
                       size_t &cut)
{
    cut = text ? std::strlen(text) : 0;
    if (!text || cut < 9 || text[cut - 1] != ')')
        return 0;
    const char *open = std::strrchr(text, '(');
    if (!open || open == text)
        return 0;
    size_t keep = size_t(open - text);
    if (keep > 0 && text[keep - 1] == ' ')
        keep--;
    cut = keep;
    int a = 0, b = 0, c = 0;
    const char *p = open;
    if (scanLiteral(p, "(") && scanInt(p, a) && scanLiteral(p, "-") &&
        scanInt(p, b)) {
        const char *q = p;
        if (scanLiteral(q, " by") && scanInt(q, c) && a < b &&
            (long long)c < (long long)b - a + 1) {
            start = a;
            end = b;
            incr = c;
            return 1;
        }
        // "(a-b)": the closing bracket follows the second number.
        q = p;
        if (scanLiteral(q, " )") && *q == '\0') {
            start = a;
            end = b;
            incr = 1;
            return 1;
        }
    }
    return 0;
}

std::string &COP_File::lastSource()
{
    static std::string last;
    return last;
}

OP_TemplateChain *COP_File::getTemplateChain()
{
    static OP_TemplateChain link = {fileTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_File::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_File(net, name, type);
}

COP_File::COP_File(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_Node(parent, name, type), myFileFlags(FILE_SOURCE_EXISTS),
      mySourceIndex(-1), myFileTime(0), myCheckedFrame(INT_MIN)
{
    if (PRM_ParmList *pl = getParmList())
        mySourceIndex = pl->getParmIndex("source");
    if (mySourceIndex < 0)
        return;
    // A new file operator starts with the default of the environment, else
    // with the source last given to any file operator; setting it detects
    // the sequence at once.
    const char *fromEnv = UTgetEnv("COP_DiskDefault");
    std::string initial =
        fromEnv ? std::string(fromEnv) : lastSource();
    if (fromEnv || !initial.empty()) {
        UT_String value(initial.c_str());
        value.makeOwned();
        setString(value, mySourceIndex + FP_SOURCE, 0, 0.0f);
    }
}

COP_File::~COP_File() = default;

std::string COP_File::rawSourceText()
{
    UT_String raw;
    evalString(raw, mySourceIndex + FP_SOURCE, 0, 0.0f, 0);
    return fileText(raw);
}

std::string COP_File::sourceAt(int frame)
{
    UT_String path;
    evalString(path, mySourceIndex + FP_SOURCE, 0, COPtime(frame), 1);
    return fileText(path);
}

int COP_File::getStartFrame()
{
    if (mySourceIndex < 0)
        return COP_Node::getStartFrame();
    return limitFrame(evalInt(mySourceIndex + FP_DISKFRAMES, 0, 0.0f));
}

int COP_File::getEndFrame()
{
    if (mySourceIndex < 0)
        return COP_Node::getEndFrame();
    return limitFrame(evalInt(mySourceIndex + FP_DISKFRAMES, 1, 0.0f));
}

void COP_File::computeResolution(OP_Context &ctx)
{
    if (mySourceIndex < 0)
        return COP_Node::computeResolution(ctx);
    const float w = evalFloat(mySourceIndex + FP_SIZE, 0, ctx.time);
    const float h = evalFloat(mySourceIndex + FP_SIZE, 1, ctx.time);
    ctx.deep = (int16_t)getRasterDepth();
    ctx.xres = COPsizeFromParm(w);
    ctx.yres = COPsizeFromParm(h);
    if ((myFileFlags & FILE_SIZE_READ) && w >= 0)
        return;
    const std::string name = sourceAt(getStartFrame());
    stealGlobalErrors();
    short fw = 0, fh = 0;
    if (name.empty() ||
        !IMG_Raster::getFileResolution(ctx.dataAccess(), name.c_str(), &fw,
                                       &fh)) {
        // A failed probe leaves no error.
        UTgetErrorManager()->clearErrors();
        return;
    }
    myFileFlags |= FILE_SIZE_READ;
    setFloatIfChanged(mySourceIndex + FP_SIZE, fw, 0, 0.0f);
    setFloatIfChanged(mySourceIndex + FP_SIZE, fh, 1, 0.0f);
    ctx.xres = fw;
    ctx.yres = fh;
}

void COP_File::updateNaturalDepth()
{
    if (mySourceIndex < 0 || !getNaturalDepth())
        return COP_Node::updateNaturalDepth();
    myRawSource = rawSourceText();
    const int deep =
        IMGgetFileBits(fileAccess(), myRawSource.c_str()) >= 16;
    if (getRasterDepth() != deep) {
        // The depth follows the file: not a depth chosen by hand, which
        // would end natural depth. The change goes out as one of all
        // parameters.
        holdChangeEvents(1, 0);
        setRasterDepth(deep);
        holdChangeEvents(0, 1);
    }
}

void COP_File::changed(OP_Node *source, int event, intptr_t data)
{
    if (event == OP_PARM_CHANGED && mySourceIndex >= 0) {
        if (data == mySourceIndex + FP_SOURCE)
            sourceChanged(1);
        else if (data == mySourceIndex + FP_DISKFRAMES)
            // The frame range moved: the data counts as cleared, here and
            // downstream.
            opChanged(OP_INPUT_REFERENCE, -1);
    }
    COP_Node::changed(source, event, data);
}

void COP_File::sourceChanged(int detect)
{
    myFileFlags &= ~unsigned(FILE_SIZE_READ);
    myCheckedFrame = INT_MIN;
    myRawSource = rawSourceText();
    lastSource() = myRawSource;

    int start = 1, end = 1, incr = 1;
    size_t cut = 0;
    const int accepted =
        COPparseFrameRange(myRawSource.c_str(), start, end, incr, cut);
    if (accepted) {
        setIntIfChanged(mySourceIndex + FP_DISKFRAMES, incr, 2, 0.0f);
        setIntIfChanged(mySourceIndex + FP_DISKFRAMES, start, 0, 0.0f);
        setIntIfChanged(mySourceIndex + FP_DISKFRAMES, end, 1, 0.0f);
    }
    if (cut < myRawSource.size()) {
        // The suffix goes whether or not it was a range; the text stored
        // back sends no change.
        // lastSource keeps the text as typed, suffix and all: a new file
        // operator that starts with it takes the typed range too.
        myRawSource.resize(cut);
        holdChangeEvents(1, 0);
        UT_String value(myRawSource.c_str());
        value.makeOwned();
        setString(value, mySourceIndex + FP_SOURCE, 0, 0.0f);
        holdChangeEvents(0, 0);
    }
    if (!accepted && detect) {
        detectSequence();
    } else if (!accepted) {
        const int s = evalInt(mySourceIndex + FP_DISKFRAMES, 0, 0.0f);
        const int e = evalInt(mySourceIndex + FP_DISKFRAMES, 1, 0.0f);
        const float i = evalFloat(mySourceIndex + FP_DISKFRAMES, 2, 0.0f);
        setIntIfChanged(mySourceIndex + FP_DISKFRAMES, s, 0, 0.0f);
        setIntIfChanged(mySourceIndex + FP_DISKFRAMES, e, 1, 0.0f);
        setIntIfChanged(mySourceIndex + FP_DISKFRAMES,
                        std::isfinite(i) ? int(std::max(-1e9f, std::min(1e9f, i)))
                                         : 1,
                        2, 0.0f);
    }
    // Every frame may sit in the icon cache (at most the cache's largest
    // size).
    const long long frames = (long long)getEndFrame() - getStartFrame() + 1;
    setCacheSizeIcons(int(std::min<long long>(2 * frames, 32767)));
    myFileFlags |= FILE_RANGE_SET;
    OP_Context at(0.0f);
    at.type = OP_DATA_IMAGE;
    computeResolution(at);
    if (!isDataLocked())
        clearImageCaches(0);
    updateNaturalDepth();
}

void COP_File::detectSequence()
{
    holdChangeEvents(1, 1);
    int start = 1, end = 1, incr = 1;
    myFileFlags &= ~unsigned(FILE_SOURCE_EXISTS);
    myRawSource = rawSourceText();
    const VFS_Access access = fileAccess();
    const bool sequence = myRawSource.find("$F") != std::string::npos ||
                          myRawSource.find("${F") != std::string::npos;
    if (!sequence) {
        const std::string name = sourceAt(0);
        if (!name.empty() &&
            vfsOpenRead(name.c_str(), VFS_Purpose::IMAGE, access))
            myFileFlags |= FILE_SOURCE_EXISTS;
    } else {
        // The folder of the source at frame 0: the text before its last
        // "/", or the working folder.
        const std::string zero = sourceAt(0);
        const size_t slash = zero.rfind('/');
        const std::string folder =
            slash == std::string::npos ? "." : zero.substr(0, slash);
        DoorListing listing(access);
        if (!myRawSource.empty() && listing.list(folder)) {
            myFileFlags |= FILE_SOURCE_EXISTS;
            int first = 0;
            std::string firstName;
            for (int n = 1; n <= FIRST_FRAME_PROBES; n++) {
                const std::string name = sourceAt(n);
                if (listing.contains(name)) {
                    first = n;
                    firstName = name;
                    break;
                }
            }
            if (first) {
                start = end = first;
                int second = 0;
                for (int n = first + 1; n <= first + SECOND_FRAME_PROBES;
                     n++) {
                    const std::string name = sourceAt(n);
                    if (name == firstName)
                        break;
                    if (listing.contains(name)) {
                        second = n;
                        break;
                    }
                }
                if (second) {
                    incr = second - first;
                    // The last frame: steps of incr while the names keep
                    // changing and are there. A true sequence has at most
                    // as many frames as names listed; the door asked name
                    // by name stops where the first frame's probes would.
                    const long long most =
                        access.trust == VFS_Trust::SYNTH
                            ? (long long)FIRST_FRAME_PROBES
                            : (long long)listing.size() + 1;
                    std::string previous = firstName;
                    long long n = first;
                    for (long long step = 0; step < most; step++) {
                        n += incr;
                        if (n > FRAME_LIMIT)
                            break;
                        const std::string name = sourceAt(int(n));
                        if (name == previous || name == firstName ||
                            !listing.contains(name))
                            break;
                        previous = name;
                        end = int(n);
                    }
                }
            }
        }
    }
    setIntIfChanged(mySourceIndex + FP_DISKFRAMES, start, 0, 0.0f);
    setIntIfChanged(mySourceIndex + FP_DISKFRAMES, end, 1, 0.0f);
    setIntIfChanged(mySourceIndex + FP_DISKFRAMES, incr, 2, 0.0f);
    holdChangeEvents(0, 1);
}

int COP_File::loadFrame(const char *path, OP_Context &ctx, int reuseBand)
{
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    if (!dest || !path || !*path)
        return 0;
    const int w = ctx.xres, h = ctx.yres;
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    // Rows of this band that a band of the frame cooked before holds are
    // copied, not read again.
    int keep = 0;
    const IMG_Raster *cached = reuseBand ? cacheFindBand(ctx, &keep) : nullptr;
    dest->setSize(short(w), short(h));
    if (cached && cached != dest && keep > 0 && dest->getPixels()) {
        const size_t row = size_t(w) * size_t(dest->getBytesPerPixel());
        std::memcpy(dest->getPixels(),
                    static_cast<const char *>(cached->getPixels()) +
                        size_t(below - cached->getLinesBelow()) * row,
                    size_t(keep) * row);
    } else {
        keep = 0;
    }
    const unsigned mode = (ctx.flags & OP_CONTEXT_IMAGE) ? FILE_MODE_BIT : 0;
    if ((myFileFlags & FILE_MODE_BIT) != mode) {
        myFileFlags = (myFileFlags & ~unsigned(FILE_MODE_BIT)) | mode;
        keep = 0;
    }
    // The raster the file is read through keeps the open file from band
    // to band of one image, so that each band reads on from the last.
    const int depth = dest->getDepth();
    if (!myFileRaster || myFileRaster->getDepth() != depth) {
        myFileRaster.reset(new IMG_Raster());
        myFileRaster->setDepth(depth);
    }
    myFileRaster->setByteOrder(dest->getByteOrder());
    if (!checkRasterBudget(w, h, depth, double(myFileRaster->getHeldBytes())))
        return 0;
    int ok = myFileRaster->loadBand(ctx.dataAccess(), path, short(w), short(h),
                                    0, ctx.filter, short(below), short(above),
                                    0, 0, short(keep), ctx.interrupt);
    if (ok && keep < h) {
        // A file the reader could not resample to the band's size gives
        // no band.
        if (myFileRaster->getXres() != w || myFileRaster->getYres() != h ||
            !myFileRaster->getPixels() || !dest->getPixels()) {
            ok = 0;
        } else {
            const size_t row = size_t(w) * size_t(dest->getBytesPerPixel());
            std::memcpy(static_cast<char *>(dest->getPixels()) + size_t(keep) * row,
                        static_cast<const char *>(myFileRaster->getPixels()) +
                            size_t(keep) * row,
                        size_t(h - keep) * row);
        }
    }
    // With the image's top band read the file is closed; its pixels are
    // not kept either.
    if (above <= 0)
        myFileRaster->setSize(0, 0);
    dest->setBand(below, above);
    // The time of the file tried, read or not: one that is there but cannot
    // be read (a synth's broken file) is tried again once it changes, not
    // at every cook with every cached frame thrown away.
    {
        const std::string disk = diskPathOf(path, ctx.dataAccess());
        SYS_StatInfo info;
        if (!disk.empty() && SYSstat(disk.c_str(), &info) == 0)
            myFileTime = int64_t(info.mtime);
    }
    return ok;
}

int COP_File::fillMissingFrame(OP_Context &ctx)
{
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    if (!dest)
        return 0;
    // The menu's item number as stored (any int, a synth's too): read as
    // the int it is, never through a float that may not convert back.
    const int fill = evalInt(mySourceIndex + FP_FINDTYPE, 0, 0.0f);
    if (fill == FILL_BLACK) {
        dest->setSize(ctx.xres, ctx.yres);
        clearRaster(dest);
        dest->setBand(COProwsBelow(ctx), COProwsAbove(ctx));
        return 1;
    }
    if (!(myFileFlags & FILE_SOURCE_EXISTS) || fill < FILL_NEAREST ||
        fill > FILL_NEXT)
        return 0;
    const int f = COPframe(ctx.time);
    const int start = getStartFrame(), end = getEndFrame();
    const VFS_Access access = ctx.dataAccess();
    const bool down = fill == FILL_NEAREST || fill == FILL_PREVIOUS;
    const bool up = fill == FILL_NEAREST || fill == FILL_NEXT;
    auto tryFrame = [&](int frame) {
        const std::string name = sourceAt(frame);
        short w = 0, h = 0;
        if (name.empty() || !IMG_Raster::getFileResolution(
                                access, name.c_str(), &w, &h)) {
            UTgetErrorManager()->clearErrors();
            return false;
        }
        OP_Context at(ctx);
        at.copyDataFrom(ctx);
        at.time = COPtime(frame);
        if (loadFrame(name.c_str(), at, 0))
            return true;
        UTgetErrorManager()->clearErrors();
        return false;
    };
    // Rounds move one frame further each way; their number is bounded as
    // the sequence detection's probes are, so that a huge range with no
    // file never holds the cook.
    const int most = FIRST_FRAME_PROBES + SECOND_FRAME_PROBES;
    for (int d = 1; d <= most; d++) {
        const long long lo = (long long)f - d, hi = (long long)f + d;
        const bool tryDown = down && lo >= start && lo <= end;
        const bool tryUp = up && hi <= end && hi >= start;
        if (!tryDown && !tryUp && (!down || lo < start) && (!up || hi > end))
            break;
        if (tryDown && tryFrame(int(lo)))
            return 2;
        if (tryUp && tryFrame(int(hi)))
            return 2;
        if (ctx.interrupt && ctx.interrupt->opInterrupt())
            break;
    }
    // Nothing read: the destination is left as it is, no fill.
    UTgetErrorManager()->clearErrors();
    return 0;
}

std::string COP_File::diskPathOf(const std::string &name,
                                 const VFS_Access &access)
{
    std::string full;
    return vfsChangingPath(name.c_str(), access, &full) && SYSisPlainFile(full.c_str())
               ? full
               : std::string();
}

int COP_File::hasExternalChange(const OP_Context &ctx)
{
    // Before any file was read fileTime is 0: a file that exists is newer,
    // so a file that appears after a failed (or filled) frame is read.
    if (mySourceIndex < 0)
        return 0;
    const int frame = COPframeOf(mapFrame(ctx.getFloatFrame()));
    // The request's own access is looked at in place: a copy of its scratch
    // folder's name would allocate on every request.
    VFS_Access commands;
    if (!ctx.access)
        commands = ctx.dataAccess();
    const VFS_Access &access = ctx.access ? *ctx.access : commands;
    // The path kept is where the file would be, whether or not it is there
    // yet (for synth content: in its scratch folder, the only disk files
    // it may look at), so that a file that appears is seen without
    // evaluating the name again.
    if (frame != myCheckedFrame || access.trust != myCheckedTrust ||
        access.scratchDir != myCheckedScratch) {
        myCheckedFrame = frame;
        myCheckedTrust = access.trust;
        myCheckedScratch = access.scratchDir;
        myCheckedPath.clear();
        const std::string name = sourceAt(frame);
        std::string full;
        if (vfsChangingPath(name.c_str(), access, &full) ||
            (access.trust == VFS_Trust::SYNTH &&
             vfsScratchPath(name.c_str(), access, &full)))
            myCheckedPath = full;
    }
    if (myCheckedPath.empty())
        return 0;
    SYS_StatInfo info;
    if (SYSstat(myCheckedPath.c_str(), &info) != 0 ||
        (info.mode & SYS_MODE_TYPE) != SYS_MODE_REG)
        return 0;
    return int64_t(info.mtime) > myFileTime;
}

int COP_File::needToCook(const OP_Context &ctx)
{
    return COP_Node::needToCook(ctx) ||
           (!isDataLocked() && hasExternalChange(ctx));
}

int COP_File::cook(OP_Context &ctx)
{
    if (!myFlags.cooking && !isDataLocked() && hasExternalChange(ctx)) {
        // The file changed on disk: every cached frame may be stale.
        clearImageCaches(0);
        myFlags.forceCook = 1;
    }
    return COP_Node::cook(ctx);
}

int COP_File::cookMyRaster(OP_Context &ctx)
{
    if (mySourceIndex < 0 || (ctx.flags & 0x2)) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    IMG_Raster *made = dest ? nullptr : new IMG_Raster();
    IMG_Raster *raster = dest ? dest : made;
    raster->setDepth(ctx.deep != 0 ? 1 : 0);
    raster->setSize(ctx.xres, ctx.yres);

    OP_Context at(ctx);
    at.copyDataFrom(ctx);
    at.data = raster;
    at.type = OP_DATA_IMAGE;
    const int frame = COPframeOf(mapFrame(ctx.getFloatFrame()));
    at.time = COPtime(frame);
    const std::string path = sourceAt(frame);

    // What the image library reports of a file it cannot read is replaced
    // by this node's own message below.
    stealGlobalErrors();
    const int read = loadFrame(path.c_str(), at, 1);
    if (!read)
        UTgetErrorManager()->clearErrors();
    const int filled = read ? 0 : fillMissingFrame(at);

    if (!myFlags.timeDependent) {
        PRM_Parm *parm = getParmList()
                             ? getParmList()->getParmPtr(mySourceIndex)
                             : nullptr;
        PRM_Value *value = parm ? parm->getValue() : nullptr;
        if (value && value->isTimeDependent())
            myFlags.timeDependent = 1;
    }
    if (myFlags.timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    else
        ctx.flags &= ~OP_CONTEXT_TIMEDEP;

    if (!read && !filled) {
        // Nothing read and nothing filled: the frame has no image.
        deleteRaster(made);
        UTaddError("COP", COP_ERR_FILE_READ, path.c_str());
    } else if (!read) {
        // A filled frame is usable downstream: its missing file is a
        // warning (an error would stop every node below at its input, so
        // the fill would never reach them).
        UTaddWarning("COP", COP_ERR_FILE_READ, path.c_str());
        if (!dest && filled == 1) {
            OP_Context key(ctx);
            key.flags |= OP_CONTEXT_TIMEDEP;
            cacheAdd(made, key, 1);
        } else {
            OP_Context key(ctx);
            key.copyDataFrom(ctx);
            storeCookedRaster(made, key);
        }
    } else {
        OP_Context key(ctx);
        key.copyDataFrom(ctx);
        storeCookedRaster(made, key);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
