#pragma once
// Owning handles for the libavcodec and libswscale objects the codec code uses, so each is freed
// exactly once however a call ends. A handle exists only once the libraries are loaded.
#include <memory>
#include <string>

#include "platform/callstream/av_library.hpp"

namespace varn_callstream::av {

struct ContextDeleter {
  void operator()(AVCodecContext* context) const { loaded_library().avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { loaded_library().av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { loaded_library().av_frame_free(&frame); }
};
struct ParserDeleter {
  void operator()(AVCodecParserContext* parser) const { loaded_library().av_parser_close(parser); }
};
struct ScalerDeleter {
  void operator()(SwsContext* scaler) const { loaded_library().sws_freeContext(scaler); }
};

using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserDeleter>;

inline std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  loaded_library().av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace varn_callstream::av
