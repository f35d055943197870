/*
 * Turns a key press into a keysym by trying the named-key table first and the typed text second.
 */
#include "remote/rfb/keysyms.hpp"

#include <array>
#include <utility>

#include "platform/base/utf8.hpp"

namespace remote::rfb {

namespace {

constexpr std::array<std::pair<NamedKey, std::uint32_t>, 10> kNamedKeysyms{{
    {NamedKey::enter, 0xff0d},
    {NamedKey::tab, 0xff09},
    {NamedKey::space, 0x0020},
    {NamedKey::backspace, 0xff08},
    {NamedKey::delete_key, 0xffff},
    {NamedKey::escape, 0xff1b},
    {NamedKey::left, 0xff51},
    {NamedKey::up, 0xff52},
    {NamedKey::right, 0xff53},
    {NamedKey::down, 0xff54},
}};

}  // namespace

std::optional<std::uint32_t> keysym_for_named_key(NamedKey key) {
  for (const auto& [named, keysym] : kNamedKeysyms) {
    if (named == key) {
      return keysym;
    }
  }
  // NamedKey::other has no row, so it ends here and the caller falls back to the text.
  return std::nullopt;
}

std::optional<std::uint32_t> keysym_for_key_press(NamedKey key, std::string_view typed_text) {
  // The table must win over the text: Enter has to send 0xff0d even if the press also produced a
  // control character.
  if (auto named = keysym_for_named_key(key)) {
    return named;
  }
  // Latin-1 code points equal their keysyms; beyond that the code point goes out unchanged.
  return varn_base::utf8::first_scalar(typed_text);
}

}  // namespace remote::rfb
