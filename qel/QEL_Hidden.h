// Hidden sections of QEL assembly files and the filtering input source.
//
// The lines between a "#pragma crypt" line and its "#pragma endcrypt" line
// may be stored as binary blocks instead of text. Each block is a 32-bit
// big-endian header (tag 0xA7C in bits 20-31, bit 16 set when the data is
// zlib-compressed, the data length 1..8192 in bits 0-15 and 17-19) followed
// by the data, XORed with the low byte of a linear congruential generator
// that is stepped once for each byte of an 8192-byte buffer, last byte
// first. The generator state runs on from block to block of one section
// and starts again from the seed for every section. A section's text is
// cut into 8192-byte pieces and ends with the "#pragma endcrypt" line.
//
// QEL_FilterSource passes plain lines through and hands hidden lines on as
// if they were plain; it can also write such files (writeLine).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qel/QEL_InputSource.h"

// The generator: state = state * multiplier + addend (mod 2^32), starting
// from the seed. Writer and reader must agree on all three.
constexpr std::uint32_t QEL_HIDDEN_SEED = 0x5EC7A1D3u;
constexpr std::uint32_t QEL_HIDDEN_MULTIPLIER = 0x2C9277B5u;
constexpr std::uint32_t QEL_HIDDEN_ADDEND = 0x9E3779B9u;

// Block layout.
constexpr int QEL_HIDDEN_BLOCK_BYTES = 8192;
constexpr std::uint32_t QEL_HIDDEN_TAG = 0xA7Cu;             // bits 20-31
constexpr std::uint32_t QEL_HIDDEN_COMPRESSED = 1u << 16;    // bit 16
constexpr std::uint32_t QEL_HIDDEN_LENGTH_MASK = 0x000EFFFFu; // bits 0-15, 17-19
static_assert((QEL_HIDDEN_LENGTH_MASK & QEL_HIDDEN_COMPRESSED) == 0 &&
                  (QEL_HIDDEN_LENGTH_MASK >> 20) == 0,
              "the length bits leave out the flag and the tag");

// Reads or writes the blocks of one hidden section.
class QEL_BlockStream
{
public:
    enum Mode
    {
        MODE_UNKNOWN = -1, // no header read yet
        MODE_BLOCKS = 0,   // tagged blocks
        MODE_PLAIN = 1     // plain text after a header without the tag
    };

    // A reader on the input stream (kept alive by the caller).
    explicit QEL_BlockStream(std::istream *in);
    // A writer on the output stream (kept alive by the caller).
    explicit QEL_BlockStream(std::ostream *out);
    // A writer holding text writes it as a last block.
    ~QEL_BlockStream();

    QEL_BlockStream(const QEL_BlockStream &) = delete;
    QEL_BlockStream &operator=(const QEL_BlockStream &) = delete;

    // The next character comes from a new block; the state carries over.
    void restart();
    // The generator state goes back to the seed.
    void resetSeed();

    // The next character (0..255), or -1 once the hidden text has ended.
    int getChar();
    // Reads characters up to a newline, carriage return, byte 0 or the end
    // of the hidden text (the stopping character is not kept), at most
    // maxBytes, and sets line to them followed by "\n". False once the
    // hidden text had ended before the call.
    bool getLine(std::string &line, std::size_t maxBytes);

    // Appends text, writing a block whenever 8192 bytes are held; false on
    // a stream error.
    bool put(const std::string &text);
    // Writes the held bytes, if any, as a block; false on a stream error.
    bool flush();

    // Reads the next block; false ends the hidden text.
    bool readBlock();
    // Writes the held bytes as one block; false on a stream error.
    bool writeBlock();
    // n bytes straight from the input stream; true when all came (true
    // without a stream).
    bool readRaw(unsigned char *buffer, int n);

    bool isPlainPastHeader() const
    {
        return myMode == MODE_PLAIN && myPos >= 4;
    }
    bool hasEnded() const { return myPos == END_MARK; }
    Mode getMode() const { return myMode; }

private:
    enum
    {
        NEED_BLOCK = QEL_HIDDEN_BLOCK_BYTES,
        END_MARK = QEL_HIDDEN_BLOCK_BYTES + 1
    };

    // XORs the 8192 bytes of buffer with the generator, last byte first.
    void scramble(unsigned char *buffer);

    std::vector<unsigned char> myText; // 8192 bytes of text
    int myPos;
    std::uint32_t myState;
    std::istream *myIn = nullptr;
    std::ostream *myOut = nullptr;
    Mode myMode = MODE_UNKNOWN;
};

// The input source of the preprocessor that also unpacks hidden sections.
class QEL_FilterSource : public QEL_InputSource
{
public:
    // keepPragmas: deliver the outer "#pragma crypt" and "#pragma endcrypt"
    // lines as read instead of as empty lines.
    explicit QEL_FilterSource(int keepPragmas = 0);
    // Writes out a pending block and flushes the output.
    ~QEL_FilterSource() override;

    void setStream(std::istream *stream) override;
    // The stdin names read the program input stream (refused at synth
    // trust); other paths open through the data door.
    int open(const char *path, const VFS_Access &access) override;
    int readLine(std::string &line, std::size_t maxBytes) override;
    int isOpen() const override { return myIn != nullptr; }
    int isHidden() const override { return myHidden; }

    // Writing: lines go to the output stream (kept alive by the caller),
    // those of hidden sections as blocks.
    void setOutput(std::ostream *out);
    // Writes one line (ending in its own newline); 1 on success.
    int writeLine(const std::string &text);
    // Closes input and output (a pending block is written first).
    void close();

private:
    void closeInput();

    std::unique_ptr<QEL_BlockStream> myBlocks;
    std::unique_ptr<std::istream> myOwned;
    std::istream *myIn = nullptr;
    std::ostream *myOut = nullptr;
    int myDepth = 0;
    int myKeepPragmas;
    int myHidden = 0;
};
