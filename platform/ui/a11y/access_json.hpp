#pragma once
// The accessibility tree as JSON, for --dump-accessibility and for tests.
#include <nlohmann/json.hpp>

#include "platform/ui/a11y/access_node.hpp"

namespace varn_ui::a11y {

nlohmann::ordered_json to_json(const AccessNode& node);

}  // namespace varn_ui::a11y
