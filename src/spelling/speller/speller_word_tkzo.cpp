/*
 * Splits NUL-terminated text into words for the speller, in two kinds that differ in their byte
 * tables and in how they treat periods, apostrophes and backslashes. A scan skips to a word start,
 * collects bytes up to a break, and either stores the word in the caller's tkzo_state or drops it
 * and goes on. The next call resumes from the stored end, so it needs the same state and text as
 * the call before. The rest manages shared kind data and turns a tokenizer into a relocatable
 * image and back.
 */
#include "spelling/speller/speller_word_tkzo.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// The first kind's separators.
constexpr char SEPARATORS_1[] = "- \t\r\n~@\"`()][{}%$:,;?/!";
// Ties the table to the count in RULES_1, which leaves out the closing NUL; a new separator means
// changing both numbers.
static_assert(sizeof SEPARATORS_1 == 23 + 1);
// The second kind's separators: one process-wide table, whose hyphen
// keep_hyphen_speller_word_tkzo turns into a space.
char separators_2[] = "- \t\r\n~@\"`()][{}%$:,;?\xBF/!";
static_assert(sizeof separators_2 == 24 + 1);

// One such byte anywhere drops the whole word. Digits are listed only for the first kind, so "mp3"
// is dropped there and kept by the second.
constexpr char LEFT_OUT_1[] = "0123456789*+=<>#_^";
constexpr char LEFT_OUT_2[] = "*+=<>#";

// Entries match as prefixes: "'r" covers "'re" but also "'roll", which the second kind's "'re"
// does not.
constexpr const char* CONTRACTIONS_1[] = {"'nt", "'t", "'d", "'r", "'v", "'ll"};
constexpr const char* CONTRACTIONS_2[] = {"'nt", "'t", "'d", "'re", "'ve", "'ll"};

// Rounds the size up to a multiple of 8, so 12 becomes 16 and 16 stays 16.
constexpr uint64_t KIND_IMAGE_BYTES = (sizeof(speller_word_tkzo_data) + 7) & ~(uint64_t)7;

struct kind_rules {
  const char* separators;
  uint32_t separator_count;
  const char* left_out;
  const char* const* contractions;
};

const kind_rules RULES_1 = {SEPARATORS_1, 23, LEFT_OUT_1, CONTRACTIONS_1};
const kind_rules RULES_2 = {separators_2, 24, LEFT_OUT_2, CONTRACTIONS_2};

// The NUL byte is no separator: memchr over the table's bytes alone.
inline bool is_separator(const kind_rules& r, char c) {
  return c != 0 && memchr(r.separators, c, r.separator_count) != nullptr;
}
// strchr also finds the closing NUL of its string, so without the first test the end of the text
// would count as a left-out byte.
inline bool is_left_out(const kind_rules& r, char c) { return c != 0 && strchr(r.left_out, c) != nullptr; }

// A contraction at p: the bytes there start with one of the kind's, or the byte before is 'O'.
bool contraction_at(const kind_rules& r, const char* text, uint32_t p) {
  // Keeps names such as "O'Brien" in one piece. The test of p avoids reading before the text.
  if (p > 0 && text[p - 1] == 'O') return true;
  for (uint32_t i = 0; i < 6; i++)
    if (strncmp(text + p, r.contractions[i], strlen(r.contractions[i])) == 0) return true;
  return false;
}

tkzo_state* emit(tkzo_state* state, const char* text, uint32_t start, uint32_t end) {
  // The end passed in is exclusive and the stored one inclusive: "don't" at offset 0 is stored as
  // 0 to 4. Both scans collect at least one byte, so end - 1 never falls below start. If the copy
  // fails, the offsets keep their old values.
  if (!set_n_d_string(state->text, text + start, end - start)) return nullptr;
  state->start = start;
  state->end = end - 1;
  return state;
}

// The first kind from offset i on.
tkzo_state* scan_1(tkzo_state* state, const char* text, uint32_t i) {
  const kind_rules& r = RULES_1;
  for (;;) {
    char c = text[i];
    if (c == 0) return nullptr;
    // An apostrophe starts a word only as a contraction, and never at offset 0. Reading text[i +
    // 1] is within bounds, since the current byte is not the NUL.
    if (is_separator(r, c) || (c == '\'' && (i == 0 || !contraction_at(r, text, i))) ||
        (c == '.' && is_separator(r, text[i + 1]))) {
      i++;
      continue;
    }
    uint32_t start = i;
    // A backslash ends the word before it and starts one that is dropped: "a\bc d" gives "a", then
    // "d".
    bool left_out = c == '\\' || is_left_out(r, c);
    for (i = start + 1;; i++) {
      char b = text[i];
      if (b == 0 || is_separator(r, b) || b == '\\') break;
      if (b == '\'' && !contraction_at(r, text, i)) break;
      // NUL is no separator, so a period at the very end of the text stays in the word: "end. x"
      // gives "end", but a final "end." keeps its period.
      if (b == '.' && is_separator(r, text[i + 1])) break;
      if (is_left_out(r, b)) left_out = true;
    }
    // A dropped word leaves i at the byte that ended it, at least one past start, so the outer
    // loop always moves forward.
    if (!left_out) return emit(state, text, start, i);
  }
}

// The second kind from offset i on.
tkzo_state* scan_2(tkzo_state* state, const char* text, uint32_t i) {
  const kind_rules& r = RULES_2;
  for (;;) {
    char c = text[i];
    if (c == 0) return nullptr;
    if (is_separator(r, c) || c == '.') {
      i++;
      continue;
    }
    if (c == '\'') {
      char next = text[i + 1];
      // Any byte other than NUL or a separator after the apostrophe is enough to start a word,
      // even at offset 0: "'tis" stays whole here, while the first kind gives "tis".
      bool starts = (i != 0 && contraction_at(r, text, i)) || (next != 0 && !is_separator(r, next));
      if (!starts) {
        i++;
        continue;
      }
    }
    uint32_t start = i;
    bool left_out = is_left_out(r, c);
    for (i = start + 1;; i++) {
      char b = text[i];
      if (b == 0 || is_separator(r, b)) break;
      if (b == '\'' && !contraction_at(r, text, i)) break;
      // A period stays only between other word bytes: "e.g. x" gives "e.g", and "a..b" gives "a"
      // and "b".
      if (b == '.' && (text[i + 1] == '.' || text[i + 1] == 0 || is_separator(r, text[i + 1]))) break;
      if (is_left_out(r, b)) left_out = true;
    }
    if (!left_out) return emit(state, text, start, i);
  }
}

speller_word_tkzo_data* data_of(tokenizer_o* t) { return (speller_word_tkzo_data*)t->data; }

// Counts of 0 and 1 both mean the last holder, so the data is freed; from 2 up only the count
// drops.
void release_data(speller_word_tkzo_data* d) {
  if (!d) return;
  if (d->ref_count >= 2)
    d->ref_count--;
  else
    free_mem(d);
}

// The first kind does nothing for another owner.
void free_1(tokenizer_o* t, uint32_t owner) {
  // Owner -1 marks a record rebuilt from an image, whose kind data lies inside the image and must
  // not be freed. It is tested before the reference helper is reached.
  if (!t || t->owner == (uint32_t)-1 || !owner_last_reference(t, owner)) return;
  release_data(data_of(t));
  free_mem(t);
}

void free_2(tokenizer_o* t, uint32_t owner) {
  if (!t || t->owner == (uint32_t)-1 || !last_reference_tokenizer_o(t, owner)) return;
  release_data(data_of(t));
  free_mem(t);
}

uint64_t image_size(tokenizer_o*) { return image_size_with_kind_tokenizer_o(sizeof(speller_word_tkzo_data)); }

// The record, its data word holding the kind data's offset, then the kind data.
uint32_t write_image(tokenizer_o* t, void* block) {
  if (!t || !block) return 0;
  // The copy includes addresses valid only in this process. Rebuilding reads just the kind and the
  // data word and takes the functions from the slot tables.
  memcpy(block, t, sizeof *t);
  uint64_t offset = TOKENIZER_O_IMAGE_BYTES;
  memcpy((char*)block + offsetof(tokenizer_o, data), &offset, sizeof offset);
  // Zeroing first gives the padding a fixed value and leaves all-zero kind data when the tokenizer
  // has none. The block must have room for both parts.
  memset((char*)block + TOKENIZER_O_IMAGE_BYTES, 0, KIND_IMAGE_BYTES);
  if (t->data) memcpy((char*)block + TOKENIZER_O_IMAGE_BYTES, t->data, sizeof(speller_word_tkzo_data));
  return (uint32_t)(TOKENIZER_O_IMAGE_BYTES + KIND_IMAGE_BYTES);
}

// Frees the record of a heap rebuild; the kind data stays in the image.
void free_image(tokenizer_o* t) { free_mem(t); }

tkzo_state* first_1(tokenizer_o* t, tkzo_state* s, const char* text) {
  return t && s && text ? scan_1(s, text, 0) : nullptr;
}
tkzo_state* next_1(tokenizer_o* t, tkzo_state* s, const char* text) {
  // The stored end is inclusive, hence the + 1. The state must come from an earlier token of the
  // same text.
  return t && s && text ? scan_1(s, text, s->end + 1) : nullptr;
}
tkzo_state* first_2(tokenizer_o* t, tkzo_state* s, const char* text) {
  return t && s && text ? scan_2(s, text, 0) : nullptr;
}
tkzo_state* next_2(tokenizer_o* t, tkzo_state* s, const char* text) {
  return t && s && text ? scan_2(s, text, s->end + 1) : nullptr;
}

// The state slots are null in this kind, so a caller has to test them before calling through them.
const tokenizer_o SLOTS_1 = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = SPELLER_WORD_TKZO_KIND,
    .pad = 0,
    .first_token = first_1,
    .next_token = next_1,
    .write = nullptr,
    .read = nullptr,
    .ready = ready_tokenizer_o,
    .free = free_1,
    .new_state = nullptr,
    .free_state = nullptr,
    .get_case_semantic = nullptr,
    .set_case_semantic = nullptr,
    .get_case_map = nullptr,
    .set_case_class = nullptr,
    .reserved = nullptr,
    .set_owner = nullptr,
    .copy_state = nullptr,
    .image_size = image_size,
    .write_image = write_image,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

// Differs from SLOTS_1 in the kind, the scans, the free function and the three state slots.
const tokenizer_o SLOTS_2 = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = SPELLER_WORD_TKZO2_KIND,
    .pad = 0,
    .first_token = first_2,
    .next_token = next_2,
    .write = nullptr,
    .read = nullptr,
    .ready = ready_tokenizer_o,
    .free = free_2,
    .new_state = new_plain_state_tokenizer_o,
    .free_state = free_plain_state_tokenizer_o,
    .get_case_semantic = nullptr,
    .set_case_semantic = nullptr,
    .get_case_map = nullptr,
    .set_case_class = nullptr,
    .reserved = nullptr,
    .set_owner = nullptr,
    .copy_state = copy_plain_state_tokenizer_o,
    .image_size = image_size,
    .write_image = write_image,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

tokenizer_o* wrap(const tokenizer_o* slots, speller_word_tkzo_data* data) {
  bool made = !data;
  if (made) data = new_speller_word_tkzo_data();
  if (!data) return nullptr;
  tokenizer_o* t = new_from_slots_tokenizer_o(slots, nullptr);
  if (!t) {
    if (made) free_mem(data);
    return nullptr;
  }
  t->data = data;
  // New data is zeroed, so its count goes from 0 to 1. Data shared by two tokenizers stands at 2,
  // and the second release frees it. If making the tokenizer fails, only data made here is freed,
  // not the caller's.
  if (data->owner == 0) data->ref_count++;
  return t;
}

tokenizer_o* incorrect_image() {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// Leaves the kind data null, which release_data and write_image both accept.
tokenizer_o* new_empty_1() { return new_from_slots_tokenizer_o(&SLOTS_1, nullptr); }
tokenizer_o* new_empty_2() { return new_from_slots_tokenizer_o(&SLOTS_2, nullptr); }

}  // namespace

speller_word_tkzo_data* new_speller_word_tkzo_data(void) {
  return (speller_word_tkzo_data*)alloc_zeroed_mem(sizeof(speller_word_tkzo_data));
}

tokenizer_o* new_speller_word_tkzo(speller_word_tkzo_data* data) { return wrap(&SLOTS_1, data); }
tokenizer_o* new_speller_word_tkzo2(speller_word_tkzo_data* data) { return wrap(&SLOTS_2, data); }

tkzo_state* first_token_speller_word_tkzo(tokenizer_o* t, tkzo_state* s, const char* text) { return first_1(t, s, text); }
tkzo_state* next_token_speller_word_tkzo(tokenizer_o* t, tkzo_state* s, const char* text) { return next_1(t, s, text); }
tkzo_state* first_token_speller_word_tkzo2(tokenizer_o* t, tkzo_state* s, const char* text) { return first_2(t, s, text); }
tkzo_state* next_token_speller_word_tkzo2(tokenizer_o* t, tkzo_state* s, const char* text) { return next_2(t, s, text); }

// Affects the one table behind all tokenizers of the second kind, existing ones included, and
// cannot be undone: "well-known" then stays one word. The space is already a separator, so nothing
// new starts to split. There is no locking, so call it before other threads scan.
void keep_hyphen_speller_word_tkzo(void) {
  for (char& c : separators_2)
    if (c == '-') c = ' ';
}

tokenizer_o* offset_pointers_in_range_speller_word_tkzo(const tokenizer_o* image, image_move, plmr* region,
                                                        image_range range) {
  // The record must lie inside the range before its kind is read.
  if (!image || !image_range_holds_items(range, image, 1)) return incorrect_image();
  const tokenizer_o* slots;
  if (image->kind == SPELLER_WORD_TKZO_KIND)
    slots = &SLOTS_1;
  else if (image->kind == SPELLER_WORD_TKZO2_KIND)
    slots = &SLOTS_2;
  else
    return incorrect_image();
  // The data word holds the kind data's offset from the record.
  uint64_t offset = (uint64_t)(uintptr_t)image->data;
  // The kind data must start behind the record and be aligned for 8 bytes. The upper limit bounds
  // the sum on the next line, whose result is then checked against the range.
  if (offset < TOKENIZER_O_IMAGE_BYTES || offset % 8 != 0 || offset > UINT32_MAX) return incorrect_image();
  speller_word_tkzo_data* d = (speller_word_tkzo_data*)((uintptr_t)image + offset);
  if (!image_range_holds_items(range, d, 1)) return incorrect_image();
  tokenizer_o* t = new_from_slots_tokenizer_o(slots, region);
  if (!t) return nullptr;
  // Makes both free functions leave this record alone.
  t->owner = (uint32_t)-1;
  t->data = d;
  // Only a record made without a region gets its own release function.
  if (!region) t->free_image = free_image;
  return t;
}

// The move has no effect on the result, because the stored offset counts from the record and holds
// wherever the image lies.
tokenizer_o* offset_pointers_speller_word_tkzo(tokenizer_o* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_speller_word_tkzo(image, image_move{delta, direction}, region,
                                                    image_range{nullptr, nullptr});
}

// A const at namespace scope is local to its source file in C++ unless declared extern. Both kinds
// share the rebuild functions, which choose the slots by the stored kind.
extern const tokenizer_kind speller_word_tokenizer_kind = {SPELLER_WORD_TKZO_KIND, new_empty_1,
                                                           offset_pointers_speller_word_tkzo,
                                                           offset_pointers_in_range_speller_word_tkzo};
extern const tokenizer_kind speller_word2_tokenizer_kind = {SPELLER_WORD_TKZO2_KIND, new_empty_2,
                                                            offset_pointers_speller_word_tkzo,
                                                            offset_pointers_in_range_speller_word_tkzo};
