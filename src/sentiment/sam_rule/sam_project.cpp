/*
 * Reads a sentiment project from XML into a sam_rule_builder and builds a model from it. The file
 * is loaded into memory, parsed by libxml2 and walked section by section. A reader goes along with
 * the walk: its scratch strings are overwritten from element to element, and its ok flag collects
 * failures while the walk goes on. Rules in use are numbered in the order they are met, and
 * products, features and entities are looked up by name first, so that a repeated element adds to
 * the one already there.
 */
#include "sentiment/sam_rule/sam_project.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "containers/pool_set_holder/pool_set_holder.h"
#include "sentiment/sam_rule/sam_grammars.h"
#include "sentiment/sam_rule/samrule_build.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "unicode/xml/xml_libxml2.h"

namespace {

constexpr uint32_t FEATURE_INDEX_HINT = 64;

// The type test comes first because text and comment nodes also carry names, given by libxml2. The
// comparison is exact, case included.
bool named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && n->name && strcmp((const char*)n->name, name) == 0;
}

// The element children of n, in order.
const xmlNode* first_element(const xmlNode* n) {
  // Steps over the text and comments between elements. n may be null here, but not in
  // next_element.
  const xmlNode* c = n ? n->children : nullptr;
  while (c && c->type != XML_ELEMENT_NODE) c = c->next;
  return c;
}
const xmlNode* next_element(const xmlNode* n) {
  const xmlNode* c = n->next;
  while (c && c->type != XML_ELEMENT_NODE) c = c->next;
  return c;
}

// Attribute values. xmlGetProp gives a copy the caller frees; an attribute
// that is absent (or whose copy found no memory) reads as absent.
int32_t decimal_attr(const xmlNode* n, const char* name) {
  // An absent attribute and "0" both give 0; a caller that has to tell them apart asks has_attr
  // first.
  xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
  if (!v) return 0;
  int32_t x = parse_int_string((const char*)v);
  xmlFree(v);
  return x;
}

float real_attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
  if (!v) return 0.0f;
  float x = (float)parse_double_c_string((const char*)v, nullptr);
  xmlFree(v);
  return x;
}

bool has_attr(const xmlNode* n, const char* name) { return xmlHasProp(n, (const xmlChar*)name) != nullptr; }

// What the whole walk shares. b belongs to the caller. ok starts true and is only ever cleared, so
// one failure anywhere decides the final result.
struct reader {
  sam_rule_builder* b;
  d_string* name;    // scratch texts
  d_string* parent;
  d_string* path;
  bool ok;

  // Sets out to the attribute's text ("" when absent); false when absent.
  bool text(const xmlNode* n, const char* attr, d_string* out) {
    reset_d_string(out);
    xmlChar* v = xmlGetProp(n, (const xmlChar*)attr);
    if (!v) return false;
    set_d_string(out, (const char*)v);
    // A copy shorter than its source is the sign that the string could not grow.
    if (out->len != strlen((const char*)v)) ok = false;
    xmlFree(v);
    return true;
  }
};

// Makes the list's array on first use. count rises only once the rule is stored; after a false
// return the rule still belongs to the caller, who has to free it.
bool add_rule(sam_rule_list* l, sam_project_rule* r) {
  if (!l->rules) l->rules = new_ptr_array(0);
  if (!l->rules || !set_ptr_array(l->rules, l->count, r)) return false;
  l->count++;
  return true;
}

// The rule of element n when its state is not 0; null for an unused rule and
// when no memory (ok then cleared).
sam_project_rule* used_rule(reader& in, const xmlNode* n) {
  // A missing state reads as 0, so such a rule is unused as well.
  if (decimal_attr(n, "state") == 0) return nullptr;
  sam_project_rule* r = (sam_project_rule*)alloc_zeroed_mem(sizeof(sam_project_rule));
  d_string* text = r ? new_d_string(64) : nullptr;
  // A missing body does not drop the rule: it is kept with an empty text.
  if (text) in.text(n, "body", text);
  if (!text) {
    free_mem(r);
    in.ok = false;
    return nullptr;
  }
  // The number is taken only when the rule and its text exist, and unused rules take none. With
  // expected_rule_count at 0, states 1, 0, 1 give the first rule serial 0 and the third serial 1.
  r->serial = (int32_t)in.b->expected_rule_count++;
  r->type = decimal_attr(n, "type");
  r->weight = real_attr(n, "weight");
  r->body = text;
  return r;
}

void free_rule(sam_project_rule* r) {
  free_d_string(r->body);
  free_mem(r);
}

// Appends the used rule elements among the children of n to l.
void read_rules(reader& in, const xmlNode* n, sam_rule_list* l) {
  // The names of the children are not looked at: every element here is read as a rule.
  for (const xmlNode* c = first_element(n); c; c = next_element(c)) {
    sam_project_rule* r = used_rule(in, c);
    // A null rule needs nothing more here, since used_rule has already cleared ok if memory was
    // the reason.
    if (r && !add_rule(l, r)) {
      free_rule(r);
      in.ok = false;
    }
  }
}

// Sets the setting from the "value" attribute of n, when it has one.
void read_value(reader& in, const xmlNode* n, d_string* setting) {
  // Without this test a missing attribute would empty the setting, because text resets its output
  // first. An attribute that is present but empty does clear it.
  if (has_attr(n, "value")) in.text(n, "value", setting);
}

// Enable has the same guard as the texts: without a value, decimal_attr would give 0 and overwrite
// evaluation_enable.
void read_evaluation(reader& in, const xmlNode* n) {
  sam_rule_builder* b = in.b;
  for (const xmlNode* c = first_element(n); c; c = next_element(c)) {
    if (named(c, "PositiveFiles")) read_value(in, c, b->positive_files);
    else if (named(c, "NegativeFiles")) read_value(in, c, b->negative_files);
    else if (named(c, "ResultFile")) read_value(in, c, b->result_file);
    else if (named(c, "Enable") && has_attr(c, "value")) b->evaluation_enable = decimal_attr(c, "value");
  }
}

void read_tools(reader& in, const xmlNode* n) {
  sam_rule_builder* b = in.b;
  // Pairs an element name with the builder member it fills. The loop below reads each offset as a
  // d_string*, so a row may only name a member of that type.
  static const struct {
    const char* name;
    size_t member;
  } tools[] = {
      {"Tokenizer", offsetof(sam_rule_builder, tokenizer)},
      {"TempFilePrefix", offsetof(sam_rule_builder, temp_file_prefix)},
      {"CaseMapping", offsetof(sam_rule_builder, case_mapping)},
      {"Qlp", offsetof(sam_rule_builder, qlp)},
      {"TagsEx", offsetof(sam_rule_builder, tags_ex)},
      {"DefaultXMLFields", offsetof(sam_rule_builder, default_xml_fields)},
      {"XMLTagsToIgnore", offsetof(sam_rule_builder, xml_tags_to_ignore)},
      {"SentTokenizer", offsetof(sam_rule_builder, sent_tokenizer)},
      {"POStagger", offsetof(sam_rule_builder, pos_tagger)},
      {"Concepts", offsetof(sam_rule_builder, concepts)},
  };
  for (const xmlNode* c = first_element(n); c; c = next_element(c))
    for (const auto& t : tools)
      if (named(c, t.name)) read_value(in, c, *(d_string**)((char*)b + t.member));
}

void read_polarity(reader& in, const xmlNode* n) {
  sam_rule_builder* b = in.b;
  for (const xmlNode* c = first_element(n); c; c = next_element(c)) {
    if (named(c, "Positive")) read_rules(in, c, &b->positive);
    else if (named(c, "Neutral")) read_rules(in, c, &b->neutral);
    else if (named(c, "Negative")) read_rules(in, c, &b->negative);
  }
}

// The product named name, added when new; null when no memory.
sam_project_product* find_product(reader& in, const char* name) {
  sam_rule_builder* b = in.b;
  uint32_t m = find_hash_string(name, b->product_index);
  if (m != QB_ABSENT) return (sam_project_product*)get_ptr_array(b->products, m);
  // The new product's number is its place in products and in product_names, and the value stored
  // for its name in product_index; the three have to stay in step.
  m = b->product_count;
  sam_project_product* p = (sam_project_product*)alloc_zeroed_mem(sizeof(sam_project_product));
  if (p) {
    p->name = new_copy_d_string(name);
    p->features = new_ptr_array(0);
    p->feature_index = new_hash_string(FEATURE_INDEX_HINT, 0);
  }
  // Until the array holds p nothing else refers to it, so a product that is only partly made is
  // freed here and the count stays as it was.
  if (!p || !p->name || !p->features || !p->feature_index || !set_ptr_array(b->products, m, p)) {
    free_product_sam_rule_builder(p);
    in.ok = false;
    return nullptr;
  }
  // From here on the builder has the product, so later failures only clear ok and must not free
  // it.
  b->product_count++;
  if (!set_d_strings(b->product_names, m, name)) in.ok = false;
  if (*name && set_hash_string(b->product_index, name, m) != b->product_index->count) in.ok = false;
  return p;
}

// The feature of p at path, added when new; null when no memory.
sam_project_feature* find_feature(reader& in, sam_project_product* p, const char* path) {
  // The index belongs to one product, so the same path under two products gives two features.
  uint32_t i = find_hash_string(path, p->feature_index);
  if (i != QB_ABSENT) return (sam_project_feature*)get_ptr_array(p->features, i);
  i = p->feature_count;
  sam_project_feature* f = (sam_project_feature*)alloc_zeroed_mem(sizeof(sam_project_feature));
  if (f) {
    f->parent = new_d_string(16);
    f->name = new_d_string(16);
  }
  // A result equal to the count before the insertion is taken to mean that the path was not added.
  uint32_t before = p->feature_index->count;
  if (!f || !f->parent || !f->name || set_hash_string(p->feature_index, path, i) == before ||
      !set_ptr_array(p->features, i, f)) {
    if (f) {
      free_d_string(f->parent);
      free_d_string(f->name);
      free_mem(f);
    }
    in.ok = false;
    return nullptr;
  }
  p->feature_count++;
  return f;
}

void read_feature(reader& in, sam_project_product* p, const xmlNode* n) {
  in.text(n, "name", in.name);
  in.text(n, "parent", in.parent);
  // The key joins parent and name: parent "phone" and name "battery" give "phone/battery", and
  // without a parent "/battery". Features of the same name under different parents thus stay
  // apart.
  set_d_string(in.path, in.parent->buf);
  append_char_d_string(in.path, '/');
  append_d_string(in.path, in.name->buf);
  // Checks both appends at once: for "phone/battery" the length must be 5 + 1 + 7 = 13.
  if (in.path->len != in.parent->len + 1 + in.name->len) in.ok = false;
  sam_project_feature* f = find_feature(in, p, in.path->buf);
  if (!f) return;
  // When a path comes up again, the last weight wins while the rules add to those already read.
  f->weight = real_attr(n, "weight");
  set_d_string(f->parent, in.parent->buf);
  set_d_string(f->name, in.name->buf);
  if (f->parent->len != in.parent->len || f->name->len != in.name->len) in.ok = false;
  for (const xmlNode* c = first_element(n); c; c = next_element(c)) {
    if (named(c, "Definitions")) read_rules(in, c, &f->definitions);
    else if (named(c, "Positive")) read_rules(in, c, &f->positive);
    else if (named(c, "Neutral")) read_rules(in, c, &f->neutral);
    else if (named(c, "Negative")) read_rules(in, c, &f->negative);
  }
}

void read_products(reader& in, const xmlNode* n) {
  for (const xmlNode* e = first_element(n); e; e = next_element(e)) {
    in.text(e, "name", in.name);
    // The name is looked up before the children are read, since read_feature overwrites in.name.
    sam_project_product* p = find_product(in, in.name->buf);
    if (!p) continue;
    p->weight = real_attr(e, "weight");
    for (const xmlNode* c = first_element(e); c; c = next_element(c)) {
      if (named(c, "Definitions")) read_rules(in, c, &p->definitions);
      else if (named(c, "Positive")) read_rules(in, c, &p->positive);
      else if (named(c, "Neutral")) read_rules(in, c, &p->neutral);
      else if (named(c, "Negative")) read_rules(in, c, &p->negative);
      else if (named(c, "Features"))
        for (const xmlNode* f = first_element(c); f; f = next_element(f)) read_feature(in, p, f);
    }
  }
}

// The entity named name, added when new; null when no memory.
sam_project_entity* find_entity(reader& in, const char* name) {
  sam_rule_builder* b = in.b;
  uint32_t e = find_hash_string(name, b->entity_index);
  if (e != QB_ABSENT) return (sam_project_entity*)get_ptr_array(b->entities, e);
  e = b->entity_count;
  sam_project_entity* x = (sam_project_entity*)alloc_zeroed_mem(sizeof(sam_project_entity));
  if (x) {
    x->name = new_copy_d_string(name);
    x->rules.rules = new_ptr_array(0);
  }
  // As with a product, an entity the array did not take is freed here, piece by piece, and the
  // count does not move.
  if (!x || !x->name || !x->rules.rules || !set_ptr_array(b->entities, e, x)) {
    if (x) {
      free_d_string(x->name);
      free_array(x->rules.rules);
      free_mem(x);
    }
    in.ok = false;
    return nullptr;
  }
  b->entity_count++;
  if (!set_d_strings(b->entity_names, e, name)) in.ok = false;
  if (*name && set_hash_string(b->entity_index, name, e) != b->entity_index->count) in.ok = false;
  return x;
}

// An entity is made only when its first used rule is met, so one whose rules are all unused
// appears neither in entities nor in entity_names.
void read_entities(reader& in, const xmlNode* n) {
  for (const xmlNode* e = first_element(n); e; e = next_element(e)) {
    in.text(e, "name", in.name);
    int32_t enable = decimal_attr(e, "enable");
    for (const xmlNode* c = first_element(e); c; c = next_element(c)) {
      if (!named(c, "Definitions")) continue;
      for (const xmlNode* r = first_element(c); r; r = next_element(r)) {
        sam_project_rule* rule = used_rule(in, r);
        if (!rule) continue;
        // in.name still holds this entity's name, because used_rule writes the body into a string
        // of its own.
        sam_project_entity* x = find_entity(in, in.name->buf);
        // The rule has no owner until add_rule succeeds, so both failures have to free it here.
        if (!x || !add_rule(&x->rules, rule)) {
          free_rule(rule);
          in.ok = false;
          continue;
        }
        // Set with each rule added, so for a name that occurs twice the last element with a used
        // rule decides.
        x->enable = enable;
      }
    }
  }
}

}  // namespace

// Returns 0 when everything was read and 1 otherwise. After a 1, b may still hold the parts read
// before the failure.
int32_t read_xml_sam_rule_builder(sam_rule_builder* b, const char* path) {
  if (!b || !path) return 1;
  // Compared again at the end, so that an allocation that failed in a call whose result nobody
  // checks still turns the return value into 1.
  uint64_t failed = failed_allocations_mem();
  // The engine reads the file: libxml2 opens nothing itself, so a name such as
  // "-" or a URL is only a file name.
  d_string* data = new_d_string(1024);
  // The parser takes the length as an int, hence the limit; a larger file is treated as one that
  // did not load.
  bool loaded = data && load_file_allow_empty_d_string(data, path) && data->len <= INT_MAX;
  // Counts the white space at the start. An empty file has blank and len both 0 and takes the same
  // way out as a file of blanks.
  uint64_t blank = 0;
  while (loaded && blank < data->len && strchr(" \t\r\n", data->buf[blank])) blank++;
  if (loaded && blank == data->len) {
    // A file without any element has no root: not a parse failure.
    free_d_string(data);
    REPORT_ERROR(ERR_ERROR, "Empty document.");
    return 1;
  }
  xmlDoc* doc = nullptr;
  if (loaded) {
    init_xml_library();
    // NOERROR and NOWARNING keep libxml2 from printing messages of its own, which leaves the
    // report below; NONET forbids fetching anything over the network.
    doc = read_memory_xml2(data->buf, (int)data->len, path, XML_PARSE_NOBLANKS | XML_PARSE_NODICT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                            XML_PARSE_NOWARNING);
  }
  free_d_string(data);
  // Reached with null both when the file did not load and when the parse failed, so the two share
  // one message.
  if (!doc) {
    REPORT_ERROR(ERR_ERROR, "Document not parsed successfully.");
    return 1;
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) {
    REPORT_ERROR(ERR_ERROR, "Empty document.");
    xmlFreeDoc(doc);
    return 1;
  }
  reader in = {b, new_d_string(32), new_d_string(32), new_d_string(64), true};
  if (!in.name || !in.parent || !in.path) in.ok = false;
  // Without all three scratch strings the walk does not start, as text writes to them unchecked.
  // Sections may come in any order or more than once.
  for (const xmlNode* c = in.ok ? first_element(root) : nullptr; c; c = next_element(c)) {
    if (named(c, "Evaluation")) read_evaluation(in, c);
    else if (named(c, "Tools")) read_tools(in, c);
    else if (named(c, "Polarity")) read_polarity(in, c);
    else if (named(c, "Products")) read_products(in, c);
    else if (named(c, "IntermediateEntities")) read_entities(in, c);
  }
  xmlFreeDoc(doc);
  free_d_string(in.name);
  free_d_string(in.parent);
  free_d_string(in.path);
  return in.ok && failed_allocations_mem() == failed ? 0 : 1;
}

// Returns null when the builder or the holder cannot be made. Both are released on every path, so
// the model is all that is left to the caller.
sam_rule* build_from_project_sam_rule(const char* path) {
  start_grammars_sam();
  sam_rule_builder* b = new_sam_rule_builder();
  pool_set_holder* holder = new_pool_set_holder();
  sam_rule* m = nullptr;
  if (b && holder) {
    read_xml_sam_rule_builder(b, path);
    m = build_from_sam_rule_builder(b, holder);
  }
  free_sam_rule_builder(b, 0);
  release_pool_set_holder(holder, 0);
  return m;
}
