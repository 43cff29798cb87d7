// What the player's dialogs share about their values: the command
// interpreter their buttons run lines through, a text as one word of such
// a line, a path whose file type follows a menu, a viewer chosen from the
// viewer menu and fields enabled by a switch.
#pragma once

#include <initializer_list>
#include <string>

class CMD_Manager;
class UI_MenuValue;
class UI_Object;
class UI_Value;

// The command interpreter of the root network; null without one.
CMD_Manager *APcommands();

// text as one word of a command line: in double quotes, with quotes,
// backslashes and back quotes escaped; $variables still expand.
std::string APcommandWord(const char *text);

// path with a leading "$PROJECT" (alone or before a ".") replaced by the
// loaded synth's name: its file name without the folder and the extension
// ("$PROJECT" itself names the folder the synth lies in), or fallback when
// no name is known. Other paths come back as they are.
std::string APsynthNamedPath(CMD_Manager *cmd, const char *path,
                             const char *fallback);

// path's extension replaced by the label of the type menu's chosen entry,
// announced as changed by source.
void APpathFromTypeMenu(UI_Value &path, const UI_MenuValue &types,
                        UI_Object *source);

// name set to the viewer menu's chosen entry and announced as changed by
// source; left alone when the menu names none.
void APviewerFromMenu(UI_Value &name, const UI_MenuValue &viewers,
                      UI_Object *source);

// Each field enabled while the switch is on (disabled while off), and
// redrawn.
void APenableWith(const UI_Value &onOff, std::initializer_list<UI_Value *> fields);
