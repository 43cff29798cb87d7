/*
 * Handles two object commands and registers them. The objparent handler prints or changes a
 * setting held statically on OBJ_Node, so it is shared by the whole program and not stored per
 * object. The bonemoveend handler finds one bone under the obj network, reads its chain end,
 * replaces the axes given as options and hands the point back to the bone, using one command time
 * for both steps.
 */
#include "obj/OBJ_Commands.h"

#include <cstring>
#include <ostream>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "obj/OBJ_Bone.h"
#include "op/OP_Node.h"
#include "util/UT_NumberString.h"

namespace {

float commandTime()
{
    CH_Manager *m = OPgetRootManager();
    if (!m)
        m = CH_Manager::getCurrent();
    return m ? m->getEvaluateTime() : 0.0f;
}

void cmdObjparent(CMD_Args &args)
{
    // argc counts the command name itself, so 1 means no argument was given: the current state is
    // printed and nothing changes.
    if (args.argc() == 1) {
        args.out() << args.argv(0) << ' '
                   << (OBJ_Node::getKeepPositionWhenParenting() ? "on" : "off") << '\n';
        return;
    }
    if (args.argc() != 2) {
        args.showUsage();
        return;
    }
    const char *w = args.argv(1);
    // Words must match exactly, but digits are judged by the first character alone: "10" turns the
    // setting on.
    if (std::strcmp(w, "on") == 0 || w[0] == '1')
        OBJ_Node::setKeepPositionWhenParenting(1);
    else if (std::strcmp(w, "off") == 0 || w[0] == '0')
        OBJ_Node::setKeepPositionWhenParenting(0);
    else
        args.showUsage();
}

void cmdBonemoveend(CMD_Args &args)
{
    OP_Node *root = OPgetRootNode();
    OP_Node *objnet = root ? root->findChild("obj") : nullptr;
    if (!objnet)
        return;
    if (args.argc() != 2) {
        args.err() << "No object specified." << std::endl;
        args.showUsage();
        return;
    }
    const char *name = args.argv(1);
    OP_Node *node = objnet->findChild(name);
    if (!node) {
        args.err() << "Invalid object specified : " << name << std::endl;
        return;
    }
    auto *obj = dynamic_cast<OBJ_Node *>(node);
    OBJ_Bone *bone = nullptr;
    if (obj && (obj->getObjectType() & OBJ_MASK_BONE))
        bone = dynamic_cast<OBJ_Bone *>(obj);
    if (!bone) {
        args.err() << "Object is not a bone : " << name << std::endl;
        return;
    }
    const char *frame = args.found('f') ? args.argp('f') : nullptr;
    const float t = commandTime();
    UT_Vector3 pos;
    // Reading the present end first rejects a bad frame and fills pos, so axes not given keep
    // their value: an end at (1, 2, 3) with -y 5 becomes (1, 5, 3).
    if (!bone->getChainEndPosition(frame, pos, t)) {
        args.err() << "Invalid option : -f " << (frame ? frame : "") << std::endl;
        args.showUsage();
        return;
    }
    // Each value is its leading decimal number (0 without one): words and
    // hexadecimal forms do not count as numbers.
    const char letters[3] = {'x', 'y', 'z'};
    for (int i = 0; i < 3; ++i)
        if (args.found(letters[i]) && args.argp(letters[i]))
            pos[i] = float(UTleadingDecimal(args.argp(letters[i])));
    bone->moveChainEnd(frame, pos, t);
}

} // namespace

void OBJaddCommands(CMD_Manager &manager)
{
    manager.installCommand("objparent", "", cmdObjparent, CMD_SYNTH_ALLOWED);
    manager.installCommand("bonemoveend", "f:x:y:z:", cmdBonemoveend, CMD_SYNTH_ALLOWED);
}
