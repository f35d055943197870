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

  std::size_t size() const { return parameter_count_; }
  bool empty() const { return parameter_count_ == 0; }
  bool overflowed() const { return overflowed_; }

  // The parameter's first value (its first sub-parameter); 0 when there is no such parameter.
  std::uint16_t first_value(std::size_t parameter) const;
  // The parameter's value and sub-parameters, in wire order; empty when there is none.
  std::span<const std::uint16_t> values(std::size_t parameter) const;

  // Building, as the parser reads the bytes 0-9, ";" and ":".
  void clear();
  void add_digit(std::uint8_t digit);
  void start_next_parameter();
  void start_next_sub_parameter();

 private:
  void start_first_parameter_if_none();
  bool append_value();

  std::array<std::uint16_t, max_values> values_{};
  // Parameter i owns values_[first_value_of_[i], first_value_of_[i + 1]).
  std::array<std::uint8_t, max_parameters + 1> first_value_of_{};
  std::uint8_t parameter_count_ = 0;
  std::uint8_t value_count_ = 0;
  // False once a value was dropped, so that its digits do not land in the previous value.
  bool accepting_digits_ = true;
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
