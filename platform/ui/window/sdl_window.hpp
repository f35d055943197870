#pragma once
// The SDL2 window backend: one resizable, HiDPI-aware window that presents cairo frames and
// turns SDL events into toolkit events in logical pixels.
#include <chrono>
#include <functional>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/input/event.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/widget/clipboard.hpp"
#include "platform/ui/window/event_translator.hpp"
#include "platform/ui/window/window_waker.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace varn_ui::window {

struct WindowOptions {
  std::string title;
  int logical_width = 1280;
  int logical_height = 800;
  // Extra scale on top of what the display reports (1 on ordinary X11 displays).
  double user_scale = 1.0;
  bool resizable = true;
  bool fullscreen = false;
};

class SdlWindow {
 public:
  static std::expected<std::unique_ptr<SdlWindow>, std::string> open(const WindowOptions& options);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Logical size and the device pixels per logical pixel.
  double logical_width() const;
  double logical_height() const;
  double scale() const;
  int pixel_width() const;
  int pixel_height() const;

  // Waits up to `timeout` for the first event, then takes every event already queued. A wake
  // (see waker()) ends the wait like an event and yields nothing itself.
  std::vector<WindowEvent> wait_events(std::chrono::milliseconds timeout);
  // For other threads: wakes wait_events() at once. Safe to call after the window is gone.
  std::function<void()> waker() const { return waker_->waker(); }
  // The window's frame texture at the window's pixel size, locked and wrapped as a frame that
  // is drawn into in place (no second frame buffer, no copy into the texture). present() unlocks
  // and shows it; dropping it unlocks it unseen. One at a time.
  class TextureFrame {
   public:
    TextureFrame(TextureFrame&& other) noexcept;
    TextureFrame& operator=(TextureFrame&&) = delete;
    TextureFrame(const TextureFrame&) = delete;
    TextureFrame& operator=(const TextureFrame&) = delete;
    ~TextureFrame() { unlock(); }

    raster::Frame& frame() { return *frame_; }

   private:
    friend class SdlWindow;
    TextureFrame(SDL_Texture* texture, raster::Frame frame) : texture_(texture), frame_(std::move(frame)) {}
    void unlock();

    SDL_Texture* texture_;  // null once unlocked
    std::optional<raster::Frame> frame_;
  };
  std::expected<TextureFrame, std::string> begin_frame();
  std::expected<void, std::string> present(TextureFrame frame);

  widget::Clipboard& clipboard() { return clipboard_; }

 private:
  class SystemClipboard final : public widget::Clipboard {
   public:
    std::optional<std::string> text() override;
    void set_text(const std::string& text) override;
    std::optional<std::string> primary_text() override;
    void set_primary_text(const std::string& text) override;
  };

  SdlWindow() = default;
  double to_logical(int coordinate) const { return coordinate / user_scale_; }
  std::expected<void, std::string> size_texture(int pixel_width, int pixel_height);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texture_width_ = 0;
  int texture_height_ = 0;
  double user_scale_ = 1.0;
  SystemClipboard clipboard_;
  EventTranslator translator_;
  // Made once SDL is up; reset before SDL shuts down, so no waker posts into a closed queue.
  std::unique_ptr<WindowWaker> waker_;
};

}  // namespace varn_ui::window
