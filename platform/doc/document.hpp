#pragma once
// The replicated document: a root map holding scalars, nested maps and text objects.
//
// Writes go into an open transaction. Outside an explicit `Transaction` every mutating call
// is committed at once as its own change; inside one, all its writes become one change when
// the outermost transaction commits, or none when any of them is rolled back. Each committed
// change, and each change merged in from another replica, is handed to the change sink (the
// store) before the call returns; a change the sink refuses stays in the document and is
// offered again, so a failed write is reported but never lost.
//
// A change is only committed when the decoder would take it back (size, actors, counters), and
// a change from another replica is only applied when it could have been written honestly: its
// operation ids continue the largest one it builds on rather than jumping ahead, so no replica
// can use up the counters of everyone else.
//
// Map keys are multi-value registers: a write replaces the values this replica had seen, and
// a read shows the value with the largest operation id. Text objects are sequences of
// Unicode scalar values; positions and counts are in scalar values.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/doc/change.hpp"
#include "platform/doc/flat_index.hpp"
#include "platform/doc/key_table.hpp"
#include "platform/doc/map_object.hpp"
#include "platform/doc/object_table.hpp"
#include "platform/doc/op_id.hpp"
#include "platform/doc/text_sequence.hpp"
#include "platform/doc/types.hpp"

namespace varn_doc {

struct StoredChange {
  ChangeHash hash{};
  std::vector<std::uint8_t> bytes;
};

struct ApplyReport {
  std::size_t applied = 0;     // newly part of the document
  std::size_t duplicates = 0;  // already known (applied or waiting)
  std::size_t waiting = 0;     // still waiting for dependencies after this call
  std::vector<std::string> errors;
};

// Persists changes as they become part of the document; a batch is one unit of durability.
using ChangeSink = std::function<std::expected<void, std::string>(std::span<const StoredChange>)>;

class Document;

// A new actor id from the system's random source.
ActorId random_actor_id();

// Groups writes into one change. `commit` ends it; only the outermost open transaction makes
// the change. A transaction that ends without `commit` (an early return, a failure) rolls back:
// every write of the whole outermost transaction is undone and it makes no change at all.
class Transaction {
 public:
  explicit Transaction(Document& document);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  // Fails when the change could not be made (and was undone), when an inner transaction was
  // rolled back, or when the store refused it (it is kept and stored with the next write).
  [[nodiscard]] std::expected<void, std::string> commit();
  void rollback();

 private:
  Document* document_;
};

class Document {
 public:
  explicit Document(const ActorId& actor);
  static Document with_random_actor();
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const ActorId& actor_id() const { return actors_.front(); }
  std::span<const std::uint8_t> actor_bytes() const { return actors_.front(); }

  // Reads.
  std::optional<ObjType> object_type(const ObjId& object) const;
  std::optional<Value> get(const ObjId& map, std::string_view key) const;
  // Every value the key holds after concurrent writes, in the order every replica agrees on:
  // the one `get` reads first, then the others by descending operation id.
  std::vector<Value> get_all(const ObjId& map, std::string_view key) const;
  std::vector<std::string> keys(const ObjId& map) const;  // ascending byte order
  std::optional<std::string> text(const ObjId& text) const;

  // Reading many keys of one map without looking the map up each time, and without copies.
  // A view, and the strings read through it, are valid until the next write to the document.
  struct ValueView {
    std::optional<ScalarView> scalar;  // set for a scalar
    std::optional<ObjectRef> object;   // set for an object
  };
  class MapView {
   public:
    std::optional<ScalarView> scalar(std::string_view key) const;
    std::optional<ObjectRef> object(std::string_view key) const;
    std::size_t size() const { return map_->size(); }
    // Calls f(key, value) for every key in ascending byte order.
    template <typename F>
    void for_each(F&& f) const {
      map_->for_each(
          document_->keys_, document_->order(),
          [&](std::string_view key, const detail::HeldValue& held) { f(key, document_->view_of(held)); });
    }

   private:
    friend class Document;
    MapView(const Document& document, const detail::MapObject& map) : document_(&document), map_(&map) {}
    const Document* document_;
    const detail::MapObject* map_;
  };
  std::optional<MapView> map_view(const ObjId& map) const;
  std::optional<std::size_t> text_length(const ObjId& text) const;

  // Writes.
  std::expected<void, std::string> put(const ObjId& map, std::string_view key, Scalar value);
  std::expected<ObjId, std::string> put_object(const ObjId& map, std::string_view key, ObjType type);
  std::expected<void, std::string> delete_key(const ObjId& map, std::string_view key);
  std::expected<void, std::string> splice_text(const ObjId& text, std::size_t position,
                                               std::size_t delete_count, std::string_view insert);
  // Ends the open writes as one change (nothing happens when there are none).
  std::expected<void, std::string> commit();
  // Offers the sink again the changes it has refused so far; succeeds when none are left.
  std::expected<void, std::string> persist_pending() { return persist_new_changes(); }
  bool has_unpersisted_changes() const { return sink_ && persisted_ < history_.size(); }
  // How many changes, from the start of `changes()`, the sink has taken (all without a sink):
  // only these may leave the device, since a change that is published but never stored would
  // have its sequence number used again after a restart.
  std::size_t persisted_count() const { return sink_ ? persisted_ : history_.size(); }

  // Continues under another actor id: every change so far, this replica's own included, is then
  // another actor's. For a replica that finds its actor id in use elsewhere (a copied store);
  // the history, the sink and what the sink has taken are kept. Fails, changing nothing, while
  // a write is open or when `fresh` already wrote to the document.
  std::expected<void, std::string> become_actor(const ActorId& fresh);

  // History and merge.
  std::vector<ChangeHash> heads() const;  // ascending
  const std::vector<StoredChange>& changes() const { return history_; }
  std::size_t waiting_count() const { return waiting_.size(); }
  ApplyReport apply_changes(std::span<const std::vector<std::uint8_t>> encoded);
  // As apply_changes, for changes whose hashes the caller has already checked.
  ApplyReport apply_stored(std::span<const StoredChange> changes);
  ApplyReport merge(const Document& other) { return apply_stored(other.changes()); }

  // Takes changes one at a time (whose hashes the caller has checked) without holding them
  // all, for loading a large store; `finish` hands the new ones to the sink in one batch.
  class Intake {
   public:
    explicit Intake(Document& document);
    Intake(const Intake&) = delete;
    Intake& operator=(const Intake&) = delete;
    void offer(StoredChange change);
    ApplyReport finish();

   private:
    Document* document_;
    std::size_t history_before_;
    ApplyReport report_;
    Change scratch_;  // decoded in place, one change after the other
  };

  // Changes already in the document when the sink is attached count as stored. A batch the
  // sink refuses is offered again, ahead of the next one, so the store never holds a change
  // without the changes it depends on.
  void set_change_sink(ChangeSink sink) {
    sink_ = std::move(sink);
    persisted_ = history_.size();
  }

 private:
  friend class Transaction;
  using Id = detail::Id;
  using Object = detail::Object;

  struct Waiting {
    StoredChange stored;
    Change change;
  };
  // How to take back one local operation of the open change.
  struct RestoreKey {
    Id map;
    detail::KeyId key;
    std::vector<detail::HeldValue> values;
  };
  struct RemoveObject {
    Id object;
  };
  struct RemoveInserted {
    Id text;
    Id first;
    std::size_t count;
  };
  struct RestoreElement {
    Id text;
    Id element;
  };
  using UndoStep = std::variant<RestoreKey, RemoveObject, RemoveInserted, RestoreElement>;
  struct OpenChange {
    std::uint64_t start_op = 0;
    std::uint64_t next_op = 0;
    std::vector<Op> ops;
    std::vector<ActorId> other_actors;
    std::vector<UndoStep> undo;  // in the order the operations were applied
  };
  // A change of `actor` with this sequence number that others wait for.
  using SeqKey = std::pair<ActorId, std::uint64_t>;

  std::uint32_t actor_index(const ActorId& actor);
  std::optional<Id> find_id(const ObjId& object) const;
  ObjId public_id(const Id& id) const;
  const Object* find_object(const ObjId& object) const;
  const detail::HeldValue* winner_at(const detail::MapObject& map, std::string_view key) const;
  bool is_applied(const ChangeHash& hash) const;
  const detail::HeldValue* find_value(const ObjId& map, std::string_view key) const;
  ValueView view_of(const detail::HeldValue& held) const;
  detail::IdOrder order() const { return detail::IdOrder(actors_); }

  // Local writes.
  std::expected<Id, std::string> resolve_map(const ObjId& map) const;
  OpRef local_ref(const Id& id);
  std::vector<OpRef> local_refs(const std::vector<Id>& ids);
  void open_change();
  void record_local(Op op);
  void remember_undo(const Op& op, const Id& op_id, std::span<const std::uint32_t> actor_map);
  void undo(const std::vector<UndoStep>& steps);
  void discard_open();
  std::expected<void, std::string> finish_write();
  std::expected<void, std::string> end_transaction();
  void abandon_transaction();

  // Applying changes.
  void apply_op(const Op& op, Id op_id, std::span<const std::uint32_t> actor_map);
  enum class Readiness { Ready, Wait, Conflict, CounterJump };
  Readiness readiness(const Change& change) const;
  const ChangeHash* first_missing_dep(const Change& change) const;
  void integrate(StoredChange stored, const Change& change);
  void apply_ready(StoredChange stored, const Change& change);
  bool settle(Waiting candidate, ApplyReport& report);
  void release_waiters_of(const ChangeHash& applied, const ActorId& actor, std::uint64_t seq,
                          ApplyReport& report);
  std::expected<void, std::string> persist_new_changes();

  std::vector<ActorId> actors_;  // index 0 is this replica
  // Ordered, not hashed: another replica chooses its actor ids, and could choose colliding ones.
  std::map<ActorId, std::uint32_t> actor_indices_;
  detail::KeyTable keys_;
  detail::TextArena texts_;  // string values
  detail::ObjectTable objects_;
  std::vector<StoredChange> history_;
  detail::FlatIndex applied_;  // change hash -> position in history_
  // A set: changes that depend on nothing all stay heads, and another replica can send many.
  std::set<ChangeHash> heads_;
  std::vector<std::uint64_t> last_seq_;  // by actor index
  std::vector<std::uint64_t> last_op_;   // by actor index
  std::uint64_t max_op_ = 0;
  // Changes that cannot be applied yet, and who waits for which missing change: a dependency
  // by its hash, or the previous change of the same actor by its sequence number.
  std::unordered_map<ChangeHash, Waiting, detail::HashHash> waiting_;
  std::unordered_multimap<ChangeHash, ChangeHash, detail::HashHash> waiters_;
  std::multimap<SeqKey, ChangeHash> seq_waiters_;
  std::optional<OpenChange> open_;
  int open_transactions_ = 0;
  bool transaction_failed_ = false;  // an inner transaction rolled back: the outer one must too
  ChangeSink sink_;
  std::size_t persisted_ = 0;  // history entries the sink has taken
};

}  // namespace varn_doc
