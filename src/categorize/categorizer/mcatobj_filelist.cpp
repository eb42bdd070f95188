// Batch categorization of a file list through a categorizer bundle.
#include "categorize/categorizer/mcatobj_filelist.h"

#include <stdio.h>
#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "filters/doctext/document_text.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "parsekit/xml/nxml.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/categorizer/mcatobj.h"
#include "categorize/categorizer/mcatobj_internal.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "unicode/html/html_text_options.h"

namespace {

// The index the hash lookups give for an unknown name; look_up passes it on to its callers.
constexpr uint32_t ABSENT = 100000000;
// Longer document text is cut to this length before it is categorized.
constexpr uint32_t DOCUMENT_TEXT_LIMIT = 4096;
constexpr uint32_t FREELY_KEPT = 30;
// Used twice: for a name's running sum while documents are added, and for its share of the best
// sum when the names are listed.
constexpr float RELATIVE_FLOOR = 0.15f;

// The value of name in the bundle (into value) and its index; ABSENT when unknown.
uint32_t look_up(mcatobj_bundle* bundle, const char* name, d_string* value) {
  uint32_t index = find_static_hash_string(name, bundle->keys);
  // With a values table, the key's index selects the value there; without one, the value is the
  // string stored with the key in the hash itself.
  if (bundle->values) {
    if (index == ABSENT) return ABSENT;
    set_d_string(value, get_static_d_strings(index, bundle->values));
    return index;
  }
  if (get_svalue_static_hash_string(value, name, bundle->keys) == ABSENT) return ABSENT;
  return index;
}

void append_item(d_string* list, const char* text) {
  append_d_string(list, text);
  // The "$" ends each item rather than separating them, so three items give three "$" and an empty
  // item still leaves its mark. This keeps keys, values and second values aligned by position.
  append_char_d_string(list, '$');
}

// Working objects made once per call and reused for each line. The names, the pair count and the
// three output strings are reset per line; value is scratch that several steps overwrite, so
// nothing may rely on it across a look_up or a document load.
struct batch {
  mcatobj_context* context;
  mcatobj_engine* engine;
  mcatobj_input* input;
  mcatobj_result* result;
  nxml_parser* parser;
  nxml_doc* doc;
  fso_scratch_pool* pool;
  uint8_t* options;
  hash_string* names;        // name -> pair index
  d_strings* names_by_index; // pair index -> name
  mcatobj_score_pair* pairs;
  mcatobj_score_pair* heap;
  uint32_t pair_capacity;
  uint32_t pair_count;
  d_string *line, *text, *work, *value, *classes, *keys, *values, *seconds;
};

bool grow_pairs(batch* b) {
  if (b->pair_count < b->pair_capacity) return true;
  uint32_t n = b->pair_capacity ? b->pair_capacity * 2 : 64;
  void* p = realloc_mem(b->pairs, (uint64_t)n * sizeof(mcatobj_score_pair));
  if (!p) return false;
  // Stored before the heap is grown, so the batch holds the current block even if the second call
  // fails. The capacity changes only when both have succeeded.
  b->pairs = (mcatobj_score_pair*)p;
  void* h = realloc_mem(b->heap, (uint64_t)(n + 1) * sizeof(mcatobj_score_pair));
  if (!h) return false;
  b->heap = (mcatobj_score_pair*)h;
  b->pair_capacity = n;
  return true;
}

// Adds the relative scores of one document's categories to their names.
void add_document(batch* b, mcatobj_bundle* bundle) {
  clear_mcatobj_result(b->result);
  uint32_t n = categorize_document_mcatobj(b->result, b->input, bundle->categorizer, b->context, b->engine);
  if (n == 0) return;
  // Result 0 supplies the score that the others are divided by. The test below is written with
  // "not greater", so a NaN also ends the document here.
  float top = get_score_mcatobj_result(0, b->result);
  // Scores relative to a top of 0 say nothing: the document adds no names.
  if (!(top > 0.0f)) return;
  for (uint32_t q = 0; q < n; q++) {
    const char* name = get_name_mcatobj_result(q, b->result);
    if (!name) name = "";
    uint32_t p = find_hash_string(name, b->names);
    if (p == ABSENT) {
      if (!grow_pairs(b)) return;
      p = b->pair_count++;
      set_hash_string(b->names, name, p);
      set_d_strings(b->names_by_index, p, name);
      b->pairs[p].score = 0.0f;
      // Ranking moves the pairs, so each carries its own index to find its name again afterwards.
      // A float holds whole numbers exactly up to 2^24.
      b->pairs[p].entry = (float)p;
    }
    // With a top of 10, a score of 4 adds 0.4. A score of 1 gives 0.1, below the floor, and ends
    // the document; a name that already had 0.4 would reach 0.5 and stay. A new name that fails
    // here remains registered with a sum of 0.
    float a = get_score_mcatobj_result(q, b->result) / top + b->pairs[p].score;
    if (a < RELATIVE_FLOOR) return;
    b->pairs[p].score = a;
  }
}

// Document mode: returns the count of names kept, or -1 when the line has no ':'.
int32_t document_line(batch* b, mcatobj_bundle* bundle, const char* after_star) {
  // The text between the "*" and this colon is not used; the paths follow the colon, separated by
  // "*".
  const char* colon = strchr(after_star, ':');
  if (!colon) return -1;
  clear_hash_string(b->names);
  clear_d_strings(b->names_by_index);
  b->pair_count = 0;
  const char* p = colon + 1;
  while (true) {
    const char* end = strchr(p, '*');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    // Two "*" in a row, or one at the end, give an empty piece, which is skipped. A document that
    // cannot be loaded is skipped too, without failing the line.
    if (len > 0) {
      set_n_d_string(b->value, p, len);
      if (load_document_text(b->text, b->value->buf, b->doc, b->parser, b->options, b->pool, b->work) >= 1) {
        // By now the markup has been dealt with by the loader, so the format is plain text
        // whatever the document was.
        set_format_mcatobj_input(b->input, "txt");
        if (b->text->len > DOCUMENT_TEXT_LIMIT) set_len_d_string(b->text, DOCUMENT_TEXT_LIMIT);
        set_text_mcatobj_input(b->input, b->text->buf ? b->text->buf : "");
        add_document(b, bundle);
      }
    }
    if (!end) break;
    p = end + 1;
  }
  if (b->pair_count > 1) rank_score_pairs_mcatobj(b->pairs, b->heap, b->pair_count);
  int32_t count = 0;
  for (uint32_t j = 0; j < b->pair_count; j++) {
    // The pairs are in falling order, so the first one that fails ends the list. count holds the
    // names found in the bundle, not the pairs seen. After 30 of them, a sum of 1 against a best
    // of 8 gives 0.125 and stops the loop.
    if (!((uint32_t)count < FREELY_KEPT || b->pairs[j].score / b->pairs[0].score >= RELATIVE_FLOOR)) break;
    const char* name = get_d_strings(nullptr, b->names_by_index, (uint32_t)b->pairs[j].entry);
    uint32_t index = look_up(bundle, name, b->value);
    if (index == ABSENT) continue;
    append_item(b->keys, name);
    append_item(b->values, b->value->buf ? b->value->buf : "");
    append_item(b->seconds, bundle->second && index != ABSENT ? get_static_d_strings(index, bundle->second) : "");
    count++;
  }
  return count;
}

// Class mode: returns the count of classes kept, or -1 when the base name has none.
int32_t class_line(batch* b, mcatobj_bundle* bundle, const char* base) {
  if (!bundle->classes) return -1;
  // The class names come back in one buffer, each ended by a NUL, which is how the loop below
  // steps through them.
  uint32_t n = get_info_strings_clmatcher(b->classes, base, bundle->classes, '\t');
  // -1 sends the caller on to document mode. Classes that are found but missing from the bundle
  // give 0 instead, and the line is stored with a count of 0.
  if (n == 0) return -1;
  int32_t count = 0;
  const char* c = b->classes->buf;
  for (uint32_t k = 0; k < n; k++, c += strlen(c) + 1) {
    if (look_up(bundle, c, b->value) == ABSENT) continue;
    append_item(b->keys, c);
    append_item(b->values, b->value->buf ? b->value->buf : "");
    count++;
  }
  return count;
}

void free_batch(batch* b) {
  free_mcatobj_result(b->result, 0);
  free_mcatobj_input(b->input, 0);
  free_mcatobj_engine(b->engine, 0);
  free_mcatobj_context(b->context, 0);
  free_nxml_doc(b->doc, 0);
  free_nxml_parser(b->parser, 0);
  release_fso_scratch_pool(b->pool, 0);
  free_mem(b->options);
  if (b->names) free_hash_string(b->names);
  free_d_strings(b->names_by_index, 0);
  free_mem(b->pairs);
  free_mem(b->heap);
  d_string* strings[] = {b->line, b->text, b->work, b->value, b->classes, b->keys, b->values, b->seconds};
  for (d_string* s : strings) free_d_string(s);
}

}  // namespace

uint32_t categorize_file_list_mcatobj(const char* list_path, d_strings* line_names, int_array* counts,
                                      d_strings* keys, d_strings* values, d_strings* second_values,
                                      mcatobj_bundle* bundle) {
  FILE* list = list_path ? fopen(list_path, "re") : nullptr;
  if (!list) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.\n", list_path ? list_path : "(null)");
    return 0;
  }
  // The zeroed capacity and pointers make the first grow_pairs call allocate 64 pairs.
  batch b{};
  b.context = new_mcatobj_context();
  if (b.context) set_mode_mcatobj_context(b.context, 2);
  b.engine = new_mcatobj_engine();
  b.input = new_mcatobj_input();
  b.result = new_mcatobj_result();
  b.parser = new_nxml_parser();
  b.doc = new_nxml_doc();
  b.pool = new_fso_scratch_pool();
  b.options = new_html_text_options();
  b.names = new_hash_string(251, 0);
  b.names_by_index = new_d_strings(100);
  d_string** strings[] = {&b.line, &b.text, &b.work, &b.value, &b.classes, &b.keys, &b.values, &b.seconds};
  bool ok = b.context && b.engine && b.input && b.result && b.names && b.names_by_index && grow_pairs(&b);
  // The allocation stands before "&& ok", so it runs for each string even after an earlier failure
  // and no pointer is left unset.
  for (d_string** s : strings) ok = (*s = new_d_string(256)) != nullptr && ok;
  uint32_t i = 0;
  // A bundle without a categorizer or keys skips the loop, and the result is 0 with no error
  // reported.
  while (ok && bundle && bundle->categorizer && bundle->keys && read_line_d_string(b.line, list)) {
    const char* line = b.line->buf ? b.line->buf : "";
    const char* star = strchr(line, '*');
    if (!star) continue;
    set_n_d_string(b.value, line, (uint64_t)(star - line));
    // The name gets its own copy because value is overwritten while the line is processed.
    d_string* name = new_copy_d_string(b.value->buf ? b.value->buf : "");
    if (!name) break;
    const char* base = strrchr(name->buf, '/');
    // The backslash is tried only when there is no "/": "a/b\c" gives "b\c", and "a\b" gives "b".
    if (!base) base = strrchr(name->buf, '\\');
    base = base ? base + 1 : name->buf;
    clear_d_string(b.keys);
    clear_d_string(b.values);
    clear_d_string(b.seconds);
    int32_t count = class_line(&b, bundle, base);
    if (count < 0) count = document_line(&b, bundle, star + 1);
    if (count >= 0) {
      set_d_strings(line_names, i, name->buf);
      set_int_array(counts, i, count);
      set_d_strings(keys, i, b.keys->buf ? b.keys->buf : "");
      set_d_strings(values, i, b.values->buf ? b.values->buf : "");
      set_d_strings(second_values, i, b.seconds->buf ? b.seconds->buf : "");
      // i moves on only for a stored line, so the five outputs share one row number without gaps.
      i++;
    }
    free_d_string(name);
  }
  free_batch(&b);
  fclose(list);
  return i;
}
