// Rule translation into trigger programs, and the host's rule-line check.
#include "rules/rule_build/li_translate.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_build/li_builder_internal.h"
#include "rules/rule_build/li_levels.h"
#include "rules/rule_build/li_rule_checker.h"
#include "rules/rule_build/li_rule_parse.h"
#include "rules/rule_build/li_rule_tree.h"
#include "rules/rule_build/li_top.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"

namespace {

// Ends the programs of the sequence forms. It equals LI_RULE_TREE_CHILD, so a program that carries
// it must not go through flatten_li_rule_tree, which would read it as a child marker. The operator
// forms do not write it.
constexpr int32_t END_MARK = 100000001;
constexpr uint32_t DEFAULT_WEIGHT = 10;

// One translation: the program being written and the token conversion state.
struct translation {
  li_builder* b;
  li_builder_engine* e;
  // Borrowed: the engine's spare tree, the parse result or a tree given by the caller.
  li_rule_tree* t;
  const char* concept_name;
  uint32_t concept_index;
  uint32_t concept_id;
  // Tags and frame codes do not move it, so it is also the index of the next token, and counter -
  // 1 is the index of the last one.
  uint32_t counter;       // tokens that produced an id
  bool record_deps;       // dependencies of the concept on concepts it names
  bool skip_self;         // a remove-item rule: none on its own concept
  // Changes the program's shape: one push frame surrounds the whole text, and arguments are noted
  // as token ranges instead of getting frames of their own.
  uint32_t deep;          // debug level 2
};

void code(translation& w, int32_t c) { add_code_li_rule_tree(w.t, c); }

void push(int_array* a, uint32_t* n, int32_t v) {
  // The caller's count moves only when the value was stored, so the list has no holes.
  if (set_int_array(a, *n, v)) (*n)++;
}

// Only counts go to 0; the arrays keep their old values, which lie beyond the counts. This has to
// run before a rule is read, because the strings of one operator rule add to the same lists.
void clear_work(li_builder_engine* e) {
  e->arg_depth = e->arg_count = e->closed_count = e->record_count = 0;
  e->tag_pair_count = e->param_count = e->marker_count = e->string_token_count = 0;
  clear_d_strings(e->arg_names);
}

uint32_t concept_of(li_builder* b, const char* name) {
  uint32_t index = concept_index_li_builder(b, name);
  // A name seen for the first time is registered as a concept, so even a rule that later fails to
  // translate leaves its concept behind.
  if (index == QB_ABSENT) index = register_concept_li_builder(b, name, LI_CONCEPT_KIND_CONCEPT);
  return index;
}

void begin(translation& w, li_builder* b, li_builder_engine* e, li_rule_tree* t, const char* name) {
  w.b = b;
  w.e = e;
  w.t = t;
  // The name is kept by pointer and must outlive the translation.
  w.concept_name = name ? name : "";
  w.concept_index = concept_of(b, w.concept_name);
  w.concept_id = get_symbol_id_li_builder(b, w.concept_name);
  w.counter = 0;
  w.record_deps = true;
  w.skip_self = false;
  w.deep = b->tracing == 2;
}

uint32_t weight(li_builder* b, const char* name, uint32_t priority) {
  // Priority 0 means not given: the rule's own value wins, then the one set for the name, then 10.
  if (priority != 0) return priority;
  uint32_t p = get_priority_li_builder(b, name);
  return p != 0 ? p : DEFAULT_WEIGHT;
}

// A leading _name: selects a field (not when a blank or '{' comes before the
// ':'); the text after it and the field id (the default field otherwise).
const char* field_prefix(li_builder* b, const char* text, uint32_t* field, d_string* scratch) {
  *field = b->default_field;
  // "_title:acid" selects the field title and leaves "acid". In "_c{acid}" the scan stops at '{',
  // so the text comes back whole with its tag intact.
  if (text[0] != '_') return text;
  const char* p = text + 1;
  while (*p && *p != ':' && *p != ' ' && *p != '{') p++;
  if (*p != ':') return text;
  set_n_d_string(scratch, text + 1, (uint64_t)(p - text - 1));
  uint32_t id = find_hash_string(scratch->buf, b->field_map);
  // An unknown field name keeps the default field, yet its prefix is still cut from the text.
  if (id != QB_ABSENT) *field = id;
  return p + 1;
}

void field_code(translation& w, uint32_t field) {
  // With no field chosen and no default, the program carries no field code at all.
  if (field == QB_ABSENT) return;
  code(w, LI_START_FIELD);
  code(w, (int32_t)field);
}

// The id of one token, with the stemming, case folding and dependency it asks for.
uint32_t convert_token(translation& w, const char* token) {
  li_builder* b = w.b;
  uint32_t id;
  // Plain words may be stemmed or folded. Other tokens, such as concept names, keep their spelling
  // and may add a dependency.
  if (is_plain_word_li_builder(b, token)) {
    uint32_t folded = is_case_insensitive_li_builder(b, w.concept_name);
    // A work string borrowed from the build's scratch pool, given back below.
    d_string* s = get_tmp_d_string(w.e->scratch);
    // Without a work string the word is still translated, but unstemmed and unfolded.
    if (!s) {
      id = get_symbol_id_li_builder(b, token);
    } else if (split_stem_term_li_builder(w.e->word, w.e->tag, token, b)) {
      // Folding is handed to the stemming update as a flag, so the lower-casing branch below is
      // not needed for these terms.
      update_stemming_entry_li_builder(s, w.e->word->buf ? w.e->word->buf : "", w.e->tag->buf ? w.e->tag->buf : "",
                                       folded, b, w.e);
      id = get_symbol_id_li_builder(b, s->buf ? s->buf : token);
    } else if (folded) {
      lowercase_li_builder(s, token, b);
      d_string* suffix = b->classifier_builder->folded_suffix;
      // The suffix gives the folded word a symbol name of its own: "Acid" becomes "acid" plus the
      // suffix, distinct from a plain "acid" in a case-sensitive concept.
      if (suffix && suffix->len) append_n_d_string(s, suffix->buf, suffix->len);
      id = get_symbol_id_li_builder(b, s->buf ? s->buf : token);
    } else {
      id = get_symbol_id_li_builder(b, token);
    }
    // Given back only now, because the id lookups above still read its buffer.
    if (s) release_tmp_d_string(w.e->scratch, s);
  } else {
    mark_tag_term_li_builder(b, token);
    id = get_symbol_id_li_builder(b, token);
    // skip_self keeps a remove-item rule that names its own concept from making the concept depend
    // on itself.
    if (w.record_deps && is_concept_li_builder(b, token) && !(w.skip_self && strcmp(token, w.concept_name) == 0))
      add_dependency_li_builder_dependancies(b->dependancies, b, w.concept_name, token);
  }
  w.counter++;
  return id;
}

// The name lies between the two end characters, so callers take it from token + 1 with length n -
// 2; for "_drug{" that is 4 characters.
bool is_open_tag(const char* token, size_t n) { return n >= 2 && token[0] == '_' && token[n - 1] == '{'; }

// Close forms: 1 "}", 2 "}>", 3 "}_X" (the letter in *letter); 0 otherwise.
int close_kind(const char* token, char* letter) {
  if (strcmp(token, "}") == 0) return 1;
  if (strcmp(token, "}>") == 0) return 2;
  // Exactly one letter is accepted: "}_F" is kind 3 with letter F, while "}_FG" is no close form
  // and gives 0. The letter is written for kind 3 only.
  if (token[0] == '}' && token[1] == '_' && token[2] && !token[3]) {
    *letter = token[2];
    return 3;
  }
  return 0;
}

uint32_t tokenize(translation& w, const char* text) {
  // Tokens go to the engine's one shared list, the same list token_at reads, so two texts cannot
  // be walked at the same time.
  return tokenize_term_li_classifier_builder(w.e->tokens, text, w.b->classifier_builder);
}

const char* token_at(translation& w, uint32_t i) { return get_d_strings(nullptr, w.e->tokens, i); }

// Opens an argument span (at debug level 2: its name and first token index).
void open_argument(translation& w, const char* name, size_t n) {
  li_builder_engine* e = w.e;
  append_n_tmp(e->arg_names, name, (uint32_t)n);
  // The stack holds the argument's index rather than its name, so nested arguments can close in a
  // different order from the one they opened in. In "_a{ x _b{ y } }" the starts are 0 and 1, b
  // closes first with range 1 to 1, then a with 0 to 1.
  set_int_array(e->arg_starts, e->arg_count, (int32_t)w.counter);
  push(e->arg_stack, &e->arg_depth, (int32_t)e->arg_count);
  e->arg_count++;
}

// Pops the innermost open argument; 100000000 when none is open.
uint32_t pop_argument(li_builder_engine* e) {
  if (e->arg_depth == 0) return QB_ABSENT;
  return (uint32_t)get_int_array(e->arg_stack, --e->arg_depth);
}

void add_tag_pair(translation& w, char letter, uint32_t name_id) {
  char text[2] = {letter, 0};
  // Two values per pair, the id of the letter and then the id of the argument name; the pairs
  // follow the weight in predicate trailers.
  push(w.e->tag_pairs, &w.e->tag_pair_count, (int32_t)get_symbol_id_li_builder(w.b, text));
  push(w.e->tag_pairs, &w.e->tag_pair_count, (int32_t)name_id);
}

// Appends a closed argument's record (name id, first, last[, 20]).
void add_record(translation& w, uint32_t name_id, uint32_t first, bool exported) {
  li_builder_engine* e = w.e;
  // The length goes to a list of its own, because records take 3 or 4 values and could not be told
  // apart in the flat list. An argument without tokens has a last index one below its first, for
  // example 0 and -1.
  push(e->arg_record_counts, &e->closed_count, exported ? 4 : 3);
  push(e->arg_records, &e->record_count, (int32_t)name_id);
  push(e->arg_records, &e->record_count, (int32_t)first);
  push(e->arg_records, &e->record_count, (int32_t)w.counter - 1);
  if (exported) push(e->arg_records, &e->record_count, LI_TOP_EXPORT);
}

void write_list(translation& w, const int_array* a, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) code(w, get_int_array(a, i));
}

// The argument records as the debug block lists them: per argument its
// record count then the values.
void write_records(translation& w) {
  // Runs on across all records, while the counts say where each one ends.
  uint32_t at = 0;
  for (uint32_t i = 0; i < w.e->closed_count; i++) {
    int32_t n = get_int_array(w.e->arg_record_counts, i);
    code(w, n);
    for (int32_t k = 0; k < n; k++) code(w, get_int_array(w.e->arg_records, at++));
  }
}

void rule_id_codes(translation& w, uint32_t rule_id) {
  if (rule_id == QB_ABSENT) return;
  code(w, LI_TOP_RULEID);
  code(w, (int32_t)rule_id);
}

void store(translation& w, uint32_t kind) {
  add_trigger_sequence_li_builder(w.b, w.t, w.concept_index, kind);
}

li_rule_tree* work_tree(li_builder_engine* e) {
  // There is one spare tree per engine, so a sequence form must finish with it before the next one
  // begins.
  clear_li_rule_tree(e->spare);
  return e->spare;
}

// ---- coreference markers

struct span {
  int32_t code;       // 36 c, 37 ref, 0 a span that writes nothing
  uint32_t id;        // the referred concept's id, 100000000 when left out
  // The token counter at the moment the tag opened.
  uint32_t first;
};

// The span an opening tag starts.
span open_span(translation& w, const char* token, size_t n) {
  // A tag that is neither c nor ref keeps code 0. It still needs a span, so that its close is
  // matched with it and not with an outer one.
  span s = {0, QB_ABSENT, w.counter};
  if (strcmp(token, "_c{") == 0) {
    s.code = LI_TOP_C_MARKER;
  } else if (strcmp(token, "_ref{") == 0) {
    s.code = LI_TOP_REF_MARKER;
    // A bare ref tag refers to the concept being defined.
    s.id = w.concept_id;
  } else if (strncmp(token, "_ref[", 5) == 0) {
    s.code = LI_TOP_REF_MARKER;
    // 7 is the length of "_ref[" plus "]{". For "_ref[DRUG]{" n is 11, so 4 characters are copied.
    // The test on n also keeps the unsigned subtraction from wrapping.
    if (n >= 7 && strcmp(token + n - 2, "]{") == 0) {
      d_string* name = new_d_string(n);
      if (name && set_n_d_string(name, token + 5, n - 7)) s.id = get_symbol_id_li_builder(w.b, name->buf);
      free_d_string(name);
    }
  }
  return s;
}

// The marker record of a closed span into records (the c record into c_record).
void close_span(translation& w, const span& s, const char* token, int32_t arg_index, int_array* records,
                uint32_t* n, int_array* c_record, uint32_t* c_n) {
  if (s.code == 0) return;
  int32_t last = (int32_t)w.counter - 1;
  if (s.code == LI_TOP_C_MARKER) {
    push(c_record, c_n, LI_TOP_C_MARKER);
    // A negative argument index means the text is a single sequence, and the record then has no
    // index field.
    if (arg_index >= 0) push(c_record, c_n, arg_index);
    push(c_record, c_n, (int32_t)s.first);
    push(c_record, c_n, last);
    return;
  }
  int32_t c = LI_TOP_REF_MARKER;
  // The way a ref span closes selects its marker; a plain "}" keeps LI_TOP_REF_MARKER.
  if (strcmp(token, "}>") == 0) c = LI_TOP_REF_EXPORT_MARKER;
  else if (strcmp(token, "}_F") == 0) c = LI_TOP_REF_FOLLOW_MARKER;
  else if (strcmp(token, "}_P") == 0) c = LI_TOP_REF_PRECEDE_MARKER;
  push(records, n, c);
  // Fields left out shorten the record. A ref to DRUG over token 3 in argument 1 gives 37, the id
  // of DRUG, 1, 3, 3; without an argument index it gives 37, the id, 3, 3.
  if (s.id != QB_ABSENT) push(records, n, (int32_t)s.id);
  if (arg_index >= 0) push(records, n, arg_index);
  push(records, n, (int32_t)s.first);
  push(records, n, last);
}

// The tokens of a coreference text (spans framed, markers collected); false
// for a close with no open span. The token ids go to ids when given.
bool coref_tokens(translation& w, int32_t arg_index, int_array* records, uint32_t* n, int_array* c_record,
                  uint32_t* c_n, bool* has_c, int_array* ids, uint32_t* id_count) {
  span spans[64];
  uint32_t depth = 0;
  uint32_t count = w.e->tokens->count;
  for (uint32_t i = 0; i < count; i++) {
    const char* token = token_at(w, i);
    size_t len = strlen(token);
    if (is_open_tag(token, len)) {
      span s = open_span(w, token, len);
      if (s.code == LI_TOP_C_MARKER) *has_c = true;
      // Depth goes on counting beyond 64, so closes still pair up, but those deeper spans are not
      // stored and yield no marker.
      if (depth < 64) spans[depth] = s;
      depth++;
      continue;
    }
    if (token[0] == '}') {
      // The ids written so far stay in the tree, so the caller must discard the program when this
      // returns false.
      if (depth == 0) return false;
      depth--;
      if (depth < 64) close_span(w, spans[depth], token, arg_index, records, n, c_record, c_n);
      continue;
    }
    uint32_t id = convert_token(w, token);
    code(w, (int32_t)id);
    if (ids) push(ids, id_count, (int32_t)id);
  }
  return true;
}

// Appends one string argument's token list (count, ids) and counts it.
void add_string_tokens(li_builder_engine* e, li_rule_parse_context* ctx, const int_array* ids, uint32_t n) {
  // The length comes first so that a reader can split the joined lists: two strings of 2 and 1
  // tokens give 2, x, y, 1, z.
  push(e->string_tokens, &e->string_token_count, (int32_t)n);
  for (uint32_t i = 0; i < n; i++) push(e->string_tokens, &e->string_token_count, get_int_array(ids, i));
  ctx->nb_string_args++;
  // Moves only after a string is finished, so while one is being read this is its own index,
  // counted from 0.
  ctx->string_arg_index++;
}

}  // namespace

// ---- sequence forms

int32_t build_from_pred_sequence_li_builder(li_builder* b, const char* name, const char* text, uint32_t nargs,
                                            const d_strings* args, uint32_t unique, uint32_t priority,
                                            uint32_t rule_id, li_builder_engine* e) {
  (void)nargs;
  (void)args;
  // Missing input counts as done and returns 1 with nothing stored; operator_rule answers 0 in the
  // same case.
  if (!b || !e || !name || !text) return 1;
  translation w;
  begin(w, b, e, work_tree(e), name);
  clear_work(e);
  uint32_t field;
  text = field_prefix(b, text, &field, e->text);
  code(w, LI_TOP_START_MATCH);
  field_code(w, field);
  // For concept P, "_a{ x } y" without a field normally gives 2, 4, x, 5, a, y, 3, 10, P, 7 and
  // the trailer. At debug level 2 it gives 2, 4, x, y, 5, P, 3, 10, P, 7, and the trailer carries
  // the record 3, a, 0, 0.
  if (w.deep) code(w, LI_TOP_START_PUSH);
  uint32_t count = tokenize(w, text);
  for (uint32_t i = 0; i < count; i++) {
    const char* token = token_at(w, i);
    size_t len = strlen(token);
    char letter = 0;
    int close = close_kind(token, &letter);
    if (close == 2) close = 0;  // "}>" is an ordinary token here
    if (is_open_tag(token, len)) {
      if (!w.deep) code(w, LI_TOP_START_PUSH);
      open_argument(w, token + 1, len - 2);
    } else if (close) {
      uint32_t arg = pop_argument(e);
      // A close with nothing open is left out of the program and translation goes on; it is
      // reported only at debug level 2.
      if (arg == QB_ABSENT) {
        if (w.deep) REPORT_ERROR(ERR_ERROR, "Syntactically incorrect argument close");
        continue;
      }
      uint32_t name_id = get_symbol_id_li_builder(b, get_d_strings(nullptr, e->arg_names, arg));
      if (w.deep) {
        add_record(w, name_id, (uint32_t)get_int_array(e->arg_starts, arg), false);
      } else {
        code(w, LI_TOP_END_PUSH);
        code(w, (int32_t)name_id);
      }
      if (close == 3) add_tag_pair(w, letter, name_id);
    } else {
      code(w, (int32_t)convert_token(w, token));
    }
  }
  if (w.deep) {
    code(w, LI_TOP_END_PUSH);
    code(w, (int32_t)w.concept_id);
  }
  code(w, LI_TOP_END_MATCH);
  // Only predicate programs push their name on the stack between the match and the program
  // pointer.
  code(w, LI_TOP_PUSH_STACK);
  code(w, (int32_t)w.concept_id);
  code(w, LI_TOP_SET_PROG_POINTER);
  code(w, unique ? LIT_PROGT_PREDICATE_SEQUENCE_UNIQ : LIT_PROGT_PREDICATE_SEQUENCE);
  code(w, (int32_t)weight(b, name, priority));
  write_list(w, e->tag_pairs, e->tag_pair_count);
  if (b->tracing) {
    // Tracing at level 1 adds the rule id alone; level 2 adds the argument block as well.
    code(w, LI_TOP_RULE_PARAMS);
    rule_id_codes(w, rule_id);
    if (w.deep) {
      code(w, LI_TOP_RULE_START_PARAMS);
      // The number of string arguments, here the one sequence. operator_rule writes nb_string_args
      // in this place, followed by the same layout for each string.
      code(w, 1);
      code(w, (int32_t)e->closed_count);
      write_records(w);
      code(w, LI_TOP_RULE_END_PARAMS);
    }
  }
  code(w, END_MARK);
  store(w, LI_TRIGGER_NORMAL);
  clear_li_rule_tree(w.t);
  return 1;
}

int32_t build_from_concept_sequence_li_builder(li_builder* b, const char* name, const char* text,
                                               uint32_t has_c_tag, uint32_t priority, uint32_t rule_id,
                                               li_builder_engine* e) {
  if (!b || !e || !name || !text) return 1;
  translation w;
  begin(w, b, e, work_tree(e), name);
  clear_work(e);
  uint32_t exported = get_concept_export_li_builder(b, name);
  uint32_t field;
  text = field_prefix(b, text, &field, e->text);
  code(w, LI_TOP_START_MATCH);
  field_code(w, field);
  // The opening frame depends on has_c_tag and the closing one on c_seen, so the caller's flag has
  // to agree with the tokens or the frames do not pair.
  if (!has_c_tag || w.deep) code(w, LI_TOP_START_PUSH);
  uint32_t count = tokenize(w, text);
  bool c_open = false, c_seen = false, c_exported = false;
  uint32_t c_first = 0, c_last = 0;
  for (uint32_t i = 0; i < count; i++) {
    const char* token = token_at(w, i);
    // Only the c tag is special here; other tags go through convert_token like ordinary tokens.
    if (strcmp(token, "_c{") == 0) {
      c_open = c_seen = true;
      // The counter has not moved yet, so this is the index of the first token inside the span.
      c_first = w.counter;
      if (!w.deep) code(w, LI_TOP_START_PUSH);
      continue;
    }
    if (c_open && (strcmp(token, "}") == 0 || strcmp(token, "}>") == 0)) {
      c_open = false;
      c_last = w.counter - 1;
      // Either the "}>" form or the concept's own export setting marks the span as exported.
      c_exported = token[1] == '>' || exported;
      if (!w.deep) {
        code(w, LI_TOP_END_PUSH);
        code(w, (int32_t)w.concept_id);
        if (c_exported) code(w, LI_TOP_EXPORT);
      }
      continue;
    }
    code(w, (int32_t)convert_token(w, token));
  }
  if (!c_seen || w.deep) {
    code(w, LI_TOP_END_PUSH);
    code(w, (int32_t)w.concept_id);
    if (w.deep && c_exported) code(w, LI_TOP_EXPORT);
  }
  code(w, LI_TOP_END_MATCH);
  code(w, LI_TOP_SET_PROG_POINTER);
  code(w, LIT_PROGT_CONCEPT_SEQUENCE);
  code(w, (int32_t)weight(b, name, priority));
  if (b->tracing) {
    code(w, LI_TOP_RULE_PARAMS);
    rule_id_codes(w, rule_id);
    if (w.deep) {
      // With no c span the whole sequence stands for the concept: three tokens give 0 and 2.
      if (!c_seen) c_first = 0, c_last = w.counter - 1;
      code(w, LI_TOP_RULE_START_PARAMS);
      code(w, LI_TOP_C_MARKER);
      code(w, (int32_t)c_first);
      code(w, (int32_t)c_last);
      if (c_exported || exported) code(w, LI_TOP_EXPORT);
      code(w, LI_TOP_RULE_END_PARAMS);
    }
  }
  code(w, END_MARK);
  store(w, LI_TRIGGER_NORMAL);
  clear_li_rule_tree(w.t);
  return 1;
}

int32_t build_from_coref_sequence_li_builder(li_builder* b, const char* name, const char* text, uint32_t priority,
                                             uint32_t rule_id, li_builder_engine* e) {
  if (!b || !e || !name || !text) return 1;
  translation w;
  begin(w, b, e, work_tree(e), name);
  clear_work(e);
  uint32_t field;
  text = field_prefix(b, text, &field, e->text);
  code(w, LI_TOP_START_MATCH);
  field_code(w, field);
  code(w, LI_TOP_START_PUSH);
  tokenize(w, text);
  // Kept apart from the ref markers because the c record must come first in the trailer, wherever
  // the span stands in the text.
  int_array* c_record = new_int_array(8);
  uint32_t c_n = 0;
  bool has_c = false;
  // The index -1 leaves the argument field out of the markers, as there is only one sequence.
  bool ok = c_record && coref_tokens(w, -1, e->markers, &e->marker_count, c_record, &c_n, &has_c, nullptr, nullptr);
  // After an unmatched close nothing is stored and the result is 0, while the spare tree is
  // cleared either way.
  if (ok) {
    code(w, LI_TOP_END_PUSH);
    code(w, (int32_t)w.concept_id);
    code(w, LI_TOP_END_MATCH);
    code(w, LI_TOP_SET_PROG_POINTER);
    code(w, LIT_PROGT_COREF_SEQUENCE);
    code(w, (int32_t)weight(b, name, priority));
    if (c_n) {
      write_list(w, c_record, c_n);
    } else {
      // Without a c span the whole sequence stands for the concept.
      code(w, LI_TOP_C_MARKER);
      code(w, 0);
      code(w, (int32_t)w.counter - 1);
    }
    write_list(w, e->markers, e->marker_count);
    if (b->tracing) {
      code(w, LI_TOP_RULE_PARAMS);
      rule_id_codes(w, rule_id);
      if (w.deep) {
        code(w, LI_TOP_RULE_START_PARAMS);
        code(w, LI_TOP_RULE_END_PARAMS);
      }
    }
    code(w, END_MARK);
    store(w, LI_TRIGGER_NORMAL);
  }
  free_array(c_record);
  clear_li_rule_tree(w.t);
  return ok ? 1 : 0;
}

int32_t build_from_no_break_li_builder(li_builder* b, const char* name, const char* text, li_builder_engine* e) {
  if (!b || !e || !name || !text) return 1;
  translation w;
  begin(w, b, e, work_tree(e), name);
  clear_work(e);
  uint32_t field;
  text = field_prefix(b, text, &field, e->text);
  code(w, LI_TOP_START_MATCH);
  field_code(w, field);
  uint32_t count = tokenize(w, text);
  bool c_open = false;
  for (uint32_t i = 0; i < count; i++) {
    const char* token = token_at(w, i);
    if (strcmp(token, "_c{") == 0) {
      c_open = true;
      // Only the c span gets a push frame, and it is closed under the name NO_BREAK instead of the
      // concept's.
      code(w, LI_TOP_START_PUSH);
    } else if (c_open && (strcmp(token, "}") == 0 || strcmp(token, "}>") == 0)) {
      c_open = false;
      code(w, LI_TOP_END_PUSH);
      code(w, (int32_t)get_symbol_id_li_builder(b, "NO_BREAK"));
    } else {
      code(w, (int32_t)convert_token(w, token));
    }
  }
  code(w, LI_TOP_END_MATCH);
  code(w, LI_TOP_SET_PROG_POINTER);
  code(w, LIT_PROGT_NO_BREAK);
  // The weight is fixed: this form takes no priority and ignores the one set for the name. Tracing
  // adds nothing to its trailer.
  code(w, (int32_t)DEFAULT_WEIGHT);
  code(w, END_MARK);
  store(w, LI_TRIGGER_NORMAL);
  clear_li_rule_tree(w.t);
  return 1;
}

int32_t build_from_internal_concept_li_builder(li_builder* b, const char* name, const char* text,
                                               uint32_t has_c_tag, li_builder_engine* e) {
  if (!b || !e || !name || !text) return 1;
  translation w;
  begin(w, b, e, work_tree(e), name);
  clear_work(e);
  uint32_t field;
  text = field_prefix(b, text, &field, e->text);
  code(w, LI_TOP_START_MATCH);
  field_code(w, field);
  if (!has_c_tag) code(w, LI_TOP_START_PUSH);
  uint32_t count = tokenize(w, text);
  // Tags are given no treatment of their own here; each token becomes one id.
  for (uint32_t i = 0; i < count; i++) code(w, (int32_t)convert_token(w, token_at(w, i)));
  code(w, LI_TOP_END_PUSH);
  code(w, (int32_t)w.concept_id);
  code(w, LI_TOP_END_MATCH);
  code(w, LI_TOP_SET_PROG_POINTER);
  code(w, LIT_PROGT_INTERNAL_CONCEPT);
  code(w, (int32_t)DEFAULT_WEIGHT);
  code(w, END_MARK);
  store(w, LI_TRIGGER_NORMAL);
  clear_li_rule_tree(w.t);
  return 1;
}

// ---- string arguments of operator rules

namespace {

void begin_string(translation& w, li_rule_tree* tree, li_builder* b, li_builder_engine* e,
                  li_rule_parse_context* ctx) {
  const char* name = ctx && ctx->concept_name && ctx->concept_name->buf ? ctx->concept_name->buf : "";
  begin(w, b, e, tree, name);
  // Dependencies are recorded only in parse mode, which operator_rule switches on before it
  // parses.
  w.record_deps = ctx && ctx->parse_mode != 0;
  w.skip_self = ctx && ctx->rule_kind == LI_RULE_REMOVE_ITEM;
}

uint32_t string_field(li_builder* b, const char* field) {
  uint32_t id = field ? find_hash_string(field, b->field_map) : QB_ABSENT;
  // An unknown field name falls back to the default field, as it does in field_prefix.
  return id != QB_ABSENT ? id : b->default_field;
}

}  // namespace

uint32_t add_string_li_trigger(li_rule_tree* tree, const char* text, const char* field, li_builder* b,
                               li_builder_engine* e, li_rule_parse_context* ctx) {
  if (!tree || !b || !e || !ctx) return 0;
  translation w;
  begin_string(w, tree, b, e, ctx);
  // Trees from the pool are handed out uncleared, so old codes must go before the first append.
  clear_li_rule_tree(tree);
  code(w, LI_TOP_START_MATCH);
  field_code(w, string_field(b, field));
  // This call sets up its own translation on the same tree, so token indexes start at 0 for each
  // string and its codes land between the two match codes.
  update_string_to_li_trigger(tree, text ? text : "", b, e, ctx);
  code(w, LI_TOP_END_MATCH);
  return 1;
}

int32_t update_string_to_li_trigger(li_rule_tree* tree, const char* text, li_builder* b, li_builder_engine* e,
                                    li_rule_parse_context* ctx) {
  if (!tree || !b || !e || !ctx) return 1;
  translation w;
  begin_string(w, tree, b, e, ctx);
  // The first argument of an UNLESS rule is the excluded text: no argument frame.
  bool exception = ctx->rule_kind == LI_RULE_UNLESS && ctx->nb_string_args == 0;
  w.deep = b->tracing == 2 && !exception;
  uint32_t exported = get_concept_export_li_builder(b, w.concept_name);
  if (w.deep) code(w, LI_TOP_START_PUSH);
  // Argument frames of this string only.
  e->arg_depth = e->arg_count = e->closed_count = e->record_count = 0;
  clear_d_strings(e->arg_names);
  // Collects the bare token ids beside the program, since the UNLESS block needs them without
  // frame codes.
  int_array* ids = new_int_array(16);
  uint32_t id_count = 0;
  uint32_t count = tokenize(w, text);
  for (uint32_t i = 0; i < count; i++) {
    const char* token = token_at(w, i);
    size_t len = strlen(token);
    char letter = 0;
    int close = close_kind(token, &letter);
    if (is_open_tag(token, len)) {
      if (!w.deep) code(w, LI_TOP_START_PUSH);
      // In parse mode "_c{" stands for the concept itself, so the argument takes the concept's
      // name instead of the letter c.
      if (ctx->parse_mode && len == 3 && token[1] == 'c') open_argument(w, w.concept_name, strlen(w.concept_name));
      else open_argument(w, token + 1, len - 2);
    } else if (close) {
      uint32_t arg = pop_argument(e);
      if (arg == QB_ABSENT) {
        if (w.deep) REPORT_ERROR(ERR_ERROR, "Syntactically incorrect argument close");
        continue;
      }
      uint32_t name_id = get_symbol_id_li_builder(b, get_d_strings(nullptr, e->arg_names, arg));
      // The export setting of the concept applies to each argument of the string, whichever way it
      // closes.
      bool exp = close == 2 || exported;
      if (w.deep) {
        add_record(w, name_id, (uint32_t)get_int_array(e->arg_starts, arg), exp);
      } else {
        code(w, LI_TOP_END_PUSH);
        code(w, (int32_t)name_id);
        if (exp) code(w, LI_TOP_EXPORT);
      }
      if (close == 3) add_tag_pair(w, letter, name_id);
    } else {
      uint32_t id = convert_token(w, token);
      code(w, (int32_t)id);
      if (ids) push(ids, &id_count, (int32_t)id);
    }
  }
  if (w.deep) {
    code(w, LI_TOP_END_PUSH);
    code(w, (int32_t)w.concept_id);
    // Each string adds its number of arguments and then their records. One exported argument a
    // over tokens 0 to 1 gives 1, 4, a, 0, 1, 20. The list grows from string to string and is
    // written by operator_rule.
    push(e->params, &e->param_count, (int32_t)e->closed_count);
    uint32_t at = 0;
    for (uint32_t i = 0; i < e->closed_count; i++) {
      int32_t n = get_int_array(e->arg_record_counts, i);
      push(e->params, &e->param_count, n);
      for (int32_t k = 0; k < n; k++) push(e->params, &e->param_count, get_int_array(e->arg_records, at++));
    }
  }
  // An empty string is counted too, with a list of length 0, so argument numbers stay in step with
  // the rule's text.
  if (ids) add_string_tokens(e, ctx, ids, id_count);
  free_array(ids);
  return 1;
}

uint32_t add_coref_string_li_trigger(li_rule_tree* tree, const char* text, const char* field, li_builder* b,
                                     li_builder_engine* e, li_rule_parse_context* ctx) {
  if (!tree || !b || !e || !ctx) return 0;
  if (!text) text = "";
  translation w;
  begin_string(w, tree, b, e, ctx);
  tokenize(w, text);
  // Text without tags takes the ordinary string path, which splits it into tokens again; only text
  // with spans needs the marker handling below.
  bool spans = false;
  for (uint32_t i = 0; i < e->tokens->count && !spans; i++) {
    const char* token = token_at(w, i);
    spans = is_open_tag(token, strlen(token));
  }
  if (!spans) return add_string_li_trigger(tree, text, field, b, e, ctx);
  clear_li_rule_tree(tree);
  code(w, LI_TOP_START_MATCH);
  field_code(w, string_field(b, field));
  code(w, LI_TOP_START_PUSH);
  // Markers are gathered locally and join the engine's list only on success, so a failed argument
  // leaves none behind.
  int_array* records = new_int_array(16);
  int_array* c_record = new_int_array(8);
  int_array* ids = new_int_array(16);
  uint32_t n = 0, c_n = 0, id_count = 0;
  bool has_c = false;
  bool ok = records && c_record && ids &&
            coref_tokens(w, ctx->string_arg_index, records, &n, c_record, &c_n, &has_c, ids, &id_count);
  if (ok) {
    code(w, LI_TOP_END_PUSH);
    code(w, (int32_t)w.concept_id);
    code(w, LI_TOP_END_MATCH);
    // Within one argument the c marker comes before its ref markers; later arguments append after
    // them.
    for (uint32_t i = 0; i < c_n; i++) push(e->markers, &e->marker_count, get_int_array(c_record, i));
    for (uint32_t i = 0; i < n; i++) push(e->markers, &e->marker_count, get_int_array(records, i));
    add_string_tokens(e, ctx, ids, id_count);
  }
  // The rule is dropped rather than stored with a half-framed argument.
  if (!ok) e->string_failed = 1;
  free_array(records);
  free_array(c_record);
  free_array(ids);
  return ok ? 1 : 0;
}

// ---- operator forms

namespace {

enum class operator_form { predicate, coref, concept_rule };

// Stops at the program pointer, because numbers in the trailer could look like a reference. The
// bound j + 1 keeps the pair inside the codes and also covers an empty program.
bool find_reference(const li_rule_tree* program, int32_t subnetwork, uint32_t* at) {
  for (uint32_t j = 0; j + 1 < program->nb_codes; j++) {
    int32_t c = get_code_li_rule_tree(program, j);
    if (c == LI_TOP_SET_PROG_POINTER) return false;
    if (c == LI_TOP_START_RTN && get_code_li_rule_tree(program, j + 1) == subnetwork) {
      *at = j;
      return true;
    }
  }
  return false;
}

int32_t operator_rule(li_builder* b, const char* name, const char* text, operator_form form, uint32_t kind,
                      uint32_t unique, uint32_t priority, uint32_t rule_id, li_builder_engine* e) {
  if (!b || !e || !name || !text) return 0;
  li_rule_parse_context* ctx = e->parse;
  if (!ctx) return 0;
  reset_li_rule_parse_context(ctx);
  // Builder and engine must be in place before the parse, because the string arguments are
  // translated with them while it runs.
  ctx->builder = b;
  ctx->engine = e;
  set_d_string(ctx->concept_name, name);
  ctx->parse_mode = 1;
  ctx->rule_kind = (int32_t)kind;
  ctx->coref = form == operator_form::coref ? 1 : 0;
  ctx->or_unless = 0;
  ctx->nb_string_args = 0;
  ctx->string_arg_index = 0;
  // Must come before the parse, which fills the tag pairs, markers, parameters and token lists
  // that the trailer below is built from.
  clear_work(e);
  e->string_failed = 0;
  // The parse can succeed although an argument could not be framed; string_failed catches that
  // case before anything is stored.
  if (!parse_li_rule_parse_context(ctx, text) || !ctx->result || e->string_failed) return 0;
  translation w;
  // The trailer is appended to the parse result itself, after its child markers, so flattening
  // puts it behind the spliced arguments.
  begin(w, b, e, ctx->result, name);
  uint32_t wgt = weight(b, name, priority);
  if (form == operator_form::predicate) {
    code(w, LI_TOP_PUSH_STACK);
    code(w, (int32_t)w.concept_id);
    code(w, LI_TOP_SET_PROG_POINTER);
    code(w, unique ? LIT_PROGT_PREDICATE_SEQUENCE_UNIQ : LIT_PROGT_PREDICATE_SEQUENCE);
    code(w, (int32_t)wgt);
    write_list(w, e->tag_pairs, e->tag_pair_count);
  } else {
    code(w, LI_TOP_SET_PROG_POINTER);
    if (form == operator_form::coref) code(w, kind == LI_RULE_REMOVE_ITEM ? LIT_PROGT_REMOVE_ITEM : LIT_PROGT_COREF_RULE);
    else code(w, kind == LI_RULE_REMOVE_ITEM ? LIT_PROGT_REMOVE_ITEM : LIT_PROGT_CONCEPT_SEQUENCE);
    code(w, (int32_t)wgt);
    if (form == operator_form::coref) write_list(w, e->markers, e->marker_count);
  }
  if (form == operator_form::concept_rule) {
    // Concept rules write the rule id directly, without the LI_TOP_RULE_PARAMS code used by the
    // other two forms.
    if (b->tracing) rule_id_codes(w, rule_id);
  } else {
    if (b->tracing) {
      code(w, LI_TOP_RULE_PARAMS);
      rule_id_codes(w, rule_id);
      if (b->tracing == 2) {
        code(w, LI_TOP_RULE_START_PARAMS);
        if (form == operator_form::predicate) {
          code(w, ctx->nb_string_args);
          write_list(w, e->params, e->param_count);
        }
        code(w, LI_TOP_RULE_END_PARAMS);
      }
    }
    // The bare token ids of the string arguments, each list led by its length, are added whether
    // or not tracing is on.
    if (ctx->or_unless) {
      code(w, LI_TOP_START_OR_UNLESS_TYPE);
      code(w, ctx->nb_string_args);
      write_list(w, e->string_tokens, e->string_token_count);
      code(w, LI_TOP_END_OR_UNLESS_TYPE);
    }
  }
  // Sub-networks used by earlier rules. With 100 in use, lists 1 and 2 of this rule become 101 and
  // 102. It must be read before the count is raised at the end.
  uint32_t offset = b->subnetwork_count;
  flatten_li_rule_tree(e->main_program, ctx->result, ctx, offset, QB_ABSENT);
  add_trigger_sequence_li_builder(b, e->main_program, w.concept_index, kind);
  // Programs made for the previous rule must go first, or a search for a reference could pick one
  // of them.
  free_children_li_builder_engine(e->alternatives);
  // Going down lets programs already made for higher lists serve as hosts: an alternative of list
  // 3 that refers to list 2 is there to be found when list 2 is attached.
  for (int32_t g = ctx->nb_or_lists; g >= 1; g--) {
    li_rule_tree* list = get_or_list_li_rule_parse_context(ctx, (uint32_t)g - 1);
    if (!list) continue;
    // One less than the final number, because flatten_li_rule_tree adds 1. For g = 2 and offset
    // 100 it is 101, framed as 102, which matches the shifted reference 17, 102.
    uint32_t alternative = (uint32_t)g + offset - 1;
    // A list without children is itself the single alternative. Otherwise each child is flattened
    // alone, and its result is attached at once because or_list is cleared by the next flattening.
    if (list->nb_children == 0) {
      flatten_li_rule_tree(e->or_list, list, ctx, offset, alternative);
      add_or_alternatives_li_builder(e->main_program, e->or_list, name, b, ctx);
    } else {
      for (uint32_t k = 0; k < list->nb_children; k++) {
        flatten_li_rule_tree(e->or_list, get_child_li_rule_tree(list, k), ctx, offset, alternative);
        add_or_alternatives_li_builder(e->main_program, e->or_list, name, b, ctx);
      }
    }
  }
  b->subnetwork_count += (uint32_t)ctx->nb_or_lists;
  return 1;
}

}  // namespace

int32_t build_from_pred_operator_li_builder(li_builder* b, const char* name, const char* text, uint32_t nargs,
                                            const d_strings* args, uint32_t unique, uint32_t priority,
                                            uint32_t rule_id, li_builder_engine* e) {
  (void)nargs;
  (void)args;
  // The kind is chosen by a plain substring search before the parse, since the string arguments
  // already depend on it. A null text counts as plain and is then refused by operator_rule.
  uint32_t kind = text && strstr(text, "UNLESS") ? LI_RULE_UNLESS : LI_RULE_PLAIN;
  return operator_rule(b, name, text, operator_form::predicate, kind, unique, priority, rule_id, e);
}

int32_t build_from_coref_operator_li_builder(li_builder* b, const char* name, const char* text, uint32_t priority,
                                             uint32_t kind, uint32_t rule_id, li_builder_engine* e) {
  return operator_rule(b, name, text, operator_form::coref, kind, 0, priority, rule_id, e);
}

int32_t build_from_concept_operator_li_builder(li_builder* b, const char* name, const char* text,
                                               uint32_t priority, uint32_t kind, uint32_t rule_id,
                                               li_builder_engine* e) {
  return operator_rule(b, name, text, operator_form::concept_rule, kind, 0, priority, rule_id, e);
}

int32_t add_or_alternatives_li_builder(li_rule_tree* main, li_rule_tree* alternatives, const char* name,
                                       li_builder* b, li_rule_parse_context* ctx) {
  if (!main || !alternatives || !b || !ctx || !ctx->engine) return 1;
  li_builder_engine* e = ctx->engine;
  uint32_t concept_index = concept_of(b, name ? name : "");
  for (uint32_t i = 0; i < alternatives->nb_children; i++) {
    li_rule_tree* alternative = get_child_li_rule_tree(alternatives, i);
    // Code 0 is the head and code 1 the sub-network number, so a shorter tree cannot be matched to
    // a reference.
    if (!alternative || alternative->nb_codes < 2) continue;
    int32_t subnetwork = get_code_li_rule_tree(alternative, 1);
    const li_rule_tree* source = main;
    uint32_t at = 0;
    // The main program is searched first, then the programs made so far for this rule, which
    // covers an OR list nested in another list's alternative. The first match is used.
    if (!find_reference(main, subnetwork, &at)) {
      source = nullptr;
      for (uint32_t k = 0; k < e->alternatives->nb_children && !source; k++) {
        li_rule_tree* made = get_child_li_rule_tree(e->alternatives, k);
        if (made && find_reference(made, subnetwork, &at)) source = made;
      }
    }
    // An alternative no program refers to has nowhere to attach.
    if (!source) continue;
    li_rule_tree* program = new_li_rule_tree();
    if (!program) return 1;
    // Copies what precedes the reference and then the framed alternative; the rest of the host is
    // not repeated. A host 11, 17, 102, 12 with the alternative 18, 102, x, 19, 102 gives 11, 18,
    // 102, x, 19, 102.
    for (uint32_t j = 0; j < at; j++) add_code_li_rule_tree(program, get_code_li_rule_tree(source, j));
    for (uint32_t j = 0; j < alternative->nb_codes; j++)
      add_code_li_rule_tree(program, get_code_li_rule_tree(alternative, j));
    add_trigger_sequence_li_builder(b, program, concept_index, (uint32_t)ctx->rule_kind);
    // The program is kept so that later alternatives can attach to it, and
    // free_children_li_builder_engine releases it when the next operator rule is translated.
    add_child_li_rule_tree(e->alternatives, program);
  }
  return 1;
}

// These children were created singly and not taken from a pool, so they have to be released here.
// Each is freed with its own owner key, and clearing the parent then puts the dead pointers out of
// reach.
void free_children_li_builder_engine(li_rule_tree* programs) {
  if (!programs) return;
  for (uint32_t i = 0; i < programs->nb_children; i++) {
    li_rule_tree* child = get_child_li_rule_tree(programs, i);
    if (child) free_li_rule_tree(child, child->owner);
  }
  clear_li_rule_tree(programs);
}

// ---- line check

int32_t check_line_li_rule_checker(const char* text, li_rule_checker* checker) {
  // An empty line is valid, even without a checker.
  if (!text || !*text) return 1;
  if (!checker) return 0;
  // Lines that begin with REGEX are checked by the regular-expression parser, which gets the text
  // with that word still in front.
  if (strncmp(text, "REGEX", 5) != 0) {
    if (!checker->parser || !parse_str_qy(checker, text, checker->parser, checker->run)) {
      add_error_li_rule_checker(checker, LI_RULE_CHECK_SYNTAX);
      return 0;
    }
    // A line can parse and still be wrong, since errors may be noted in the checker on the way; a
    // count above 0 rejects it.
    return checker->nb_errors == 0 ? 1 : 0;
  }
  qy_context* context = new_qy_context();
  // When no context can be made the line counts as a syntax error, so the caller does not take an
  // unchecked line for a valid one.
  uint32_t ok = context ? check_syntax_qreg(text, context) : 0;
  if (context) free_qy_context(context, 0);
  if (!ok) add_error_li_rule_checker(checker, LI_RULE_CHECK_SYNTAX);
  return ok ? 1 : 0;
}

const char* get_error_message_li_rule_checker(int32_t code) {
  // Codes outside 1 to 6 give the general message, so the result is not null. The texts are
  // constants and must not be freed.
  switch (code) {
    case 1: return "expect ','";
    case 2: return "unknown operator";
    case 3: return "at least one operator must be specified";
    case 4: return "the operator ALIGNED can not be nested with other operators";
    case 5: return "underscore is not allowed to be part of concept name in CONCEPT_RULE, PREDICATE_RULE and SEQUENCE";
    case 6: return "invalid characters";
    default: return "syntax error";
  }
}
