// The background colour cycle of nested containers while a panel is built:
// a stack of the containers' colour-cycle fields and the cycle index of the
// component being built.
#pragma once

#include <vector>

struct GAD_Description;

class GAD_ColorStack
{
public:
    // Only containers push and pop.
    void push(const GAD_Description &d);
    void pop(const GAD_Description &d);
    void clear()
    {
        myRecords.clear();
        myIndex = 0;
    }
    int depth() const { return int(myRecords.size()); }

    int getIndex() const { return myIndex; }
    void setIndex(int index) { myIndex = index; }

    // The background of a container described by d: the top record's
    // colour with its hue turned by step x 360 x index degrees when the
    // top record cycles, else d's own colour.
    void colorFor(const GAD_Description &d, float rgb[3]) const;

    // The hue turn of one colour: HSV hue fmod(step x 360 x index + hue,
    // 360), kept in 0..360.
    static void cycle(const float in[3], float step, int index, float out[3]);

private:
    struct Record
    {
        int enabled;
        float color[3];
        float step;
    };
    std::vector<Record> myRecords;
    int myIndex = 0;
};
