#pragma once
// The application's one logging path: a level, the module that speaks and the text. RemoteApp
// takes it through AppServices (tests capture it); the default writes one line to standard
// error. Secrets never reach it: callers log what happened, never what was typed.
#include <functional>
#include <string>
#include <string_view>

namespace remote::app {

enum class LogLevel { Warning, Error };

struct LogLine {
  LogLevel level = LogLevel::Warning;
  std::string module;  // "document", "actions", "devices", ...
  std::string text;
};

using AppLog = std::function<void(const LogLine&)>;

// "remote: warning: {module}: {text}"
void log_to_stderr(const LogLine& line);

}  // namespace remote::app
