// The deform operator over capture attributes made from the input bytes:
// points, pairs of (region index, weight), region paths (real, unknown and
// malformed ones) and region records of any length, all as raw floats;
// cooked through the director at two times with and without normals.
// Positions that go in finite come out finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "fuzz/FuzzProject.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "io/UT_CPIOPacket.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"

namespace {

FuzzSession *theSession = nullptr;
std::ostringstream theSink;
// The director creates the operator, so the input reaches its cook through these two rather than
// through arguments. They must be set before anything can cook, and the bytes belong to the caller
// and last only for the current run.
const uint8_t *theData = nullptr;
size_t theSize = 0;

// Reads the input bytes in order; zeros once they run out.
struct Reader {
    // Each cook starts its own Reader at 0, so cooks at different times build the same detail from
    // the same input.
    size_t at = 0;
    uint8_t byte() { return at < theSize ? theData[at++] : 0; }
    // The first byte read is the most significant: 3f 80 00 00 gives 1.0. Any bit pattern is
    // possible, NaN and infinities included.
    float real()
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++)
            bits = (bits << 8) | byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

// The cook picks from these with a modulo of 10, which has to follow the number of entries.
const char *const thePaths[] = {"bone1/cregion 0", "bone1/cregion 1", "bone1/cregion -4",
                                "bone1/nosuch 0",  "nosuch/cregion 0", "bone1/cregion",
                                "",                "/ 0",              "bone1/ 0",
                                "geo1/captured 0"};

// A geometry operator whose detail is made from the input bytes.
class FuzzCaptured : public SOP_Node {
public:
    using SOP_Node::SOP_Node;
    // The counts come first, then all positions, pairs, normals, paths and records. Changing this
    // order, or a modulo, changes what existing inputs mean.
    int cookGeometry(OP_Context &) override
    {
        gdp->clear();
        Reader r;
        const int points = r.byte() % 33;
        const int pairs = r.byte() % 5;
        const int regions = r.byte() % 6;
        const int records = r.byte() % 7;
        for (int i = 0; i < points; i++) {
            float x = r.real(), y = r.real(), z = r.real();
            // One bad component zeroes the whole position, because the final check only holds for
            // finite input. Weights and records are deliberately left unfiltered.
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                x = y = z = 0;
            gdp->appendPoint()->setPos(UT_Vector4(x, y, z, 1));
        }
        // Odd pair counts (1 and 3) also get normals; -1 skips the loop that fills them.
        const int normal = (pairs & 1) ? gdp->addNormalAttribute(GEO_POINT_DICT) : -1;
        if (pairs) {
            // The size is in bytes: each pair is two 4-byte floats, so 3 pairs take 24 bytes and
            // fill f[0] to f[5].
            const int capt = gdp->addPointCaptureAttribute(pairs * 8);
            for (int i = 0; i < points && capt >= 0; i++) {
                float *f = gdp->point(unsigned(i))->getData().floatAt(capt);
                for (int j = 0; j < pairs; j++) {
                    const uint8_t pick = r.byte();
                    // With the top bit set the region index is any float. Otherwise it is -1 to 6,
                    // so that it can miss the at most five paths on either side: 0x00 gives -1,
                    // 0x05 gives 4, 0x07 gives 6.
                    f[2 * j] = (pick & 0x80) ? r.real() : float(int(pick % 8) - 1);
                    f[2 * j + 1] = r.real();
                }
            }
        }
        for (int i = 0; i < points && normal >= 0; i++) {
            float *n = gdp->point(unsigned(i))->getData().floatAt(normal);
            n[0] = r.real();
            n[1] = r.real();
            // A fixed z keeps the normal from having zero length.
            n[2] = 1;
            for (int k = 0; k < 2; k++)
                if (!std::isfinite(n[k]))
                    n[k] = 0;
        }
        if (regions) {
            gdp->addCapturePathAttribute();
            GB_Attribute *path = gdp->attribs().find("pCaptPath", 4, GB_ATTRIB_INDEX);
            for (int i = 0; i < regions && path; i++)
                path->addIndexString(thePaths[r.byte() % 10]);
        }
        if (records) {
            const int data = gdp->addCaptureDataAttribute(records);
            // Twenty floats per record, each preceded by a byte whose low bit says whether to
            // overwrite it. Once the input runs out that byte is 0, so the remaining floats stay
            // as the attribute was created.
            for (int k = 0; k < records * 20 && data >= 0; k++)
                if (r.byte() & 1)
                    gdp->attribs().getData().floatAt(data)[k] = r.real();
        }
        return 0;
    }
};

void addMember(std::ostream &out, const std::string &name, const std::string &body)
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
    // The archive names this type in captured.init, so it is registered before any load.
    SOPgetOperatorTable()->addOperator(new OP_OperatorType(
        "fuzzcaptured", "Fuzz captured",
        [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
            return new FuzzCaptured(net, name, type);
        },
        static_cast<PRM_Template *>(nullptr), 0, 0,
        static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    theSession = new FuzzSession();
    CMD_Manager *cmd = theSession->director->getCommandManager();
    cmd->setOutputStream(&theSink);
    cmd->setErrorStream(&theSink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    theData = data;
    theSize = size;
    // The flags come from the last byte while the cook reads from the front, so a short input may
    // use that byte for both.
    const uint8_t flags = size ? data[size - 1] : 0;
    std::ostringstream archive;
    addMember(archive, "obj/bone1.init", "type = geo\n");
    addMember(archive, "obj/bone1/cregion.init", "type = cregion\n");
    addMember(archive, "obj/bone1/cregion.def", "flags = display on\nend\n");
    // The bone's rz goes from 0 to 90 along the segment, so the two cook times see it turned
    // differently.
    addMember(archive, "obj/bone1.chn",
              "{\n    channel rz\n    {\n      segment { length = 1 value = 0 90 "
              "expr = linear() }\n    }\n}\n");
    addMember(archive, "obj/geo1.init", "type = geo\n");
    addMember(archive, "obj/geo1/captured.init", "type = fuzzcaptured\n");
    addMember(archive, "obj/geo1/deform1.init", "type = deform\n");
    addMember(archive, "obj/geo1/deform1.parm",
              std::string("{\n    donormal\t( ") + ((flags & 1) ? "1" : "0") +
                  " )\n    group\t( " + ((flags & 2) ? "0-7" : "\"\"") + " )\n}\n");
    addMember(archive, "obj/geo1/deform1.def",
              "inputs\n{\n0\tcaptured\n}\nflags = display on\nend\n");
    UT_CPIOPacket trailer;
    trailer.writeTrailer(archive);

    OP_Director *director = theSession->director.get();
    std::istringstream in(archive.str());
    director->load(in, 0, 0, nullptr, 0);
    if (auto *deform = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/deform1"))) {
        for (float t : {0.0f, 0.5f}) {
            OP_Context ctx(t);
            if (GU_Detail *g = deform->getCookedGeo(ctx))
                for (unsigned i = 0; i < g->numPoints(); i++) {
                    const UT_Vector4 &p = g->point(i)->getPos();
                    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
                        __builtin_trap();
                }
        }
    }
    // Every run loads the same node names, so the session is emptied before the next one.
    theSession->clear();
    theSink.str(std::string());
    return 0;
}
