// The Rename operator: its first input's channels under new names, from
// From/To pattern lists (a "*" or "?" in a To word stands for what the
// matching From word captured; "*(n)" picks capture n) or, with a second
// input, from that input's channel names in order.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetRenameTemplates();

// The pattern substitution shared with Select: on entry name holds the To
// word; on success (1) it holds the new name for a channel called channel
// that matched the From word from. 0 after a missing ")" (error 15 added).
int CHOPsubstituteName(std::string &name, const char *channel,
                       const char *from);

class CHOP_Rename : public CHOP_Node {
public:
    CHOP_Rename(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    // 1 when the last cook reused the names of the cook before.
    int usedNameCache() const { return myCacheHit; }

private:
    // The names of the last full cook still apply: same input names, same
    // patterns and scope, same output track count.
    bool isCacheValid(const CL_Clip *in, const CL_Clip *names,
                      const std::string &scope, const std::string &from,
                      const std::string &to) const;
    void storeCache(const CL_Clip &in, const CL_Clip *names,
                    const std::string &scope, const std::string &from,
                    const std::string &to);

    int renameFromInput(const CL_Clip &in, const CL_Clip &names);
    int renameByPatterns(const CL_Clip &in, float t);

    int myBase = -1;
    int myRenamed = 0;
    UT_PatternList myFrom{10};
    UT_PatternList myTo{10};
    int myCacheHit = 0;
    std::string myCachedFrom, myCachedTo, myCachedScope;
    std::vector<std::string> myInputNames, myNameInputNames, myOutputNames;
};
