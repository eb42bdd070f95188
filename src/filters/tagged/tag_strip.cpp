#include "filters/tagged/tag_strip.h"

#include "tokenizers/tagged_text/tagged_text.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "tokenizers/two_level/two_level_tkzo.h"

const char TAG_STRIP_LETTER_CLASS[] =
    "[A-Za-z"
    "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB\xCD\xCC\xCE\xCF\xEE\xED"
    "\xEC\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8\xDA\xD9\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6"
    "]";
static_assert(sizeof TAG_STRIP_LETTER_CLASS == 7 + 51 + 1 + 1);

namespace {

constexpr uint64_t KIND_IMAGE_BYTES = (sizeof(tag_strip_kind) + 7) & ~(uint64_t)7;

inline tag_strip_kind* kind_of(tokenizer_o* t) { return (tag_strip_kind*)t->data; }

// From offset pos on, the first span that is a token, into state.
tkzo_state* token_from(tokenizer_o* t, tkzo_state* state, const char* text, uint32_t pos) {
  if (!t || !state || !text || !t->data) return nullptr;
  uint32_t keep_tags = kind_of(t)->keep_tags;
  uint32_t end, kind;
  while (find_next_span_tagged_text(text, &pos, &end, &kind)) {
    // An unclosed tag's span ends at the NUL; its last byte is the one before.
    uint32_t last = kind == TAGGED_SPAN_OPEN_TAG ? end - 1 : end;
    if (kind == TAGGED_SPAN_TEXT || keep_tags) {
      if (!set_n_d_string(state->text, text + pos, last - pos + 1)) return nullptr;
      state->start = pos;
      state->end = last;
      return state;
    }
    pos = last + 1;
  }
  return nullptr;
}

tokenizer_o* incorrect_image() {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// Frees the record of a heap rebuild; the kind record stays in the image.
void free_image(tokenizer_o* t) { free_mem(t); }

const tokenizer_o TAG_STRIP_SLOTS = {
    .ref_count = 0,
    .owner = 0,
    .data = nullptr,
    .kind = TAG_STRIP_KIND,
    .pad = 0,
    .first_token = first_token_tag_strip,
    .next_token = next_token_tag_strip,
    .write = nullptr,
    .read = nullptr,
    .ready = nullptr,
    .free = free_tag_strip_tokenizer_o,
    .new_state = new_plain_state_tokenizer_o,
    .free_state = free_plain_state_tokenizer_o,
    .get_case_semantic = nullptr,
    .set_case_semantic = nullptr,
    .get_case_map = nullptr,
    .set_case_class = nullptr,
    .reserved = nullptr,
    .set_owner = nullptr,
    .copy_state = copy_plain_state_tokenizer_o,
    .image_size = image_size_tag_strip,
    .write_image = write_image_tag_strip,
    .write_image_file = nullptr,
    .free_image = nullptr,
};

tokenizer_o* new_empty_tag_strip_tokenizer_o() { return new_from_slots_tokenizer_o(&TAG_STRIP_SLOTS, nullptr); }

}  // namespace

tag_strip_kind* new_tag_strip_kind(uint32_t keep_tags) {
  tag_strip_kind* k = (tag_strip_kind*)alloc_zeroed_mem(sizeof(tag_strip_kind));
  if (k) k->keep_tags = keep_tags;
  return k;
}

void release_tag_strip_kind(tag_strip_kind* k, uint32_t owner) {
  if (k && owner_last_reference(k, owner)) free_mem(k);
}

tokenizer_o* wrap_tag_strip_tokenizer_o(tag_strip_kind* k) {
  if (!k) return nullptr;
  tokenizer_o* t = new_empty_tag_strip_tokenizer_o();
  if (!t) return nullptr;
  t->data = k;
  if (k->owner == t->owner) k->ref_count++;
  return t;
}

tokenizer_o* new_tag_strip_tokenizer_o(uint32_t keep_tags) {
  tag_strip_kind* k = new_tag_strip_kind(keep_tags);
  tokenizer_o* outer = wrap_tag_strip_tokenizer_o(k);
  if (!outer) {
    free_mem(k);
    return nullptr;
  }
  tokenizer_o* inner = new_charset_from_str_tokenizer_o(TAG_STRIP_LETTER_CLASS);
  tokenizer_o* both = inner ? new_two_level_tokenizer_o(outer, inner) : nullptr;
  if (!both) {
    free_tokenizer_o(inner, 0);
    free_tag_strip_tokenizer_o(outer, 0);
    return nullptr;
  }
  return both;
}

tkzo_state* first_token_tag_strip(tokenizer_o* t, tkzo_state* state, const char* text) {
  return token_from(t, state, text, 0);
}

tkzo_state* next_token_tag_strip(tokenizer_o* t, tkzo_state* state, const char* text) {
  if (!state) return nullptr;
  return token_from(t, state, text, state->end + 1);
}

void free_tag_strip_tokenizer_o(tokenizer_o* t, uint32_t owner) {
  if (!t || t->owner == (uint32_t)-1 || !owner_last_reference(t, owner)) return;
  release_tag_strip_kind(kind_of(t), owner);
  free_mem(t);
}

uint64_t image_size_tag_strip(tokenizer_o*) { return image_size_with_kind_tokenizer_o(sizeof(tag_strip_kind)); }

uint32_t write_image_tag_strip(tokenizer_o* t, void* image) {
  if (!t || !t->data || !image) return 0;
  void* kind_image = place_record_image_tokenizer_o(t, image);
  uint64_t pos = 0;
  place_block((char*)kind_image, &pos, t->data, sizeof(tag_strip_kind));
  return (uint32_t)(TOKENIZER_O_IMAGE_BYTES + KIND_IMAGE_BYTES);
}

tokenizer_o* offset_pointers_in_range_tag_strip_tokenizer_o(const tokenizer_o* image, image_move move,
                                                            plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1) || image->kind != TAG_STRIP_KIND || !image->data)
    return incorrect_image();
  tag_strip_kind* k = (tag_strip_kind*)offset_pointer(image->data, move.magnitude, move.direction);
  if (!image_range_holds_items(range, k, 1)) return incorrect_image();
  tokenizer_o* t = new_from_slots_tokenizer_o(&TAG_STRIP_SLOTS, region);
  if (!t) return nullptr;
  t->owner = (uint32_t)-1;
  t->data = k;
  if (!region) t->free_image = free_image;
  return t;
}

tokenizer_o* offset_pointers_tag_strip_tokenizer_o(tokenizer_o* image, uint64_t delta, int32_t direction,
                                                   plmr* region) {
  return offset_pointers_in_range_tag_strip_tokenizer_o(image, image_move{delta, direction}, region,
                                                        image_range{nullptr, nullptr});
}

extern const tokenizer_kind tag_strip_tokenizer_kind = {TAG_STRIP_KIND, new_empty_tag_strip_tokenizer_o,
                                                        offset_pointers_tag_strip_tokenizer_o,
                                                        offset_pointers_in_range_tag_strip_tokenizer_o};
