#ifndef PRM_DEFAULT_H
#define PRM_DEFAULT_H

// The default of one parameter component: a number and an optional static
// text (string default, menu item token, expression or folder label).
class PRM_Default
{
public:
    PRM_Default(float value = 0.0f, const char *text = 0)
        : myValue(value), myText(text) {}

    float getFloat() const { return myValue; }
    const char *getString() const { return myText; }

private:
    float myValue;
    const char *myText;
};

#endif
