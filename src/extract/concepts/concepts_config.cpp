// The concepts configuration reader and the levels of grammar and matcher
// concepts.
#include "extract/concepts/concepts_config.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

// Stands for a name missing from the levels table, a symbol without text, and a level that could
// not be computed. It has to be tested before 1 is added to a level, or a missing name would pass
// for a very high level.
constexpr uint32_t ABSENT = 100000000;
const char MODULE[] = "qbtcat.concepts.concepts_config";

// The format must hold exactly one %s. When the message cannot be built, nothing is reported, and
// callers carry on because their own flags or return values hold the outcome.
void report(const char* function, const char* format, const char* a) {
  d_string* m = new_printf_d_string(format, a);
  if (m) report_located_error(ERR_ERROR, MODULE, 0, function, m);
}

void report2(const char* function, const char* format, const char* a, const char* b) {
  d_string* m = new_printf_d_string(format, a, b);
  if (m) report_located_error(ERR_ERROR, MODULE, 0, function, m);
}

// The match is case-sensitive and starts at the first character, so an indented keyword is not
// recognised. The result points into the line itself; a keyword with nothing after it gives an
// empty string, not null.
const char* after(const char* line, const char* keyword) {
  size_t n = strlen(keyword);
  return strncmp(line, keyword, n) == 0 ? line + n : nullptr;
}

// "Top/City" gives "City" and "City" gives itself. A name ending in a slash gives an empty string,
// which is why callers test the first character before looking the name up again.
const char* leaf_of(const char* name) {
  const char* slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The level of one referenced concept; ABSENT (after the report) when it is
// not defined yet.
uint32_t referenced_level(const char* function, const char* path, const char* name, hash_string* levels) {
  // A name counts as defined only once its own line has been processed. The configuration must
  // therefore list a concept before the grammars and matchers that refer to it.
  uint32_t level = find_hash_string(name, levels);
  if (level == ABSENT) report2(function, "%s: undefined concept \"%s\"\n", path, name);
  return level;
}

// ---- configuration lines

struct parse_state {
  // One state serves the whole file. The two strings are reused from line to line, so whatever
  // must outlive a line is copied into the configuration. Either flag ends the reading loop and
  // makes parse_config_concepts discard everything read so far; plain syntax errors set neither.
  concepts_config* c;
  d_string* scratch;  // names and types cut out of a line
  d_string* root;
  bool stop;          // a definition could not be read: the build stops
  bool failed;        // no memory
};

// A repeated keyword replaces the earlier value. The string is created here only if the field is
// still null.
bool set_path(parse_state& s, d_string** field, const char* value) {
  if (!*field) *field = new_d_string(strlen(value) + 1);
  if (!*field) return false;
  set_d_string(*field, value);
  return true;
}

// Stores the level under the concept's leaf name; grammar and matcher levels
// raise the highest level.
void store_level(parse_state& s, const char* full_name, uint32_t level, bool raises) {
  // References use the bare leaf, so concepts in different folders with the same leaf share one
  // entry.
  const char* leaf = leaf_of(full_name);
  set_hash_string(s.c->levels, leaf, level);
  // The result of the insertion is not checked directly. Reading the value back is how a failed
  // insertion is noticed; an empty leaf is left out of this check.
  if (*leaf && find_hash_string(leaf, s.c->levels) != level) s.failed = true;
  // Only grammars, matchers and relations reach this with raises set. Classifiers, normalizers and
  // regexes sit at level 0 and could not raise the maximum anyway.
  if (raises && level > s.c->max_level) s.c->max_level = level;
}

// Grammar concept i: its level and root from the grammar at path.
void grammar_concept(parse_state& s, uint32_t i, const char* full_name, const char* path) {
  concepts_config* c = s.c;
  set_int_array(c->kinds, i, CONCEPT_KIND_GRAMMAR);
  // The string still holds text from earlier work. Without the reset, a grammar that names no root
  // would inherit that text; with it, an empty root is stored at index i.
  reset_d_string(s.root);
  uint32_t level = get_level_of_this_concept(s.root, path, c->levels);
  // The cause has already been reported by the level function, so only the stop flag is set here.
  if (level == ABSENT) {
    s.stop = true;
    return;
  }
  if (!set_d_string_array(c->roots, i, s.root->buf)) s.failed = true;
  // The level is stored after the grammar has been read, so a grammar referring to its own, not
  // yet defined name is refused as undefined.
  store_level(s, full_name, level, true);
}

// 1 when the first line of the file at path begins "__REGEX__"; 0 also when
// the file cannot be opened.
bool is_regex_list(const char* path, d_string* line) {
  FILE* f = open_stream(path, "r");
  if (!f) return false;
  bool regex = read_line_d_string(line, f) && strncmp(line->buf, "__REGEX__", 9) == 0;
  close_file_cookies(f);
  return regex;
}

// "CONCEPT=" full name ":" type ["/I"] ":" definition.
void concept_line(parse_state& s, const char* line, const char* value) {
  // For "CONCEPT=Top/City:CLASSIFIER/I:city.txt" the name is "Top/City", the type "CLASSIFIER",
  // the definition "city.txt", and case is ignored. The level is then stored under "City".
  static const char FN[] = "parse_config_concepts";
  concepts_config* c = s.c;
  // Names, kinds, definitions and roots are parallel arrays sharing this index, and relations take
  // their numbers from the same counter.
  const uint32_t i = c->nb_concepts;
  const char* colon = strchr(value, ':');
  const char* name_end = colon ? colon : value + strlen(value);
  // The slot is first created empty, then filled with just the part before the colon, because the
  // name is not terminated inside the line.
  d_string* name = set_d_string_array(c->names, i, "");
  if (!name || !set_n_d_string(name, value, (uint64_t)(name_end - value))) {
    s.failed = true;
    return;
  }
  set_int_array(c->kinds, i, CONCEPT_KIND_NONE);
  c->nb_concepts = i + 1;
  if (!colon) {
    // The line still counts; without a type it gets no kind, which the
    // build refuses later.
    report(FN, "Syntax error in concept definition: %s...\n", line);
    return;
  }
  const char* type = colon + 1;
  const char* p = type;
  while (*p && *p != ':' && *p != '/') p++;
  const char* type_end = p;
  const char* definition;
  bool insensitive = false;
  if (*p == ':') {
    // The definition is the rest of the line, so later colons belong to it. This matters for
    // definitions such as regular expressions.
    definition = p + 1;
  } else if (*p == '/') {
    if (p[1] == 'I') {
      insensitive = true;
      if (p[2] == ':') {
        definition = p + 3;
      } else {
        report(FN, "Syntax error in concept definition: %s...\n", line);
        // A malformed option is reported, but reading goes on. The choice of offset keeps the
        // pointer from passing the end of the line: with "/I" as the last characters, p + 2 is the
        // terminator and the definition is empty.
        definition = p[2] ? p + 3 : p + 2;
      }
    } else {
      report(FN, "Syntax error in concept definition: %s...\n", line);
      definition = p[1] ? p + 2 : p + 1;
    }
  } else {
    report(FN, "Syntax error in concept definition: %s...\n", line);
    definition = p;
  }
  // The type is copied out so that it can be compared as a whole string. From here on t points
  // into scratch, which must stay untouched until the comparisons are done.
  if (!set_d_string_array(c->definitions, i, definition) || !set_n_d_string(s.scratch, type, (uint64_t)(type_end - type))) {
    s.failed = true;
    return;
  }
  const char* full_name = get_d_string_array(c->names, i);
  const char* t = s.scratch->buf;
  // An unknown type keeps this kind and stores no level, so a later reference to the concept fails
  // as undefined.
  uint32_t kind = CONCEPT_KIND_NONE;
  if (strcmp(t, "NORMALIZER") == 0) {
    kind = CONCEPT_KIND_NORMALIZER;
    store_level(s, full_name, 0, false);
  } else if (strcmp(t, "CLASSIFIER") == 0) {
    // The root string is lent as the line buffer, since scratch still holds the type. The
    // definition points into the configuration line and is not affected.
    if (is_regex_list(definition, s.root))
      kind = insensitive ? CONCEPT_KIND_IREGEX : CONCEPT_KIND_REGEX;
    else
      kind = insensitive ? CONCEPT_KIND_ICLASSIFIER : CONCEPT_KIND_CLASSIFIER;
    store_level(s, full_name, 0, false);
  } else if (strcmp(t, "GRAMMAR") == 0) {
    grammar_concept(s, i, full_name, definition);
    // On failure the function leaves at once; the caller drops the whole configuration, so the
    // half-filled entry is never used.
    if (s.stop || s.failed) return;
    kind = CONCEPT_KIND_GRAMMAR;
  } else if (strcmp(t, "MATCHER") == 0) {
    // Unlike a grammar, a matcher is a compiled automaton with no root line, so only its level is
    // taken and its roots entry is not set.
    uint32_t level = get_level_of_this_fso_concept(definition, c->levels);
    if (level == ABSENT) {
      s.stop = true;
      return;
    }
    kind = CONCEPT_KIND_MATCHER;
    store_level(s, full_name, level, true);
  } else if (strcmp(t, "REGEX") == 0) {
    kind = insensitive ? CONCEPT_KIND_IREGEX : CONCEPT_KIND_REGEX;
    store_level(s, full_name, 0, false);
  }
  set_int_array(c->kinds, i, (int32_t)kind);
  // Misuse of "/I" is only reported. The concept keeps the kind chosen above, without case folding
  // in that kind.
  if (insensitive && kind != CONCEPT_KIND_ICLASSIFIER && kind != CONCEPT_KIND_IREGEX)
    report(FN, "Syntax error in relation definition: %s...\nOnly classifier concepts can be case insensitive.\n",
           line);
}

// "RELATION=" full name ":" type ":" grammar ":" argument text.
void relation_line(parse_state& s, const char* line, const char* value) {
  static const char FN[] = "parse_config_concepts";
  concepts_config* c = s.c;
  // Relations are numbered together with concepts, so a relation's grammar gets its kind, root and
  // level in the same arrays.
  const uint32_t i = c->nb_concepts;
  const char* c1 = strchr(value, ':');
  // Each search starts after the previous colon and is skipped once one is missing, so a null c2
  // implies a null c3. Colons after the third belong to the argument text.
  const char* c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
  const char* c3 = c2 ? strchr(c2 + 1, ':') : nullptr;
  const char* end = value + strlen(value);
  d_string* name = set_d_string_array(c->names, i, "");
  if (!name || !set_n_d_string(name, value, (uint64_t)((c1 ? c1 : end) - value))) {
    s.failed = true;
    return;
  }
  set_int_array(c->kinds, i, CONCEPT_KIND_NONE);
  c->nb_concepts = i + 1;
  const char* grammar = "";
  const char* arguments = "";
  if (!c1) {
    report(FN, "Syntax error in relation definition: %s...\n", line);
  } else {
    const char* type_end = c2 ? c2 : end;
    if (!c2 || !c3) report(FN, "Syntax error in concept definition: %s...\n", line);
    if (c2) {
      if (c3) {
        // The grammar path is cut out into the root string for the moment, because it ends at a
        // colon and not at the end of the line.
        if (!set_n_d_string(s.root, c2 + 1, (uint64_t)(c3 - c2 - 1))) s.failed = true;
        arguments = c3 + 1;
      } else {
        set_d_string(s.root, c2 + 1);
      }
      grammar = s.root->buf;
    }
    if (s.failed || !set_d_string_array(c->definitions, i, grammar)) {
      s.failed = true;
      return;
    }
    // The path is taken from the stored copy from now on. grammar_concept resets the root string,
    // which would otherwise wipe the path before the grammar is opened.
    grammar = get_d_string_array(c->definitions, i);
    const uint64_t n = (uint64_t)(type_end - (c1 + 1));
    if (n == 7 && strncmp(c1 + 1, "GRAMMAR", 7) == 0) {
      grammar_concept(s, i, get_d_string_array(c->names, i), grammar);
      if (s.stop || s.failed) return;
    } else {
      report(FN, "Syntax error in relation definition: %s...\n", line);
    }
  }
  // The argument text, without its spaces, is what extraction reports for
  // the relation.
  const char* leaf = leaf_of(get_d_string_array(c->names, i));
  // All argument texts lie in one buffer, each ended by a zero byte, and the table maps a
  // relation's leaf to where its text starts. If the first text is "a, b", it is stored as "a,b"
  // plus the zero byte, so the next relation starts at offset 4.
  const uint32_t offset = (uint32_t)c->relation_texts->len;
  set_hash_string(c->relation_table, leaf, offset);
  if (*leaf && find_hash_string(leaf, c->relation_table) != offset) s.failed = true;
  uint64_t before = c->relation_texts->len, kept = 0;
  for (const char* a = arguments; *a; a++) {
    if (*a == ' ') continue;
    append_bytes_d_string(c->relation_texts, a, 1);
    kept++;
  }
  // Appending one byte of an empty string adds the terminator that separates this text from the
  // next. It is added even when there are no arguments, so every relation that gets this far has a
  // text of its own.
  append_bytes_d_string(c->relation_texts, "", 1);
  // The appends are not checked one by one; a short total length shows that one of them failed.
  if (c->relation_texts->len != before + kept + 1) s.failed = true;
}

// "PRECOMPILED_CONCEPTS=": every listed path's leaf name is a level-0 concept.
void precompiled_line(parse_state& s, const char* list) {
  // "a/City, b/Name" defines City and Name at level 0. Spaces are skipped only after a comma, and
  // empty pieces, as after a trailing comma, define nothing.
  const char* p = list;
  for (;;) {
    const char* comma = strchr(p, ',');
    const uint64_t n = comma ? (uint64_t)(comma - p) : strlen(p);
    if (!set_n_d_string(s.scratch, p, n)) {
      s.failed = true;
      return;
    }
    const char* leaf = leaf_of(s.scratch->buf);
    if (*leaf) {
      set_hash_string(s.c->levels, leaf, 0);
      if (find_hash_string(leaf, s.c->levels) != 0) s.failed = true;
    }
    if (!comma) return;
    p = comma + 1;
    while (*p == ' ') p++;
  }
}

// The keywords that name one file: the path it sets and, for most, the flag
// that says the line was there. No keyword begins another, so their order
// does not matter.
struct path_keyword {
  const char* keyword;
  d_string* concepts_config::*path;
  uint32_t concepts_config::*seen;  // null: no flag
};
// SENT_TOK= and STKZO= fill the same field, so the later line wins, but only STKZO= raises a flag.
const path_keyword PATH_KEYWORDS[] = {
    {"PARAGRAPH_FPAT=", &concepts_config::paragraph_fpat, &concepts_config::has_paragraph_fpat},
    {"TAGGER=", &concepts_config::tagger, nullptr},
    {"LEXSYNTAX=", &concepts_config::lexsyntax, nullptr},
    {"CASE_SEMANTIC=", &concepts_config::case_semantic, &concepts_config::has_case_semantic},
    {"CASE_MAPPING=", &concepts_config::case_mapping, &concepts_config::has_case_mapping},
    {"CHARACTER_MAP=", &concepts_config::character_map, &concepts_config::has_character_map},
    {"UTF8_TOKENIZER=", &concepts_config::utf8_tokenizer, &concepts_config::has_utf8_tokenizer},
    {"TOKENIZER=", &concepts_config::tokenizer, &concepts_config::has_tokenizer},
    {"SENT_TOK=", &concepts_config::sentence_tokenizer, nullptr},
    {"PRECOMPILED_DATA=", &concepts_config::precompiled_data, nullptr},
    {"PRECOMPILED_CONCEPTS=", &concepts_config::precompiled_concepts, &concepts_config::has_precompiled_concepts},
    {"RESTRICTED_CONCEPTS=", &concepts_config::concept_categorizer, &concepts_config::has_concept_categorizer},
    {"MCAT_RELATIONS=", &concepts_config::relation_categorizer, &concepts_config::has_relation_categorizer},
    {"STKZO=", &concepts_config::sentence_tokenizer, &concepts_config::has_stkzo},
    {"SYNONYM_LIST=", &concepts_config::synonym_list, &concepts_config::has_synonym_list},
};

// A keyword that adds one entry to a list of texts.
bool list_line(parse_state& s, const char* line, const char* keyword, d_string_array* list, uint32_t* count) {
  const char* v = after(line, keyword);
  if (!v) return false;
  // The count is raised only after the text is stored, so it never covers an entry that failed.
  // True means that the keyword matched, even if storing failed.
  s.failed = !set_d_string_array(list, *count, v);
  if (!s.failed) (*count)++;
  return true;
}

// Lines that match no keyword are ignored without a report. Concept and relation lines depend on
// the levels left by earlier lines, so lines must be handled in file order.
void parse_line(parse_state& s, const char* line) {
  concepts_config* c = s.c;
  const char* v;
  if (line[0] == '#') return;
  for (const path_keyword& k : PATH_KEYWORDS) {
    if (!(v = after(line, k.keyword))) continue;
    if (k.seen) c->*k.seen = 1;
    // Plain assignment loses no earlier failure, because the reading loop does not call this
    // function once the flag is set.
    s.failed = !set_path(s, &(c->*k.path), v);
    // The list is kept as text and also entered into the levels table, so that later grammars can
    // refer to the precompiled names.
    if (!s.failed && k.path == &concepts_config::precompiled_concepts) precompiled_line(s, v);
    return;
  }
  if (list_line(s, line, "SEMANTIC_DICTIONARY=", c->semantic_dictionaries, &c->nb_semantic_dictionaries) ||
      list_line(s, line, "USER_SEMANTIC_DICTIONARY=", c->user_dictionaries, &c->nb_user_dictionaries) ||
      list_line(s, line, "EMPTY_CONCEPT=", c->empty_concepts, &c->nb_empty_concepts))
    return;
  // Only the first 17 characters are compared, so a longer word such as INDIVIDUAL_ANCHORS also
  // turns the setting on.
  if (strncmp(line, "INDIVIDUAL_ANCHOR", 17) == 0) {
    c->individual_anchors = 1;
  } else if (after(line, "DO_STEMMING")) {
    c->stemming = 1;
  } else if ((v = after(line, "CONCEPT="))) {
    concept_line(s, line, v);
  } else if ((v = after(line, "RELATION="))) {
    relation_line(s, line, v);
  } else if ((v = after(line, "FULL_FPAT="))) {
    c->full_fpat = parse_int_string(v);
  }
}

concepts_config* new_config() {
  // Zeroed memory lets free_config_concepts clean up after any allocation below fails, since
  // fields not yet created are null. It also starts the flags, counters and highest level at 0.
  concepts_config* c = (concepts_config*)alloc_zeroed_mem(sizeof(concepts_config));
  if (!c) return nullptr;
  d_string** paths[] = {&c->tagger, &c->lexsyntax, &c->case_semantic, &c->case_mapping, &c->character_map,
                        &c->utf8_tokenizer, &c->tokenizer, &c->sentence_tokenizer, &c->precompiled_data,
                        &c->precompiled_concepts, &c->concept_categorizer, &c->relation_categorizer,
                        &c->paragraph_fpat, &c->synonym_list};
  bool ok = true;
  for (d_string** p : paths) ok = (*p = new_d_string(16)) && ok;
  c->semantic_dictionaries = new_d_string_array(4);
  c->user_dictionaries = new_d_string_array(4);
  c->names = new_d_string_array(64);
  c->kinds = new_int_array(64);
  c->definitions = new_d_string_array(64);
  c->roots = new_d_string_array(16);
  c->empty_concepts = new_d_string_array(8);
  c->relation_table = new_hash_string(31, 0);
  c->relation_texts = new_d_string(64);
  c->levels = new_hash_string(251, 0);
  if (!ok || !c->semantic_dictionaries || !c->user_dictionaries || !c->names || !c->kinds || !c->definitions ||
      !c->roots || !c->empty_concepts || !c->relation_table || !c->relation_texts || !c->levels) {
    free_config_concepts(c);
    return nullptr;
  }
  // Both tables are shared with the concept set: the configuration holds one
  // reference, the set takes another.
  c->relation_table->refcount = 1;
  c->levels->refcount = 1;
  return c;
}

}  // namespace

// The caller owns the result and gives it back with free_config_concepts. The result is null if
// the file cannot be opened, memory runs out or a grammar or matcher has no valid level; a partly
// read configuration is not returned.
concepts_config* parse_config_concepts(const char* path) {
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    report("parse_config_concepts", "%s: cannot open configuration file\n", path ? path : "(null)");
    return nullptr;
  }
  concepts_config* c = new_config();
  d_string* line = new_d_string(256);
  parse_state s{c, new_d_string(64), new_d_string(64), false, false};
  // Allocation failures are folded into the flag, so the loop is skipped and the common cleanup
  // below runs.
  if (!c || !line || !s.scratch || !s.root) s.failed = true;
  while (!s.failed && !s.stop && read_line_d_string(line, f)) parse_line(s, line->buf);
  close_file_cookies(f);
  free_d_string(line);
  free_d_string(s.scratch);
  free_d_string(s.root);
  if (s.failed || s.stop) {
    free_config_concepts(c);
    return nullptr;
  }
  return c;
}

// Accepts null and a partly built configuration, which both new_config and the parser rely on.
void free_config_concepts(concepts_config* c) {
  if (!c) return;
  d_string* paths[] = {c->tagger, c->lexsyntax, c->case_semantic, c->case_mapping, c->character_map,
                       c->utf8_tokenizer, c->tokenizer, c->sentence_tokenizer, c->precompiled_data,
                       c->precompiled_concepts, c->concept_categorizer, c->relation_categorizer,
                       c->paragraph_fpat, c->synonym_list, c->relation_texts};
  for (d_string* p : paths) free_d_string(p);
  d_string_array* arrays[] = {c->semantic_dictionaries, c->user_dictionaries, c->names, c->definitions, c->roots,
                              c->empty_concepts};
  for (d_string_array* a : arrays)
    if (a) free_d_string_array(a, a->owner);
  if (c->kinds) free_array(c->kinds);
  // The tables are released rather than freed because a concept set may still hold its own
  // reference to them.
  if (c->relation_table) release_hash_string(c->relation_table, c->relation_table->owner);
  if (c->levels) release_hash_string(c->levels, c->levels->owner);
  free_mem(c);
}

// The level is one more than the highest level referred to, or 0 without references, so a concept
// always lies above what it uses. References at levels 0 and 2 give 3. The root string may be null
// when the caller does not need it.
uint32_t get_level_of_this_concept(d_string* root, const char* path, hash_string* levels) {
  static const char FN[] = "get_level_of_this_concept";
  FILE* f = path ? open_stream(path, "r") : nullptr;
  if (!f) {
    report(FN, "%s: cannot open file\n", path ? path : "(null)");
    return ABSENT;
  }
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  uint32_t level = 0;
  bool ok = line && name;
  while (ok && read_line_d_string(line, f)) {
    const char* l = line->buf;
    const uint64_t length = strlen(l);
    if (l[0] == '#') {
      // Other comment lines are skipped, so references inside them do not count. Root lines fall
      // through to the scan for references below.
      if (strncmp(l, "# ROOT", 6) != 0 && strncmp(l, "#ROOT", 5) != 0) continue;
      const char* star = length > 5 ? strchr(l + 5, '*') : nullptr;
      if (!star) {
        report(FN, "%s: grammar does not specify a root\n", path);
      } else {
        // The root keeps its star and ends at the first blank: "#ROOT *S x" gives "*S". If several
        // lines name a root, the last one stands.
        const char* e = star;
        while (*e && !is_blank(*e)) e++;
        if (root) set_n_d_string(root, star, (uint64_t)(e - star));
      }
    }
    // A reference is an exclamation mark followed by a name, bare or in braces. The search resumes
    // right after the mark, so several references on one line are all found.
    for (const char* bang = strchr(l, '!'); ok && bang; bang = strchr(bang + 1, '!')) {
      const char* start = bang + 1;
      const char* e = start;
      if (*start == '{') {
        start++;
        e = start;
        while (*e && *e != '}' && *e != '/' && *e != '\\') e++;
        // A braced name may not hold a path separator and must be closed.
        if (*e != '}') report2(FN, "%s: illegal concept name \"%s\"\n", path, bang + 1);
      } else {
        while (*e && !is_blank(*e) && *e != '/' && *e != '\\' && *e != '}') e++;
      }
      if (!set_n_d_string(name, start, (uint64_t)(e - start))) {
        ok = false;
        break;
      }
      // One unknown name makes the whole grammar fail, since its place in the order of levels
      // could not be determined.
      uint32_t found = referenced_level(FN, path, name->buf, levels);
      if (found == ABSENT) {
        ok = false;
        break;
      }
      if (found + 1 > level) level = found + 1;
    }
  }
  close_file_cookies(f);
  free_d_string(line);
  free_d_string(name);
  return ok ? level : ABSENT;
}

// Does for an automaton what get_level_of_this_concept does for grammar text: references are the
// symbols on its transitions that start with an exclamation mark.
uint32_t get_level_of_this_fso_concept(const char* path, hash_string* levels) {
  static const char FN[] = "get_level_of_this_fso_concept";
  fsobject* a = path ? load_fsobject(path) : nullptr;
  if (!a) {
    report(FN, "%s: cannot load FSO file\n", path ? path : "(null)");
    return ABSENT;
  }
  alph_o* symbols = a->getAlph(a, 0);
  // One iterator is created for the whole automaton and restarted for each state by firstTransX.
  fso_iter* it = a->getTransX(a);
  d_string* text = new_d_string(64);
  d_string* name = new_d_string(64);
  uint32_t level = 0;
  bool ok = it && text && name && symbols;
  for (uint32_t s = 0; ok && s < a->nb_states; s++) {
    for (fso_iter* t = a->firstTransX(a, it, s); ok && t; t = a->nextTransX(a, t)) {
      uint32_t label = a->labelX(a, t, 0);
      // Labels without text and ordinary symbols refer to no concept and do not affect the level.
      if (symbols->str(symbols, text, label) == ABSENT || text->buf[0] != '!') continue;
      const char* e = text->buf + 1;
      while ((*e >= 'A' && *e <= 'Z') || (*e >= 'a' && *e <= 'z') || *e == '_') e++;
      // The name ends at the first character that is not an ASCII letter or underscore, so
      // "!City/x" looks up "City".
      if (!set_n_d_string(name, text->buf + 1, (uint64_t)(e - text->buf - 1))) {
        ok = false;
        break;
      }
      uint32_t found = referenced_level(FN, path, name->buf, levels);
      if (found == ABSENT) {
        ok = false;
        break;
      }
      if (found + 1 > level) level = found + 1;
    }
  }
  // The iterator is freed through the automaton's own function, so this must come before the
  // automaton is released.
  if (it) a->freeTransX(a, it);
  free_d_string(text);
  free_d_string(name);
  release_fso_for_owner(a, 0);
  return ok ? level : ABSENT;
}
