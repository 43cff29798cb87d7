// The records a data segment is built from: the value table (value
// pointers and the stack of arrays saved by nested runs) and the optional
// interface record of a parameter (label, group, hint, range, choices).
#pragma once

#include <string>
#include <vector>

class QEL_ValueTable {
public:
    virtual ~QEL_ValueTable() = default;
    // A pool asks the owner of a buffer to give it back; the base refuses.
    virtual int releaseBuffer(int index, void *buffer);

    std::vector<void *> myValues;
    std::vector<std::vector<void *>> mySaved;
};

enum QEL_InterfaceFlag : unsigned {
    QEL_IFACE_HIDDEN = 0x1,
    QEL_IFACE_HAS_RANGE = 0x2
};

struct QEL_InterfaceChoice {
    std::string token;
    std::string label;
};

class QEL_InterfaceRecord {
public:
    void setLabel(const char *text) { setText(myLabel, myHasLabel, text); }
    void setGroup(const char *text) { setText(myGroup, myHasGroup, text); }
    const char *getLabel() const { return myHasLabel ? myLabel.c_str() : nullptr; }
    const char *getGroup() const { return myHasGroup ? myGroup.c_str() : nullptr; }
    void addChoice(const char *token, const char *label)
    {
        myChoices.push_back({token ? token : "", label ? label : ""});
    }
    const std::vector<QEL_InterfaceChoice> &getChoices() const { return myChoices; }

    int hint = 0;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    unsigned flags = 0;

private:
    void setText(std::string &dst, bool &has, const char *text)
    {
        has = text != nullptr;
        dst = text ? text : "";
    }
    std::string myLabel;
    std::string myGroup;
    bool myHasLabel = false;
    bool myHasGroup = false;
    std::vector<QEL_InterfaceChoice> myChoices;
};

// Hint codes of interface records, and their names.
const char *QELhintName(int hint);
int QELhintFromName(const char *name); // "none" (0) for unknown words
