#include "platform/callstream/h264_decoder.hpp"

#include "platform/callstream/av_handles.hpp"

#include <cstring>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace varn_callstream::decoder {
namespace {

// Beyond one spare row: what the widest vector block (16 RGBA pixels) can overrun.
constexpr std::size_t kScalerSlackBytes = 64;

using av::ContextPtr;
using av::FramePtr;
using av::PacketPtr;

// The "J" formats are the full-range twins of the plain ones; swscale wants the plain format
// plus an explicit range, and complains about the deprecated ones otherwise.
struct SourceFormat {
  AVPixelFormat format;
  bool full_range;
};

SourceFormat source_format_of(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const bool full_range = frame.color_range == AVCOL_RANGE_JPEG;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return {AV_PIX_FMT_YUV420P, true};
    case AV_PIX_FMT_YUVJ422P:
      return {AV_PIX_FMT_YUV422P, true};
    case AV_PIX_FMT_YUVJ444P:
      return {AV_PIX_FMT_YUV444P, true};
    default:
      return {format, full_range};
  }
}

using av::error_text;

}  // namespace

struct H264Decoder::Codec {
  ContextPtr context;
  // Reads the picture size from the sequence parameters before the decoder sees the bytes; a
  // context of its own, so that parsing never changes the decoder's.
  av::ParserPtr parser;
  ContextPtr parser_context;
  PacketPtr packet;
  FramePtr received;
  FramePtr newest;
  av::ScalerPtr scaler;

  // The size the stream announces for its pictures so far; nothing before its first
  // sequence parameters.
  std::optional<std::pair<int, int>> announced_size(std::span<const std::uint8_t> bytes) {
    std::uint8_t* unit = nullptr;
    int unit_size = 0;
    av_parser_parse2(parser.get(), parser_context.get(), &unit, &unit_size, bytes.data(),
                     static_cast<int>(bytes.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (parser->width <= 0 || parser->height <= 0) {
      return std::nullopt;
    }
    return std::pair{parser->width, parser->height};
  }

  std::optional<DecodedFrame> to_rgba(const AVFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) {
      return std::nullopt;
    }
    const auto source = source_format_of(frame);
    // A cached context is reused as long as size and format stay; a new size rebuilds it.
    SwsContext* rebuilt =
        sws_getCachedContext(scaler.release(), frame.width, frame.height, source.format, frame.width,
                             frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    scaler.reset(rebuilt);
    if (!scaler) {
      return std::nullopt;
    }
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(frame.colorspace), source.full_range ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    DecodedFrame picture;
    picture.width = static_cast<std::uint32_t>(frame.width);
    picture.height = static_cast<std::uint32_t>(frame.height);
    // libswscale's vector code writes whole blocks of pixels, past the end of a row whose
    // width is not a multiple of the block: with rows packed tightly, past the end of the
    // last one. The slack keeps those writes inside the buffer; shrinking it afterwards keeps
    // the allocation, so the picture costs no copy.
    const std::size_t packed = std::size_t{picture.width} * picture.height * 4;
    picture.pixels.resize(packed + std::size_t{picture.width} * 4 + kScalerSlackBytes);
    std::uint8_t* destination[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int destination_stride[4] = {frame.width * 4, 0, 0, 0};
    const int rows =
        sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination, destination_stride);
    if (rows != frame.height) {
      return std::nullopt;
    }
    picture.pixels.resize(packed);
    return picture;
  }
};

std::expected<H264Decoder, std::string> H264Decoder::create() {
  const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (h264 == nullptr) {
    return std::unexpected("libavcodec has no H.264 decoder");
  }
  auto codec = std::make_unique<Codec>();
  codec->context.reset(avcodec_alloc_context3(h264));
  codec->packet.reset(av_packet_alloc());
  codec->received.reset(av_frame_alloc());
  codec->newest.reset(av_frame_alloc());
  codec->parser.reset(av_parser_init(AV_CODEC_ID_H264));
  codec->parser_context.reset(avcodec_alloc_context3(h264));
  if (!codec->context || !codec->packet || !codec->received || !codec->newest || !codec->parser ||
      !codec->parser_context) {
    return std::unexpected("out of memory creating the H.264 decoder");
  }
  // Each call carries whole frames: nothing is held back waiting for the next start code.
  codec->parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  // Also the decoder's own limit, should the parser ever read a size differently.
  codec->context->max_pixels = static_cast<std::int64_t>(kMaxPixels);
  // A live stream: every picture is wanted as soon as its frame arrives, so no frame threads
  // (they hold pictures back) and low-delay output.
  codec->context->thread_count = 1;
  codec->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (const int opened = avcodec_open2(codec->context.get(), h264, nullptr); opened < 0) {
    return std::unexpected("could not open the H.264 decoder: " + error_text(opened));
  }
  return H264Decoder(std::move(codec));
}

H264Decoder::H264Decoder(std::unique_ptr<Codec> codec) : codec_(std::move(codec)) {}
H264Decoder::H264Decoder(H264Decoder&&) noexcept = default;
H264Decoder& H264Decoder::operator=(H264Decoder&&) noexcept = default;
H264Decoder::~H264Decoder() = default;

std::optional<DecodedFrame> H264Decoder::decode(std::span<const std::uint8_t> frame_bytes) {
  // An empty packet would mean "end of stream" to libavcodec and stop the decoder for good.
  refusal_.reset();
  if (frame_bytes.empty() || frame_bytes.size() > static_cast<std::size_t>(INT32_MAX) / 2) {
    return std::nullopt;
  }
  if (const auto size = codec_->announced_size(frame_bytes);
      size && std::uint64_t(size->first) * std::uint64_t(size->second) > kMaxPixels) {
    refusal_ = "H.264 picture of " + std::to_string(size->first) + " \u00d7 " + std::to_string(size->second) +
               " pixels exceeds the limit of 16,777,216 pixels";
    return std::nullopt;
  }
  AVPacket* packet = codec_->packet.get();
  if (av_new_packet(packet, static_cast<int>(frame_bytes.size())) < 0) {
    return std::nullopt;
  }
  std::memcpy(packet->data, frame_bytes.data(), frame_bytes.size());
  // Rejected bytes (garbage, a truncated unit) only mean no new picture; pictures already
  // complete are still taken below.
  avcodec_send_packet(codec_->context.get(), packet);
  av_packet_unref(packet);

  bool have_picture = false;
  while (avcodec_receive_frame(codec_->context.get(), codec_->received.get()) == 0) {
    av_frame_unref(codec_->newest.get());
    av_frame_move_ref(codec_->newest.get(), codec_->received.get());
    have_picture = true;
  }
  if (!have_picture) {
    return std::nullopt;
  }
  auto picture = codec_->to_rgba(*codec_->newest);
  av_frame_unref(codec_->newest.get());
  return picture;
}

}  // namespace varn_callstream::decoder
