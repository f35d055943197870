/*
 * Formats one log line for standard error; any level other than Error prints as "warning".
 */
#include "remote/app/app_log.hpp"

#include <cstdio>

namespace remote::app {

void log_to_stderr(const LogLine& line) {
  const char* level = line.level == LogLevel::Error ? "error" : "warning";
  std::fprintf(stderr, "remote: %s: %s: %s\n", level, line.module.c_str(), line.text.c_str());
}

}  // namespace remote::app
