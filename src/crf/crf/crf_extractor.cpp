// Feature templates, attribute extraction and training data files.
#include "crf/crf/crf_extractor.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "crf/crf/crf_template.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/regex/regex.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

// ---- sequences

crf_sequence* new_crf_sequence(uint32_t n, uint32_t room) {
  // Zeroed memory makes both capacities 0 and both pointers null, so reserve allocates for any
  // nonzero size and a failed build can be freed as it stands.
  crf_sequence* s = (crf_sequence*)alloc_zeroed_mem(sizeof(crf_sequence));
  if (!s) return nullptr;
  if (!reserve_crf_sequence(s, n, room)) {
    free_crf_sequence(s);
    return nullptr;
  }
  return s;
}

// Grows the sequence without shrinking either dimension: with room for 10 items of 5 attributes,
// asking for 20 of 3 gives 20 of 5. Growing drops the old contents, while a call that fits leaves
// them in place, so a caller must reset the items it fills.
int32_t reserve_crf_sequence(crf_sequence* s, uint32_t n, uint32_t room) {
  if (n > s->item_capacity || room > s->attribute_room) {
    uint32_t items = n > s->item_capacity ? n : s->item_capacity;
    uint32_t per_item = room > s->attribute_room ? room : s->attribute_room;
    uint64_t cells = (uint64_t)items * per_item;
    // The product of two 32-bit counts fits in 64 bits, but its size in bytes might not.
    if (cells > UINT64_MAX / sizeof(crf_attribute)) return 0;
    crf_item* item_block = (crf_item*)alloc_zeroed_mem((uint64_t)(items ? items : 1) * sizeof(crf_item));
    crf_attribute* attribute_block = (crf_attribute*)alloc_mem((cells ? cells : 1) * sizeof(crf_attribute));
    // Nothing of s has changed yet, so after a failure it keeps its old blocks and count.
    if (!item_block || !attribute_block) {
      free_mem(item_block);
      free_mem(attribute_block);
      return 0;
    }
    for (uint32_t i = 0; i < items; i++) {
      // Each item gets a fixed stretch of the one shared block: with 5 per item, item 2 starts at
      // cell 10. The items' pointers are therefore not freed one by one.
      item_block[i].attributes = attribute_block + (uint64_t)i * per_item;
      item_block[i].label = QB_ABSENT;
    }
    free_mem(s->items);
    free_mem(s->attribute_block);
    s->items = item_block;
    s->attribute_block = attribute_block;
    s->item_capacity = items;
    s->attribute_room = per_item;
  }
  s->item_count = n;
  return 1;
}

void free_crf_sequence(crf_sequence* s) {
  if (!s) return;
  free_mem(s->items);
  free_mem(s->attribute_block);
  free_mem(s);
}

// ---- the extractor

namespace {

constexpr uint32_t TRAINING_DICTIONARY_SIZE = 10000000;

}  // namespace

crf_feature_extractor* new_crf_feature_extractor(uint32_t mode) {
  crf_feature_extractor* x = (crf_feature_extractor*)alloc_zeroed_mem(sizeof(crf_feature_extractor));
  if (!x) return nullptr;
  x->template_lines = new_d_strings(50);
  x->template_parts = new_array_2d(50);
  x->part_counts = new_int_array(50);
  x->labels = new_hash_string(100, 0);
  x->label_names = new_d_strings(100);
  bool ok = x->template_lines && x->template_parts && x->part_counts && x->labels && x->label_names;
  // The attribute and feature tables exist in training mode only; extract_crf_sequence refuses to
  // train on an extractor made without them.
  if (ok && mode == CRF_TRAINING) {
    x->attributes = new_hash_string(TRAINING_DICTIONARY_SIZE, 0);
    x->features = new_hash_string(TRAINING_DICTIONARY_SIZE, 0);
    x->feature_records = new_ptr_array(TRAINING_DICTIONARY_SIZE);
    ok = x->attributes && x->features && x->feature_records;
  }
  if (!ok) {
    free_crf_feature_extractor(x);
    return nullptr;
  }
  return x;
}

// Also frees an extractor whose construction failed halfway, which is why the members read through
// here are tested for null first.
void free_crf_feature_extractor(crf_feature_extractor* x) {
  if (!x) return;
  if (x->template_lines) free_d_strings(x->template_lines, x->template_lines->owner);
  free_int_array_2d(x->template_parts);
  free_array(x->part_counts);
  free_hash_string(x->attributes);
  free_hash_string(x->labels);
  if (x->label_names) free_d_strings(x->label_names, x->label_names->owner);
  free_hash_string(x->features);
  // The feature records are the trainer's, each one allocation.
  if (x->feature_records)
    for (uint32_t i = 0; i < x->feature_records->size; i++) free_mem(x->feature_records->items[i]);
  free_array(x->feature_records);
  free_mem(x);
}

// ---- templates

namespace {

// Base-10 value of the bytes [p, end): optional blanks and sign, then digits,
// stopping at the first other byte; saturated to 32 bits; 0 when nothing is there.
int32_t field_value(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    // Holding the value at 2147483648 keeps long digit strings from overflowing. It is one above
    // INT32_MAX so that, negated, it still reaches INT32_MIN; a positive one is cut to INT32_MAX
    // below.
    if (v > INT32_MAX) v = (int64_t)INT32_MAX + 1;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  return (int32_t)v;
}

// Parses one template line into row t of the parts and its part count.
void parse_template_line(crf_feature_extractor* x, uint32_t t, const char* line) {
  // A line "w=[-1,0]/[0,0]" gives the row -1, 0, 0, 0 and a part count of 2. A line without "="
  // starts at its end and yields one part with offset and column 0.
  const char* eq = strchr(line, '=');
  const char* p = eq ? eq + 1 : line + strlen(line);
  uint32_t k = 0;
  for (;;) {
    const char* end = strchr(p, '/');
    if (!end) end = p + strlen(p);
    // Without its first and last byte a part holds "offset,column".
    const char* inner = end - p >= 2 ? p + 1 : end;
    const char* inner_end = end - p >= 2 ? end - 1 : end;
    const char* comma = (const char*)memchr(inner, ',', (size_t)(inner_end - inner));
    int32_t offset = field_value(inner, comma ? comma : inner_end);
    int32_t column = comma ? field_value(comma + 1, inner_end) : 0;
    set_int_array_2d(x->template_parts, t, 2 * k, offset);
    set_int_array_2d(x->template_parts, t, 2 * k + 1, column);
    k++;
    if (!*end) break;
    p = end + 1;
  }
  set_int_array(x->part_counts, t, (int32_t)k);
}

void add_template_line(crf_feature_extractor* x, const char* line) {
  // The line is stored before it is parsed, and the count moves only after both, so a template has
  // the same index in the lines, the parts and the part counts.
  if (append_d_strings(x->template_lines, line) == QB_ABSENT) return;
  parse_template_line(x, x->template_count, line);
  x->template_count++;
}

}  // namespace

uint32_t parse_crf_templates(crf_feature_extractor* x, FILE* file, const crf_list* records) {
  // Templates parsed earlier are replaced, not added to. The part counts need no clearing, since
  // they are read only for templates below the count and rewritten as each is added.
  clear_d_strings(x->template_lines);
  clear_int_array_2d(x->template_parts);
  x->template_count = 0;
  d_string* line = new_d_string(100);
  if (!line) return 0;
  if (file) {
    while (read_line_d_string(line, file))
      if (line->buf[0] && line->buf[0] != '#') add_template_line(x, line->buf);
  } else if (records) {
    for (uint32_t i = 0; i < records->count; i++) {
      const crf_template* t = (const crf_template*)get_ptr_array(records->items, i);
      // The record's own index is passed on, so a missing record leaves a gap in the numbers
      // instead of shifting the later ones.
      if (t) add_template_line(x, format_crf_template(t, i, line));
    }
  }
  free_d_string(line);
  return x->template_count;
}

// ---- extraction

namespace {

// Columns that count in row r.
uint32_t columns_of(const crf_rows* rows, uint32_t r) {
  const d_strings* l = (const d_strings*)get_ptr_array(rows->rows, r);
  if (!l) return 0;
  return l->count < rows->column_limit ? l->count : rows->column_limit;
}

// The text of (r, column), null when the column is missing.
const char* cell_of(const crf_rows* rows, uint32_t r, uint32_t column) {
  // A negative column arrives here as a huge unsigned number and so counts as missing.
  if (column >= columns_of(rows, r)) return nullptr;
  return get_d_strings(nullptr, (const d_strings*)get_ptr_array(rows->rows, r), column);
}

// Builds template k's attribute text at position t into out; false when an
// addressed token lacks its column.
bool build_attribute(const crf_feature_extractor* x, uint32_t k, const crf_rows* rows, uint32_t t, d_string* out) {
  // With the template "w=[-1,0]/[0,0]" and the tokens "the cat", position 1 gives "w=the/cat" and
  // position 0 gives "w=/cat". A part outside the sequence stays empty but keeps its slash, while
  // a missing or empty cell inside it drops the whole attribute.
  const char* line = get_d_strings(nullptr, x->template_lines, k);
  const char* eq = strchr(line, '=');
  uint64_t name_length = eq ? (uint64_t)(eq - line) : strlen(line);
  set_len_d_string(out, 0);
  append_bytes_d_string(out, line, name_length);
  append_char_d_string(out, '=');
  uint32_t parts = (uint32_t)get_int_array(x->part_counts, k);
  const int32_t* cells = get_row_items_int_array_2d(x->template_parts, k);
  if (!cells) return false;
  for (uint32_t p = 0; p < parts; p++) {
    // Added in 64 bits, so a large offset cannot wrap round into the sequence.
    int64_t at = (int64_t)t + cells[2 * p];
    if (at >= 0 && at < (int64_t)rows->n) {
      const char* text = cell_of(rows, (uint32_t)at, (uint32_t)cells[2 * p + 1]);
      if (!text || !*text) return false;
      append_fast_d_string(out, text);
    }
    if (p + 1 < parts) append_char_d_string(out, '/');
  }
  return true;
}

// The id of a label name, entering it when new; 100000000 (nothing entered)
// when there is no memory for it.
uint32_t label_id(crf_feature_extractor* x, const char* name) {
  uint32_t id = find_hash_string(name, x->labels);
  if (id != QB_ABSENT) return id;
  // Ids count up from 0 in order of first appearance, so an id is also the label's index in
  // label_names.
  id = x->label_count;
  uint32_t before = x->labels->count;
  // The name is known to be new, so an unchanged table size means it could not be entered.
  if (set_hash_string(x->labels, name, id) == before) return QB_ABSENT;
  if (append_d_strings(x->label_names, name) == QB_ABSENT) {
    // Undone so that the table holds no id without a name in the list.
    remove_hash_string(x->labels, name);
    return QB_ABSENT;
  }
  x->label_count++;
  return id;
}

}  // namespace

int32_t extract_crf_sequence(crf_feature_extractor* x, scratch_pool* pool, const crf_rows* rows,
                             crf_sequence* s, uint32_t mode, const static_hash_string* dictionary) {
  bool training = mode == CRF_TRAINING;
  if (training && !x->attributes) return 0;
  uint32_t n = rows->n;
  // A template gives at most one attribute per token, so room for template_count attributes per
  // item is enough for the loop below.
  if (!reserve_crf_sequence(s, n, x->template_count)) return 0;
  d_string* text = get_tmp_d_string(pool);
  if (!text) return 0;
  // In training every label and attribute gets an id: none means no memory.
  bool ok = true;
  for (uint32_t t = 0; ok && t < n; t++) {
    crf_item* item = &s->items[t];
    // The sequence may be reused from an earlier call, so the old count and label are cleared
    // before any early continue.
    item->attribute_count = 0;
    item->label = QB_ABSENT;
    if (training) {
      uint32_t columns = columns_of(rows, t);
      // In training the last column that counts is the label. A token without one stays in the
      // sequence with an absent label and no attributes.
      const char* label = columns ? cell_of(rows, t, columns - 1) : nullptr;
      if (!label || !*label) continue;
      item->label = label_id(x, label);
      ok = item->label != QB_ABSENT;
    }
    for (uint32_t k = 0; ok && k < x->template_count; k++) {
      if (!build_attribute(x, k, rows, t, text)) continue;
      // Training enters new texts in the dictionary, while tagging only looks them up and skips
      // unknown ones. Without a dictionary, tagging finds no attributes.
      uint32_t id = training ? find_or_add_hash_string(text->buf, x->attributes)
                    : dictionary ? find_static_hash_string(text->buf, (static_hash_string*)dictionary)
                                 : QB_ABSENT;
      // An absent id means lack of memory in training, which ends the extraction, but merely an
      // unknown attribute in tagging.
      ok = id != QB_ABSENT || !training;
      if (id == QB_ABSENT) continue;
      crf_attribute* a = &item->attributes[item->attribute_count++];
      a->id = id;
      a->value = 1.0;
    }
  }
  release_tmp_d_string(pool, text);
  if (!ok) return 0;
  if (training) {
    x->attribute_count = x->attributes->count;
    if (n > x->longest) x->longest = n;
  }
  return 1;
}

// ---- training data files

namespace {

struct data_reader {
  crf_feature_extractor* x;
  scratch_pool* pool;
  // Only the first count entries are in use; later ones may still point to lists already given
  // back to the pool.
  ptr_array* tokens;  // d_strings of the current sequence's token lines
  uint32_t count;
};

// Extracts the pending sequence, appends it (counted in *appended) and gives its
// field lists back; false when it was lost for want of memory.
bool finish_sequence(data_reader* r, crf_list* sequences, uint32_t* appended) {
  if (!r->count) return true;
  // The column limit is set to the maximum so that every field of a line counts, the label
  // included.
  crf_rows rows = {r->tokens, r->count, UINT32_MAX};
  crf_sequence* s = new_crf_sequence(r->count, r->x->template_count);
  uint32_t before = sequences->count;
  // push_crf_list is judged by the list having grown; a sequence that did not get in is still
  // owned here and is freed.
  bool kept = s && extract_crf_sequence(r->x, r->pool, &rows, s, CRF_TRAINING, nullptr) &&
              push_crf_list(sequences, s) > before;
  if (kept) (*appended)++;
  else free_crf_sequence(s);
  for (uint32_t i = 0; i < r->count; i++)
    recycle_string_table_scratch_pool(r->pool, (d_strings*)get_ptr_array(r->tokens, i));
  // The lists are back in the pool whether or not the sequence was kept, and the zero keeps the
  // caller's clean-up from returning them twice.
  r->count = 0;
  return kept;
}

}  // namespace

uint32_t read_crf_data_file(crf_feature_extractor* x, FILE* file, crf_list* sequences, uint32_t mode) {
  d_string* line = new_d_string(256);
  if (!line) return 0;
  // A trial read: an empty file ends here before anything else is set up. The rewind then lets the
  // loop see the first line again, so the file must be seekable.
  if (!read_line_d_string(line, file)) {
    free_d_string(line);
    return 0;
  }
  rewind(file);
  data_reader r = {x, new_scratch_pool(), new_ptr_array(100), 0};
  regex* space = new_regex("\\s+");
  uint32_t appended = 0;
  // Reading stops at the first sequence lost for want of memory: the sequences
  // appended are the file's first ones, each whole.
  bool ok = r.pool && r.tokens && space;
  while (ok && read_line_d_string(line, file)) {
    // An empty line closes a sequence. Several in a row do no harm, because finishing with no
    // pending tokens succeeds and appends nothing.
    if (line->len == 0) {
      ok = finish_sequence(&r, sequences, &appended);
      continue;
    }
    d_strings* fields = take_string_table_scratch_pool(r.pool);
    if (fields) split_regex(space, nullptr, line->buf, 0, 0, fields);
    // The list counts as pending only once it is stored; otherwise it goes straight back to the
    // pool, so no list is returned twice or left out.
    ok = fields && set_ptr_array(r.tokens, r.count, fields);
    if (ok) r.count++;
    else if (fields) recycle_string_table_scratch_pool(r.pool, fields);
  }
  // The last sequence need not be followed by an empty line.
  if (ok) finish_sequence(&r, sequences, &appended);
  // Lists are left here only when reading stopped early; they go back before the pool itself is
  // released.
  for (uint32_t i = 0; r.pool && i < r.count; i++)
    recycle_string_table_scratch_pool(r.pool, (d_strings*)get_ptr_array(r.tokens, i));
  free_regex(space);
  free_array(r.tokens);
  release_scratch_pool(r.pool, 0);
  free_d_string(line);
  return appended;
}
