/*
 * Makes, writes, reads and frees the rule-based sentiment model. read_sam_rule picks the form from
 * the tag and hands the rest of the stream to read_body, which takes the parts one by one and
 * fills in what versions 1 and 2 do not store. write_sam_rule emits the parts in the order
 * read_body expects for version 3, so the two must change together. The makers and the reader
 * start from a zeroed record, which lets free_tables release a model abandoned halfway. The one
 * shared state is the atomic count of freed models.
 */
#include "sentiment/sam_rule/sam_rule.h"

#include <atomic>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "sentiment/sam_rule/feature_order.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr const char* WRONG_TYPE_TEXT = "Incorrect file type";

// Raised by every model freed; see generation_sam_rule.
std::atomic<uint64_t> generation{0};
constexpr const char* WRONG_VERSION_TEXT = "Unknown version of rule-based sam object";

// Leaves the rule set and the record itself to the caller; the record must go last, since the
// table pointers live in it. It also runs on half-built models, where some tables are still null.
void free_tables(sam_rule* m) {
  free_d_strings(m->rule_texts, 0);
  free_d_strings(m->product_names, 0);
  free_d_strings(m->entity_names, 0);
  free_d_strings(m->feature_paths, 0);
  free_array(m->feature_parents);
  free_array(m->feature_products);
  free_array(m->feature_weights);
  free_array(m->feature_totals);
  free_array(m->product_weights);
  free_array(m->product_totals);
  free_array(m->feature_order);
  free_array(m->rule_kinds);
  free_array(m->rule_polarities);
  free_array(m->rule_features);
  free_array(m->rule_products);
  free_array(m->rule_entities);
  free_array(m->rule_weights);
}

// ---- writing

void write_list(FILE* f, const d_strings* l) {
  // A null list still has to be written: the reader finds parts by position, so a skipped one
  // would shift all that follow. The empty form below takes 17 bytes, four words and one byte.
  if (l) {
    write_d_strings(f, l);
    return;
  }
  // The form of an empty list: no entries, max index 0, one byte used (the NUL).
  write_uint32_stream(f, 0);
  write_uint32_stream(f, 0);
  write_uint32_stream(f, 1);
  write_uint32_stream(f, 0);
  write_uint8_stream(f, 0);
}

void write_ints(FILE* f, const int_array* a) {
  if (a)
    write_int_array(f, a);
  else
    write_uint32_stream(f, 0);
}

// An empty array has no item buffer: its form is the count alone.
void write_floats(FILE* f, const float_array* a) {
  if (a && a->size)
    write_float_array(f, a);
  else
    write_uint32_stream(f, 0);
}

// ---- reading

// The parts of a stored model, read in their stream order; the first that
// does not hold ends the reading (its reader has reported).
struct reader {
  FILE* f;
  // Latches at the first failure: from then on each method returns null without touching the
  // stream, so read_body can call them in a row and test once at the end.
  bool ok = true;

  d_strings* list() {
    d_strings* l = ok ? read_into_d_strings(nullptr, f) : nullptr;
    ok = l != nullptr;
    return l;
  }
  int_array* ints() {
    int_array* a = ok ? read_int_array(f) : nullptr;
    ok = a != nullptr;
    return a;
  }
  float_array* floats() {
    float_array* a = ok ? read_float_array(f) : nullptr;
    ok = a != nullptr;
    return a;
  }
};

// n entries of value; null when no memory.
int_array* filled_ints(uint32_t n, int32_t value) {
  int_array* a = new_int_array(n);
  if (a)
    for (uint32_t i = 0; i < n; i++) a->items[i] = value;
  return a;
}

float_array* filled_floats(uint32_t n, float value) {
  float_array* a = new_float_array(n);
  if (a)
    for (uint32_t i = 0; i < n; i++) a->items[i] = value;
  return a;
}

// A version-2 model names each rule's feature by a feature-name index: the
// feature of a rule naming both a product and a feature becomes the path
// product "/" feature, numbered in order of first appearance, with the rule's
// product as its product. Every other rule gets feature 0. Fills the feature
// paths and products; false when no memory.
bool convert_feature_names(sam_rule* m, const d_strings* names) {
  // With product "car" and names "price" and "tax", rules naming car and price, car and tax, then
  // car and price again get features 0, 1 and 0; the paths become "car/price" and "car/tax", and
  // both features get car's index as product.
  m->feature_paths = new_d_strings(names->count + 1);
  m->feature_products = new_int_array(names->count);
  d_string* path = new_d_string(64);
  // Caps the table size asked for at 65537, however long the list in the stream is.
  uint32_t hint = names->count < 65536 ? names->count : 65536;
  hash_string* index = new_hash_string(hint + 1, 0);
  bool ok = m->feature_paths && m->feature_products && path && index;
  int_array* features = m->rule_features;
  for (uint32_t i = 0; ok && i < features->size; i++) {
    // The unsigned cast turns a negative index into a huge one, so the single comparison below
    // catches negative, absent and too large values alike.
    uint32_t name = (uint32_t)features->items[i];
    uint32_t product = (uint32_t)get_int_array(m->rule_products, i);
    if (name >= names->count || product >= m->product_names->count) {
      features->items[i] = 0;
      continue;
    }
    set_d_string(path, get_d_strings(nullptr, m->product_names, product));
    append_char_d_string(path, '/');
    append_d_string(path, get_d_strings(nullptr, names, name));
    uint32_t g = find_hash_string(path->buf, index);
    // A path not seen before takes the next free number, the current length of the path list. The
    // check against g + 1 makes sure that the hash table has grown in step with that list.
    if (g == QB_ABSENT) {
      g = m->feature_paths->count;
      ok = append_d_strings(m->feature_paths, path->buf) != QB_ABSENT &&
           set_hash_string(index, path->buf, g) == g + 1 &&
           set_int_array(m->feature_products, g, (int32_t)product) != nullptr;
    }
    features->items[i] = (int32_t)g;
  }
  free_d_string(path);
  free_hash_string(index);
  return ok;
}

// The feature products a version-1 model implies: the product of the first
// rule naming each feature, none for a feature no rule names.
bool derive_feature_products(sam_rule* m, uint32_t features) {
  // Absent marks a feature as unclaimed, so the first rule with a valid product wins: if rules
  // give feature 2 product 1 and later product 0, it keeps 1.
  m->feature_products = filled_ints(features, (int32_t)QB_ABSENT);
  if (!m->feature_products) return false;
  for (uint32_t i = 0; i < m->rule_features->size; i++) {
    uint32_t f = (uint32_t)m->rule_features->items[i];
    uint32_t p = (uint32_t)get_int_array(m->rule_products, i);
    if (f < features && p < m->product_names->count && m->feature_products->items[f] == (int32_t)QB_ABSENT)
      m->feature_products->items[f] = (int32_t)p;
  }
  return true;
}

// The tables of a form that stores none: parents none, weights 1, totals
// empty, the order computed from the parents.
bool default_tables(sam_rule* m) {
  // The feature count comes from the paths, so these must be in place before the call.
  // feature_products is not set here; the version 1 and 2 steps supply it.
  uint32_t features = m->feature_paths->count;
  m->feature_parents = filled_ints(features, (int32_t)QB_ABSENT);
  m->feature_weights = filled_floats(features, 1);
  m->feature_totals = new_float_array(0);
  m->product_weights = filled_floats(m->product_names->count, 1);
  m->product_totals = new_float_array(0);
  m->feature_order = new_int_array(features);
  return m->feature_parents && m->feature_weights && m->feature_totals && m->product_weights &&
         m->product_totals && m->feature_order &&
         order_features_children_first(m->feature_parents, m->feature_order, features);
}

sam_rule* read_body(FILE* f, uint32_t version) {
  sam_rule* m = (sam_rule*)alloc_zeroed_mem(sizeof(sam_rule));
  if (!m) return nullptr;
  reader in{f};
  d_strings* feature_names = nullptr;
  // Reported here because this word is read outside the reader's methods; a failure then stops
  // every later part.
  if (!read_uint32_checked_stream(f, &m->rule_count)) {
    report_error_text(ERR_ERROR, WRONG_TYPE_TEXT);
    in.ok = false;
  }
  if (in.ok) {
    m->rules = read_li(f);
    in.ok = m->rules != nullptr;
  }
  m->product_names = in.list();
  // Version 2 has bare feature names in the slot where the other versions have paths. They stay in
  // a local list, freed below on success and failure alike.
  if (version == 2)
    feature_names = in.list();
  else
    m->feature_paths = in.list();
  if (version >= 2) m->entity_names = in.list();
  m->rule_kinds = in.ints();
  m->rule_polarities = in.ints();
  m->rule_features = in.ints();
  m->rule_products = in.ints();
  if (version >= 2) m->rule_entities = in.ints();
  m->rule_weights = in.floats();
  m->rule_texts = in.list();
  if (version == 3) {
    m->feature_parents = in.ints();
    m->feature_products = in.ints();
    m->feature_weights = in.floats();
    m->feature_totals = in.floats();
    m->product_weights = in.floats();
    m->product_totals = in.floats();
    m->feature_order = in.ints();
  } else if (in.ok) {
    // Only versions 1 and 2 get here. Each first settles feature_paths and feature_products, which
    // default_tables then builds on.
    if (version == 1) {
      m->entity_names = new_d_strings(1);
      m->rule_entities = new_int_array(0);
      in.ok = m->entity_names && m->rule_entities && derive_feature_products(m, m->feature_paths->count);
    } else {
      in.ok = convert_feature_names(m, feature_names);
    }
    in.ok = in.ok && default_tables(m);
  }
  free_d_strings(feature_names, 0);
  if (in.ok) return m;
  // This model was never handed out, so no kept work can refer to it, and it is torn down without
  // raising generation.
  if (m->rules) free_li(m->rules, 0);
  free_tables(m);
  free_mem(m);
  return nullptr;
}

}  // namespace

sam_rule* new_sam_rule(void) {
  sam_rule* m = (sam_rule*)alloc_zeroed_mem(sizeof(sam_rule));
  if (!m) return nullptr;
  m->rule_texts = new_d_strings(4);
  m->product_names = new_d_strings(4);
  m->entity_names = new_d_strings(4);
  m->feature_paths = new_d_strings(4);
  m->rule_kinds = new_int_array(0);
  m->rule_polarities = new_int_array(0);
  m->rule_features = new_int_array(0);
  m->rule_products = new_int_array(0);
  m->rule_entities = new_int_array(0);
  m->rule_weights = new_float_array(0);
  // One test covers all ten allocations, as each pointer is either valid or null by now. The
  // feature and product tables stay null, and the writer stores them as empty.
  if (!m->rule_texts || !m->product_names || !m->entity_names || !m->feature_paths || !m->rule_kinds ||
      !m->rule_polarities || !m->rule_features || !m->rule_products || !m->rule_entities || !m->rule_weights) {
    free_tables(m);
    free_mem(m);
    return nullptr;
  }
  return m;
}

// Unlike new_sam_rule, this leaves every list and table pointer null.
void* new_record160_sam(void) { return alloc_zeroed_mem(sizeof(sam_rule)); }

void free_sam_rule(sam_rule* m, uint32_t owner) {
  if (!m || m->owner != owner) return;
  // Counts 0 and 1 both mean a last holder: a fresh model goes at the first call, one with count 3
  // at the third.
  if (m->ref_count >= 2) {
    m->ref_count--;
    return;
  }
  // Raised before the memory is released, so the number has already changed when a new model can
  // take the same address. Relaxed order is enough for a bare counter that publishes no other
  // data.
  generation.fetch_add(1, std::memory_order_relaxed);
  if (m->rules) free_li(m->rules, 0);
  free_tables(m);
  free_mem(m);
}

// Meant for comparing with an earlier value; a difference says some model was freed, not which
// one.
uint64_t generation_sam_rule(void) { return generation.load(std::memory_order_relaxed); }

sam_rule_desc* new_sam_rule_desc(int32_t kind, int32_t polarity, int32_t feature, int32_t product_or_entity,
                                 float weight) {
  // The memory is not cleared, so the assignment below has to set all five fields.
  sam_rule_desc* d = (sam_rule_desc*)alloc_mem(sizeof(sam_rule_desc));
  if (!d) return nullptr;
  *d = {kind, polarity, feature, product_or_entity, weight};
  return d;
}

float get_weight_sam_rule_desc(const sam_rule_desc* desc) { return desc->weight; }

// Writes version 3 whatever form the model was read from, so an older model is upgraded by reading
// and writing it. Absent tables come back from the stream as empty ones, not as null.
void write_sam_rule(FILE* f, sam_rule* m) {
  write_header_stream(f, SAM_RULE_TYPE, 3);
  write_uint32_stream(f, m->rule_count);
  if (m->rules) {
    write_li(f, m->rules);
  } else {
    // The rule set has its own slot in the form, so a temporary empty one stands in for an absent
    // one.
    li* empty = new_li();
    if (empty) write_li(f, empty);
    free_li(empty, 0);
  }
  write_list(f, m->product_names);
  write_list(f, m->feature_paths);
  write_list(f, m->entity_names);
  write_ints(f, m->rule_kinds);
  write_ints(f, m->rule_polarities);
  write_ints(f, m->rule_features);
  write_ints(f, m->rule_products);
  write_ints(f, m->rule_entities);
  write_floats(f, m->rule_weights);
  write_list(f, m->rule_texts);
  write_ints(f, m->feature_parents);
  write_ints(f, m->feature_products);
  write_floats(f, m->feature_weights);
  write_floats(f, m->feature_totals);
  write_floats(f, m->product_weights);
  write_floats(f, m->product_totals);
  write_ints(f, m->feature_order);
}

sam_rule* read_sam_rule(FILE* f) {
  // Version starts at 1 because the old tag has no version word after it: the next word is already
  // the rule count, and reading a version there would shift every part.
  uint32_t tag = 0, version = 1;
  bool tagged = read_uint32_checked_stream(f, &tag);
  if (!tagged || (tag != SAM_RULE_TYPE && tag != SAM_RULE_OLD_TYPE)) {
    report_error_text(ERR_ERROR, WRONG_TYPE_TEXT);
    return nullptr;
  }
  if (tag == SAM_RULE_TYPE) {
    version = read_uint32_stream(f);
    if (version < 1 || version > 3) {
      report_error_text(ERR_ERROR, WRONG_VERSION_TEXT);
      return nullptr;
    }
  }
  return read_body(f, version);
}
