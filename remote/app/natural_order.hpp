#pragma once
// Names compared as people read them: a run of digits counts by its value, so "Server 2" comes
// before "Server 10", and letters compare case-insensitively (ASCII; other bytes as they are).
#include <string>
#include <string_view>

namespace remote::app {

// Negative, zero or positive as `a` sorts before, with or after `b`. Equal values written
// differently ("7" and "07") tie here; the caller keeps a stable order for ties.
int natural_compare(std::string_view a, std::string_view b);

inline bool natural_less(std::string_view a, std::string_view b) { return natural_compare(a, b) < 0; }

// A key whose plain byte order is natural_compare's order, so a long list is sorted by comparing
// keys made once per row instead of reading the names again at every comparison.
std::string natural_key(std::string_view text);

}  // namespace remote::app
