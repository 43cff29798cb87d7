// The soft-lock and SOP flag loaders: a record read directly in both
// forms and applied to a line, then the same bytes as one stored entry of
// a soft-locked line in a project ("slock", "bslock", "sop", "bsop",
// "def", "data" or "bdata", chosen by the first byte), loaded through the
// director and cooked at two times.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "fuzz/FuzzProject.h"
#include "gu/GU_Detail.h"
#include "io/UT_CPIOPacket.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_SoftLock.h"

namespace {

FuzzSession *theSession = nullptr;
std::ostringstream theSink;

const char *const theEntries[] = {"slock", "bslock", "sop", "bsop",
                                  "def",   "data",   "bdata"};

void addMember(std::ostream &out, const std::string &name,
               const std::string &body)
{
    UT_CPIOPacket p;
    std::ostream *s = p.openWrite();
    s->write(body.data(), std::streamsize(body.size()));
    p.closeWrite(out, name.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession();
    CMD_Manager *cmd = theSession->director->getCommandManager();
    cmd->setOutputStream(&theSink);
    cmd->setErrorStream(&theSink);
    cmd->setBudget(CMD_SYNTH, {2000, 0.02});
    cmd->setBudget(CMD_TRUSTED, {2000, 0.02});
    cmd->setFrameBudget(0.02);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t pick = size ? data[0] : 0;
    const std::string body(reinterpret_cast<const char *>(data) + (size ? 1 : 0),
                           size ? size - 1 : 0);

    // The record alone, applied to a detail of a few points.
    {
        SOP_SoftLockData record;
        std::istringstream in(body);
        const long long length = (pick & 0x80) ? -1 : (long long)body.size();
        if (record.load(in, pick & 1, length) == SOP_SOFTLOCK_LOADED) {
            GU_Detail d;
            for (int i = 0; i < 4; i++)
                d.appendPoint();
            record.apply(d);
        }
        UTgetErrorManager()->clearErrors();
    }

    // The same bytes as an entry of a soft-locked line in a project.
    std::ostringstream archive;
    addMember(archive, "obj/geo1.init", "type = geo\n");
    addMember(archive, "obj/geo1/line1.init", "type = line\n");
    addMember(archive, "obj/geo1/line1.parm", "{\n    points\t( 4 )\n}\n");
    addMember(archive, "obj/geo1/line1.def",
              (pick & 2) ? "flags = lock soft display on\nend\n"
                         : "flags = display on\nend\n");
    const char *entry = theEntries[(pick >> 2) % 7];
    addMember(archive, std::string("obj/geo1/line1.") + entry, body);
    UT_CPIOPacket trailer;
    trailer.writeTrailer(archive);

    OP_Director *director = theSession->director.get();
    std::istringstream in(archive.str());
    director->load(in, 0, 0, nullptr, 0);
    director->getCommandManager()->startFrame();
    if (auto *line = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/line1"))) {
        for (float t : {0.0f, 0.5f}) {
            OP_Context ctx(t);
            line->getCookedGeo(ctx);
        }
        // Locking again from what was loaded.
        line->setLock(OP_SOFT_LOCK, 0, pick & 0x40);
        OP_Context ctx(0.25f);
        line->getCookedGeo(ctx);
    }
    theSession->clear();
    theSink.str(std::string());
    return 0;
}
