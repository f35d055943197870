#pragma once
// Overloaded{lambdas...}: one visitor for std::visit built from a lambda per alternative.

namespace varn_base {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace varn_base
