// The dictionary's stored form: the writer and the reader both layouts share.
#include <string.h>

#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_dic_d143/alp_dic_d143_internal.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NO_FIXED_TRANSDUCER = 24;
constexpr uint32_t READ_SCRATCH_ROOM = 1000;
constexpr uint32_t RESULT_ROOM = 10;
// Array sizes and the buffer capacity are room, not data: the stream cannot vouch
// for them. Room past what the stored words and bytes need is made up to these
// bounds, or up to twice the stored data when that is more; beyond them the arrays
// and the buffer grow on demand as they always can. The bounds take in the room
// the builders reserve and what doubling growth leaves, so that a dictionary the
// engine saved reads back with its room and saves again to the same bytes.
constexpr uint64_t UNBACKED_ENTRIES = 1 << 17;
constexpr uint64_t UNBACKED_BYTES = 1 << 20;

uint64_t unbacked_room(uint64_t stored, uint64_t bound) { return 2 * stored > bound ? 2 * stored : bound; }

// The bytes the stored texts take: up to the NUL of the text that ends last. Texts
// added in order end with the last symbol's; a dictionary read from a file whose
// offsets are not in order still keeps every text inside what it writes.
uint64_t bytes_used(alp_dic_d143* d) {
  uint64_t used = 0;
  for (uint32_t i = 0; i < d->nb_dynamic; i++) {
    uint64_t end = (uint64_t)(uint32_t)get_int_array(d->offsets, i) + strlen(dynamic_text_alp_dic_d143(d, i)) + 1;
    if (end > used) used = end;
  }
  return used < d->strings->capacity ? used : d->strings->capacity;
}

void write_words(FILE* f, int_array* a, uint32_t n) {
  write_uint32_stream(f, a->size);
  for (uint32_t i = 0; i < n; i++) write_uint32_stream(f, (uint32_t)get_int_array(a, i));
}

// An array of the stored size (at least n; see the room bounds above) holding the n
// stored words; null when the size is below n or the words are not there.
int_array* read_words(FILE* f, uint32_t n) {
  uint32_t size;
  if (!read_uint32_checked_stream(f, &size) || size < n) return nullptr;
  uint64_t spare = unbacked_room(n, UNBACKED_ENTRIES);
  uint64_t room = size - n > spare ? n + spare : size;
  if (room == 0) room = 1;
  int32_t* items = (int32_t*)read_alloc_stream(f, 4 * (uint64_t)n, 4 * room);
  int_array* a = items ? (int_array*)alloc_zeroed_mem(sizeof(int_array)) : nullptr;
  if (!a) {
    free_mem(items);
    return nullptr;
  }
  a->may_grow = 1;
  a->items = items;
  a->size = (uint32_t)room;
  return a;
}

void report_incorrect(bool compressed) {
  if (compressed) REPORT_ERROR(ERR_ERROR, "The file is of incorrect type.");
  else REPORT_ERROR(ERR_ERROR, "Incorrect type\n");
}

alp_dic_d143* refuse(alp_dic_d143* d, bool compressed) {
  report_incorrect(compressed);
  free_parts_alp_dic_d143(d);
  return nullptr;
}

// The string buffer: its capacity, then for n > 0 symbols the bytes used, the length
// and the bytes (their number into *stored). Null when the texts overrun the
// capacity or are not there. The buffer always ends with a NUL past the bytes
// read. A length beyond them (texts a reset dropped, which were not stored) is
// kept as read, over zero bytes, so that the dictionary writes back the same;
// null when it lies past the room made for the buffer.
d_string* read_buffer(FILE* f, uint32_t n, uint32_t* stored) {
  uint32_t capacity, used = 0, length = 0;
  if (!read_uint32_checked_stream(f, &capacity)) return nullptr;
  if (n && (!read_uint32_checked_stream(f, &used) || !read_uint32_checked_stream(f, &length) || used == 0 ||
            used > capacity || length >= capacity))
    return nullptr;
  *stored = used;
  uint64_t spare = unbacked_room(used, UNBACKED_BYTES);
  uint64_t room = capacity < used + spare ? capacity : used + spare;
  if (room <= used) room = (uint64_t)used + 1;
  if (length >= room) return nullptr;
  char* bytes = (char*)read_alloc_stream(f, used, room);
  d_string* s = bytes ? (d_string*)alloc_zeroed_mem(sizeof(d_string)) : nullptr;
  if (!s) {
    free_mem(bytes);
    return nullptr;
  }
  s->may_grow = 1;
  s->buf = bytes;
  s->capacity = room;
  s->len = length;
  return s;
}

}  // namespace

void write_alp_dic_d143(FILE* f, alp_dic_d143* d) {
  write_header_stream(f, ALP_DIC_D143_TAG, ALP_DIC_D143_TYPE);
  write_uint32_stream(f, ALP_DIC_D143_VERSION);
  uint32_t cookie;
  if (find_cookie_file_cookies(f, d, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return;
  }
  write_definition_file_cookies(f, add_object_file_cookies(f, d));
  write_uint32_stream(f, d->string_output);
  write_uint32_stream(f, d->epsilon_id);
  write_uint32_stream(f, d->epsilon_letter);
  write_uint32_stream(f, d->next_id);
  write_uint32_stream(f, d->first_dynamic);
  if (d->fixed_tr) {
    write_uint32_stream(f, TR_D143_TAG);
    write_tr_d143(f, d->fixed_tr);
  } else {
    write_uint32_stream(f, NO_FIXED_TRANSDUCER);
  }
  if (d->fixed_fso && d->fixed_fso->write) {
    write_uint32_stream(f, FSO_CONTAINER_WORD);
    d->fixed_fso->write(d->fixed_fso, f);
  } else {
    write_uint32_stream(f, QB_ABSENT);
  }
  uint32_t n = d->nb_dynamic;
  write_uint32_stream(f, n);
  write_at_l13(f, d->trie);
  write_words(f, d->values, n);
  write_words(f, d->offsets, n);
  write_uint32_stream(f, (uint32_t)d->strings->capacity);
  if (n) {
    uint64_t used = bytes_used(d);
    write_uint32_stream(f, (uint32_t)used);
    write_uint32_stream(f, (uint32_t)d->strings->len);
    write_block_stream(d->strings->buf, 1, used, f);
  }
}

alp_dic_d143* read_layout_alp_dic_d143(FILE* f, bool compressed) {
  uint32_t first;
  if (read_header_stream(f, &first) != ALP_DIC_D143_TYPE) report_incorrect(compressed);
  uint32_t words[5];
  uint32_t k = 0, version = read_uint32_stream(f), cookie = 0;
  bool shared = false;
  if (version != ALP_DIC_D143_VERSION) {
    // The older layout: no version and no cookie; the word read is the first of five.
    if (compressed) REPORT_ERROR(ERR_WARNING, "Older version of ALP_DIC_D143");
    else REPORT_ERROR(ERR_WARNING, "Older version (%u)\n", version);
    words[k++] = version;
  } else {
    int32_t body;
    cookie = read_cookie_file_cookies(f, &body);
    if (!body) return (alp_dic_d143*)get_kind_object_from_file_cookies(cookie, ALP_DIC_D143_TYPE, f);
    shared = true;
  }
  alp_dic_d143* d = (alp_dic_d143*)alloc_zeroed_mem(sizeof(alp_dic_d143));
  if (!d) return nullptr;
  for (; k < 5; k++)
    if (!read_uint32_checked_stream(f, &words[k])) return refuse(d, compressed);
  d->string_output = words[0];
  d->epsilon_id = words[1];
  d->epsilon_letter = words[2];
  d->next_id = words[3];
  d->first_dynamic = words[4];
  uint32_t marker;
  if (!read_uint32_checked_stream(f, &marker)) return refuse(d, compressed);
  if (marker == TR_D143_TAG && !(d->fixed_tr = read_tr_d143(f))) {
    free_parts_alp_dic_d143(d);
    return nullptr;
  }
  if (d->fixed_tr && d->fixed_tr->owner == 0) d->fixed_tr->refcount++;
  if (!read_uint32_checked_stream(f, &marker)) return refuse(d, compressed);
  if (marker == FSO_CONTAINER_WORD) {
    if (!(d->fixed_fso = read_internal_fsobject(f))) {
      free_parts_alp_dic_d143(d);
      return nullptr;
    }
    if (d->fixed_fso->owner == 0) d->fixed_fso->refcount++;
  }
  uint32_t n;
  if (!read_uint32_checked_stream(f, &n) || n != d->next_id - d->first_dynamic || d->next_id < d->first_dynamic ||
      !stream_may_hold(f, (uint64_t)n * 8))
    return refuse(d, compressed);
  d->nb_dynamic = n;
  if (!(d->trie = read_at_l13(f))) {
    free_parts_alp_dic_d143(d);
    return nullptr;
  }
  uint32_t stored = 0;
  if (d->trie->nb_states == 0 || !(d->values = read_words(f, n)) || !(d->offsets = read_words(f, n)) ||
      !(d->strings = read_buffer(f, n, &stored)))
    return refuse(d, compressed);
  // Every text starts inside the bytes stored.
  for (uint32_t i = 0; i < n; i++)
    if ((uint32_t)get_int_array(d->offsets, i) >= stored) return refuse(d, compressed);
  if (n) {
    // Stored bytes past the end of every text are not written back, and the room
    // follows the bytes: it is made what reading the written form will make it,
    // so that the dictionary writes the same again. (A dictionary the engine
    // wrote stores no such bytes and keeps the room it was read with.)
    uint64_t texts_end = 0;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t at = (uint32_t)get_int_array(d->offsets, i);
      const char* text = d->strings->buf + at;
      const char* nul = (const char*)memchr(text, 0, stored - at);
      uint64_t end = nul ? (uint64_t)(nul - d->strings->buf) + 1 : stored;
      if (end > texts_end) texts_end = end;
    }
    if (texts_end < stored) {
      uint64_t room = texts_end + unbacked_room(texts_end, UNBACKED_BYTES);
      if (room > d->strings->capacity) room = d->strings->capacity;
      if (room <= texts_end) room = texts_end + 1;
      if (d->strings->len >= room) return refuse(d, compressed);
      d->strings->capacity = room;
    }
  }
  d->result = new_int_array(RESULT_ROOM);
  d->scratch[0] = new_d_string(READ_SCRATCH_ROOM);
  d->scratch[1] = new_d_string(READ_SCRATCH_ROOM);
  if (!d->result || !d->scratch[0] || !d->scratch[1]) {
    free_parts_alp_dic_d143(d);
    return nullptr;
  }
  if (shared) set_kind_object_file_cookies(cookie, d, ALP_DIC_D143_TYPE, f);
  return d;
}

alp_dic_d143* read_alp_dic_d143(FILE* stream) { return read_layout_alp_dic_d143(stream, false); }
