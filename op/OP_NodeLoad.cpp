// Reading the stored entries of a node: intrinsic data in keyword or packet
// form, group memberships, parameters, channels and overrides.
#include <cstring>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "io/UT_Packet.h"
#include "math/UT_Ramp.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

short nodeClassId()
{
    // The id is looked up on the first call and kept; loadIntrinsicBinary compares the class id of
    // each packet with it.
    static short id = UTgetClassPacketID("OP_Node");
    return id;
}

int checkStream(std::istream &is, const char *label, const char *member)
{
    // A read that succeeded but touched the end still passes: a last number with no space after it
    // sets eof without fail. Only a failed or bad stream raises an error and gives 0.
    if (is.good() || (is.eof() && !is.fail()))
        return 1;
    std::string arg = std::string(label) + " " + (member ? member : "");
    UTaddError("Common", is.eof() ? UT_ERR_END_OF_STREAM : UT_ERR_LOAD_FAILED,
               arg.c_str());
    return 0;
}

int readBE32(std::istream &is, uint32_t &v)
{
    return UTread(is, &v, 1) ? 1 : 0;
}

// A keyword or value word of the text form: at most 8 KB are taken, the
// rest of a longer word is left for the next read, so that a body of one
// endless word is not copied whole.
std::string readWord(std::istream &is)
{
    std::string w;
    // The extraction sets the width back to 0, so the limit has to be set again for each word. A
    // failed read returns an empty word.
    is.width(8192);
    is >> w;
    return w;
}

} // namespace

// Picks the reader by entry name and returns the node's severity afterwards. The fixed names are
// tested before those from getIntrinsicEntryName and getDataEntryName, so a name that fits both
// takes the earlier branch. An unknown name is only a warning.
int OP_Node::loadEntry(std::istream &is, int, const char *entry,
                       long long size, const char *member)
{
    const char *label = member && *member ? member : entry;
    std::string e = entry ? entry : "";
    // Binary forms read from a copy of the body no longer than the entry,
    // so that nothing reads past it.
    auto bounded = [&](auto fn) {
        std::string body;
        if (size >= 0) {
            body.resize((size_t)size);
            is.read(&body[0], size);
            // A stream that ends early gives a shorter body: a size of 100 with 40 bytes left
            // makes a body of 40. A negative size takes the rest of the stream.
            body.resize((size_t)is.gcount());
        } else {
            std::ostringstream all;
            all << is.rdbuf();
            body = all.str();
        }
        // loadIntrinsicData finds how much is left by seeking to the end of its stream, which is
        // the end of the entry only because the body has a stream of its own.
        std::istringstream in(body);
        fn(in);
    };
    if (e == "bdef")
        bounded([&](std::istream &in) { loadIntrinsicData(in, 1, label); });
    else if (e == "def")
        loadIntrinsicData(is, 0, label);
    else if (e == "bgrp")
        loadGroupMemberships(is, 1, label);
    else if (e == "grp")
        loadGroupMemberships(is, 0, label);
    else if (e == getIntrinsicEntryName(1))
        bounded([&](std::istream &in) { loadIntrinsicData(in, 1, label); });
    else if (e == getIntrinsicEntryName(0))
        loadIntrinsicData(is, 0, label);
    else if (e == "bchn")
        loadChannels(is, 1, label);
    else if (e == "chn")
        loadChannels(is, 0, label);
    else if (e == "bparm")
        loadParms(is, 1, label);
    else if (e == "parm")
        loadParms(is, 0, label);
    else if (e == "brmp" || e == "rmp") {
        // Both forms are text; a node without a ramp leaves the body
        // unread.
        if (UT_Ramp *ramp = getRamp())
            bounded([&](std::istream &in) { loadRamp(in, *ramp, label); });
    }
    else if (e == getDataEntryName(1))
        loadCookedData(is, 1, label);
    else if (e == getDataEntryName(0))
        loadCookedData(is, 0, label);
    else
        UTaddWarning("Common", UT_ERR_UNKNOWN_EXTENSION, label);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_Node::loadIntrinsicData(std::istream &is, int binary,
                               const char *member)
{
    checkStream(is, "Operator Load Intrinsic Data", member);
    stealGlobalErrors();
    // This looks at the node's whole error state, so an error left from an earlier entry also
    // stops this one before anything is read.
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return getErrorManager().getSeverity();
    if (binary) {
        for (;;) {
            unsigned char h[8];
            is.read((char *)h, 8);
            // No bytes at all is the normal end of the list; 1 to 7 bytes are a header cut short
            // and raise an error.
            if (is.gcount() == 0)
                break;
            if (is.gcount() < 8) {
                UTaddError("Common", UT_ERR_END_OF_STREAM,
                           "Binary Packet Header Load");
                break;
            }
            // The length counts the 8 header bytes too: a position packet, with two 4-byte values,
            // has length 16 and a body of 8.
            uint32_t length = UTgetBigEndian32(h);
            short classId = (short)((h[4] << 8) | h[5]);
            short code = (short)((h[6] << 8) | h[7]);
            std::streampos start = is.tellg();
            is.seekg(0, std::ios::end);
            std::streampos end = is.tellg();
            is.seekg(start);
            // The lower bound comes first because length is unsigned: 4 - 8 would wrap to
            // 4294967292. Both tests must stay ahead of the allocation, so that a false length
            // cannot ask for more memory than the data that is present.
            if (length < 8 || (long long)(length - 8) > (long long)(end - start)) {
                UTaddError("Common", UT_ERR_CPIO_HEADER, member);
                break;
            }
            std::string body((size_t)(length - 8), '\0');
            is.read(&body[0], length - 8);
            // Each packet is parsed from its own stream, so a reader that takes too little or
            // stops early cannot shift the start of the next header.
            std::istringstream in(body);
            // An unknown packet can be passed over because its length is known, hence the warning.
            // The text form has no lengths, so there an unknown keyword ends the load with an
            // error.
            if (!loadIntrinsicBinary(in, classId, code, member))
                UTaddWarning("OP", OP_ERR_UNKNOWN_PACKET, member);
            stealGlobalErrors();
            if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                break;
        }
    } else {
        std::string w = readWord(is);
        checkStream(is, "Operator Load Intrinsic Data", member);
        stealGlobalErrors();
        // If the data stops before "end", checkStream has raised an error for the failed read, and
        // the severity test ends the loop.
        while (getErrorManager().getSeverity() < UT_SEVERITY_ERROR &&
               w != "end") {
            if (!loadIntrinsicAscii(is, w.c_str(), member)) {
                std::string arg = w + ": (" + (member ? member : "") + ")";
                UTaddError("OP", OP_ERR_UNKNOWN_TOKEN, arg.c_str());
                stealGlobalErrors();
                break;
            }
            stealGlobalErrors();
            if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                break;
            w = readWord(is);
            checkStream(is, "Operator Load Intrinsic Data", member);
            stealGlobalErrors();
        }
    }
    // The packet loop ends by failing to read a header past the body's end;
    // that failed read is the list's normal end, not a broken stream, so the
    // closing check is the text form's only.
    if (!binary)
        checkStream(is, "Operator Load Intrinsic Data", member);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Returns 0 only for a keyword it does not know. A known keyword whose value cannot be read still
// returns 1, so that the caller does not add an unknown-token error to the one already raised.
int OP_Node::loadIntrinsicAscii(std::istream &is, const char *keyword,
                                const char *member)
{
    std::string k = keyword ? keyword : "";
    if (k == "comment") {
        UT_String c;
        c.load(is, 0, 1);
        myComment.assign(c.buffer() ? c.buffer() : "");
    } else if (k == "position") {
        float x = 0, y = 0;
        is >> x;
        if (!checkStream(is, "operator: load position (x)", member))
            return 1;
        is >> y;
        if (!checkStream(is, "operator: load position (y)", member))
            return 1;
        // Both values are stored only after both were read; a missing y leaves the old position
        // whole.
        myX = x;
        myY = y;
    } else if (k == "cachesize") {
        int n = 1;
        is >> n;
        if (checkStream(is, "operator: load cache size", member))
            setCacheSize(n);
    } else if (k == "flags") {
        myFlags.load(is, 0);
    } else if (k == "extrainputs") {
        loadExtraInputs(is, member, 0);
    } else if (k == "inputs") {
        loadInputs(is, member);
    } else if (k == "override") {
        std::string w = readWord(is);
        checkStream(is, "OP Override load", member);
        if (w.empty() || w[0] != '{') {
            UTaddError("Common", UT_ERR_MISSING_TOKEN, "{");
            UTaddError("Common", UT_ERR_TEXT, "OP Override load");
            return 1;
        }
        // The words up to "}" are kept as one text, so "{ a b }" gives "a b ". No node is looked
        // up here; applyPendingOverrides does that later.
        std::string text;
        for (;;) {
            w = readWord(is);
            if (!checkStream(is, "OP Override load", member) || w == "}")
                break;
            text += w + " ";
        }
        myPendingOverrides = text;
    } else if (k == "color") {
        UT_Color c;
        if (c.load(is, 0))
            myColor = c;
    } else if (k == "scale") {
        // The value is read past and not kept; without this read it would be taken for the next
        // keyword.
        float s;
        is >> s;
        checkStream(is, "operator: load scale", member);
    } else {
        return 0;
    }
    return 1;
}

int OP_Node::loadIntrinsicBinary(std::istream &is, short classId,
                                 short packetId, const char *member)
{
    if (classId != nodeClassId())
        return 0;
    switch (packetId) {
    case 0:
        return 1;
    case 1: {
        uint32_t x, y;
        if (!readBE32(is, x) || !readBE32(is, y)) {
            UTaddError("Common", UT_ERR_END_OF_STREAM, member);
            return 1;
        }
        // The bits are copied, not converted: the word 0x3F800000 becomes 1.0f, where a numeric
        // conversion would give 1065353216.
        memcpy(&myX, &x, 4);
        memcpy(&myY, &y, 4);
        return 1;
    }
    case 2: {
        uint32_t v;
        if (readBE32(is, v))
            myCacheSize = (int)v;
        return 1;
    }
    case 3: {
        UT_String c;
        if (c.load(is, 1, 0))
            myComment.assign(c.buffer() ? c.buffer() : "");
        return 1;
    }
    case 4:
        myFlags.load(is, 1);
        return 1;
    case 5: {
        uint32_t v;
        // The body holds no count: slot indices, each followed by its input record, repeat until
        // the data ends or an index is negative. A record that fails to load also ends the loop,
        // since the start of the next index is then unknown.
        while (readBE32(is, v)) {
            int index = (int)v;
            if (index < 0)
                break;
            OP_Input *in = getInputObject(index, 1);
            if (!in) {
                refuseInputSlot(index);
                break;  // the record cannot be placed: stop reading inputs
            }
            if (!in->load(is, 1, "OP Input load"))
                break;
        }
        return 1;
    }
    case 6: {
        UT_Color c;
        if (c.load(is, 1))
            myColor = c;
        return 1;
    }
    case 7:
        // Accepted without reading the body, so that the caller gives no warning for it.
        return 1;
    default:
        return 0;
    }
}

int OP_Node::loadGroupMemberships(std::istream &is, int binary,
                                  const char *member)
{
    long long count = 0;
    if (binary) {
        uint32_t v;
        if (!readBE32(is, v)) {
            UTaddError("Common", UT_ERR_END_OF_STREAM, member);
            return UTgetErrorSeverity();
        }
        // The cast keeps the sign: 0xFFFFFFFF becomes -1 and the loop below does not run, instead
        // of trying four billion names.
        count = (int32_t)v;
    } else if (!(is >> count)) {
        UTaddError("Common", UT_ERR_END_OF_STREAM, member);
        return UTgetErrorSeverity();
    }
    for (long long i = 0; i < count; i++) {
        UT_String name;
        if (!name.load(is, binary, binary ? 0 : 1) || !name.buffer())
            break;  // a count beyond the data ends with the data
        // The name has been read by now even if there is no parent or no such group, so the next
        // name is still found in its place.
        if (myParent)
            if (OP_Group *g = myParent->findGroup(name.buffer()))
                g->addNode(this, 1);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_Node::applyPendingOverrides(OP_Context &ctx)
{
    std::string text;
    // The swap empties the member before any node cooks, so a second call, even one made during
    // these cooks, finds nothing left to apply.
    text.swap(myPendingOverrides);
    std::istringstream words(text);
    std::vector<std::string> list;
    std::string w;
    while (words >> w)
        list.push_back(w);
    // A list of more than 1023 names is dropped as a whole, not cut to the first 1023.
    if (list.size() > 1023)
        list.clear();
    int worst = 0;
    // The override flag goes on a separate context with the same time, so the caller's context
    // does not carry it afterwards.
    OP_Context c(ctx.time);
    c.flags |= OP_CONTEXT_OVERRIDE;
    for (const std::string &path : list) {
        OP_Node *n = findNode(path.c_str());
        if (!n)
            continue;
        n->getCookedData(c);
        n->stealGlobalErrors();
        int sev = n->getErrorManager().getSeverity();
        if (sev > worst)
            worst = sev;
        // The first node with an error stops the rest. Warnings do not, and names that find no
        // node are skipped without counting.
        if (sev >= UT_SEVERITY_ERROR)
            break;
    }
    return worst;
}

int OP_Node::loadRamp(std::istream &is, UT_Ramp &ramp, const char *member)
{
    // The old keys go before anything is read, so a failed load leaves the ramp with just the keys
    // read up to that point.
    ramp.clear();
    long long count = 0;
    if (is >> count) {
        // Keys are added one at a time as they are read, so a count larger
        // than the body holds ends at the first key that is missing.
        for (long long i = 0; i < count; i++) {
            float k[5];
            // A key is five numbers: the first is passed by itself, the other four as an array. A
            // missing number leaves the stream failed, which checkStream reports below.
            if (!(is >> k[0] >> k[1] >> k[2] >> k[3] >> k[4]))
                break;
            ramp.addKey(k[0], k + 1);
        }
        if (!is.fail())
            is >> std::ws;
    }
    checkStream(is, "OP Load Ramp", member);
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}
