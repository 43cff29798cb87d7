// The Phoneme operator: a text, typed or read from a file, becomes a
// channel stepping through phoneme indices over a chosen range. Calculate
// Phonemes translates the text and keeps the phoneme list in the node; a
// cook lays the list out evenly over the output range. The list can also
// come from the node's saved data.
#pragma once

#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_Budget.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetPhonemeTemplates();

class CHOP_Phoneme : public CHOP_Node {
public:
    CHOP_Phoneme(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Phoneme() override;

    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // Calculate Phonemes at time t, with the data access of the commands
    // running.
    void calculate(float t);
    // Reads a "phoneme"/"bphoneme" body; 1 when the list was taken.
    int loadPhonemes(std::istream &is, int binary);

    const std::vector<float> &getTimes() const { return myTimes; }
    const std::vector<int> &getPhonemes() const { return myPhonemes; }

private:
    int myBase = -1;
    UT_PatternList myNames{10};
    std::vector<float> myTimes;
    std::vector<int> myPhonemes;
    // Why the last calculation could not read its file (" ": no reason
    // given); empty when it could.
    std::string myFileError;
    // The memory budget's refusal of the last calculation's phonemes;
    // empty when they fitted.
    std::string myBudgetError;
    // The bytes of the two lists, counted against the memory budget.
    UT_HeldBytes myHeld;
};
