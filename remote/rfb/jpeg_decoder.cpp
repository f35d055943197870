/*
 * Checks a JPEG's header against the expected size before decompressing it, reusing one TurboJPEG
 * handle between calls.
 */
#include "remote/rfb/jpeg_decoder.hpp"

#include <turbojpeg.h>

namespace remote::rfb {

JpegDecoder::JpegDecoder() : handle_(tjInitDecompress()) {}

JpegDecoder::~JpegDecoder() {
  if (handle_ != nullptr) {
    tjDestroy(handle_);
  }
}

Result<void> JpegDecoder::decode(std::span<const std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height,
                                 std::uint8_t* out, std::size_t pitch) {
  // The constructor can't report a failed tjInitDecompress, so its null handle surfaces here on
  // each call.
  if (handle_ == nullptr) {
    return fail(ErrorKind::system, "cannot start the JPEG decoder");
  }
  int jpeg_width = 0, jpeg_height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle_, jpeg.data(), jpeg.size(), &jpeg_width, &jpeg_height, &subsampling,
                          &colourspace) != 0) {
    return invalid_data("RFB Tight JPEG data is corrupt");
  }
  if (jpeg_width != width || jpeg_height != height) {
    return invalid_data("RFB Tight JPEG size differs from its rectangle");
  }
  // TurboJPEG also returns non-zero for recoverable warnings. Only a fatal error fails the
  // rectangle; after a warning, the pixels already decoded are kept.
  if (tjDecompress2(handle_, jpeg.data(), jpeg.size(), out, width, static_cast<int>(pitch), height, TJPF_RGBA,
                    0) != 0 &&
      tjGetErrorCode(handle_) == TJERR_FATAL) {
    return invalid_data("RFB Tight JPEG data is corrupt");
  }
  return {};
}

}  // namespace remote::rfb
