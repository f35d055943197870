#pragma once
// The canonical binary form of a change, and its hash.
//
// Layout (version 1), integers as unsigned LEB128 (signed ones zig-zagged first):
//   "VDC" 0x01 | actor[16] | seq | start_op | n, deps[32]... (strictly ascending)
//   | n, other_actors[16]... | n, ops...
// An operation is a tag byte (its index in `Op`) followed by its fields; an operation id is
// its counter followed, unless the counter is 0, by its actor index. Keys and strings are a
// length and UTF-8 bytes. Exactly one byte string encodes a given change: the decoder rejects
// anything the encoder would not have written, so equal changes always have equal hashes.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/change.hpp"

namespace varn_doc {

// Largest operation counter a change may use; keeps every counter sum far from overflow.
inline constexpr std::uint64_t max_op_counter = std::uint64_t{1} << 53;
// Largest encoded change: a connection list edit is a few hundred bytes, and a store is read
// a change at a time, so this bounds what one stored row can make us hold.
inline constexpr std::size_t max_change_bytes = std::size_t{16} << 20;
// Most other actors one change may name: each is a device whose objects the change touches.
inline constexpr std::size_t max_other_actors = 4096;

std::vector<std::uint8_t> encode_change(const Change& change);
std::expected<Change, std::string> decode_change(std::span<const std::uint8_t> bytes);
// The same into an existing change, reusing its storage (for decoding many in a row).
std::expected<void, std::string> decode_change_into(std::span<const std::uint8_t> bytes, Change& change);
ChangeHash hash_change_bytes(std::span<const std::uint8_t> bytes);
// The actor that wrote an encoded change, read from its header alone; none when the bytes do not
// start like a change.
std::optional<ActorId> change_author(std::span<const std::uint8_t> bytes);

std::string hash_to_hex(const ChangeHash& hash);
std::string actor_to_hex(const ActorId& actor);

}  // namespace varn_doc
