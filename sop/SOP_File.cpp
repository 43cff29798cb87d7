#include "sop/SOP_File.h"

#include <cstdlib>
#include <string>

#include "gu/GU_Detail.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Open.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "sys/SYS_File.h"
#include "util/UT_Budget.h"
#include "util/UT_BudgetShare.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// The default geometry of the installation, looked up once.
const std::string &defaultGeometry()
{
    static const std::string path = [] {
        std::string p;
        if (char *found = UTfindPathFile("geo/defgeo.kvg", nullptr)) {
            p = found;
            std::free(found);
        }
        return p;
    }();
    return path;
}

// The status of the disk file a name reads, as the access may look at it
// (synth content only at the files of its scratch folder: no other path of
// the machine is its to probe, not even for its existence or time); false
// when there is none.
bool fileStatus(const char *name, const VFS_Access &access, SYS_StatInfo &info)
{
    std::string path;
    return vfsChangingPath(name, access, &path) && SYSstat(path.c_str(), &info) == 0;
}

// Modification time of name in seconds; -1 when it cannot be taken.
int64_t modificationTime(const char *name, const VFS_Access &access)
{
    SYS_StatInfo info;
    return fileStatus(name, access, info) ? info.mtime : -1;
}

SOP_FileStamp stampOf(const char *name, const VFS_Access &access)
{
    SOP_FileStamp s;
    SYS_StatInfo info;
    if (fileStatus(name, access, info)) {
        s.size = info.size;
        s.seconds = info.mtime;
        s.nanoseconds = info.mtimeNsec;
    }
    return s;
}

} // namespace

PRM_Template *SOPgetFileTemplates()
{
    static PRM_Name fileName("file", "Geometry File");
    static PRM_Default fileDefault(0.0f, defaultGeometry().c_str());
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_GEOMETRY_FILE, 8, 1, &fileName, &fileDefault),
        PRM_Template()};
    return t;
}

int SOP_File::cookGeometry(OP_Context &ctx)
{
    UT_String name;
    evalString(name, "file", 0, ctx.time);
    const char *n = name.buffer();
    if (!n || !*n) {
        UTaddError("SOP", SOP_ERR_NO_GEOMETRY_FILE);
        gdp->clear();
    } else if (!myRefusal.empty() && myRefusedName == n && stampOf(n, ctx.dataAccess()) == myRefusedStamp) {
        // Refused before and unchanged since: refused again, unread.
        gdp->clear();
        UTaddError("Common", UT_ERR_TEXT, myRefusal.c_str());
    } else {
        myRefusal.clear();
        gdp->stashAll();
        // The file opens at the cook's data access (by default, that of
        // the commands running the cook); the reader polls the cook's
        // interrupt, so a large file stops with the cook.
        // The cook's operation around the read keeps a stop raised until
        // the cook has told why it failed.
        UT_Interrupt *interrupt = ctx.interrupt;
        if (interrupt)
            interrupt->opStart("Reading geometry file");
        const UT_StopTracker stops(interrupt);
        const UT_FrameBudget *budget = UTcookingBudget(interrupt);
        const UT_BudgetShare share(budget);
        // A later look for a change sees the disk as this cook's read did,
        // whether or not the read works: a file missing now and written
        // later is a change.
        myLoadAccess = ctx.dataAccess();
        if (gdp->load(n, myLoadAccess, interrupt) < 0) {
            // A failed read may have left part of the file behind; the
            // output is cleared so no half-read file reaches the nodes below.
            gdp->clear();
            if (stops.cause() == UT_STOP_BUDGET) {
                const std::string refusal = stops.refusal();
                // Remembered only when the file itself is what the budget
                // could not take: the data it held passed the memory
                // budget, or its read had nearly the whole frame to itself.
                // A read the frame's other cooks had left little time is
                // tried again in the next frame.
                if (share.stopIsOwn()) {
                    myRefusal = refusal;
                    myRefusedName = n;
                    myRefusedStamp = stampOf(n, ctx.dataAccess());
                }
                UTaddError("Common", UT_ERR_TEXT, refusal.c_str());
            } else if (stops.cause() == UT_STOP_USER) {
                setInterrupted();
                const std::string text = std::string("Reading ") + n + " was interrupted.";
                UTaddError("Common", UT_ERR_TEXT, text.c_str());
            } else {
                std::string arg = " ";
                arg += n;
                UTaddCommonError(UT_ERR_CANT_READ_FILE, arg.c_str());
            }
        } else {
            int64_t t = modificationTime(n, myLoadAccess);
            myFileTime = t < 0 ? 0 : t;
        }
        // An operation refused because the interrupt is raised was still
        // opened: it is closed either way.
        if (interrupt)
            interrupt->opEnd();
        gdp->destroyStashed();
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int SOP_File::fileChanged(float time)
{
    UT_String name;
    evalString(name, "file", 0, time);
    int64_t t = modificationTime(name.buffer(), myLoadAccess);
    if (t < 0)
        return 0;
    return myFileTime < t ? 1 : 0;
}
