// Builder state files, term chunk files and posting records. A state file
// that reads writes, reads and writes again to the same bytes; a chunk file
// merges (normally and through a table of contents) without reading outside
// what it holds; a posting record whose head fits decodes and re-encodes to
// a record that decodes to the same lists.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/records/posting_record.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/core/qix.h"
#include "search/index/builder/qix_builder.h"
#include "harness.h"
#include "search/index/vbyte/vbyte.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/static_tables/id_table.h"
#include "base/static_tables/int_lists_map.h"

namespace {

// Feeds input bytes to the readers behind index building: saved builder state, chunk files with or
// without a table of contents, and single posting records. The first byte picks the path and the
// rest is its content. State and postings are checked by a round trip that aborts on a difference,
// while chunks are merged and the output offset is checked against the file position. The paths
// share no objects, but the chunk path needs its file written under the builder's prefix before
// the readers open. fuzz_seeds builds one small builder and derives the state and chunk seeds from
// it.
enum reader : uint32_t { STATE, CHUNK, TOC_CHUNK, POSTING, READERS };

std::string state_bytes(qix_builder* b) {
  return fuzz::written([&](FILE* f) { write_qix_builder(b, f); });
}

void use_state(const uint8_t* data, size_t size, bool regular) {
  FILE* f = fuzz::open_bytes(data, size, regular);
  qix_builder* b = read_qix_builder(f, 1000);
  fuzz::close_bytes(f);
  if (!b) return;
  std::string once = state_bytes(b);
  // The first builder is gone before the second is read, so the second can take its content only
  // from the written bytes.
  free_qix_builder(b, 0);
  FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  qix_builder* again = read_qix_builder(g, 1000);
  fuzz::close_bytes(g);
  if (!again) {
    fprintf(stderr, "fuzz: a written builder state does not read\n");
    abort();
  }
  if (state_bytes(again) != once) {
    fprintf(stderr, "fuzz: a builder state read again writes differently\n");
    abort();
  }
  free_qix_builder(again, 0);
}

// Merges a chunk file of the input: every term below 64, normally or (toc)
// through offsets taken from the input's first words.
void use_chunk(const uint8_t* data, size_t size, bool toc) {
  std::string prefix = std::string(fuzz::scratch_dir()) + "/c";
  qix_builder* b = new_plain_qix_builder(1000);
  if (!b) return;
  set_prefix_qix_builder(b, prefix.c_str());
  b->chunks->chunk_count = 1;
  // This bounds the merge loop below, and the table of contents keeps to it by taking its terms
  // modulo 64.
  b->term_bound = 64;
  if (toc) {
    b->toc_mode = 1;
    b->chunk_only = 1;
    // Up to eight byte pairs become a term and an offset. With size 20, the bytes 3 and 6 give
    // term 3 at 24 % 28 = 24, which lies past the end of the file; adding 8 to the size is what
    // lets such offsets through. The pairs are not cut off: the same bytes are also the start of
    // the chunk file.
    for (size_t i = 0; i + 1 < size && i < 16; i += 2)
      add_int_lists_map(b->chunk_toc, data[i] % 64, data[i + 1] * 4 % (uint32_t)(size + 8));
  }
  // The name is the builder's prefix plus chunk number 0, which is the single chunk that
  // chunk_count announces.
  fuzz::write_file(prefix + ".0.cnk", data, size);
  if (open_readers_qix_chunks(b->chunks, b)) {
    FILE* out = tmpfile();
    d_string* skips = new_d_string(64);
    uint64_t offset = 0;
    uint32_t count = 0;
    // offset runs on across all terms, so after the loop it must equal the number of bytes written
    // to out.
    for (uint32_t t = 0; t < b->term_bound; t++) merge_term_qix_chunks(out, &count, skips, &offset, b->chunks, t, b);
    if ((uint64_t)ftell(out) != offset) abort();
    free_d_string(skips);
    fclose(out);
    qix* index = new_qix();
    index->builder = b;
    set_d_string(index->prefix, prefix.c_str());
    d_string* got = new_d_string(16);
    for (uint32_t t = 0; t < 8; t++) mmap_load_toc_from_builder_chunk_qix_builder(got, index, t, nullptr);
    free_d_string(got);
    // The index only borrowed the builder. Detaching it keeps rm_qix away from it, since
    // free_qix_builder releases it below.
    index->builder = nullptr;
    rm_qix(index, 0);
  }
  free_qix_builder(b, 0);
}

// Decodes a posting record of n occurrences with para and hoc lists when
// levels; false when it does not fit.
bool decode(const uint8_t* p, size_t size, bool levels, uint32_t* gap, std::vector<int32_t> lists[3]) {
  uint32_t rest;
  uint32_t total = read_posting_head_qix(p, size, gap, &rest);
  if (!total) return false;
  size_t at = vbyte_length(*gap) + vbyte_length(rest);
  uint32_t n;
  uint32_t k = decode_vbyte_uint_bounded(&n, p + at, total - at);
  // An occurrence takes at least one byte in a list, so a count above the record's length cannot
  // fit; refusing it here also bounds the loops.
  if (!k || n > total) return false;
  at += k;
  for (int l = 0; l < (levels ? 3 : 1); l++) {
    uint32_t value = 0;
    lists[l].clear();
    for (uint32_t i = 0; i < n; i++) {
      uint32_t g;
      k = decode_vbyte_uint_bounded(&g, p + at, total - at);
      if (!k) return false;
      at += k;
      // Lists hold differences, and the sum starts at zero for each list: the stored values 3, 2,
      // 4 give 3, 5, 9. The sum is unsigned, so large input wraps instead of overflowing a signed
      // integer.
      value += g;
      lists[l].push_back((int32_t)value);
    }
  }
  return true;
}

void use_posting(const uint8_t* data, size_t size, bool levels) {
  uint32_t gap;
  std::vector<int32_t> lists[3];
  if (!decode(data, size, levels, &gap, lists)) return;
  d_string* out = new_d_string(64);
  uint32_t n = (uint32_t)lists[0].size();
  uint32_t len = encode_posting_qix(out, lists[0].data(), levels ? lists[1].data() : nullptr,
                                    levels ? lists[2].data() : nullptr, n, gap);
  uint32_t gap2;
  std::vector<int32_t> again[3];
  // The cheap length check comes first, then decode must succeed before gap2 and again are read.
  // Without levels the second and third lists stay empty and are not compared.
  if (len != out->len || !decode((const uint8_t*)out->buf, out->len, levels, &gap2, again) || gap2 != gap ||
      again[0] != lists[0] || (levels && (again[1] != lists[1] || again[2] != lists[2]))) {
    fprintf(stderr, "fuzz: a re-encoded posting record decodes differently\n");
    abort();
  }
  uint32_t b;
  // The trailer is read backwards from the end of the record and gives the length of what precedes
  // it. A record with 10 bytes before a one-byte trailer must say 10, and 10 + 1 is its full
  // length.
  if (!decode_reverse_vbyte_uint_bounded(&b, (const uint8_t*)out->buf + len, len) ||
      b + vbyte_length(b) != len) {
    fprintf(stderr, "fuzz: a posting record's trailer does not give its length\n");
    abort();
  }
  free_d_string(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t which = fuzz::pick(data[0], READERS);
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  switch (which) {
    case STATE: use_state(body, n, fuzz::regular_file(data[0])); break;
    case CHUNK: use_chunk(body, n, false); break;
    case TOC_CHUNK: use_chunk(body, n, true); break;
    // Bit 6 of the selector byte asks for three lists instead of one; the seeds set it as POSTING
    // | 0x40.
    default: use_posting(body, n, (data[0] & 0x40) != 0); break;
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  // A state with documents, slots, a table of contents and deletions.
  qix_builder* b = new_plain_qix_builder(1000);
  b->context_level = 2;
  b->unit_count = 3;
  b->document_count = 2;
  b->context_count = 2;
  b->term_bound = 9;
  set_d_string(b->urls, "");
  const char* urls[] = {"a", "bb"};
  for (uint32_t d = 0; d < 2; d++) {
    set_int_array(b->url_offsets, d, (int32_t)b->urls->len);
    // The terminating zero is stored with each url, so "a" takes 2 bytes and "bb" 3. The offset is
    // taken before the append and so points at the url's first character.
    append_n_d_string(b->urls, urls[d], strlen(urls[d]) + 1);
    set_int_array(b->doc_first_unit, d, (int32_t)d);
    set_int_array(b->doc_first_bool, d, (int32_t)d);
  }
  b->url_bytes = (uint32_t)b->urls->len;
  set_int_array(b->bool_terms, 0, 4);
  set_int_array(b->bool_terms, 1, 8);
  b->bool_count = 2;
  d_string* record = new_d_string(16);
  // Term 3 comes twice, so the seed holds a term with more than one record.
  for (uint32_t t : {3u, 5u, 3u}) {
    int32_t position = (int32_t)t;
    uint32_t len = encode_posting_qix(record, &position, nullptr, nullptr, 1, t);
    add_posting_qix_chunks(b->chunks, record->buf, len, t, b);
    set_int_array(b->term_of_slot, b->slot_count++, (int32_t)t);
  }
  add_int_lists_map(b->chunk_toc, 3, 0);
  const char* gone[] = {"bb"};
  delete_docs_qix_builder(b, gone, 1, nullptr);
  // The state is saved while the records are still pending, before they are written to the chunk
  // buffer below.
  fuzz::add_seed(out, STATE, state_bytes(b));
  // The chunk those records make.
  write_buffer_qix_chunks(b->chunks->buffer, b->chunks->pending, b);
  std::string chunk(b->chunks->buffer->bytes->buf, b->chunks->buffer->length);
  fuzz::add_seed(out, CHUNK, chunk);
  // The explicit length 2 keeps the zero byte, which would otherwise end the string. The pair
  // reads as term 3 at offset 0.
  fuzz::add_seed(out, TOC_CHUNK, std::string("\x03\x00", 2) + chunk);
  free_qix_builder(b, 0);
  // Posting records: short, crossing a code boundary, with levels.
  int32_t positions[130], levels[130];
  // Positions rise by 3 up to 387, and levels repeat each value up to seven times, so their
  // differences include zeros.
  for (int32_t i = 0; i < 130; i++) positions[i] = i * 3, levels[i] = i / 7;
  // 124 still fits in 7 bits and 130 does not, so the counts fall on both sides of that limit.
  for (uint32_t n : {1u, 3u, 124u, 130u}) {
    encode_posting_qix(record, positions, nullptr, nullptr, n, n * 50);
    fuzz::add_seed(out, POSTING, std::string(record->buf, record->len));
    encode_posting_qix(record, positions, levels, levels, n, n);
    fuzz::add_seed(out, POSTING | 0x40, std::string(record->buf, record->len));
  }
  free_d_string(record);
}
