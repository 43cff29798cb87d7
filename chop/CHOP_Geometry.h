// The Geometry operator: the points of a surface operator's geometry as
// channels. Static mode makes one channel per attribute component with one
// sample per point; Animated mode cooks the surface operator at every
// sample time of a range and makes one channel per point and component.
// Positions may be taken into the space of another object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "math/UT_Matrix4.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

class CL_Track;
class GB_Attribute;
class GB_AttributeDict;
class GU_Detail;
class GEO_Point;
class SOP_Node;

PRM_Template *CHOPgetGeometryTemplates();

class CHOP_Geometry : public CHOP_Node {
public:
    CHOP_Geometry(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    void checkTimeDependencies(int fromParms, int fromInputs, int fromExtraInputs) override;
    // The clip's rate is the Sample Rate parameter: no rate matching.
    int usesRateMatch() const override { return 0; }
    // The surface operator the parameters name, or null; with depend, the
    // node depends on it and its object from now on.
    SOP_Node *findSop(float t, bool depend);

private:
    // A point attribute the scope or Organize by Attribute reads: its
    // name, type and size find it again in geometry of another time, whose
    // point attributes may lie at other offsets or be missing.
    struct Attrib {
        std::string name;
        int type = 0;
        int size = 0;
        uint64_t hash = 0; // keyed hash of name
        int offset = -1;
        bool present = true; // false: not in the geometry at hand
    };
    // One selected component: the position's x .. w (attrib -1) or
    // component index of myAttribs[attrib].
    struct Component {
        int attrib = -1;
        int index = 0;
    };
    // A word of the attribute scope: its text, the attribute name it
    // reads, the one component it selects (-1: all) and, once parsed
    // against a geometry, the entry of myAttribs it found (WORD_POSITION:
    // "P" or "Pw", WORD_MISSING: no such point attribute).
    enum { WORD_POSITION = -1, WORD_MISSING = -2 };
    struct ScopeWord {
        std::string text;
        std::string name;
        int only = -1;
        int attrib = WORD_MISSING;
    };
    // The entry of myAttribs for a's name, type and size (added when new).
    int attribIndex(const GB_Attribute &a, const GB_AttributeDict &dict);
    // Finds every entry of myAttribs again in geo's point attributes, in
    // one walk of them: its offset there, or not present.
    void rebind(const GU_Detail &geo);
    // Parses the attribute scope (and, with organize, the Organize by
    // Attribute name) against geo's point attributes; 0 (with the errors
    // added) when the scope and the rename words differ. The words of the
    // scope text and what they found are kept: while geo's point attributes
    // answer them as before, only the offsets are read again.
    int parseScope(const GU_Detail &geo, const std::string &scope, const std::string *organize);
    // Whether the kept parse still holds for geo (the offsets of its
    // entries then taken from geo).
    bool keptParseHolds(const GU_Detail &geo);
    float value(const GEO_Point &p, const Component &c) const;
    void cookStatic(OP_Context &ctx, SOP_Node &sop);
    // length samples from the sample index s0 (which may lie between two
    // samples), the sample s at the time (s + s0) / rate.
    void cookAnimated(OP_Context &ctx, SOP_Node &sop, float s0, int length);
    // The channel of component c for point key, or null the first time
    // the pair is met; slot hints the key's place in the table (-1: none),
    // and is set to it.
    CL_Track *&keyedTrack(long long key, int c, int k, int &slot);
    void clearKeyedTracks();
    void growKeySlots();

    int myBase = -1;
    bool myTransform = false;
    UT_DMatrix4 myMatrix;
    UT_PatternList myRename{256};
    std::vector<Component> myComponents;
    // The number of components the scope selects (myComponents holds
    // them all when it matches the rename words).
    int64_t myScopeCount = 0;
    std::vector<Attrib> myAttribs;
    // Indices of myAttribs ordered by name and type, for rebind's walk.
    std::vector<int> myAttribOrder;

    // Parameter texts of the cook, kept so that their storage is reused.
    std::string myScopeText, myRenameText, myGroupText, myOrganizeText, myTransformText;
    std::string myObjectText, mySopText;
    // The words of myParsedScope, and whether myComponents and myAttribs
    // hold their parse (with the Organize by Attribute name myParsedOrganize
    // when myParsedKeyed, found as entry myOrganizeAttrib or missing: -1).
    std::string myParsedScope, myParsedOrganize;
    std::vector<ScopeWord> myWords;
    bool myParsed = false;
    bool myParsedKeyed = false;
    int myOrganizeAttrib = -1;
    // Animated channels by point key: an open-addressed table of keys
    // (keyed hash, linear probing), each key holding k tracks in
    // myKeyTracks from its first; kept between cooks with their capacity.
    struct KeySlot {
        long long key = 0;
        int first = -1; // -1: empty
    };
    std::vector<KeySlot> myKeySlots, myKeySpare;
    std::vector<CL_Track *> myKeyTracks;
    int myKeyCount = 0;
    // The table slot each listed point found at the sample before.
    std::vector<int> myPointSlots;
    std::string myTrackName;
};
