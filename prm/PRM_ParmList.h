// PRM_ParmList: the parameters of one node, one PRM_Parm per template of
// the node's operator type. PRM_Parm joins a template to a value of the
// class its type selects. The list finds parameters by name, forwards
// value, channel and key operations, reports changes to its owner through
// one callback, reads its saved forms and runs parameter callbacks for
// commands.
#pragma once

#include <iosfwd>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "prm/PRM_Value.h"
#include "util/UT_KeyedHash.h"

class CMD_Args;
class CH_Channel;

// Events passed to the list's callback.
enum {
    PRM_EVENT_CHANNEL_REMOVED = 1,
    PRM_EVENT_CHANNELS_ADDED = 2,  // also: set from words, list loaded
    PRM_EVENT_VALUE_CHANGED = 3
};

typedef void (*PRM_ListCallback)(void *data, int event, int index);

class PRM_Parm {
public:
    PRM_Parm(PRM_Template *tmpl, CH_Collection *collection,
             PRM_ParmList *list);
    // A copy of source for another collection.
    PRM_Parm(const PRM_Parm *source, CH_Collection *collection,
             PRM_ParmList *list);
    ~PRM_Parm();

    PRM_Parm(const PRM_Parm &) = delete;
    PRM_Parm &operator=(const PRM_Parm &) = delete;

    PRM_Template *getTemplate() const { return myTemplate; }
    PRM_Value *getValue() const { return myValue; }
    PRM_ParmList *getList() const { return myList; }
    void setList(PRM_ParmList *list) { myList = list; }
    const char *getToken() const;

    // Evaluations by component.
    void evalFloat(float time, float &out, int component);
    void evalInt(float time, int &out, int component);
    void evalString(float time, UT_String &out, int component, int expand);
    // The same for a caller's context (its time, data access, interrupt).
    void evalFloat(const EXPR_Context &ctx, float &out, int component);
    void evalInt(const EXPR_Context &ctx, int &out, int component);
    void evalString(const EXPR_Context &ctx, UT_String &out, int component,
                    int expand);

    void setInt(float time, int value, int flag, int component, int keyMode);
    void setFloat(float time, float value, int flag, int component,
                  int keyMode);
    void setString(float time, const UT_String &value, int flag,
                   int component, int keyMode);
    void setInts(float time, const int *values, int flag, int keyMode);
    void setFloats(float time, const float *values, int flag, int keyMode);

    // The change step: a referenced value becomes changed and raises the
    // list's changed bit; event 3 unless the template is silent (and,
    // here, only when notify is not 0).
    void valueChanged(int notify);
    void markChannelsChanged();
    void addChannels();
    void addChannel(int component, const char *expression);
    int createChannel(const char *name, const char *expression);
    void removeChannel(int component);
    void removeAllChannels();
    int attachChannel(const char *name);
    int setOverride(int component, int index, const char *label);
    int suspendOverride(int component, int off);
    const char *getOverrideLabel(int component) const;
    void load(std::istream &is, int binary);
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report);

private:
    void sendEvent(int event);

    PRM_Template *myTemplate;
    PRM_Value *myValue;
    PRM_ParmList *myList;
};

class PRM_ParmList {
public:
    PRM_ParmList(PRM_Template *templates, CH_Collection *collection,
                 void *extraOwner = nullptr);
    PRM_ParmList(const PRM_ParmList &other, CH_Collection *collection);
    // A list for new templates that keeps the values of parameters with
    // the same token and type from old.
    PRM_ParmList(PRM_ParmList *old, PRM_Template *templates);
    ~PRM_ParmList();

    PRM_ParmList &operator=(const PRM_ParmList &) = delete;

    int getEntries() const { return (int)myParms.size(); }
    PRM_Parm *getParmPtr(int i) const
    {
        return (i >= 0 && i < (int)myParms.size()) ? myParms[i] : nullptr;
    }
    CH_Collection *getChannelCollection() const { return myCollection; }
    void *getExtraOwner() const { return myExtraOwner; }

    int getParmIndex(const char *name) const;
    PRM_Parm *getParm(const char *name) const;
    PRM_Parm *getParm(const char *name, int &index) const;
    int getParmIndexByComponent(const char *name, int *component) const;
    int indexOf(const PRM_Parm *parm) const;

    unsigned getFlags() const { return myFlags; }
    void addFlags(unsigned bits) { myFlags |= bits; }
    void clearFlags(unsigned bits) { myFlags &= ~bits; }

    void setEventCallback(PRM_ListCallback fn, void *data)
    {
        myCallback = fn;
        myCallbackData = data;
    }
    void sendEvent(int event, int index);

    void setChannelCollection(CH_Collection *collection);
    int isDefault() const;
    int hasChannels() const;
    int isTimeDependent();
    void attachChannels();
    int attachChannel(const char *name);
    int createChannel(const char *name);
    void setKeys(float time, int force, const char *pattern,
                 UT_PtrArray *collect);
    int getKeyState(float time);
    float findNextKey(float time) const;
    float findPrevKey(float time) const;
    int refersTo(const char *word) const;
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report);

    // Sets parameters from command words ("-v" first: through the
    // setters, with keys); returns the index of the word where it stopped.
    int setFromWords(int argc, const char *const *argv);
    // Runs the callback of the parameter named by the first word for a
    // command.
    void runCallback(void *ownerData, float time, int argc,
                     const char *const *argv, CMD_Args &args);
    // Reads the saved form; name serves messages only. Returns 1 when the
    // load went without an error.
    int load(std::istream &is, int binary, const char *name);

private:
    // The shared body of findNextKey (next) and findPrevKey.
    float findKey(float time, bool next) const;
    void loadText(std::istream &is, const char *name);
    void loadBinary(std::istream &is, const char *name);
    void finishLoad();
    // Fills myIndexByName when the list is long enough to need it.
    void indexNames();

    std::vector<PRM_Parm *> myParms;
    // Each name a parameter of a long list answers to, to the highest
    // index that has it (what the search from the end finds), so that a
    // stored list of many parameters loads in time that follows their
    // number. Empty for short lists, which are searched.
    std::unordered_map<std::string, int, UT_KeyedStringHasher> myIndexByName;
    // The same for component tokens: the highest index with the token, and
    // its first component of it.
    std::unordered_map<std::string, std::pair<int, int>, UT_KeyedStringHasher>
        myIndexByComponent;
    void *myExtraOwner;
    CH_Collection *myCollection;
    unsigned myFlags;
    PRM_ListCallback myCallback;
    void *myCallbackData;
};
