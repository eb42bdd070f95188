/*
 * Turns a text into an array of labels closed by an end mark. A text cut into fields is read
 * twice, once to count them and so choose the storage, once to look them up; both passes cut with
 * the same function, so the count holds. The labels end up in the record itself, the caller's
 * buffer or a heap block, and the release tells these apart by address, so it needs the buffer
 * pointer that the fill received.
 */
#include "automata/fsobject/fso_labels.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"

namespace {

uint64_t count_fields(const char* text, uint64_t length, char separator1, char separator2) {
  uint64_t position = 0, start, field_length, n = 0;
  while (next_field_fso(text, length, &position, separator1, separator2, &start, &field_length)) n++;
  return n;
}

// Looks every field up in its band's alphabet; false at the first one missing.
bool field_labels(uint32_t* out, fsobject* fso, uint32_t dim, const char* text, uint64_t length, char separator1,
                  char separator2) {
  char local[FSO_SHORT_TEXT];
  // A copy in which each field ends with a NUL, for the alphabets' find.
  char* copy = length < FSO_SHORT_TEXT ? local : (char*)alloc_mem(length + 1);
  if (!copy) return false;
  memcpy(copy, text, length + 1);
  uint64_t position = 0, start, field_length, k = 0;
  bool found = true;
  while (found && next_field_fso(text, length, &position, separator1, separator2, &start, &field_length)) {
    // For "ab cd" this writes NULs at 2 and 5; the index never exceeds length, for which the copy
    // has room.
    copy[start + field_length] = 0;
    // With two bands, fields 0 and 2 are looked up in band 0 and field 1 in band 1.
    alph_o* a = fso->getAlph(fso, (uint32_t)(k % dim));
    uint32_t id = a ? find_alph_o(a, copy + start) : QB_ABSENT;
    if (id == QB_ABSENT) found = false;
    else out[k++] = id;
  }
  if (copy != local) free_mem(copy);
  return found;
}

}  // namespace

uint32_t text_labels_fso(fso_text_labels* labels, fsobject* fso, const char* text, char separator1,
                         char separator2, uint32_t* buffer) {
  labels->items = nullptr;
  labels->count = 0;
  uint32_t dim = fso->spaceDim(fso);
  if (dim == 0) return 0;
  uint64_t length = strlen(text);
  alph_o* first = fso->getAlph(fso, 0);
  bool bytes = dim == 1 && first && first->type == ALPH_BYTES;
  // 99 labels and the mark just fill the 100 local entries; from 100 labels on, the buffer or a
  // heap block is used.
  uint64_t count = bytes ? length : count_fields(text, length, separator1, separator2);
  // The caller's buffer holds length + 1 labels; the end mark needs one entry.
  if (count < FSO_SHORT_TEXT) labels->items = labels->local;
  else if (buffer && count <= length) labels->items = buffer;
  else labels->items = (uint32_t*)alloc_mem((count + 1) * sizeof(uint32_t));
  if (!labels->items) return 0;
  if (bytes) {
    // The cast keeps byte 0xFF at 255 where char is signed.
    for (uint64_t i = 0; i < length; i++) labels->items[i] = (uint8_t)text[i];
  } else if (!field_labels(labels->items, fso, dim, text, length, separator1, separator2)) {
    free_text_labels_fso(labels, buffer);
    return 0;
  }
  labels->items[count] = QB_LIST_END;
  labels->count = count;
  return 1;
}

void free_text_labels_fso(fso_text_labels* labels, const uint32_t* buffer) {
  if (labels->items && labels->items != labels->local && labels->items != buffer) free_mem(labels->items);
  labels->items = nullptr;
}
