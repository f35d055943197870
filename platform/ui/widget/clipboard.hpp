#pragma once
// Where copy, cut and paste go. The window backend provides the system clipboard; offscreen
// runs and tests use the in-memory one.
#include <optional>
#include <string>

namespace varn_ui::widget {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::optional<std::string> text() = 0;
  virtual void set_text(const std::string& text) = 0;
  // The X11 primary selection (what a selection offers, what a middle click pastes); a
  // clipboard without one keeps nothing.
  virtual std::optional<std::string> primary_text() { return std::nullopt; }
  virtual void set_primary_text(const std::string& /*text*/) {}
};

class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() override { return text_; }
  void set_text(const std::string& text) override { text_ = text; }
  std::optional<std::string> primary_text() override { return primary_; }
  void set_primary_text(const std::string& text) override { primary_ = text; }

 private:
  std::optional<std::string> text_;
  std::optional<std::string> primary_;
};

}  // namespace varn_ui::widget
