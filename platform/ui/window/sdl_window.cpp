#include "platform/ui/window/sdl_window.hpp"

#include <SDL.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace varn_ui::window {
namespace {

std::string sdl_error(const char* what) {
  return std::string(what) + ": " + SDL_GetError();
}

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Without a display server SDL would fall back to a framebuffer or an invisible driver and
// "run" with no window anyone can see; a missing display is an error instead, unless a video
// driver was chosen on purpose.
bool has_display() {
  return is_set("DISPLAY") || is_set("WAYLAND_DISPLAY") || is_set("SDL_VIDEODRIVER");
}

}  // namespace

std::expected<std::unique_ptr<SdlWindow>, std::string> SdlWindow::open(const WindowOptions& options) {
  // The launcher reads SIGTERM and SIGINT itself (launch/quit_signals.hpp), whatever SDL does.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Frames are drawn by cairo on the CPU; a GL context would only add start-up time (a second
  // or more with a software GL) for one texture upload per frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!has_display()) {
    return std::unexpected(std::string("no display: DISPLAY and WAYLAND_DISPLAY are not set"));
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return std::unexpected(sdl_error("no display: cannot start the window system"));
  }
  std::unique_ptr<SdlWindow> window(new SdlWindow());
  window->user_scale_ = options.user_scale;
  window->translator_ = EventTranslator(options.user_scale);
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
  if (options.resizable) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  window->window_ =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       static_cast<int>(std::lround(options.logical_width * options.user_scale)),
                       static_cast<int>(std::lround(options.logical_height * options.user_scale)), flags);
  if (window->window_ == nullptr) {
    return std::unexpected(sdl_error("cannot open a window"));
  }
  window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_SOFTWARE);
  if (window->renderer_ == nullptr) {
    return std::unexpected(sdl_error("cannot create a renderer"));
  }
  SDL_StartTextInput();
  window->waker_ = std::make_unique<WindowWaker>();
  return window;
}

SdlWindow::~SdlWindow() {
  waker_.reset();
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
  SDL_Quit();
}

int SdlWindow::pixel_width() const {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int SdlWindow::pixel_height() const {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

double SdlWindow::logical_width() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return to_logical(w);
}

double SdlWindow::logical_height() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return to_logical(h);
}

double SdlWindow::scale() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const double backend = w > 0 ? static_cast<double>(pixel_width()) / w : 1.0;
  return backend * user_scale_;
}

std::vector<WindowEvent> SdlWindow::wait_events(std::chrono::milliseconds timeout) {
  std::vector<WindowEvent> out;
  SDL_Event event;
  const auto take = [&] {
    if (event.type == waker_->event_type()) {
      waker_->taken();  // taken before the news is read, so news after this wakes again
      return;
    }
    translator_.feed(event, out);
  };
  if (SDL_WaitEventTimeout(&event, static_cast<int>(timeout.count())) != 0) {
    take();
    while (SDL_PollEvent(&event) != 0) {
      take();
    }
  }
  translator_.finish(out);
  return out;
}

SdlWindow::TextureFrame::TextureFrame(TextureFrame&& other) noexcept
    : texture_(std::exchange(other.texture_, nullptr)), frame_(std::move(other.frame_)) {
  other.frame_.reset();
}

void SdlWindow::TextureFrame::unlock() {
  // cairo lets go of the pixels before SDL takes them back.
  frame_.reset();
  if (texture_ != nullptr) {
    SDL_UnlockTexture(std::exchange(texture_, nullptr));
  }
}

std::expected<void, std::string> SdlWindow::size_texture(int pixel_width, int pixel_height) {
  if (texture_ != nullptr && texture_width_ == pixel_width && texture_height_ == pixel_height) {
    return {};
  }
  if (texture_ != nullptr) {
    SDL_DestroyTexture(std::exchange(texture_, nullptr));
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pixel_width,
                               pixel_height);
  if (texture_ == nullptr) {
    return std::unexpected(sdl_error("cannot create the frame texture"));
  }
  // Frames are opaque (drawn over the background), so they are copied, not blended.
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  texture_width_ = pixel_width;
  texture_height_ = pixel_height;
  return {};
}

std::expected<SdlWindow::TextureFrame, std::string> SdlWindow::begin_frame() {
  if (auto sized = size_texture(pixel_width(), pixel_height()); !sized) {
    return std::unexpected(sized.error());
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
    return std::unexpected(sdl_error("cannot lock the frame texture"));
  }
  // SDL's ARGB8888 is cairo's ARGB32: one native-endian 32-bit word per pixel.
  auto frame = raster::Frame::over(static_cast<unsigned char*>(pixels), texture_width_, texture_height_, pitch);
  if (!frame) {
    SDL_UnlockTexture(texture_);
    return std::unexpected(frame.error());
  }
  return TextureFrame(texture_, std::move(*frame));
}

std::expected<void, std::string> SdlWindow::present(TextureFrame frame) {
  frame.unlock();
  if (SDL_RenderClear(renderer_) != 0 || SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
    return std::unexpected(sdl_error("cannot compose the frame"));
  }
  SDL_RenderPresent(renderer_);
  return {};
}

std::optional<std::string> SdlWindow::SystemClipboard::text() {
  if (SDL_HasClipboardText() != SDL_TRUE) {
    return std::nullopt;
  }
  char* raw = SDL_GetClipboardText();
  if (raw == nullptr) {
    return std::nullopt;
  }
  std::string text(raw);
  SDL_free(raw);
  return text;
}

void SdlWindow::SystemClipboard::set_text(const std::string& text) {
  SDL_SetClipboardText(text.c_str());
}

std::optional<std::string> SdlWindow::SystemClipboard::primary_text() {
  if (SDL_HasPrimarySelectionText() != SDL_TRUE) {
    return std::nullopt;
  }
  char* raw = SDL_GetPrimarySelectionText();
  if (raw == nullptr) {
    return std::nullopt;
  }
  std::string text(raw);
  SDL_free(raw);
  return text;
}

void SdlWindow::SystemClipboard::set_primary_text(const std::string& text) {
  SDL_SetPrimarySelectionText(text.c_str());
}

}  // namespace varn_ui::window
