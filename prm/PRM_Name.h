#ifndef PRM_NAME_H
#define PRM_NAME_H

#include <string>
#include <vector>

#include "util/UT_String.h"

// The token and label of a parameter or of one menu item. Both strings
// normally refer to static text. A token that starts with "__" lists
// alternative tokens ("__ basefile backimage"); the first listed one is the
// canonical token and every listed one matches.
class PRM_Name
{
public:
    PRM_Name(const char *token = 0, const char *label = 0,
             unsigned short flags = 0);
    // Refers to the same texts as src when src refers to static text; a name
    // whose texts are owned is copied deeply so that neither copy is left
    // pointing at freed text.
    PRM_Name(const PRM_Name &src);
    PRM_Name &operator=(const PRM_Name &src);
    ~PRM_Name();

    // Makes both texts owned copies. A null text stays null, so a name
    // without a label still shows its token and an end item stays an end.
    void makeOwned();

    // Replaces the texts (referring, as the constructor). Used by menu
    // generators that fill caller-provided item arrays.
    void setToken(const char *token);
    void setLabel(const char *label);
    void setFlags(unsigned short flags) { myFlags = flags; }

    // The canonical token. For a "__" name the result lives in one
    // process-wide string and stays valid until the next such call.
    const char *getToken() const;
    // 1 when the token lists alternatives ("__ ..."): getToken's answer
    // then lives in the shared string, to be copied before it is kept.
    int hasAlternatives() const;
    // The label, or the canonical token when there is no label.
    const char *getLabel() const;
    unsigned short getFlags() const { return myFlags; }

    // 1 when name is the token, or one of the listed tokens of a "__" name.
    int matches(const char *name) const;
    // Appends the names matches answers 1 to.
    void appendMatchedNames(std::vector<std::string> &out) const;

private:
    UT_String myToken;
    UT_String myLabel;
    unsigned short myFlags;
    bool myOwned;
};

#endif
