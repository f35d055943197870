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
};

class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() override { return text_; }
  void set_text(const std::string& text) override { text_ = text; }

 private:
  std::optional<std::string> text_;
};

}  // namespace varn_ui::widget
