#pragma once
// The control protocol: one JSON object per line each way, at most 1 MiB a line.
//   {"request":"tree"}                                   -> {"ok":true,"result":TREE}
//   {"request":"invoke","id":ID[,"text":TEXT]}           -> {"ok":true,"result":{"handled":BOOL}}
//   {"request":"catalogue"}                              -> {"ok":true,"result":[RESOURCE...]}
//   {"request":"act","resource":R,"action":A[,"arguments":{...}]} -> {"ok":true,"result":...}
//   {"request":"status"}                                 -> {"ok":true,"result":{...}}
// A refusal is {"ok":false,"error":TEXT}. A request nesting arrays and objects deeper than
// max_json_nesting is refused before any of it is built.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ui/control/control_handler.hpp"

namespace varn_ui::control {

inline constexpr std::size_t max_line_bytes = std::size_t{1} << 20;

// The answer line (without its newline) for one request line: at once, or later.
std::variant<std::string, Deferred> answer_request(std::string_view line, ControlHandler& handler);
std::string answer_line(const Answer& answer);

}  // namespace varn_ui::control
