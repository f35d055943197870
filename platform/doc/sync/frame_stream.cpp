/*
 * Turns a file descriptor into a sequence of frames. walk calls next until a step says stop; next
 * lets read_frame judge the buffered bytes and calls fill for another 64 KiB while the frame is
 * incomplete. base_ + at_ is the file offset of the next unread byte throughout, and progress and
 * problem texts are both measured from it.
 */
#include "platform/doc/sync/frame_stream.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/base/overloaded.hpp"
#include "platform/doc/sync/change_file_format.hpp"

namespace varn_doc::sync {
namespace {

constexpr std::size_t read_chunk = std::size_t{1} << 16;

}  // namespace

std::expected<bool, int> FrameStream::fill() {
  if (at_end_) {
    return false;
  }
  // What was read past is dropped first, so the buffer holds one frame at most.
  if (at_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
    // Moving at_ into base_ leaves their sum unchanged, so reported offsets stay true to the file.
    base_ += at_;
    at_ = 0;
  }
  const std::size_t had = buffer_.size();
  buffer_.resize(had + read_chunk);
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer_.data() + had, read_chunk, static_cast<off_t>(base_ + had));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      buffer_.resize(had);
      return std::unexpected(errno);
    }
    buffer_.resize(had + static_cast<std::size_t>(got));
    // The end is remembered: once a read returns nothing, this stream reads no more, even if the
    // file grows.
    at_end_ = got == 0;
    return got > 0;
  }
}

// The returned span points into buffer_, so the next call that fills the buffer invalidates it.
std::expected<std::span<const std::uint8_t>, int> FrameStream::peek(std::size_t count) {
  while (buffer_.size() - at_ < count) {
    auto more = fill();
    if (!more) {
      return std::unexpected(more.error());
    }
    if (!*more) {
      break;
    }
  }
  return std::span<const std::uint8_t>(buffer_).subspan(at_, std::min(count, buffer_.size() - at_));
}

void FrameStream::skip(std::size_t count) {
  at_ += std::min(count, buffer_.size() - at_);
}

std::expected<FrameStream::Step, int> FrameStream::next() {
  for (;;) {
    FrameAt frame = read_frame(buffer_, at_);
    // Incomplete is final only when the file has no more bytes; until then the same frame is
    // parsed again from its start.
    if (std::holds_alternative<FrameAt::Incomplete>(frame.found)) {
      auto more = fill();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (*more) {
        continue;
      }
    }
    const std::string where = std::to_string(base_ + at_);
    Step step;
    std::visit(varn_base::Overloaded{
                   [&](FrameAt::Change& found) {
                     step.change = std::move(found.change);
                     at_ = found.next;
                   },
                   [&](const FrameAt::Damaged& damaged) {
                     step.problem = "the change at byte " + where + " does not match its hash; skipped";
                     at_ = damaged.next;
                   },
                   [&](const FrameAt::Incomplete&) {
                     // No bytes left over is a clean end and gives no problem.
                     if (at_ < buffer_.size()) {
                       step.inside_frame = true;
                       step.problem = "ends inside a change at byte " + where + "; the rest is read when it arrives";
                     }
                     step.stop = true;
                   },
                   [&](const FrameAt::Unframeable& bad) {
                     step.problem = "a change at byte " + where + " claims " + std::to_string(bad.length) +
                                    " bytes; the rest of the file is skipped";
                     // at_ stays on the bad length, so Walk::end does not move past it.
                     step.stop = true;
                   },
               },
               frame.found);
    return step;
  }
}

}  // namespace varn_doc::sync
