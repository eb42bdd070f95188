// String lists packed into one character buffer.
#include "base/dstrings/d_strings.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"

namespace {

// Returned by get_d_strings for an index past the offsets, so its callers get an empty text there
// and not a null pointer.
const char empty_text[1] = {0};

int32_t offset_at(const d_strings* l, uint32_t index) { return get_int_array(l->offsets, index); }

// Both counts must move together: the d_string's own length has to cover all the packed texts, not
// just those up to the first NUL, because clear_d_strings lets reset_d_string judge the buffer by
// it.
void set_used(d_strings* l, uint32_t used) {
  l->bytes_used = used;
  l->chars->len = used;
}

// Makes room for n more bytes of text (and its NUL) in the characters: when
// bytes used + n + 10 exceeds the capacity, reserves 2 x (bytes used + n) + 20.
// *alias, when it points into the old buffer, follows it. False when no memory.
bool room_for(d_strings* l, uint64_t n, const char** alias) {
  uint64_t need = (uint64_t)l->bytes_used + n + 10;
  if (need <= l->chars->capacity) return true;
  if (l->owner == -1) return false;  // the characters belong to a mapped image
  // With 95 bytes used, n of 20 and a capacity of 100, the need is 125 and the target is 2 x 115 +
  // 20 = 250. Doubling keeps a run of appends from reserving each time.
  uint64_t target = 2 * ((uint64_t)l->bytes_used + n) + 20;
  if (target > UINT32_MAX) return false;  // bytes used is a 32-bit count
  char* old = l->chars->buf;
  uint64_t old_cap = l->chars->capacity;
  uint64_t at = 0;
  bool inside = alias && *alias >= old && *alias < old + old_cap;
  // The position is kept as a distance from the start, since the old address may be invalid once
  // the buffer has been reserved anew.
  if (inside) at = (uint64_t)(*alias - old);
  if (!reserve_d_string(l->chars, target)) return false;
  if (inside) *alias = l->chars->buf + at;
  return true;
}

// Appends text (n bytes, then its NUL) to the characters; its offset, or 0 for an empty
// text; -1 when no memory.
int64_t append_chars(d_strings* l, const char* text, uint32_t n) {
  if (n == 0) return 0;
  // Passing the address of text lets a caller append a text that already lies in this list, even
  // if the buffer moves.
  if (!room_for(l, n, &text)) return -1;
  uint32_t at = l->bytes_used;
  memmove(l->chars->buf + at, text, n);
  // The NUL is written separately because text need not end after n bytes. Appending "cat" to an
  // empty list puts it at offset 1, its NUL at 4, and leaves 5 bytes used.
  l->chars->buf[at + n] = 0;
  set_used(l, at + n + 1);
  return at;
}

// Makes sure offsets has an entry at index; false when no memory.
bool offsets_hold(d_strings* l, uint64_t index) {
  if (index < l->offsets->size) return true;
  if (index >= UINT32_MAX) return false;
  // Storing a 0 at the index is what grows the array, and 0 is also the offset of an empty text.
  return set_int_array(l->offsets, (uint32_t)index, 0) != nullptr;
}

// Builds a record around offsets and characters (a reader's or the constructor's).
d_strings* new_record(int_array* offsets, d_string* chars) {
  d_string* scratch = new_d_string(100);
  d_strings* l = (d_strings*)alloc_mem(sizeof(d_strings));
  // The record takes over offsets and chars even when it fails, so callers may pass in the results
  // of allocations without testing them and must not free them afterwards.
  if (!l || !offsets || !chars || !scratch) {
    free_mem(l);
    free_array(offsets);
    free_d_string(chars);
    free_d_string(scratch);
    return nullptr;
  }
  l->refcount = 0;
  l->owner = 0;
  l->count = 0;
  l->max_index = 0;
  l->offsets = offsets;
  l->chars = chars;
  l->scratch = scratch;
  // Byte 0 is a NUL that counts as used from the start. Offset 0 therefore means an empty text,
  // and real texts begin at offset 1.
  set_used(l, 1);
  chars->buf[0] = 0;
  return l;
}

// Callers pass the offset as unsigned, so a negative one turns into a huge value and is refused.
// Once this holds, strnlen limited to bytes used minus the offset stays inside the used part.
bool text_of_entry_fits(const d_strings* l, uint32_t off) {
  return off < l->bytes_used && off < l->chars->capacity;
}

// The checks every stored or mapped list must pass before it is used.
bool list_is_sound(const d_strings* l) {
  if (l->bytes_used < 1 || l->bytes_used > l->chars->capacity) return false;
  if (l->max_index > l->count && !(l->count == 0 && l->max_index == 0)) return false;
  if (l->offsets->size < l->count) return false;
  // The first NUL makes offset 0 read as empty; the last one stops every text before the used
  // bytes run out.
  if (l->chars->buf[0] != 0 || l->chars->buf[l->bytes_used - 1] != 0) return false;
  // max_index may equal count, so the slot just after the counted entries can need checking too.
  // With count 3, max_index 3 and 13 offsets, four slots are checked.
  uint32_t upto = l->max_index + 1 < l->offsets->size ? l->max_index + 1 : l->offsets->size;
  if (l->count > upto) upto = l->count;
  for (uint32_t i = 0; i < upto; i++)
    if ((uint32_t)l->offsets->items[i] >= l->bytes_used) return false;
  return true;
}

// Reads into temporary buffers, checks them through a view, and only then copies them into the
// list. A list passed in is emptied first, so it loses its old entries even when the read fails.
d_strings* read_form(d_strings* l, FILE* f) {
  if (l) clear_d_strings(l);
  uint32_t count, max_index, used;
  int32_t* offsets = nullptr;
  char* chars = nullptr;
  // The order matters: each number is read before it is tested, and the size is compared with what
  // the stream may hold before anything is allocated. For count 3 and 12 used bytes that is 4 x 4
  // + 12 = 28 bytes. The upper limits keep count + 10 and used + 10 within 32 bits.
  bool ok = read_uint32_checked_stream(f, &count) && read_uint32_checked_stream(f, &max_index) &&
            read_uint32_checked_stream(f, &used) && count < UINT32_MAX - 10 && used >= 1 &&
            used < UINT32_MAX - 10 && stream_may_hold(f, 4 * ((uint64_t)count + 1) + used);
  if (ok) offsets = (int32_t*)read_alloc_stream(f, 4 * ((uint64_t)count + 1), 4 * ((uint64_t)count + 10));
  if (offsets) chars = (char*)read_alloc_stream(f, used, (uint64_t)used + 10);
  ok = ok && offsets && chars;
  if (ok) {
    // The last stored offset lands after the entries; it means nothing.
    offsets[count] = 0;
    // These three records live on the stack and only borrow the buffers, which are freed
    // separately below.
    d_string chars_view{1, chars, used, (uint64_t)used + 10, nullptr};
    int_array offsets_view{1, offsets, count + 10, nullptr};
    d_strings view{0, 0, count, used, max_index, &offsets_view, &chars_view, nullptr};
    ok = list_is_sound(&view);
  }
  if (ok) {
    if (!l) l = new_sized_d_strings(count + 10, used + 9);
    ok = l && reserve_exact_int_array(l->offsets, count + 10) && reserve_d_string(l->chars, (uint64_t)used + 10);
    if (ok) {
      memcpy(l->offsets->items, offsets, 4 * ((uint64_t)count + 1));
      memcpy(l->chars->buf, chars, used);
      l->count = count;
      l->max_index = max_index;
      set_used(l, used);
    }
    free_mem(offsets);
    free_mem(chars);
    return ok ? l : nullptr;
  }
  free_mem(offsets);
  free_mem(chars);
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

}  // namespace

d_strings* new_sized_d_strings(uint32_t n_offsets, uint32_t n_bytes) {
  // Neither allocation is tested here, because new_record checks both and frees whatever was made
  // if one is missing.
  return new_record(new_int_array(n_offsets), new_d_string(n_bytes));
}

d_strings* new_d_strings(uint32_t n) { return new_sized_d_strings(n, n); }

void free_d_strings(d_strings* l, int32_t owner) {
  // A caller with a different owner id changes nothing, not even the reference count. A list
  // copied from an image has to be released with -1.
  if (!l || owner != l->owner) return;
  if (l->refcount > 1) {
    l->refcount--;
    return;
  }
  if (l->owner == -1) {
    // Rebuilt over an image: only the records the rebuild took from the heap are ours.
    if (!l->offsets->region) {
      free_mem(l->offsets);
      free_mem(l->chars);
      free_mem(l->scratch);
      free_mem(l);
    }
    return;
  }
  free_d_string(l->chars);
  free_array(l->offsets);
  free_d_string(l->scratch);
  free_mem(l);
}

void clear_d_strings(d_strings* l) {
  l->count = 0;
  l->max_index = 0;
  if (l->owner == -1) {  // a mapped image's bytes are never written or freed
    set_used(l, 1);
    return;
  }
  reset_d_string(l->chars);  // the length is the bytes used: a long list gives back its buffer
  set_used(l, 1);
  if (l->offsets->size) memset(l->offsets->items, 0, (uint64_t)l->offsets->size * 4);
}

uint32_t append_n_d_strings(d_strings* l, const char* text, uint32_t n) {
  // The offset slot is secured before any characters are added, so running out of memory leaves
  // the counts and the existing texts as they were.
  if (!offsets_hold(l, l->count)) return QB_ABSENT;
  int64_t at = append_chars(l, text, n);
  if (at < 0) return QB_ABSENT;
  l->offsets->items[l->count] = (int32_t)at;
  // The first entry of an empty list leaves max_index at 0, so 0 is returned for it, 1 for the
  // second and so on.
  if (l->count > l->max_index) l->max_index = l->count;
  l->count++;
  return l->max_index;
}

uint32_t append_d_strings(d_strings* l, const char* text) {
  return append_n_d_strings(l, text, (uint32_t)strlen(text));
}

int32_t set_d_strings(d_strings* l, uint32_t index, const char* text) {
  uint32_t n = (uint32_t)strlen(text);
  if (!offsets_hold(l, index)) return 0;
  // An empty text takes no characters: the entry just points at byte 0. The bytes of its old text
  // stay unused until a repack.
  if (n == 0) {
    l->offsets->items[index] = 0;
    if (index >= l->count) {
      l->max_index = index;
      l->count = index + 1;
    }
    return 1;
  }
  uint32_t off = (uint32_t)offset_at(l, index);
  // The old text must be at least as long as the new one. Writing "pea" over "carrot" gives "pea",
  // a NUL, then the unused "ot". A longer text is appended instead, and the old bytes become a
  // gap.
  if (index <= l->max_index && off != 0 && text_of_entry_fits(l, off) &&
      strnlen(l->chars->buf + off, l->bytes_used - off) >= n) {
    // Rewritten in place: the old text's tail stays behind the new NUL.
    memmove(l->chars->buf + off, text, (uint64_t)n + 1);
  } else {
    int64_t at = append_chars(l, text, n);
    if (at < 0) return 0;
    l->offsets->items[index] = (int32_t)at;
    if (index > l->max_index) l->max_index = index;
  }
  // Setting an index beyond the end extends the list: index 5 in a list of two entries makes the
  // count 6.
  if (index >= l->count) l->count = index + 1;
  return 1;
}

namespace {
// Repacks into a new buffer of the same capacity; false (nothing changed) when no memory.
bool repack(d_strings* l) {
  if (l->owner == -1) return false;  // the characters belong to a mapped image
  d_string* c = l->chars;
  uint64_t cap = c->capacity;
  // The buffer has to come from where the old one did. A region takes only 32-bit sizes, so a
  // larger capacity is refused there.
  char* nb = (char*)(c->region ? (cap <= UINT32_MAX ? plmr_alloc(c->region, (uint32_t)cap) : nullptr)
                               : alloc_mem(cap));
  if (!nb) return false;
  // Only the characters of each text are copied below, so this zeroing supplies byte 0 and the NUL
  // after every text.
  memset(nb, 0, cap);
  uint32_t next = 1;
  for (uint64_t i = 0; i <= l->max_index && i < l->offsets->size; i++) {
    uint32_t off = (uint32_t)l->offsets->items[i];
    // Offset 0, an offset outside the used bytes and an empty text all give length 0, and the
    // entry is then pointed at byte 0.
    uint32_t len = off && text_of_entry_fits(l, off) ? (uint32_t)strnlen(c->buf + off, l->bytes_used - off) : 0;
    if (!len) {
      l->offsets->items[i] = 0;
      continue;
    }
    memcpy(nb + next, c->buf + off, len);
    l->offsets->items[i] = (int32_t)next;
    // Texts end up in index order without gaps: "ab" and "cde" get offsets 1 and 4, and 8 bytes
    // are used.
    next += len + 1;
  }
  // A buffer from a region is not freed singly; it stays with the region.
  if (!c->region) free_mem(c->buf);
  c->buf = nb;
  set_used(l, next);
  return true;
}

// Bytes the characters would use once repacked without entry skip.
uint64_t packed_size(const d_strings* l, uint32_t skip) {
  // Starts at 1 for the leading NUL. The loop has to count the same entries that repack copies, or
  // the room worked out from it would be wrong.
  uint64_t used = 1;
  for (uint64_t i = 0; i <= l->max_index && i < l->offsets->size; i++) {
    uint32_t off = (uint32_t)l->offsets->items[i];
    if (i == skip || !off || !text_of_entry_fits(l, off)) continue;
    uint64_t len = strnlen(l->chars->buf + off, l->bytes_used - off);
    if (len) used += len + 1;
  }
  return used;
}
}  // namespace

void repack_d_strings(d_strings* l) { repack(l); }

int32_t set_compact_d_strings(d_strings* l, uint32_t index, const char* text) {
  uint64_t n = strlen(text);
  uint32_t off = (uint32_t)offset_at(l, index);
  bool in_place = n == 0 || (index <= l->max_index && off && text_of_entry_fits(l, off) &&
                             strnlen(l->chars->buf + off, l->bytes_used - off) >= n);
  // Repacking is saved for when it is needed: a text that can be rewritten in place, or that fits
  // behind the used bytes, goes the ordinary way.
  if (in_place || (uint64_t)l->bytes_used + n + 10 <= l->chars->capacity) return set_d_strings(l, index, text);
  // The text may live in the characters that repacking moves: keep a copy. Every
  // allocation is made before the list changes, so a failure leaves it as it was.
  if (!offsets_hold(l, index)) return 0;
  // Room is measured as it will be after repacking without this entry's old text. With 60 packed
  // bytes, n of 45 and a capacity of 110, 115 is too much, so 230 are reserved.
  uint64_t packed = packed_size(l, index);
  if (packed + n + 10 > l->chars->capacity) {
    uint64_t target = 2 * (packed + n) + 20;
    if (target > UINT32_MAX || !reserve_d_string(l->chars, target)) return 0;
  }
  set_d_string(l->scratch, text);
  // The length shows whether the copy into scratch succeeded.
  if (l->scratch->len != n) return 0;
  // Clearing the offset makes repack drop the old text, as packed_size assumed. The saved offset
  // puts the entry back if repack fails.
  int32_t old = l->offsets->items[index];
  l->offsets->items[index] = 0;
  if (!repack(l)) {
    l->offsets->items[index] = old;
    return 0;
  }
  // The used bytes now equal the packed size, so this call appends without having to reserve.
  return set_d_strings(l, index, l->scratch->buf);
}

const char* get_d_strings(d_string* out, const d_strings* l, uint32_t index) {
  // The result points into the list's own characters, so a call that moves or repacks them can
  // invalidate it. Copy the text through out to keep it longer.
  const char* text = index < l->offsets->size ? l->chars->buf + l->offsets->items[index] : empty_text;
  if (out) {
    if (index > l->max_index)
      out->buf[0] = 0;
    else
      set_d_string(out, text);
  }
  return text;
}

void swap_d_strings(d_strings* l, uint32_t i, uint32_t j) {
  // Only offsets are exchanged, so no characters move. An index above max_index makes the call do
  // nothing.
  if (i > l->max_index || j > l->max_index || !offsets_hold(l, i) || !offsets_hold(l, j)) return;
  int32_t t = l->offsets->items[i];
  l->offsets->items[i] = l->offsets->items[j];
  l->offsets->items[j] = t;
}

void remove_d_strings(d_strings* l, uint32_t index) {
  if (index > l->max_index) return;
  uint32_t off = (uint32_t)offset_at(l, index);
  if (off && text_of_entry_fits(l, off)) {
    uint32_t len = (uint32_t)strnlen(l->chars->buf + off, l->bytes_used - off);
    // If the text is the last one, its bytes are given back: with "ab" at 1, "cde" at 4 and 8
    // bytes used, removing "cde" leaves 4. Any other text is only cut to nothing and leaves a gap
    // until a repack.
    if ((uint64_t)off + len + 1 == l->bytes_used)
      set_used(l, off);
    else
      l->chars->buf[off] = 0;
  }
  // Later entries move down by one, so indexes held by callers for them are no longer right.
  if (index < l->offsets->size) shift_int_array(l->offsets, index + 1, -1);
  if (l->count) l->count--;
  if (l->max_index) l->max_index--;
}

void remove_compact_d_strings(d_strings* l, uint32_t index) {
  remove_d_strings(l, index);
  // The result of the repack is not passed on: without memory for it the entry is still gone, and
  // only the gaps remain.
  repack_d_strings(l);
}

int32_t concat_d_strings(d_strings* dest, const d_strings* src) {
  uint32_t src_count = src->count, src_used = src->bytes_used;
  uint64_t new_count = (uint64_t)dest->count + src_count;
  if (new_count >= UINT32_MAX - 10) return 0;
  // The test of src_count keeps new_count - 1 from wrapping when both lists are empty. Offsets and
  // characters are both secured before the first write, so a refusal leaves the destination's
  // texts unchanged.
  if (src_count && !offsets_hold(dest, new_count - 1)) return 0;
  if (!room_for(dest, src_used, nullptr)) return 0;
  // The source's byte 0 lands on the destination's last NUL.
  memmove(dest->chars->buf + dest->bytes_used - 1, src->chars->buf, src_used);
  // Offsets shift by the destination's used bytes less the shared NUL. With 8 used, a source text
  // at 1 moves to 8, and a source of 5 bytes brings the total to 12. Empty source entries land on
  // that shared NUL at 7 and still read as empty.
  for (uint32_t k = 0; k < src_count; k++)
    dest->offsets->items[dest->count + k] = (int32_t)(dest->bytes_used + (uint32_t)get_int_array(src->offsets, k) - 1);
  dest->count = (uint32_t)new_count;
  if (dest->max_index < dest->count) dest->max_index += src_count;
  set_used(dest, dest->bytes_used + src_used - 1);
  return 1;
}

void write_d_strings(FILE* f, const d_strings* l) {
  write_uint32_stream(f, l->count);
  write_uint32_stream(f, l->max_index);
  write_uint32_stream(f, l->bytes_used);
  uint32_t stored = l->count < l->offsets->size ? l->count : l->offsets->size;
  write_uint32_block_stream(f, (const uint32_t*)l->offsets->items, stored);
  // If the array is shorter than count, zeros fill in, so the reader still finds one offset per
  // entry.
  for (uint32_t i = stored; i < l->count; i++) write_uint32_stream(f, 0);
  // read_form expects count + 1 offsets, so this extra one must come before the characters.
  write_uint32_stream(f, 0);
  write_block_stream(l->chars->buf, 1, l->bytes_used, f);
}

void write_le_d_strings(const d_strings* l, FILE* f) {
  write_uint32_stream(f, l->count);
  write_uint32_stream(f, l->max_index);
  write_uint32_stream(f, l->bytes_used);
  // Must keep the same layout as write_d_strings, since read_form reads both.
  for (uint32_t i = 0; i < l->count; i++) write_uint32_stream(f, (uint32_t)offset_at(l, i));
  write_uint32_stream(f, 0);
  write_block_stream(l->chars->buf, 1, l->bytes_used, f);
}

d_strings* read_into_d_strings(d_strings* l, FILE* f) { return read_form(l, f); }

// The offsets' bytes are the same whichever way they were written.
d_strings* read_le_d_strings(FILE* f) { return read_form(nullptr, f); }

d_strings* clone_d_strings(const d_strings* l) {
  int_array* offsets = clone_int_array(l->offsets);
  d_string* chars = new_d_string(l->bytes_used);
  // A missing offsets or chars shows up as a null record, so chars is touched only after that
  // test. The clone starts with owner 0 and refcount 0 whatever the source has, so a clone of a
  // mapped list is not held back by the owner checks.
  d_strings* c = new_record(offsets, chars);
  if (!c) return nullptr;
  memcpy(chars->buf, l->chars->buf, l->bytes_used);
  c->count = l->count;
  c->max_index = l->max_index;
  set_used(c, l->bytes_used);
  if (l->scratch) set_d_string(c->scratch, l->scratch->buf);
  return c;
}

void join_d_strings(const d_strings* l, d_string* out, char separator, int32_t flag) {
  // With no entries, out keeps whatever it held before.
  if (!l || !out || !separator || !l->count) return;
  for (uint32_t i = 0; i < l->count; i++) {
    const char* text = get_d_strings(nullptr, l, i);
    if (i == 0)
      set_d_string(out, text);
    else
      append_d_string(out, text);
    if (flag || i + 1 == l->count) append_char_d_string(out, separator);
  }
  if (flag) append_char_d_string(out, 0);
}

d_strings* copy_d_strings_in_range(const void* image, image_move move, plmr* region, image_range range) {
  // A range with both ends null turns off the final list_is_sound check.
  bool checked = range.begin || range.end;
  if (!image_range_holds_items(range, (const d_strings*)image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  d_strings* l = (d_strings*)(region ? plmr_alloc(region, sizeof(d_strings)) : alloc_mem(sizeof(d_strings)));
  if (!l) return nullptr;
  // The copied record still holds the image's own pointers, so each is moved by offset_pointer
  // before its part is copied.
  memcpy(l, image, sizeof(d_strings));
  // Owner -1 keeps room_for and repack from replacing the characters and tells free_d_strings not
  // to free them.
  l->owner = -1;
  int_array* offsets = nullptr;
  d_string *chars = nullptr, *scratch = nullptr;
  bool ok = l->offsets && l->chars;
  // Each part is tried only if the one before it succeeded. Scratch may be absent from the image,
  // and that is not a failure.
  if (ok) offsets = copy_int_array_in_range(offset_pointer(l->offsets, move.magnitude, move.direction), move, region, range);
  if (offsets) chars = copy_d_string_in_range(offset_pointer(l->chars, move.magnitude, move.direction), move, region, range);
  if (chars && l->scratch)
    scratch = copy_d_string_in_range(offset_pointer(l->scratch, move.magnitude, move.direction), move, region, range);
  // A part that failed its own checks has reported already.
  bool parts = ok && offsets && chars && (scratch || !l->scratch);
  // The record's pointers are replaced only once all the parts exist, because list_is_sound reads
  // through them.
  if (parts) {
    l->offsets = offsets;
    l->chars = chars;
    l->scratch = scratch;
    ok = !checked || (chars->buf && list_is_sound(l));
  }
  if (!parts || !ok) {
    // Records taken from a region are left to it; only heap ones are freed one by one.
    if (!region) {
      free_mem(offsets);
      free_mem(chars);
      free_mem(scratch);
      free_mem(l);
    }
    if (!ok) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return l;
}

d_strings* copy_d_strings_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region) {
  return copy_d_strings_in_range(image, image_move{magnitude, direction}, region, image_range{nullptr, nullptr});
}

d_strings* take_d_strings_pool(object_pool* pool) {
  uint32_t i = take_free_index_pool(pool);
  if (i != QB_ABSENT) {
    d_strings* l = (d_strings*)get_ptr_array(pool->items, i);
    // A reused list still holds its last user's entries, so it is emptied before being handed out.
    clear_d_strings(l);
    return l;
  }
  d_strings* l = new_d_strings(100);
  // A new list must be entered in the pool, or free_d_strings_pool would not find it; if that
  // fails it is freed at once.
  if (l && !append_taken_pool(pool, l)) {
    free_d_strings(l, l->owner);
    return nullptr;
  }
  return l;
}

void free_d_strings_pool(object_pool* pool, int32_t owner) {
  if (!last_release_pool(pool, owner)) return;
  // Each list is released under its own owner id: the pool made them all.
  for (uint32_t i = 0; i < pool->count; i++) {
    d_strings* l = (d_strings*)get_ptr_array(pool->items, i);
    if (l) free_d_strings(l, l->owner);
  }
  // The pool's record goes last, because the loop above reads the lists from its items.
  free_record_pool(pool);
}
