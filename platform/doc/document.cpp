/*
 * Holds a document of maps and texts edited by several actors. Local writes are applied at once by
 * record_local, which also notes how to undo them, and gather in open_; commit encodes them as one
 * change, checks that it decodes, and adds it to history_. Changes from elsewhere go through an
 * Intake, which applies the ready ones and parks others until what they build on arrives. Both
 * paths meet in apply_op and integrate. Actors are numbered locally, with this replica at index 0,
 * so ids are translated on their way into and out of a change.
 */
#include "platform/doc/document.hpp"

#include <sodium.h>

#include <algorithm>
#include <utility>

#include "platform/base/utf8.hpp"
#include "platform/doc/change_codec.hpp"

namespace varn_doc {

using detail::HeldValue;
using detail::Id;
using detail::MapObject;
using detail::TextSequence;

// Transactions nest by counting. They share the single open change of the document, so an inner
// one has no separate set of writes that could be kept or dropped alone.
Transaction::Transaction(Document& document) : document_(&document) {
  ++document.open_transactions_;
}

// Undoes the writes of a transaction that goes out of scope without a commit; after commit() the
// pointer is null and this does nothing.
Transaction::~Transaction() {
  rollback();
}

std::expected<void, std::string> Transaction::commit() {
  // The pointer is cleared before the work starts, so a second commit or the destructor cannot
  // lower the transaction count again, even when this commit returns an error.
  Document* document = std::exchange(document_, nullptr);
  if (document == nullptr) {
    return {};
  }
  return document->end_transaction();
}

void Transaction::rollback() {
  if (Document* document = std::exchange(document_, nullptr)) {
    document->abandon_transaction();
  }
}

// Index 0 is this replica's own actor for the life of the object; local_ref, record_local and
// commit rely on it. actors_, last_seq_ and last_op_ are parallel tables indexed by actor and grow
// together here and in actor_index.
Document::Document(const ActorId& actor) {
  actors_.push_back(actor);
  actor_indices_.emplace(actor, 0);
  last_seq_.push_back(0);
  last_op_.push_back(0);
}

ActorId random_actor_id() {
  // sodium_init returns 1 when it has already run, so a negative result is the one failure.
  if (sodium_init() < 0) {
    std::abort();  // no usable random source: nothing this process writes could be trusted
  }
  ActorId actor;
  randombytes_buf(actor.data(), actor.size());
  return actor;
}

Document Document::with_random_actor() {
  return Document(random_actor_id());
}

std::expected<void, std::string> Document::become_actor(const ActorId& fresh) {
  // Replacing the document would drop the open change and its undo notes, and reset the count that
  // live Transaction objects still have to lower.
  if (open_ || open_transactions_ > 0) {
    return std::unexpected(std::string("a write is open"));
  }
  if (actor_indices_.contains(fresh)) {
    return std::unexpected("actor " + actor_to_hex(fresh) + " already wrote to this document");
  }
  // Rebuilt rather than renamed: every operation id of the old actor is index 0 here, and must
  // become an id of an ordinary other actor.
  Document rebuilt(fresh);
  {
    Intake intake(rebuilt);
    // history_ is in the order of application, so each change finds what it depends on already
    // replayed. The waiting ones are offered last and parked again.
    for (const StoredChange& change : history_) {
      intake.offer(change);
    }
    for (const auto& [hash, waiting] : waiting_) {
      intake.offer(waiting.stored);
    }
    (void)intake.finish();  // no sink yet: nothing to report beyond the count checked below
  }
  // The current document has not been touched up to this point, so a failed replay leaves it as it
  // was.
  if (rebuilt.history_.size() != history_.size()) {
    return std::unexpected(std::string("the history does not replay under the new actor id"));
  }
  // The sink moves over only after the replay, since otherwise the whole history would be sent to
  // it again. persisted_ carries over because it counts the leading entries of history_, and the
  // replay went through them in the same order.
  rebuilt.sink_ = std::move(sink_);
  rebuilt.persisted_ = persisted_;
  *this = std::move(rebuilt);
  return {};
}

// Gives the index of an actor, adding it when new. Indices follow the order in which actors turn
// up, so they differ between replicas and must not leave the document; OpRef and ObjId are the
// forms for that.
std::uint32_t Document::actor_index(const ActorId& actor) {
  const auto [entry, inserted] = actor_indices_.emplace(actor, static_cast<std::uint32_t>(actors_.size()));
  if (inserted) {
    actors_.push_back(actor);
    last_seq_.push_back(0);
    last_op_.push_back(0);
  }
  return entry->second;
}

// Translates the id without checking that such an object exists. An actor this document has not
// met yields nothing, and the root is the zero Id.
std::optional<Id> Document::find_id(const ObjId& object) const {
  if (object.is_root()) {
    return Id{};
  }
  const auto actor = actor_indices_.find(object.actor);
  if (actor == actor_indices_.end()) {
    return std::nullopt;
  }
  return Id{object.counter, actor->second};
}

ObjId Document::public_id(const Id& id) const {
  if (id.counter == 0) {
    return ObjId::root();
  }
  return ObjId{id.counter, actors_[id.actor]};
}

const Document::Object* Document::find_object(const ObjId& object) const {
  const auto id = find_id(object);
  return id ? objects_.find(*id) : nullptr;
}

const HeldValue* Document::winner_at(const MapObject& map, std::string_view key) const {
  const auto key_id = keys_.find(key);
  // Looks the key up without interning it, so reading a missing key does not add it to the table.
  // Ids are compared through order() because bare actor indices are numbered differently on each
  // replica.
  return key_id ? map.winner(*key_id, order()) : nullptr;
}

bool Document::is_applied(const ChangeHash& hash) const {
  // applied_ stores positions in history_ rather than hashes, so a candidate is confirmed by
  // comparing the full hash found there. This needs the entries of history_ to keep their
  // positions.
  return applied_.find(detail::HashHash{}(hash), [&](std::uint32_t at) { return history_[at].hash == hash; })
      .has_value();
}

// ---- reads

std::optional<ObjType> Document::object_type(const ObjId& object) const {
  const Object* found = find_object(object);
  if (found == nullptr) {
    return std::nullopt;
  }
  return std::holds_alternative<MapObject>(*found) ? ObjType::Map : ObjType::Text;
}

const HeldValue* Document::find_value(const ObjId& map, std::string_view key) const {
  const Object* found = find_object(map);
  const auto* object = found ? std::get_if<MapObject>(found) : nullptr;
  return object ? winner_at(*object, key) : nullptr;
}

// Sets exactly one of the two fields: the object reference when the held value is an object, the
// scalar otherwise. An object's id is the id of the operation that made it.
Document::ValueView Document::view_of(const HeldValue& held) const {
  if (const auto type = held.object()) {
    return ValueView{std::nullopt, ObjectRef{public_id(held.id()), *type}};
  }
  return ValueView{held.scalar(), std::nullopt};
}

std::optional<Document::MapView> Document::map_view(const ObjId& map) const {
  const Object* found = find_object(map);
  const auto* object = found ? std::get_if<MapObject>(found) : nullptr;
  if (object == nullptr) {
    return std::nullopt;
  }
  // The view keeps the object that was found, so reading several keys costs one object lookup. It
  // refers back to this document and must not outlive it.
  return MapView(*this, *object);
}

std::optional<ScalarView> Document::MapView::scalar(std::string_view key) const {
  const HeldValue* held = document_->winner_at(*map_, key);
  // A key that holds an object reads as absent here, just as a scalar does in object(); an empty
  // result therefore does not prove that the key is unset.
  if (held == nullptr || held->object()) {
    return std::nullopt;
  }
  return held->scalar();
}

std::optional<ObjectRef> Document::MapView::object(std::string_view key) const {
  const HeldValue* held = document_->winner_at(*map_, key);
  const auto type = held ? held->object() : std::nullopt;
  if (!type) {
    return std::nullopt;
  }
  return ObjectRef{document_->public_id(held->id()), *type};
}

std::optional<Value> Document::get(const ObjId& map, std::string_view key) const {
  const HeldValue* held = find_value(map, key);
  if (held == nullptr) {
    return std::nullopt;
  }
  if (const auto type = held->object()) {
    return Value{ObjectRef{public_id(held->id()), *type}};
  }
  return Value{to_scalar(held->scalar())};
}

// Returns all values held at the key, more than one when actors wrote it without seeing each
// other's write. An unknown map, an object that is not a map and an unknown key all give an empty
// list.
std::vector<Value> Document::get_all(const ObjId& map, std::string_view key) const {
  const Object* found = find_object(map);
  const auto* object = found ? std::get_if<MapObject>(found) : nullptr;
  const auto key_id = object ? keys_.find(key) : std::nullopt;
  if (!key_id) {
    return {};
  }
  std::vector<HeldValue> held = object->values_of(*key_id);
  const auto ids = order();
  // The arguments are swapped to sort from the greatest id down.
  std::sort(held.begin(), held.end(), [&](const HeldValue& a, const HeldValue& b) { return ids.less(b.id(), a.id()); });
  std::vector<Value> values;
  values.reserve(held.size());
  for (const HeldValue& value : held) {
    if (const auto type = value.object()) {
      values.emplace_back(ObjectRef{public_id(value.id()), *type});
    } else {
      values.emplace_back(to_scalar(value.scalar()));
    }
  }
  return values;
}

std::vector<std::string> Document::keys(const ObjId& map) const {
  std::vector<std::string> keys;
  const Object* found = find_object(map);
  if (const auto* object = found ? std::get_if<MapObject>(found) : nullptr) {
    keys.reserve(object->size());
    object->for_each(keys_, order(),
                     [&keys](std::string_view key, const HeldValue&) { keys.emplace_back(key); });
  }
  return keys;
}

std::optional<std::string> Document::text(const ObjId& text) const {
  const Object* found = find_object(text);
  const auto* sequence = found ? std::get_if<TextSequence>(found) : nullptr;
  if (sequence == nullptr) {
    return std::nullopt;
  }
  return sequence->visible_utf8();
}

std::optional<std::size_t> Document::text_length(const ObjId& text) const {
  const Object* found = find_object(text);
  const auto* sequence = found ? std::get_if<TextSequence>(found) : nullptr;
  if (sequence == nullptr) {
    return std::nullopt;
  }
  return sequence->visible_length();
}

// ---- local writes

std::expected<Id, std::string> Document::resolve_map(const ObjId& map) const {
  const auto id = find_id(map);
  const Object* found = id ? objects_.find(*id) : nullptr;
  if (found == nullptr) {
    return std::unexpected(std::string("no such object"));
  }
  if (!std::holds_alternative<MapObject>(*found)) {
    return std::unexpected(std::string("object is not a map"));
  }
  return *id;
}

// Turns a local id into a reference inside the open change, so open_change must have run. Index 0
// is the change's own actor and others follow from 1: with other_actors [A, B], an id of B gets
// index 2, and an id of a new actor C appends C and gets 3.
OpRef Document::local_ref(const Id& id) {
  if (id.counter == 0 || id.actor == 0) {
    return OpRef{id.counter, 0};
  }
  auto& others = open_->other_actors;
  const ActorId& actor = actors_[id.actor];
  auto found = std::find(others.begin(), others.end(), actor);
  if (found == others.end()) {
    others.push_back(actor);
    found = others.end() - 1;
  }
  return OpRef{id.counter, static_cast<std::uint32_t>(found - others.begin() + 1)};
}

std::vector<OpRef> Document::local_refs(const std::vector<Id>& ids) {
  std::vector<OpRef> refs;
  refs.reserve(ids.size());
  for (const Id& id : ids) {
    refs.push_back(local_ref(id));
  }
  return refs;
}

// The first write opens the change and later ones in the same transaction join it. Counters start
// one past the highest applied operation, so with max_op_ at 7 the first local operation is 8.
void Document::open_change() {
  if (!open_) {
    open_ = OpenChange{max_op_ + 1, max_op_ + 1, {}, {}, {}};
  }
}

void Document::record_local(Op op) {
  // Advancing next_op by the operation's width is what keeps ids unique within the change, because
  // max_op_ does not move until integrate.
  const Id op_id{open_->next_op, 0};
  open_->next_op += op_width(op);
  // Built anew for each operation, since the references just made for it may have added actors to
  // the table.
  std::vector<std::uint32_t> actor_map{0};
  for (const ActorId& actor : open_->other_actors) {
    actor_map.push_back(actor_indices_.at(actor));
  }
  // Must come before apply_op, because it reads the values that apply_op is about to replace. The
  // operation is moved into the list last, once both have used it.
  remember_undo(op, op_id, actor_map);
  apply_op(op, op_id, actor_map);
  open_->ops.push_back(std::move(op));
}

// Notes, before a local operation is applied, what brings the document back to before it.
void Document::remember_undo(const Op& op, const Id& op_id, std::span<const std::uint32_t> actor_map) {
  const auto to_id = [&](const OpRef& ref) {
    return Id{ref.counter, ref.counter == 0 ? 0 : actor_map[ref.actor]};
  };
  auto& undo = open_->undo;
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        const Id target = to_id(o.obj);
        if constexpr (std::is_same_v<T, InsertText>) {
          // One step covers the whole insertion: it names the id of the first element and how many
          // elements there are.
          undo.push_back(RemoveInserted{target, op_id, o.text.size()});
        } else if constexpr (std::is_same_v<T, DeleteText>) {
          // Restoring each listed element is right because splice_text lists visible ones, so they
          // were all present before the deletion.
          for (const OpRef& element : o.elements) {
            undo.push_back(RestoreElement{target, to_id(element)});
          }
        } else {
          const Object* object = objects_.find(target);
          const auto* map = object ? std::get_if<MapObject>(object) : nullptr;
          if (map == nullptr) {
            return;
          }
          const auto key = keys_.intern(o.key);
          // Saves all values at the key, conflicting ones included, or an empty list if there were
          // none. For a new object the RemoveObject step follows, so undoing takes the object away
          // first and then resets the key.
          undo.push_back(RestoreKey{target, key, map->values_of(key)});
          if constexpr (std::is_same_v<T, MakeObject>) {
            undo.push_back(RemoveObject{op_id});
          }
        }
      },
      op);
}

void Document::undo(const std::vector<UndoStep>& steps) {
  // Runs backwards, so each step meets the state its operation left. If an object X is made and a
  // key is then set in it, X's key is restored, X is removed, and the parent's key comes last.
  // remove_newest also depends on this order, as objects must go in the reverse of the order they
  // were added.
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, RemoveObject>) {
            objects_.remove_newest(s.object);
          } else if constexpr (std::is_same_v<T, RestoreKey>) {
            Object* object = objects_.find(s.map);
            if (auto* map = object ? std::get_if<MapObject>(object) : nullptr) {
              map->restore(s.key, keys_, s.values);
            }
          } else {
            Object* object = objects_.find(s.text);
            auto* sequence = object ? std::get_if<TextSequence>(object) : nullptr;
            if (sequence == nullptr) {
              return;
            }
            if constexpr (std::is_same_v<T, RemoveInserted>) {
              sequence->remove_inserted(s.first, s.count);
            } else {
              sequence->restore(s.element);
            }
          }
        },
        *step);
  }
}

void Document::discard_open() {
  if (open_) {
    undo(open_->undo);
    open_.reset();
  }
}

// Outside a transaction each write becomes its own change at once. Inside one it returns success
// after applying the write locally, and errors from encoding or storing appear when the outermost
// transaction commits.
std::expected<void, std::string> Document::finish_write() {
  if (open_transactions_ > 0) {
    return {};
  }
  return commit();
}

std::expected<void, std::string> Document::end_transaction() {
  // An inner commit just lowers the count; its writes stay in the open change for the outermost
  // one to decide on.
  if (--open_transactions_ > 0) {
    return {};
  }
  // Set when an inner transaction rolled back while an outer one was still open. Writes made since
  // then sit in a fresh open change, which is dropped here because the earlier part is already
  // gone. The exchange clears the flag for the next transaction.
  if (std::exchange(transaction_failed_, false)) {
    discard_open();
    return std::unexpected(std::string("a part of the transaction was rolled back, so all of it was"));
  }
  return commit();
}

void Document::abandon_transaction() {
  // Undoes the outer transactions' writes along with this one's, as they share one open change.
  // The flag stays set while an outer transaction remains and is cleared when this was the last.
  discard_open();
  transaction_failed_ = --open_transactions_ > 0;
}

namespace {
// As the anchor of an insertion, counter 0 means the start of the text; apply_op turns it into an
// empty anchor.
constexpr std::uint64_t no_op_yet = 0;
}

std::expected<void, std::string> Document::put(const ObjId& map, std::string_view key, Scalar value) {
  const auto target = resolve_map(map);
  if (!target) {
    return std::unexpected(target.error());
  }
  // Keys and strings are checked before anything is opened. The decoder refuses text that is not
  // UTF-8, so letting it in would cost the whole change at commit, including its other writes.
  if (const auto* text = std::get_if<std::string>(&value); text && !varn_base::utf8::is_valid(*text)) {
    return std::unexpected(std::string("string value is not UTF-8"));
  }
  if (!varn_base::utf8::is_valid(key)) {
    return std::unexpected(std::string("key is not UTF-8"));
  }
  open_change();
  // Names the values visible here as the ones this write replaces. A value written elsewhere and
  // not yet received is not in the list, so it can end up beside this one and show in get_all.
  const auto seen = std::get<MapObject>(*objects_.find(*target)).seen_ids(keys_.intern(key));
  PutScalar put{local_ref(*target), std::string(key), std::move(value), local_refs(seen)};
  record_local(std::move(put));
  return finish_write();
}

std::expected<ObjId, std::string> Document::put_object(const ObjId& map, std::string_view key, ObjType type) {
  const auto target = resolve_map(map);
  if (!target) {
    return std::unexpected(target.error());
  }
  if (!varn_base::utf8::is_valid(key)) {
    return std::unexpected(std::string("key is not UTF-8"));
  }
  open_change();
  // Taken before record_local, which moves next_op on; this counter with the own actor is the id
  // of the new object.
  const std::uint64_t counter = open_->next_op;
  const auto seen = std::get<MapObject>(*objects_.find(*target)).seen_ids(keys_.intern(key));
  record_local(MakeObject{local_ref(*target), std::string(key), type, local_refs(seen)});
  const ObjId created{counter, actor_id()};
  if (auto done = finish_write(); !done) {
    return std::unexpected(done.error());
  }
  return created;
}

std::expected<void, std::string> Document::delete_key(const ObjId& map, std::string_view key) {
  const auto target = resolve_map(map);
  if (!target) {
    return std::unexpected(target.error());
  }
  // Uses find rather than intern, so deleting an unknown key leaves no trace in the key table.
  const auto key_id = keys_.find(key);
  const auto seen =
      key_id ? std::get<MapObject>(*objects_.find(*target)).seen_ids(*key_id) : std::vector<Id>{};
  if (seen.empty()) {
    return {};  // nothing to delete: no change either
  }
  open_change();
  record_local(DeleteKey{local_ref(*target), std::string(key), local_refs(seen)});
  return finish_write();
}

std::expected<void, std::string> Document::splice_text(const ObjId& text, std::size_t position,
                                                       std::size_t delete_count, std::string_view insert) {
  const auto id = find_id(text);
  const Object* found = id ? objects_.find(*id) : nullptr;
  if (found == nullptr || !std::holds_alternative<TextSequence>(*found)) {
    return std::unexpected(std::string("object is not a text object"));
  }
  auto scalars = varn_base::utf8::decode(insert);
  if (!scalars) {
    return std::unexpected(std::string("inserted text is not UTF-8"));
  }
  const auto& sequence = std::get<TextSequence>(*found);
  const std::size_t length = sequence.visible_length();
  // Testing position first keeps length - position from wrapping. For a length of 5, position 3
  // with 2 deletions passes and with 3 is refused; position 5 with none appends.
  if (position > length || delete_count > length - position) {
    return std::unexpected("splice " + std::to_string(position) + "+" + std::to_string(delete_count) +
                           " is outside the text of length " + std::to_string(length));
  }
  if (delete_count == 0 && scalars->empty()) {
    return {};
  }
  // Both are read before any operation is recorded, since the deletion shifts the visible
  // positions. The anchor lies just before the deleted range and so survives it: on "hello",
  // position 1 with 3 deletions and "ipp" anchors at h, removes e, l, l and gives "hippo".
  const auto anchor = position == 0 ? std::nullopt : sequence.visible_id(position - 1);
  const auto doomed = sequence.visible_ids(position, delete_count);
  open_change();
  const OpRef object = local_ref(*id);
  if (!doomed.empty()) {
    record_local(DeleteText{object, local_refs(doomed)});
  }
  if (!scalars->empty()) {
    const OpRef after = anchor ? local_ref(*anchor) : OpRef{no_op_yet, 0};
    record_local(InsertText{object, after, std::move(*scalars)});
  }
  return finish_write();
}

std::expected<void, std::string> Document::commit() {
  // A transaction without writes leaves no change in the history and uses up no sequence number.
  if (!open_ || open_->ops.empty()) {
    open_.reset();
    return {};
  }
  OpenChange open = std::move(*open_);
  open_.reset();
  Change change;
  change.actor = actor_id();
  change.seq = last_seq_[0] + 1;
  change.start_op = open.start_op;
  // The heads are the applied changes nothing else builds on yet, so naming them makes this change
  // depend on the whole history so far.
  change.deps.assign(heads_.begin(), heads_.end());
  change.other_actors = std::move(open.other_actors);
  change.ops = std::move(open.ops);
  StoredChange stored;
  stored.bytes = encode_change(change);
  // What the decoder refuses would be refused again by this replica's next start and by every
  // other replica, taking with it every later change that builds on it.
  if (auto readable = decode_change(stored.bytes); !readable) {
    // The operations took effect when they were recorded, so refusing the change means rolling
    // them back. A paste that pushes the encoding past max_change_bytes ends up here, together
    // with the rest of its transaction.
    undo(open.undo);
    return std::unexpected("the change was undone: " + readable.error());
  }
  stored.hash = hash_change_bytes(stored.bytes);
  // Calls integrate and not apply_ready, because record_local has already applied the operations
  // and they must not run twice.
  integrate(std::move(stored), change);
  return persist_new_changes();
}

// Hands the sink the part of history_ it has not accepted yet. On an error persisted_ stays put,
// so the change remains applied in memory and the next call offers it again along with newer ones.
std::expected<void, std::string> Document::persist_new_changes() {
  if (!sink_ || persisted_ == history_.size()) {
    return {};
  }
  if (auto stored = sink_(std::span(history_).subspan(persisted_)); !stored) {
    return stored;
  }
  persisted_ = history_.size();
  return {};
}

// ---- applying changes

void Document::apply_op(const Op& op, Id op_id, std::span<const std::uint32_t> actor_map) {
  const auto to_id = [&](const OpRef& ref) {
    return Id{ref.counter, ref.counter == 0 ? 0 : actor_map[ref.actor]};
  };
  const auto to_ids = [&](const std::vector<OpRef>& refs) {
    std::vector<Id> ids;
    ids.reserve(refs.size());
    for (const OpRef& ref : refs) {
      ids.push_back(to_id(ref));
    }
    return ids;
  };
  // An operation on an object this replica does not have (only a forged change can name one)
  // is ignored rather than guessed at.
  const auto object_of = [&](const OpRef& ref) -> Object* { return objects_.find(to_id(ref)); };
  std::visit(
      [&](const auto& o) {
        using T = std::decay_t<decltype(o)>;
        Object* object = object_of(o.obj);
        if constexpr (std::is_same_v<T, InsertText> || std::is_same_v<T, DeleteText>) {
          auto* sequence = object ? std::get_if<TextSequence>(object) : nullptr;
          if (sequence == nullptr) {
            return;
          }
          if constexpr (std::is_same_v<T, InsertText>) {
            const auto anchor = o.after.counter == 0 ? std::nullopt : std::optional(to_id(o.after));
            sequence->insert(anchor, op_id, o.text, order());
          } else {
            for (const OpRef& element : o.elements) {
              sequence->erase(to_id(element));
            }
          }
        } else {
          auto* map = object ? std::get_if<MapObject>(object) : nullptr;
          if (map == nullptr) {
            return;
          }
          if constexpr (std::is_same_v<T, MakeObject>) {
            if (objects_.find(op_id) == nullptr) {
              // The map is written before the object is added, so the pointer into objects_ is not
              // used after the container has grown.
              map->write(keys_.intern(o.key), keys_, to_ids(o.pred), HeldValue::of_object(op_id, o.type));
              objects_.add(op_id, o.type == ObjType::Map ? Object{MapObject{}} : Object{TextSequence{}});
            }
          } else if constexpr (std::is_same_v<T, PutScalar>) {
            map->write(keys_.intern(o.key), keys_, to_ids(o.pred),
                       HeldValue::of_scalar(op_id, o.value, texts_));
          } else if (const auto key = keys_.find(o.key)) {
            map->write(*key, keys_, to_ids(o.pred), std::nullopt);
          }
        }
      },
      op);
}

// Decides what may happen to a change without altering anything. Dependencies are tested first
// because the counter test at the end means something only once everything the change builds on
// has been applied.
Document::Readiness Document::readiness(const Change& change) const {
  if (first_missing_dep(change) != nullptr) {
    return Readiness::Wait;
  }
  const auto actor = actor_indices_.find(change.actor);
  const std::uint64_t last_seq = actor == actor_indices_.end() ? 0 : last_seq_[actor->second];
  const std::uint64_t last_op = actor == actor_indices_.end() ? 0 : last_op_[actor->second];
  // With last_seq at 3, a change numbered 3 or lower conflicts, 4 is next, and 5 has to wait.
  // Exact duplicates are filtered out by hash in Intake::offer, so a repeated number here belongs
  // to different bytes.
  if (change.seq <= last_seq) {
    return Readiness::Conflict;
  }
  if (change.seq > last_seq + 1) {
    return Readiness::Wait;
  }
  // Starting at or below the actor's last operation would give two operations the same id.
  if (change.start_op <= last_op) {
    return Readiness::Conflict;
  }
  // Every change it builds on is applied, so an honest author had seen at most max_op_.
  return change.start_op > max_op_ + 1 ? Readiness::CounterJump : Readiness::Ready;
}

const ChangeHash* Document::first_missing_dep(const Change& change) const {
  for (const ChangeHash& dep : change.deps) {
    if (!is_applied(dep)) {
      return &dep;
    }
  }
  return nullptr;
}

// Books a change whose operations are already applied: the per-actor counters, the highest
// operation, the heads and the history. A change on top of A, with heads A and B, leaves B and
// itself as heads.
void Document::integrate(StoredChange stored, const Change& change) {
  const std::uint32_t actor = actor_index(change.actor);
  last_seq_[actor] = change.seq;
  last_op_[actor] = change.last_op();
  max_op_ = std::max(max_op_, last_op_[actor]);
  for (const ChangeHash& dep : change.deps) {
    heads_.erase(dep);
  }
  heads_.insert(stored.hash);
  // Records the position the change is about to take, so it has to come before the push_back; the
  // hash is also read here before the change is moved away.
  applied_.insert(detail::HashHash{}(stored.hash), static_cast<std::uint32_t>(history_.size()));
  history_.push_back(std::move(stored));
}

void Document::apply_ready(StoredChange stored, const Change& change) {
  // Registers the author and the listed actors in the order the operations refer to them, so
  // position i here matches index i in an OpRef.
  std::vector<std::uint32_t> actor_map{actor_index(change.actor)};
  for (const ActorId& other : change.other_actors) {
    actor_map.push_back(actor_index(other));
  }
  std::uint64_t counter = change.start_op;
  for (const Op& op : change.ops) {
    apply_op(op, Id{counter, actor_map[0]}, actor_map);
    // Ids are not stored with the operations but follow from start_op: starting at 10 with widths
    // 1, 3 and 1, they are 10, 11 and 14.
    counter += op_width(op);
  }
  integrate(std::move(stored), change);
}

// Applies the change if it can be (true), else parks it under what it waits for: the first
// dependency it is missing, or else the previous change of its actor.
bool Document::settle(Waiting candidate, ApplyReport& report) {
  const auto refuse = [&](const std::string& why) {
    report.errors.push_back("change " + hash_to_hex(candidate.stored.hash) + " " + why);
  };
  switch (readiness(candidate.change)) {
    case Readiness::Ready:
      apply_ready(std::move(candidate.stored), candidate.change);
      return true;
    case Readiness::Conflict:
      refuse("reuses a sequence number or operation ids of its actor");
      break;
    case Readiness::CounterJump:
      refuse("starts its operations at " + std::to_string(candidate.change.start_op) +
             ", past every operation it builds on");
      break;
    case Readiness::Wait: {
      // The hash is copied and the missing dependency registered before the candidate is moved
      // into waiting_, because both live inside it. One missing dependency is enough: when it
      // arrives the change is settled again and, if need be, parked under the next.
      const ChangeHash hash = candidate.stored.hash;
      if (const ChangeHash* missing = first_missing_dep(candidate.change)) {
        waiters_.emplace(*missing, hash);
      } else {
        // Change 7 of an actor waits for 6 even if 5 is missing as well; 6 then waits for 5, and
        // the chain comes loose from the front.
        seq_waiters_.emplace(SeqKey{candidate.change.actor, candidate.change.seq - 1}, hash);
      }
      waiting_.emplace(hash, std::move(candidate));
      break;
    }
  }
  return false;
}

// Settles, one after the other, every change that waited for the applied one, and every change
// that in turn waited for those.
void Document::release_waiters_of(const ChangeHash& applied, const ActorId& actor, std::uint64_t seq,
                                  ApplyReport& report) {
  struct Applied {
    ChangeHash hash;
    ActorId actor;
    std::uint64_t seq;
  };
  // A list of work instead of recursion, so a long chain of parked changes does not deepen the
  // call stack.
  std::vector<Applied> done = {{applied, actor, seq}};
  std::vector<ChangeHash> woken;
  while (!done.empty()) {
    const Applied next = done.back();
    done.pop_back();
    // The waiting hashes are copied out and their entries erased before any is settled, since
    // settle may add new entries to the same tables.
    woken.clear();
    const auto [first, last] = waiters_.equal_range(next.hash);
    for (auto it = first; it != last; ++it) {
      woken.push_back(it->second);
    }
    waiters_.erase(first, last);
    const auto [seq_first, seq_last] = seq_waiters_.equal_range(SeqKey{next.actor, next.seq});
    for (auto it = seq_first; it != seq_last; ++it) {
      woken.push_back(it->second);
    }
    seq_waiters_.erase(seq_first, seq_last);
    for (const ChangeHash& hash : woken) {
      // Taken out of waiting_ before it is settled, because settle puts it back under the same
      // hash when something else is still missing.
      auto node = waiting_.extract(hash);
      if (node.empty()) {
        continue;
      }
      const Applied candidate{hash, node.mapped().change.actor, node.mapped().change.seq};
      if (settle(std::move(node.mapped()), report)) {
        done.push_back(candidate);
      }
    }
  }
}

Document::Intake::Intake(Document& document) : document_(&document) {
  // An open local change has altered the objects without being in history_. Committing it first
  // keeps its undo notes from later running over received values, and reading the history size
  // afterwards keeps it out of the applied count.
  if (auto done = document.commit(); !done) {
    report_.errors.push_back(done.error());
  }
  history_before_ = document.history_.size();
}

void Document::Intake::offer(StoredChange change) {
  Document& document = *document_;
  if (document.is_applied(change.hash) || document.waiting_.contains(change.hash)) {
    ++report_.duplicates;
    return;
  }
  if (auto decoded = decode_change_into(change.bytes, scratch_); !decoded) {
    report_.errors.push_back("change " + hash_to_hex(change.hash) + ": " + decoded.error());
    return;
  }
  // Copied now because the change, and on the slower path scratch_ too, are moved from before
  // release_waiters_of needs them.
  const ChangeHash hash = change.hash;
  const ActorId actor = scratch_.actor;
  const std::uint64_t seq = scratch_.seq;
  if (document.readiness(scratch_) == Readiness::Ready) {
    // The common case when loading: apply straight from the scratch change.
    document.apply_ready(std::move(change), scratch_);
    document.release_waiters_of(hash, actor, seq, report_);
    return;
  }
  if (document.settle(Waiting{std::move(change), std::move(scratch_)}, report_)) {
    document.release_waiters_of(hash, actor, seq, report_);
  }
  // scratch_ has been moved from, so it starts over as an empty change for the next offer.
  scratch_ = Change{};
}

// Ends the intake: the report is moved out, so this is called once, after the last offer. Changes
// reach the sink here as one batch rather than one by one.
ApplyReport Document::Intake::finish() {
  Document& document = *document_;
  // Counts the growth of the history, so changes parked by an earlier intake and released by this
  // one are included. The waiting figure is likewise everything still parked, not just what this
  // intake added.
  report_.applied = document.history_.size() - history_before_;
  report_.waiting = document.waiting_.size();
  if (auto stored = document.persist_new_changes(); !stored) {
    report_.errors.push_back(stored.error());
  }
  return std::move(report_);
}

// Takes the hash that comes with each stored change as its identity, whereas apply_changes
// computes it from the bytes.
ApplyReport Document::apply_stored(std::span<const StoredChange> changes) {
  Intake intake(*this);
  for (const StoredChange& change : changes) {
    intake.offer(change);
  }
  return intake.finish();
}

ApplyReport Document::apply_changes(std::span<const std::vector<std::uint8_t>> encoded) {
  Intake intake(*this);
  for (const auto& bytes : encoded) {
    intake.offer(StoredChange{hash_change_bytes(bytes), bytes});
  }
  return intake.finish();
}

std::vector<ChangeHash> Document::heads() const {
  return {heads_.begin(), heads_.end()};
}

}  // namespace varn_doc
