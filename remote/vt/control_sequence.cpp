/*
 * Builds and reads the numeric parameters of a control sequence as one flat run of values, with
 * first_value_of_ marking where each parameter starts. Digits and separators append from left to
 * right, and each builder first makes sure parameter 0 exists, so a leading ";" leaves a 0 before
 * it. At capacity accepting_digits_ goes false, so that later digits do not run into the last
 * value kept.
 */
#include "remote/vt/control_sequence.hpp"

namespace remote::vt {

std::uint16_t ControlParameters::first_value(std::size_t parameter) const {
  if (parameter >= parameter_count_) {
    return 0;
  }
  return values_[first_value_of_[parameter]];
}

std::span<const std::uint16_t> ControlParameters::values(std::size_t parameter) const {
  if (parameter >= parameter_count_) {
    return {};
  }
  const std::size_t first = first_value_of_[parameter];
  // The entry after the last parameter holds the end of its values: "38:5:196;1" gives starts 0
  // and 3 and the end 4.
  const std::size_t end = first_value_of_[parameter + 1];
  return std::span<const std::uint16_t>(values_).subspan(first, end - first);
}

void ControlParameters::clear() {
  parameter_count_ = 0;
  value_count_ = 0;
  first_value_of_[0] = 0;
  accepting_digits_ = true;
  overflowed_ = false;
}

void ControlParameters::add_digit(std::uint8_t digit) {
  start_first_parameter_if_none();
  if (!accepting_digits_) {
    return;
  }
  std::uint16_t& value = values_[value_count_ - 1];
  const std::uint32_t grown = value * 10u + digit;
  // 6553 followed by 6 would be 65536 and is held at 65535; further digits leave it there.
  if (grown > 0xFFFF) {
    value = 0xFFFF;
    overflowed_ = true;
    return;
  }
  value = static_cast<std::uint16_t>(grown);
}

void ControlParameters::start_next_parameter() {
  start_first_parameter_if_none();
  if (parameter_count_ == max_parameters) {
    overflowed_ = true;
    accepting_digits_ = false;
    return;
  }
  const std::uint8_t first = value_count_;
  if (!append_value()) {
    return;
  }
  first_value_of_[parameter_count_] = first;
  ++parameter_count_;
  first_value_of_[parameter_count_] = value_count_;
}

void ControlParameters::start_next_sub_parameter() {
  start_first_parameter_if_none();
  // Sub-parameters of a parameter that was itself dropped are dropped with it.
  if (!accepting_digits_ && parameter_count_ == max_parameters) {
    return;
  }
  if (append_value()) {
    first_value_of_[parameter_count_] = value_count_;
  }
}

void ControlParameters::start_first_parameter_if_none() {
  if (parameter_count_ != 0) {
    return;
  }
  values_[0] = 0;
  value_count_ = 1;
  parameter_count_ = 1;
  first_value_of_[0] = 0;
  first_value_of_[1] = 1;
}

bool ControlParameters::append_value() {
  if (value_count_ == max_values) {
    overflowed_ = true;
    accepting_digits_ = false;
    return false;
  }
  values_[value_count_++] = 0;
  accepting_digits_ = true;
  return true;
}

}  // namespace remote::vt
