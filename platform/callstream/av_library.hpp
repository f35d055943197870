#pragma once
// libavcodec, libavutil and libswscale, loaded when the first codec is created instead of when
// the program starts. libavcodec pulls in about a hundred codec libraries; loading them costs
// more than the rest of the program's start-up, and most runs never open a device session.
//
// The libraries are those whose headers this was compiled against (same major versions). They
// are loaded once per process and never unloaded: codec libraries leave threads and exit
// handlers behind, so unloading them is not safe.
#include <expected>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace varn_callstream::av {

// Every function the codec code calls, with the library that exports it.
#define VARN_AV_FUNCTIONS(X)               \
  X(avcodec, avcodec_find_decoder)         \
  X(avcodec, avcodec_find_encoder_by_name) \
  X(avcodec, avcodec_alloc_context3)       \
  X(avcodec, avcodec_free_context)         \
  X(avcodec, avcodec_open2)                \
  X(avcodec, avcodec_send_packet)          \
  X(avcodec, avcodec_receive_frame)        \
  X(avcodec, avcodec_send_frame)           \
  X(avcodec, avcodec_receive_packet)       \
  X(avcodec, av_packet_alloc)              \
  X(avcodec, av_packet_free)               \
  X(avcodec, av_packet_unref)              \
  X(avcodec, av_new_packet)                \
  X(avcodec, av_parser_init)               \
  X(avcodec, av_parser_parse2)             \
  X(avcodec, av_parser_close)              \
  X(avutil, av_frame_alloc)                \
  X(avutil, av_frame_free)                 \
  X(avutil, av_frame_unref)                \
  X(avutil, av_frame_move_ref)             \
  X(avutil, av_frame_make_writable)        \
  X(avutil, av_frame_get_buffer)           \
  X(avutil, av_opt_set)                    \
  X(avutil, av_strerror)                   \
  X(swscale, sws_getCachedContext)         \
  X(swscale, sws_getContext)               \
  X(swscale, sws_freeContext)              \
  X(swscale, sws_setColorspaceDetails)     \
  X(swscale, sws_getCoefficients)          \
  X(swscale, sws_scale)

struct Library {
#define VARN_AV_MEMBER(library, name) decltype(&::name) name = nullptr;
  VARN_AV_FUNCTIONS(VARN_AV_MEMBER)
#undef VARN_AV_MEMBER
};

// The loaded libraries, or why they cannot be loaded (the same answer for the whole run).
std::expected<const Library*, std::string> load_library();

// For code that can only run after load_library succeeded (a handle's deleter).
const Library& loaded_library();

}  // namespace varn_callstream::av
