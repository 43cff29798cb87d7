// Input sources of the QEL preprocessor: the interface through which an
// include-stack entry reads its lines, the plain file source, and the
// program input stream that the names "stdin" and "stdin.qel" read.
//
// Files are opened only through the data door (io/VFS_Open.h) with the
// access of whoever asked for the program: synth content reads only its
// own archive members and scratch folder.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

#include "io/VFS_Open.h"

// What QEL program and include files are opened as.
constexpr VFS_Purpose QEL_FILE_PURPOSE = VFS_Purpose::SCRIPT;

// The longest line the preprocessor takes: a physical line, a joined line
// or one line's expansion. Longer text is an error, never an allocation.
// Physical lines are read whole up to this size rather than in pieces of
// 8191 characters: a piece boundary would split a name or a macro call
// into two lines.
constexpr std::size_t QEL_MAX_LINE_BYTES = std::size_t(1) << 20;

// The stream the names "stdin" and "stdin.qel" read (standard input unless
// changed). Process-wide; QELresetInputStream restores standard input.
std::istream *QELgetInputStream();
void QELsetInputStream(std::istream *stream);
void QELresetInputStream();

// 1 for exactly "stdin" or "stdin.qel", else 0.
int QELisStdin(const char *name);

// Reads one line piece from the stream: the characters up to and including
// the next newline, or the first maxBytes of a longer line (the rest comes
// with the next call). Appends to line; false at the end of the data.
bool QELreadLinePiece(std::istream &is, std::string &line,
                      std::size_t maxBytes);

class QEL_InputSource
{
public:
    virtual ~QEL_InputSource();

    // Reads from a stream the caller keeps alive (closing what was open).
    virtual void setStream(std::istream *stream) = 0;
    // Opens a file through the data door with the given access; 1 when
    // opened.
    virtual int open(const char *path, const VFS_Access &access) = 0;
    // Sets line to the next line piece (as QELreadLinePiece, at most
    // maxBytes); 1 with a line, 0 at the end.
    virtual int readLine(std::string &line, std::size_t maxBytes) = 0;
    virtual int isOpen() const = 0;
    // Whether text of a hidden section was read.
    virtual int isHidden() const { return 0; }

    // The reason the last open failed (empty when it did not).
    const std::string &getOpenError() const { return myOpenError; }
protected:
    std::string myOpenError;
};

// A source reading a plain archive member or disk file.
class QEL_FileSource : public QEL_InputSource
{
public:
    QEL_FileSource();
    ~QEL_FileSource() override;

    void setStream(std::istream *stream) override;
    int open(const char *path, const VFS_Access &access) override;
    int readLine(std::string &line, std::size_t maxBytes) override;
    int isOpen() const override { return myStream != nullptr; }

private:
    std::unique_ptr<std::istream> myOwned;
    std::istream *myStream = nullptr;
};
