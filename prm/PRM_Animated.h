// PRM_Animated: the value of numeric parameters. Each component holds a
// plain float, or follows a channel of the node's channel collection named
// after the component's token, or is supplied by a channel export. A value
// set where its channel has no key is held as pending until the time moves
// or a key is made.
//
// The pending state is kept per component for any vector size.
#pragma once

#include <unordered_map>
#include <vector>

#include "prm/PRM_Value.h"

class CH_Channel;
struct EXPR_Expression;

// The channel-export hook. Evaluation calls it as hook(index, time,
// status, &enabled, null) and takes the result when enabled is set;
// setting calls hook(index, time, null, null, &value) and stops when the
// result is not 0. status, when given, receives 0 (constant) or 1
// (animated).
typedef float (*PRM_ExportHook)(int index, float time, int *status,
                                int *enabled, float *value);
void PRMsetExportHook(PRM_ExportHook hook);
PRM_ExportHook PRMgetExportHook();

// The saved pending mask holds one bit per component, so only this many
// components carry their pending state through a save.
const int PRM_ANIMATED_MAX_SAVED_PENDING = 32;

// Export state of the components of one value.
struct PRM_AnimatedOverride {
    explicit PRM_AnimatedOverride(int count);
    PRM_AnimatedOverride(const PRM_AnimatedOverride &src, int count);
    ~PRM_AnimatedOverride();
    PRM_AnimatedOverride &operator=(const PRM_AnimatedOverride &) = delete;

    std::vector<int> index;           // -1: not exported
    std::vector<signed char> status;  // -1 unknown, 0 constant, 1 animated
    std::vector<char *> label;        // owned, may be null
    std::vector<unsigned char> active;
    int count;
};

class PRM_Animated : public PRM_Value {
public:
    PRM_Animated(PRM_Template *tmpl, CH_Collection *owner);
    PRM_Animated(const PRM_Animated &src, CH_Collection *owner);
    ~PRM_Animated() override;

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
    CH_Channel *getChannel(int component) const override;
    void reattachChannels() override;
    float findNextKeyTime(float time, int component) const override;
    float findPrevKeyTime(float time, int component) const override;
    void attachChannels() override;
    int attachChannel(const char *name) override;
    void addChannel(int component, const char *expression) override;
    int createChannel(const char *name, const char *expression) override;
    void removeChannel(int component) override;
    int getChannelCount() const override;
    void setChannelScope(int on) override;
    void removeAllChannels() override;
    int isTimeDependent() const override;
    int dependsOnNodesAt(float time) const override;
    int isPending(int component) const override;
    int getKeyState(float time, int component) override;
    int getKeyStates(float time) override;
    void setKey(float time, int force, int component, const char *pattern,
                UT_PtrArray *collect) override;
    void setKeys(float time, int force, const char *pattern,
                 UT_PtrArray *collect) override;
    void load(std::istream &is, int binary) override;
    int setFromWords(int argc, const char *const *argv, int mode,
                     int keyMode) override;
    int setOverride(int component, int index, const char *label) override;
    int suspendOverride(int component, int off) override;
    const char *getOverrideLabel(int component) const override;

    float getLastTime() const { return myLastTime; }
    // The pending bits of components 0 to 31, as the saved forms carry
    // them.
    unsigned getPendingMask() const;
    float getStoredValue(int component) const { return myValues[component]; }
    // Whether an export drives the component (its evaluation then asks the
    // export hook before its channel).
    bool hasActiveOverride(int component) const
    {
        return myOverride && component >= 0 && component < myOverride->count &&
               myOverride->index[(size_t)component] >= 0 &&
               myOverride->active[(size_t)component];
    }

    // The compiled program of the plain expression segment that evaluating
    // the component at time t reaches, and the channel evaluated, for a
    // caller that runs the program itself many times over; null (the
    // component is then evaluated as usual) for anything else: no channel,
    // an export or a pending value, a channel of another collection or one
    // evaluating an array, an end that gives a default or a slope.
    EXPR_Expression *directExpression(int component, float t,
                                      CH_Channel *&channel) const;
    // What evalFloat makes of the component's value: clamped to a
    // restricted range, and 0 within 0.00001 of it.
    float finishValue(float v) const;

private:
    float evalComponent(PRM_ParmList *list, const EXPR_Context &ctx, int i);
    void setPendingMask(unsigned mask);
    void clearPending();
    void setPending(int i, bool on);
    void tokenOf(int i, UT_String &out) const;
    CH_Channel *findOwnerChannel(int i) const;
    // The shared body of findNextKeyTime (next) and findPrevKeyTime.
    float findKeyTime(float time, int component, bool next) const;
    void deleteOwnerChannel(int i);
    void attachNamed(int i, const char *name);
    void loadBinary(std::istream &is);
    void loadText(std::istream &is);

    // Every slot that holds a channel is indexed by the channel, so that a
    // channel deleted by one value is cleared from the slots of all values
    // that hold it.
    static void forgetChannel(CH_Channel *channel);
    static std::unordered_map<CH_Channel *, std::vector<PRM_Animated *>> &
    holders();
    void setSlot(int i, CH_Channel *channel);
    void releaseSlots();

    float myLastTime;
    std::vector<float> myValues;
    PRM_AnimatedOverride *myOverride;
    std::vector<CH_Channel *> myChannels;
    std::vector<unsigned char> myPending;
    int myPendingCount;
};
