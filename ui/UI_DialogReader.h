// The reader of dialog descriptions: it parses a description in its text
// or '~' binary form, builds the gadgets, looks and values it describes
// through the widget factory, and files them by name in an application's
// symbol tables or, without one, in the UI manager's. Descriptions can
// come from a synth's archive: input size, counts and nesting are bounded
// and every problem is a message, never a crash.
#pragma once

#include "io/VFS_Open.h"
#include "ui/UI_Object.h"

#include <istream>
#include <stddef.h>

class UI_SymbolTables;
class UI_Value;

// The largest description read from a stream or a file.
const size_t UI_DIALOG_MAX_BYTES = 16u << 20;

// Each answers 1 on success, 0 on failure. UIparseStream and UIparseFile
// fill the tables of the parse running when they are called (the UI
// manager's when none is).
//
// A description's trust is that of its bytes: a file found among the
// mounted synth's members is read as synth content. Synth content places
// in its trees only the gadgets it builds itself; a trusted description
// may also place the gadgets its application's code names in the tables
// (the code takes them out before the tables go). Neither moves a gadget
// found only in the UI manager's tables, whose owner is elsewhere: such a
// child is left out with a warning.
int UIparseStream(std::istream *in, const char *name);
int UIparseFile(const char *path);
int UIparseFileFor(const char *path, UI_SymbolTables *app);
int UIparseStreamFor(std::istream *in, const char *name,
                     UI_SymbolTables *app,
                     VFS_Trust trust = VFS_Trust::TRUSTED);
// Parses bytes held in memory.
int UIparseBytesFor(const char *data, size_t size, const char *name,
                    UI_SymbolTables *app,
                    VFS_Trust trust = VFS_Trust::TRUSTED);

// The feel that stands for the NULL container: what is built inside it is
// named but never placed.
class UI_Feel;
UI_Feel *UIdialogPlaceholderFeel();

// Destroys what descriptions read without an application built (gadget
// trees no other tree holds) and the placeholder's children.
void UIresetDialogReader();

// Copies every change of a source value into a target value and announces
// it there, with itself as the source and the change's data.
class UI_ValueCascade : public UI_Object
{
public:
    UI_ValueCascade() = default;
    ~UI_ValueCascade() override;
    void handleEvent(UI_Event *event) override;
    void objectDeleted(UI_Object *gone) override;
    void setSource(UI_Value *v);
    void setTarget(UI_Value *v) { myTarget = v; }
    UI_Value *getSource() const { return mySource; }
    UI_Value *getTarget() const { return myTarget; }

private:
    UI_Value *mySource = nullptr;
    UI_Value *myTarget = nullptr;
};
