// Loads arbitrary bytes as the saved form of a parameter list: the first
// byte chooses the binary (odd) or the text form (even). Every input must
// end in a loaded list or reported errors, never a crash, a hang, an
// overrun or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "ch/CH_Collection.h"
#include "ch/CH_Install.h"
#include "cmd/CMD_Install.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

PRM_Name theTog("tog", "Toggle");
PRM_Name theT("t", "Translate");
PRM_Name theFile("file", "File");
PRM_Name theSw("sw", "Switch");
PRM_Name theLevel("level", "Level");
PRM_Name theExpr("e", "Expression");
PRM_Name theItems[] = {PRM_Name("low"), PRM_Name("mid"), PRM_Name("high"),
                       PRM_Name()};
PRM_ChoiceList theMenu(PRM_CHOICELIST_SINGLE, theItems);
PRM_Default theExprDefault(0.0f, "$F * 2");

PRM_Template theTemplates[] = {
    PRM_Template(PRM_WORD_TOGGLE, 1, &theTog),
    PRM_Template(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &theT),
    PRM_Template(PRM_TYPE_STRING, 2, &theFile),
    PRM_Template(PRM_TYPE_ORDINAL | PRM_TYPE_SWITCHER, 2, &theSw),
    PRM_Template(PRM_TYPE_ORDINAL, 1, &theLevel, nullptr, &theMenu),
    PRM_Template(PRM_TYPE_FLOAT, 1, &theExpr, &theExprDefault),
    PRM_Template()};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CMD_Manager *manager = nullptr;
    if (!manager) {
        CHinstall();
        CMDinstall();
        manager = new CMD_Manager("kelvo");
        manager->setTrustLevel(CMD_SYNTH);
    }
    manager->makeCurrent();
    if (size < 1)
        return 0;
    const int binary = data[0] & 1;
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    {
        CH_Collection collection(manager);
        // A channel that saved forms may name.
        collection.addChannel("other");
        PRM_ParmList list(theTemplates, &collection);
        std::istringstream in(bytes);
        list.load(in, binary, "fuzz");
        // Evaluate everything that was loaded.
        for (int i = 0; i < list.getEntries(); ++i) {
            PRM_Parm *p = list.getParmPtr(i);
            for (int c = 0; c < p->getValue()->getVectorSize(); ++c) {
                UT_String s;
                p->evalString(0.5f, s, c, 1);
                float f;
                p->evalFloat(0.25f, f, c);
            }
        }
        list.isTimeDependent();
    }
    EXPRclearError();
    UTgetErrorManager()->clearErrors();
    return 0;
}
