#pragma once
// Where the toolkit's log records go. The default writes to standard error; tests capture.
#include <functional>
#include <string>
#include <string_view>

namespace varn_ui::action_host {

enum class LogLevel { Warning };

struct LogRecord {
  LogLevel level;
  std::string message;
  std::string error;
};

using LogSink = std::function<void(const LogRecord&)>;

void write_to_stderr(const LogRecord& record);

}  // namespace varn_ui::action_host
