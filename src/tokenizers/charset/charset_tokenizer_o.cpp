// The character-set record's stored form and memory images, and the
// tokenizer object over it (kind 3837483).
#include <string.h>

#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"
#include "tokenizers/charset/charset_tkize.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// One entry for each value a byte can take, so a lookup by byte needs no bounds check.
constexpr uint32_t TABLE_BYTES = 256;
// The stored form before this date has no automaton and no has_table word.
constexpr int32_t SEQUENCES_FORM_DATE = 20081020;
// The record followed directly by its table: 32 + 256 = 288 bytes.
constexpr uint64_t RECORD_IMAGE_BYTES = sizeof(charset_tkize) + TABLE_BYTES;

// An automaton read from a file is walked by letter on one band; refuse any
// object that cannot be.
bool walkable(fsobject* fso) {
  // spaceDim is tested before it is called, and the other slots are merely checked for presence,
  // so an automaton lacking one is refused at load and not in the middle of a scan.
  return fso->spaceDim && fso->spaceDim(fso) == 1 && fso->getTransX && fso->freeTransX && fso->firstTransLetX &&
         fso->arrStateX && fso->stateType;
}

// "Incorrect file type" for an image that does not hold together; null.
charset_tkize* incorrect_image() {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// Releases the half-read record and returns null, so a reader can leave with a single return
// statement at whatever point the stream fails.
charset_tkize* fail_read(charset_tkize* c) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  free_charset_tkize(c, 0);
  return nullptr;
}

// The UTF-8 variant has no image: a rebuilt record would keep the writer's
// automaton pointer. Reports and answers false for it.
bool imageable(const charset_tkize* c) {
  if (!c->sequences) return true;
  REPORT_ERROR(ERR_ERROR, "A character-set tokenizer with byte sequences has no memory image");
  return false;
}

}  // namespace

void write_charset_tkize(FILE* stream, charset_tkize* c) {
  // The older layout has no room for has_table or an automaton, so it stops after the table.
  if (wants_layout_before(SEQUENCES_FORM_DATE)) {
    write_header_stream(stream, CHARSET_TKIZE_KIND, 1);
    write_block_stream(c->table, 1, TABLE_BYTES, stream);
    return;
  }
  write_header_stream(stream, CHARSET_TKIZE_KIND, 2);
  write_uint32_stream(stream, c->has_table);
  // Without has_table the table is left out; its marks of sequence starts can be worked out again
  // from the automaton on reading.
  if (c->has_table) write_block_stream(c->table, 1, TABLE_BYTES, stream);
  if (c->sequences && c->sequences->write) {
    write_uint32_stream(stream, FSO_CONTAINER_WORD);
    c->sequences->write(c->sequences, stream);
  } else {
    // A word is written here even without an automaton, because the version 2 reader expects one.
    // Any value other than FSO_CONTAINER_WORD tells it to stop.
    write_uint32_stream(stream, QB_ABSENT);
  }
}

charset_tkize* read_charset_tkize(FILE* stream) {
  uint32_t tag;
  uint32_t version = read_header_stream(stream, &tag);
  // Checked before the version, so data of another kind is reported as an unknown type whatever
  // its second word is.
  if (tag != CHARSET_TKIZE_KIND) {
    REPORT_ERROR(ERR_ERROR, "Unknown type");
    return nullptr;
  }
  if (version != 1 && version != 2) {
    REPORT_ERROR(ERR_ERROR, "Unknown object version.");
    return nullptr;
  }
  charset_tkize* c = new_empty_charset_tkize();
  if (!c) return nullptr;
  // Version 1 supplies nothing but the table, so has_table and sequences keep the values
  // new_empty_charset_tkize gave them.
  if (version == 1) {
    if (read_block_stream(c->table, 1, TABLE_BYTES, stream) != TABLE_BYTES) return fail_read(c);
    return c;
  }
  if (!read_uint32_checked_stream(stream, &c->has_table)) return fail_read(c);
  if (c->has_table && read_block_stream(c->table, 1, TABLE_BYTES, stream) != TABLE_BYTES) return fail_read(c);
  uint32_t word;
  if (!read_uint32_checked_stream(stream, &word)) return fail_read(c);
  if (word != FSO_CONTAINER_WORD) return c;
  fsobject* fso = read_internal_fsobject(stream);
  if (!fso) {
    // Only the record is released here and no message is added, unlike the failures that go
    // through fail_read.
    free_charset_tkize(c, 0);
    return nullptr;
  }
  if (!walkable(fso)) {
    // The automaton is not attached to c yet, so freeing c would not reach it and it has to be
    // released first.
    release_or_destroy_fso(fso);
    return fail_read(c);
  }
  // Counts this record's hold on the automaton; one whose owner is not 0 is left uncounted.
  if (fso->owner == 0) fso->refcount++;
  c->sequences = fso;
  // Must follow the assignment above, since the marks come from c->sequences. They fill in what
  // the stored form omits when has_table is 0.
  mark_sequence_starts_charset_tkize(c);
  return c;
}

// ---- images

uint64_t image_size_charset_tkize(charset_tkize* c) { return imageable(c) ? RECORD_IMAGE_BYTES : 0; }

// Places the record and then the table, with pos advancing past each: from 0 to 32 to 288. dest
// needs room for all 288 bytes.
uint64_t copy_image_charset_tkize(void* dest, charset_tkize* c) {
  if (!imageable(c)) return 0;
  uint64_t pos = 0;
  void* record = place_block((char*)dest, &pos, c, sizeof *c);
  void* table = place_block((char*)dest, &pos, c->table, TABLE_BYTES);
  // The copied record still points at the original table. The copy alone is patched, so c itself
  // is unchanged.
  store_at<void*>(record, offsetof(charset_tkize, table), table);
  return pos;
}

uint64_t write_image_file_charset_tkize(FILE* stream, charset_tkize* c) {
  if (!imageable(c)) return 0;
  // The stream position stands in for the block's address: a record written at 200 gets 200 + 32 =
  // 232 as its table pointer.
  int64_t at = ftello(stream);
  // A stream that cannot tell its position cannot hold an image, because the pointer value depends
  // on it.
  if (at < 0) return 0;
  // The pointer is replaced in a local copy, which keeps the live record usable during and after
  // the write.
  unsigned char record[sizeof *c];
  memcpy(record, c, sizeof record);
  store_at<uint64_t>(record, offsetof(charset_tkize, table), (uint64_t)at + sizeof *c);
  if (write_block_stream(record, sizeof record, 1, stream) != 1 ||
      write_block_stream(c->table, 1, TABLE_BYTES, stream) != TABLE_BYTES)
    return 0;
  return RECORD_IMAGE_BYTES;
}

charset_tkize* relocate_charset_tkize(charset_tkize* image, uint64_t delta, int32_t direction, plmr* region) {
  // The null range sets no bounds, so the image's pointers are followed as they stand.
  return relocate_in_range_charset_tkize(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

charset_tkize* relocate_in_range_charset_tkize(const charset_tkize* image, image_move move, plmr* region,
                                               image_range range) {
  // The record must lie within the range before its table field is read, hence the order of these
  // tests.
  if (!image || !image_range_holds_items(range, image, 1) || !image->table) return incorrect_image();
  uint8_t* table = (uint8_t*)offset_pointer(image->table, move.magnitude, move.direction);
  // All 256 bytes have to fit, not just the first: a range one byte short of the table's end is
  // refused.
  if (!image_range_holds(range, table, TABLE_BYTES)) return incorrect_image();
  charset_tkize* c = (charset_tkize*)(region ? plmr_alloc(region, sizeof *c) : alloc_mem(sizeof *c));
  if (!c) return nullptr;
  *c = *image;
  // Marks the record as rebuilt from an image, so the counted release leaves it alone.
  c->owner = (uint32_t)-1;
  c->table = table;
  // An automaton pointer in an image is the writer's; images never carry one.
  c->sequences = nullptr;
  return c;
}

// ---- the tokenizer object

namespace {

inline charset_tkize* record_of(tokenizer_o* t) { return (charset_tkize*)t->data; }

tkzo_state* first_token(tokenizer_o* t, tkzo_state* s, const char* text) {
  return first_token_charset_tkize(s, record_of(t), text);
}

tkzo_state* next_token(tokenizer_o* t, tkzo_state* s, const char* text) {
  return next_token_charset_tkize(s, record_of(t), text);
}

void write_slot(tokenizer_o* t, FILE* stream) {
  // The kind word precedes the record, which then writes its own header starting with the same
  // word. read_slot expects to begin at that second one.
  write_uint32_stream(stream, CHARSET_TKIZE_KIND);
  write_charset_tkize(stream, record_of(t));
}

void read_slot(tokenizer_o* t, FILE* stream) {
  // The old record goes before the new one is read, so after a failed read the tokenizer is left
  // with null data, not its former set.
  free_charset_tkize(record_of(t), 0);
  charset_tkize* c = read_charset_tkize(stream);
  if (c && c->owner == 0) c->ref_count++;
  t->data = c;
  t->kind = CHARSET_TKIZE_KIND;
}

uint32_t ready(tokenizer_o*) { return 1; }

void free_slot(tokenizer_o* t, uint32_t owner) {
  // A rebuilt image is released by free_image, or lives in its region.
  if (t->owner == (uint32_t)-1 || !last_reference_tokenizer_o(t, owner)) return;
  // Reached when the last reference is dropped. The record is released through its own count, so
  // one shared with another tokenizer survives.
  free_charset_tkize(record_of(t), owner);
  free_mem(t);
}

case_semantic* no_case_semantic(tokenizer_o*) { return nullptr; }

case_mapping* no_case_map(tokenizer_o*) { return nullptr; }

tkzo_state* same_state(tokenizer_o*, tkzo_state* s) { return s; }

uint64_t image_size(tokenizer_o* t) {
  uint64_t n = image_size_charset_tkize(record_of(t));
  // Keeps the refusal at 0; adding the tokenizer part to it would look like a valid size.
  return n ? image_size_with_kind_tokenizer_o(n) : 0;
}

uint32_t write_image(tokenizer_o* t, void* block) {
  // Tested before the tokenizer record is placed, so a refused call leaves the block untouched.
  if (!imageable(record_of(t))) return 0;
  void* kind_image = place_record_image_tokenizer_o(t, block);
  // kind_image is the place right after the tokenizer record, so the total is 176 + 288 = 464.
  return (uint32_t)(TOKENIZER_O_IMAGE_BYTES + copy_image_charset_tkize(kind_image, record_of(t)));
}

uint32_t write_image_file(tokenizer_o* t, FILE* stream) {
  // The refusal comes first, so no bytes reach the stream. A failed write of the tokenizer record
  // ends the call as well.
  if (!imageable(record_of(t)) || put_record_image_file_tokenizer_o(t, stream) < 0) return 0;
  uint64_t n = write_image_file_charset_tkize(stream, record_of(t));
  return n ? (uint32_t)(TOKENIZER_O_IMAGE_BYTES + n) : 0;
}

// Frees the two records of a heap rebuild; the table stays in the image.
void free_image(tokenizer_o* t) {
  free_mem(t->data);
  free_mem(t);
}

// Starting values for a tokenizer of this kind. data is null until a record is attached, and
// callers must test the null slots before use.
const tokenizer_o CHARSET_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = CHARSET_TKIZE_KIND,
    .pad = 0,
    .first_token = first_token,
    .next_token = next_token,
    .write = write_slot,
    .read = read_slot,
    .ready = ready,
    .free = free_slot,
    .new_state = new_plain_state_tokenizer_o,
    .free_state = free_plain_state_tokenizer_o,
    .get_case_semantic = no_case_semantic,
    .set_case_semantic = nullptr,
    .get_case_map = no_case_map,
    .set_case_class = same_state,
    .reserved = nullptr,
    .set_owner = nullptr,
    .copy_state = copy_plain_state_tokenizer_o,
    .image_size = image_size,
    .write_image = write_image,
    .write_image_file = write_image_file,
    .free_image = free_image,
};

}  // namespace

tokenizer_o* new_empty_charset_tokenizer_o(void) { return new_from_slots_tokenizer_o(&CHARSET_SLOTS, nullptr); }

tokenizer_o* new_charset_tkize_tokenizer_o(charset_tkize* c) {
  // On failure the record's count is unchanged, and c remains the caller's to free.
  tokenizer_o* t = new_empty_charset_tokenizer_o();
  if (!t) return nullptr;
  t->data = c;
  // One reference per tokenizer, given back in free_slot. A null c is accepted and leaves the
  // tokenizer without a record.
  if (c && c->owner == 0) c->ref_count++;
  return t;
}

tokenizer_o* offset_pointers_charset_tokenizer_o(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                 plmr* region) {
  return offset_pointers_in_range_charset_tokenizer_o(image, image_move{delta, direction}, region,
                                                       image_range{nullptr, nullptr});
}

tokenizer_o* offset_pointers_in_range_charset_tokenizer_o(const tokenizer_o* image, image_move move, plmr* region,
                                                          image_range range) {
  // The tokenizer record is checked before its data field is read. The record behind that field
  // gets its own check in the next step, after its address has been moved.
  if (!image || !image_range_holds_items(range, image, 1) || !image->data) {
    incorrect_image();
    return nullptr;
  }
  charset_tkize* c = relocate_in_range_charset_tkize(
      (const charset_tkize*)offset_pointer(image->data, move.magnitude, move.direction), move, region, range);
  if (!c) return nullptr;
  tokenizer_o* t = new_from_slots_tokenizer_o(&CHARSET_SLOTS, region);
  if (!t) {
    // Heap memory is given back at once; a region's is left for the region to release.
    if (!region) free_mem(c);
    return nullptr;
  }
  // Makes free_slot return early, so the heap form has to be released with free_image.
  t->owner = (uint32_t)-1;
  t->data = c;
  return t;
}

tokenizer_o* rebuild_charset_tokenizer_o(tokenizer_o* image, uint64_t delta, int32_t direction) {
  return offset_pointers_charset_tokenizer_o(image, delta, direction, nullptr);
}

// extern is needed because a const object at namespace scope would otherwise be invisible to other
// source files.
extern const tokenizer_kind charset_tokenizer_kind = {CHARSET_TKIZE_KIND, new_empty_charset_tokenizer_o,
                                                      offset_pointers_charset_tokenizer_o,
                                                      offset_pointers_in_range_charset_tokenizer_o};

const charset_tkize* table_record_charset_tokenizer_o(const tokenizer_o* t) {
  // A universal tokenizer shares only the first words of the record.
  if (!t || as_u_tokenizer_o(t) || t->kind != CHARSET_TKIZE_KIND || t->first_token != first_token || t->next_token != next_token)
    return nullptr;
  // Borrowed from the tokenizer, with no reference added. The answer is null when there is no
  // record or table, or when sequences take part in the scan.
  const charset_tkize* c = (const charset_tkize*)t->data;
  return c && c->table && !c->sequences ? c : nullptr;
}
