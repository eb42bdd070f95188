// qix_ccd: the concordance data of an index (48 bytes; also a record of the
// mapped index image): the offset of each field unit in the concordance file,
// the file itself mapped whole or open as a stream, and its byte code.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct hf_ascii;

struct qix_ccd {
  uint64_t* unit_offsets;  // byte offset of each field unit in the file
  uint32_t unit_count;
  uint32_t pad;
  void* text;              // the whole file mapped, or null
  uint64_t text_size;      // bytes of that mapping
  hf_ascii* code;          // the file's byte code, or null
  FILE* file;              // the open file, or null
};
static_assert(sizeof(qix_ccd) == 48);
static_assert(offsetof(qix_ccd, unit_offsets) == 0);
static_assert(offsetof(qix_ccd, unit_count) == 8);
static_assert(offsetof(qix_ccd, text) == 16);
static_assert(offsetof(qix_ccd, text_size) == 24);
static_assert(offsetof(qix_ccd, code) == 32);
static_assert(offsetof(qix_ccd, file) == 40);

// Frees the offsets, unmaps the text, closes the file under the index mutex,
// frees the code and the record. Nothing for null.
void free_coded_store_qix(qix_ccd* ccd);
