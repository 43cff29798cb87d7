// Platform layer: a small window embedded in another program's window (an
// XEmbed plug) with plain two-colour drawing: lines, filled rectangles and
// text. Each window has a display connection of its own, so a component
// living inside a host program does not share the host's.
#pragma once

#include <stdint.h>

struct SYS_EmbedWindow;

// Creates a window filling the parent window (an X window id) as its
// child, marked as an XEmbed plug and shown. Null when the display or the
// parent cannot be reached.
SYS_EmbedWindow *SYScreateEmbedWindow(unsigned long parent);
// Destroys the window and closes its connection.
void SYSdestroyEmbedWindow(SYS_EmbedWindow *w);

unsigned long SYSembedWindowId(const SYS_EmbedWindow *w);
// The window's current size.
void SYSembedWindowSize(SYS_EmbedWindow *w, int *width, int *height);
// Handles pending window-system events without waiting (size changes and
// exposures). Returns 1 when the window needs drawing.
int SYSembedWindowEvents(SYS_EmbedWindow *w);

// Drawing: clear to the background colour (white), then black lines,
// filled rectangles and text; SYSembedFlush sends it to the display.
void SYSembedClear(SYS_EmbedWindow *w);
void SYSembedLine(SYS_EmbedWindow *w, int x0, int y0, int x1, int y1);
void SYSembedFill(SYS_EmbedWindow *w, int x, int y, int width, int height);
// Text inside the rectangle from its top left, one line per "\n".
void SYSembedText(SYS_EmbedWindow *w, int x, int y, int width, int height,
                  const char *text);
void SYSembedFlush(SYS_EmbedWindow *w);

// A note over a window: a child window covering the whole of parent (an X
// window id) and following its size, white with the text in black from its
// top left, one line per "\n". It has a connection and a thread of its own
// that paint it again whenever it is exposed, so it shows in a window the
// program cannot draw itself (one without a GL format). Null when the
// parent cannot be reached.
struct SYS_NoteWindow;
SYS_NoteWindow *SYSshowNoteWindow(unsigned long parent, const char *text);
unsigned long SYSnoteWindowId(const SYS_NoteWindow *n);
// How often the note was painted.
int SYSnoteWindowPaints(const SYS_NoteWindow *n);
// Ends the thread and destroys the window; nothing for null.
void SYScloseNoteWindow(SYS_NoteWindow *n);
