#pragma once
// What the parser collects between the introducer and the final byte of an escape, control
// (CSI) or device control (DCS) sequence: intermediate and private-marker bytes, and the
// numeric parameters with their colon-separated sub-parameters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace remote::vt {

// Parameters as the wire spells them: "CSI 38:5:196;1 m" holds two parameters, the first
// with the values 38, 5, 196 and the second with the value 1. An empty parameter reads as 0.
// Values past 65535 are held at 65535, and parameters or values past the fixed capacity are
// dropped; either sets the overflow flag.
class ControlParameters {
 public:
  static constexpr std::size_t max_parameters = 16;
  static constexpr std::size_t max_values = 32;

  std::size_t size() const { return any_parameter_ ? parameter_count_ : 0; }
  bool empty() const { return !any_parameter_; }
  bool overflowed() const { return overflowed_; }

  // The parameter's first value (its first sub-parameter); 0 when there is no such parameter.
  std::uint16_t first_value(std::size_t parameter) const {
    return parameter < size() ? values_[first_value_of_[parameter]] : 0;
  }
  // The parameter's value and sub-parameters, in wire order; empty when there is none.
  std::span<const std::uint16_t> values(std::size_t parameter) const {
    if (parameter >= size()) {
      return {};
    }
    const std::size_t first = first_value_of_[parameter];
    return std::span<const std::uint16_t>(values_).subspan(first, first_value_of_[parameter + 1] - first);
  }

  // Building, as the parser reads the bytes 0-9, ";" and ":". They run once per byte, so the
  // first parameter is laid out in advance and dropped digits go to a spare slot instead of
  // being tested for.
  void clear() {
    values_[0] = 0;
    first_value_of_[0] = 0;
    first_value_of_[1] = 1;
    parameter_count_ = 1;
    value_count_ = 1;
    current_ = 0;
    any_parameter_ = false;
    overflowed_ = false;
  }

  void add_digit(std::uint8_t digit) {
    any_parameter_ = true;
    std::uint32_t value = values_[current_] * 10u + digit;
    if (value > 0xFFFF) {
      value = 0xFFFF;
      overflowed_ = true;
    }
    values_[current_] = static_cast<std::uint16_t>(value);
  }

  // The digits of a whole value at once, as add_digit for each of them would leave it: a value
  // past 65535 (the caller may stop counting at 65536) is held at 65535.
  void set_value(std::uint32_t value) {
    any_parameter_ = true;
    if (value > 0xFFFF) {
      value = 0xFFFF;
      overflowed_ = true;
    }
    values_[current_] = static_cast<std::uint16_t>(value);
  }

  void start_next_parameter() {
    any_parameter_ = true;
    if (parameter_count_ == max_parameters || value_count_ == max_values) {
      drop_what_follows();
      return;
    }
    start_value();
    ++parameter_count_;
    first_value_of_[parameter_count_] = value_count_;
  }

  void start_next_sub_parameter() {
    any_parameter_ = true;
    if (current_ == dropped) {
      return;  // sub-parameters of a dropped parameter go with it
    }
    if (value_count_ == max_values) {
      drop_what_follows();
      return;
    }
    start_value();
    first_value_of_[parameter_count_] = value_count_;
  }

 private:
  static constexpr std::uint8_t dropped = max_values;

  void start_value() {
    current_ = value_count_++;
    values_[current_] = 0;
  }
  void drop_what_follows() {
    overflowed_ = true;
    current_ = dropped;
    values_[dropped] = 0;
  }

  // values_[dropped] is the spare slot that digits past the capacity go to.
  std::array<std::uint16_t, max_values + 1> values_{};
  // Parameter i owns values_[first_value_of_[i], first_value_of_[i + 1]).
  std::array<std::uint8_t, max_parameters + 1> first_value_of_{0, 1};
  std::uint8_t parameter_count_ = 1;  // counts the first parameter before it has arrived
  std::uint8_t value_count_ = 1;
  std::uint8_t current_ = 0;
  bool any_parameter_ = false;
  bool overflowed_ = false;
};

// Intermediate bytes (0x20-0x2F) and private markers (0x3C-0x3F) in arrival order.
class ControlIntermediates {
 public:
  static constexpr std::size_t capacity = 4;

  std::string_view bytes() const { return {bytes_.data(), size_}; }
  bool overflowed() const { return overflowed_; }

  void clear() {
    size_ = 0;
    overflowed_ = false;
  }
  void collect(char byte) {
    if (size_ == capacity) {
      overflowed_ = true;
      return;
    }
    bytes_[size_++] = byte;
  }

 private:
  std::array<char, capacity> bytes_{};
  std::size_t size_ = 0;
  bool overflowed_ = false;
};

struct ControlSequence {
  ControlParameters parameters;
  ControlIntermediates intermediates;
  char final_byte = 0;

  // Something did not fit: a parameter, a value or an intermediate byte was clamped or dropped.
  bool overflowed() const { return parameters.overflowed() || intermediates.overflowed(); }

  void clear() {
    parameters.clear();
    intermediates.clear();
    final_byte = 0;
  }
};

}  // namespace remote::vt
