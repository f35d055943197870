#pragma once
// Reads the frames of a change file from an offset on without holding the file: the buffer
// never holds more than one frame and one read chunk, so a file of any size (a sparse gigabyte,
// a peer appending junk) costs at most one change's worth of memory.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/document.hpp"

namespace varn_doc::sync {

// Where a walk over frames stopped, and the problems it met on the way.
struct Walk {
  std::uint64_t end = 0;  // just past the last whole frame
  std::vector<std::string> problems;
  bool ends_inside_frame = false;  // stopped at a frame whose rest has not arrived
};

class FrameStream {
 public:
  // `fd` stays owned by the caller and open while the stream is used.
  FrameStream(int fd, std::uint64_t offset) : fd_(fd), base_(offset) {}

  // The first `count` bytes from the offset (fewer at the end of the file).
  std::expected<std::span<const std::uint8_t>, int> peek(std::size_t count);
  void skip(std::size_t count);

  // Hands each good change to `take` until the end, an incomplete frame or an unframeable
  // length; an error number when reading fails.
  template <typename Take>
  std::expected<Walk, int> walk(Take&& take) {
    Walk walk{base_ + at_, {}};
    for (;;) {
      auto step = next();
      if (!step) {
        return std::unexpected(step.error());
      }
      if (step->change) {
        take(*step->change);
      }
      if (step->problem) {
        walk.problems.push_back(std::move(*step->problem));
      }
      walk.ends_inside_frame = step->inside_frame;
      walk.end = base_ + at_;
      if (step->stop) {
        return walk;
      }
    }
  }

 private:
  struct Step {
    std::optional<StoredChange> change;
    std::optional<std::string> problem;
    bool stop = false;
    bool inside_frame = false;
  };
  std::expected<Step, int> next();
  // Reads one more chunk; false at the end of the file.
  std::expected<bool, int> fill();

  int fd_;
  std::uint64_t base_;              // file offset of buffer_[0]
  std::size_t at_ = 0;              // next unread byte in buffer_
  std::vector<std::uint8_t> buffer_;
  bool at_end_ = false;
};

}  // namespace varn_doc::sync
