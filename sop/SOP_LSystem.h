// The L-system operator: grows branching structures from a premise string
// rewritten by up to 25 rules, drawn by a turtle as skeleton lines or
// tubes, with polygons, groups and leaf geometry stamped from its first
// three inputs; its fourth input holds the metaballs that the rule
// function in() tests against.
#pragma once

#include <memory>
#include <string>

#include "gu/gen/GU_LSystem.h"
#include "op/OP_Context.h"
#include "sop/SOP_Node.h"

class IMG_TextureMap;
class PRM_Template;

class SOP_LSystem : public SOP_Node {
public:
    SOP_LSystem(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_LSystem() override;
    int cookGeometry(OP_Context &ctx) override;

    const GU_LSystem &engine() const { return myEngine; }
    // How often a leaf input was cooked again for new stamp values.
    int getStampCooks() const { return myStampCooks; }

private:
    static float channelCallback(int index, void *data);
    static const GU_Detail *leafCallback(char symbol, float a, float b, float c, void *data);
    static void colorCallback(float u, float v, float rgb[3], void *data);
    const GU_Detail *leaf(char symbol, const float values[3]);
    int stamp(const std::string &name, float value, int index);
    int gather();
    void loadPicture(const char *name);
    void showString();

    GU_LSystem myEngine;
    GU_LSysPicture myPicture;
    bool myHavePicture = false;
    std::string myPictureName;
    std::unique_ptr<IMG_TextureMap> myColorMap;
    OP_Context myContext{0.0f};
    std::string myChannelPrefix;
    std::string myStampNames[3];
    bool myConflictReported[3] = {};
    bool myInputLocked[3] = {};
    int myStampCooks = 0;
};

PRM_Template *SOPgetLSystemTemplates();
