// String values: records, the temporary list and the text pool.
//
// Records come from blocks and are recycled through a free stack. Text lives
// in one buffer: every new text goes at fill_point followed by POOL_SLACK
// spare bytes, and the live list keeps the owners in allocation order, which
// is also address order (fill_point never lies below the end of a live text).
// Releasing the newest text moves fill_point back, so the temporaries of a
// statement, released newest first, give their space back at once. When the
// buffer is full the live texts are packed down; only when that leaves less
// than half of it free does the buffer grow. A steady-state statement thus
// touches no heap.
//
// Story thread only (and start-up before it): nothing here takes a lock.
#include "strings/string_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/errors.h"
#include "strings/string_pool.h"

namespace {

constexpr uint32_t RECORD_BLOCK_SIZE = 65536;
constexpr uint32_t LIST_INITIAL_CAPACITY = 65536;

// Out-of-memory sites (critical; raise_error does not return).
constexpr int32_t ERROR_FREE_STACK = 508;
constexpr int32_t ERROR_POOL_LIST = 510;
constexpr int32_t ERROR_TEMP_LIST = 511;
constexpr int32_t ERROR_POOL = 512;
constexpr int32_t ERROR_RECORD_BLOCK = 257;  // generic "Out of memory"

// A growable array of value references on malloc, so that a failed growth is
// reported as the critical error of its site instead of throwing.
struct ValueList {
  StringValue** slots = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};

void grow_list(ValueList& list, uint32_t capacity, int32_t error_code) {
  auto* grown = static_cast<StringValue**>(std::realloc(list.slots, sizeof(StringValue*) * size_t(capacity)));
  if (grown == nullptr) end_at_once(error_code);
  list.slots = grown;
  list.capacity = capacity;
}

struct StringStorage {
  bool ready = false;
  ValueList free_stack;  // recycled records
  ValueList blocks;      // record blocks, kept for the whole run
  uint32_t block_used = RECORD_BLOCK_SIZE;
  ValueList temp_list;  // count is temp_count; slot 0 never used
  ValueList live_list;  // owners of pool text by pool_slot; slot 0 never used
  uint8_t* pool = nullptr;
  uint32_t pool_size = 0;
  uint32_t fill_point = 0;
};

StringStorage storage;

void ensure_storage() {
  if (storage.ready) return;
  storage.ready = true;
  grow_list(storage.free_stack, LIST_INITIAL_CAPACITY, ERROR_FREE_STACK);
  grow_list(storage.temp_list, LIST_INITIAL_CAPACITY, ERROR_TEMP_LIST);
  grow_list(storage.live_list, LIST_INITIAL_CAPACITY, ERROR_POOL_LIST);
  grow_list(storage.blocks, 64, ERROR_RECORD_BLOCK);
  storage.temp_list.slots[0] = nullptr;
  storage.temp_list.count = 1;
  storage.live_list.slots[0] = nullptr;
  storage.live_list.count = 1;
  storage.pool = static_cast<uint8_t*>(std::malloc(POOL_INITIAL_SIZE));
  if (storage.pool == nullptr) end_at_once(ERROR_POOL);
  storage.pool_size = POOL_INITIAL_SIZE;
  storage.fill_point = 0;
}

uint32_t offset_of(const StringValue* value) { return uint32_t(value->bytes - storage.pool); }
uint32_t end_of(const StringValue* value) { return offset_of(value) + uint32_t(value->length); }
bool owns_pool_text(const StringValue* value) { return value->pool_slot != 0; }
bool is_pool_temporary(const StringValue* value) { return value->is_temporary && owns_pool_text(value); }

// ---- Records ------------------------------------------------------------------

StringValue* take_record() {
  ensure_storage();
  StringValue* record;
  if (storage.free_stack.count > 0) {
    record = storage.free_stack.slots[--storage.free_stack.count];
  } else {
    if (storage.block_used == RECORD_BLOCK_SIZE) {
      auto* block = new (std::nothrow) StringValue[RECORD_BLOCK_SIZE];
      if (block == nullptr) end_at_once(ERROR_RECORD_BLOCK);
      if (storage.blocks.count == storage.blocks.capacity)
        grow_list(storage.blocks, storage.blocks.capacity * 2, ERROR_RECORD_BLOCK);
      storage.blocks.slots[storage.blocks.count++] = block;
      storage.block_used = 0;
    }
    record = &storage.blocks.slots[storage.blocks.count - 1][storage.block_used++];
  }
  *record = StringValue{};
  return record;
}

void recycle_record(StringValue* record) {
  ValueList& stack = storage.free_stack;
  if (stack.count == stack.capacity) grow_list(stack, stack.capacity * 2, ERROR_FREE_STACK);
  stack.slots[stack.count++] = record;
}

// ---- Temporary list -------------------------------------------------------------

void drop_empty_top_temp_slots() {
  ValueList& list = storage.temp_list;
  while (list.count > 1 && list.slots[list.count - 1] == nullptr) --list.count;
}

void unlist_temporary(StringValue* value) {
  if (value->temp_slot != 0) {
    storage.temp_list.slots[value->temp_slot] = nullptr;
    drop_empty_top_temp_slots();
  }
  value->temp_slot = 0;
  value->is_temporary = 0;
}

// ---- Pool -----------------------------------------------------------------------

// Last live owner, after dropping empty slots at the top of the live list.
StringValue* last_live_text() {
  ValueList& list = storage.live_list;
  while (list.count > 1 && list.slots[list.count - 1] == nullptr) --list.count;
  return list.count > 1 ? list.slots[list.count - 1] : nullptr;
}

// Empties a slot of the live list; the newest text's space comes back at once.
void empty_live_slot(uint32_t slot) {
  ValueList& list = storage.live_list;
  bool was_last = slot == list.count - 1;
  list.slots[slot] = nullptr;
  if (!was_last) return;
  if (StringValue* last = last_live_text())
    storage.fill_point = std::min<uint32_t>(end_of(last) + POOL_SLACK, storage.pool_size);
  else storage.fill_point = 0;
}

void give_up_pool_text(StringValue* value) {
  if (!owns_pool_text(value)) return;
  uint32_t slot = value->pool_slot;
  value->pool_slot = 0;
  empty_live_slot(slot);
}

void compact_pool() {
  uint32_t previous_end = 0;
  ValueList& list = storage.live_list;
  for (uint32_t slot = 1; slot < list.count; ++slot) {
    StringValue* value = list.slots[slot];
    if (value == nullptr) continue;
    uint32_t offset = offset_of(value);
    if (offset - previous_end > POOL_SLACK) {
      std::memmove(storage.pool + previous_end, value->bytes, size_t(value->length));
      value->bytes = storage.pool + previous_end;
    }
    previous_end = end_of(value);
  }
  storage.fill_point = previous_end;
}

void grow_pool(uint64_t new_size) {
  if (new_size > std::numeric_limits<uint32_t>::max()) end_at_once(ERROR_POOL);
  auto* grown = static_cast<uint8_t*>(std::malloc(size_t(new_size)));
  if (grown == nullptr) end_at_once(ERROR_POOL);
  std::memcpy(grown, storage.pool, storage.fill_point);
  ValueList& list = storage.live_list;
  for (uint32_t slot = 1; slot < list.count; ++slot)
    if (StringValue* value = list.slots[slot]) value->bytes = grown + offset_of(value);
  std::free(storage.pool);
  storage.pool = grown;
  storage.pool_size = uint32_t(new_size);
}

// Makes sure n bytes fit at fill_point.
void make_pool_room(uint64_t n) {
  if (storage.fill_point + n <= storage.pool_size) return;
  compact_pool();
  if (n + 2 * uint64_t(storage.fill_point) + POOL_SLACK >= storage.pool_size)
    grow_pool(n + 2 * uint64_t(storage.pool_size));
}

// Enters a value on the live list. A full list first drops its empty slots.
void list_pool_text(StringValue* value) {
  ValueList& list = storage.live_list;
  if (list.count == list.capacity) {
    uint32_t kept = 1;
    for (uint32_t slot = 1; slot < list.count; ++slot) {
      if (StringValue* live = list.slots[slot]) {
        live->pool_slot = kept;
        list.slots[kept++] = live;
      }
    }
    list.count = kept;
    if (list.count >= list.capacity / 2) grow_list(list, list.capacity * 2, ERROR_POOL_LIST);
  }
  value->pool_slot = list.count;
  list.slots[list.count++] = value;
}

// Places `length` bytes (and `reserve` bytes in all) of new text for `value`
// at fill_point.
void place_text(StringValue* value, uint32_t length, uint64_t reserve) {
  make_pool_room(reserve);
  value->bytes = storage.pool + storage.fill_point;
  value->length = int32_t(length);
  value->is_borrowed = 0;
  storage.fill_point += uint32_t(reserve);
  list_pool_text(value);
}

// ---- Helpers of the operations -----------------------------------------------------

void release_if_temporary(StringValue* value) {
  if (value->is_temporary) release_string(value);
}

StringValue* empty_text() { return string_literal(std::string_view{}); }

// A new temporary holding a copy of `length` bytes from `source`, which may
// be pool text: it is read after the pool has made room.
StringValue* copy_to_temporary(StringValue* source, int32_t start, int32_t length) {
  StringValue* result = new_string(uint32_t(length), true);
  if (length > 0) std::memcpy(result->bytes, source->bytes + start, size_t(length));
  return result;
}

int32_t leading_spaces(const StringValue* value) {
  int32_t count = 0;
  while (count < value->length && value->bytes[count] == 32) ++count;
  return count;
}

int32_t trailing_spaces(const StringValue* value) {
  int32_t count = 0;
  while (count < value->length && value->bytes[value->length - 1 - count] == 32) ++count;
  return count;
}

bool same_bytes(const StringValue* a, const StringValue* b) {
  return a->length == b->length && (a->length == 0 || std::memcmp(a->bytes, b->bytes, size_t(a->length)) == 0);
}

}  // namespace

// ---- Storage operations -------------------------------------------------------------

StringValue* new_string(uint32_t length, bool temporary) {
  // A length the record cannot count is an exhausted pool, not a text.
  if (length > uint32_t(std::numeric_limits<int32_t>::max()) - POOL_SLACK) end_at_once(ERROR_POOL);
  StringValue* value = take_record();
  place_text(value, length, uint64_t(length) + POOL_SLACK);
  if (temporary) mark_temporary(value);
  return value;
}

StringValue* string_literal(const uint8_t* bytes, int32_t length) {
  StringValue* value = take_record();
  value->bytes = const_cast<uint8_t*>(bytes);
  value->length = std::max(length, 0);
  value->is_borrowed = 1;
  return mark_temporary(value);
}

StringValue* string_literal(std::string_view text) {
  return string_literal(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

StringValue* mark_temporary(StringValue* value) {
  if (value->temp_slot != 0) return value;
  ensure_storage();
  ValueList& list = storage.temp_list;
  if (list.count == list.capacity) grow_list(list, list.capacity * 2, ERROR_TEMP_LIST);
  value->temp_slot = list.count;
  value->is_temporary = 1;
  list.slots[list.count++] = value;
  return value;
}

void release_string(StringValue* value) {
  unlist_temporary(value);
  give_up_pool_text(value);
  recycle_record(value);
}

void release_temporaries(uint32_t mark) {
  ensure_storage();
  ValueList& list = storage.temp_list;
  mark = std::max<uint32_t>(mark, 1);
  while (list.count > mark) {
    StringValue* value = list.slots[--list.count];
    if (value == nullptr) continue;
    value->temp_slot = 0;
    value->is_temporary = 0;
    release_string(value);
  }
}

uint32_t temporaries_mark() {
  ensure_storage();
  return storage.temp_list.count;
}

StringValue* assign_string(StringValue* destination, StringValue* source) {
  if (destination == source || error_pending()) return destination;

  if (is_pool_temporary(source)) {
    // Adopt the temporary's storage instead of copying it.
    uint32_t old_slot = destination->pool_slot;
    destination->bytes = source->bytes;
    destination->length = source->length;
    destination->pool_slot = source->pool_slot;
    destination->is_borrowed = 0;
    storage.live_list.slots[destination->pool_slot] = destination;
    source->pool_slot = 0;
    if (old_slot != 0) empty_live_slot(old_slot);
    release_string(source);
    return destination;
  }

  uint32_t length = uint32_t(source->length);
  if (owns_pool_text(destination) && source->length <= destination->length) {
    if (length > 0) std::memmove(destination->bytes, source->bytes, length);
    destination->length = source->length;
  } else {
    bool keeps_place = false;
    if (owns_pool_text(destination)) {
      uint64_t new_end = uint64_t(offset_of(destination)) + length;
      ValueList& list = storage.live_list;
      StringValue* next = nullptr;
      for (uint32_t slot = destination->pool_slot + 1; slot < list.count && next == nullptr; ++slot) {
        StringValue* candidate = list.slots[slot];
        if (candidate != nullptr && !(candidate == source && source->is_temporary)) next = candidate;
      }
      if (next == nullptr) {
        keeps_place = new_end <= storage.pool_size;
        if (keeps_place && new_end > storage.fill_point) storage.fill_point = uint32_t(new_end);
      } else {
        keeps_place = offset_of(next) >= new_end;
      }
    }
    if (!keeps_place) {
      give_up_pool_text(destination);
      place_text(destination, length, length);
    }
    if (length > 0) std::memmove(destination->bytes, source->bytes, length);
    destination->length = int32_t(length);
  }
  release_if_temporary(source);
  return destination;
}

// ---- Text operations ---------------------------------------------------------------

StringValue* concat_strings(StringValue* left, StringValue* right) {
  if (error_pending()) return empty_text();
  if (right->length == 0) return left;
  if (left->length == 0) return right;
  uint64_t length = uint64_t(left->length) + uint64_t(right->length);
  StringValue* result = new_string(uint32_t(std::min<uint64_t>(length, std::numeric_limits<uint32_t>::max())), true);
  std::memcpy(result->bytes, left->bytes, size_t(left->length));
  std::memcpy(result->bytes + left->length, right->bytes, size_t(right->length));
  release_if_temporary(left);
  if (right != left) release_if_temporary(right);
  return result;
}

StringValue* to_upper(StringValue* value) {
  if (error_pending()) return empty_text();
  if (value->length == 0) return value;
  StringValue* result = is_pool_temporary(value) ? value : copy_to_temporary(value, 0, value->length);
  for (int32_t i = 0; i < result->length; ++i)
    if (result->bytes[i] >= 97 && result->bytes[i] <= 122) result->bytes[i] &= 0xDF;
  if (result != value) release_if_temporary(value);
  return result;
}

StringValue* char_to_string(int32_t code) {
  if (error_pending()) return empty_text();
  if (code < 0 || code > 255) {
    raise_error(5);
    return empty_text();
  }
  StringValue* result = new_string(1, true);
  result->bytes[0] = uint8_t(code);
  return result;
}

StringValue* left_part(StringValue* value, int32_t count) {
  if (error_pending()) return empty_text();
  count = std::clamp(count, 0, value->length);
  if (count == value->length) return value;
  if (is_pool_temporary(value)) {
    value->length = count;
    return value;
  }
  StringValue* result = copy_to_temporary(value, 0, count);
  release_if_temporary(value);
  return result;
}

StringValue* spaces(int32_t count) {
  if (error_pending()) return empty_text();
  count = std::max(count, 0);
  StringValue* result = new_string(uint32_t(count), true);
  std::memset(result->bytes, 32, size_t(count));
  return result;
}

namespace {

// The value without `front` bytes before and `back` bytes after: cut in
// place when it is a temporary of the pool, else copied into a new one.
StringValue* cut_ends(StringValue* value, int32_t front, int32_t back) {
  if (front == 0 && back == 0) return value;
  const int32_t kept = value->length - front - back;
  if (is_pool_temporary(value)) {
    if (front != 0) std::memmove(value->bytes, value->bytes + front, size_t(kept));
    value->length = kept;
    return value;
  }
  StringValue* result = copy_to_temporary(value, front, kept);
  release_if_temporary(value);
  return result;
}

}  // namespace

StringValue* trim_left(StringValue* value) {
  if (error_pending()) return empty_text();
  return cut_ends(value, leading_spaces(value), 0);
}

StringValue* trim_right(StringValue* value) {
  if (error_pending()) return empty_text();
  return cut_ends(value, 0, trailing_spaces(value));
}

int32_t strings_equal(StringValue* a, StringValue* b) {
  if (error_pending()) return 0;
  return same_bytes(a, b) ? -1 : 0;
}

int32_t strings_differ(StringValue* a, StringValue* b) {
  if (error_pending()) return 0;
  return same_bytes(a, b) ? 0 : -1;
}

int32_t find_substring(int32_t start, StringValue* haystack, StringValue* needle, bool start_given) {
  if (error_pending()) return 0;
  if (!start_given) start = 1;
  if (haystack->length == 0) return 0;
  if (start <= 0) {
    if (needle->length == 0) return 0;
    start = 1;
  }
  if (start > haystack->length) return 0;
  if (needle->length == 0) return start;
  if (int64_t(start) + needle->length - 1 > haystack->length) return 0;
  for (int32_t p = start; p + needle->length - 1 <= haystack->length; ++p)
    if (std::memcmp(haystack->bytes + p - 1, needle->bytes, size_t(needle->length)) == 0) return p;
  return 0;
}

std::string to_std_string(const StringValue* value) {
  if (value->length == 0) return {};
  return std::string(reinterpret_cast<const char*>(value->bytes), size_t(value->length));
}

StringPoolInfo string_pool_info() {
  ensure_storage();
  uint32_t live = 0;
  for (uint32_t slot = 1; slot < storage.live_list.count; ++slot)
    if (storage.live_list.slots[slot] != nullptr) ++live;
  return {storage.pool_size, storage.fill_point, storage.live_list.count - 1, live};
}

std::string string_pool_fault() {
  ensure_storage();
  auto fault = [](const char* rule, uint32_t slot) {
    return std::string(rule) + " (slot " + std::to_string(slot) + ")";
  };
  if (storage.fill_point > storage.pool_size) return fault("fill point past the pool", 0);
  const ValueList& live = storage.live_list;
  if (live.count < 1 || live.count > live.capacity || live.slots[0] != nullptr) return fault("live list shape", 0);
  uint64_t previous_end = 0;
  for (uint32_t slot = 1; slot < live.count; ++slot) {
    const StringValue* value = live.slots[slot];
    if (value == nullptr) continue;
    if (value->pool_slot != slot) return fault("live value names another slot", slot);
    if (value->is_borrowed || value->length < 0) return fault("live value is borrowed or negative", slot);
    if (value->bytes < storage.pool || value->bytes > storage.pool + storage.pool_size)
      return fault("live text outside the pool", slot);
    const uint64_t offset = offset_of(value);
    if (offset < previous_end) return fault("live texts overlap or are out of order", slot);
    previous_end = offset + uint64_t(value->length);
    if (previous_end > storage.pool_size) return fault("live text runs past the pool", slot);
  }
  if (previous_end > storage.fill_point) return fault("fill point inside a live text", 0);
  const ValueList& temps = storage.temp_list;
  if (temps.count < 1 || temps.count > temps.capacity || temps.slots[0] != nullptr)
    return fault("temporary list shape", 0);
  for (uint32_t slot = 1; slot < temps.count; ++slot) {
    const StringValue* value = temps.slots[slot];
    if (value == nullptr) continue;
    if (value->temp_slot != slot || !value->is_temporary) return fault("temporary names another slot", slot);
  }
  const ValueList& free_stack = storage.free_stack;
  for (uint32_t slot = 0; slot < free_stack.count; ++slot) {
    const StringValue* value = free_stack.slots[slot];
    if (value->temp_slot != 0 || value->pool_slot != 0) return fault("recycled record still listed", slot);
  }
  // A record recycled twice would later be handed out twice. The copy keeps
  // its room between calls: the fuzz targets check the pool after every step.
  thread_local std::vector<const StringValue*> recycled;
  recycled.assign(free_stack.slots, free_stack.slots + free_stack.count);
  std::sort(recycled.begin(), recycled.end());
  if (std::adjacent_find(recycled.begin(), recycled.end()) != recycled.end()) return fault("record recycled twice", 0);
  return {};
}
