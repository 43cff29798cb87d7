#include "qel/QEL_Hidden.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace {

const char QEL_CRYPT_PRAGMA[] = "#pragma crypt";
const char QEL_ENDCRYPT_PRAGMA[] = "#pragma endcrypt";

bool hiddenStartsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Room for the compressed form of a full block (zlib's bound for 8192
// bytes is below this).
constexpr uLong QEL_HIDDEN_COMPRESS_ROOM = 16384;

} // namespace

// Starting at NEED_BLOCK makes the first getChar() fetch a block; nothing is read before that.
QEL_BlockStream::QEL_BlockStream(std::istream *in)
    : myText(QEL_HIDDEN_BLOCK_BYTES, 0), myPos(NEED_BLOCK),
      myState(QEL_HIDDEN_SEED), myIn(in)
{
}

// For a writer myPos counts the bytes held in myText.
QEL_BlockStream::QEL_BlockStream(std::ostream *out)
    : myText(QEL_HIDDEN_BLOCK_BYTES, 0), myPos(0), myState(QEL_HIDDEN_SEED),
      myOut(out)
{
}

// A stream error cannot be reported from here; a caller that needs to know calls flush() first, as
// writeLine does.
QEL_BlockStream::~QEL_BlockStream()
{
    if (myOut && myPos > 0)
        writeBlock();
}

// Drops what is left of the current block's text and lets the next header choose the mode afresh.
// The generator must not go back to the seed here.
void QEL_BlockStream::restart()
{
    myPos = NEED_BLOCK;
    myMode = MODE_UNKNOWN;
}

void QEL_BlockStream::resetSeed() { myState = QEL_HIDDEN_SEED; }

// XOR undoes itself, so reader and writer share this. All 8192 bytes are stepped through even for
// a short block, which keeps the state after a block independent of its length.
void QEL_BlockStream::scramble(unsigned char *buffer)
{
    std::uint32_t state = myState;
    for (int i = QEL_HIDDEN_BLOCK_BYTES - 1; i >= 0; --i)
    {
        state = state * QEL_HIDDEN_MULTIPLIER + QEL_HIDDEN_ADDEND;
        buffer[i] ^= (unsigned char)(state & 0xFFu);
    }
    myState = state;
}

bool QEL_BlockStream::readRaw(unsigned char *buffer, int n)
{
    if (!myIn)
        return true;
    std::streambuf *in = myIn->rdbuf();
    if (!in)
        return false;
    // Going through the stream buffer leaves the istream's own state flags alone on a short read.
    return in->sgetn(reinterpret_cast<char *>(buffer), n) == n;
}

bool QEL_BlockStream::readBlock()
{
    if (!myIn)
        return false;
    unsigned char head[4];
    if (!readRaw(head, 4))
        return false;
    // For example, 300 uncompressed bytes have the header 0xA7C0012C, and 300 compressed ones
    // 0xA7C1012C.
    std::uint32_t header = (std::uint32_t(head[0]) << 24) |
                           (std::uint32_t(head[1]) << 16) |
                           (std::uint32_t(head[2]) << 8) | std::uint32_t(head[3]);
    if ((header >> 20) != QEL_HIDDEN_TAG)
    {
        // No tag: the section holds plain text, the header's bytes being
        // its first characters.
        myMode = MODE_PLAIN;
        std::memcpy(myText.data(), head, 4);
        myPos = 0;
        return true;
    }
    myMode = MODE_BLOCKS;
    std::uint32_t length = header & QEL_HIDDEN_LENGTH_MASK;
    // This bound keeps the read below inside the 8192-byte work buffer.
    if (length < 1 || length > std::uint32_t(QEL_HIDDEN_BLOCK_BYTES))
        return false;
    std::vector<unsigned char> work(QEL_HIDDEN_BLOCK_BYTES, 0);
    if (!readRaw(work.data(), int(length)))
        return false;
    scramble(work.data());
    // Text beyond the block's data reads as byte 0, which ends the hidden
    // text: a short block is the section's last.
    std::fill(myText.begin(), myText.end(), 0);
    if (header & QEL_HIDDEN_COMPRESSED)
    {
        uLongf size = QEL_HIDDEN_BLOCK_BYTES;
        // The size passed in caps the output at one block, so data that would unpack to more than
        // 8192 bytes fails.
        if (uncompress(myText.data(), &size, work.data(), uLong(length)) !=
                Z_OK ||
            size == 0)
            return false;
    }
    else
        std::memcpy(myText.data(), work.data(), length);
    myPos = 0;
    return true;
}

int QEL_BlockStream::getChar()
{
    if (myPos == END_MARK || !myIn)
        return -1;
    if (myPos == NEED_BLOCK && !readBlock())
    {
        myPos = END_MARK;
        return -1;
    }
    if (myMode == MODE_PLAIN)
    {
        // The four header bytes are handed out first, then the stream is read directly. myPos
        // stays at 4 from there on, so no block is asked for.
        if (myPos < 4)
            return myText[std::size_t(myPos++)];
        std::streambuf *in = myIn->rdbuf();
        int c = in ? in->sbumpc() : std::char_traits<char>::eof();
        if (c == std::char_traits<char>::eof())
        {
            myPos = END_MARK;
            return -1;
        }
        return c & 0xFF;
    }
    int c = myText[std::size_t(myPos)];
    if (c == 0)
    {
        myPos = END_MARK;
        return -1;
    }
    // Stepping past byte 8191 makes myPos equal to NEED_BLOCK, so the next call reads the
    // following block by itself.
    ++myPos;
    return c;
}

bool QEL_BlockStream::getLine(std::string &line, std::size_t maxBytes)
{
    line.clear();
    if (hasEnded() || !myIn)
        return false;
    while (line.size() < maxBytes)
    {
        int c = getChar();
        if (c <= 0 || c == '\r' || c == '\n')
            break;
        line.push_back(char(c));
    }
    // The newline is added after a cut at maxBytes too, so the line can be maxBytes + 1 long.
    line.push_back('\n');
    return true;
}

bool QEL_BlockStream::put(const std::string &text)
{
    for (char c : text)
    {
        myText[std::size_t(myPos++)] = (unsigned char)c;
        if (myPos == QEL_HIDDEN_BLOCK_BYTES && !writeBlock())
            return false;
    }
    return true;
}

// A short block ends the hidden text for the reader, so this belongs at the end of a section, not
// between its lines.
bool QEL_BlockStream::flush() { return myPos > 0 ? writeBlock() : true; }

bool QEL_BlockStream::writeBlock()
{
    if (!myOut)
        return false;
    const uLong n = uLong(myPos);
    std::vector<unsigned char> work(QEL_HIDDEN_BLOCK_BYTES, 0);
    std::uint32_t flag = 0;
    uLong length = n;
    std::vector<unsigned char> packed(QEL_HIDDEN_COMPRESS_ROOM);
    uLongf packedSize = QEL_HIDDEN_COMPRESS_ROOM;
    // The packed form is used only when it is smaller, so it fits the block: 8192 bytes packed to
    // 3000 give the header 0xA7C10BB8.
    if (compress(packed.data(), &packedSize, myText.data(), n) == Z_OK &&
        packedSize < n)
    {
        std::memcpy(work.data(), packed.data(), packedSize);
        length = packedSize;
        flag = QEL_HIDDEN_COMPRESSED;
    }
    else
        std::memcpy(work.data(), myText.data(), n);
    scramble(work.data());
    std::uint32_t header = (QEL_HIDDEN_TAG << 20) | flag | std::uint32_t(length);
    unsigned char head[4] = {(unsigned char)(header >> 24),
                             (unsigned char)(header >> 16),
                             (unsigned char)(header >> 8),
                             (unsigned char)header};
    myOut->write(reinterpret_cast<const char *>(head), 4);
    // The whole buffer was scrambled to step the generator, but only the data bytes are stored.
    myOut->write(reinterpret_cast<const char *>(work.data()),
                 std::streamsize(length));
    myPos = 0;
    return bool(*myOut);
}

// A new source reads nothing until it is opened or given a stream: the
// program input is the user's, and only open() and the include entry hand
// it over, each refusing it to synth content. A source reading it from the
// start would let a synth's refused "stdin" include read it all the same.
QEL_FilterSource::QEL_FilterSource(int keepPragmas) : myKeepPragmas(keepPragmas)
{
}

QEL_FilterSource::~QEL_FilterSource() { close(); }

void QEL_FilterSource::closeInput()
{
    // With an output set the block stream is a writer's and may hold unwritten text, so closing
    // the input leaves it alone.
    if (!myOut)
    {
        myBlocks.reset();
        myDepth = 0;
    }
    myOwned.reset();
    myIn = nullptr;
}

void QEL_FilterSource::setStream(std::istream *stream)
{
    closeInput();
    myIn = stream;
}

int QEL_FilterSource::open(const char *path, const VFS_Access &access)
{
    myOpenError.clear();
    // The old input goes first, so a failed open leaves the source closed.
    closeInput();
    if (QELisStdin(path))
    {
        if (access.trust == VFS_Trust::SYNTH)
        {
            myOpenError = "Cannot open ";
            myOpenError += path;
            myOpenError += ": a synth does not read the program input";
            return 0;
        }
        // This stream is not owned: myOwned stays empty, and closing only forgets the pointer.
        myIn = QELgetInputStream();
        return myIn != nullptr;
    }
    myOwned = vfsOpenRead(path, QEL_FILE_PURPOSE, access, &myOpenError);
    myIn = myOwned.get();
    return myIn != nullptr;
}

int QEL_FilterSource::readLine(std::string &line, std::size_t maxBytes)
{
    line.clear();
    if (!myIn)
        return 0;
    if (!myBlocks)
    {
        if (!QELreadLinePiece(*myIn, line, maxBytes))
            return 0;
        if (hiddenStartsWith(line, QEL_CRYPT_PRAGMA))
        {
            myDepth = 1;
            myBlocks.reset(new QEL_BlockStream(myIn));
            myHidden = 1;
            if (!myKeepPragmas)
                line = "\n";
        }
        return 1;
    }
    // Hidden text that ends without its endcrypt line ends the source: myBlocks stays set, so
    // plain reading does not resume.
    if (!myBlocks->getLine(line, maxBytes))
        return 0;
    if (hiddenStartsWith(line, QEL_CRYPT_PRAGMA))
    {
        ++myDepth;
        myBlocks->restart();
        line = "\n";
    }
    else if (hiddenStartsWith(line, QEL_ENDCRYPT_PRAGMA))
    {
        // Closing a nested section (depth 2 to 1) continues with a new block on the same
        // generator; closing the outer one (1 to 0) returns to plain text.
        if (--myDepth <= 0)
        {
            // Plain text goes on right after the section's last block.
            myDepth = 0;
            myBlocks.reset();
            if (!myKeepPragmas)
                line = "\n";
        }
        else
        {
            myBlocks->restart();
            line = "\n";
        }
    }
    return 1;
}

void QEL_FilterSource::setOutput(std::ostream *out)
{
    // Also closes an open input and finishes the previous output.
    close();
    myOut = out;
    myDepth = 0;
}

int QEL_FilterSource::writeLine(const std::string &text)
{
    if (!myOut)
        return 0;
    if (myBlocks)
    {
        bool ok;
        if (hiddenStartsWith(text, QEL_ENDCRYPT_PRAGMA))
        {
            if (myDepth > 1)
            {
                --myDepth;
                ok = myBlocks->put("\n");
            }
            else
            {
                myDepth = 0;
                // The endcrypt line goes inside the blocks, where the reader looks for it, and the
                // flush writes out the remainder before plain text follows.
                ok = myBlocks->put(text) && myBlocks->flush();
                myBlocks.reset();
            }
        }
        else if (hiddenStartsWith(text, QEL_CRYPT_PRAGMA))
        {
            ++myDepth;
            ok = myBlocks->put("\n");
        }
        else
            ok = myBlocks->put(text);
        return ok && bool(*myOut);
    }
    myOut->write(text.data(), std::streamsize(text.size()));
    if (hiddenStartsWith(text, QEL_CRYPT_PRAGMA))
    {
        myBlocks.reset(new QEL_BlockStream(myOut));
        myHidden = 1;
        myDepth = 1;
    }
    return bool(*myOut);
}

void QEL_FilterSource::close()
{
    // A writer's block stream writes its pending block as it goes.
    myBlocks.reset();
    myDepth = 0;
    closeInput();
    // Flushed after the block stream is gone, so that its last block is included.
    if (myOut)
        myOut->flush();
    myOut = nullptr;
}
