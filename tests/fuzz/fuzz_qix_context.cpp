// Context records decoded from an index's context data, and the document
// filter driven by input bytes over a small document table. A record that
// decodes writes, decodes and writes again to the same bytes; its view
// agrees with the decoder; nothing reads outside the record or the tables.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "search/index/doc_values/auth_set.h"
#include "search/index/records/qix_context.h"
#include "search/index/records/qix_context_fixture.h"
#include "search/postings/filter/qix_term_filter.h"
#include "search/postings/filter/doc_filter.h"
#include "search/postings/filter/doc_filter_fixture.h"
#include "search/index/context/query_context.h"
#include "harness.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

namespace {

// Checks context records and the document filter against a second way of getting the same answer.
// Record inputs become one or two records in a small index, where the view must agree with the
// reader and each decoded record must survive being written and decoded again. Filter inputs are
// consumed byte by byte to build documents, an index and a filter, and a copy of that filter must
// decide like the original for each unit. The filter path keeps one query context across inputs,
// and its node pool supplies the nodes of the int tree.
enum reader : uint32_t { RECORD, TWO_RECORDS, FILTER, READERS };

using qix_context_test::context_index;
using qix_context_test::record_bytes;

std::string written_record(qix_context* c) {
  std::vector<uint8_t> b = record_bytes(c);
  return std::string(b.begin(), b.end());
}

// Decodes every record of x; each that decodes goes round again.
void use_records(context_index& x, uint32_t count) {
  // The same objects serve all records in turn, so anything one record leaves behind can show up
  // as a difference in the next.
  qix_context* c = new_qix_context();
  qix_context* back = new_qix_context();
  d_string* text = new_d_string(64);
  qix_context_view* v = new_qix_context_view();
  // Runs one past the last record, so the view and the reader must also agree on a context the
  // input did not supply.
  for (uint32_t i = 0; i <= count; i++) {
    // The view, which scans read without building a context, accepts
    // exactly what the reader accepts and sees the same terms and annotations.
    uint32_t viewed = view_qix_context(v, 0, i, x.index);
    uint32_t read = read_qix_context(c, 0, i, x.index, nullptr);
    // The counts are compared only after a successful read. A term takes one flat entry and an
    // annotation two: 5 terms and 3 annotations make a flat length of 11.
    bool same = viewed == read && (!read || (v->term_count == c->term_count &&
                                             2 * v->annotation_count + v->term_count == c->flat_length));
    if (!same) {
      fprintf(stderr, "fuzz: the view of a context record disagrees with its reader\n");
      abort();
    }
    if (!read) continue;
    write_text_qix_context(text, c, x.index, nullptr);
    write_debug_qix_context(text, c, x.index, nullptr);
    std::string once = written_record(c);
    if (!decode_qix_context(back, (const uint8_t*)once.data(), once.size())) {
      fprintf(stderr, "fuzz: a written context record does not decode\n");
      abort();
    }
    if (written_record(back) != once) {
      fprintf(stderr, "fuzz: a context record decoded again writes differently\n");
      abort();
    }
    qix_context_cursor* k = new_qix_context_cursor();
    uint32_t steps = 0;
    // The cursor returns 100000000 at its end and must stop once at each term and each annotation,
    // so 5 terms and 3 annotations take 8 steps.
    for (uint32_t id = first_qix_context_cursor(k, c); id != 100000000; id = next_qix_context_cursor(k, c)) steps++;
    if (steps != c->term_count + c->annotation_count) abort();
    free_qix_context_cursor(k);
  }
  free_qix_context_view(v);
  free_d_string(text);
  free_qix_context(back);
  free_qix_context(c);
}

// Bytes as a stream of small numbers.
struct byte_source {
  const uint8_t* p;
  size_t n;
  // Takes one byte per call, so 200 with bound 64 gives 8. Once the bytes run out it returns 0,
  // which lets any input length build a complete case. bound must not be zero.
  uint32_t next(uint32_t bound) { return n ? (uint32_t)(n--, *p++) % bound : 0; }
};

// Builds a tree by taking bytes in preorder. Kind 0 is a leaf with a range; the other kinds get
// zero to three children. Below depth 4 a leaf is forced without using a byte, so the recursion
// ends at depth 5, and exhausted input gives leaves as well.
qix_filter_node* node_from(byte_source& in, qix_filter_node_pool* pool, uint32_t depth) {
  qix_filter_node* n = take_qix_filter_node(pool);
  n->kind = depth > 4 ? 0 : in.next(5);
  if (n->kind == 0) {
    uint32_t f = in.next(5);
    // Fields 0 to 2 match the three ints given to each document, 3 is one past them, and 4 is
    // replaced by 100000000. The minimum and maximum are drawn independently, so empty ranges
    // occur.
    n->field = f == 4 ? 100000000 : f;
    n->has_min = in.next(2), n->min = in.next(256);
    n->has_max = in.next(2), n->max = in.next(256);
    return n;
  }
  uint32_t children = in.next(4);
  for (uint32_t i = 0; i < children; i++) add_child_qix_filter_node(n, node_from(in, pool, depth + 1));
  return n;
}

void use_filter(const uint8_t* data, size_t size) {
  byte_source in{data, size};
  uint32_t ndocs = 1 + in.next(8);
  std::vector<doc_filter_test::doc> docs(ndocs);
  for (auto& d : docs) {
    d.date = 20200000 + in.next(64), d.to_date = in.next(2) ? d.date + in.next(8) : d.date;
    d.url = "u" + std::to_string(in.next(4));
    d.x = (float)in.next(180) - 90, d.y = (float)in.next(255) - 127;
    for (uint32_t i = 0; i < 3; i++) d.ints.push_back(in.next(256));
    // t only rises, so the terms come out sorted and without duplicates. With k = 2, the bytes 0,
    // 1, 1 give terms 1 and 2.
    for (uint32_t t = 0, k = in.next(6); t < 16 && d.bools.size() < k; t++)
      if (in.next(2)) d.bools.push_back(t);
    d.auth = in.next(3);
    for (uint32_t u = 0, k = 1 + in.next(3); u < k; u++) d.fields.push_back(in.next(3));
  }
  qix* index = doc_filter_test::make_doc_index(docs, 3, in.next(2), in.next(2), in.next(32));
  // One context for every input, as a server keeps one per caller.
  static qix_query_context* context = new_query_context_qix();
  qix_term_filter* f = new_qix_term_filter();
  for (uint32_t i = 0, k = in.next(3); i < k; i++) add_field_qix_term_filter(f, in.next(4));
  f->date_flag = in.next(2), f->from_date = 20200000 + in.next(64), f->to_date = 20200000 + in.next(80);
  for (uint32_t i = 0, k = in.next(5); i < k; i++) {
    // Documents carry terms 0 to 15, so 16 is a term none of them has, and 17 is replaced by
    // 100000000.
    uint32_t id = in.next(18);
    // groups and constraint_ids are parallel arrays. Both writes must use the same index, so the
    // count moves only in the second.
    set_int_array(f->groups, f->constraint_count, (int32_t)in.next(4));
    set_int_array(f->constraint_ids, f->constraint_count++, id == 17 ? 100000000 : (int32_t)id);
    f->group_count = 4;
  }
  for (uint32_t i = 0, k = in.next(3); i < k; i++) set_int_array(f->excluded, f->excluded_count++, (int32_t)in.next(16));
  // Both sorts run after the last term is added and before the filter is copied, so the copy
  // receives the lists in their final order.
  sort_bool_terms_qix_term_filter(f);
  sort_excluded_terms_qix_term_filter(f);
  if (in.next(2)) f->int_tree = node_from(in, context->node_pool, 0);
  f->has_loc_x = in.next(2), f->has_loc_y = in.next(2), f->has_max_dist = in.next(2);
  f->loc_x = (float)in.next(180) - 90, f->loc_y = (float)in.next(255) - 127, f->max_dist_sq = (float)in.next(256) * 100;
  f->planar = in.next(2);
  f->auth->in_use = in.next(2), f->auth->answered = in.next(2);
  // At most seven answers are set while there can be eight documents, so the answers may cover
  // only some of the index.
  for (uint32_t d = 0, k = in.next(8); d < k; d++) set_char_d_string(f->auth->allowed, d, (char)in.next(2));
  uint32_t mode = in.next(2);
  qix_term_filter* copy = new_qix_term_filter();
  copy_qix_term_filter(copy, f);
  for (uint32_t u = 0; u < index->docs->unit_count; u++) {
    uint32_t stop = 0;
    uint32_t a = filter_by_location_qix(&stop, mode, f, u, 0, index, context);
    uint32_t b = filter_by_location_qix(&stop, mode, copy, u, 0, index, context);
    if (a != b) {
      fprintf(stderr, "fuzz: a copied filter decides differently\n");
      abort();
    }
  }
  free_qix_term_filter(copy);
  free_qix_term_filter(f);
  rm_qix(index, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t which = fuzz::pick(data[0], READERS);
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  if (which == FILTER) {
    use_filter(body, n);
    return 0;
  }
  std::vector<std::vector<uint8_t>> records;
  if (which == TWO_RECORDS && n) {
    // The first byte is the first record's length, cut to what is left. Of 5 bytes starting with
    // 2, each record gets 2; starting with 200, the first gets 4 and the second is empty.
    size_t cut = body[0] < n - 1 ? body[0] : n - 1;
    records.emplace_back(body + 1, body + 1 + cut);
    records.emplace_back(body + 1 + cut, body + n);
  } else {
    records.emplace_back(body, body + n);
  }
  // Level 4, or 2 for a selector with bit 6 set (refused as a whole).
  context_index x((data[0] & 0x40) ? 2 : 4, records);
  use_records(x, (uint32_t)records.size());
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  qix_context* c = qix_context_test::sample_context();
  for (uint32_t level : {3u, 4u}) {
    c->level = level;
    fuzz::add_seed(out, RECORD, written_record(c));
  }
  // The loop left c at level 4, so this record is written at the level that the entry point uses
  // for the pair.
  std::string first = written_record(c);
  clear_qix_context(c);
  // The ids sit at the edges of 7-bit groups, 127 against 128 and 16384 = 2^14, and end at the
  // largest 32-bit value.
  for (uint32_t id : {1u, 127u, 128u, 16384u, 4294967295u}) add_term_qix_context(c, id, id & 1 ? 2 : 1, "F");
  add_annotation_qix_context(c, 1, 2, 7);
  add_annotation_qix_context(c, 0, 4, 8);
  add_annotation_qix_context(c, 3, 1, 9);
  std::string second = written_record(c);
  // The leading byte is the length that the entry point cuts by, so the first record has to stay
  // below 256 bytes.
  fuzz::add_seed(out, TWO_RECORDS, std::string(1, (char)first.size()) + first + second);
  std::string filter;
  // 37 is odd, so the 64 bytes all differ. They start 11, 48: the first gives 1 + 11 % 8 = 4
  // documents, the second a date of 20200048.
  for (uint32_t i = 0; i < 64; i++) filter.push_back((char)(i * 37 + 11));
  fuzz::add_seed(out, FILTER, filter);
  free_qix_context(c);
}
