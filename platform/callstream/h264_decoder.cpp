#include "platform/callstream/h264_decoder.hpp"

#include "platform/callstream/av_handles.hpp"

#include <cstring>
#include <string>
#include <utility>

namespace varn_callstream::decoder {
namespace {

// Row alignment for libswscale's widest vector code, and what its last block may overrun.
constexpr std::size_t kScalerAlignment = 64;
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
  const av::Library* library = nullptr;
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
    library->av_parser_parse2(parser.get(), parser_context.get(), &unit, &unit_size, bytes.data(),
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
        library->sws_getCachedContext(scaler.release(), frame.width, frame.height, source.format, frame.width,
                                      frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    scaler.reset(rebuilt);
    if (!scaler) {
      return std::nullopt;
    }
    library->sws_setColorspaceDetails(scaler.get(), library->sws_getCoefficients(frame.colorspace),
                                      source.full_range ? 1 : 0, library->sws_getCoefficients(SWS_CS_DEFAULT),
                                      1, 0, 1 << 16, 1 << 16);

    DecodedFrame picture;
    picture.width = static_cast<std::uint32_t>(frame.width);
    picture.height = static_cast<std::uint32_t>(frame.height);
    // libswscale's vector code works in whole blocks of pixels on rows whose start and stride
    // are aligned: with rows packed tightly at an odd width it leaves the last pixels of each
    // row unwritten and writes past the end of the last one. So it scales into aligned rows
    // inside the picture's own buffer, and the rows are packed afterwards (in place, front to
    // back; nothing moves when the width is a multiple of the block and the buffer aligned).
    const std::size_t row_bytes = std::size_t{picture.width} * 4;
    const std::size_t stride = (row_bytes + kScalerAlignment - 1) / kScalerAlignment * kScalerAlignment;
    const std::size_t packed = row_bytes * picture.height;
    picture.pixels.resize(stride * picture.height + kScalerAlignment + kScalerSlackBytes);
    std::uint8_t* const start = picture.pixels.data();
    const auto misalignment = reinterpret_cast<std::uintptr_t>(start) % kScalerAlignment;
    std::uint8_t* const aligned = start + (misalignment == 0 ? 0 : kScalerAlignment - misalignment);
    std::uint8_t* destination[4] = {aligned, nullptr, nullptr, nullptr};
    const int destination_stride[4] = {static_cast<int>(stride), 0, 0, 0};
    const int rows = library->sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height,
                                        destination, destination_stride);
    if (rows != frame.height) {
      return std::nullopt;
    }
    if (aligned != start || stride != row_bytes) {
      for (std::size_t y = 0; y < picture.height; ++y) {
        std::memmove(start + y * row_bytes, aligned + y * stride, row_bytes);
      }
    }
    picture.pixels.resize(packed);
    return picture;
  }
};

std::expected<H264Decoder, std::string> H264Decoder::create() {
  const auto loaded = av::load_library();
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  const av::Library& lib = **loaded;
  const AVCodec* h264 = lib.avcodec_find_decoder(AV_CODEC_ID_H264);
  if (h264 == nullptr) {
    return std::unexpected("libavcodec has no H.264 decoder");
  }
  auto codec = std::make_unique<Codec>();
  codec->library = &lib;
  codec->context.reset(lib.avcodec_alloc_context3(h264));
  codec->packet.reset(lib.av_packet_alloc());
  codec->received.reset(lib.av_frame_alloc());
  codec->newest.reset(lib.av_frame_alloc());
  codec->parser.reset(lib.av_parser_init(AV_CODEC_ID_H264));
  codec->parser_context.reset(lib.avcodec_alloc_context3(h264));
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
  if (const int opened = lib.avcodec_open2(codec->context.get(), h264, nullptr); opened < 0) {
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
  if (codec_->library->av_new_packet(packet, static_cast<int>(frame_bytes.size())) < 0) {
    return std::nullopt;
  }
  std::memcpy(packet->data, frame_bytes.data(), frame_bytes.size());
  // Rejected bytes (garbage, a truncated unit) only mean no new picture; pictures already
  // complete are still taken below.
  codec_->library->avcodec_send_packet(codec_->context.get(), packet);
  codec_->library->av_packet_unref(packet);

  bool have_picture = false;
  while (codec_->library->avcodec_receive_frame(codec_->context.get(), codec_->received.get()) == 0) {
    codec_->library->av_frame_unref(codec_->newest.get());
    codec_->library->av_frame_move_ref(codec_->newest.get(), codec_->received.get());
    have_picture = true;
  }
  if (!have_picture) {
    return std::nullopt;
  }
  auto picture = codec_->to_rgba(*codec_->newest);
  codec_->library->av_frame_unref(codec_->newest.get());
  return picture;
}

}  // namespace varn_callstream::decoder
