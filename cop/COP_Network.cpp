/*
 * Defines the container node that composite operators live in, and registers it as one operator
 * type whose only own parameter is the default cache size. The view setting and view resolution
 * are plain members, not parameters, so they come back from a saved project through the two load
 * methods, one for text and one for binary streams. Whatever those methods don't recognise passes
 * on to the base network.
 */
#include "cop/COP_Network.h"

#include <istream>
#include <string>

#include "cop/COP_Table.h"
#include "io/UT_Packet.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

OP_Node *makeQixnet(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new COP_Network(net, name, type);
}

PRM_Template *qixnetTemplates()
{
    // Static because the template below is given the addresses of the name and the range, which
    // must outlive this call.
    static PRM_Name cacheName("cachesize", "Default cache size");
    static PRM_Range range(3, 0.0f, PRM_RANGE_UI, 128.0f);
    static PRM_Template t[] = {
        PRM_Template(PRM_TYPE_FLOAT | PRM_TYPE_TOGGLE, 1, &cacheName, PRMoneDefaults,
                     nullptr, &range),
        PRM_Template()};
    return t;
}

int readBEFloat(std::istream &is, float &out)
{
    return UTread(is, &out, 1) ? 1 : 0;
}

} // namespace

OP_OperatorType *COP_Network::getType()
{
    static OP_OperatorType *type =
        new OP_OperatorType("comp", "COP Network", makeQixnet,
                            qixnetTemplates(), 0, 0, nullptr, 2);
    return type;
}

OP_OperatorTable *COP_Network::getChildTable()
{
    return COPgetOperatorTable();
}

// The child table can be fetched before the base is constructed because getChildTable is static.
COP_Network::COP_Network(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : OP_Network(parent, name, type, getChildTable()),
      myViewSetting("Off", 1), myViewResolution(-1.0f)
{
}

// Children go while this is still a COP_Network; after the body, virtual calls reach only the
// base's versions.
COP_Network::~COP_Network() { destroyAllChildren(); }

int COP_Network::cookMe(OP_Context &)
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// Index 0 is cachesize, the first template. A new COP below reads it once, in its constructor: 3
// here leads to setCacheSize(4) there.
int COP_Network::getDefaultCacheSize() { return evalInt(0, 0, 0.0f); }

void COP_Network::setDefaultCacheSize(int size)
{
    if (size >= 0)
        setInt(0, size, 0, 0.0f);
}

void COP_Network::changeViewSetting(const char *text)
{
    if (!text)
        text = "";
    // Setting the same text again sends no event and leaves the modified mark alone.
    if (myViewSetting.buffer() && myViewSetting == text)
        return;
    myViewSetting.assign(text);
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
}

void COP_Network::freeCaches() { clearChildCaches(); }

int COP_Network::loadIntrinsicAscii(std::istream &is, const char *keyword,
                                    const char *member)
{
    std::string k = keyword ? keyword : "";
    if (k == "viewsetting") {
        UT_String s;
        if (s.load(is, 0, 0))
            myViewSetting.assign(s.buffer() ? s.buffer() : "");
        // A failed read keeps the former value, and the keyword still counts as handled.
        return 1;
    }
    if (k == "viewres") {
        float v;
        if (is >> v)
            myViewResolution = v;
        return 1;
    }
    return OP_Network::loadIntrinsicAscii(is, keyword, member);
}

int COP_Network::loadIntrinsicBinary(std::istream &is, short classId,
                                     short packetId, const char *member)
{
    static const short qixnetClass = UTgetClassPacketID("QIXNET_Node");
    // Packet 1 holds the view setting, packet 2 the resolution.
    if (classId == qixnetClass && packetId == 1) {
        UT_String s;
        if (s.load(is, 1, 0))
            myViewSetting.assign(s.buffer() ? s.buffer() : "");
        return 1;
    }
    if (classId == qixnetClass && packetId == 2) {
        float v;
        if (readBEFloat(is, v))
            myViewResolution = v;
        return 1;
    }
    return OP_Network::loadIntrinsicBinary(is, classId, packetId, member);
}
