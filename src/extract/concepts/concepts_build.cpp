// The concept set build.
#include "extract/concepts/concepts_build.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_config.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/taxonomy_dir/qdir.h"
#include "extract/extraction_data/qx_build.h"
#include "extract/extraction_data/qx_build_classifiers.h"
#include "extract/extraction_data/qx_data.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
const char MODULE[] = "qbtcat.concepts.concepts_build";
const char FN[] = "build_concepts";

void report(uint32_t code, const char* format, const char* a) {
  d_string* m = new_printf_d_string(format, a);
  if (m) report_located_error(code, MODULE, 0, FN, m);
}

const char* text_or_empty(const char* t) { return t ? t : ""; }

const char* leaf_of(const char* name) {
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// Sets entry i of a, growing it to exactly i + 1 entries when needed, so an
// offset array never holds more entries than there are concepts.
bool set_exact(int_array* a, uint32_t i, int32_t v) {
  if (i >= a->size && !reserve_exact_int_array(a, i + 1)) return false;
  return set_int_array(a, i, v) != nullptr;
}

// Parent entries: a parent's full name to the ids of its children, in order
// of first use.
struct parents {
  hash_string* index;     // parent full name -> entry
  d_string_array* names;  // entry -> parent full name
  ptr_array* children;    // entry -> int_array of child ids
  int_array* counts;      // entry -> number of child ids
  int_array* used;        // entry -> 1 once handed to its concept
  uint32_t count;
};

bool new_parents(parents* p) {
  p->index = new_hash_string(251, 0);
  p->names = new_d_string_array(64);
  p->children = new_ptr_array(64);
  p->counts = new_int_array(64);
  p->used = new_int_array(64);
  p->count = 0;
  return p->index && p->names && p->children && p->counts && p->used;
}

void free_parents(parents* p) {
  for (uint32_t e = 0; p->children && e < p->count; e++) {
    int_array* a = (int_array*)get_ptr_array(p->children, e);
    if (a) free_array(a);
  }
  if (p->index) free_hash_string(p->index);
  if (p->names) free_d_string_array(p->names, p->names->owner);
  if (p->children) free_array(p->children);
  if (p->counts) free_array(p->counts);
  if (p->used) free_array(p->used);
}

// The entry of name, created when missing; ABSENT when no memory.
uint32_t parent_entry(parents* p, const char* name, uint64_t n, d_string* scratch) {
  if (!set_n_d_string(scratch, name, n)) return ABSENT;
  uint32_t e = find_hash_string(scratch->buf, p->index);
  if (e != ABSENT) return e;
  e = p->count;
  int_array* a = new_int_array(4);
  if (!a || !set_ptr_array(p->children, e, a) || !set_d_string_array(p->names, e, scratch->buf) ||
      !set_int_array(p->counts, e, 0) || !set_int_array(p->used, e, 0)) {
    // The entry is not counted yet, so the array would be lost with it.
    if (get_ptr_array(p->children, e) == a) set_ptr_array(p->children, e, nullptr);
    if (a) free_array(a);
    return ABSENT;
  }
  p->count = e + 1;
  set_hash_string(p->index, scratch->buf, e);
  return find_hash_string(scratch->buf, p->index) == e ? e : ABSENT;
}

bool add_child(parents* p, uint32_t e, int32_t id) {
  int_array* a = (int_array*)get_ptr_array(p->children, e);
  uint32_t n = (uint32_t)get_int_array(p->counts, e);
  return set_int_array(a, n, id) && set_int_array(p->counts, e, (int32_t)(n + 1));
}

// The work of one build; everything it holds is released by finish().
struct build {
  concepts_config* config;
  concepts* set;
  FILE* out;              // the intermediate file while it is open
  d_string* path;         // its name
  d_string* scratch;
  hash_string* names;     // full and leaf names -> ids
  hash_string* empties;   // empty concepts
  parents parent;
  int_array* plan;        // pattern number -> configuration concept i, or -(j + 1) for caller concept j
  uint32_t sections;      // pattern sections planned
  bool failed;
};

void finish(build* b, bool keep_set) {
  free_config_concepts(b->config);
  if (b->out) close_file_cookies(b->out);
  free_d_string(b->path);
  free_d_string(b->scratch);
  if (b->names) free_hash_string(b->names);
  if (b->empties) free_hash_string(b->empties);
  free_parents(&b->parent);
  if (b->plan) free_array(b->plan);
  if (!keep_set && b->set) free_concepts(b->set, 0);
}

// Calls the progress callback and reads the cancel flag: true to go on.
bool step(concepts_build_progress_fn progress, const int32_t* cancel, const char* message) {
  if (progress) progress(message);
  return !cancel || *(const volatile int32_t*)cancel == 0;
}

bool uses_ready_objects(const void* a, const void* b, const void* c, const void* d) { return a || b || c || d; }

// Appends to the plan, from pattern number *n on, the caller concepts whose
// position is the current number (in their order, again after each one).
bool insert_extras(build* b, uint32_t* n, int_array* taken, uint32_t extra_count, int_array* positions) {
  for (bool again = true; again;) {
    again = false;
    for (uint32_t j = 0; j < extra_count; j++) {
      if (get_int_array(taken, j) || (uint32_t)get_int_array(positions, j) != *n) continue;
      if (!set_int_array(taken, j, 1) || !set_int_array(b->plan, *n, -(int32_t)(j + 1))) return false;
      (*n)++;
      again = true;
    }
  }
  return true;
}

// The pattern sections in order. Without ready objects concept i is pattern
// i. With them the configuration's classifier concepts give way to the
// caller's, each inserted where the pattern count reaches its position; the
// ones whose position follows the last configuration concept close the list.
bool plan_sections(build* b, bool ready, uint32_t extra_count, int_array* positions) {
  concepts_config* c = b->config;
  uint32_t n = 0;
  int_array* taken = extra_count ? new_int_array(extra_count) : nullptr;
  if (extra_count && !taken) return false;
  bool ok = true;
  for (uint32_t i = 0; i < c->nb_concepts && ok; i++) {
    uint32_t kind = (uint32_t)get_int_array(c->kinds, i);
    if (ready) {
      if (kind == CONCEPT_KIND_CLASSIFIER || kind == CONCEPT_KIND_ICLASSIFIER) continue;
      ok = insert_extras(b, &n, taken, extra_count, positions);
    }
    ok = ok && set_int_array(b->plan, n, (int32_t)i);
    n++;
  }
  if (ok && ready) ok = insert_extras(b, &n, taken, extra_count, positions);
  if (taken) free_array(taken);
  b->sections = n;
  return ok;
}

void write_header(build* b, uint32_t sections) {
  concepts_config* c = b->config;
  FILE* f = b->out;
  if (c->has_paragraph_fpat) printf_stream(f, "PARAGRAPH_FPAT=%s\n", c->paragraph_fpat->buf);
  if (c->individual_anchors) printf_stream(f, "INDIVIDUAL_ANCHORS\n");
  printf_stream(f, "TAGGER=%s\n", c->tagger->buf);
  printf_stream(f, "LEXSYNTAX=%s\n", c->lexsyntax->buf);
  if (c->has_case_semantic) printf_stream(f, "CASE_SEMANTIC=%s\n", c->case_semantic->buf);
  if (c->has_case_mapping) printf_stream(f, "CASE_MAPPING=%s\n", c->case_mapping->buf);
  printf_stream(f, "NB_PATTERNS=%d\n", (int32_t)sections);
  printf_stream(f, "NB_LEVELS=%d\n", (int32_t)(c->max_level + 1));
  if (c->has_character_map) printf_stream(f, "CHARACTER_MAP=%s\n", c->character_map->buf);
  if (c->has_utf8_tokenizer) printf_stream(f, "UTF8_TOKENIZER=%s\n", c->utf8_tokenizer->buf);
  if (c->has_tokenizer) printf_stream(f, "TOKENIZER=%s\n", c->tokenizer->buf);
  printf_stream(f, "\n");
  if (c->full_fpat != 0) printf_stream(f, "FULL_FPAT=%d\n", c->full_fpat);
  if (c->sentence_tokenizer->buf[0]) printf_stream(f, "SENT_TOK=%s\n", c->sentence_tokenizer->buf);
  printf_stream(f, "NB_SEMANTIC_DICTIONARIES=%d\n", (int32_t)c->nb_semantic_dictionaries);
  for (uint32_t k = 0; k < c->nb_semantic_dictionaries; k++)
    printf_stream(f, "SEMANTIC_DICTIONARY=%s\n", text_or_empty(get_d_string_array(c->semantic_dictionaries, k)));
  printf_stream(f, "\n");
  if (c->has_precompiled_concepts) {
    printf_stream(f, "PRECOMPILED_DATA=%s\n", c->precompiled_data->buf);
    printf_stream(f, "PRECOMPILED_PATTERNS=%s\n", c->precompiled_concepts->buf);
  }
}

// Records concept id under its full name: names, offsets, name table and
// its place in its parent's child list.
bool record_concept(build* b, uint32_t id, const char* name) {
  concepts* s = b->set;
  const uint64_t n = strlen(name);
  const uint64_t at = s->concept_names->len;
  append_bytes_d_string(s->concept_names, name, n);
  append_bytes_d_string(s->concept_names, "", 1);
  if (s->concept_names->len != at + n + 1 || at > INT32_MAX) return false;
  const char* leaf = leaf_of(name);
  if (!set_exact(s->full_offsets, id, (int32_t)at) ||
      !set_exact(s->leaf_offsets, id, (int32_t)(at + (uint64_t)(leaf - name))))
    return false;
  set_hash_string(b->names, name, id);
  set_hash_string(b->names, leaf, id);
  // A table that could not grow keeps the key out (an empty key never reads back).
  if (*leaf && (find_hash_string(name, b->names) != id || find_hash_string(leaf, b->names) != id)) return false;
  if (leaf == name) return true;
  uint32_t e = parent_entry(&b->parent, name, (uint64_t)(leaf - 1 - name), b->scratch);
  return e != ABSENT && add_child(&b->parent, e, (int32_t)id);
}

const char* SECTION_NAMES[8] = {nullptr,      "MATCHER", "GRAMMAR",     "CLASSIFIER",
                                "NORMALIZER", "REGEX",   "ICLASSIFIER", "IREGEX"};

void write_name(FILE* f, const char* name) {
  const char* leaf = leaf_of(name);
  if (leaf == name)
    printf_stream(f, "NAME=%s\n", name);
  else
    printf_stream(f, "NAME=%.*s/%s\n", (int)(leaf - 1 - name), name, leaf);
}

// Writes the pattern sections and records the concepts; false to stop.
bool write_sections(build* b, d_strings* extra_names, int_array* extra_kinds) {
  concepts_config* c = b->config;
  FILE* f = b->out;
  const uint32_t sections = b->sections;
  for (uint32_t k = 0; k < sections; k++) {
    const int32_t p = get_int_array(b->plan, k);
    if (p < 0) {
      const uint32_t j = (uint32_t)(-(p + 1));
      const char* name = extra_names ? get_d_strings(nullptr, extra_names, j) : "";
      const bool insensitive = extra_kinds && get_int_array(extra_kinds, j) == (int32_t)CONCEPT_KIND_ICLASSIFIER;
      printf_stream(f, "\nPATTERN_%d=%s\n", (int32_t)k, insensitive ? "ICLASSIFIER" : "CLASSIFIER");
      if (!record_concept(b, k, name)) return b->failed = true, false;
      write_name(f, name);
      continue;
    }
    const uint32_t i = (uint32_t)p;
    const uint32_t kind = (uint32_t)get_int_array(c->kinds, i);
    if (kind < CONCEPT_KIND_MATCHER || kind > CONCEPT_KIND_IREGEX) {
      report(ERR_ERROR, "%s", "Unknown concept type.");
      return false;
    }
    const char* name = text_or_empty(get_d_string_array(c->names, i));
    const char* definition = text_or_empty(get_d_string_array(c->definitions, i));
    printf_stream(f, "\nPATTERN_%d=%s\n", (int32_t)k, SECTION_NAMES[kind]);
    if (find_hash_string(name, b->empties) != ABSENT) report(ERR_ERROR, "Concept %s has multiple definitions.", name);
    if (!record_concept(b, k, name)) return b->failed = true, false;
    write_name(f, name);
    printf_stream(f, "LEVEL=%d\n", (int32_t)find_hash_string(leaf_of(name), c->levels));
    switch (kind) {
      case CONCEPT_KIND_MATCHER:
        printf_stream(f, "MATCHER=%s\n", definition);
        break;
      case CONCEPT_KIND_GRAMMAR:
        printf_stream(f, "ROOT=%s\n", text_or_empty(get_d_string_array(c->roots, i)));
        printf_stream(f, "TEXT=%s\n", definition);
        break;
      case CONCEPT_KIND_NORMALIZER:
        printf_stream(f, "NORMALIZER=%s\n", definition);
        break;
      default:
        printf_stream(f, "TEXT=%s\n", definition);
        break;
    }
  }
  return true;
}

// An empty concept's children go to its nearest defined ancestor.
bool adopt_children(build* b) {
  concepts_config* c = b->config;
  parents* p = &b->parent;
  for (uint32_t k = 0; k < c->nb_empty_concepts; k++) {
    const char* empty = text_or_empty(get_d_string_array(c->empty_concepts, k));
    const uint32_t from = find_hash_string(empty, p->index);
    if (from == ABSENT || get_int_array(p->counts, from) == 0) continue;
    const char* end = strrchr(empty, '/');
    uint64_t chosen = 0;
    bool found = false;
    while (end) {
      const uint64_t n = (uint64_t)(end - empty);
      if (!set_n_d_string(b->scratch, empty, n)) return false;
      if (find_hash_string(b->scratch->buf, b->names) != ABSENT) {
        chosen = n;
        found = true;
        break;
      }
      if (find_hash_string(b->scratch->buf, b->empties) == ABSENT)
        report(ERR_ERROR, "Concept %s has descendants but is undefined.", b->scratch->buf);
      const char* before = end;
      end = nullptr;
      for (const char* q = empty; q < before; q++)
        if (*q == '/') end = q;
    }
    if (!found) {
      const char* slash = strchr(empty, '/');
      chosen = slash ? (uint64_t)(slash - empty) : strlen(empty);
      if (!set_n_d_string(b->scratch, empty, chosen)) return false;
      report(ERR_ERROR, "Concept %s has no ancestors.", b->scratch->buf);
    }
    const uint32_t to = parent_entry(p, empty, chosen, b->scratch);
    if (to == ABSENT) return false;
    if (to == from) continue;
    int_array* moved = (int_array*)get_ptr_array(p->children, from);
    const uint32_t n = (uint32_t)get_int_array(p->counts, from);
    for (uint32_t j = 0; j < n; j++)
      if (!add_child(p, to, get_int_array(moved, j))) return false;
    set_int_array(p->counts, from, 0);
  }
  return true;
}

// Children lists, name index, relation texts and levels.
bool finish_hierarchy(build* b, uint32_t n) {
  concepts* s = b->set;
  concepts_config* c = b->config;
  parents* p = &b->parent;
  static_int_lists* lists = new_builder_static_int_lists(n);
  if (!lists) return false;
  const uint32_t none = ABSENT;
  for (uint32_t id = 0; id < n; id++) {
    const char* full = s->concept_names->buf + get_int_array(s->full_offsets, id);
    const uint32_t e = find_hash_string(full, p->index);
    int32_t ok;
    if (e != ABSENT && !get_int_array(p->used, e) && get_int_array(p->counts, e) > 0) {
      set_int_array(p->used, e, 1);
      int_array* a = (int_array*)get_ptr_array(p->children, e);
      ok = add_list_static_int_lists(lists, (const uint32_t*)a->items, (uint32_t)get_int_array(p->counts, e));
    } else {
      ok = add_list_static_int_lists(lists, &none, 1);
    }
    if (!ok) {
      free_static_int_lists(lists, 0);
      return false;
    }
  }
  if (!finish_static_int_lists(lists)) {
    free_static_int_lists(lists, 0);
    return false;
  }
  s->children = lists;
  for (uint32_t e = 0; e < p->count; e++)
    if (!get_int_array(p->used, e) && get_int_array(p->counts, e) > 0)
      report(ERR_ERROR, "Concept %s has descendants but is undefined.", text_or_empty(get_d_string_array(p->names, e)));
  if (!(s->name_index = new_static_hash_string(b->names))) return false;
  if (c->relation_texts->len > 0) {
    s->relation_index = c->relation_table;
    c->relation_table->refcount++;
    if (!(s->relation_texts = new_d_string(c->relation_texts->len + 10))) return false;
    if (!set_bytes_d_string(s->relation_texts, c->relation_texts->buf, c->relation_texts->len)) return false;
  }
  s->max_level = c->max_level;
  s->concept_levels = c->levels;
  c->levels->refcount++;
  return true;
}

// A name appended after the defined concepts: a leaf offset and its bytes,
// no full offset, no index entry, no children list.
bool append_concept(concepts* s, const char* name) {
  const uint64_t n = strlen(name);
  const uint64_t at = s->concept_names->len;
  append_bytes_d_string(s->concept_names, name, n);
  append_bytes_d_string(s->concept_names, "", 1);
  if (s->concept_names->len != at + n + 1 || at > INT32_MAX) return false;
  if (!set_exact(s->leaf_offsets, s->nb_concepts, (int32_t)at)) return false;
  s->nb_concepts++;
  return true;
}

bool append_collected(concepts* s, mcat_name_list* list) {
  for (uint32_t k = 0; k < list->names_count; k++)
    if (!append_concept(s, get_d_strings(nullptr, list->names, k))) return false;
  return true;
}

// Categorizers imported from the taxonomy documents.
void build_categorizers(build* b) {
  concepts_config* c = b->config;
  concepts* s = b->set;
  if (!c->has_concept_categorizer && !c->has_relation_categorizer) return;
  if (!c->has_tokenizer || (!c->has_case_semantic && !c->has_case_mapping)) {
    // Each document needs both to be read into a categorizer.
    const d_string* documents[2] = {c->has_concept_categorizer ? c->concept_categorizer : nullptr,
                                    c->has_relation_categorizer ? c->relation_categorizer : nullptr};
    for (const d_string* d : documents)
      if (d)
        report(ERR_WARNING,
               "%s: taxonomy document not imported: it needs a TOKENIZER and a CASE_SEMANTIC or CASE_MAPPING.\n",
               d->buf);
    return;
  }
  hash_string* hash = new_hash_string(251, 0);
  if (!hash || !fill_name_hash_qx_data(hash, s->extraction)) {
    if (hash) free_hash_string(hash);
    b->failed = true;
    return;
  }
  mcat_name_list* list = new_mcat_name_list(hash, s->nb_concepts);
  if (!list) {
    free_hash_string(hash);
    b->failed = true;
    return;
  }
  const char* tokenizer = c->tokenizer->buf;
  const char* cases = c->has_case_semantic ? c->case_semantic->buf : nullptr;
  const char* mapping = c->has_case_mapping ? c->case_mapping->buf : nullptr;
  const char* sentence = c->has_stkzo ? c->sentence_tokenizer->buf : nullptr;
  if (c->has_concept_categorizer) {
    s->concept_categorizer =
        build_categorizer_qdir(c->concept_categorizer->buf, tokenizer, cases, mapping, sentence, list, nullptr);
    // Ids were handed out from nb_concepts on: the names take them whatever
    // came of the build, so the relation categorizer's ids stay in step.
    if (!append_collected(s, list)) b->failed = true;
  }
  if (c->has_relation_categorizer && !b->failed) {
    clear_mcat_name_list(list);
    const uint32_t before = s->ref_count;
    s->relation_categorizer =
        build_categorizer_qdir(c->relation_categorizer->buf, tokenizer, cases, mapping, sentence, list, s);
    // The categorizer's concept-term links each took a reference on the set;
    // those do not keep it alive.
    if (s->relation_categorizer && s->ref_count > before) s->link_refs += s->ref_count - before;
    if (!append_collected(s, list)) b->failed = true;
  }
  free_mcat_name_list(list, list->owner);
  free_hash_string(hash);
}

// The attribute tables' names, in record order.
const char* const ATTRIBUTES[10] = {"Description", "UniqueConceptID",  "Comments",   "RelatedLinks", "Author",
                                    "CreationDate", "ModificationDate", "RuleStatus", "Query",        "Thesaurus"};

// The table of the attribute called name, or ABSENT.
uint32_t attribute_slot(const char* name) {
  for (uint32_t a = 0; a < 10; a++)
    if (strcmp(text_or_empty(name), ATTRIBUTES[a]) == 0) return a;
  return ABSENT;
}

// True when every one of the count names is an attribute's; else false after
// reporting the first that is not. Checked before the build starts: a build
// asked for a table it cannot make fails at once instead of after all its work.
bool known_attributes(d_strings* names, uint32_t count) {
  for (uint32_t j = 0; j < count; j++) {
    const char* name = get_d_strings(nullptr, names, j);
    if (attribute_slot(name) == ABSENT) {
      report(ERR_ERROR, "Unknown attribute name %s.", text_or_empty(name));
      return false;
    }
  }
  return true;
}

// Attribute table j from its file: one "key:value" line per concept. A file
// that cannot be opened fails the build: the set would lack a table asked for.
void read_attributes(build* b, d_strings* files, d_strings* names, uint32_t count) {
  concepts* s = b->set;
  d_string* line = new_d_string(256);
  d_string_array* values = new_d_string_array(64);
  if (!line || !values) {
    free_d_string(line);
    if (values) free_d_string_array(values, values->owner);
    b->failed = true;
    return;
  }
  for (uint32_t j = 0; j < count && !b->failed; j++) {
    const char* path = text_or_empty(get_d_strings(nullptr, files, j));
    FILE* f = open_stream(path, "r");
    if (!f) {
      report(ERR_ERROR, "%s: cannot open attribute file", path);
      b->failed = true;
      break;
    }
    clear_d_string_array(values);
    uint32_t set_count = 0;
    // Which ids got a value: entries of the array may be left over from an
    // earlier file, emptied but present.
    int_array* given = new_int_array(s->nb_concepts ? s->nb_concepts : 1);
    if (!given) b->failed = true;
    while (!b->failed && read_line_d_string(line, f)) {
      if (!line->buf[0]) continue;
      char* colon = strchr(line->buf, ':');
      const char* value = "";
      if (colon) {
        *colon = 0;
        value = colon + 1;
      }
      const uint32_t id = find_static_hash_string(line->buf, s->name_index);
      if (id == ABSENT || id >= s->nb_concepts) continue;
      if (!set_d_string_array(values, id, value) || !set_int_array(given, id, 1)) b->failed = true;
      set_count++;
    }
    close_file_cookies(f);
    const uint32_t slot = attribute_slot(get_d_strings(nullptr, names, j));
    if (!b->failed && set_count > 0 && slot != ABSENT) {
      d_strings* list = new_d_strings(s->nb_concepts);
      for (uint32_t id = 0; list && id < s->nb_concepts; id++) {
        const char* v = get_int_array(given, id) ? get_d_string_array(values, id) : "";
        if (append_d_strings(list, text_or_empty(v)) == ABSENT) {
          free_d_strings(list, list->owner);
          list = nullptr;
        }
      }
      static_d_strings* table = list ? new_static_d_strings(s->nb_concepts, list) : nullptr;
      if (list) free_d_strings(list, list->owner);
      if (!table) {
        b->failed = true;
      } else {
        if (s->attributes[slot]) free_static_d_strings(s->attributes[slot], 0);
        s->attributes[slot] = table;
      }
    }
    if (given) free_array(given);
  }
  free_d_string(line);
  free_d_string_array(values, values->owner);
}

}  // namespace

concepts* build_concepts(const char* config_path, const char* prefix, concepts_build_progress_fn progress,
                         const int32_t* cancel, classifier* ready_classifier, classifier* ready_iclassifier,
                         fpat* classifier_fpat, fpat* iclassifier_fpat, mcatobj* ready_categorizer,
                         uint32_t extra_count, d_strings* extra_names, int_array* extra_positions,
                         int_array* extra_kinds, d_strings* attribute_files, d_strings* attribute_names,
                         uint32_t attribute_count) {
  if (attribute_count > 0 && (!attribute_files || !attribute_names)) {
    report(ERR_ERROR, "%s", "Attribute files and names are both needed.");
    return nullptr;
  }
  if (attribute_count > 0 && !known_attributes(attribute_names, attribute_count)) return nullptr;
  build b{};
  b.config = parse_config_concepts(config_path);
  if (!b.config) return nullptr;
  concepts_config* c = b.config;
  if (!step(progress, cancel, "Parsed intermediate configuration file (step 4 of 9).\n")) {
    finish(&b, false);
    return nullptr;
  }
  b.path = new_printf_d_string("%s.config", text_or_empty(prefix));
  b.scratch = new_d_string(128);
  b.names = new_hash_string(2 * c->nb_concepts + 251, 0);
  b.empties = new_hash_string(c->nb_empty_concepts + 31, 0);
  b.plan = new_int_array(c->nb_concepts + (extra_positions ? extra_count : 0) + 1);
  b.set = new_concepts();
  if (!b.path || !b.scratch || !b.names || !b.empties || !b.plan || !b.set || !new_parents(&b.parent)) {
    finish(&b, false);
    return nullptr;
  }
  concepts* s = b.set;
  s->ref_count = 1;
  if (c->has_synonym_list) {
    s->synonym_matcher = load_clmatcher(c->synonym_list->buf);
    if (s->synonym_matcher) s->synonym_matcher->refcount++;
  }
  b.out = open_stream(b.path->buf, "w");
  if (!b.out) {
    report(ERR_ERROR, "Unable to open temporary file %s.", b.path->buf);
    finish(&b, false);
    return nullptr;
  }
  const bool ready = uses_ready_objects(ready_classifier, ready_iclassifier, classifier_fpat, iclassifier_fpat);
  if (!plan_sections(&b, ready, extra_positions ? extra_count : 0, extra_positions)) {
    finish(&b, false);
    return nullptr;
  }
  // One concept per pattern section, so concept i is always pattern i.
  const uint32_t n = b.sections;
  write_header(&b, n);
  s->nb_concepts = n;
  s->concept_names = new_d_string(1000);
  s->leaf_offsets = new_int_array(n);
  s->full_offsets = new_int_array(n);
  if (!s->concept_names || !s->leaf_offsets || !s->full_offsets) {
    finish(&b, false);
    return nullptr;
  }
  for (uint32_t k = 0; k < c->nb_empty_concepts; k++)
    set_hash_string(b.empties, text_or_empty(get_d_string_array(c->empty_concepts, k)), k);
  if (!write_sections(&b, extra_names, extra_kinds)) {
    finish(&b, false);
    return nullptr;
  }
  const int32_t closed = close_file_cookies(b.out);
  b.out = nullptr;
  if (closed != 0) {
    report(ERR_ERROR, "Unable to open temporary file %s.", b.path->buf);
    finish(&b, false);
    return nullptr;
  }
  if (!adopt_children(&b) || !finish_hierarchy(&b, n)) {
    finish(&b, false);
    return nullptr;
  }
  if (!step(progress, cancel, "Built second intermediate configuration file (step 5 of 9).\n")) {
    finish(&b, false);
    return nullptr;
  }
  s->extraction = build_qxdata_with_classifier(b.path->buf, ready_classifier, ready_iclassifier, classifier_fpat,
                                               iclassifier_fpat, ready_categorizer);
  if (!s->extraction || !step(progress, cancel, "Built internal concept matcher (step 6 of 9).\n")) {
    finish(&b, false);
    return nullptr;
  }
  if (c->nb_user_dictionaries > 0)
    s->extraction->semantic_classifier2 = combine_classifiers_from_files(c->user_dictionaries, c->nb_user_dictionaries);
  build_categorizers(&b);
  if (!b.failed && attribute_count > 0)
    read_attributes(&b, attribute_files, attribute_names, attribute_count);
  if (b.failed) {
    finish(&b, false);
    return nullptr;
  }
  finish(&b, true);
  return s;
}

concepts* build_from_config_concepts(const char* config_path, const char* prefix) {
  return build_concepts(config_path, prefix, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

concepts* build_with_attributes_concepts(const char* config_path, const char* prefix, d_strings* attribute_files,
                                         d_strings* attribute_names, uint32_t attribute_count) {
  return build_concepts(config_path, prefix, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr, attribute_files, attribute_names, attribute_count);
}
