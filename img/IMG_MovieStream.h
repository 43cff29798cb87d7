// Byte I/O of the movie library over the data door's streams: the demuxer
// reads and the muxer writes only through these, never through a URL.
#pragma once

#include <iosfwd>
#include <memory>

struct AVIOContext;

// A read context over stream (owned by the context from now on); null
// when memory cannot be had. Free with IMGfreeMovieReadIO.
AVIOContext *IMGmakeMovieReadIO(std::unique_ptr<std::istream> stream);
void IMGfreeMovieReadIO(AVIOContext *io);

// A write context over stream (owned). Free with IMGfreeMovieWriteIO,
// which flushes first.
AVIOContext *IMGmakeMovieWriteIO(std::unique_ptr<std::ostream> stream);
// Whether every write so far reached the stream.
bool IMGmovieWriteOk(AVIOContext *io);
void IMGfreeMovieWriteIO(AVIOContext *io);
