// The dependency table: concept names and rule texts collected from a rule
// file with the build's own header parsers, then every rule text tokenized
// once and each token that names a concept recorded as a use.
#include "rules/rule_build/li_dependencies.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "containers/hash/hash_lset.h"
#include "containers/hash/hash_string.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_build_config.h"
#include "rules/rule_build/li_builder.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Must equal what the hash lookups return for a missing key, since their results are compared with
// it directly.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t NAME_HINT = 1000;
constexpr uint32_t ROW_HINT = 100;
constexpr const char* NO_TOKENIZER = "valid ruxo tokenizer is needed to compute dependencies";

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Selects the header parser for a line; "none" makes read_rule_line skip it.
enum class rule_key : uint32_t { classifier, predicate, concept_line, none };

// A text that ends in a colon matches that exact keyword, while one without, such as CONCEPT_RULE,
// also matches longer keywords that begin with it.
struct rule_keyword {
  const char* text;
  rule_key k;
};

// Compared at the start of the line in this order; the first match decides.
constexpr rule_keyword RULE_KEYS[] = {
    {"CLASSIFIER:", rule_key::classifier},
    {"REGEX:", rule_key::classifier},
    {"SEQUENCE:", rule_key::predicate},
    {"PREDICATE_RULE:", rule_key::predicate},
    {"SEQUENCE_UNIQ:", rule_key::predicate},
    {"PREDICATE_RULE_UNIQ:", rule_key::predicate},
    {"CONCEPT:", rule_key::concept_line},
    {"C_CONCEPT", rule_key::concept_line},
    {"CONCEPT_RULE", rule_key::concept_line},
};

// Sets rest only on a match, to the character after the matched text, so callers must not use it
// after "none".
rule_key find_rule_key(const char* line, const char** rest) {
  for (const rule_keyword& k : RULE_KEYS) {
    if (starts_with(line, k.text)) {
      *rest = line + strlen(k.text);
      return k.k;
    }
  }
  return rule_key::none;
}

// A rule text without its "PRIORITY=n:" lead; all of it goes when no ':' follows.
const char* skip_priority(const char* text) {
  // "PRIORITY=3:(AND,a,b)" becomes "(AND,a,b)". The result points into the given text and lives no
  // longer than it.
  if (!starts_with(text, "PRIORITY=")) return text;
  const char* colon = strchr(text, ':');
  return colon ? colon + 1 : text + strlen(text);
}

// Work data of one build: the rule texts with their concepts, line scratch.
struct work {
  d_string* line;
  d_string* name;
  d_string* scratch;
  d_string* body;
  d_strings* args;
  d_strings* texts;      // rule texts in file order
  int_array* owners;     // concept number of each rule text
  // Counts the rows complete in both texts and owners; record_uses reads no further.
  uint32_t nb_texts;
  hash_lpair* pairs;     // (user, used) pairs recorded
};

// May stop with some members still null; the caller then hands the same struct to give_back_work.
bool take_work(work& w) {
  w.line = new_d_string(1024);
  w.name = new_d_string(64);
  w.scratch = new_d_string(256);
  w.body = new_d_string(256);
  w.args = new_d_strings(10);
  w.texts = new_d_strings(ROW_HINT);
  w.owners = new_int_array(ROW_HINT);
  w.pairs = new_hash_lpair(ROW_HINT);
  return w.line && w.name && w.scratch && w.body && w.args && w.texts && w.owners && w.pairs;
}

void give_back_work(work& w) {
  free_d_string(w.line);
  free_d_string(w.name);
  free_d_string(w.scratch);
  free_d_string(w.body);
  if (w.args) free_d_strings(w.args, 0);
  if (w.texts) free_d_strings(w.texts, 0);
  free_array(w.owners);
  free_hash_lpair(w.pairs);
}

// The concept's number, adding the name with the next number when new;
// ABSENT for an empty name or no memory.
uint32_t add_concept(li_dependencies* t, const char* name) {
  // Concept numbers run from 0 without gaps and serve as row numbers in the offset, dependency and
  // dependent tables.
  if (!*name) return ABSENT;
  uint32_t n = find_hash_string(name, t->names);
  if (n != ABSENT) return n;
  n = t->nb_concepts;
  uint32_t before = t->names->count;
  // A result equal to the old count is taken to mean that the name was not stored.
  if (set_hash_string(t->names, name, n) == before) return ABSENT;
  uint64_t offset = t->name_buffer->len;
  // Names are packed with their terminators: after "city" at offset 0 the next name starts at 5.
  if (!set_int_array(t->name_offsets, n, (int32_t)offset) ||
      !append_bytes_d_string(t->name_buffer, name, strlen(name) + 1)) {
    // Takes the name out again, so that the hash holds no number that lacks an offset.
    remove_hash_string(t->names, name);
    return ABSENT;
  }
  t->name_bytes = (uint32_t)t->name_buffer->len;
  t->nb_concepts = n + 1;
  return n;
}

// Appends value to row's list, raising its length; false when no memory.
bool append_to_row(int_array_2d* rows, int_array* counts, uint32_t row, uint32_t value) {
  uint32_t n = (uint32_t)get_int_array(counts, row);
  // The value goes in before the length is raised, so a failed store leaves the list as it was.
  if (!set_int_array_2d(rows, row, n, (int32_t)value)) return false;
  return set_int_array(counts, row, (int32_t)n + 1) != nullptr;
}

void record_use(li_dependencies* t, work& w, uint32_t user, uint32_t used) {
  // A concept may name another several times, in one rule or across several; the pair set keeps
  // each use listed once.
  if (find_pair_hash_lpair(w.pairs, user, used) != ABSENT) return;
  if (add_pair_hash_lpair(w.pairs, user, used) == ABSENT) return;
  // The two tables mirror each other: "a uses b" puts b in a's dependencies and a in b's
  // dependents.
  if (append_to_row(t->dependencies, t->dependency_counts, user, used))
    append_to_row(t->dependents, t->dependent_counts, used, user);
}

void add_rule_text(work& w, uint32_t concept_number, const char* text) {
  uint32_t i = w.nb_texts;
  // On failure the count stays put, and the next rule text reuses the slot.
  if (!set_d_strings(w.texts, i, skip_priority(text))) return;
  if (!set_int_array(w.owners, i, (int32_t)concept_number)) return;
  w.nb_texts = i + 1;
}

// Registers the concept of one rule line and keeps its rule text.
void read_rule_line(li_dependencies* t, work& w, const char* line) {
  const char* rest = nullptr;
  switch (find_rule_key(line, &rest)) {
    case rule_key::classifier: {
      // A field-based definition names its concept once the field is taken out.
      const char* entry = line;
      if (parse_field_classifier_line_li_builder(w.scratch, w.body, line)) entry = w.body->buf;
      uint32_t kind;
      // Classifier entries only contribute a name: other rules can use the concept, but no text of
      // its own is kept for tokenizing.
      if (parse_entry_li_classifier(&kind, w.name, w.scratch, entry)) add_concept(t, w.name->buf);
      return;
    }
    case rule_key::predicate: {
      const char* text = rest;
      uint32_t count = 0;
      // The parser gets the text after the keyword and moves it on to the rule body, which is what
      // gets stored.
      if (!parse_sequence_header_li_builder(w.name, &count, w.args, &text)) return;
      uint32_t n = add_concept(t, w.name->buf);
      if (n != ABSENT) add_rule_text(w, n, text);
      return;
    }
    case rule_key::concept_line: {
      const char* text = line;
      const char* options = nullptr;
      if (!parse_concept_header_li_builder(w.name, &text, &options)) return;
      // A name seen before returns its old number, so several rules for one concept add up their
      // uses under it.
      uint32_t n = add_concept(t, w.name->buf);
      if (n != ABSENT) add_rule_text(w, n, text);
      return;
    }
    case rule_key::none: return;
  }
}

// The isspace test also catches a line that still holds nothing but its line end.
bool ends_header(const char* line) {
  return line[0] == 0 || line[0] == '#' || isspace((unsigned char)line[0]);
}

// Reads the header lines, the last "tokenizer:" line giving the path; true
// when there was one.
bool read_header(FILE* f, work& w, d_string* tokenizer_path) {
  bool found = false;
  // Reading stops only at a separator or the end of the file, so a rule that follows the header
  // without a blank or comment line is consumed as a header line.
  while (read_line_d_string(w.line, f)) {
    if (ends_header(w.line->buf)) break;
    if (starts_with(w.line->buf, "tokenizer:")) {
      set_d_string(tokenizer_path, w.line->buf + 10);
      found = true;
    }
  }
  return found;
}

// Records every concept each rule text names, one tokenizing state for the pass.
void record_uses(li_dependencies* t, work& w, tokenizer_o* tok) {
  if (!tok->new_state || !tok->first_token || !tok->next_token) return;
  tkzo_state* state = tok->new_state(tok);
  if (!state) return;
  for (uint32_t i = 0; i < w.nb_texts; i++) {
    uint32_t user = (uint32_t)get_int_array(w.owners, i);
    const char* text = get_d_strings(nullptr, w.texts, i);
    // The returned pointer only tells whether there is another token; its text is read from the
    // shared state, which the next call may change.
    for (tkzo_state* s = tok->first_token(tok, state, text); s; s = tok->next_token(tok, state, text)) {
      if (!state->text) continue;
      uint32_t used = find_hash_string(state->text->buf, t->names);
      if (used != ABSENT) record_use(t, w, user, used);
    }
  }
  if (tok->free_state) tok->free_state(tok, state, state->owner);
}

// Appends the names of row's list joined by ", "; returns the list's length.
uint32_t append_row_names(d_string* out, const li_dependencies* t, const int_array_2d* rows,
                          const int_array* counts, uint32_t row) {
  // The length comes from the counts array, since the row itself carries none.
  uint32_t n = (uint32_t)get_int_array(counts, row);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t c = (uint32_t)get_int_array_2d(rows, row, i);
    if (i) append_fast_d_string(out, ", ");
    append_fast_d_string(out, t->name_buffer->buf + get_int_array(t->name_offsets, c));
  }
  return n;
}

uint32_t get_row(d_string* out, const char* name, li_dependencies* t, bool dependencies) {
  if (!out) return 0;
  // Emptied before the other checks, so an unknown name leaves no text from an earlier query. The
  // result 0 stands for an unknown name as well as an empty list.
  reset_d_string(out);
  if (!t || !name) return 0;
  uint32_t c = find_hash_string(name, t->names);
  if (c == ABSENT || c >= t->nb_concepts) return 0;
  if (dependencies) return append_row_names(out, t, t->dependencies, t->dependency_counts, c);
  return append_row_names(out, t, t->dependents, t->dependent_counts, c);
}

uint32_t list_rows(d_string* out, li_dependencies* t, bool dependencies) {
  if (!t) {
    if (out) reset_d_string(out);
    return 0;
  }
  // Without an output string the call only tells how many concepts there are.
  if (!out) return t->nb_concepts;
  reset_d_string(out);
  for (uint32_t c = 0; c < t->nb_concepts; c++) {
    // One line per concept, also when its list is empty. If a uses b and c, the dependencies show
    // "a: b, c" and the dependents show "b:a", with no space after the colon.
    append_fast_d_string(out, t->name_buffer->buf + get_int_array(t->name_offsets, c));
    if (dependencies) {
      append_fast_d_string(out, ": ");
      append_row_names(out, t, t->dependencies, t->dependency_counts, c);
    } else {
      append_fast_d_string(out, ":");
      append_row_names(out, t, t->dependents, t->dependent_counts, c);
    }
    append_char_d_string(out, '\n');
  }
  return t->nb_concepts;
}

}  // namespace

li_dependencies* new_li_dependencies(void) {
  // Zeroed memory gives owner 0 and null members, so a half-built table can go through
  // free_li_dependencies with owner 0.
  li_dependencies* t = (li_dependencies*)alloc_zeroed_mem(sizeof(li_dependencies));
  if (!t) return nullptr;
  t->names = new_hash_string(NAME_HINT, 0);
  t->name_offsets = new_int_array(ROW_HINT);
  t->name_buffer = new_d_string(NAME_HINT);
  t->dependencies = new_array_2d(ROW_HINT);
  t->dependency_counts = new_int_array(ROW_HINT);
  t->dependents = new_array_2d(ROW_HINT);
  t->dependent_counts = new_int_array(ROW_HINT);
  if (!t->names || !t->name_offsets || !t->name_buffer || !t->dependencies || !t->dependency_counts ||
      !t->dependents || !t->dependent_counts) {
    free_li_dependencies(t, 0);
    return nullptr;
  }
  return t;
}

li_dependencies* build_dependencies_from_config(const char* path, li_builder_callback callback) {
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path ? path : "(null)");
    return nullptr;
  }
  li_dependencies* t = new_li_dependencies();
  // Starts out all null because give_back_work also runs when the table or path allocation failed
  // and take_work was never called.
  work w = {};
  d_string* tokenizer_path = new_d_string(256);
  if (!t || !tokenizer_path || !take_work(w)) {
    give_back_work(w);
    free_d_string(tokenizer_path);
    close_stream(f);
    free_li_dependencies(t, 0);
    return nullptr;
  }
  tokenizer_o* tok = nullptr;
  if (read_header(f, w, tokenizer_path)) {
    tok = load_from_file_tokenizer_o(tokenizer_path->buf);
    // The self-test only informs the author: a doubtful tokenizer is still used.
    if (tok) check_tokenizer_li_builder(tok, nullptr, callback, 1);
  }
  // Without a tokenizer the rule texts cannot be cut into names: the table
  // still lists every concept, with no dependencies.
  if (!tok) send_message_li_builder(nullptr, callback, NO_TOKENIZER);
  // Goes on from where read_header left the stream, after the line that ended the header.
  while (read_line_d_string(w.line, f)) {
    const char* line = w.line->buf;
    if (!*line || *line == '#') continue;
    read_rule_line(t, w, line);
  }
  if (tok) {
    // Runs only after the whole file is read, so that a rule can use a concept defined further
    // down.
    record_uses(t, w, tok);
    free_tokenizer_o(tok, tok->owner);
  }
  give_back_work(w);
  free_d_string(tokenizer_path);
  close_stream(f);
  // The caller owns the table and gives it back through free_li_dependencies with owner 0.
  return t;
}

uint32_t get_dependencies_li_dependencies(d_string* out, const char* name, li_dependencies* t) {
  return get_row(out, name, t, true);
}

uint32_t get_dependents_li_dependencies(d_string* out, const char* name, li_dependencies* t) {
  return get_row(out, name, t, false);
}

uint32_t list_dependencies_li_dependencies(d_string* out, li_dependencies* t) { return list_rows(out, t, true); }

uint32_t list_dependents_li_dependencies(d_string* out, li_dependencies* t) { return list_rows(out, t, false); }

// Empties the table but keeps its containers, so it can be filled again. Names, offsets and counts
// have to go together, since concept numbers restart at 0.
int32_t clear_li_dependencies(li_dependencies* t) {
  if (!t) return 0;
  clear_hash_string(t->names);
  clear_int_array(t->name_offsets);
  reset_d_string(t->name_buffer);
  t->name_bytes = 0;
  t->nb_concepts = 0;
  clear_int_array_2d(t->dependencies);
  clear_int_array(t->dependency_counts);
  clear_int_array_2d(t->dependents);
  clear_int_array(t->dependent_counts);
  return 0;
}

void free_li_dependencies(li_dependencies* t, uint32_t owner) {
  // A caller with a different owner value changes nothing, not even the reference count.
  if (!t || t->owner != owner) return;
  // A new table starts with count 0, so both 0 and 1 mean the last holder; from 2 upwards only the
  // count drops.
  if (t->ref_count >= 2) {
    t->ref_count--;
    return;
  }
  free_hash_string(t->names);
  free_array(t->name_offsets);
  free_d_string(t->name_buffer);
  free_int_array_2d(t->dependencies);
  free_array(t->dependency_counts);
  free_int_array_2d(t->dependents);
  free_array(t->dependent_counts);
  free_mem(t);
}
