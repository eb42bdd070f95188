// The letter alphabet T_ALP_ASCII: ids are byte values.
#include "automata/alph_o_fs/alp_ascii.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;
constexpr uint64_t IMAGE_BODY_BYTES = 16;
constexpr uint32_t STRING_ALPHABET_CAPACITY = 1000;

inline alp_ascii* record_of(alph_o* a) { return (alp_ascii*)a->impl; }

uint32_t size_cell(alph_o*) { return 256; }

uint32_t byte_of(const char* text) { return (uint8_t)text[0]; }

uint32_t add_cell(alph_o*, const char* text) { return byte_of(text); }

uint32_t find_cell(alph_o*, const char* text, scratch_pool*) { return byte_of(text); }

uint32_t str_buf_cell(alph_o*, char* buf, uint32_t n, uint32_t id) {
  if (n >= 2) {
    buf[0] = (char)id;
    buf[1] = 0;
  } else if (n == 1) {
    buf[0] = 0;
  }
  return 1;
}

uint32_t str_cell(alph_o*, d_string* out, uint32_t id) {
  char byte = (char)id;
  set_bytes_d_string(out, &byte, 1);
  return 1;
}

alph_o* self_cell(alph_o* a) { return a; }

// Outputs built from letters are strings: a new dictionary alphabet with this epsilon letter.
alph_o* to_dictionary_cell(alph_o* a) {
  alp_dic_d143* d = new_alp_dic_d143(STRING_ALPHABET_CAPACITY);
  if (!d) return nullptr;
  d->epsilon_letter = record_of(a)->epsilon;
  alph_o* strings = init_alp_dic_d143(d);
  if (!strings) rm_alp_dic_d143(d, 0);
  return strings;
}

void write_cell(alph_o* a, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALPH_BYTES);
  write_uint8_stream(f, record_of(a)->epsilon);
}

uint32_t get_epsilon_cell(alph_o* a) { return record_of(a)->epsilon; }

uint32_t set_epsilon_cell(alph_o* a, uint32_t value) {
  record_of(a)->epsilon = value & 0xFFu;
  return 1;
}

void release_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    release_alp_ascii(record_of(a), owner);
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

// An alphabet rebuilt over an image whose record lies in a region: only the record of the alph_o goes.
void release_region_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) free_mem(a);
  else if (owner == a->owner) a->refcount--;
}

int32_t set_owner_cell(alph_o* a, int32_t owner) {
  a->owner = owner;
  return 1;
}

void free_cell(alph_o* a) {
  free_mem(record_of(a));
  free_mem(a);
}

uint64_t size_serialized_cell(alph_o*) { return IMAGE_BODY_BYTES; }

uint64_t serialize_cell(alph_o* a, void* block) {
  memset(block, 0, IMAGE_BODY_BYTES);
  memcpy(block, record_of(a), sizeof(alp_ascii));
  return IMAGE_BODY_BYTES;
}

}  // namespace

alp_ascii* new_alp_ascii(uint32_t letter) {
  alp_ascii* r = (alp_ascii*)alloc_zeroed_mem(sizeof(alp_ascii));
  if (r) r->epsilon = letter ? (letter & 0xFFu) : DEFAULT_EPSILON_LETTER;
  return r;
}

alph_o* init_alp_ascii(alp_ascii* r) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALPH_BYTES;
  a->impl = r;
  a->size = size_cell;
  a->add = add_cell;
  a->find = find_cell;
  a->str_buf = str_buf_cell;
  a->str = str_cell;
  a->hook8 = (void*)self_cell;
  a->write = write_cell;
  a->get_epsilon = get_epsilon_cell;
  a->set_epsilon = set_epsilon_cell;
  a->to_dictionary = to_dictionary_cell;
  a->release = release_cell;
  a->set_owner = set_owner_cell;
  a->free = free_cell;
  a->size_serialized = size_serialized_cell;
  a->serialize = serialize_cell;
  return a;
}

alph_o* init_alp_ascii_in_region(alp_ascii* r) {
  alph_o* a = init_alp_ascii(r);
  if (a) a->release = release_region_cell;
  return a;
}

alph_o* new_alph_o_ascii(uint32_t letter) {
  alp_ascii* r = new_alp_ascii(letter);
  if (!r) return nullptr;
  alph_o* a = init_alp_ascii(r);
  if (!a) free_mem(r);
  return a;
}

alp_ascii* read_alp_ascii(FILE* f) {
  int c = fgetc(f);
  if (c == EOF) return nullptr;
  alp_ascii* r = (alp_ascii*)alloc_zeroed_mem(sizeof(alp_ascii));
  if (r) r->epsilon = (uint32_t)c;
  return r;
}

void release_alp_ascii(alp_ascii* r, int32_t owner) {
  if (!r) return;
  if (r->refcount < 2) free_mem(r);
  else if (owner == r->owner) r->refcount--;
}
