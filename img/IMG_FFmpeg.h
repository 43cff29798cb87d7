// The FFmpeg libraries through which movies are read and written, opened
// when a movie is first used rather than when the program starts: they and
// the codec libraries they need are more than a hundred shared libraries,
// whose loading would otherwise come before the first frame of every synth.
//
// Only the movie sources include this header. After it, each FFmpeg
// function they call names the entry of the loaded table; every road into
// FFmpeg first asks IMGloadFFmpeg and fails cleanly when it answers null.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <string>

#define IMG_FFMPEG_FUNCTIONS(X) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_find_best_stream) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_free) \
    X(av_freep) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_seek_frame) \
    X(av_strerror) \
    X(av_write_frame) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_default_get_buffer2) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_seek_file) \
    X(avformat_write_header) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avio_flush) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_scale)

struct IMG_FFmpeg {
#define IMG_FFMPEG_ENTRY(name) decltype(&::name) name;
    IMG_FFMPEG_FUNCTIONS(IMG_FFMPEG_ENTRY)
#undef IMG_FFMPEG_ENTRY
};

// The table, the libraries opened on the first call (by one thread; the
// others wait for it); null when a library or a function is missing, and
// then on every later call, with the reason in why when given.
const IMG_FFmpeg *IMGloadFFmpeg(std::string *why = nullptr);

// The table once IMGloadFFmpeg has answered it (the calls below are reached
// only after that).
const IMG_FFmpeg &IMGffmpeg();

#ifndef IMG_FFMPEG_NO_CALLS
#define av_dict_free (IMGffmpeg().av_dict_free)
#define av_dict_set (IMGffmpeg().av_dict_set)
#define av_find_best_stream (IMGffmpeg().av_find_best_stream)
#define av_frame_alloc (IMGffmpeg().av_frame_alloc)
#define av_frame_free (IMGffmpeg().av_frame_free)
#define av_frame_get_buffer (IMGffmpeg().av_frame_get_buffer)
#define av_frame_make_writable (IMGffmpeg().av_frame_make_writable)
#define av_free (IMGffmpeg().av_free)
#define av_freep (IMGffmpeg().av_freep)
#define av_log_set_level (IMGffmpeg().av_log_set_level)
#define av_malloc (IMGffmpeg().av_malloc)
#define av_packet_alloc (IMGffmpeg().av_packet_alloc)
#define av_packet_free (IMGffmpeg().av_packet_free)
#define av_packet_unref (IMGffmpeg().av_packet_unref)
#define av_read_frame (IMGffmpeg().av_read_frame)
#define av_seek_frame (IMGffmpeg().av_seek_frame)
#define av_strerror (IMGffmpeg().av_strerror)
#define av_write_frame (IMGffmpeg().av_write_frame)
#define av_write_trailer (IMGffmpeg().av_write_trailer)
#define avcodec_alloc_context3 (IMGffmpeg().avcodec_alloc_context3)
#define avcodec_default_get_buffer2 (IMGffmpeg().avcodec_default_get_buffer2)
#define avcodec_find_decoder (IMGffmpeg().avcodec_find_decoder)
#define avcodec_find_encoder_by_name (IMGffmpeg().avcodec_find_encoder_by_name)
#define avcodec_flush_buffers (IMGffmpeg().avcodec_flush_buffers)
#define avcodec_free_context (IMGffmpeg().avcodec_free_context)
#define avcodec_get_name (IMGffmpeg().avcodec_get_name)
#define avcodec_open2 (IMGffmpeg().avcodec_open2)
#define avcodec_parameters_from_context (IMGffmpeg().avcodec_parameters_from_context)
#define avcodec_parameters_to_context (IMGffmpeg().avcodec_parameters_to_context)
#define avcodec_receive_frame (IMGffmpeg().avcodec_receive_frame)
#define avcodec_receive_packet (IMGffmpeg().avcodec_receive_packet)
#define avcodec_send_frame (IMGffmpeg().avcodec_send_frame)
#define avcodec_send_packet (IMGffmpeg().avcodec_send_packet)
#define avformat_alloc_context (IMGffmpeg().avformat_alloc_context)
#define avformat_alloc_output_context2 (IMGffmpeg().avformat_alloc_output_context2)
#define avformat_close_input (IMGffmpeg().avformat_close_input)
#define avformat_free_context (IMGffmpeg().avformat_free_context)
#define avformat_new_stream (IMGffmpeg().avformat_new_stream)
#define avformat_open_input (IMGffmpeg().avformat_open_input)
#define avformat_seek_file (IMGffmpeg().avformat_seek_file)
#define avformat_write_header (IMGffmpeg().avformat_write_header)
#define avio_alloc_context (IMGffmpeg().avio_alloc_context)
#define avio_context_free (IMGffmpeg().avio_context_free)
#define avio_flush (IMGffmpeg().avio_flush)
#define sws_freeContext (IMGffmpeg().sws_freeContext)
#define sws_getCachedContext (IMGffmpeg().sws_getCachedContext)
#define sws_scale (IMGffmpeg().sws_scale)
#endif
