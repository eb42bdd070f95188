// Rule matching work objects: context, input record, engine, name list, and
// the process-wide start and end of rule matching.
#include "categorize/rule_match/mcat_context.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "termlookup/hash_match/hash_match.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/heap/int_heap.h"
#include "containers/pool/scratch_pool.h"
#include "containers/sort/sorted_list.h"
#include "containers/stack/stack.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "parsekit/xml/nxml.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/parse_repository.h"
#include "tokenizers/sentence/light_scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/array_pool.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/path/path.h"
#include "base/pool/pool.h"
#include "extract/concepts/concepts.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_result.h"
#include "categorize/rule_match/mcatrules.h"
#include "unicode/xml/xml_tree.h"

namespace {

// The hash lookups here are compared with this value to detect a missing key, so an id or index
// stored in those tables has to differ from it. add_mcat_name_list also returns it for failure.
constexpr uint32_t ABSENT = 100000000;
// Closes one rule's run in the flat dependency_lists array. It differs from ABSENT by one, so the
// two must not be interchanged.
constexpr uint32_t LIST_END = 100000001;

}  // namespace

// ---- process-wide start and end

uint32_t init_mcat(void) {
  init_parse_repository();
  init_nxml();
  return init_nxml_xpath();
}

uint32_t release_mcat(void) {
  release_parse_repository();
  release_nxml();
  return release_nxml_xpath();
}

// ---- input record

mcat_input* new_mcat_input(void) {
  // Zeroed memory leaves owner and count at 0, which is what lets the failure path below call
  // free_mcat_input(in, 0): the owner key matches and a count under 2 goes straight to the freeing
  // part.
  mcat_input* in = (mcat_input*)alloc_zeroed_mem(sizeof(mcat_input));
  if (!in) return nullptr;
  in->xml = 1;
  in->tree = new_xml_tree();
  in->doc = new_nxml_doc();
  in->text = new_d_string(100);
  if (!in->tree || !in->doc || !in->text) {
    free_mcat_input(in, 0);
    return nullptr;
  }
  in->doc->refcount = 1;
  return in;
}

void free_mcat_input(mcat_input* in, uint32_t owner) {
  if (!in || in->owner != owner) return;
  // Counts 0 and 1 both mean a last holder, so a record that was never shared goes at its first
  // release. A count of 3 drops to 2, then to 1, and the third call frees.
  if (in->count >= 2) {
    in->count--;
    return;
  }
  free_nxml_xpath(in->xpath, 0);
  free_xml_tree(in->tree);
  free_nxml_doc(in->doc, 0);
  free_d_string(in->text);
  free_mem(in);
}

void set_format_mcat_input(mcat_input* in, const char* name) {
  // Both flags are cleared first, so plain text is the result for null and for a name that matches
  // nothing below. The tests look at prefixes: "XMLdoc" sets xml, while "pdf" and "xhtml" leave
  // both flags at 0.
  in->xml = 0;
  in->html = 0;
  if (!name) return;
  if (strncasecmp(name, "txt", 3) == 0 || strncasecmp(name, "text", 4) == 0) return;
  if (strncasecmp(name, "xml", 3) == 0)
    in->xml = 1;
  else if (strncasecmp(name, "html", 4) == 0)
    in->html = 1;
}

int32_t set_text_mcat_input(mcat_input* in, const char* text) {
  // Null is stored as an empty text, so text left from the previous document does not remain.
  if (!text) text = "";
  uint64_t n = strlen(text);
  // Room for the text and its terminator is secured first, because this is the only step whose
  // failure is reported to the caller.
  if (!reserve_d_string(in->text, n + 1)) return 0;
  set_bytes_d_string(in->text, text, n);
  return 1;
}

const char* guess_format_mcat_input(const char* path) { return get_doc_type_filename(path); }

// ---- context

mcatrules_context* new_mcatrules_context(void) {
  // Each setting not assigned below starts at 0. That includes requested_count, and an empty list
  // makes is_requested_mcatrules_context accept every rule.
  mcatrules_context* c = (mcatrules_context*)alloc_zeroed_mem(sizeof(mcatrules_context));
  if (!c) return nullptr;
  c->all_positions = 1;
  c->requested_rules = new_int_array(100);
  c->requested_index = new_hash_long(100);
  c->dependency_flags = new_d_string(100);
  c->marker_tags = new_hash_string(1237, 0);
  c->field_weight_index = new_hash_string(1237, 0);
  c->field_weights = new_float_array(100);
  if (!c->requested_rules || !c->requested_index || !c->dependency_flags || !c->marker_tags ||
      !c->field_weight_index || !c->field_weights) {
    free_mcatrules_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_mcatrules_context(mcatrules_context* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->count >= 2) {
    c->count--;
    return;
  }
  // The reference held on lent_concepts is not dropped here, so call
  // take_back_concepts_context_mcatrules_context before the last release.
  free_array(c->requested_rules);
  free_hash_long(c->requested_index);
  free_d_string(c->dependency_flags);
  free_hash_string(c->marker_tags);
  free_hash_string(c->field_weight_index);
  free_array(c->field_weights);
  free_mem(c);
}

void set_mode_mcatrules_context(mcatrules_context* c, uint32_t mode) {
  c->mode = mode;
  // Tells a mode of 0 chosen by a caller from the 0 of a new context.
  c->mode_set = 1;
}

void set_position_flags_mcatrules_context(mcatrules_context* c, uint32_t value) {
  c->record_positions = value;
  c->positions_in_rank_order = value;
}

void set_use_marker_tags_mcatrules_context(mcatrules_context* c, uint32_t value) { c->use_marker_tags = value; }

int32_t add_marker_tag_mcatrules_context(mcatrules_context* c, const char* name) {
  if (!c || !name || !*name) return 0;
  uint32_t before = c->marker_tags->count;
  // A name already present is answered before the insertion, because the test below takes growth
  // of the table as its sign of success and a duplicate would not grow it. The stored value 1
  // carries no meaning in this function; the table serves as a set.
  if (find_hash_string(name, c->marker_tags) != ABSENT) return 1;
  return set_hash_string(c->marker_tags, name, 1) > before ? 1 : 0;
}

void set_all_positions_mcatrules_context(mcatrules_context* c, uint32_t value) { c->all_positions = value; }

void set_record_terms_mcatrules_context(mcatrules_context* c, uint32_t value) { c->record_terms = value; }

void set_extra_positions_mcatrules_context(mcatrules_context* c, uint32_t value) {
  if (c && value <= 1) c->extra_positions = value;
}

uint32_t get_extra_positions_mcatrules_context(mcatrules_context* c) { return c ? c->extra_positions : 0; }

void set_qualified_fields_mcatrules_context(mcatrules_context* c, uint32_t value) { c->qualified_fields = value; }

// Changes record_positions alone; set_position_flags_mcatrules_context also sets
// positions_in_rank_order.
void set_int_member_mcatrules_context(mcatrules_context* c, uint32_t value) { c->record_positions = value; }

// Word 3 lies at byte 12, where the header's assertion pins term_option. The two must move
// together if the layout of the record changes.
void set_term_option_mcatrules_context(void* record, uint32_t value) { ((uint32_t*)record)[3] = value; }

int32_t add_field_weight_mcatrules_context(mcatrules_context* c, const char* name, float weight) {
  if (!c || !name || !*name) return 0;
  uint32_t index = c->field_weight_count;
  // The weight is written before the name and the count is raised last, so after a failure the
  // slot lies beyond field_weight_count and the next call overwrites it.
  if (!set_float_array(c->field_weights, index, weight)) return 0;
  uint32_t before = c->field_weight_index->count;
  uint32_t old = find_hash_string(name, c->field_weight_index);
  // A repeated name is pointed at a new slot and its old slot stays. Adding "title" with 2.0 and
  // then 3.0 gives indexes 0 and 1 and a count of 2: the name now leads to 3.0, while an index 0
  // obtained earlier still reads 2.0.
  if (old != ABSENT) {
    update_hash_string(c->field_weight_index, name, index);
  } else if (set_hash_string(c->field_weight_index, name, index) == before) {
    return 0;
  }
  c->field_weight_count = index + 1;
  return 1;
}

float get_field_weight_mcatrules_context(const mcatrules_context* c, uint32_t index) {
  // ABSENT is accepted so that the result of a failed name lookup can be passed in directly; the
  // field then gets the neutral weight 1.0.
  if (!c || index == ABSENT || index >= c->field_weight_count) return 1.0f;
  return c->field_weights->items[index];
}

int32_t add_rule_mcatrules_context(mcatrules_context* c, uint32_t rule, uint32_t dependency) {
  // The first entry of a rule decides its flag. A requested rule stays requested when another rule
  // also depends on it, and a rule first entered as a dependency keeps flag 1, so add the
  // requested rules before calling close_rules_mcatrules_context.
  if (find_hash_long(rule, c->requested_index) != ABSENT) return 1;
  uint32_t at = c->requested_count;
  if (!set_int_array(c->requested_rules, at, (int32_t)rule)) return 0;
  // Two bytes past the current entries: one for the new flag and one for the terminator. With at =
  // 3, the flag goes to buf[3], the zero to buf[4], and len becomes 4.
  if (!reserve_d_string(c->dependency_flags, (uint64_t)at + 2)) return 0;
  c->dependency_flags->buf[at] = dependency ? 1 : 0;
  c->dependency_flags->buf[at + 1] = 0;
  // The length is set by hand because a flag may itself be 0, so the flags cannot be measured as a
  // C string. is_dependency_mcatrules_context checks its position against this length.
  c->dependency_flags->len = at + 1;
  set_hash_long(c->requested_index, rule, at);
  // Raised last, so a failed array write or reservation above leaves the number of listed rules as
  // it was.
  c->requested_count = at + 1;
  return 1;
}

void close_rules_mcatrules_context(mcatrules_context* c, const mcatrules* r) {
  if (!r || !r->dependency_starts || !r->dependency_lists) return;
  // Entries appended during the walk are walked in turn: a breadth-first closure.
  for (uint32_t i = 0; i < c->requested_count; i++) {
    uint32_t rule = (uint32_t)c->requested_rules->items[i];
    // An id outside the rule set has no entry in dependency_starts. It stays in the list but adds
    // no dependencies.
    if (rule >= r->rule_count) continue;
    // dependency_starts gives the offset of the rule's run in dependency_lists. The run stops at
    // LIST_END, and the length bound stops it where no end mark follows.
    for (uint32_t at = r->dependency_starts[rule]; at < r->dependency_length; at++) {
      uint32_t dep = r->dependency_lists[at];
      if (dep == LIST_END) break;
      // On failure the entries added so far remain, so the closure may be partial; no result tells
      // the caller.
      if (!add_rule_mcatrules_context(c, dep, 1)) return;
    }
  }
}

uint32_t is_dependency_mcatrules_context(uint32_t rule, const mcatrules_context* c) {
  uint32_t at = find_hash_long(rule, c->requested_index);
  if (at == ABSENT || at >= c->dependency_flags->len) return 0;
  return (uint8_t)c->dependency_flags->buf[at];
}

uint32_t is_requested_mcatrules_context(uint32_t rule, const mcatrules_context* c) {
  // Rules listed only as dependencies pass this test too; is_dependency_mcatrules_context tells
  // them apart.
  return c->requested_count == 0 || find_hash_long(rule, c->requested_index) != ABSENT;
}

void lend_concepts_context_mcatrules_context(mcatrules_context* c, concepts_context* lent) {
  // The reference is added for the context's own hold. The pointer below is simply replaced, so
  // take back a concepts context already lent before lending another.
  add_ref_object(lent);
  c->lent_concepts = lent;
}

concepts_context* take_back_concepts_context_mcatrules_context(mcatrules_context* c) {
  concepts_context* lent = c->lent_concepts;
  c->lent_concepts = nullptr;
  // Every shared record starts with its reference count.
  if (lent && *(uint32_t*)lent > 0) (*(uint32_t*)lent)--;
  return lent;
}

void set_paragraph_markers_to_ignore_tag_mcatrules_context(mcatrules_context* c, const mcatrules* r) {
  // Set before the checks, so it records that loading was attempted, even for a rule set without
  // paragraph patterns.
  c->marker_tags_loaded = 1;
  if (!r || !r->paragraph_splitter || !r->paragraph_splitter->patterns) return;
  // The reversed patterns: read back to front, each gives its pattern's last
  // space-free stretch in reading order, the tag of a marker like "x <div>".
  fsobject* fso = r->paragraph_splitter->patterns->rev_fso;
  if (!fso) return;
  if (fso->fso_type_code != FSO_AT_L13 || !fso->inner) {
    // Only an at_l13 automaton can be walked here; reading another format's
    // inner object as one would read foreign memory.
    report_error_text(ERR_ERROR, "FSO in paragraph FPAT must be of type AT_L13\n");
    return;
  }
  at_l13* a = (at_l13*)fso->inner;
  if (a->nb_states == 0) return;
  at_l13_path* path = new_path_at_l13(1000);
  d_string* text = new_d_string(100);
  d_string* name = new_d_string(100);
  uint32_t seen = 0;
  if (path && text && name) {
    first_path_at_l13(path, a, 0);
    // Pattern dictionaries are tries; the depth bound only stops a walk that
    // a malformed automaton would make endless.
    while (path->depth > 0 && path->depth <= 1000) {
      uint32_t state = path->states[path->depth];
      // A nonzero value is taken as the end of a pattern; states with value 0 are only passed
      // through. The range test comes first because it guards the index into a->states.
      if (state < a->nb_states && a->states[state].value != 0) {
        path_to_d_string_at_l13(text, path, a);
        // Read back to front, skipping the tag brackets; a space starts the name anew.
        name->len = 0;
        // The terminator is written along with the length because name->buf is handed on as a C
        // string, and it must read as empty when no character follows.
        name->buf[0] = 0;
        // The index is tested before it is decremented, so the unsigned loop ends cleanly after
        // position 0. For the pattern "x <div>" the path text is ">vid< x": read backwards, x is
        // appended, the space clears it, the brackets are skipped, and "div" remains.
        for (uint64_t i = text->len; i-- > 0;) {
          char ch = text->buf[i];
          if (ch == '<' || ch == '>' || ch == '/') continue;
          if (ch == ' ') {
            name->len = 0;
            name->buf[0] = 0;
            continue;
          }
          append_char_d_string(name, ch);
        }
        // An empty name, as left by a pattern ending in a space, is turned away by the callee, and
        // a repeated one is accepted without a second entry.
        add_marker_tag_mcatrules_context(c, name->buf);
        seen++;
      }
      next_path_at_l13(path, a);
    }
  }
  // seen counts pattern ends, not new names, so marking is also switched on when the names had
  // been entered before. With no pattern end found, the caller's setting stays as it was.
  if (seen) c->use_marker_tags = 1;
  free_path_at_l13(path);
  free_d_string(text);
  free_d_string(name);
}

// ---- engine

mcat_engine* new_mcat_engine(void) {
  if (!get_parse_repository() || !get_nxml_parsers())
    report_error_text(ERR_ERROR, "Call init_mcat() before initializing engine\n");
  // The members not created below start out null: xpath_context waits for its first use, and the
  // separator, prefix, markers and ruxo_rules wait for their own setters.
  mcat_engine* e = (mcat_engine*)alloc_zeroed_mem(sizeof(mcat_engine));
  if (!e) return nullptr;
  e->scratch = new_scratch_pool();
  e->int_arrays = new_pool();
  e->input = new_mcat_input();
  e->token_spans = new_int_array(1000);
  e->byte_spans = new_int_array(1000);
  e->match_ids = new_int_array(1000);
  e->records = new_int_array(10000);
  e->sentence_bounds = new_int_array(1000);
  e->paragraph_bounds = new_int_array(1000);
  e->work_ints = new_int_array(1000);
  e->field_text = new_d_string(1000);
  e->token_text = new_d_string(1000);
  e->infos = new_d_string(1000);
  e->work_text = new_d_string(80);
  e->field_names = new_hash_string(100, 1);
  e->seen_rules = new_hash_long(1000);
  e->seen_terms = new_hash_long(1000);
  e->field_records = new_array_2d(100);
  e->tokens = new_ptr_array(1000);
  e->term_memo = new_hash_match_memo();
  e->triples = new_float_array(1000);
  e->open_nodes = new_int_stack(1000);
  e->term_heap = new_min_int_heap(1000);
  e->sorter = new_sorted_list(1000, nullptr);
  e->candidates = new_int_array(1000);
  e->term_lists = new_int_array(1000);
  e->parser = new_nxml_parser();
  e->result = new_mcat_result();
  e->occurrences = new_mcat_occurrences();
  e->nodes = new_mcat_node_pool();
  e->hits = new_mcat_rule_hits();
  e->light_pool = new_light_scratch_pool();
  e->match_buffers = new_match_buffers_fpat();
  e->links = new_mcat_link_work();
  e->cased = new_d_string(1000);
  e->folded = new_d_string(1000);
  e->cased_map = new_int_array(1000);
  e->folded_map = new_int_array(1000);
  e->token_table = new_int_array(1000);
  e->byte_tokens = new_int_array(1000);
  e->match_positions = new_int_array(1000);
  e->match_values = new_int_array(1000);
  e->more_token_spans = new_int_array(1000);
  e->more_byte_spans = new_int_array(1000);
  e->more_infos = new_d_string(1000);
  e->link_token_spans = new_int_array(100);
  e->link_byte_spans = new_int_array(100);
  e->link_ids = new_int_array(100);
  e->distinct_texts = new_hash_string(100, 1);
  e->segment_texts = new_d_string(1000);
  e->link_token_list = new_int_array(100);
  e->link_byte_list = new_int_array(100);
  e->link_infos = new_d_string(100);
  e->held = new_int_array(100);
  // All creations are attempted before any is checked, so a single release covers whichever of
  // them failed. The members are tested in two groups, and a new member belongs in one of them as
  // well as in free_mcat_engine.
  if (!e->cased || !e->folded || !e->cased_map || !e->folded_map || !e->token_table || !e->byte_tokens ||
      !e->match_positions || !e->match_values || !e->more_token_spans || !e->more_byte_spans || !e->more_infos ||
      !e->link_token_spans || !e->link_byte_spans || !e->link_ids || !e->distinct_texts || !e->segment_texts ||
      !e->link_token_list || !e->link_byte_list || !e->link_infos || !e->held) {
    free_mcat_engine(e, 0);
    return nullptr;
  }
  // This group includes links, which has to be known to exist before its settings are reached
  // through it below.
  if (!e->scratch || !e->int_arrays || !e->input || !e->token_spans || !e->byte_spans || !e->match_ids ||
      !e->records || !e->sentence_bounds || !e->paragraph_bounds || !e->work_ints || !e->field_text ||
      !e->token_text || !e->infos || !e->work_text || !e->field_names || !e->seen_rules || !e->seen_terms ||
      !e->field_records || !e->tokens || !e->term_memo || !e->triples || !e->open_nodes || !e->term_heap ||
      !e->sorter || !e->candidates || !e->term_lists || !e->parser || !e->result || !e->occurrences ||
      !e->nodes || !e->hits || !e->light_pool || !e->match_buffers || !e->links) {
    free_mcat_engine(e, 0);
    return nullptr;
  }
  // Concept-linked terms are extracted with the embedded extraction context's
  // eighteenth option word at 1.
  set_option18_concepts_context(e->links->settings, 1);
  return e;
}

void free_mcat_engine(mcat_engine* e, uint32_t owner) {
  if (!e || e->owner != owner) return;
  // Only the last holder gets past this point; until then the members are shared by all holders of
  // the engine.
  if (e->count >= 2) {
    e->count--;
    return;
  }
  if (e->scratch) release_scratch_pool(e->scratch, 0);
  if (e->int_arrays) free_int_array_pool(e->int_arrays, 0);
  free_mcat_input(e->input, 0);
  free_array(e->token_spans);
  free_array(e->byte_spans);
  free_array(e->match_ids);
  free_array(e->records);
  free_array(e->sentence_bounds);
  free_array(e->paragraph_bounds);
  free_array(e->work_ints);
  free_d_string(e->field_text);
  free_d_string(e->token_text);
  free_d_string(e->infos);
  free_d_string(e->work_text);
  free_hash_string(e->field_names);
  free_hash_long(e->seen_rules);
  free_hash_long(e->seen_terms);
  free_int_array_2d(e->field_records);
  free_array(e->tokens);
  free_hash_match_memo(e->term_memo);
  free_array(e->triples);
  if (e->open_nodes) free_stack(e->open_nodes);
  if (e->term_heap) release_int_heap(e->term_heap, 0);
  if (e->sorter) release_sorted_list(e->sorter, 0);
  free_array(e->candidates);
  free_array(e->term_lists);
  free_nxml_parser(e->parser, 0);
  if (e->xpath_context) free_context_nxml_xpath(e->xpath_context, 0);
  free_mcat_result(e->result, 0);
  free_mcat_occurrences(e->occurrences, 0);
  free_mcat_node_pool(e->nodes, 0);
  free_mcat_rule_hits(e->hits, 0);
  free_light_scratch_pool(e->light_pool, 0);
  free_match_buffers_fpat(e->match_buffers, 0);
  free_mcat_link_work(e->links, 0);
  // These two are the engine's own copies, made by take_strings_mcat_engine. ruxo_rules is not
  // freed along with them because it points to a set held by the rule set's link.
  free_mem(e->separator);
  free_mem(e->prefix);
  free_d_string(e->cased);
  free_d_string(e->folded);
  free_array(e->cased_map);
  free_array(e->folded_map);
  free_array(e->token_table);
  free_array(e->byte_tokens);
  free_array(e->match_positions);
  free_array(e->match_values);
  free_array(e->more_token_spans);
  free_array(e->more_byte_spans);
  free_d_string(e->more_infos);
  free_array(e->link_token_spans);
  free_array(e->link_byte_spans);
  free_array(e->link_ids);
  free_hash_string(e->distinct_texts);
  free_mem(e->start_marker);
  free_mem(e->end_marker);
  free_d_string(e->segment_texts);
  free_array(e->link_token_list);
  free_array(e->link_byte_list);
  free_d_string(e->link_infos);
  free_array(e->held);
  free_mem(e);
}

int32_t set_markers_mcat_engine(mcat_engine* e, const char* start, const char* end) {
  if (!e) return 0;
  // Both copies are made before the old markers are freed. A failure therefore leaves the old pair
  // in place, and a caller may pass the engine's current marker strings as arguments.
  char* s = start ? strdup_mem(start) : nullptr;
  char* t = end ? strdup_mem(end) : nullptr;
  // A null copy is a failure only when a string was given; a null argument is valid and clears
  // that marker.
  if ((start && !s) || (end && !t)) {
    free_mem(s);
    free_mem(t);
    return 0;
  }
  free_mem(e->start_marker);
  free_mem(e->end_marker);
  e->start_marker = s;
  e->end_marker = t;
  return 1;
}

void prepare_ruxo_mcat_engine(mcat_engine* e, mcatrules* r) {
  // Without a rule set or a ruxo match state, ruxo_rules keeps its earlier value.
  if (!r || !e->links || !e->links->li_state) return;
  // A rule set without a ruxo link stores null, so the set of a previously prepared rule set is
  // not used on. The pointer is borrowed and valid only as long as that link keeps its rules.
  e->ruxo_rules = r->ruxo_link ? r->ruxo_link->rules : nullptr;
}

int32_t take_strings_mcat_engine(mcat_engine* e, const char* separator, uint32_t separator_length,
                                 const char* prefix, uint32_t prefix_length) {
  // Having nothing to take counts as success. One missing string is enough to skip both.
  if (!separator || !prefix) return 1;
  if (!e->separator) {
    // The length is given by the caller, so the bytes are copied by count and the terminator is
    // added here. Widening to 64 bits before adding 1 keeps the size from wrapping at the largest
    // 32-bit length.
    char* copy = (char*)alloc_mem((uint64_t)separator_length + 1);
    if (!copy) return 0;
    memcpy(copy, separator, separator_length);
    copy[separator_length] = 0;
    e->separator = copy;
    e->separator_length = separator_length;
  }
  if (!e->prefix) {
    char* copy = (char*)alloc_mem((uint64_t)prefix_length + 1);
    // A separator taken just above is kept on this failure; a repeated call then skips it and
    // tries only the prefix.
    if (!copy) return 0;
    memcpy(copy, prefix, prefix_length);
    copy[prefix_length] = 0;
    e->prefix = copy;
    e->prefix_length = prefix_length;
  }
  return 1;
}

// ---- helpers

mcat_name_list* new_mcat_name_list(hash_string* table, uint32_t first_id) {
  mcat_name_list* l = (mcat_name_list*)alloc_zeroed_mem(sizeof(mcat_name_list));
  if (!l) return nullptr;
  l->next_id = first_id;
  // The table is borrowed: the list enters names in it but never frees it, so it must outlive the
  // use of the list. It may be null.
  l->table = table;
  l->ids = new_int_array(100);
  l->names = new_d_strings(100);
  if (!l->ids || !l->names) {
    free_mcat_name_list(l, 0);
    return nullptr;
  }
  return l;
}

// Only the count is reset. next_id and the table's entries stay, so numbering continues, and a
// name added earlier is still found under its old id without being listed again.
void clear_mcat_name_list(mcat_name_list* l) { l->names_count = 0; }

void free_mcat_name_list(mcat_name_list* l, uint32_t owner) {
  if (!l || l->owner != owner) return;
  if (l->count >= 2) {
    l->count--;
    return;
  }
  free_array(l->ids);
  if (l->names) free_d_strings(l->names, l->names->owner);
  free_mem(l);
}

uint32_t add_mcat_name_list(mcat_name_list* l, const char* name) {
  // Without a table there is no check for duplicates, and each call gives a new id. With a table
  // and a first id of 10, adding "a", "b", "a" returns 10, 11, 10 and leaves two names listed.
  uint32_t id = l->table ? find_hash_string(name, l->table) : ABSENT;
  if (id != ABSENT) return id;
  id = l->next_id;
  // The id and the name go to the same position in both arrays, and the counters move only after
  // both writes succeed. After a failure the next call reuses the position and the id.
  if (!set_int_array(l->ids, l->names_count, (int32_t)id) || !set_d_strings(l->names, l->names_count, name))
    return ABSENT;
  if (l->table) set_hash_string(l->table, name, id);
  l->next_id++;
  l->names_count++;
  return id;
}

char* lower_append_d_string(const char* text, d_string* out) {
  // tolower is defined only for EOF and values that fit an unsigned char, so the bytes are read as
  // unsigned; a negative plain char would be outside its range.
  for (const unsigned char* p = (const unsigned char*)text; p && *p; p++)
    append_char_d_string(out, (char)tolower(*p));
  // The terminator counts as a character, which keeps successive texts apart: "Ab" and then "C"
  // give a, b, NUL, c, NUL, a length of 5 from an empty start. The pointer returned is the start
  // of the whole buffer, not of the text just added.
  append_char_d_string(out, 0);
  return out->buf;
}
