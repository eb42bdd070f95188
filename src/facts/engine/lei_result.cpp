/*
 * Keeps the facts of a run in parallel arrays indexed by fact, with two-dimensional stores indexed
 * by fact and argument position. Adding a fact fixes its argument count from the relation database
 * and leaves its positions unfilled; the setters then fill them, and the accessors, XML output and
 * template expansion read them back. Concept and predicate names are not stored but looked up
 * through the engine at each call, so readers need an engine with the same relations as the one
 * that added the facts. Adders, setters and the XML output share one scratch string, so calls on
 * one result must not overlap.
 */
#include "facts/engine/lei_result.h"

#include <string.h>

#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/d_strings_2d.h"
#include "facts/engine/lei_context.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/text_item_graph.h"
#include "facts/relations/ssem_db.h"
#include "unicode/xml/xml_writer.h"

namespace {

// Each member is tested because new_lei_result also calls this for a result whose members were
// only partly allocated. The texts are released under their own owner key, so the key matches.
void destroy(lei_result* r) {
  int_array* arrays[] = {r->predicates, r->argument_counts, r->start_tokens,
                         r->end_tokens, r->start_bytes,     r->end_bytes};
  for (int_array* a : arrays)
    if (a) free_array(a);
  if (r->texts) free_d_strings(r->texts, r->texts->owner);
  if (r->filled) free_int_array_2d(r->filled);
  if (r->argument_starts) free_int_array_2d(r->argument_starts);
  if (r->argument_ends) free_int_array_2d(r->argument_ends);
  if (r->argument_texts) free_d_strings_2d(r->argument_texts);
  if (r->scratch) free_d_string(r->scratch);
  free_mem(r);
}

// Entries at or past fact_count may still hold data of an earlier run, so this check stands before
// reads by index.
bool in_range(const lei_result* r, uint32_t i) { return r && i < r->fact_count; }

// The fact index is checked first, so the argument count is read only for a live fact. A fact with
// count 0 has no valid j.
bool in_range(const lei_result* r, uint32_t i, uint32_t j) {
  return in_range(r, i) && j < (uint32_t)get_int_array(r->argument_counts, i);
}

ssem_db* relations(lei_d* engine) { return engine ? engine->relations : nullptr; }

// The argument's text, "" when it has none.
const char* argument_text(const lei_result* r, uint32_t i, uint32_t j) {
  // A null cell becomes "", so callers can dereference the result or compare it without a test of
  // their own.
  const char* t = get_d_strings_2d(r->argument_texts, i, j);
  return t ? t : "";
}

// The concept name of position j of fact i into out ("" when unknown).
void position_name(d_string* out, const lei_result* r, uint32_t i, uint32_t j, lei_d* engine) {
  // Emptied first, so an unknown concept does not leave the previous position's name in out.
  set_d_string(out, "");
  uint32_t c = get_argument_concept_ssem_db((uint32_t)get_int_array(r->predicates, i), j, relations(engine));
  if (c != QB_ABSENT) get_concept_name_ssem_db(out, c, relations(engine));
}

// Lower-case letters end a name: in "$COMPany" the name is COMP and "any" is copied as plain text.
bool template_char(char c) { return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Appends a fact whose text is the scratch string; its index, 100000000 when no memory.
uint32_t add_fact(lei_result* r, uint32_t predicate, uint32_t start_token, uint32_t end_token, uint32_t start_byte,
                  uint32_t end_byte, lei_d* engine) {
  // The caller must have put the fact's text into scratch before this call.
  uint32_t i = r->fact_count;
  // Stored with the fact, this count later bounds the argument indexes, so range checks need no
  // engine.
  uint32_t count = get_nb_arguments_ssem_db(predicate, relations(engine));
  bool ok = set_int_array(r->predicates, i, (int32_t)predicate) &&
            set_int_array(r->argument_counts, i, (int32_t)count) &&
            set_int_array(r->start_tokens, i, (int32_t)start_token) &&
            set_int_array(r->end_tokens, i, (int32_t)end_token) &&
            set_int_array(r->start_bytes, i, (int32_t)start_byte) &&
            set_int_array(r->end_bytes, i, (int32_t)end_byte) && set_d_strings(r->texts, i, r->scratch->buf);
  // Stores of an earlier run are overwritten: every position starts unfilled.
  for (uint32_t j = 0; ok && j < count; j++)
    ok = set_int_array_2d(r->filled, i, j, 0) && set_int_array_2d(r->argument_starts, i, j, 0) &&
         set_int_array_2d(r->argument_ends, i, j, 0) && set_d_strings_2d(r->argument_texts, i, j, "");
  // The count is raised only after all stores succeed, so a fact that failed halfway stays
  // invisible and its slot is reused by the next add.
  if (!ok) return QB_ABSENT;
  r->fact_count = i + 1;
  return i;
}

// Fills argument j of fact i (in range) with the span and the scratch string as text.
void set_argument(lei_result* r, uint32_t i, uint32_t j, uint32_t start_token, uint32_t end_token) {
  // The text goes first: if it cannot be stored, the span and the filled flag stay as they were.
  if (!set_d_strings_2d(r->argument_texts, i, j, r->scratch->buf)) return;
  set_int_array_2d(r->argument_starts, i, j, (int32_t)start_token);
  set_int_array_2d(r->argument_ends, i, j, (int32_t)end_token);
  set_int_array_2d(r->filled, i, j, 1);
}

}  // namespace

// ---- lifetime

lei_result* new_lei_result(void) {
  // Zeroed memory matters twice: members not yet allocated are null for destroy(), and the
  // reference count and owner start at 0.
  lei_result* r = (lei_result*)alloc_zeroed_mem(sizeof(lei_result));
  if (!r) return nullptr;
  r->predicates = new_int_array(16);
  r->argument_counts = new_int_array(16);
  r->start_tokens = new_int_array(16);
  r->end_tokens = new_int_array(16);
  r->start_bytes = new_int_array(16);
  r->end_bytes = new_int_array(16);
  r->texts = new_d_strings(16);
  r->filled = new_array_2d(16);
  r->argument_starts = new_array_2d(16);
  r->argument_ends = new_array_2d(16);
  // Made like the int stores, but its cells hold strings, so it must be read, written and released
  // with the d_strings_2d functions.
  r->argument_texts = new_array_2d(16);
  r->scratch = new_d_string(256);
  if (!r->predicates || !r->argument_counts || !r->start_tokens || !r->end_tokens || !r->start_bytes ||
      !r->end_bytes || !r->texts || !r->filled || !r->argument_starts || !r->argument_ends ||
      !r->argument_texts || !r->scratch) {
    destroy(r);
    return nullptr;
  }
  return r;
}

void free_lei_result(lei_result* r, int32_t owner) {
  if (!r || r->owner != owner) return;
  // Counts of 0 and 1 both lead to release; a new result starts at 0.
  if (r->refcount > 1) {
    r->refcount--;
    return;
  }
  destroy(r);
}

void clear_lei_result(lei_result* r) {
  // Old entries stay in the stores. They are out of reach of the range checks, and add_fact resets
  // a slot when it is used again.
  if (r) r->fact_count = 0;
}

// ---- filling

uint32_t add_fact_span_lei_result(lei_result* r, uint32_t predicate, uint32_t start_token, uint32_t end_token,
                                  uint32_t start_byte, uint32_t end_byte, const char* text, uint32_t n,
                                  lei_d* engine) {
  if (!r) return QB_ABSENT;
  // A null text counts as length 0 whatever n says. If the copy fails, no fact is added.
  if (!set_n_d_string(r->scratch, text ? text : "", text ? n : 0)) return QB_ABSENT;
  return add_fact(r, predicate, start_token, end_token, start_byte, end_byte, engine);
}

uint32_t add_fact_lei_result(lei_result* r, uint32_t predicate, uint32_t start_token, uint32_t end_token,
                             lei_d* engine, text_item_graph* graph) {
  if (!r || !graph) return QB_ABSENT;
  // The byte ends serve twice: they select the text copied to scratch and are stored as the fact's
  // byte span.
  uint32_t sb = get_start_byte_text_item_graph(graph, start_token);
  uint32_t eb = get_end_byte_text_item_graph(graph, end_token);
  copy_text_text_item_graph(r->scratch, sb, eb, graph);
  return add_fact(r, predicate, start_token, end_token, sb, eb, engine);
}

void set_argument_lei_result(lei_result* r, uint32_t i, uint32_t j, uint32_t start_token, uint32_t end_token,
                             const char* text, lei_d*, text_item_graph* graph) {
  if (!in_range(r, i, j)) return;
  // A given text wins over the graph, and "" counts as given: the argument is then filled with an
  // empty text. With neither text nor graph it is also filled with "".
  if (text) {
    set_d_string(r->scratch, text);
  } else if (graph) {
    copy_text_text_item_graph(r->scratch, get_start_byte_text_item_graph(graph, start_token),
                              get_end_byte_text_item_graph(graph, end_token), graph);
  } else {
    set_d_string(r->scratch, "");
  }
  set_argument(r, i, j, start_token, end_token);
}

void set_argument_span_lei_result(lei_result* r, uint32_t i, uint32_t j, uint32_t start_token, uint32_t end_token,
                                  const char* text, uint32_t n) {
  if (!in_range(r, i, j)) return;
  if (!set_n_d_string(r->scratch, text ? text : "", text ? n : 0)) return;
  set_argument(r, i, j, start_token, end_token);
}

void set_argument_text_lei_result(lei_result* r, uint32_t i, uint32_t j, const char* text) {
  if (!in_range(r, i, j)) return;
  // Leaves span and filled flag alone, so an argument that was unfilled still answers 0 in
  // get_argument_lei_result.
  set_d_strings_2d(r->argument_texts, i, j, text ? text : "");
}

void fill_defaults_from_map_lei_result(lei_result* r, uint32_t i, lei_d* engine, string_map* defaults) {
  if (!in_range(r, i) || !defaults) return;
  uint32_t count = (uint32_t)get_int_array(r->argument_counts, i);
  for (uint32_t j = 0; j < count; j++) {
    bool filled = get_int_array_2d(r->filled, i, j) != 0;
    // A value found by the run is kept, but an argument filled with an empty text counts as
    // missing and may get the default.
    if (filled && *argument_text(r, i, j)) continue;
    // Scratch holds the concept name only as the key of the lookup; the setter below then
    // overwrites it with the value.
    position_name(r->scratch, r, i, j, engine);
    const char* value = find_value_string_map(r->scratch->buf, defaults);
    // Defaults have no place in the document, hence the span 0 to 0, which replaces any earlier
    // span. Without a value for the concept the argument stays as it was.
    if (value) set_argument_span_lei_result(r, i, j, 0, 0, value, (uint32_t)strlen(value));
  }
}

void fill_default_arguments_lei_result(lei_result* r, uint32_t i, lei_d* engine, lei_context* context) {
  if (context && context->default_arguments) fill_defaults_from_map_lei_result(r, i, engine, context->default_values);
}

// ---- accessors

uint32_t get_nb_facts_lei_result(lei_result* r) { return r ? r->fact_count : 0; }

int32_t get_predicate_lei_result(d_string* out, uint32_t i, lei_result* r, lei_d* engine) {
  if (!in_range(r, i)) return 0;
  return get_predicate_name_ssem_db(out, (uint32_t)get_int_array(r->predicates, i), relations(engine));
}

int32_t get_positions_lei_result(uint32_t* start_byte, uint32_t* end_byte, uint32_t* start_token,
                                 uint32_t* end_token, uint32_t i, lei_result* r) {
  if (!in_range(r, i)) return 0;
  if (start_byte) *start_byte = (uint32_t)get_int_array(r->start_bytes, i);
  if (end_byte) *end_byte = (uint32_t)get_int_array(r->end_bytes, i);
  if (start_token) *start_token = (uint32_t)get_int_array(r->start_tokens, i);
  if (end_token) *end_token = (uint32_t)get_int_array(r->end_tokens, i);
  return 1;
}

int32_t get_text_lei_result(d_string* out, uint32_t i, lei_result* r) {
  if (!in_range(r, i)) return 0;
  get_d_strings(out, r->texts, i);
  return 1;
}

uint32_t get_nb_arguments_lei_result(uint32_t i, lei_result* r) {
  // The absent mark, not 0, tells a bad index from a fact without arguments. A caller looping up
  // to this number must know that i is in range.
  return in_range(r, i) ? (uint32_t)get_int_array(r->argument_counts, i) : QB_ABSENT;
}

int32_t get_argument_lei_result(d_string* name, d_string* text, uint32_t i, uint32_t j, lei_result* r,
                                lei_d* engine) {
  if (!in_range(r, i, j)) return 0;
  // The name is written before the filled test, so a caller learns the concept of an unfilled
  // position even though the answer is 0.
  if (name) position_name(name, r, i, j, engine);
  if (get_int_array_2d(r->filled, i, j) == 0) {
    if (text) set_d_string(text, "");
    return 0;
  }
  if (text) set_d_string(text, argument_text(r, i, j));
  return 1;
}

void get_argument_positions_lei_result(uint32_t* start_token, uint32_t* end_token, uint32_t i, uint32_t j,
                                       lei_result* r) {
  // An unfilled position yields 0 and 0, the same as a span on the first token;
  // get_argument_lei_result tells whether it is filled.
  if (!in_range(r, i, j)) return;
  if (start_token) *start_token = (uint32_t)get_int_array_2d(r->argument_starts, i, j);
  if (end_token) *end_token = (uint32_t)get_int_array_2d(r->argument_ends, i, j);
}

int32_t get_xml_lei_result(d_string* out, uint32_t i, lei_result* r, lei_d* engine, lei_work*) {
  set_d_string(out, "");
  if (!in_range(r, i)) return 0;
  // Names and document text are escaped: a text holding markup must not
  // change the element structure a host parses.
  if (!get_predicate_name_ssem_db(r->scratch, (uint32_t)get_int_array(r->predicates, i), relations(engine)))
    set_d_string(r->scratch, "");
  // The predicate name must be written out before the loop, which reuses scratch for the concept
  // names.
  append_d_string(out, "<FACT predicate=\"");
  append_escaped_xml_d_string(r->scratch->buf, -1, 1, out);
  append_d_string(out, "\">\n");
  uint32_t count = (uint32_t)get_int_array(r->argument_counts, i);
  // An unfilled position still gets its element, with empty content, so argpos runs from 0 to the
  // count less one without gaps.
  for (uint32_t j = 0; j < count; j++) {
    position_name(r->scratch, r, i, j, engine);
    append_d_string(out, "<ARG argpos=\"");
    append_uint_d_string(out, j);
    append_d_string(out, "\" concept=\"");
    append_escaped_xml_d_string(r->scratch->buf, -1, 1, out);
    append_d_string(out, "\">");
    if (get_int_array_2d(r->filled, i, j)) append_escaped_xml_d_string(argument_text(r, i, j), -1, 1, out);
    append_d_string(out, "</ARG>\n");
  }
  append_d_string(out, "</FACT>\n");
  return 1;
}

int32_t expand_template_lei_result(d_string* out, const char* tpl, uint32_t i, lei_result* r, lei_d* engine,
                                   void*) {
  set_d_string(out, "");
  if (!tpl) return 1;
  // An invalid fact index is treated as a fact without arguments: plain text is still copied, and
  // each "$" name ends in the warning.
  uint32_t count = in_range(r, i) ? (uint32_t)get_int_array(r->argument_counts, i) : 0;
  // Two strings of its own are needed because the wanted name and the current concept name are
  // compared side by side, and r may be null, leaving no scratch to borrow.
  d_string* name = new_d_string(64);
  d_string* type_name = new_d_string(64);
  if (!name || !type_name) {
    if (name) free_d_string(name);
    if (type_name) free_d_string(type_name);
    return 1;
  }
  const char* p = tpl;
  while (*p) {
    if (*p != '$') {
      // Copies the whole run up to the next "$", or to the end of the template, in one step.
      const char* next = strchr(p, '$');
      uint64_t n = next ? (uint64_t)(next - p) : strlen(p);
      append_n_d_string(out, p, n);
      p += n;
      continue;
    }
    // Steps over the "$", then reads the longest run of name characters: "$PERSON, $COMP" gives
    // PERSON, and the comma goes back to the plain-text branch. A "$" with no name character after
    // it gives an empty name, which goes through the same search.
    const char* start = ++p;
    while (template_char(*p)) p++;
    set_n_d_string(name, start, (uint64_t)(p - start));
    // The search stops at the first match. If positions 0 and 2 are both PERSON, "$PERSON" gives
    // the text of position 0, and position 2 cannot be reached by name.
    uint32_t j = 0;
    for (; j < count; j++) {
      position_name(type_name, r, i, j, engine);
      if (strcmp(type_name->buf, name->buf) == 0) break;
    }
    // Only j equal to count means that no position matched. A matching position with an empty text
    // inserts nothing and does not warn.
    if (j < count)
      append_d_string(out, argument_text(r, i, j));
    else
      REPORT_ERROR(ERR_WARNING, "No argument of type %s in the extracted predicate", name->buf);
  }
  free_d_string(name);
  free_d_string(type_name);
  return 1;
}
