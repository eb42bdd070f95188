// Rule lines: the comment rule, the two header parsers and the keyword
// dispatch that registers each definition in the builder.
#include <stdlib.h>
#include <string.h>

#include "rules/rule_build/li_build_config.h"
#include "rules/rule_build/li_builder_internal.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"

namespace {

// Starting size handed to new_d_string for the raw line and for the reduced line in
// read_rules_li_builder.
constexpr uint64_t LINE_BUFFER = 1000;

bool starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Operator rules quote their terms: a '#' inside quotes is part of the rule.
bool quote_aware(const char* line) {
  return starts_with(line, "CONCEPT_RULE:") || starts_with(line, "PREDICATE_RULE:") ||
         starts_with(line, "REMOVE_ITEM:") || starts_with(line, "PREDICATE_RULE_UNIQ:");
}

// Reading stops at the first character that is no digit, so "12 x" gives 12, and a text without a
// number gives 0.
uint32_t parse_number(const char* p) { return (uint32_t)strtoul(p, nullptr, 10); }

// In dispatch both ignored and none add nothing: the first is a keyword of the table, the second a
// line that starts with none of them.
enum class rule : uint32_t {
  ignored,
  classifier,
  regex,
  sequence,
  predicate,
  sequence_uniq,
  predicate_uniq,
  concept_def,
  c_concept,
  concept_rule,
  remove_item,
  no_break,
  plio_exec,
  priority,
  enable,
  case_insensitive,
  export_token_type,
  fullpath,
  concept_template,
  activate,
  none
};

// A text without its ':' (C_CONCEPT, CONCEPT_RULE, REMOVE_ITEM) also matches when an option block
// follows, as in "CONCEPT_RULE[...]:". "CONCEPT:" keeps its colon and so does not catch
// "CONCEPT_RULE" or "CONCEPT_TEMPLATE:", although it stands before them.
struct keyword {
  const char* text;
  rule r;
};

// Compared at the start of the line in this order; the first match decides.
constexpr keyword KEYWORDS[] = {
    {"RULE:", rule::ignored},
    {"CLASSIFIER:", rule::classifier},
    {"REGEX:", rule::regex},
    {"SEQUENCE:", rule::sequence},
    {"PREDICATE_RULE:", rule::predicate},
    {"SEQUENCE_UNIQ:", rule::sequence_uniq},
    {"PREDICATE_RULE_UNIQ:", rule::predicate_uniq},
    {"CONCEPT:", rule::concept_def},
    {"C_CONCEPT", rule::c_concept},
    {"CONCEPT_RULE", rule::concept_rule},
    {"REMOVE_ITEM", rule::remove_item},
    {"NO_BREAK:", rule::no_break},
    {"PLIO_EXEC:", rule::plio_exec},
    {"PRIORITY:", rule::priority},
    {"ENABLE:", rule::enable},
    {"CASE_INSENSITIVE_MATCH:", rule::case_insensitive},
    {"EXPORT_TOKEN_TYPE:", rule::export_token_type},
    {"FULLPATH:", rule::fullpath},
    {"CONCEPT_TEMPLATE:", rule::concept_template},
    {"ACTIVATE:", rule::activate},
};

// Sets *rest to the character behind the matched text. Without a match *rest is left alone, so the
// result has to be checked before *rest is used.
rule find_rule(const char* line, const char** rest) {
  for (const keyword& k : KEYWORDS) {
    size_t n = strlen(k.text);
    if (strncmp(line, k.text, n) == 0) {
      *rest = line + n;
      return k.r;
    }
  }
  return rule::none;
}

// Work strings of one line, from the engine's scratch pool.
struct line_work {
  // The name in front of the split: concept, predicate or program name, or the number of an
  // EXPORT_TOKEN_TYPE: line.
  d_string* a;
  // The second part of a CLASSIFIER: or REGEX: line.
  d_string* b;
  // Holds the output of expand_not_li_builder. Rule text and options may point into it, so it must
  // not be rewritten before the rule has been added.
  d_string* c;
  // The argument names of a sequence or predicate header.
  d_strings* args;
};

// Takes the whole line, keyword included, because both parsers start at the keyword. The field
// form is tried first and ends the function when it fits; only other lines go to the classifier
// builder, where r and not the parsed kind picks the adder.
void add_entry_line(li_builder* b, li_builder_engine* e, const char* line, const char* path, rule r,
                    line_work& w) {
  if (parse_field_classifier_line_li_builder(w.a, w.b, line)) {
    add_field_based_classfiers_li_builder(b, path, w.a->buf, w.b->buf, e);
    return;
  }
  uint32_t kind;
  if (!parse_entry_li_classifier(&kind, w.a, w.b, line)) return;
  if (r == rule::classifier) add_classifier_entry_li_classifier_builder(b->classifier_builder, w.a->buf, w.b->buf);
  else add_regex_entry_li_classifier_builder(b->classifier_builder, w.a->buf, w.b->buf);
}

// rest starts at the name. For "Knows(a,b):(AND, ...)" the header parser stores "Knows", counts 2
// arguments and moves text on to "(AND, ...)". A line without that header form adds nothing.
void add_predicate_line(li_builder* b, li_builder_engine* e, const char* rest, bool expand, uint32_t predicate,
                        uint32_t unique, line_work& w) {
  const char* text = rest;
  if (expand) {
    expand_not_li_builder(b, w.c, rest, e);
    text = w.c->buf;
  }
  uint32_t count = 0;
  clear_d_strings(w.args);
  if (!parse_sequence_header_li_builder(w.a, &count, w.args, &text)) return;
  add_predicate_rule_li_builder(b, w.a->buf, count, w.args, text, predicate, unique);
}

// kind is 0 for CONCEPT, 1 for C_CONCEPT, 2 for CONCEPT_RULE and 3 for REMOVE_ITEM; only kind 2
// goes through expand_not_li_builder. The keyword stays in the text because the header parser
// looks for the first ':' or '[' itself. options points into the same buffer as text, not into a
// copy.
void add_concept_line(li_builder* b, li_builder_engine* e, const char* line, uint32_t kind, line_work& w) {
  const char* text = line;
  if (kind == 2) {
    expand_not_li_builder(b, w.c, line, e);
    text = w.c->buf;
  }
  const char* options = nullptr;
  if (!parse_concept_header_li_builder(w.a, &text, &options)) return;
  add_concept_rule_li_builder(b, w.a->buf, text, options, kind);
}

// "name:rest" split at the first ':'; false when there is none.
bool split_name(d_string* name, const char** rest, const char* text) {
  // Only the first colon splits, so "T:a:b" gives the name "T" and the rest "a:b".
  const char* colon = strchr(text, ':');
  if (!colon) return false;
  set_n_d_string(name, text, (uint64_t)(colon - text));
  *rest = colon + 1;
  return true;
}

// Lines reach this switch with their comment already removed. The classifier and concept cases
// hand on the whole line, the others only the part behind the keyword.
void dispatch(li_builder* b, li_builder_engine* e, const char* line, const char* path, line_work& w) {
  const char* rest = nullptr;
  rule r = find_rule(line, &rest);
  switch (r) {
    case rule::ignored:
    case rule::none: return;
    case rule::classifier:
    case rule::regex: add_entry_line(b, e, line, path, r, w); return;
    case rule::sequence: add_predicate_line(b, e, rest, false, 0, 0, w); return;
    case rule::predicate: add_predicate_line(b, e, rest, true, 1, 0, w); return;
    case rule::sequence_uniq: add_predicate_line(b, e, rest, false, 0, 1, w); return;
    case rule::predicate_uniq: add_predicate_line(b, e, rest, true, 1, 1, w); return;
    case rule::concept_def: add_concept_line(b, e, line, 0, w); return;
    case rule::c_concept: add_concept_line(b, e, line, 1, w); return;
    case rule::concept_rule: add_concept_line(b, e, line, 2, w); return;
    case rule::remove_item: add_concept_line(b, e, line, 3, w); return;
    case rule::no_break: {
      const char* p = rest;
      while (*p == ' ' || *p == '\t') p++;
      // A text that starts with '_' is a rule without a name, as in "_c{ Dr . } Smith", and is
      // passed on whole. Any other text must have a name in front of a ':'; without one the line
      // adds nothing.
      if (*p == '_') {
        add_no_break_rule_li_builder(b, nullptr, p);
      } else {
        const char* body;
        if (split_name(w.a, &body, p)) add_no_break_rule_li_builder(b, w.a->buf, body);
      }
      return;
    }
    case rule::plio_exec: {
      const char* program;
      if (split_name(w.a, &program, rest)) add_plio_exec_li_builder(b, w.a->buf, program);
      return;
    }
    case rule::priority: {
      const char* number;
      // The name comes first and the number second, the reverse of EXPORT_TOKEN_TYPE:.
      if (split_name(w.a, &number, rest)) set_priority_li_builder(b, w.a->buf, parse_number(number));
      return;
    }
    case rule::enable: enable_concept_li_builder(b, rest, 1); return;
    case rule::case_insensitive:
      add_case_insensitive_concept_li_classifier_builder(b->classifier_builder, rest);
      return;
    case rule::export_token_type: {
      const char* name;
      // The number comes first: "EXPORT_TOKEN_TYPE:7:Url" registers "Url" with 7.
      if (split_name(w.a, &name, rest)) add_export_token_type_li_builder(b, name, parse_number(w.a->buf));
      return;
    }
    case rule::fullpath: add_fullpath_li_builder(b, rest); return;
    case rule::concept_template: add_concept_template_li_builder(b, rest); return;
    case rule::activate: activate_template_li_builder(b, rest, e); return;
  }
}

// All four strings are requested even when an early one fails, so the caller has to call
// give_back_work whatever the result is.
bool take_work(line_work& w) {
  w.a = new_d_string(64);
  w.b = new_d_string(256);
  w.c = new_d_string(256);
  w.args = new_d_strings(10);
  return w.a && w.b && w.c && w.args;
}

void give_back_work(line_work& w) {
  free_d_string(w.a);
  free_d_string(w.b);
  free_d_string(w.c);
  free_d_strings(w.args, 0);
}

int32_t dispatch_reduced(const char* reduced, const char* path, li_builder* b, li_builder_engine* e,
                         line_work& w) {
  // A comment line or a blank line is empty after stripping and is not dispatched.
  if (*reduced) dispatch(b, e, reduced, path, w);
  return 1;
}

}  // namespace

// Copies line into out up to the first '#' that counts as a comment and writes "\#" as a plain
// '#'. "CONCEPT:Tag:c\# x # note" becomes "CONCEPT:Tag:c# x "; the blank before the comment stays.
// A line that is null, empty or starts with '#' leaves out empty.
int32_t strip_comment_li_line(d_string* out, const char* line) {
  if (!out) return 1;
  clear_d_string(out);
  if (!line || !*line || *line == '#') return 1;
  bool aware = quote_aware(line);
  bool in_quotes = false;
  append_char_d_string(out, line[0]);
  // Starting at 1 keeps line[i - 1] inside the string; the first character has been copied already
  // and is known not to be '#'.
  for (size_t i = 1; line[i]; i++) {
    char c = line[i];
    if (aware && c == '"') {
      // A quote behind a backslash is part of the term and does not open or close it.
      if (line[i - 1] != '\\') in_quotes = !in_quotes;
      append_char_d_string(out, c);
    } else if (c == '\\' && line[i + 1] == '#') {
      append_char_d_string(out, '#');
      i++;
    } else if (c == '#') {
      // in_quotes can only be true for the quote-aware keywords, so on all other lines an
      // unescaped '#' ends the text even between quotes.
      if (!in_quotes) break;
      append_char_d_string(out, c);
    } else {
      append_char_d_string(out, c);
    }
  }
  return 1;
}

// Splits "KEYWORD:name:body" or "KEYWORD[options]:name:body". "CONCEPT:Greeting:hello" gives the
// name "Greeting" and moves *position to "hello". The outputs are written after the last check, so
// a return of 0 leaves name, *position and *options as they were.
int32_t parse_concept_header_li_builder(d_string* name, const char** position, const char** options) {
  if (!name || !position || !*position) return 0;
  const char* line = *position;
  // Whichever of the two comes first decides the form; a '[' behind the first ':' belongs to the
  // name or the body.
  const char* mark = strpbrk(line, ":[");
  if (!mark) return 0;
  const char* name_start;
  const char* option_start;
  if (*mark == '[') {
    const char* close = strchr(mark, ']');
    // The character after ']' (normally ':') is passed over unchecked; a line
    // that ends there has no name.
    if (!close || !close[1]) return 0;
    name_start = close + 2;
    option_start = mark;
  } else {
    name_start = mark + 1;
    // Without an option block the options pointer is the start of the name.
    option_start = name_start;
  }
  const char* name_end = strchr(name_start, ':');
  if (!name_end) return 0;
  const char* body = name_end + 1;
  // A leading "PRIORITY=...:" is stepped over and its value is not handed out here. Without a
  // closing ':' it stays in the body.
  if (starts_with(body, "PRIORITY=")) {
    const char* colon = strchr(body, ':');
    if (colon) body = colon + 1;
  }
  set_n_d_string(name, name_start, (uint64_t)(name_end - name_start));
  *position = body;
  if (options) *options = option_start;
  return 1;
}

// Reads "name(a,b):" and leaves *position behind the "):". args may be null, in which case the
// arguments are only counted.
int32_t parse_sequence_header_li_builder(d_string* name, uint32_t* count, d_strings* args, const char** position) {
  if (!name || !count || !position || !*position) return 0;
  const char* p = *position;
  const char* open = p;
  while (*open && *open != '(' && *open != ':') open++;
  // A ':' before any '(' means that the line has no argument list.
  if (*open != '(') return 0;
  // Find ')' first so that nothing is stored for a line without the form.
  const char* close = strchr(open + 1, ')');
  if (!close || close[1] != ':') return 0;
  set_n_d_string(name, p, (uint64_t)(open - p));
  uint32_t n = 0;
  if (args) clear_d_strings(args);
  const char* a = open + 1;
  // "name():" gives a count of 0 and skips the loop. Otherwise every comma adds one argument,
  // empty ones included: "(a,,b)" counts 3 and "(a,)" counts 2.
  if (a != close) {
    for (;;) {
      const char* end = a;
      while (end < close && *end != ',') end++;
      if (args) append_n_tmp(args, a, (uint32_t)(end - a));
      n++;
      if (end == close) break;
      a = end + 1;
    }
  }
  *count = n;
  *position = close + 2;
  return 1;
}

// Handles one line outside a file, with work strings of its own. The return is 1 in every case,
// also when nothing was added.
int32_t dispatch_rule_line_li_builder(const char* line, const char* path, li_builder* b, li_builder_engine* e) {
  if (!b || !line) return 1;
  line_work w = {};
  if (take_work(w)) {
    // Stripping never lengthens a line, so the line's length plus its terminator is enough.
    d_string* reduced = new_d_string(strlen(line) + 1);
    if (reduced) {
      strip_comment_li_line(reduced, line);
      dispatch_reduced(reduced->buf, path, b, e, w);
    }
    free_d_string(reduced);
  }
  give_back_work(w);
  return 1;
}

// Reads from the stream's current position to its end, so a header has to be read from the same
// stream before this call. The work strings are shared by all lines and rewritten by each.
int32_t read_rules_li_builder(FILE* file, const char* path, li_builder* b, li_builder_engine* e) {
  if (!file || !b) return 1;
  d_string* line = new_d_string(LINE_BUFFER);
  d_string* reduced = new_d_string(LINE_BUFFER);
  line_work w = {};
  if (take_work(w) && line && reduced) {
    while (read_line_d_string(line, file)) {
      strip_comment_li_line(reduced, line->buf);
      dispatch_reduced(reduced->buf, path, b, e, w);
    }
  }
  give_back_work(w);
  free_d_string(line);
  free_d_string(reduced);
  return 1;
}
