// The part of a node that owns its parameters: the parameter list built
// from the operator type's templates, the channel collection that animates
// them, the node's own error records, its name and its operator type.
// Operators read their parameters through it, by index or by name (with a
// caller-held index cache), at a time.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "expr/EXPR.h"
#include "op/OP_Context.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

class CH_Channel;
class CH_Collection;
class CH_Manager;
class OP_OperatorType;
class PRM_Parm;
class PRM_ParmList;
struct CH_EvalContext;
struct CH_LocalVariable;

// When a parameter is evaluated: a time alone, or a cook request, whose
// data access and interrupt the expressions the evaluation runs get.
struct OP_EvalAt {
    explicit OP_EvalAt(float t) : time(t) {}
    explicit OP_EvalAt(const OP_Context &c) : time(c.time), cook(&c) {}

    float time;
    const OP_Context *cook = nullptr;
};

class OP_ParmOwner {
public:
    OP_ParmOwner(const char *name, OP_OperatorType *type);
    // Takes other's type and moves its error records into this one.
    OP_ParmOwner(OP_ParmOwner &other);
    OP_ParmOwner &operator=(const OP_ParmOwner &) = delete;

    virtual void getFullPath(UT_String &out) const;
    virtual int referenceParms(OP_ParmOwner *other);
    virtual float evalVariableValue(int index);
    virtual void evalVariableValue(int index, UT_String &out);
    // The same for an evaluation's context (its time, manager, collection
    // and channel); a node whose variables depend on the time reads it
    // here. By default the values above.
    virtual float evalVariableValue(int index, const CH_EvalContext &ctx);
    void evalVariableValue(int index, UT_String &out, const CH_EvalContext &ctx);
    virtual int setParmsChanged();
    virtual void clearParmsChanged() { myParmsChanged = 0; }
    virtual int fileChanged(float time);
    virtual ~OP_ParmOwner();

    // --- Evaluation (a cache is an int the caller keeps, initially -1).
    // At a time alone, or for a cook request (whose data access and
    // interrupt the expressions get); a time alone during this owner's
    // cook, at the cook's time, evaluates for the cook's request.
    int evalInt(int index, int component, float t)
    {
        return evalIntAt(index, component, OP_EvalAt(t));
    }
    int evalInt(int index, int component, const OP_Context &ctx)
    {
        return evalIntAt(index, component, OP_EvalAt(ctx));
    }
    int evalInt(const char *name, int component, float t)
    {
        return evalIntAt(name, component, OP_EvalAt(t));
    }
    int evalInt(const char *name, int component, const OP_Context &ctx)
    {
        return evalIntAt(name, component, OP_EvalAt(ctx));
    }
    int evalInt(const char *name, int *cache, int component, float t)
    {
        return evalIntAt(name, cache, component, OP_EvalAt(t));
    }
    int evalInt(const char *name, int *cache, int component, const OP_Context &ctx)
    {
        return evalIntAt(name, cache, component, OP_EvalAt(ctx));
    }
    float evalFloat(int index, int component, float t)
    {
        return evalFloatAt(index, component, OP_EvalAt(t));
    }
    float evalFloat(int index, int component, const OP_Context &ctx)
    {
        return evalFloatAt(index, component, OP_EvalAt(ctx));
    }
    float evalFloat(const char *name, int component, float t)
    {
        return evalFloatAt(name, component, OP_EvalAt(t));
    }
    float evalFloat(const char *name, int component, const OP_Context &ctx)
    {
        return evalFloatAt(name, component, OP_EvalAt(ctx));
    }
    float evalFloat(const char *name, int *cache, int component, float t)
    {
        return evalFloatAt(name, cache, component, OP_EvalAt(t));
    }
    float evalFloat(const char *name, int *cache, int component, const OP_Context &ctx)
    {
        return evalFloatAt(name, cache, component, OP_EvalAt(ctx));
    }
    void evalFloats(int index, float *out, float t)
    {
        evalFloatsAt(index, out, OP_EvalAt(t));
    }
    void evalFloats(int index, float *out, const OP_Context &ctx)
    {
        evalFloatsAt(index, out, OP_EvalAt(ctx));
    }
    void evalFloats(const char *name, float *out, float t)
    {
        evalFloatsAt(name, out, OP_EvalAt(t));
    }
    void evalFloats(const char *name, float *out, const OP_Context &ctx)
    {
        evalFloatsAt(name, out, OP_EvalAt(ctx));
    }
    void evalFloats(const char *name, int *cache, float *out, float t)
    {
        evalFloatsAt(name, cache, out, OP_EvalAt(t));
    }
    void evalFloats(const char *name, int *cache, float *out, const OP_Context &ctx)
    {
        evalFloatsAt(name, cache, out, OP_EvalAt(ctx));
    }
    void evalString(UT_String &out, int index, int component, float t,
                    int expand = 1)
    {
        evalStringAt(out, index, component, OP_EvalAt(t), expand);
    }
    void evalString(UT_String &out, int index, int component, const OP_Context &ctx,
                    int expand = 1)
    {
        evalStringAt(out, index, component, OP_EvalAt(ctx), expand);
    }
    void evalString(UT_String &out, const char *name, int component, float t,
                    int expand = 1)
    {
        evalStringAt(out, name, component, OP_EvalAt(t), expand);
    }
    void evalString(UT_String &out, const char *name, int component, const OP_Context &ctx,
                    int expand = 1)
    {
        evalStringAt(out, name, component, OP_EvalAt(ctx), expand);
    }
    void evalString(UT_String &out, const char *name, int *cache,
                    int component, float t,
                    int expand = 1)
    {
        evalStringAt(out, name, cache, component, OP_EvalAt(t), expand);
    }
    void evalString(UT_String &out, const char *name, int *cache,
                    int component, const OP_Context &ctx,
                    int expand = 1)
    {
        evalStringAt(out, name, cache, component, OP_EvalAt(ctx), expand);
    }

    // --- Setting.
    void setInt(int index, int value, int component, float t);
    void setInt(const char *name, int value, int component, float t);
    void setInt(const char *name, int *cache, int value, int component,
                float t);
    void setFloat(int index, float value, int component, float t,
                  int flag = 0);
    void setFloat(const char *name, float value, int component, float t,
                  int flag = 0);
    void setFloat(const char *name, int *cache, float value, int component,
                  float t, int flag = 0);
    void setString(const UT_String &text, int index, int component, float t);
    void setString(const UT_String &text, const char *name, int component,
                   float t);
    void setString(const UT_String &text, const char *name, int *cache,
                   int component, float t);

    // n entries, all -1; free with delete[].
    static int *allocIndexCache(int n);

    // 1 for a name of letters, digits and "_" that is not all digits: the
    // names nodes and channels take.
    static int isValidName(const char *text);
    int setName(const char *text);
    const UT_String &getName() const { return myName; }
    OP_OperatorType *getOperator() const { return myType; }
    PRM_ParmList *getParmList() const { return myParmList; }
    CH_Collection *getChannels() const { return myChannels; }
    UT_ErrorManager &getErrorManager() { return myErrors; }
    int getParmsChanged() const { return myParmsChanged; }

    CH_Channel *getChannel(const char *name) const;
    CH_Channel *getOrCreateChannel(const char *name);
    int destroyChannel(const char *name);
    void addChannels(int index);
    void addChannels(const char *name);
    void removeChannels(int index);
    void removeChannels(const char *name);
    void channelChanged(CH_Channel *channel);
    float snapTime(float t, int flag) const;
    int loadChannels(std::istream &is, int binary, const char *label);
    int loadParms(std::istream &is, int binary, const char *label);
    const CH_LocalVariable *getVariable(int index) const;
    const CH_LocalVariable *getVariable(const char *name) const;
    int refersTo(const char *word) const;
    // Expands $NAME, ${NAME} and back-quoted expressions of in at time t
    // through the project's channel manager, with this owner's channels as
    // the evaluation context. Without a manager out becomes a copy of in.
    void expandString(const char *in, UT_String &out, float t) const;
    int stealGlobalErrors();
    void stealErrors(OP_ParmOwner &owner);
    void stealErrors(UT_ErrorManager &errors);
    void reportExpressionError(PRM_Parm *parm);

    // A new list from the type's current templates keeping the values of
    // parameters with the same token and type.
    void rebuildParmList();

    // Sends a node change event; nodes turn it into their dispatch.
    virtual void ownerChanged(int event, intptr_t data);

    // The request of the cook running on this owner, or null (set by the
    // cook for its duration).
    const OP_Context *getCookContext() const { return myCookContext; }
    void setCookContext(const OP_Context *ctx) { myCookContext = ctx; }
    // The manager of the project's channels, which this owner's channels
    // belong to: their time base, named variables and groups. What a cook
    // or an evaluation of this owner reads them from; null without one.
    CH_Manager *channelManager() const;
    // The time an evaluation of this owner runs at when its caller names
    // none: that cook's, else (menus, callbacks, commands: no cook runs)
    // the evaluate time of the project's channels.
    float evalTimeNow() const;
    // A request at t for what the running cook asks of its inputs: that
    // cook's request moved to t; outside a cook (menus, callbacks,
    // commands) a fresh request at t.
    OP_Context cookRequestAt(float t) const
    {
        return myCookContext ? myCookContext->at(t) : OP_Context(t);
    }
    // The frame budget that cook is charged to; null outside a cook.
    UT_FrameBudget *cookingBudget() const
    {
        return myCookContext ? myCookContext->cookingBudget() : nullptr;
    }

protected:
    // Builds the parameter list over collection from the type's templates.
    void createParmList(CH_Collection *collection);
    // Detaches and deletes the collection and the list (the destructor's
    // work, callable earlier by a derived destructor).
    void destroyParms();
    virtual void detachCollection() {}

private:
    int evalIntAt(int index, int component, const OP_EvalAt &t);
    int evalIntAt(const char *name, int component, const OP_EvalAt &t);
    int evalIntAt(const char *name, int *cache, int component,
                  const OP_EvalAt &t);
    float evalFloatAt(int index, int component, const OP_EvalAt &t);
    float evalFloatAt(const char *name, int component, const OP_EvalAt &t);
    float evalFloatAt(const char *name, int *cache, int component,
                      const OP_EvalAt &t);
    void evalFloatsAt(int index, float *out, const OP_EvalAt &t);
    void evalFloatsAt(const char *name, float *out, const OP_EvalAt &t);
    void evalFloatsAt(const char *name, int *cache, float *out,
                      const OP_EvalAt &t);
    void evalStringAt(UT_String &out, int index, int component,
                      const OP_EvalAt &t, int expand);
    void evalStringAt(UT_String &out, const char *name, int component,
                      const OP_EvalAt &t, int expand);
    void evalStringAt(UT_String &out, const char *name, int *cache,
                      int component, const OP_EvalAt &t, int expand);
    PRM_Parm *parmAt(int index) const;
    PRM_Parm *parmByCache(const char *name, int *cache) const;
    void complain(const char *message, const char *name) const;
    void complain(const char *message, int index) const;
    void afterEval(PRM_Parm *parm);
    // The expression context an evaluation at t runs for.
    EXPR_Context evalContext(const OP_EvalAt &t) const;
    static void parmListCallback(void *data, int event, int index);

    PRM_ParmList *myParmList;
    CH_Collection *myChannels;
    const OP_Context *myCookContext = nullptr;
    uint8_t myParmsChanged;
    UT_ErrorManager myErrors;
    UT_String myName;
    OP_OperatorType *myType;
};
