// The player's commands: playback, the wrapped time commands that keep the
// transport in step, the status line, double buffering and synth choice.
#include "app/PLAY_Application.h"

#include "cmd/CMD_Manager.h"
#include "si/SI_Playback.h"
#include "ui/UI_Manager.h"

#include <cstring>
#include <string>

namespace {

PLAY_Application *player()
{
    return PLAY_Application::getPlayer();
}

void refreshTransport()
{
    if (PLAY_Application *p = player())
        if (SI_Playback *t = p->getTransport())
            t->syncFromChannelManager();
}

void cmdPlay(CMD_Args &args)
{
    PLAY_Application *p = player();
    SI_Playback *t = p ? p->getTransport() : nullptr;
    if (!t)
        return;
    // Later options override earlier ones: -l, then -z, then -1.
    if (args.found('l'))
        SI_Playback::setLoopMode(SI_LOOP);
    if (args.found('z'))
        SI_Playback::setLoopMode(SI_BOUNCE);
    if (args.found('1'))
        SI_Playback::setLoopMode(SI_PLAY_ONCE);
    if (args.found('s'))
        t->setControl(SI_STOP);
    else if (args.found('r'))
        t->setControl(SI_PLAY_BACKWARD);
    else
        t->setControl(SI_PLAY_FORWARD);
}

void cmdWrapped(CMD_Args &args)
{
    args.callPrevious();
    refreshTransport();
}

void cmdCurrent(CMD_Args &args)
{
    args.callPrevious();
    if (args.argc() < 2)
        return;
    CMD_Manager *m = CMD_Manager::getContext();
    UI_Manager *ui = UI_Object::getManager();
    if (!m || !ui)
        return;
    if (UI_Value *time = ui->findValue("TIME", 0)) {
        time->setValue(m->getEvaluateTime());
        time->changed(nullptr);
    }
}

void cmdDoubleBuffer(CMD_Args &args)
{
    PLAY_Application *p = player();
    if (!p || args.argc() != 2)
        return;
    UI_Value &v = p->doubleBufferValue();
    if (!strcmp(args.argv(1), "on")) {
        v.setValue(1);
        v.changed(nullptr);
    } else if (!strcmp(args.argv(1), "off")) {
        v.setValue(0);
        v.changed(nullptr);
    }
    // Whatever the word, the window's display mode follows the value.
    p->applyDoubleBuffer();
}

void cmdKvnPrompt(CMD_Args &)
{
    if (PLAY_Application *p = player())
        p->openSynthDialog();
}

void cmdStatus(CMD_Args &args)
{
    PLAY_Application *p = player();
    if (!p)
        return;
    std::string text;
    for (int i = 1; i < args.argc(); ++i) {
        text += ' ';
        text += args.argv(i);
    }
    p->setStatus(text.c_str());
}

void cmdLoadKvs(CMD_Args &args)
{
    PLAY_Application *p = player();
    if (!p || args.argc() < 2)
        return;
    const std::vector<std::string> &list = p->getSynths();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == args.argv(1)) {
            // A load asked for by synth content chains onto the load that
            // runs that content, within bounds (choosing the entry already
            // chosen loads nothing).
            if (p->getCommands() && p->getCommands()->isSynthMode() &&
                int(i) != p->choiceValue().getInt())
                p->noteContentLoad(list[i]);
            p->choiceValue().setValue(int(i));
            p->choiceValue().changed(nullptr); // its handler loads
            return;
        }
    }
}

} // namespace

void PLAYinstallCommands(CMD_Manager *m)
{
    if (!m)
        return;
    m->installCommand("play", "1lzrs", cmdPlay, CMD_SYNTH_ALLOWED);
    // Declared without options, the wrappers hand every word on to the
    // command they replace.
    const char *const wrapped[] = {"fps", "fset", "tset", "frange"};
    for (const char *name : wrapped)
        m->installCommand(name, "", cmdWrapped, CMD_SYNTH_ALLOWED);
    m->installCommand("fplayback", "i:r:f:s:", cmdWrapped, CMD_SYNTH_ALLOWED);
    m->installCommand("fcur", "", cmdCurrent, CMD_SYNTH_ALLOWED);
    m->installCommand("tcur", "", cmdCurrent, CMD_SYNTH_ALLOWED);
    m->installCommand("doublebuffer", "", cmdDoubleBuffer, CMD_SYNTH_ALLOWED);
    // A synth may ask the user for a synth and pick one of the list the
    // user made; it never names a file to load.
    m->installCommand("kvnprompt", "", cmdKvnPrompt, CMD_SYNTH_ALLOWED);
    m->installCommand("status", "", cmdStatus, CMD_SYNTH_ALLOWED);
    m->installCommand("loadkvs", "", cmdLoadKvs, CMD_SYNTH_ALLOWED);
}
