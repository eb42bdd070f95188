// The memory image of a hash_string as the engine's writer of such images lays
// it out: shared by the image tests and the fuzz seeds.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "containers/hash/hash_string.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"

// Lays t out as its writer would: record, bucket array, entries and keys, used
// list, id offsets and id text, each part at the next multiple of 8, pointers
// aimed at the copies as they sit in buf.
inline std::vector<uint8_t> lay_out(hash_string* t, uint8_t* buf, size_t room) {
  size_t at = 0;
  auto take = [&](size_t n) {
    uint8_t* p = buf + at;
    at = (at + n + 7) & ~(size_t)7;
    if (at > room) abort();
    return p;
  };
  hash_string* r = (hash_string*)take(sizeof(hash_string));
  memcpy(r, t, sizeof(hash_string));
  hash_string_entry** heads = (hash_string_entry**)take(8 * (size_t)t->bucket_count);
  for (uint32_t b = 0; b < t->bucket_count; b++) {
    hash_string_entry** link = &heads[b];
    *link = nullptr;
    for (hash_string_entry* e = t->buckets[b]; e; e = e->next) {
      hash_string_entry* c = (hash_string_entry*)take(sizeof(hash_string_entry));
      *c = *e;
      c->key = take(e->length);
      memcpy(c->key, e->key, e->length);
      c->next = nullptr;
      *link = c;
      link = &c->next;
    }
  }
  r->buckets = heads;
  r->used = (uint32_t*)take(4 * (size_t)t->used_capacity);
  memcpy(r->used, t->used, 4 * (size_t)t->used_capacity);
  r->used_end = r->used + (t->used_end - t->used);
  r->entry_region = r->key_region = nullptr;
  r->svalues = nullptr;
  if (t->id_offsets) {
    r->id_offsets = (int_array*)take(get_serialized_size_int_array(t->id_offsets));
    serialize_int_array(r->id_offsets, t->id_offsets);
    r->id_text = (d_string*)take(size_serialized_d_string(t->id_text));
    serialize_d_string(r->id_text, t->id_text);
  }
  return std::vector<uint8_t>(buf, buf + at);
}

