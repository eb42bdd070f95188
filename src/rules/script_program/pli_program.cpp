/*
 * Reads, writes and releases stored rule-script programs. load_pli_program checks the tag in the
 * stream header, then read_pli_program checks the body's own tag and version and fills one zeroed
 * record, ending with the class repository. Reading and write_pli_program must keep the same field
 * order. A failed read gives its partial record to free_pli_program, the same function that drops
 * the references of the record's holders.
 */
#include "rules/script_program/pli_program.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/static_d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Builds the value from its bytes in memory order, lowest first, so the result is the same on a
// machine of either byte order: bytes 0E 00 00 00 give 14.
uint32_t from_le(uint32_t w) {
  const uint8_t* b = (const uint8_t*)&w;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

}  // namespace

void free_pli_program(pli_program* p, uint32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->ref_count >= 2) {
    p->ref_count--;
    return;
  }
  if (p->has_strings) {
    free_static_d_strings(p->first_strings, 0);
    free_static_d_strings(p->second_strings, 0);
  }
  free_mem(p->data);
  free_mem(p->code);
  free_mem(p->instructions);
  free_pli_classes(p->classes);
  free_d_string(p->first_text);
  free_d_string(p->second_text);
  free_mem(p);
}

pli_program* read_pli_program(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!f || !read_uint32_checked_stream(f, &tag) || tag != PLI_PROGRAM_TAG) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version) || version != 1) {
    report_error_text(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // Zeroed, so the count and owner are 0 and the pointers null: free_pli_program(p, 0) can then
  // run after a failure at any step below.
  pli_program* p = (pli_program*)alloc_zeroed_mem(sizeof(pli_program));
  if (!p) return nullptr;
  bool ok = (p->first_text = new_d_string(100)) && (p->second_text = new_d_string(100)) &&
            read_uint32_checked_stream(f, &p->has_strings);
  if (ok && p->has_strings) {
    ok = (p->first_strings = read_static_d_strings(f)) && (p->second_strings = read_static_d_strings(f));
    if (!ok) p->has_strings = 1;  // release whichever table was read
  }
  ok = ok && read_uint32_checked_stream(f, &p->data_size);
  if (ok && p->data_size) ok = (p->data = (uint8_t*)read_alloc_stream(f, p->data_size, p->data_size));
  ok = ok && read_uint32_checked_stream(f, &p->code_size);
  // Whole division: 14 code words give 2 instruction words, 10 give 1, and fewer than 7 give none,
  // so that array is not read.
  const uint32_t w = p->code_size, steps = w / PLI_INSTRUCTION_WORDS;
  // Sizes are widened to 64 bits before multiplying, since 0x40000000 words would wrap to 0 bytes
  // in 32 bits.
  if (ok && w) ok = (p->code = (uint32_t*)read_alloc_stream(f, (uint64_t)w * 4, (uint64_t)w * 4));
  if (ok && steps) ok = (p->instructions = (uint32_t*)read_alloc_stream(f, (uint64_t)steps * 4, (uint64_t)steps * 4));
  for (uint32_t k = 0; ok && k < w; k++) p->code[k] = from_le(p->code[k]);
  for (uint32_t k = 0; ok && k < steps; k++) p->instructions[k] = from_le(p->instructions[k]);
  // read_pli_classes reports its own failure, so the general message is held back in that case.
  bool reported = false;
  if (ok) {
    p->classes = read_pli_classes(f);
    ok = p->classes != nullptr;
    reported = !ok;
  }
  if (!ok) {
    if (!reported) report_error_text(ERR_ERROR, "Incorrect file type");
    free_pli_program(p, 0);
    return nullptr;
  }
  return p;
}

void write_pli_program(FILE* f, pli_program* p) {
  if (!f || !p) return;
  write_uint32_stream(f, PLI_PROGRAM_TAG);
  write_uint32_stream(f, 1);
  write_uint32_stream(f, p->has_strings);
  if (p->has_strings) {
    write_static_d_strings(f, p->first_strings);
    write_static_d_strings(f, p->second_strings);
  }
  write_uint32_stream(f, p->data_size);
  if (p->data_size) write_block_stream(p->data, 1, p->data_size, f);
  write_uint32_stream(f, p->code_size);
  const uint32_t steps = p->code_size / PLI_INSTRUCTION_WORDS;
  if (p->code_size) write_uint32_block_stream(f, p->code, p->code_size);
  if (steps) write_uint32_block_stream(f, p->instructions, steps);
  write_pli_classes(f, p->classes);
}

pli_program* load_pli_program(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint32_t first = 0;
  pli_program* p = nullptr;
  if (read_header_stream(f, &first) == PLI_PROGRAM_TAG) p = read_pli_program(f);
  close_file_cookies(f);
  return p;
}
