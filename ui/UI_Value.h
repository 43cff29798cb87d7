// The observable value of the UI toolkit: one payload of one of seven types,
// converted on demand, and announced to dependents, the parent and interest
// handlers through queued VALUE_CHANGE events.
#pragma once

#include "ui/UI_Object.h"

#include <iosfwd>
#include <string>
#include <memory>
#include <vector>

class UT_Color;
class UT_String;

class UI_Value : public UI_Object
{
public:
    enum Type
    {
        FLOAT = 0,
        INT = 1,
        STRING = 2,
        FLOAT_ARRAY = 3,
        INT_ARRAY = 4,
        STRING_ARRAY = 5,
        POINTER = 6
    };

    UI_Value();
    explicit UI_Value(int v);
    explicit UI_Value(float v);
    UI_Value(const float *v, int n);
    UI_Value(const int *v, int n);
    explicit UI_Value(const char *text);
    UI_Value(const char **texts, int n);
    explicit UI_Value(void *p);
    UI_Value(const UI_Value &other);
    ~UI_Value() override;
    UI_Value &operator=(const UI_Value &) = delete;

    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    const char *className() const override { return "UI_Value"; }

    virtual void setPointer(void *p);
    virtual void setValue(const UI_Value &other);
    virtual void setValue(const char *text);
    virtual void setValues(const char **texts, int n);
    virtual void setValues(const int *v, int n);
    virtual void setValues(const float *v, int n);
    virtual void fillValues(const char *text, int n);
    virtual void fillValues(int v, int n);
    virtual void fillValues(float v, int n);
    virtual void setValue(float v);
    virtual void setValue(int v);
    virtual void changed(UI_Object *source, int data = 0,
                         const UI_DeviceState *state = nullptr);
    virtual void sendEnable(int on);
    virtual void sendOverride(int flag, int second);
    virtual void sendOpen(int open);
    virtual void sendRedraw();
    virtual void setSteps(float a, float b);
    virtual void setRange(float lo, float hi);
    virtual void getRange(float *min, float *max) const;
    virtual void adjustValue() {}
    virtual int step(int code);
    virtual int isVector() const { return 0; }

    int getType() const { return myType; }
    const char *getFormat() const { return myFormat; }
    void setFormat(const char *fmt) { myFormat = fmt; }

    // Reading.
    void getValue(float *out) const;
    void getValue(int *out) const;
    void getValue(char **out) const; // caller frees with free()
    float getFloat() const;
    int getInt() const;
    void getValues(float *out, int n) const;
    void getValues(int *out, int n) const;
    void getValues(char **out, int n) const; // each entry freed with free()
    int getCount() const;
    const char *getStringPointer() const;
    void *getPointer() const;
    void *getPointer(void **out) const;
    void formatValue(char *buf, int size, const char *fmt) const;
    void getString(char *buf, int size) const;
    // The value as text; a formatted one lives in this value until its
    // next call.
    const char *getString() const;

    int equals(float v) const;
    int equals(int v) const;
    int equals(const char *text) const;
    int equals(const float *v) const;
    int equals(const int *v) const;
    int equals(const char **v) const;
    int equals(const UI_Value &other) const;

    // Writing without notification.
    void setStringPointer(char *text);
    char *takeString();
    void appendString(const char *text);
    void setFormatted(const char *fmt, ...)
        __attribute__((format(printf, 2, 3)));
    void setColor(const UT_Color &c);
    void add(const UI_Value &other);
    int *intArrayRef(int i);
    float *floatArrayRef(float i);
    void copyTo(UI_Value *other) const;
    // The value as one typed text record ("f", "i", a double quote, "F",
    // "I", "S" or "P" first); answers the stream's state (1 good).
    int save(std::ostream &out) const;
    // Reads one record; 0 when the first character after blanks and line
    // ends is no type letter, or the record is cut short (what was read of
    // an array is kept).
    int load(std::istream &in);
    // Expands the text's variables and expressions; the text of synth
    // content (below) expands as synth content, whenever it is expanded.
    void expandVariables();
    void expandHome();

    // The text is synth content (a synth's panel, settings or command gave
    // it): its expansion never reads the user's environment, whatever the
    // trust of the code that asks for it later. A copy of the value
    // (setValue of a value, the copy constructor) takes the mark with the
    // text; a new text keeps the mark (only the one who knows the text's
    // source clears it).
    void setSynthContent(bool on) { mySynthContent = on; }
    bool isSynthContent() const { return mySynthContent; }

    // Expansion of variables and expressions by a higher layer (the
    // channel manager of the root network, installed by the program's
    // start-up), told whether the text is synth content; without one, or
    // when it answers 0 (no root network), the environment is used (none
    // for synth content). Answers 1 when it expanded the text into out (a
    // copy of its own).
    typedef int (*Expander)(const char *in, UT_String &out, bool synthContent);
    static void setExpander(Expander fn);
    static Expander getExpander();

    // Interests.
    void addInterest(UI_Object *target, UI_EventMethod handler);
    void removeInterest(UI_Object *target);
    void notifyInterests(UI_Object *source, int data = 0,
                         const UI_DeviceState *state = nullptr);
    int getInterestCount() const
    {
        return myInterests ? int(myInterests->size()) : 0;
    }

    // True when fmt holds at most one conversion, of the given kind ('f'
    // floating, 'd' integer, 's' text), besides "%%": such a format reads
    // no more than the one argument printf is given. A format without a
    // conversion prints as it stands.
    static int formatAccepts(const char *fmt, char kind);

protected:
    void freePayload();
    int arrayCount() const;
    float *floatBlock() const { return myPayload.fa; }
    int *intBlock() const { return myPayload.ia; }

    union Payload
    {
        float f;
        int i;
        char *s;
        float *fa;  // fa[0] = count, then the elements
        int *ia;    // ia[0] = count, then the elements
        char **sa;  // sa[0] = count (as an integer), then the texts
        void *p;
    };

    struct Interest
    {
        UI_Object *target;
        UI_EventMethod handler;
    };

    Payload myPayload;
    const char *myFormat;
    mutable std::string myFormatted;
    std::unique_ptr<std::vector<Interest>> myInterests;
    int myType;
    bool mySynthContent = false;

    void buildChangeEvent(UI_Event &e, UI_Object *source, int data,
                          const UI_DeviceState *state);
    void notifyType(int type, int value, int data);

private:
    // The one home of the int and float array setters.
    template <class T> void setNumbers(const T *v, int n);
    template <class T> void fillNumbers(T v, int n);
    template <class T> T *numberRef(int i);
    int *&block(int *) { return myPayload.ia; }
    float *&block(float *) { return myPayload.fa; }
    static int arrayType(int) { return INT_ARRAY; }
    static int arrayType(float) { return FLOAT_ARRAY; }
    // Frees the payload and takes the block as the value's array.
    void adopt(int *ia);
    void adopt(float *fa);
    void adopt(char **sa);
};
