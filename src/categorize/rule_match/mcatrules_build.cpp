// A rules configuration compiled into a rule set: every rule compiled (a failing one
// logged and replaced by the placeholder), the term files of every field, one term
// matcher per field, the macro action sets, the rule-set-wide links, then the macro levels.
#include "categorize/rule_match/mcatrules_build.h"

#include <string.h>

#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_long.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "categorize/rule_match/mcat_action_sets.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_rule_compiler.h"
#include "categorize/rule_match/mcat_rule_macros.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Compiles a configuration in two phases, both driven by build_rules. The first takes one rule per
// non-empty line and appends its program, weights and flags to growing arrays, while its terms go
// to temporary files, one per field. The second hands those files to the matcher builders, which
// share one list of action sets, then copies everything into exact-size tables of a new set and
// works out the macro levels. The files must be closed between the phases, because they are
// reopened by name. One cleanup block at the end decides whether the set is returned.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;

// Operators that need term positions; the first three also need sentences, the next four paragraphs.
constexpr const char* POSITION_WORDS[] = {"NOTINSENT", "SENT,",  "MAXSENT_", "NOTINPAR", "PAR,",   "MAXPAR_",
                                          "PARPOS_",   "DIST_",  "START_",   "END_",     "ORD,",   "NOTIN",
                                          "ORDDIST_",  "MINOC_", "MAXOC_",   "NOTINDIST_"};

// Allocates at least one word even for n = 0, so a null result means no memory and never an empty
// table; rule_set_complete relies on this.
uint32_t* words_of(const int_array* a, uint32_t n) {
  uint32_t* w = (uint32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  if (w)
    for (uint32_t i = 0; i < n; i++) w[i] = (uint32_t)get_int_array(a, i);
  return w;
}

// The first n bytes of a byte table filled with put_char_d_string at every index
// below n (its length stops one short of the last index written).
uint8_t* bytes_of(const d_string* s, uint32_t n, uint8_t fill) {
  uint8_t* b = (uint8_t*)alloc_mem(n ? n : 1);
  if (b)
    for (uint32_t i = 0; i < n; i++) b[i] = i < s->capacity ? (uint8_t)s->buf[i] : fill;
  return b;
}

// slots words: the first n of a, the rest ABSENT.
uint32_t* filled_or_copied(const int32_t* a, uint32_t n, uint32_t slots) {
  // With 13 entries in a, 5 slots copy the first 5, while 15 slots copy all 13 and set the last
  // two to ABSENT.
  uint32_t* w = (uint32_t*)alloc_mem((uint64_t)(slots ? slots : 1) * 4);
  if (w)
    for (uint32_t i = 0; i < slots; i++) w[i] = a && i < n ? (uint32_t)a[i] : ABSENT;
  return w;
}

// True when every table the build allocates for the set was had.
bool rule_set_complete(const mcatrules* r) {
  // These tables are allocated for every set, at least one element each, so null can only mean a
  // failed allocation. The macro tables are not listed: they are made after this check and tested
  // where they are made.
  const void* tables[] = {r->field_exists_sets, r->field_absent_sets, r->matchers,        r->set_starts,
                          r->set_items,         r->term_active,       r->term_rules,      r->term_in_rule,
                          r->term_concept_flags, r->term_metadata,    r->term_text_offsets, r->term_marks,
                          r->term_has_text,     r->program_starts,    r->program_lengths, r->program_words,
                          r->position_flags,    r->only_or_flags,     r->rule_trailers};
  for (const void* t : tables)
    if (!t) return false;
  // The remaining tables exist only when a count or a link calls for them, so each is checked
  // under that condition.
  if (r->metadata_text_length && !r->metadata_texts) return false;
  if (r->weight_count && (!r->node_weights || !r->weight_types || !r->weight_starts)) return false;
  if ((r->concepts_link || r->ruxo_link) && (!r->link_set_starts || !r->link_set_items)) return false;
  return true;
}

// Non-empty lines of the configuration: the compiler's rule bound.
uint32_t count_rules(const char* path) {
  // A file that cannot be opened counts as 0 without a report; build_rules opens it again and
  // reports it there. Lines are skipped by the same zero-length test as in the compile loop, so
  // the two counts agree.
  FILE* f = open_stream(path, "r");
  if (!f) return 0;
  d_string* line = new_d_string(256);
  uint32_t n = 0;
  while (line && read_line_d_string(line, f))
    if (line->len) n++;
  free_d_string(line);
  fclose(f);
  return n;
}

// Reads the tokenizer file; null after the reports (the handler and the log).
tokenizer_o* open_tokenizer(const char* path, FILE* log) {
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    if (log) fprintf(log, "Unable to open %s.\n", path);
    return nullptr;
  }
  uint32_t first = 0;
  uint32_t second = read_header_stream(f, &first);
  tokenizer_o* t = nullptr;
  // The type is the second header word; the body is read only after it matches.
  if (second != TOKENIZER_FILE_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type in %s.", path);
    if (log) fprintf(log, "Unable to open %s.\n", path);
  } else {
    t = read_tokenizer_o(f);
  }
  close_file_cookies(f);
  // This reference belongs to build_rules, which drops it in its cleanup; links that keep the
  // tokenizer add their own.
  if (t) t->ref_count++;
  return t;
}

// Working state of one build. The arrays grow as rules are compiled and are indexed by rule number
// or rule term id; the finished set gets copies, and build_rules frees the originals. It starts
// zeroed so that cleanup can tell which arrays were made.
struct build {
  // Per rule.
  int_array* starts;
  // Words in each program, not counting its END word.
  int_array* lengths;
  // The programs of all rules, back to back.
  int_array* words;
  // Words stored so far, END words included; also the start of the next program.
  uint32_t word_count;
  d_string* position;
  d_string* only_or;
  int_array* weight_starts;
  float_array* weights;
  int_array* weight_types;
  // Weight nodes stored so far over all rules; also the start of the next weighted rule's nodes.
  uint32_t node_total;
  // Set once a rule brings weight nodes; while it is false the finished set gets no weight tables.
  bool weighted;
  // Per rule term.
  int_array* term_rules;
  // Position of each term within its own rule, from 0.
  int_array* term_places;
  int_array* concept_flags;
  // Term files by field id.
  ptr_array* term_files;
  // Meaningful only when any_field is true, since 0 is also a valid field id.
  uint32_t highest_field;
  bool any_field;
  // Makes build_rules return null after cleanup; the steps in between may still run.
  bool failed;
  // These hold for the whole set: one rule with a matching operator turns them on.
  uint8_t sentences, paragraphs;
};

// Searches the raw text of the rule for operator words. A replaced rule must already hold its
// placeholder text when this runs, or the flags would follow the text that failed.
void set_position_flags(build* s, uint32_t rule, const char* line) {
  uint8_t flag = 0;
  for (uint32_t k = 0; k < sizeof POSITION_WORDS / sizeof *POSITION_WORDS; k++) {
    // The search goes on after a hit, because one rule can need both sentences and paragraphs.
    // Overlapping words do no more than set the flag again: NOTINSENT also matches NOTIN.
    if (!strstr(line, POSITION_WORDS[k])) continue;
    flag = 1;
    // Tied to the order of POSITION_WORDS: MAXPAR_ is entry 5, so it turns on paragraphs, while
    // DIST_ at entry 7 sets the rule's flag alone. A word inserted near the front shifts these
    // bounds.
    if (k < 3) s->sentences = 1;
    else if (k < 7) s->paragraphs = 1;
  }
  put_char_d_string(s->position, rule, (char)flag);
}

// Writes the rule's terms to their fields' term files and records each rule term.
void write_terms(build* s, const char* config, uint32_t rule, mcat_compiled_rule* out) {
  const char* text = out->term_texts->buf;
  // The texts lie back to back, each ended by a NUL. The step to the next one sits in the loop
  // header so that the continue paths below advance it too.
  for (uint32_t i = 0; i < out->term_count; i++, text += strlen(text) + 1) {
    uint32_t field = (uint32_t)get_int_array(out->term_fields, i);
    uint32_t id = (uint32_t)get_int_array(out->term_ids, i);
    // A "_Q" before any double quote marks a concept reference; the term ends there.
    const char* q = strstr(text, "_Q");
    const char* quote = strchr(text, '"');
    // bank_Qx is a concept reference of length 4, leaving bank. In "a_Qb" with its quotes, the
    // quote comes first, so the whole text is kept as an ordinary term.
    bool is_concept = q && (!quote || q < quote);
    int length = is_concept ? (int)(q - text) : (int)strlen(text);
    // Recorded before the field is looked at, so a term that goes to no file still has its entries
    // in the per-term tables.
    set_int_array(s->term_rules, id, (int32_t)rule);
    set_int_array(s->term_places, id, (int32_t)i);
    set_int_array(s->concept_flags, id, is_concept ? 1 : 0);
    if (field >= MCAT_UNBOUNDED_RULES) continue;
    // A field's file is opened at its first term, so a null entry means that the field has had
    // none. The second phase uses the same test to choose the fields it builds.
    FILE* f = (FILE*)get_ptr_array(s->term_files, field);
    if (!f) {
      d_string* name = new_printf_d_string("%s.tc.a%d.tmp", config, (int)field);
      f = name ? open_stream(name->buf, "w") : nullptr;
      if (!f) {
        REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing\n", name ? name->buf : config);
        // The other terms are still handled, but the build can no longer succeed.
        s->failed = true;
        free_d_string(name);
        continue;
      }
      free_d_string(name);
      set_ptr_array(s->term_files, field, f);
    }
    // The any_field test lets the first term set the value whatever its field; later ones can only
    // raise it.
    if (!s->any_field || field > s->highest_field) s->highest_field = field;
    s->any_field = true;
    // One line per term, its text and then its rule term id: bank_Qx with id 17 is written as
    // bank,17.
    fprintf(f, "%.*s,%d\n", length, text, (int)id);
  }
}

// Appends one compiled rule to the per-rule arrays. It must run once per rule in rule order, since
// word_count and node_total carry the start offsets from one rule to the next.
void record_rule(build* s, uint32_t rule, mcat_compiled_rule* out) {
  if (out->node_count) {
    s->weighted = true;
    set_int_array(s->weight_starts, rule, (int32_t)s->node_total);
    for (uint32_t k = 0; k < out->node_count; k++) {
      float w = 0;
      get_float_array(out->node_weights, k, &w);
      set_float_array(s->weights, s->node_total + k, w);
      set_int_array(s->weight_types, s->node_total + k, get_int_array(out->weight_types, k));
    }
    s->node_total += out->node_count;
  } else {
    // A rule without weights also gets an entry, so the table stays indexed by rule. The first
    // weighted rule starts at 0 too, so a start of 0 does not tell the two apart.
    set_int_array(s->weight_starts, rule, 0);
  }
  // A first program of 3 words fills words 0 to 2 with END at 3, so its length is 3 and the next
  // rule starts at 4.
  set_int_array(s->starts, rule, (int32_t)s->word_count);
  set_int_array(s->lengths, rule, (int32_t)out->program_length);
  for (uint32_t k = 0; k < out->program_length; k++)
    set_int_array(s->words, s->word_count++, get_int_array(out->program, k));
  set_int_array(s->words, s->word_count++, (int32_t)END);
  put_char_d_string(s->only_or, rule, (char)out->only_or);
}

// Gives the rule-set-wide concept link its extractor and its context settings.
void attach_concepts(mcat_concepts_matcher* link, concepts* object, const char* path, int32_t link_flag,
                     tokenizer_o* tokenizer) {
  // A set passed in by the caller takes precedence over the path, and its count is raised because
  // the link keeps it.
  concepts* c = object;
  if (c) c->ref_count++;
  else if (path) c = load_concepts(path);
  // Reported without stopping the build: the link stays in the rule set without an extractor and
  // still receives its tokenizer below.
  if (!c) {
    REPORT_ERROR(ERR_ERROR, "No concepts specified, yet some rules are using concepts\n");
  } else {
    link->extractor = c;
    // The settings go into the default context of the concept set itself, not into the link, so
    // with a caller's object they change that object.
    concepts_context* context = c->default_context;
    if (!context) {
      context = new_concepts_context();
      if (context) {
        // The set holds its own reference; ours ends here.
        set_default_context_concepts(c, context);
        free_concepts_context(context, 0);
      }
    }
    if (context) {
      // The option is the reverse of the flag: link_flag 0 turns it on, any other value turns it
      // off.
      set_option18_concepts_context(context, link_flag == 0 ? 1 : 0);
      set_match_type_concepts_context(context, 0);
      reset_active_concepts_context(context, 1);
    }
  }
  if (tokenizer) {
    // The link needs a reference of its own, because build_rules drops the one it holds before
    // returning.
    link->tokenizer = tokenizer;
    tokenizer->ref_count++;
  }
}

// Follows the same precedence as attach_concepts: the caller's object with its count raised, else
// the file. When neither gives rules the error is reported, link->rules is left null and the build
// goes on.
void attach_li(mcat_ruxo_matcher* link, li* object, const char* path, tokenizer_o* tokenizer) {
  li* rules = object;
  if (rules) rules->ref_count++;
  else if (path) rules = load_li(path);
  if (!rules) REPORT_ERROR(ERR_ERROR, "No concepts specified, yet some rules are using concepts\n");
  link->rules = rules;
  if (tokenizer) {
    link->tokenizer = tokenizer;
    tokenizer->ref_count++;
  }
}

// Does the work of the three public builders. It returns the set with count 0 and owner 0, so the
// caller raises the count if it keeps the set. Null means a failure, a macro cycle or a check-only
// run. Single rules that do not compile are no failure: each is logged and replaced, and the set
// is still built.
mcatrules* build_rules(const char* config, const char* tokenizer_path, const char* cases_path, int32_t check_only,
                       const char* group_names, const char* marker_tags, int32_t qualified_default,
                       int32_t default_mode, const char* concepts_path, const char* li_path, int32_t pattern_flag,
                       concepts* concepts_object, li* li_object, const char* wildcard_marker, int32_t link_flag,
                       d_strings* rule_names, clmatcher* replacement, bool ruxo_allowed, const char* shown_log) {
  d_string* log_name = new_printf_d_string("%s.parse_error_log", config);
  if (!log_name) return nullptr;
  FILE* log = open_stream(log_name->buf, "w");
  tokenizer_o* tokenizer = nullptr;
  // No path means no tokenizer and the build goes on; a path whose tokenizer cannot be had ends it
  // here, before there is anything else to release.
  if (tokenizer_path && !(tokenizer = open_tokenizer(tokenizer_path, log))) {
    if (log) fclose(log);
    free_d_string(log_name);
    return nullptr;
  }
  case_semantic* cases = cases_path ? load_from_txt_file_case_semantic(cases_path) : nullptr;
  if (cases) cases->ref_count++;

  // Counted in a pass of its own because the build state takes the bound when it is made, before
  // the first rule is compiled.
  uint32_t bound = count_rules(config);
  mcat_fields* fields = new_mcat_fields();
  mcat_rule_macros* macros = new_mcat_rule_macros();
  mcat_rule_build_state* state = fields && macros ? new_mcat_rule_build_state(fields, macros, group_names, bound) : nullptr;
  mcat_compiled_rule* out = new_mcat_compiled_rule();
  build s = {};
  s.starts = new_int_array(100);
  s.lengths = new_int_array(100);
  s.words = new_int_array(1000);
  s.position = new_d_string(100);
  s.only_or = new_d_string(100);
  s.weight_starts = new_int_array(100);
  s.weights = new_float_array(100);
  s.weight_types = new_int_array(100);
  s.term_rules = new_int_array(100);
  s.term_places = new_int_array(100);
  s.concept_flags = new_int_array(100);
  s.term_files = new_ptr_array(100);
  d_string* line = new_d_string(1024);
  d_string* name = new_d_string(64);
  mcatrules* r = nullptr;
  uint32_t rules = 0, not_parsed = 0;
  bool cycle = false;
  // Without all of these nothing can be compiled. The jump leaves r null, so the function returns
  // null after freeing whatever was made.
  if (!state || !out || !s.starts || !s.lengths || !s.words || !s.position || !s.only_or || !s.weight_starts ||
      !s.weights || !s.weight_types || !s.term_rules || !s.term_places || !s.concept_flags || !s.term_files ||
      !line || !name)
    goto done;
  // Both settings go into the field table before the first rule is compiled, so they are in place
  // for every rule.
  if (marker_tags) set_marker_tags_mcat_fields(fields, marker_tags);
  set_qualified_default_mcat_fields(fields, (uint32_t)qualified_default);

  {
    // The braces around each phase end the scope of its variables before the done label; C++ does
    // not let a goto jump past initialised variables that are still in scope there.
    FILE* cf = open_stream(config, "r");
    if (!cf) {
      REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", config);
      s.failed = true;
    }
    while (cf && read_line_d_string(line, cf)) {
      if (!line->len) continue;
      // The number is taken before compiling, so a rule that fails keeps its place and later rules
      // still match their entries in rule_names.
      uint32_t rule = rules++;
      if (!compile_rule_mcatrules(line->buf, state, out, nullptr)) {
        not_parsed++;
        if (log) {
          const char* rule_name = rule_names ? get_d_strings(name, rule_names, rule) : "";
          // The log shows the text from where the compiler stopped, at most 100 characters. The
          // offset is held to the line length: in a line of 40 characters a stop of 12 shows the
          // rest from there, and a stop of 55 shows nothing.
          const char* from = line->buf + (out->stop < line->len ? out->stop : line->len);
          fprintf(log, "Rule not parsed. Name:%s --- Rule: %.100s\n%s\n", rule_name ? rule_name : "", from,
                  out->message->buf);
        }
        // The placeholder after the first colon; a line without one gets a head of its own.
        const char* colon = strchr(line->buf, ':');
        // The head up to and including the first colon is kept: for A:(x the colon is at 1, so 2
        // characters are copied and the placeholder follows.
        d_string* fixed = colon ? new_printf_d_string("%.*s%s", (int)(colon - line->buf + 1), line->buf,
                                                      MCAT_PLACEHOLDER_RULE)
                                : new_printf_d_string("R%u:%s", rule, MCAT_PLACEHOLDER_RULE);
        if (!fixed) break;
        // The line itself is rewritten, not just the compiled result, because set_position_flags
        // reads the operators from it.
        reset_d_string(line);
        append_fast_d_string(line, fixed->buf);
        free_d_string(fixed);
        // Refills out, which still described the failed attempt, so that the calls below record
        // the placeholder.
        compile_rule_mcatrules(line->buf, state, out, nullptr);
      }
      record_rule(&s, rule, out);
      set_position_flags(&s, rule, line->buf);
      write_terms(&s, config, rule, out);
    }
    if (cf) fclose(cf);
  }
  // Closing flushes the terms before the matcher builders read the files by name. The pointers
  // stay in the array and serve only as marks of which fields have a file; they must not be used
  // as streams again.
  for (uint32_t i = 0; i < s.term_files->size; i++)
    if (FILE* f = (FILE*)get_ptr_array(s.term_files, i)) fclose(f);
  if (log) fclose(log);
  // Cleared so that the cleanup does not close the log a second time.
  log = nullptr;

  {
    // Ten entries more than the highest field id: with highest field 3 there are 13, and with no
    // fields 10. Entries that no field fills keep ABSENT or null.
    uint32_t field_slots = (s.any_field ? s.highest_field : 0) + 10;
    int32_t* exists = (int32_t*)alloc_mem((uint64_t)field_slots * 4);
    int32_t* absent = (int32_t*)alloc_mem((uint64_t)field_slots * 4);
    // Zeroed, so a null entry means that the field has no matcher.
    mcat_matcher** matchers = (mcat_matcher**)alloc_zeroed_mem((uint64_t)field_slots * sizeof(mcat_matcher*));
    int_array* set_starts = new_int_array(1000);
    int_array* set_items = new_int_array(1000);
    int_array* macro_sets = new_int_array(100);
    uint32_t set_count = 0, item_count = 0;
    int32_t reference_lines = 0;
    // Rule term ids run below this counter, which makes it the length of every per-term table.
    uint32_t terms = state->term_counter;
    mcat_concepts_matcher* concepts_link = nullptr;
    mcat_ruxo_matcher* ruxo_link = nullptr;
    int_array* link_items = nullptr;
    int_array* link_starts = nullptr;
    uint32_t link_item_count = 0, link_set_count = 0;
    for (uint32_t i = 0; exists && absent && i < field_slots; i++) exists[i] = absent[i] = (int32_t)ABSENT;
    if (!exists || !absent || !matchers || !set_starts || !set_items || !macro_sets) s.failed = true;
    // Skipped when no term reached a file; the set then has no matchers and no links.
    if (!s.failed && s.any_field) {
      d_string* refs_name = new_printf_d_string("%s.allcpts.m1.tmp", config);
      FILE* refs = refs_name ? open_stream(refs_name->buf, "w") : nullptr;
      if (!refs) REPORT_ERROR(ERR_ERROR, "%s: Unable to open file for writing\n", refs_name ? refs_name->buf : config);
      for (uint32_t f = 0; f <= s.highest_field && rules; f++) {
        d_string* term_file = new_printf_d_string("%s.tc.a%d.tmp", config, (int)f);
        if (!term_file) continue;
        // No term was written for this field, so there is no file from this build to read.
        if (!get_ptr_array(s.term_files, f)) {
          free_d_string(term_file);
          continue;
        }
        // Terms of the macro field refer to rules rather than to text, so they become action sets
        // in macro_sets and the field gets no matcher.
        if (f == fields->macro_field) {
          build_macro_action_sets_mcat_rule_macros(term_file->buf, &set_count, set_starts, &item_count, set_items,
                                                   macro_sets, rules, (int32_t)terms);
        } else {
          int32_t e = (int32_t)ABSENT, a = (int32_t)ABSENT;
          // The set arrays and their counters are passed on from field to field, so action sets
          // are numbered across the whole rule set and each call appends after the last.
          matchers[f] = build_mcat_matcher(term_file->buf, &set_count, set_starts, &item_count, set_items,
                                           macro_sets, &e, &a, &reference_lines, refs, (int32_t)f, (int32_t)terms,
                                           tokenizer, cases, concepts_path, ruxo_allowed ? li_path : nullptr,
                                           pattern_flag, concepts_object, ruxo_allowed ? li_object : nullptr,
                                           wildcard_marker, link_flag);
          // The rule set's reference, dropped when free_mcatrules releases the matchers.
          if (matchers[f]) matchers[f]->count++;
          // The field's entry stays ABSENT unless the builder reported an action set for existence
          // terms; the next line does the same for absence.
          if ((uint32_t)e != ABSENT) exists[f] = e;
          if ((uint32_t)a != ABSENT) absent[f] = a;
        }
        free_d_string(term_file);
      }
      // Closed before the link builders below read it by name.
      if (refs) fclose(refs);
      // The matcher builders were given the stream and this counter; a count of 0 means that there
      // is nothing to link across the rule set.
      if (reference_lines && refs_name) {
        link_items = new_int_array(100);
        link_starts = new_int_array(1000);
        if (link_items && link_starts) {
          if (ruxo_allowed && (li_path || li_object)) {
            // Both link builders append to the same item and start arrays, this one first, so the
            // counters must carry over unchanged to the concept link.
            ruxo_link = build_global_mcat_ruxo_matcher(link_items, link_starts, &link_item_count, &link_set_count,
                                                       refs_name->buf, tokenizer, cases, (int32_t)terms,
                                                       s.highest_field, link_flag);
            if (ruxo_link) {
              ruxo_link->count++;
              attach_li(ruxo_link, li_object, li_path, tokenizer);
            }
          }
          if (concepts_path || concepts_object) {
            concepts_link = build_global_mcat_concepts_matcher(link_items, link_starts, &link_item_count,
                                                               &link_set_count, refs_name->buf, tokenizer, cases,
                                                               (int32_t)terms, s.highest_field, link_flag);
            if (concepts_link) {
              concepts_link->count++;
              attach_concepts(concepts_link, concepts_object, concepts_path, link_flag, tokenizer);
            }
          }
        }
      }
      free_d_string(refs_name);
    }

    r = new_mcatrules();
    if (!r) {
      s.failed = true;
      // With no set to own them the matchers are released here; the links are released further
      // down.
      for (uint32_t i = 0; matchers && i < field_slots; i++) free_mcat_matcher(matchers[i], 0);
    } else {
      // A configuration that names neither fields nor groups gets one field called all. This must
      // come before the slot count is read, as that count sizes the tables below.
      if (fields->count == 0 && fields->group_count == 0) add_name_mcat_fields(fields, "all");
      r->fields = fields;
      fields->refcount++;
      // The set now owns the table; clearing the local pointer keeps the cleanup from releasing it
      // as well.
      fields = nullptr;
      uint32_t slots = get_slot_count_mcat_fields(r->fields);
      r->field_exists_sets = filled_or_copied(exists, field_slots, slots);
      r->field_absent_sets = filled_or_copied(absent, field_slots, slots);
      r->matchers = (mcat_matcher**)alloc_zeroed_mem((uint64_t)(slots ? slots : 1) * sizeof(mcat_matcher*));
      for (uint32_t i = 0; matchers && i < field_slots; i++) {
        if (!matchers[i]) continue;
        // The working array can be longer than the slot count. A matcher with no slot, or with no
        // table to go into, is released at once, since nothing would hold it.
        if (r->matchers && i < slots) r->matchers[i] = matchers[i];
        else free_mcat_matcher(matchers[i], 0);
      }
      r->set_start_count = set_count;
      r->set_starts = words_of(set_starts, set_count);
      r->set_item_count = item_count;
      r->set_items = words_of(set_items, item_count);
      r->term_count = terms;
      r->term_active = (uint32_t*)alloc_mem((uint64_t)(terms ? terms : 1) * 4);
      for (uint32_t i = 0; r->term_active && i < terms; i++) r->term_active[i] = 1;
      r->term_rules = words_of(s.term_rules, terms);
      r->term_in_rule = words_of(s.term_places, terms);
      r->term_concept_flags = words_of(s.concept_flags, terms);
      r->term_metadata = (uint32_t*)alloc_mem((uint64_t)(terms ? terms : 1) * 4);
      r->term_text_offsets = (uint32_t*)alloc_mem((uint64_t)(terms ? terms : 1) * 4);
      for (uint32_t i = 0; i < terms && r->term_metadata && r->term_text_offsets; i++) {
        // The compiler's arrays may end before the last term id; terms past their end have no
        // metadata and get ABSENT. The text offsets follow the same rule.
        r->term_metadata[i] = i < state->meta_numbers->size ? (uint32_t)get_int_array(state->meta_numbers, i) : ABSENT;
        r->term_text_offsets[i] =
            i < state->meta_text_offsets->size ? (uint32_t)get_int_array(state->meta_text_offsets, i) : ABSENT;
      }
      // The fill differs between the two tables: a term past the end of the buffer counts as
      // marked (1) but as having no text (0).
      r->term_marks = bytes_of(state->term_marks, terms, 1);
      r->term_has_text = bytes_of(state->meta_text_flags, terms, 0);
      if (state->meta_texts_length) {
        r->metadata_text_length = state->meta_texts_length;
        // One byte more than the stored length, for a closing NUL that metadata_text_length does
        // not count.
        r->metadata_texts = (char*)alloc_mem(state->meta_texts_length + 1);
        if (r->metadata_texts) {
          memcpy(r->metadata_texts, state->meta_texts->buf, state->meta_texts_length);
          r->metadata_texts[state->meta_texts_length] = 0;
        }
      }
      if (state->u_numbers && state->u_numbers->count) {
        r->u_numbers = state->u_numbers;
        // The table is shared with the build state, not copied; the extra reference keeps it alive
        // when the cleanup frees that state.
        r->u_numbers->refcount++;
        r->u_number_count = state->u_numbers->count;
      }
      r->rule_count = rules;
      r->program_starts = words_of(s.starts, rules);
      r->program_lengths = words_of(s.lengths, rules);
      // Counts the END words too: two programs of 3 and 2 words give 7.
      r->program_length = s.word_count;
      r->program_words = words_of(s.words, s.word_count);
      r->position_flags = bytes_of(s.position, rules, 0);
      r->only_or_flags = bytes_of(s.only_or, rules, 0);
      r->rule_trailers = (uint32_t*)alloc_mem((uint64_t)(rules ? rules : 1) * 4);
      // The trailers pile up in out over all rules, which is why they are read once here and not
      // rule by rule; rules past the end of the array had none.
      for (uint32_t i = 0; r->rule_trailers && i < rules; i++)
        r->rule_trailers[i] = i < out->trailers->size ? (uint32_t)get_int_array(out->trailers, i) : ABSENT;
      if (s.weighted) {
        r->weight_count = s.node_total;
        r->node_weights = (float*)alloc_mem((uint64_t)s.node_total * 4);
        for (uint32_t i = 0; r->node_weights && i < s.node_total; i++) get_float_array(s.weights, i, &r->node_weights[i]);
        r->weight_types = words_of(s.weight_types, s.node_total);
        r->weight_starts = words_of(s.weight_starts, rules);
      }
      r->uses_sentences = s.sentences;
      r->uses_paragraphs = s.paragraphs;
      r->concepts_link = concepts_link;
      r->ruxo_link = ruxo_link;
      // The set owns the links from here on; clearing the locals keeps the releases below from
      // touching them.
      concepts_link = nullptr;
      ruxo_link = nullptr;
      if (r->concepts_link || r->ruxo_link) {
        r->link_set_start_count = link_set_count;
        r->link_set_starts = words_of(link_starts, link_set_count);
        r->link_set_item_count = link_item_count;
        r->link_set_items = words_of(link_items, link_item_count);
      }
      // Replaces the 2 that new_mcatrules put there.
      r->default_mode = (uint32_t)default_mode;
      // A table that could not be had fails the build: a set missing one is no set.
      if (!rule_set_complete(r)) s.failed = true;
      // The reference is taken even when the build has already failed, because free_mcatrules will
      // give it back with the rest of the set.
      if (replacement) {
        r->replacement = replacement;
        replacement->refcount++;
      }
    }
    if (not_parsed) REPORT_ERROR(ERR_WARNING, "%d rule(s) not parsed. please check %s file.", (int)not_parsed,
                                    shown_log ? shown_log : log_name->buf);
    if (r && macros->count) {
      // The order matters: the dependency lists, the levels and the passed-on position flags are
      // computed only after the set has its rule tables, and the results are tested together
      // below.
      set_dependencies_mcat_rule_macros(r, rules, macros);
      r->macro_levels = (uint32_t*)alloc_zeroed_mem((uint64_t)(rules ? rules : 1) * 4);
      uint32_t levels = r->macro_levels ? compute_levels_mcat_rule_macros(r->macro_levels, rules, macros) : ABSENT;
      propagate_positions_mcat_rule_macros(r, macros);
      // Tested before the level result, because ABSENT stands both for a missing level table and
      // for macros that cannot be ordered. Only when the tables are all there does it mean a
      // cycle.
      if (!r->macro_levels || !r->dependency_starts || !r->dependency_lists) {
        s.failed = true;
      } else if (levels == ABSENT) {
        cycle = true;
      } else {
        // Without macros this line is not reached and the count keeps its initial 1.
        r->level_count = levels;
        r->macro_sets = (uint32_t*)alloc_mem((uint64_t)(rules ? rules : 1) * 4);
        if (!r->macro_sets) s.failed = true;
        for (uint32_t i = 0; r->macro_sets && i < rules; i++)
          r->macro_sets[i] = i < macro_sets->size ? (uint32_t)get_int_array(macro_sets, i) : ABSENT;
      }
    }
    // Still set only when the record could not be made; otherwise the set has taken the links.
    if (concepts_link) free_mcat_concepts_matcher(concepts_link, 0);
    if (ruxo_link) free_mcat_ruxo_matcher(ruxo_link, 0);
    free_mem(exists);
    free_mem(absent);
    // Frees the array alone; the matchers in it have gone to the set or been released already.
    free_mem(matchers);
    if (set_starts) free_array(set_starts);
    if (set_items) free_array(set_items);
    if (macro_sets) free_array(macro_sets);
    if (link_items) free_array(link_items);
    if (link_starts) free_array(link_starts);
  }

// Reached by falling through as well as by goto, so each pointer here may be null. What the
// finished set shares with these objects it holds by references taken above.
done:
  if (log) fclose(log);
  free_mcat_compiled_rule(out);
  free_mcat_rule_build_state(state);
  free_mcat_rule_macros(macros, 0);
  // Not null only when the set never took the field table.
  if (fields) free_mcat_fields(fields, 0);
  int_array* arrays[] = {s.starts, s.lengths, s.words, s.weight_starts, s.weight_types, s.term_rules, s.term_places, s.concept_flags};
  for (int_array* a : arrays)
    if (a) free_array(a);
  if (s.weights) free_array(s.weights);
  if (s.term_files) free_array(s.term_files);
  free_d_string(s.position);
  free_d_string(s.only_or);
  free_d_string(line);
  free_d_string(name);
  free_d_string(log_name);
  if (tokenizer) free_tokenizer_o(tokenizer, tokenizer->owner);
  if (cases) free_case_semantic(cases, cases->owner);
  // A configuration or term file that could not be opened gives no rule set
  // rather than one that matches nothing and looks healthy.
  if (cycle || s.failed || (r && check_only)) {
    // A check-only run that succeeds also returns null; this message is what tells it from a
    // failure.
    if (!cycle && !s.failed) REPORT_ERROR(ERR_MESSAGE, "Rule Parsed.");
    // The count is still 0 and the owner 0, so this call destroys the set outright; it does
    // nothing when r is null.
    free_mcatrules(r, 0);
    return nullptr;
  }
  return r;
}

}  // namespace

mcatrules* build_from_config_mcatrules(const char* config, const char* tokenizer_path, const char* cases_path,
                                       int32_t check_only, const char* group_names, const char* marker_tags,
                                       int32_t qualified_default, int32_t default_mode, const char* concepts_path,
                                       const char* li_path, const char*, int32_t pattern_flag,
                                       concepts* concepts_object, li* li_object, const char* wildcard_marker,
                                       int32_t link_flag, d_strings* rule_names, clmatcher* replacement) {
  // Passes no log name to show, so the warning about unparsed rules names the real log file.
  return build_rules(config, tokenizer_path, cases_path, check_only, group_names, marker_tags, qualified_default,
                     default_mode, concepts_path, li_path, pattern_flag, concepts_object, li_object, wildcard_marker,
                     link_flag, rule_names, replacement, true, nullptr);
}

mcatrules* build_simple_from_config_mcatrules(const char* config, const char* tokenizer_path, const char* cases_path,
                                              int32_t check_only, const char* group_names, const char* marker_tags,
                                              int32_t qualified_default, int32_t default_mode,
                                              const char* concepts_path, const char*, int32_t pattern_flag,
                                              concepts* concepts_object, const char* wildcard_marker,
                                              int32_t link_flag, d_strings* rule_names, clmatcher* replacement) {
  // Passes no li source and switches ruxo links off, so neither the matchers nor the rule set are
  // given one; concept links work as in the full build.
  return build_rules(config, tokenizer_path, cases_path, check_only, group_names, marker_tags, qualified_default,
                     default_mode, concepts_path, nullptr, pattern_flag, concepts_object, nullptr, wildcard_marker,
                     link_flag, rule_names, replacement, false, nullptr);
}

mcatrules* build_shown_log_from_config_mcatrules(const char* config, const char* tokenizer_path,
                                                 const char* cases_path, int32_t check_only, const char* group_names,
                                                 const char* marker_tags, int32_t qualified_default,
                                                 int32_t default_mode, const char* concepts_path, const char* li_path,
                                                 int32_t pattern_flag, concepts* concepts_object, li* li_object,
                                                 const char* wildcard_marker, int32_t link_flag,
                                                 d_strings* rule_names, clmatcher* replacement,
                                                 const char* shown_log) {
  // The given name appears only in the warning; the log is still written next to the
  // configuration, as its path with .parse_error_log added.
  return build_rules(config, tokenizer_path, cases_path, check_only, group_names, marker_tags, qualified_default,
                     default_mode, concepts_path, li_path, pattern_flag, concepts_object, li_object, wildcard_marker,
                     link_flag, rule_names, replacement, true, shown_log);
}
