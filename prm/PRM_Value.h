// The values of parameters. PRM_Value is the common interface; the low two
// bits of a template's type choose the class: PRM_Ordinal (an integer per
// component: index, toggle, menu choice), PRM_Animated (a float per
// component, optionally driven by a channel) and PRM_String (a text per
// component, expanded when evaluated).
//
// Values read their saved forms (text and tagged binary packets); nothing
// writes them. Evaluation does not allocate.
#pragma once

#include <iosfwd>

#include "expr/EXPR.h"
#include "util/UT_String.h"

// Codes of the "PRM" message family.
enum PRM_ErrorCode {
    PRM_ERR_LOAD_ASCII = 0,        // Unable to load parameters (ascii)
    PRM_ERR_LOAD_BINARY = 1,       // Unable to load parameters (binary)
    PRM_ERR_TOO_FEW_ELEMENTS = 2,  // Not enough elements found for parameter
    PRM_ERR_TOO_MANY_ELEMENTS = 3, // Too many elements found for parameter
    PRM_ERR_BAD_CHANNEL = 4,       // Invalid channel specified in parameter
    PRM_ERR_UNKNOWN_PARM = 5,      // Skipping unrecognized parameter
    PRM_ERR_BAD_VALUE = 6,         // Parameter value is invalid - defaulting to 0
    PRM_ERR_BAD_TYPE = 7,          // Parameter is an invalid type
    PRM_ERR_IO = 8,                // Parameter library I/O error
    PRM_ERR_EXPECTING = 9,         // Was expecting %s in parameter file
    PRM_ERR_NO_CHANNELS = 10,      // Parameter channels are missing
    PRM_ERR_VERSION = 11,          // Parameter file version not supported
    PRM_ERR_NIL_POINTER = 12,      // Parameter constructor called with nil pointer
    PRM_ERR_NEWER_VERSION = 13,    // Loading newer version of parameter file
    PRM_ERR_NO_COLLECTION = 14,    // Parameter is missing a channel collection
};

class CH_Channel;
class CH_Collection;
class CH_RenameReport;
class PRM_Name;
class PRM_ParmList;
class PRM_Template;
class UT_PtrArray;

// Bits of a parameter list's flag word; evaluations raise the first two in
// the list that is given, a changed referenced value raises the third. The
// owner clears the dependence bits when it cooks and the changed bit after
// it told the nodes that read its parameters.
enum {
    PRM_LIST_NODE_DEPENDENT = 0x1,
    PRM_LIST_TIME_DEPENDENT = 0x2,
    PRM_LIST_CHANGED = 0x8,
    PRM_LIST_DEPENDENCE_BITS = PRM_LIST_NODE_DEPENDENT | PRM_LIST_TIME_DEPENDENT
};
static_assert(PRM_LIST_NODE_DEPENDENT == 0x1 &&
                  PRM_LIST_TIME_DEPENDENT == 0x2 && PRM_LIST_CHANGED == 0x8 &&
                  PRM_LIST_DEPENDENCE_BITS == 0x3,
              "parameter list flag bits keep their values");

// Raises bits in the flags of list (nothing for a null list).
void PRMmarkList(PRM_ParmList *list, int bits);

// The nearest whole number of value as an int: beyond int's range it ends
// at the nearest end (a synth's value of 2^31 or more does not convert),
// and a value that is not a number is 0.
int PRMroundToInt(float value);

// Reads the next white-space delimited word of is into word, keeping at
// most 8191 characters of it (the rest of a longer word is read and
// dropped). False at the end of the stream.
bool PRMreadWord(std::istream &is, UT_String &word);

class PRM_Value {
public:
    PRM_Value(PRM_Template *tmpl, CH_Collection *owner);
    PRM_Value(const PRM_Value &src, CH_Collection *owner);
    virtual ~PRM_Value();

    PRM_Value &operator=(const PRM_Value &) = delete;

    virtual int copyValue(const PRM_Value &src) = 0;
    virtual PRM_Value *clone(CH_Collection *owner) const = 0;
    virtual void revertToDefaults() = 0;
    virtual void revertToDefault(int component) = 0;
    virtual int isDefault() const = 0;
    virtual void getDefaultString(UT_String &out, int component) const;
    virtual void getDefaultFloat(float &out, int component) const;
    virtual void getDefaultInt(int &out, int component) const;
    // Evaluations for ctx: its time, and the caller's data access and
    // interrupt for the expressions they run.
    virtual void evalString(PRM_ParmList *list, const EXPR_Context &ctx,
                            UT_String &out, int component, int expand) = 0;
    virtual void evalFloat(PRM_ParmList *list, const EXPR_Context &ctx,
                           float &out, int component) = 0;
    virtual void evalInt(PRM_ParmList *list, const EXPR_Context &ctx,
                         int &out, int component) = 0;
    virtual void evalFloats(PRM_ParmList *list, const EXPR_Context &ctx,
                            float *out) = 0;
    // The same for a time alone: no caller's access or interrupt.
    void evalString(PRM_ParmList *list, float time, UT_String &out,
                    int component, int expand)
    {
        evalString(list, EXPR_Context(time), out, component, expand);
    }
    void evalFloat(PRM_ParmList *list, float time, float &out, int component)
    {
        evalFloat(list, EXPR_Context(time), out, component);
    }
    void evalInt(PRM_ParmList *list, float time, int &out, int component)
    {
        evalInt(list, EXPR_Context(time), out, component);
    }
    void evalFloats(PRM_ParmList *list, float time, float *out)
    {
        evalFloats(list, EXPR_Context(time), out);
    }
    virtual void getExpression(float time, UT_String &out, int component) = 0;
    virtual void setInt(float time, int value, int flag, int component,
                        int keyMode) = 0;
    virtual void setFloat(float time, float value, int flag, int component,
                          int keyMode) = 0;
    virtual void setString(float time, const UT_String &value, int flag,
                           int component, int keyMode) = 0;
    virtual void setInts(float time, const int *values, int flag,
                         int keyMode) = 0;
    virtual void setFloats(float time, const float *values, int flag,
                           int keyMode) = 0;
    virtual CH_Channel *getChannel(int component) const;
    virtual void reattachChannels();
    virtual float findNextKeyTime(float time, int component) const;
    virtual float findPrevKeyTime(float time, int component) const;
    virtual int refersTo(const char *word) const;
    virtual int renameReferences(const char *oldName, const char *newName,
                                 CH_RenameReport &report);
    virtual signed char getNameFlags() const;
    virtual void setNameFlags(signed char flags);
    virtual void attachChannels();
    virtual int attachChannel(const char *name);
    virtual void addChannel(int component, const char *expression);
    virtual int createChannel(const char *name, const char *expression);
    virtual void removeChannel(int component);
    virtual int getChannelCount() const;
    virtual void setChannelScope(int on);
    virtual void removeAllChannels();
    virtual int isTimeDependent() const;
    virtual void setTimeDependent();
    virtual int dependsOnNodesAt(float time) const;
    virtual int isPending(int component) const;
    virtual int getKeyState(float time, int component);
    virtual int getKeyStates(float time);
    virtual void setKey(float time, int force, int component,
                        const char *pattern, UT_PtrArray *collect);
    virtual void setKeys(float time, int force, const char *pattern,
                         UT_PtrArray *collect);
    virtual void load(std::istream &is, int binary) = 0;
    virtual int setFromWords(int argc, const char *const *argv, int mode,
                             int keyMode) = 0;
    virtual int setOverride(int component, int index, const char *label);
    virtual int suspendOverride(int component, int off);
    virtual const char *getOverrideLabel(int component) const;

    PRM_Template *getTemplate() const { return myTemplate; }
    CH_Collection *getOwner() const { return myOwner; }
    void setOwner(CH_Collection *owner) { myOwner = owner; }
    int getVectorSize() const;
    int isReferenced() const { return myReferenced; }
    void setReferenced(int on) { myReferenced = on ? 1 : 0; }
    int isChanged() const { return myChanged; }
    void setChanged(int on) { myChanged = on ? 1 : 0; }
    // Whether the parameter's gadget takes input (1 at first); setting it
    // answers 1 when the flag changed.
    int getEnable() const { return myEnable; }
    int setEnable(int on)
    {
        const unsigned char v = on ? 1 : 0;
        const int changed = v != myEnable;
        myEnable = v;
        return changed;
    }
    // The label that messages name the parameter by.
    const char *getLabel() const;

protected:
    // The loaders of the value forms share these (the templates are in
    // prm/PRM_ValueLoad.h). revertUnloaded gives the elements from loaded
    // up to count, which the saved form did not hold, their defaults, with
    // a warning unless the value is a switcher.
    void revertUnloaded(int loaded, int count);
    template <class Element>
    int loadPackets(std::istream &is, short classId, const char *label,
                    int count, int settingsCode, Element element);
    template <class Element>
    bool loadWordList(std::istream &is, UT_String &word, const char *label,
                      int count, Element element);

    PRM_Template *myTemplate;
    CH_Collection *myOwner;
    unsigned char myReferenced;
    unsigned char myChanged;
    signed char myNameFlags;
    unsigned char myEnable = 1;
};

class PRM_Ordinal : public PRM_Value {
public:
    PRM_Ordinal(PRM_Template *tmpl, CH_Collection *owner);
    PRM_Ordinal(const PRM_Ordinal &src, CH_Collection *owner);
    ~PRM_Ordinal() override;

    int copyValue(const PRM_Value &src) override;
    PRM_Value *clone(CH_Collection *owner) const override;
    void revertToDefaults() override;
    void revertToDefault(int component) override;
    int isDefault() const override;
    using PRM_Value::evalFloat;
    using PRM_Value::evalFloats;
    using PRM_Value::evalInt;
    using PRM_Value::evalString;
    void evalString(PRM_ParmList *list, const EXPR_Context &ctx,
                    UT_String &out, int component, int expand) override;
    void evalFloat(PRM_ParmList *list, const EXPR_Context &ctx, float &out,
                   int component) override;
    void evalInt(PRM_ParmList *list, const EXPR_Context &ctx, int &out,
                 int component) override;
    void evalFloats(PRM_ParmList *list, const EXPR_Context &ctx,
                    float *out) override;
    void getExpression(float time, UT_String &out, int component) override;
    void setInt(float time, int value, int flag, int component,
                int keyMode) override;
    void setFloat(float time, float value, int flag, int component,
                  int keyMode) override;
    void setString(float time, const UT_String &value, int flag,
                   int component, int keyMode) override;
    void setInts(float time, const int *values, int flag,
                 int keyMode) override;
    void setFloats(float time, const float *values, int flag,
                   int keyMode) override;
    void load(std::istream &is, int binary) override;
    int setFromWords(int argc, const char *const *argv, int mode,
                     int keyMode) override;

    // The menu of the value (the shared off/on list for a toggle) and its
    // number of items; null and 0 without a menu.
    PRM_Name *getMenu(int &count) const;
    // The menu position of text, or its integer value, else 0 with a
    // warning.
    int menuIndex(const char *text) const;

private:
    int defaultOf(int component) const;
    void loadBinary(std::istream &is);
    void loadText(std::istream &is);

    int *myValues;
};

class PRM_String : public PRM_Value {
public:
    PRM_String(PRM_Template *tmpl, CH_Collection *owner);
    PRM_String(const PRM_String &src, CH_Collection *owner);
    ~PRM_String() override;

    int copyValue(const PRM_Value &src) override;
    PRM_Value *clone(CH_Collection *owner) const override;
    void revertToDefaults() override;
    void revertToDefault(int component) override;
    int isDefault() const override;
    using PRM_Value::evalFloat;
    using PRM_Value::evalFloats;
    using PRM_Value::evalInt;
    using PRM_Value::evalString;
    void evalString(PRM_ParmList *list, const EXPR_Context &ctx,
                    UT_String &out, int component, int expand) override;
    void evalFloat(PRM_ParmList *list, const EXPR_Context &ctx, float &out,
                   int component) override;
    void evalInt(PRM_ParmList *list, const EXPR_Context &ctx, int &out,
                 int component) override;
    void evalFloats(PRM_ParmList *list, const EXPR_Context &ctx,
                    float *out) override;
    void getExpression(float time, UT_String &out, int component) override;
    void setInt(float time, int value, int flag, int component,
                int keyMode) override;
    void setFloat(float time, float value, int flag, int component,
                  int keyMode) override;
    void setString(float time, const UT_String &value, int flag,
                   int component, int keyMode) override;
    void setInts(float time, const int *values, int flag,
                 int keyMode) override;
    void setFloats(float time, const float *values, int flag,
                   int keyMode) override;
    int refersTo(const char *word) const override;
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report) override;
    int isTimeDependent() const override { return myTimeDependent; }
    void setTimeDependent() override { myTimeDependent = 1; }
    void load(std::istream &is, int binary) override;
    int setFromWords(int argc, const char *const *argv, int mode,
                     int keyMode) override;

    int isExpansionIdentity() const { return myIdentity; }
    // 1 when a text came from untrusted content (set while content is
    // untrusted, never cleared): its expansion then runs as untrusted
    // content.
    int isUntrusted() const { return myUntrusted; }

private:
    void loadBinary(std::istream &is);
    void loadText(std::istream &is);
    void noteTrust();

    UT_String *myStrings;
    int myCount;
    unsigned char myTimeDependent;
    unsigned char myIdentity;
    unsigned char myUntrusted = 0;
};
