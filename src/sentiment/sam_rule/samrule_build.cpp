/*
 * Turns a sentiment project held in a builder into a compiled rule model. The project's rules are
 * written to a text file, the rule compiler reads that file back, and the compiled rules are
 * joined with per-rule, per-feature and per-product tables. A rule's number, given in writing
 * order from 0, ties everything together: it names the concept "SAM<number>" in the file and
 * indexes the texts, descriptors and feature numbers gathered beside it. The finished tables move
 * from the builder to the model. One entry point puts the tokenizer and other resources in the
 * file's header, the other passes them to the compiler as parameters.
 */
#include "sentiment/sam_rule/samrule_build.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_build_entries.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/sam_rule/feature_order.h"
#include "sentiment/sam_rule/rule_body.h"
#include "sentiment/sam_rule/rule_precision.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/sam_project.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

// The absent mark of the unsigned indexes as a signed value, so a failed parent lookup cast to
// int32_t equals NONE.
constexpr int32_t NONE = (int32_t)QB_ABSENT;
constexpr uint32_t INDEX_HINT = 1023;

// ---- records

void free_rule(sam_project_rule* r) {
  if (!r) return;
  free_d_string(r->body);
  free_mem(r);
}

// Keeps the array itself, so a cleared builder can fill the same list again.
void empty_rules(sam_rule_list* l) {
  if (!l->rules) return;
  for (uint32_t i = 0; i < l->rules->size; i++) free_rule((sam_project_rule*)l->rules->items[i]);
  l->rules->size = 0;
  l->count = 0;
}

// The pointer is cleared so that a second call finds no array to free twice.
void free_rules(sam_rule_list* l) {
  empty_rules(l);
  free_array(l->rules);
  l->rules = nullptr;
}

// The parent is held as a path string, not as a pointer to another feature, so features can be
// freed in any order.
void free_feature(sam_project_feature* f) {
  if (!f) return;
  free_d_string(f->parent);
  free_d_string(f->name);
  free_rules(&f->definitions);
  free_rules(&f->positive);
  free_rules(&f->negative);
  free_rules(&f->neutral);
  free_mem(f);
}

void free_entity(sam_project_entity* e) {
  if (!e) return;
  free_d_string(e->name);
  free_rules(&e->rules);
  free_mem(e);
}

// ---- the builder's members

template <class T>
void free_all(ptr_array* a, void (*drop)(T*)) {
  // Drops the elements but keeps the array: clearing reuses it, and the freeing functions release
  // it in a separate step. Empty slots reach drop as null.
  if (!a) return;
  for (uint32_t i = 0; i < a->size; i++) drop((T*)a->items[i]);
  a->size = 0;
}

void free_desc(void* d) { free_mem(d); }

// The thirteen settings: the ten tools, then the three evaluation strings.
constexpr size_t SETTINGS[13] = {
    offsetof(sam_rule_builder, temp_file_prefix), offsetof(sam_rule_builder, case_mapping),
    offsetof(sam_rule_builder, qlp),              offsetof(sam_rule_builder, tags_ex),
    offsetof(sam_rule_builder, default_xml_fields), offsetof(sam_rule_builder, xml_tags_to_ignore),
    offsetof(sam_rule_builder, tokenizer),        offsetof(sam_rule_builder, sent_tokenizer),
    offsetof(sam_rule_builder, pos_tagger),       offsetof(sam_rule_builder, concepts),
    offsetof(sam_rule_builder, positive_files),   offsetof(sam_rule_builder, negative_files),
    offsetof(sam_rule_builder, result_file)};

// Returns a reference to the member pointer, so make_members can store a new string through it.
// The index is not checked and must be below 13; setting(b, 6), for example, is b->tokenizer.
d_string*& setting(sam_rule_builder* b, uint32_t i) { return *(d_string**)((char*)b + SETTINGS[i]); }

// Creates whatever member is missing; false when one cannot be made.
bool make_members(sam_rule_builder* b) {
  // Stays false after the first failure, but the remaining members are still tried. A later call
  // then makes only those still null and leaves existing ones with their contents.
  bool ok = true;
  auto list = [&](ptr_array*& a) {
    if (!a) a = new_ptr_array(0);
    ok = ok && a;
  };
  list(b->products);
  list(b->positive.rules);
  list(b->negative.rules);
  list(b->neutral.rules);
  list(b->entities);
  list(b->rule_descs);
  auto index = [&](hash_string*& t, uint32_t hint, int32_t string_values) {
    if (!t) t = new_hash_string(hint, string_values);
    ok = ok && t;
  };
  index(b->product_index, INDEX_HINT, 1);
  index(b->entity_index, INDEX_HINT, 0);
  index(b->feature_index, 1024, 0);
  auto strings = [&](d_strings*& l) {
    if (!l) l = new_d_strings(4);
    ok = ok && l;
  };
  strings(b->rule_texts);
  strings(b->feature_paths);
  strings(b->product_names);
  strings(b->entity_names);
  auto ints = [&](int_array*& a) {
    if (!a) {
      a = new_int_array(0);
      if (a) a->size = 0;
    }
    ok = ok && a;
  };
  ints(b->feature_parents);
  ints(b->feature_products);
  ints(b->feature_order);
  auto floats = [&](float_array*& a) {
    if (!a) a = new_float_array(0);
    ok = ok && a;
  };
  floats(b->feature_weights);
  floats(b->feature_totals);
  floats(b->product_weights);
  floats(b->product_totals);
  // With every setting present, at worst as an empty string, the writing code reads buf and len
  // without null tests.
  for (uint32_t i = 0; i < 13; i++) {
    if (!setting(b, i)) setting(b, i) = new_d_string(16);
    ok = ok && setting(b, i);
  }
  return ok;
}

// These are the tables make_model hands to a model. After a handover the builder's pointers are
// null, so only what it still owns is freed.
void free_tables(sam_rule_builder* b) {
  free_d_strings(b->feature_paths, 0);
  free_array(b->feature_parents);
  free_array(b->feature_products);
  free_array(b->feature_weights);
  free_array(b->feature_totals);
  free_array(b->product_weights);
  free_array(b->product_totals);
  free_array(b->feature_order);
  free_d_strings(b->product_names, 0);
  free_d_strings(b->entity_names, 0);
}

// Also runs on a builder whose creation stopped halfway, so any member may be null here.
void free_members(sam_rule_builder* b) {
  free_all(b->products, free_product_sam_rule_builder);
  free_array(b->products);
  free_rules(&b->positive);
  free_rules(&b->negative);
  free_rules(&b->neutral);
  free_all(b->entities, free_entity);
  free_array(b->entities);
  free_all(b->rule_descs, free_desc);
  free_array(b->rule_descs);
  free_hash_string(b->product_index);
  free_hash_string(b->entity_index);
  free_hash_string(b->feature_index);
  free_d_strings(b->rule_texts, 0);
  for (uint32_t i = 0; i < 13; i++) free_d_string(setting(b, i));
  if (b->rules) free_li(b->rules, 0);
  free_tables(b);
}

// ---- writing the rule file

struct writer {
  // Both the source of the project's records and the place where texts, descriptors and feature
  // tables are collected.
  sam_rule_builder* b;
  FILE* f;
  d_string* arguments;
  d_string* converted;
  // Holds a feature's full path first, then the same path without slashes as its concept word.
  d_string* path;
  int_array* rule_feature;  // rule number -> feature number
  float running_total;      // 1 plus the top-level feature weights so far
  // Also the number the next rule gets.
  uint32_t n;               // rules written
  // Once false it stays false; the file is then closed and no model is made from it.
  bool ok;
};

// One rule with number w.n; concept_word, when given, names the concept
// "SRTAO<concept_word>" the rule also defines.
void write_rule(writer& w, const sam_project_rule* r, int32_t kind, int32_t polarity, int32_t feature,
                int32_t product_or_entity, bool enable, const char* concept_word) {
  FILE* f = w.f;
  // Taken once, since w.n moves on at the end: the lines in the file and the entries in the side
  // tables must all carry the same number.
  uint32_t n = w.n;
  const char* body = r->body ? r->body->buf : "";
  // The text kept for the model is the body as the project spells it, not the converted form
  // written to the file.
  w.ok = w.ok && set_d_strings(w.b->rule_texts, n, body);
  // The buffer is shared by all rules, so arguments left by the previous one must not reach this
  // rule.
  reset_d_string(w.arguments);
  convert_rule_body(w.arguments, w.converted, body);
  const char* c = w.converted->buf;
  int32_t t = r->type;
  // A type outside 0 to 5 writes no rule line and no ENABLE line, but still takes a number and a
  // descriptor, so the tables have no gap.
  bool known = t >= 0 && t <= 5;
  // A predicate rule without arguments gets no PREDICATE_RULE line below, so its case line is left
  // out too.
  if (known && !(t == 4 && w.arguments->len == 0)) printf_stream(f, "CASE_INSENSITIVE_MATCH:SAM%u\n", n);
  switch (t) {
    case 0:
      printf_stream(f, "CLASSIFIER:SAM%u:", n);
      // Only classifier bodies have their commas escaped: "good,bad" is written as "good\cbad".
      for (const char* p = c; *p; p++)
        if (*p == ',') puts_stream("\\c", f);
        else putc_stream(*p, f);
      putc_stream('\n', f);
      break;
    case 1: printf_stream(f, "CONCEPT:SAM%u:%s\n", n, c); break;
    case 2: printf_stream(f, "CONCEPT_RULE:SAM%u:%s\n", n, c); break;
    case 3: printf_stream(f, "REGEX:SAM%u:%s\n", n, c); break;
    case 4:
      if (w.arguments->len) printf_stream(f, "PREDICATE_RULE:SAM%u(%s):%s\n", n, w.arguments->buf, c);
      break;
    case 5: printf_stream(f, "C_CONCEPT:SAM%u:%s\n", n, c); break;
    default: break;
  }
  // A rule of a disabled entity is still defined in the file, but no ENABLE line names it.
  if (known && enable) printf_stream(f, "ENABLE:SAM%u\n", n);
  // The second concept refers to the rule by its name: rule 12 defining the feature path "/Price"
  // gives "CONCEPT:SRTAOPrice:SAM12".
  if (concept_word) printf_stream(f, "CONCEPT:SRTAO%s:SAM%u\n", concept_word, n);
  // The descriptor belongs to rule_descs once stored there; if storing fails it is freed here, as
  // nothing else holds it.
  sam_rule_desc* d = new_sam_rule_desc(kind, polarity, feature, product_or_entity, r->weight);
  if (!d || !set_ptr_array(w.b->rule_descs, n, d)) {
    free_mem(d);
    w.ok = false;
  }
  w.ok = w.ok && set_int_array(w.rule_feature, n, feature);
  w.n++;
}

void write_list(writer& w, const sam_rule_list& l, int32_t kind, int32_t polarity, int32_t feature,
                int32_t product_or_entity, bool enable, const char* concept_word) {
  // Runs to the list's count, not the array's size. A null entry is skipped and uses up no rule
  // number.
  for (uint32_t i = 0; i < l.count; i++) {
    const sam_project_rule* r = (const sam_project_rule*)get_ptr_array(l.rules, i);
    if (r) write_rule(w, r, kind, polarity, feature, product_or_entity, enable, concept_word);
  }
}

// The feature's number, registering it when its path is new.
int32_t register_feature(writer& w, const sam_project_feature* ft, const char* path, uint32_t m) {
  sam_rule_builder* b = w.b;
  // The path alone is the key, without the product. A path met again, even under another product,
  // gives back its first number and keeps the weight and product recorded then.
  uint32_t g = find_hash_string(path, b->feature_index);
  if (g != QB_ABSENT) return (int32_t)g;
  g = b->feature_paths->count;
  // The parent is looked up by its full path, so it must be registered before its children:
  // "/Price/Cost" finds its parent only if "/Price" came earlier. A feature whose parent is not
  // found counts as top-level.
  uint32_t parent = find_hash_string(ft->parent ? ft->parent->buf : "", b->feature_index);
  w.ok = w.ok && set_d_strings(b->feature_paths, g, path) && set_hash_string(b->feature_index, path, g) == g + 1 &&
         set_int_array(b->feature_parents, g, (int32_t)parent) && set_int_array(b->feature_products, g, (int32_t)m) &&
         set_float_array(b->feature_weights, g, ft->weight) && set_float_array(b->feature_totals, g, 1.0f);
  if (!w.ok) return NONE;
  // A feature's total starts at 1 and grows by the weight of each direct child: children of 0.5
  // and 0.25 bring it to 1.75. Top-level weights go to the running total instead.
  if (parent != QB_ABSENT) b->feature_totals->items[parent] += ft->weight;
  else w.running_total += ft->weight;
  return (int32_t)g;
}

// Writes the rules of the product's features first, then its own, which fixes their numbers.
// Polarity is 1, -1 or 0 for positive, negative and neutral lists; definitions carry NONE and are
// the only ones given a concept word.
void write_product(writer& w, const sam_project_product* p, uint32_t m) {
  sam_rule_builder* b = w.b;
  w.ok = w.ok && set_float_array(b->product_weights, m, p->weight);
  for (uint32_t i = 0; w.ok && i < p->feature_count; i++) {
    const sam_project_feature* ft = (const sam_project_feature*)get_ptr_array(p->features, i);
    if (!ft) continue;
    set_d_string(w.path, ft->parent ? ft->parent->buf : "");
    append_char_d_string(w.path, '/');
    append_d_string(w.path, ft->name ? ft->name->buf : "");
    // Registration has to come before the slashes are removed below, because the index and the
    // parent lookup work on the path with them.
    int32_t k = register_feature(w, ft, w.path->buf, m);
    // The concept_word word: the path without its slashes.
    uint64_t kept = 0;
    // Compacts in place; the write position never passes the read position. "/Price/Cost" becomes
    // "PriceCost".
    for (uint64_t j = 0; j < w.path->len; j++)
      if (w.path->buf[j] != '/') w.path->buf[kept++] = w.path->buf[j];
    set_len_d_string(w.path, kept);
    w.path->buf[kept] = 0;
    write_list(w, ft->positive, SAM_RULE_FEATURE, 1, k, (int32_t)m, true, nullptr);
    write_list(w, ft->negative, SAM_RULE_FEATURE, -1, k, (int32_t)m, true, nullptr);
    write_list(w, ft->neutral, SAM_RULE_FEATURE, 0, k, (int32_t)m, true, nullptr);
    write_list(w, ft->definitions, SAM_RULE_FEATURE_DEFINITION, NONE, k, (int32_t)m, true, w.path->buf);
  }
  // The running total carries over from product to product: top-level weights of 2 in the first
  // and 3 in the second give totals of 3 and 6.
  w.ok = w.ok && set_float_array(b->product_totals, m, w.running_total);
  write_list(w, p->positive, SAM_RULE_PRODUCT, 1, NONE, (int32_t)m, true, nullptr);
  write_list(w, p->negative, SAM_RULE_PRODUCT, -1, NONE, (int32_t)m, true, nullptr);
  write_list(w, p->neutral, SAM_RULE_PRODUCT, 0, NONE, (int32_t)m, true, nullptr);
  write_list(w, p->definitions, SAM_RULE_PRODUCT_DEFINITION, NONE, NONE, (int32_t)m, true,
             p->name ? p->name->buf : "");
}

// Every rule of the project, numbered from 0; the feature order after the products.
void write_rules(writer& w) {
  sam_rule_builder* b = w.b;
  for (uint32_t m = 0; w.ok && m < b->product_count; m++) {
    const sam_project_product* p = (const sam_project_product*)get_ptr_array(b->products, m);
    if (p) write_product(w, p, m);
  }
  // The tables hold exactly one entry per feature and per product.
  uint32_t features = b->feature_paths->count;
  b->feature_parents->size = b->feature_products->size = features;
  b->feature_weights->size = b->feature_totals->size = features;
  b->product_weights->size = b->product_totals->size = b->product_count;
  // Needs the complete parent table, so it runs after the last product. The size of feature_order
  // is set only once the ordering has succeeded.
  w.ok = w.ok && order_features_children_first(b->feature_parents, b->feature_order, features);
  if (w.ok) b->feature_order->size = features;
  // These keywords belong to no feature or product, and all rules of one polarity share one fixed
  // concept word.
  write_list(w, b->positive, SAM_RULE_KEYWORD, 1, NONE, NONE, true, "TonalKeywordPositive");
  write_list(w, b->negative, SAM_RULE_KEYWORD, -1, NONE, NONE, true, "TonalKeywordNegative");
  write_list(w, b->neutral, SAM_RULE_KEYWORD, 0, NONE, NONE, true, "TonalKeywordNeutral");
  // The entity's number travels in the field that holds a product number for other rules;
  // make_model tells them apart by kind.
  for (uint32_t e = 0; w.ok && e < b->entity_count; e++) {
    const sam_project_entity* x = (const sam_project_entity*)get_ptr_array(b->entities, e);
    if (x) write_list(w, x->rules, SAM_RULE_ENTITY_DEFINITION, NONE, NONE, (int32_t)e, x->enable != 0,
                      x->name ? x->name->buf : "");
  }
}

// The tokenizer line is written unconditionally, because the caller turns away an empty tokenizer
// beforehand. The other resources get a line only when set.
void write_header(FILE* f, sam_rule_builder* b) {
  printf_stream(f, "tokenizer:%s\n", b->tokenizer->buf);
  if (b->sent_tokenizer->len) printf_stream(f, "sentence_tokenizer:%s\n", b->sent_tokenizer->buf);
  if (b->concepts->len) printf_stream(f, "concept_word:%s\n", b->concepts->buf);
  // The text from the last dot must match exactly: "en.htagger" gives a tagger line, "en.uhtagger"
  // a uhtagger line, and any other ending no line at all.
  const char* dot = strrchr(b->pos_tagger->buf, '.');
  if (dot && strcmp(dot, ".htagger") == 0) printf_stream(f, "tagger:%s\n", b->pos_tagger->buf);
  else if (dot && strcmp(dot, ".uhtagger") == 0) printf_stream(f, "uhtagger:%s\n", b->pos_tagger->buf);
  if (b->case_mapping->len) printf_stream(f, "CASE_MAPPING:%s\n", b->case_mapping->buf);
  if (b->qlp->len) printf_stream(f, "qlp:%s\n", b->qlp->buf);
  if (b->tags_ex->len) printf_stream(f, "tags_to_expand:%s\n", b->tags_ex->buf);
  if (b->default_xml_fields->len) printf_stream(f, "default_fields:%s\n", b->default_xml_fields->buf);
  if (b->xml_tags_to_ignore->len) printf_stream(f, "ignore_fields:%s\n", b->xml_tags_to_ignore->buf);
  // The PARA line holds backslashes and letters, not line breaks; a blank line follows it. The
  // fixed FOO entry means the file has an ENABLE line even when no project rule writes one.
  puts_stream("PARA:\\n\\n\n\nENABLE:FOO\nCLASSIFIER:FOO:QUENBRIX FOO ENABLE\n", f);
}

// ---- the model

int_array* rule_ints(uint32_t n) {
  // The size is set to n at once, so make_model can fill the items by index.
  int_array* a = new_int_array(n);
  if (a) a->size = n;
  return a;
}

float_array* rule_floats(uint32_t n) {
  float_array* a = new_float_array(n);
  if (a && n) a->size = n;
  return a;
}

// The model over the compiled rules and the builder's tables, which it takes;
// null (everything it took freed) when no memory.
sam_rule* make_model(sam_rule_builder* b, const int_array* rule_feature, uint32_t n) {
  sam_rule* m = (sam_rule*)new_record160_sam();
  // Nothing has been taken yet, so the builder still owns the rules and tables.
  if (!m) return nullptr;
  m->rules = b->rules;
  b->rules = nullptr;
  m->rule_count = n;
  m->product_names = b->product_names;
  m->entity_names = b->entity_names;
  m->feature_paths = b->feature_paths;
  m->feature_order = b->feature_order;
  m->feature_parents = b->feature_parents;
  m->feature_products = b->feature_products;
  m->feature_weights = b->feature_weights;
  m->feature_totals = b->feature_totals;
  m->product_weights = b->product_weights;
  m->product_totals = b->product_totals;
  // Ownership has moved; without clearing these pointers, the builder and the model would both
  // free the same tables. make_members creates new ones when the builder is next cleared or built.
  b->product_names = b->entity_names = b->feature_paths = nullptr;
  b->feature_order = b->feature_parents = b->feature_products = nullptr;
  b->feature_weights = b->feature_totals = b->product_weights = b->product_totals = nullptr;
  m->rule_kinds = rule_ints(n);
  m->rule_polarities = rule_ints(n);
  m->rule_features = rule_ints(n);
  m->rule_products = rule_ints(n);
  m->rule_entities = rule_ints(n);
  m->rule_weights = rule_floats(n);
  // One more than the rule count keeps the requested size above zero for a project without rules.
  m->rule_texts = new_d_strings(n + 1);
  bool ok = m->rule_kinds && m->rule_polarities && m->rule_features && m->rule_products && m->rule_entities &&
            m->rule_weights && m->rule_texts;
  for (uint32_t i = 0; ok && i < n; i++) {
    const sam_rule_desc* d = (const sam_rule_desc*)get_ptr_array(b->rule_descs, i);
    // Stands in for a missing descriptor: a keyword with no polarity, feature or product and with
    // weight 0.
    sam_rule_desc none = {SAM_RULE_KEYWORD, NONE, NONE, NONE, 0};
    if (!d) d = &none;
    m->rule_kinds->items[i] = d->kind;
    m->rule_polarities->items[i] = d->polarity;
    m->rule_weights->items[i] = d->weight;
    m->rule_features->items[i] = get_int_array(rule_feature, i);
    // Splits the shared field: for an entity definition holding 2, the rule's entity is 2 and its
    // product NONE; for other kinds it is the reverse.
    bool entity = d->kind == SAM_RULE_ENTITY_DEFINITION;
    m->rule_products->items[i] = entity ? NONE : d->product_or_entity;
    m->rule_entities->items[i] = entity ? d->product_or_entity : NONE;
    ok = set_d_strings(m->rule_texts, i, get_d_strings(nullptr, b->rule_texts, i));
  }
  if (ok) return m;
  // The model holds the rules and tables by now, so they go with it and the builder does not get
  // them back.
  free_sam_rule(m, m->owner);
  return nullptr;
}

// The precision report into the project's result file, when asked for.
void evaluate(sam_rule_builder* b, sam_rule* m) {
  // Needs the flag and both text files. Without them, or when the report file cannot be opened, no
  // report is written and the model is returned all the same.
  if (!b->evaluation_enable || !b->positive_files->len || !b->negative_files->len) return;
  const char* path = b->result_file->len ? b->result_file->buf : "sam_rule_evaluations.txt";
  FILE* f = open_stream(path, "wb");
  if (!f) return;
  report_rule_precision_sam_rule(m, f, b->positive_files->buf, b->negative_files->buf);
  close_stream(f);
}

// The scratch objects of one build, from the holder's pool.
struct scratch {
  scratch_pool* pool;
  d_string* strings[4];  // arguments, converted body, feature path, rule file path
  int_array* rule_feature;

  // May fail after taking some of the objects, so give_back must follow a failed take too. The
  // struct has to start zeroed, since give_back goes by which pointers are set.
  bool take(pool_set_holder* holder) {
    pool = holder ? holder->scratch : nullptr;
    if (!pool) return false;
    for (d_string*& s : strings) s = get_tmp_d_string(pool);
    rule_feature = take_int_array_scratch_pool(pool);
    // A pooled array may still hold feature numbers from earlier use.
    if (rule_feature) rule_feature->size = 0;
    return strings[0] && strings[1] && strings[2] && strings[3] && rule_feature;
  }
  // Leaves the pointers set, so it must run only once for each take.
  void give_back() {
    if (!pool) return;
    for (d_string* s : strings)
      if (s) release_tmp_d_string(pool, s);
    if (rule_feature) recycle_int_array_scratch_pool(pool, rule_feature);
  }
};

// Writes the rules (after the header when header is set) to the open file f;
// closes it. False when memory failed.
bool write_file(writer& w, bool header) {
  // A conversion that lost an allocation would write a cut rule.
  uint64_t failed = failed_allocations_mem();
  if (header) write_header(w.f, w.b);
  write_rules(w);
  if (failed_allocations_mem() != failed) w.ok = false;
  // Closed on failure as well as success, and before the compiler opens the same path to read it.
  close_stream(w.f);
  w.f = nullptr;
  // A count that differs from the expected one is only reported; the build goes on.
  if (w.ok && w.n != w.b->expected_rule_count)
    REPORT_ERROR(ERR_ERROR, "There is something wrong with the rule number!\n");
  return w.ok;
}

// Mode "w" empties a file already at this path.
FILE* open_rule_file(const char* path) {
  FILE* f = open_stream(path, "w");
  if (!f) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
  return f;
}

// Turns an empty path into null, so the compiler's parameters have a single form for "not given".
const char* given(const char* path) { return path && *path ? path : nullptr; }

}  // namespace

// The zeroed record matters: make_members creates only members that are null, and free_members can
// then undo a partial creation.
sam_rule_builder* new_sam_rule_builder(void) {
  sam_rule_builder* b = (sam_rule_builder*)alloc_zeroed_mem(sizeof(sam_rule_builder));
  if (!b) return nullptr;
  if (make_members(b)) return b;
  free_members(b);
  free_mem(b);
  return nullptr;
}

// Does nothing for a different owner. With a ref_count of 2 or more it only gives up one
// reference; at 0 or 1 it frees the builder.
void free_sam_rule_builder(sam_rule_builder* b, uint32_t owner) {
  if (!b || b->owner != owner) return;
  if (b->ref_count >= 2) {
    b->ref_count--;
    return;
  }
  free_members(b);
  free_mem(b);
}

// Empties the builder for another project while keeping its arrays, indexes and strings for reuse.
// Some tables may be null here, because a model built earlier took them.
void clear_sam_rule_builder(sam_rule_builder* b) {
  if (!b) return;
  free_all(b->products, free_product_sam_rule_builder);
  empty_rules(&b->positive);
  empty_rules(&b->negative);
  empty_rules(&b->neutral);
  free_all(b->entities, free_entity);
  free_all(b->rule_descs, free_desc);
  for (hash_string* t : {b->product_index, b->entity_index, b->feature_index})
    if (t) clear_hash_string(t);
  for (d_strings* l : {b->rule_texts, b->feature_paths, b->product_names, b->entity_names})
    if (l) clear_d_strings(l);
  for (int_array* a : {b->feature_parents, b->feature_products, b->feature_order})
    if (a) a->size = 0;
  for (float_array* a : {b->feature_weights, b->feature_totals, b->product_weights, b->product_totals})
    if (a) a->size = 0;
  for (uint32_t i = 0; i < 13; i++)
    if (setting(b, i)) reset_d_string(setting(b, i));
  // Compiled rules are still here only if no model took them.
  if (b->rules) free_li(b->rules, 0);
  b->rules = nullptr;
  b->product_count = b->entity_count = b->expected_rule_count = 0;
  b->evaluation_enable = 0;
  // Tables a model took are made again.
  make_members(b);
}

void free_product_sam_rule_builder(sam_project_product* p) {
  if (!p) return;
  free_d_string(p->name);
  free_rules(&p->definitions);
  free_all(p->features, free_feature);
  free_array(p->features);
  free_rules(&p->positive);
  free_rules(&p->negative);
  free_rules(&p->neutral);
  free_hash_string(p->feature_index);
  free_mem(p);
}

// The compiler's messages, its self-tests and errors among them, reach the
// host through its report handler as messages: a library build writes nothing
// to standard output, and whether the build failed its result says.
void print_progress_line(const char* text) { REPORT_ERROR(ERR_MESSAGE, "%s", text ? text : ""); }

// A builder that has produced a model must be cleared and filled again before the next build: its
// feature paths went to the model, while feature_index still maps the old paths to their numbers.
sam_rule* build_from_sam_rule_builder(sam_rule_builder* b, pool_set_holder* holder) {
  if (!b || !make_members(b)) return nullptr;
  scratch s = {};
  if (!s.take(holder)) {
    s.give_back();
    return nullptr;
  }
  writer w = {b, nullptr, s.strings[0], s.strings[1], s.strings[2], s.rule_feature, 1.0f, 0, true};
  d_string* file = s.strings[3];
  // The prefix is joined directly to the suffix, so "out/p1" gives "out/p1_li.config". The file is
  // not deleted here after the build.
  set_d_string(file, b->temp_file_prefix->buf);
  append_d_string(file, "_li.config");
  sam_rule* m = nullptr;
  w.f = open_rule_file(file->buf);
  // Without a tokenizer the build ends with null, though the rule file has already been created or
  // emptied.
  if (w.f && !b->tokenizer->len) {
    close_stream(w.f);
  } else if (w.f && write_file(w, true)) {
    start_grammars_sam();
    if (b->rules) free_li(b->rules, 0);
    b->rules = build_from_lirdl_li(file->buf, print_progress_line);
    if (b->rules) m = make_model(b, w.rule_feature, w.n);
    if (m) evaluate(b, m);
  }
  // Comes after make_model, which still reads the feature numbers from a scratch array.
  s.give_back();
  return m;
}

// Builds from a project file, with the language resources given as arguments instead of header
// lines. A null project path leaves the builder empty and the build continues; a null rule file
// path gives no model.
sam_rule* build_from_project_params_sam_rule(const char* project_path, const char* rule_file_path,
                                             const char* tokenizer_path, const char* sentence_tokenizer_path,
                                             const char* htagger_path, const char* uhtagger_path,
                                             const char* case_mapping_path, const char* concepts_path,
                                             const char* qlp_package_path, const char* qlp_context_path,
                                             const char* default_fields, const char* ignore_fields) {
  sam_rule_builder* b = new_sam_rule_builder();
  pool_set_holder* holder = new_pool_set_holder();
  scratch s = {};
  sam_rule* m = nullptr;
  if (b && holder && s.take(holder)) {
    if (project_path) read_xml_sam_rule_builder(b, project_path);
    writer w = {b, nullptr, s.strings[0], s.strings[1], s.strings[2], s.rule_feature, 1.0f, 0, true};
    w.f = rule_file_path ? open_rule_file(rule_file_path) : nullptr;
    if (w.f && write_file(w, false)) {
      start_grammars_sam();
      b->rules = build_from_config_li_params(
          rule_file_path, given(tokenizer_path), given(sentence_tokenizer_path), given(htagger_path),
          given(uhtagger_path), given(case_mapping_path), given(concepts_path), given(qlp_package_path),
          given(qlp_context_path), nullptr, given(default_fields), given(ignore_fields), nullptr, print_progress_line);
      if (b->rules) m = make_model(b, w.rule_feature, w.n);
      if (m) evaluate(b, m);
    }
  }
  // The scratch objects return to the pool before the holder that owns the pool is released.
  // Freeing the builder does not touch the model, which has already taken its tables.
  s.give_back();
  free_sam_rule_builder(b, 0);
  release_pool_set_holder(holder, 0);
  return m;
}
