// The reading cursor the rule sets' stored forms share: every read checked,
// the first short or inconsistent read marking the form cut (the caller then
// reports "Incorrect file type"), a part reader that fails marking it reported
// (that reader has said why). After either, reads give nothing.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "memory/mem/mem.h"
#include "base/stream/stream.h"

struct ruxo_stream_in {
  FILE* f;
  bool cut;       // short or inconsistent: "Incorrect file type"
  bool reported;  // a part's reader failed and has reported

  bool ok() const { return !cut && !reported; }
  uint32_t word() {
    uint32_t w = 0;
    if (!ok()) return 100000000u;
    if (!read_uint32_checked_stream(f, &w)) cut = true;
    return w;
  }
  // A count word: 100000000 reads as 0.
  uint32_t count() {
    uint32_t n = word();
    return n == 100000000u ? 0 : n;
  }
  // n little-endian words into a new array (nothing for 0).
  uint32_t* words(uint32_t n) {
    if (!ok() || n == 0) return nullptr;
    uint32_t* a = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, (uint64_t)n * 4);
    if (!a) {
      cut = true;
      return nullptr;
    }
    for (uint32_t k = 0; k < n; k++) {
      const uint8_t* b = (const uint8_t*)&a[k];
      a[k] = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    }
    return a;
  }
  // n bytes into a new buffer with one extra zero byte.
  char* bytes(uint32_t n) {
    if (!ok() || n == 0) return nullptr;
    char* b = (char*)read_alloc_stream(f, n, (uint64_t)n + 1);
    if (!b) cut = true;
    return b;
  }
  // Marks a part's failure: a part reader that gives null has reported.
  template <class T>
  T* part(T* p) {
    if (!p) reported = true;
    return p;
  }
  // Room to allocate first for n stored objects: all of them when the stream's
  // length bounds the count, else a first piece that grows as the objects
  // arrive, so that a corrupt count in a pipe or memory stream never sizes an
  // allocation by itself.
  uint32_t first_piece(uint32_t n) const {
    const uint32_t piece = 4096;
    return n > piece && stream_bytes_left(f) == UINT64_MAX ? piece : n;
  }
  // n objects, each given by read_one, into a zeroed array of pointers: *items
  // and *count always name the array and its length (entries not read are
  // null), so a release after a failed read frees what was read.
  template <class T, class R>
  void objects(uint32_t n, T*** items, uint32_t* count, R read_one) {
    if (!ok() || n == 0) return;
    if (!stream_may_hold(f, (uint64_t)n * 4)) {
      cut = true;
      return;
    }
    uint32_t cap = first_piece(n);
    T** p = (T**)alloc_zeroed_mem((uint64_t)cap * sizeof(T*));
    if (!p) {
      cut = true;
      return;
    }
    *items = p, *count = cap;
    for (uint32_t i = 0; i < n && ok(); i++) {
      if (i == cap) {
        uint32_t next = cap <= n / 2 ? cap * 2 : n;
        T** grown = (T**)realloc_mem(p, (uint64_t)next * sizeof(T*));
        if (!grown) {
          cut = true;
          return;
        }
        for (uint32_t k = cap; k < next; k++) grown[k] = nullptr;
        *items = p = grown, *count = cap = next;
      }
      p[i] = read_one();
    }
  }
};
