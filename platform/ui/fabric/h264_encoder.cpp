/*
 * Encodes RGBA pictures to H.264 through libavcodec's libx264, one call per picture. The create
 * step checks the settings, opens the encoder and allocates one YUV picture and one packet, which
 * every later encode call reuses. Each encode converts the pixels into that picture, stamps it
 * with the next frame number, sends it and gathers the resulting bytes. The encoder is set up for
 * no delay because encode treats a picture without output as an error.
 */
#include "platform/ui/fabric/h264_encoder.hpp"

#include "platform/callstream/av_handles.hpp"

#include <utility>

namespace varn_ui::fabric {

using varn_callstream::av::error_text;

// Everything one encoder keeps between calls. The library pointer is borrowed, so the loaded
// library must outlive the encoder.
struct H264Encoder::Codec {
  const varn_callstream::av::Library* library = nullptr;
  varn_callstream::av::ContextPtr context;
  varn_callstream::av::PacketPtr packet;
  varn_callstream::av::FramePtr picture;
  varn_callstream::av::ScalerPtr to_yuv;
  std::int64_t next_pts = 0;
};

std::expected<H264Encoder, std::string> H264Encoder::create(const EncoderSettings& settings) {
  // YUV 4:2:0 stores one colour sample per 2x2 block of pixels, hence the even sizes. The upper
  // bound also keeps the int row size in encode small: 8192 * 4 is 32768.
  if (settings.width == 0 || settings.height == 0 || settings.width % 2 != 0 || settings.height % 2 != 0 ||
      settings.width > 8192 || settings.height > 8192) {
    return std::unexpected("picture width and height must be even and between 2 and 8192");
  }
  if (settings.frames_per_second <= 0 || settings.keyframe_interval <= 0) {
    return std::unexpected("frame rate and keyframe interval must be positive");
  }
  const auto loaded = varn_callstream::av::load_library();
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  const varn_callstream::av::Library& lib = **loaded;
  const AVCodec* x264 = lib.avcodec_find_encoder_by_name("libx264");
  if (x264 == nullptr) {
    return std::unexpected("libavcodec was built without the libx264 encoder");
  }
  auto codec = std::make_unique<Codec>();
  codec->library = &lib;
  codec->context.reset(lib.avcodec_alloc_context3(x264));
  codec->packet.reset(lib.av_packet_alloc());
  codec->picture.reset(lib.av_frame_alloc());
  if (!codec->context || !codec->packet || !codec->picture) {
    return std::unexpected("out of memory creating the H.264 encoder");
  }
  AVCodecContext& context = *codec->context;
  context.width = static_cast<int>(settings.width);
  context.height = static_cast<int>(settings.height);
  context.pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick lasts one frame, so next_pts can simply count pictures: at 30 frames per second, pts
  // 30 is one second in.
  context.time_base = AVRational{1, settings.frames_per_second};
  context.framerate = AVRational{settings.frames_per_second, 1};
  context.gop_size = settings.keyframe_interval;
  // A B-frame refers to a later picture, so the encoder would have to hold it back until that one
  // arrived.
  context.max_b_frames = 0;
  context.thread_count = 1;
  lib.av_opt_set(context.priv_data, "preset", "ultrafast", 0);
  // Turns off libx264's lookahead and frame buffering, so each picture's packet is ready right
  // after it is sent. These options must be set before avcodec_open2, which reads them.
  lib.av_opt_set(context.priv_data, "tune", "zerolatency", 0);
  lib.av_opt_set(context.priv_data, "crf", "20", 0);
  // libx264's own statistics would otherwise print on every encoder's close.
  lib.av_opt_set(context.priv_data, "x264-params", "log=0", 0);
  if (const int opened = lib.avcodec_open2(&context, x264, nullptr); opened < 0) {
    return std::unexpected("could not open the libx264 encoder: " + error_text(opened));
  }

  AVFrame& picture = *codec->picture;
  // av_frame_get_buffer sizes the planes from format, width and height, so these come first. Its
  // alignment argument of 0 lets the library choose the row padding.
  picture.format = AV_PIX_FMT_YUV420P;
  picture.width = context.width;
  picture.height = context.height;
  if (const int allocated = lib.av_frame_get_buffer(&picture, 0); allocated < 0) {
    return std::unexpected("could not allocate an encoder picture: " + error_text(allocated));
  }
  // Source and target sizes are equal, so this changes only the pixel format and reduces the
  // colour resolution.
  codec->to_yuv.reset(lib.sws_getContext(context.width, context.height, AV_PIX_FMT_RGBA, context.width,
                                         context.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                         nullptr));
  if (!codec->to_yuv) {
    return std::unexpected("could not create the RGBA to YUV converter");
  }
  return H264Encoder(std::move(codec));
}

// The constructor, moves and destructor are defined here because destroying the unique_ptr needs
// the complete Codec type. A moved-from encoder holds a null codec_ and must not be asked to
// encode.
H264Encoder::H264Encoder(std::unique_ptr<Codec> codec) : codec_(std::move(codec)) {}
H264Encoder::H264Encoder(H264Encoder&&) noexcept = default;
H264Encoder& H264Encoder::operator=(H264Encoder&&) noexcept = default;
H264Encoder::~H264Encoder() = default;

std::expected<std::vector<std::uint8_t>, std::string> H264Encoder::encode(
    std::span<const std::uint8_t> rgba) {
  AVCodecContext& context = *codec_->context;
  AVFrame& picture = *codec_->picture;
  // Four bytes per pixel with no row padding: a 1920x1080 picture must be exactly 8294400 bytes.
  // The check keeps sws_scale from reading past the span.
  const std::size_t expected_size = std::size_t(context.width) * std::size_t(context.height) * 4;
  if (rgba.size() != expected_size) {
    return std::unexpected("picture has " + std::to_string(rgba.size()) + " bytes, expected " +
                           std::to_string(expected_size));
  }
  // The encoder may still hold a reference to the previous picture's buffers.
  if (const int writable = codec_->library->av_frame_make_writable(&picture); writable < 0) {
    return std::unexpected("encoder picture is not writable: " + error_text(writable));
  }
  // RGBA is packed into a single plane, so the other three entries stay empty. The output uses the
  // picture's own linesize, which may be wider than the row.
  const std::uint8_t* source[4] = {rgba.data(), nullptr, nullptr, nullptr};
  const int source_stride[4] = {context.width * 4, 0, 0, 0};
  codec_->library->sws_scale(codec_->to_yuv.get(), source, source_stride, 0, context.height, picture.data,
                             picture.linesize);
  picture.pts = codec_->next_pts++;

  if (const int sent = codec_->library->avcodec_send_frame(&context, &picture); sent < 0) {
    return std::unexpected("encoder refused a picture: " + error_text(sent));
  }
  std::vector<std::uint8_t> frame_bytes;
  AVPacket* packet = codec_->packet.get();
  // One picture may yield several packets, which are joined in order. The bytes are copied before
  // the unref, because that releases the packet's data.
  while (codec_->library->avcodec_receive_packet(&context, packet) == 0) {
    frame_bytes.insert(frame_bytes.end(), packet->data, packet->data + packet->size);
    codec_->library->av_packet_unref(packet);
  }
  if (frame_bytes.empty()) {
    return std::unexpected("encoder held the picture back");
  }
  return frame_bytes;
}

}  // namespace varn_ui::fabric
