// Feature elements of the generated project and the discovery of features
// from pooled phrases.
#include <stdio.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_string.h"
#include "containers/sort/callback_sort.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "sentiment/rule_gen/sam_rule_gen_internal.h"
#include "sentiment/rule_gen/sam_rule_generator.h"
#include "crf/crf/crf_config.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_context.h"
#include "extract/concepts/concepts_extract.h"
#include "extract/concepts/concepts_result.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

using namespace sam_gen;

namespace {

// A selected or discovered feature.
struct gen_feature {
  // Points into the list of configured names or into the list of discovered paths, so both lists
  // must stay unchanged while the features are in use.
  const char* path;
  uint32_t number;  // rule definition file number and gap pair index
  uint32_t label;   // label number of its phrases, or QB_ABSENT (discovered: row of found)
  bool discovered;
};

// items has room for every configured and discovered feature; count says how many were really
// taken, as excluded ones are left out.
struct feature_set {
  gen_feature* items;
  uint32_t count;
};

// A feature closer to the product is written before one nested deeper. Features at the same depth
// compare as equal, so their order is left to the sort.
int32_t compare_slashes(uint32_t i, uint32_t j, void* user) {
  feature_set* s = (feature_set*)user;
  uint32_t a = slash_count(s->items[i].path), b = slash_count(s->items[j].path);
  return a < b ? -1 : a > b ? 1 : 0;  // fewest "/" first
}
// The whole record moves, so number and label stay with their path. That is why rule files and
// gaps are still found by number after sorting.
void swap_features(uint32_t i, uint32_t j, void* user) {
  feature_set* s = (feature_set*)user;
  gen_feature t = s->items[i];
  s->items[i] = s->items[j];
  s->items[j] = t;
}

// The positive and negative bodies of one rule definition file; a header
// starts its section's list again.
struct rule_file {
  d_strings* positive;
  d_strings* negative;
  // The counts, not the lengths of the lists, say how many bodies are valid: a repeated header
  // sets its count back to 0, while older lines may remain in the list beyond it.
  uint32_t positive_count;
  uint32_t negative_count;
};

void read_rule_file(rule_file* f, const char* path) {
  d_strings* lines = new_d_strings(16);
  if (!lines) return;
  // An unreadable file gives a warning and leaves both counts at 0, so its feature gets empty
  // sections and the run goes on.
  if (!read_rule_lines(lines, path)) {
    REPORT_ERROR(ERR_WARNING, "Error loading rule definition file %s,assume empty", path);
  } else {
    // Lines before the first header count as positive.
    bool positive = true;
    for (uint32_t i = 0; i < lines->count; i++) {
      const char* line = get_d_strings(nullptr, lines, i);
      // Only the first nine characters are compared, and the rest of a header line is ignored.
      // Bodies therefore belong on lines of their own.
      if (strncmp(line, "Positive:", 9) == 0) {
        positive = true;
        f->positive_count = 0;
      } else if (strncmp(line, "Negative:", 9) == 0) {
        positive = false;
        f->negative_count = 0;
      } else if (positive) {
        set_d_strings(f->positive, f->positive_count++, line);
      } else {
        set_d_strings(f->negative, f->negative_count++, line);
      }
    }
  }
  free_d_strings(lines, 0);
}

void proximity_rule(d_string* out, const char* internal_path, const char* overall, int32_t gap, d_string* body,
                    d_string* scratch) {
  // Joins two ways to match, in the same sentence or within a distance of the gap. A gap of 0
  // means none is known and becomes 10: gap 7 gives DIST_7, gap 0 gives DIST_10.
  set_printf_d_string(body, "(OR,(SENT,\"_def{%s}\",\"_b{_def{%s}}\"),(DIST_%d,\"_def{%s}\",\"_b{_def{%s}}\"))",
                      internal_path, overall, gap == 0 ? 10 : gap, internal_path, overall);
  append_d_string(out, "<rule body=\"");
  // The body contains double quotes and stands inside a quoted attribute, so it has to be escaped.
  append_escaped(out, body->buf, scratch);
  append_d_string(out, "\" weight=\"10000\" type=\"4\" state=\"1\"/>\n");
}

void file_rules(d_string* out, const d_strings* bodies, uint32_t count, d_string* scratch) {
  for (uint32_t i = 0; i < count; i++) {
    append_d_string(out, "<rule body=\"");
    append_escaped(out, get_d_strings(nullptr, bodies, i), scratch);
    append_d_string(out, "\" weight=\"10000\" type=\"4\" state=\"1\"/>\n");
  }
}

}  // namespace

// Writes each feature into the buffer of its product, out[j], which the caller later places inside
// that product's element. The gaps array holds a positive and a negative value for each configured
// feature, at 2 * j and 2 * j + 1.
void write_features_sam_rule_generator(sam_rule_generator* g, const d_strings* product_ids, hash_string* products,
                                       uint32_t product_count, const crf_config* c, const int_array* gaps,
                                       d_string** out) {
  if (!g || !c || !out) return;
  d_strings* files = new_d_strings(4);
  d_strings* labels = new_d_strings(8);
  d_strings* names = new_d_strings(8);
  d_strings* excluded = new_d_strings(8);
  hash_string* excluded_index = new_hash_string(16, 0);
  hash_string* components = new_hash_string(32, 0);
  d_strings* parts = new_d_strings(8);
  d_strings* found_paths = new_d_strings(8);
  int_array* found_gaps = new_int_array(8);
  int_array* found_counts = new_int_array(8);
  d_strings_2d* found_phrases = new_array_2d(8);
  d_strings* pooled = new_d_strings(16);
  d_string* parent = new_d_string(64);
  d_string* internal_parent = new_d_string(64);
  d_string* internal_path = new_d_string(64);
  d_string* body = new_d_string(256);
  d_string* scratch = new_d_string(256);
  rule_file* rule_files = nullptr;
  uint32_t file_count = 0;
  feature_set set = {nullptr, 0};
  if (!files || !labels || !names || !excluded || !excluded_index || !components || !parts || !found_paths ||
      !found_gaps || !found_counts || !found_phrases || !pooled || !parent || !internal_parent || !internal_path ||
      !body || !scratch)
    goto done;
  // The files are read once, before any feature is written, and file i belongs to the feature with
  // number i.
  if (c->use_rule_files) {
    file_count = split_list(files, g->rule_definition_files);
    rule_files = (rule_file*)alloc_zeroed_mem(sizeof(rule_file) * (file_count ? file_count : 1));
    if (!rule_files) goto done;
    for (uint32_t i = 0; i < file_count; i++) {
      rule_files[i].positive = new_d_strings(8);
      rule_files[i].negative = new_d_strings(8);
      // If either list could not be made, the file is not read and both counts stay 0 from the
      // zeroed allocation.
      if (rule_files[i].positive && rule_files[i].negative)
        read_rule_file(&rule_files[i], get_d_strings(nullptr, files, i));
    }
  }
  {
    uint32_t nl = split_list(labels, c->feature_labels), nn = split_list(names, c->feature_names);
    uint32_t ne = split_list(excluded, c->excluded_feature_labels);
    if (nl != nn)
      REPORT_ERROR(ERR_WARNING, "No. of Feature tags is not the same as the NO. Feature Names, use the smaller one");
    // Labels and names are paired by position, so entries beyond the shorter list have no partner
    // and are left out.
    uint32_t n = nl < nn ? nl : nn;
    for (uint32_t i = 0; i < ne; i++) set_hash_string(excluded_index, get_d_strings(nullptr, excluded, i), 1);
    // Every path component after the first gets the internal name "Feature<k>".
    uint32_t next_component = 0;
    for (uint32_t j = 0; j < n; j++) {
      clear_d_strings(parts);
      uint32_t k = split_d_strings(parts, get_d_strings(nullptr, names, j), '/');
      // Component 0 is the product and gets no feature number. From "Phone/Battery/Life", Battery
      // gets 0 and Life gets 1; a later "Tablet/Battery" finds Battery again and keeps 0.
      for (uint32_t p = 1; p < k; p++) {
        const char* part = get_d_strings(nullptr, parts, p);
        if (find_hash_string(part, components) == QB_ABSENT) set_hash_string(components, part, next_component++);
      }
    }
    // Discovery first: its features are numbered after the configured ones.
    uint32_t discovered = 0;
    if (c->feature_generation) {
      // Discovery works on the phrases of the excluded labels, pooled into one list. A label not
      // found in label_index adds nothing.
      for (uint32_t i = 0; i < ne; i++) {
        uint32_t l = find_hash_string(get_d_strings(nullptr, excluded, i), g->label_index);
        uint32_t count = l == QB_ABSENT ? 0 : (uint32_t)get_int_array(g->phrase_counts, l);
        for (uint32_t p = 0; p < count; p++) append_d_strings(pooled, get_d_strings_2d(g->label_phrases, l, p));
      }
      discovered = discover_features_sam_rule_generator(g, pooled, pooled->count, n, found_paths, found_gaps,
                                                        found_counts, found_phrases);
    }
    // Sized for all configured and all discovered features, so filling needs no bounds check. The
    // extra place avoids a request for zero bytes.
    set.items = (gen_feature*)alloc_zeroed_mem(sizeof(gen_feature) * (n + discovered + 1));
    if (!set.items) goto done;
    // Compares list lengths only: once there are at least as many excluded labels as features, no
    // configured feature is taken.
    if (ne < n) {
      for (uint32_t j = 0; j < n; j++) {
        const char* label = get_d_strings(nullptr, labels, j);
        if (find_hash_string(label, excluded_index) != QB_ABSENT) continue;
        // number keeps the position in the configuration even when earlier features were left out,
        // since rule files and gap pairs are counted by that position.
        set.items[set.count++] = {get_d_strings(nullptr, names, j), j, find_hash_string(label, g->label_index), false};
      }
    }
    // A discovered feature has two positions: n + e among all features, for rule files, and e in
    // the discovery results, for phrases and gaps. With 5 configured features the first discovered
    // one has number 5 and row 0.
    for (uint32_t e = 0; e < discovered; e++)
      set.items[set.count++] = {get_d_strings(nullptr, found_paths, e), n + e, e, true};
    heap_sort_with_callbacks(set.count, compare_slashes, swap_features, &set);
    for (uint32_t i = 0; i < set.count; i++) {
      gen_feature* f = &set.items[i];
      const char* slash = strrchr(f->path, '/');
      const char* leaf = slash ? slash + 1 : f->path;
      if (slash) set_n_d_string(parent, f->path, (uint64_t)(slash - f->path));
      // The product is the part of the parent path before its first slash, or the whole parent if
      // there is none.
      const char* first = strchr(parent->buf, '/');
      // Borrows the body buffer. The product name is needed only for the lookup and the warning,
      // both done before proximity_rule overwrites it.
      d_string* product = body;
      set_n_d_string(product, parent->buf, first ? (uint64_t)(first - parent->buf) : parent->len);
      uint32_t j = products ? find_hash_string(product->buf, products) : QB_ABSENT;
      // A feature whose product is not known or has no buffer is skipped with a warning; the
      // others are still written.
      if (j == QB_ABSENT || j >= product_count || !out[j]) {
        REPORT_ERROR(ERR_WARNING, "Unknown product %s", product->buf);
        continue;
      }
      // Builds the path of internal names from the product's id and the component numbers. With
      // the id "Product0" and Battery as number 0, the parent path "Phone/Battery" becomes
      // "Product0/Feature0".
      set_d_string(internal_parent, get_d_strings(nullptr, product_ids, j));
      clear_d_strings(parts);
      uint32_t k = split_d_strings(parts, parent->buf, '/');
      for (uint32_t p = 1; p < k; p++)
        append_printf_d_string(internal_parent, "/Feature%u",
                               find_hash_string(get_d_strings(nullptr, parts, p), components));
      uint32_t leaf_number = find_hash_string(leaf, components);
      // The full internal path is what the proximity rules refer to in _def{...}, so it must be
      // built from the same numbers as the parent and name attributes.
      set_printf_d_string(internal_path, "%s/Feature%u", internal_parent->buf, leaf_number);
      d_string* o = out[j];
      append_d_string(o, "<Feature parent=\"");
      append_escaped(o, internal_parent->buf, scratch);
      append_d_string(o, "\" weight=\"0\" displayName=\"");
      append_escaped(o, leaf, scratch);
      append_printf_d_string(o, "\" name=\"Feature%u\">\n<Definitions>\n", leaf_number);
      // For a discovered feature, label is a row of the discovery results; otherwise it is a row
      // of g's label phrases. A label without any entry gives 0 phrases and an empty definition
      // list.
      uint32_t count = f->discovered ? (uint32_t)get_int_array(found_counts, f->label)
                       : f->label == QB_ABSENT ? 0
                                               : (uint32_t)get_int_array(g->phrase_counts, f->label);
      for (uint32_t p = 0; p < count; p++) {
        const char* phrase = f->discovered ? get_d_strings_2d(found_phrases, f->label, p)
                                           : get_d_strings_2d(g->label_phrases, f->label, p);
        if (!phrase || has_char(phrase, "#@")) continue;
        append_d_string(o, "<rule body=\"");
        append_escaped(o, phrase, scratch);
        append_d_string(o, "\" weight=\"10000\" type=\"0\" state=\"1\"/>\n");
      }
      // The two gap arrays are counted differently: discovered features by their own row,
      // configured ones by their position. Row 3 uses entries 6 and 7.
      const int_array* pair = f->discovered ? found_gaps : gaps;
      uint32_t at = f->discovered ? f->label : f->number;
      append_d_string(o, "</Definitions>\n<Positive>\n");
      if (c->use_rule_files) {
        // A feature with a number beyond the list of files gets an empty section, not a proximity
        // rule.
        if (f->number < file_count && rule_files[f->number].positive)
          file_rules(o, rule_files[f->number].positive, rule_files[f->number].positive_count, scratch);
      } else {
        proximity_rule(o, internal_path->buf, "OverallPositive", pair ? get_int_array(pair, 2 * at) : 0, body,
                       scratch);
      }
      append_d_string(o, "</Positive>\n<Negative>\n");
      if (c->use_rule_files) {
        if (f->number < file_count && rule_files[f->number].negative)
          file_rules(o, rule_files[f->number].negative, rule_files[f->number].negative_count, scratch);
      } else {
        proximity_rule(o, internal_path->buf, "OverallNegative", pair ? get_int_array(pair, 2 * at + 1) : 0, body,
                       scratch);
      }
      append_d_string(o, "</Negative>\n</Feature>\n");
    }
  }
done:
  // Each entry's lists are freed before the array that holds them. rule_files is null when rule
  // files are off or the array could not be made, which the loop condition covers.
  for (uint32_t i = 0; rule_files && i < file_count; i++) {
    free_d_strings(rule_files[i].positive, 0);
    free_d_strings(rule_files[i].negative, 0);
  }
  free_mem(rule_files);
  free_mem(set.items);
  free_d_strings(files, 0);
  free_d_strings(labels, 0);
  free_d_strings(names, 0);
  free_d_strings(excluded, 0);
  free_hash_string(excluded_index);
  free_hash_string(components);
  free_d_strings(parts, 0);
  free_d_strings(found_paths, 0);
  free_array(found_gaps);
  free_array(found_counts);
  free_d_strings_2d(found_phrases);
  free_d_strings(pooled, 0);
  free_d_string(parent);
  free_d_string(internal_parent);
  free_d_string(internal_path);
  free_d_string(body);
  free_d_string(scratch);
}
