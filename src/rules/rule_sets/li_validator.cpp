// The rule text validator: its records, the validations and the line check
// with the checks of each rule type.
#include "rules/rule_sets/li_validator.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "automata/fsobject/fso_match.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "rules/rule_sets/li_validator_internal.h"
#include "rules/rule_build/li_build_config.h"
#include "rules/rule_build/li_repository.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/load/load.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

using namespace li_validator_detail;

namespace {

constexpr uint32_t MESSAGES_CAPACITY = 100;
constexpr uint32_t POSITIONS_ROOM = 10;
constexpr uint32_t NODES_ROOM = 50;
constexpr uint32_t LINE_CAPACITY = 1000;
constexpr uint32_t TOKEN_CAPACITY = 100;
constexpr uint32_t FILE_CAPACITY = 10000;
constexpr uint32_t ARGUMENT_BUCKETS = 101;

// A field name as the lexer reads it after "_", except that ":" may stand in
// its first part.
const char* const FIELD_NAME_PATTERN =
    "[^\\\\=<> \\t\\n\\/\\r]+(?:\\\\[^=:<> \\t\\n\\r]+(?:=\"[^\"]+\")?)?";

// Operators written where a plain term is expected, in the order they are looked for.
const char* const OPERATOR_PREFIXES[] = {
    "(AND,",  "(OR,",        "(SENT,",      "(UNLESS,",  "(DIST_", "(ORDDIST_", "(ORD,",    "(SENTN_",
    "(SENTSTART_", "(SENTEND_", "(ALIGNED,", "(NOT,", "(AFTER,", "(BEFORE,", "(PARA,",
};

// Reported with the opening bytes of the line when no known keyword starts it; keywords are
// compared by exact case, so "concept:" ends here too.
const char* const INVALID_CODE =
    "Code is invalid because it includes either an incorrect rule type or rules that are not in upper case "
    "characters. Edit the rule and validate again.";

// strncmp stops at the end of a shorter text, so a line cut off inside the keyword just fails to
// match.
bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Compares the byte directly, so a negative char from non-ASCII text is harmless here, while
// isdigit requires an unsigned char value.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- the checks shared by several rule types

// Reports the first operator written inside a term; true when there is none.
bool operator_prefix_passes(li_rule_validator* v, const char* body) {
  // The table's order decides which operator is named, not the place in the text: "(OR,a (AND,b"
  // is reported with "(AND,".
  for (const char* prefix : OPERATOR_PREFIXES) {
    if (strstr(body, prefix)) {
      report(v, "syntax error: invalid of use of Boolean operator(s) ", prefix);
      return false;
    }
  }
  return true;
}

// A body beginning with "_" names a field up to its ":" (a "{" before it
// opens a span instead, and a blank or "{" right after "_" means no field);
// *rest is the body after the field. 1 when the field passes (or there is none).
uint32_t field_passes(li_rule_validator* v, const char* body, const char** rest) {
  *rest = body;
  if (body[0] != '_') return 1;
  const char* name = body + 1;
  if (*name == ' ' || *name == '{') return 1;
  const char* end = name;
  while (*end && *end != ':' && *end != '{') end++;
  // Without a ":" there is no field and *rest stays the whole body: in "_c{x}" the scan stops at
  // "{", so the span is left for the brace check.
  if (*end != ':') return 1;
  // The name is copied because check_field_name needs a terminated string. "_title:foo" puts
  // "title" in v->token and leaves *rest at "foo".
  set_n_d_string(v->token, name, (uint64_t)(end - name));
  *rest = end + 1;
  return check_field_name(v, v->token->buf);
}

// The header after a rule keyword at p: up to the first ":" (or through an
// option group "[...]" and the character after it), then an optional
// "PRIORITY=" with digits and ":". *body is where the rule body begins.
bool header_passes(li_rule_validator* v, const char* p, const char** body) {
  while (*p && *p != ':' && *p != '[') p++;
  if (!*p) {
    report(v, "syntax error: CONCEPT incorrect rule syntax", nullptr);
    return false;
  }
  // For "[opt]:body" the body starts two bytes after the "]". The test of close[1] keeps close + 2
  // from passing the end of the string.
  if (*p == '[') {
    const char* close = strchr(p, ']');
    if (!close) {
      report(v, "syntax error: CONCEPT missing ]", nullptr);
      return false;
    }
    if (!close[1]) {
      report(v, "syntax error: CONCEPT incorrect rule syntax", nullptr);
      return false;
    }
    p = close + 2;
  } else {
    p++;
  }
  // "PRIORITY=12:a" leaves the body at "a". If the text ends after the digits the colon is
  // reported missing; for "PRIORITY=1x:a" the report shows "x:a", the text from the first byte
  // that is not a digit.
  if (starts_with(p, "PRIORITY=")) {
    p += strlen("PRIORITY=");
    while (is_digit(*p)) p++;
    if (!*p) {
      report(v, "syntax error: CONCEPT missing colon(:) after priority value", nullptr);
      return false;
    }
    if (*p != ':') {
      report(v, "syntax error: CONCEPT PRIORITY value must be integer", p);
      return false;
    }
    p++;
  }
  *body = p;
  return true;
}

// The declared arguments of a predicate or sequence rule "(x, y):" at p,
// entered in the context with mark '0', then an optional "PRIORITY=n:".
bool argument_list_passes(li_rule_validator* v, const char* p, const char** body) {
  // check_line has emptied the context before this runs, so the names and the count gathered here
  // belong to the current line alone.
  li_validation_context* c = v->context;
  bool closed = false;
  if (*p == '(') {
    p++;
    // Each pass reads one name and stops at the "," or ")" after it. A name ends at its first
    // blank, and an empty place between commas adds nothing.
    for (;;) {
      while (*p == ' ') p++;
      const char* start = p;
      while (*p && *p != ',' && *p != ')') p++;
      const char* end = start;
      while (end < p && *end != ' ') end++;
      if (end > start) {
        set_n_d_string(c->scratch, start, (uint64_t)(end - start));
        uint32_t before = c->arguments->count;
        uint32_t index = find_or_add_hash_string(c->scratch->buf, c->arguments);
        // A name is new when it got the next free index and the table grew. A repeated name does
        // neither, so "(x, x):" gives one argument and one mark, and mark i stays the mark of
        // argument i.
        if (index == before && c->arguments->count == before + 1) {
          append_char_d_string(c->argument_marks, '0');
          c->nb_arguments = c->arguments->count;
        }
      }
      if (*p == ',') {
        p++;
        continue;
      }
      // The ")" must be followed directly by ":"; anything else leaves the loop with closed still
      // false.
      if (*p == ')' && p[1] == ':') {
        closed = true;
        p += 2;
      }
      break;
    }
  }
  // Names without a proper end, as in "(x", are reported here. A list that yields no name, such as
  // "():" or a missing "(", falls to the next test instead.
  if (!closed && c->nb_arguments > 0) {
    report(v, "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments", " ");
    return false;
  }
  if (c->nb_arguments == 0) {
    report(v, "syntax error: PREDICATE_RULE/SEQUENCE needs at least one argument", " ");
    return false;
  }
  if (starts_with(p, "PRIORITY=")) {
    p += strlen("PRIORITY=");
    while (is_digit(*p)) p++;
    if (!*p) {
      report(v, "syntax error: PREDICATE_RULE/SEQUENCE missing colon(:) after priority value", nullptr);
      return false;
    }
    if (*p != ':') {
      report(v, "syntax error: PREDICATE_RULE/SEQUENCE PRIORITY value must be integer", p);
      return false;
    }
    p++;
  }
  *body = p;
  return true;
}

// Accepts "_c{" and also the bare "_{", since two bytes are enough here; sequence arguments need a
// name between the two and use a stricter test.
bool is_open_brace_token(const char* token, size_t length) {
  return length >= 2 && token[0] == '_' && token[length - 1] == '{';
}

bool is_closing_brace_token(const char* token) {
  return strcmp(token, "}") == 0 || strcmp(token, "}>") == 0 || strcmp(token, "}_F") == 0 ||
         strcmp(token, "}_P") == 0;
}

// State carried through for_each_token as its user pointer while the braces of one rule body are
// counted.
struct brace_walk {
  bool context_rule;  // C_CONCEPT and NO_BREAK
  // Spans opened and not yet closed. It never wraps below zero, because a closing token at depth 0
  // ends the walk before the decrement.
  uint32_t depth;
  bool stopped;
};

// Spans may nest: tokens "_a{", "_b{", "}", "}" take the depth through 1, 2, 1, 0. Returning false
// ends the walk.
bool visit_brace_token(li_rule_validator* v, const char* token, void* user) {
  brace_walk* w = (brace_walk*)user;
  size_t length = strlen(token);
  if (is_open_brace_token(token, length)) {
    w->depth++;
  } else if (is_closing_brace_token(token)) {
    if (w->depth == 0) {
      report(v, "syntax error: C_CONCEPT definition unbalanced braces(})", nullptr);
      w->stopped = true;
      return false;
    }
    w->depth--;
  } else if (w->context_rule && token[0] == '}' && w->depth == 0) {
    // Reached by tokens that start with "}" but are not one of the closing forms. In a context
    // rule at depth 0 such a token is reported, the depth stays as it is and the walk goes on.
    report(v, "syntax error: C_CONCEPT missing opening braces(_c{)", nullptr);
  }
  return true;
}

// Braces are counted per token, not per byte, so a brace counts when the tokenizer delivers it in
// one of the opening or closing forms. A body with one "_c{" and no closing token ends at depth 1
// and is reported.
void check_braces(li_rule_validator* v, const char* body, bool context_rule) {
  brace_walk w = {context_rule, 0, false};
  for_each_token(v, body, visit_brace_token, &w);
  if (!w.stopped && w.depth > 0) report(v, "syntax error: CONCEPT definition unbalanced braces(})", nullptr);
}

// Sequence spans do not nest, so one flag replaces the depth used for concepts. The other flag
// records that the walk ended on a report.
struct sequence_walk {
  bool open;
  bool reported;
};

// Works in two states. Outside a span it waits for "_name{" with a declared name; inside one it
// waits for the closing token and rejects a further opening. Each report ends the walk, so a line
// gets at most one report from it.
bool visit_sequence_token(li_rule_validator* v, const char* token, void* user) {
  sequence_walk* w = (sequence_walk*)user;
  li_validation_context* c = v->context;
  size_t length = strlen(token);
  if (!w->open) {
    if (strcmp(token, "}") == 0) {
      report(v, "syntax error: SEQUENCE incorrect argument closing(})", token);
      w->reported = true;
      return false;
    }
    // Three bytes are the least that leave a name between "_" and "{"; length - 2 drops both, so
    // "_x{" gives "x".
    if (length >= 3 && token[0] == '_' && token[length - 1] == '{') {
      set_n_d_string(c->scratch, token + 1, length - 2);
      // Looks the name up without adding it, so an undeclared argument cannot enter the table and
      // pass the next time it appears.
      uint32_t index = find_hash_string(c->scratch->buf, c->arguments);
      if (index == (uint32_t)NONE) {
        report(v, "syntax error: SEQUENCE unknown argument", c->scratch->buf);
        w->reported = true;
        return false;
      }
      // The table index is also the position of the argument's mark, so with "(x, y):" a span
      // "_y{" turns the marks "00" into "01".
      if (index < c->argument_marks->len) c->argument_marks->buf[index] = '1';
      w->open = true;
    }
    return true;
  }
  // Reading the last byte is in range because for_each_token hands over tokens of at least one
  // byte.
  if (token[length - 1] == '{') {
    report(v, "syntax error: SEQUENCE incorrect argument opening({)", token);
    w->reported = true;
    return false;
  }
  if (strcmp(token, "}") == 0 || (length == 3 && token[0] == '}' && token[1] == '_')) w->open = false;
  return true;
}

// argument_list_passes has already taken a PRIORITY that stands before the field name; this skips
// one that follows it. Without the ":" the body is walked whole.
void check_sequence_spans(li_rule_validator* v, const char* body) {
  if (starts_with(body, "PRIORITY=")) {
    const char* p = body + strlen("PRIORITY=");
    while (is_digit(*p)) p++;
    if (*p == ':') body = p + 1;
  }
  sequence_walk w = {false, false};
  for_each_token(v, body, visit_sequence_token, &w);
  if (!w.reported && w.open) report(v, "syntax error: SEQUENCE incorrect argument specifiers({ or }) ", nullptr);
}

// ---- the rule types

void check_classifier(li_rule_validator* v, const char* body) {
  if (!*body) {
    report(v, "syntax error: CLASSIFIER empty rule term", " ");
    return;
  }
  const char* coref = strstr(body, "[coref=");
  if (coref && !strchr(coref, ']')) {
    report(v, "syntax error: CLASSIFIER with coref arguments incorrectly specified", " ");
    return;
  }
  // One comma is allowed: "a,b" passes and "a,b,c" is reported. This runs before the operator
  // test, so a term with an operator and two commas gets the comma report.
  const char* comma = strchr(body, ',');
  if (comma && strchr(comma + 1, ',')) {
    report(v, "syntax error: CLASSIFIER rule term has more than one comma", " ");
    return;
  }
  if (!operator_prefix_passes(v, body)) return;
  const char* rest;
  // The result is not needed: a bad name has been reported inside, and nothing is checked after
  // it.
  field_passes(v, body, &rest);
}

// The first "(" that is not a group "(?:" (an option group "(?...)" may open
// the term); false after its report.
bool regex_groups_pass(li_rule_validator* v, const char* term) {
  // Inside "[...]" a parenthesis is an ordinary character, so it needs neither an escape nor "?:".
  bool in_class = false;
  for (size_t i = 0; term[i]; i++) {
    char c = term[i];
    // The escaped byte is stepped over, so "\(" is not taken for a group and "\[" does not open a
    // class. A backslash at the very end stops the scan and leaves the verdict to the regex
    // compiler.
    if (c == '\\') {
      if (!term[i + 1]) break;
      i++;
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      continue;
    }
    if (c == '[') {
      in_class = true;
      continue;
    }
    if (c != '(') continue;
    if (term[i + 1] != '?') {
      report(v,
             "syntax error: invalid REGEX syntax : parenthesis must be escaped or need to use (?: for grouping at ",
             term);
      return false;
    }
    // At the first byte the ":" is not required, which lets "(?i)ab" through while "a(?i)b" is
    // reported. term[i + 2] is at worst the terminator, as term[i + 1] is known to be "?".
    if (i > 0 && term[i + 2] != ':') {
      report(v, "syntax error: invalid syntax REGEX grouping. usage: (?: ) at ", term);
      return false;
    }
  }
  return true;
}

void check_regex(li_rule_validator* v, const char* body) {
  if (!*body) {
    report(v, "syntax error: REGEX empty rule term", " ");
    return;
  }
  li_validation_context* c = v->context;
  // Text from the first ",INFO," on is not part of the expression: "ab+,INFO,x" is checked as
  // "ab+".
  const char* info = strstr(body, ",INFO,");
  set_n_d_string(c->scratch, body, info ? (uint64_t)(info - body) : strlen(body));
  const char* term;
  // term points into c->scratch, so that string must stay unchanged until the end of this
  // function. field_passes keeps the field name in v->token instead.
  if (!field_passes(v, c->scratch->buf, &term)) return;
  if (!regex_groups_pass(v, term)) return;
  // Compiled just to learn whether the expression is accepted; the result is released again at
  // once.
  fsobject* compiled = compile_str_qreg(term, 0, nullptr, nullptr);
  if (!compiled) {
    report(v, "syntax error: REGEX:", term);
    return;
  }
  release_or_destroy_fso(compiled);
}

// The rest after a rule keyword must be digits; the first other byte is reported.
bool digits_pass(li_rule_validator* v, const char* rest, const char* message) {
  // The report shows the text from the first byte that is not a digit: "12a4" is reported with
  // "a4".
  for (const char* p = rest; *p; p++) {
    if (!is_digit(*p)) {
      report(v, message, p);
      return false;
    }
  }
  return true;
}

// The report quotes at most ten bytes of the line, and the "..." follows even when the line is
// shorter.
void check_invalid_code(li_rule_validator* v, const char* line) {
  li_validation_context* c = v->context;
  size_t n = strlen(line);
  set_n_d_string(c->scratch, line, n < 10 ? n : 10);
  append_d_string(c->scratch, "...");
  report(v, INVALID_CODE, c->scratch->buf);
}

// One line, per its rule type.
void check_line(li_rule_validator* v, const char* line, uint32_t number, bool cleaned) {
  // Modes, specifier count and declared arguments start afresh for each line; otherwise the
  // arguments of one rule would count as declared in the next.
  li_validation_context* c = v->context;
  v->concept_rule_mode = 0;
  v->nb_context_specifiers = 0;
  v->remove_item_mode = 0;
  clear_li_validation_context(c);
  // report reads the number from the context, so it has to be set before the first check can fail.
  c->line = number;
  if (!line[0] || line[0] == '\n' || line[0] == '\r' || line[0] == '#') return;
  // From here on line, and with it body and rest, point into v->cleaned, so the checks below must
  // not write to that string.
  if (!cleaned) {
    strip_comment_li_line(v->cleaned, line);
    line = v->cleaned->buf;
  }
  const char* body;
  const char* rest;
  if (starts_with(line, "RULE:")) {
    // Nothing to check.
  } else if (starts_with(line, "CLASSIFIER:")) {
    check_classifier(v, line + strlen("CLASSIFIER:"));
  } else if (starts_with(line, "REGEX:")) {
    // The parse repository is taken at the first REGEX line and kept for the later ones; the flag
    // tells validate to give it back once.
    if (!v->holds_parse_repository) {
      init_parse_repository();
      v->holds_parse_repository = 1;
    }
    check_regex(v, line + strlen("REGEX:"));
  } else if (starts_with(line, "SEQUENCE:") || starts_with(line, "SEQUENCE_UNIQ:")) {
    // strchr cannot return null here, since both keywords tested above contain the ":".
    const char* after = strchr(line, ':') + 1;
    if (!argument_list_passes(v, after, &body)) {
      // The failed step has already reported its cause. This adds a second entry that names the
      // rule type, so one fault can raise the error count by two.
      report(v, "syntax error: SEQUENCE incorrect arguments", " ");
    } else if (operator_prefix_passes(v, body)) {
      if (!field_passes(v, body, &rest)) report(v, "syntax error: SEQUENCE rule parsing field name", " ");
      else check_sequence_spans(v, rest);
    }
  } else if (starts_with(line, "PREDICATE_RULE:") || starts_with(line, "PREDICATE_RULE_UNIQ:")) {
    const char* after = strchr(line, ':') + 1;
    if (argument_list_passes(v, after, &body)) check_operator_rule(v, body);
  } else if (starts_with(line, "CONCEPT:")) {
    // The pointer is left on the ":" rather than after it, because header_passes looks for the ":"
    // or "[" itself.
    if (!header_passes(v, line + strlen("CONCEPT"), &body)) {
      report(v, "syntax error: CONCEPT rule parsing concept name", " ");
    } else if (!field_passes(v, body, &rest)) {
      report(v, "syntax error: CONCEPT rule parsing field name", " ");
    } else if (operator_prefix_passes(v, rest)) {
      check_braces(v, rest, false);
    }
  } else if (starts_with(line, "C_CONCEPT")) {
    // The keyword is tested without a ":", so an option group may stand between it and the colon,
    // as in "C_CONCEPT[opt]:body".
    if (!header_passes(v, line + strlen("C_CONCEPT"), &body)) {
      report(v, "syntax error: C_CONCEPT rule parsing concept name", " ");
    } else if (!field_passes(v, body, &rest)) {
      report(v, "syntax error: C_CONCEPT in parsing field name", " ");
    } else if (operator_prefix_passes(v, rest)) {
      check_braces(v, rest, true);
    }
  } else if (starts_with(line, "CONCEPT_RULE")) {
    v->concept_rule_mode = 1;
    if (!header_passes(v, line + strlen("CONCEPT_RULE"), &body))
      report(v, "syntax error: CONCEPT_RULE rule parsing concept name", " ");
    else
      check_operator_rule(v, body);
  } else if (starts_with(line, "REMOVE_ITEM:")) {
    // Both modes are set before the operator check and need no reset afterwards, since the next
    // line starts by zeroing them.
    v->concept_rule_mode = 1;
    v->remove_item_mode = 1;
    if (!header_passes(v, line + strlen("REMOVE_ITEM"), &body))
      report(v, "syntax error: REMOVE_ITEM rule parsing concept name", " ");
    else
      check_operator_rule(v, body);
  } else if (starts_with(line, "NO_BREAK:")) {
    if (!header_passes(v, line + strlen("NO_BREAK"), &body)) {
      report(v, "syntax error: parsing NO_BREAK rule ", " ");
    } else if (!field_passes(v, body, &rest)) {
      report(v, "syntax error: parsing NO_BREAK rule parsing field name", " ");
    } else if (operator_prefix_passes(v, rest)) {
      check_braces(v, rest, true);
    }
  } else if (starts_with(line, "PRIORITY:")) {
    if (!digits_pass(v, line + strlen("PRIORITY:"), "syntax error: CONCEPT PRIORITY value must be integer"))
      report(v, "syntax error: parsing PRIORITY rule ", " ");
  } else if (starts_with(line, "EXPORT_TOKEN_TYPE:")) {
    if (!digits_pass(v, line + strlen("EXPORT_TOKEN_TYPE:"), "syntax error: EXPORT_TOKEN_TYPE value must be integer"))
      report(v, "syntax error: parsing EXPORT_TOKEN_TYPE rule ", " ");
  } else if (starts_with(line, "ACTIVATE:")) {
    if (!line[strlen("ACTIVATE:")]) report(v, "syntax error: no concept specified to ACTIVATE", " ");
  } else {
    check_invalid_code(v, line);
  }
  // Every branch above ends here, a failed one too, so checking nodes do not pile up from line to
  // line.
  recycle_nodes(c);
}

// A named line TYPE:name:body or TYPE:name(args):body becomes TYPE:body or
// TYPE:(args):body in v->line; the name must be one token.
void check_named_line(li_rule_validator* v, uint32_t number) {
  li_validation_context* c = v->context;
  // Blank and comment lines have no name to test. check_lines has counted them already, so later
  // line numbers stay right.
  if (!v->line->buf[0] || v->line->buf[0] == '#') return;
  // The comment goes first, so a ":" inside it cannot be mistaken for the one before the name.
  strip_comment_li_line(v->cleaned, v->line->buf);
  const char* s = v->cleaned->buf;
  const char* colon = strchr(s, ':');
  if (!colon) {
    set_d_string(v->line, s);
  } else {
    // "SEQUENCE:Name(x, y):body" has the name "Name" and becomes "SEQUENCE:(x, y):body";
    // "CONCEPT:Name:a b" becomes "CONCEPT:a b".
    const char* name = colon + 1;
    const char* end = name;
    while (*end && *end != ':' && *end != '(') end++;
    set_n_d_string(c->scratch, name, (uint64_t)(end - name));
    if (count_tokens(v, c->scratch->buf) != 1) {
      // check_line sets the number later, so this report has to set it itself. A bad name does not
      // end the check: the body is still looked at.
      c->line = number;
      append_d_string(c->scratch, " tokenizes into multiple tokens ");
      report(v, "syntax error: Invalid concept name:", c->scratch->buf);
    }
    // s points into v->cleaned, so overwriting v->line here does not disturb the text being copied
    // from.
    set_n_d_string(v->line, s, (uint64_t)(colon + 1 - s));
    append_d_string(v->line, *end == ':' ? end + 1 : end);
  }
  // The comment is gone already: a second pass would read an escaped "#" as a comment.
  check_line(v, v->line->buf, number, true);
}

// Every line of the n bytes at text, numbered from 1.
void check_lines(li_rule_validator* v, const char* text, uint64_t n, bool named) {
  // For "a\nbc" i goes 0, 2, 5: each step passes the line and its line feed. A last line without
  // one pushes i past n, and a final line feed adds no empty line.
  uint64_t i = 0;
  uint32_t number = 0;
  while (i < n) {
    const char* start = text + i;
    const char* newline = (const char*)memchr(start, '\n', n - i);
    uint64_t length = newline ? (uint64_t)(newline - start) : n - i;
    set_n_d_string(v->line, start, length);
    // Carriage returns are dropped wherever they stand.
    uint64_t kept = 0;
    // Compacts the line in place; kept never exceeds k, so no byte is overwritten before it has
    // been read.
    for (uint64_t k = 0; k < v->line->len; k++)
      if (v->line->buf[k] != '\r') v->line->buf[kept++] = v->line->buf[k];
    set_len_d_string(v->line, kept);
    number++;
    if (named) check_named_line(v, number);
    else check_line(v, v->line->buf, number, false);
    i += length + 1;
  }
}

int32_t validate(li_rule_validator* v, const char* text, uint64_t n, li_validation_context* c, bool named) {
  if (!v) return 0;
  // The old outcome is dropped before the first test, so even a call that is refused below leaves
  // its own report and not an earlier one.
  clear_messages_li_rule_validator(v);
  v->context = nullptr;
  if (!v->tokenizer) {
    // Nothing can be checked without one.
    report(v, "syntax error: no tokenizer set", nullptr);
    return 0;
  }
  if (!c) {
    // Argument checks keep their state there: without one no line is checked,
    // and an empty error count would read as a valid text.
    report(v, "syntax error: no validation context set", nullptr);
    return 0;
  }
  // Context and state are lent to the validator for this call and taken back at the end, so it
  // keeps no pointer to a context the caller may free.
  v->context = c;
  v->state = new_state_tokenizer_o(v->tokenizer);
  check_lines(v, text, n, named);
  if (v->holds_parse_repository) {
    release_parse_repository();
    v->holds_parse_repository = 0;
  }
  // The state is released through the tokenizer that made it, before the caller can put another
  // tokenizer in its place.
  if (v->state) v->tokenizer->free_state(v->tokenizer, v->state, v->state->owner);
  v->state = nullptr;
  v->context = nullptr;
  return 0;
}

int32_t validate_file(li_rule_validator* v, const char* path, li_validation_context* c, bool named) {
  if (!v) return 0;
  d_string* text = new_d_string(FILE_CAPACITY);
  if (!text) return 0;
  // An unreadable file is reported and leaves the messages as they were; an
  // empty one is a text without lines.
  if (internal_load_filename_d_string(text, path) == 1 || load_file_allow_empty_d_string(text, path) == 1)
    validate(v, text->buf, text->len, c, named);
  free_d_string(text);
  return 0;
}

}  // namespace

namespace li_validator_detail {

// Gives for instance "syntax error: CONCEPT PRIORITY value must be integer x:a at line:3". A null
// or empty text adds nothing, while the " " that many callers pass counts as text and widens the
// gap. The number is 0 while no context is set.
void report(li_rule_validator* v, const char* message, const char* text) {
  d_string* m = v->messages;
  append_d_string(m, message);
  append_char_d_string(m, ' ');
  if (text && *text) {
    append_d_string(m, text);
    append_char_d_string(m, ' ');
  }
  append_d_string(m, "at line:");
  append_uint_d_string(m, v->context ? v->context->line : 0);
  append_char_d_string(m, '\n');
  v->nb_errors++;
}

// Returns false when a visitor stopped the walk or no tokenizing was possible. text must not lie
// in v->token, which is rewritten for every token.
bool for_each_token(li_rule_validator* v, const char* text, token_visit_fn visit, void* user) {
  tokenizer_o* t = v->tokenizer;
  tkzo_state* s = v->state;
  if (!t || !s || !t->first_token || !t->next_token) return false;
  size_t length = strlen(text);
  // r serves as the end test; the bounds are read from s. Both bounds are inclusive, so 3 and 5
  // mean three bytes.
  for (tkzo_state* r = t->first_token(t, s, text); r; r = t->next_token(t, s, text)) {
    if (s->end < s->start || s->end >= length) break;
    set_n_d_string(v->token, text + s->start, (uint64_t)(s->end - s->start + 1));
    if (!visit(v, v->token->buf, user)) return false;
  }
  return true;
}

namespace {
bool count_one(li_rule_validator*, const char*, void* user) {
  (*(uint32_t*)user)++;
  return true;
}
}  // namespace

uint32_t count_tokens(li_rule_validator* v, const char* text) {
  uint32_t n = 0;
  for_each_token(v, text, count_one, &n);
  return n;
}

// Decides between an XPath expression, which starts with "/", and a plain name. The error count
// may rise although 1 is returned, so callers must go by the result and not by the count.
uint32_t check_field_name(li_rule_validator* v, const char* name) {
  if (name[0] == '/') {
    // Errors left from an earlier expression would otherwise show up in the report of this one.
    clear_errors_xpath_syntax(v->xpath);
    if (check_syntax_xpath(name, v->xpath)) return 1;
    report(v, "syntax error: XPATH expr ", get_errors_xpath_syntax(v->xpath));
    return 0;
  }
  if (strchr(name, '/')) {
    // Read as a path that lost its leading "/": reported, yet usable.
    report(v, "syntax error: XPATH expr must start with /. ", name);
    return 1;
  }
  // The longest match from the first byte covers the whole name exactly when
  // the name is valid.
  size_t length = strlen(name);
  // Must be empty first, because the last entry is taken as the longest match of this name. For
  // "ab=c" the longest match ends at 2, not at 4, so the name is reported.
  clear_int_array(v->positions);
  // The automaton takes a 32-bit length; a name too long for it counts as not found instead of
  // being checked at a truncated length.
  uint32_t found = length < UINT32_MAX ? find_prefixes_fso(v->positions, nullptr, v->field_name, name, (uint32_t)length) : 0;
  if (found && (size_t)get_int_array(v->positions, found - 1) == length) return 1;
  report(v, "syntax error: invalid field name ", name);
  return 0;
}

}  // namespace li_validator_detail

// ---- validators

li_rule_validator* new_li_rule_validator(void) {
  // Zeroed memory gives owner 0 and null members, so a record that fails halfway can be handed to
  // free_li_rule_validator.
  li_rule_validator* v = (li_rule_validator*)alloc_zeroed_mem(sizeof(li_rule_validator));
  if (!v) return nullptr;
  qy_context* ctx = new_qy_context();
  if (ctx) {
    // The repository's operator lexer is shared; one made here joins the
    // repository so that later users share it too.
    li_repository* repository = get_li_repository();
    qlex* lexer = repository ? repository->operator_lexer : nullptr;
    if (!lexer) {
      lexer = new_operator_qlex_li_rule(ctx);
      if (lexer && repository) {
        repository->operator_lexer = lexer;
        lexer->refcount++;
      }
    }
    if (lexer) {
      // Our own reference: releasing the repository leaves the validator working.
      lexer->refcount++;
      v->lexer = lexer;
      v->parser = build_validator_parser(lexer, ctx);
    }
    v->field_name = compile_str_qreg(FIELD_NAME_PATTERN, 0, nullptr, ctx);
    free_qy_context(ctx, 0);
  }
  v->run = new_qlex_run_context();
  v->messages = new_d_string(MESSAGES_CAPACITY);
  v->xpath = new_xpath_syntax();
  v->positions = new_int_array(POSITIONS_ROOM);
  v->walk = new_ptr_array(NODES_ROOM);
  v->line = new_d_string(LINE_CAPACITY);
  v->cleaned = new_d_string(LINE_CAPACITY);
  v->token = new_d_string(TOKEN_CAPACITY);
  // All parts are tried before this one test, which leaves a single failure exit. Passing v->owner
  // makes the owner test in the release succeed.
  if (!v->lexer || !v->parser || !v->run || !v->messages || !v->xpath || !v->field_name || !v->positions ||
      !v->walk || !v->line || !v->cleaned || !v->token) {
    free_li_rule_validator(v, v->owner);
    return nullptr;
  }
  return v;
}

void free_li_rule_validator(li_rule_validator* v, uint32_t owner) {
  if (!v || v->owner != owner) return;
  // Counts 0 and 1 both mean the last holder, so a record fresh from creation is freed by its
  // first release.
  if (v->ref_count >= 2) {
    v->ref_count--;
    return;
  }
  if (v->tokenizer) free_tokenizer_o(v->tokenizer, v->owner);
  free_d_string(v->messages);
  free_qlex_run_context(v->run, 0);
  free_qlex(v->lexer, 0);
  free_qy(v->parser, 0);
  free_xpath_syntax(v->xpath, 0);
  release_or_destroy_fso(v->field_name);
  free_array(v->positions);
  free_array(v->walk);
  free_d_string(v->line);
  free_d_string(v->cleaned);
  free_d_string(v->token);
  free_mem(v);
}

int32_t set_tokenizer_li_rule_validator(li_rule_validator* v, tokenizer_o* t) {
  // Setting the same tokenizer again must not take another reference, as the validator gives back
  // just one.
  if (!v || v->tokenizer == t) return 1;
  // The new reference is taken before the old tokenizer is released. One with a nonzero owner key
  // is stored without being counted.
  if (t && t->owner == 0) t->ref_count++;
  if (v->tokenizer) free_tokenizer_o(v->tokenizer, v->owner);
  v->tokenizer = t;
  return 1;
}

int32_t load_tokenizer_li_rule_validator(li_rule_validator* v, const char* path) {
  if (!v) return 1;
  tokenizer_o* t = load_from_file_tokenizer_o(path);
  // A null is not passed on, because that would remove the tokenizer already in use.
  if (t) set_tokenizer_li_rule_validator(v, t);
  return 1;
}

void clear_messages_li_rule_validator(li_rule_validator* v) {
  if (!v) return;
  reset_d_string(v->messages);
  v->nb_errors = 0;
}

uint32_t get_nb_errors_li_rule_validator(li_rule_validator* v) { return v ? v->nb_errors : 0; }

// Never returns null, so the result can be printed or measured without a test.
const char* get_messages_li_rule_validator(li_rule_validator* v) {
  return v && v->messages && v->messages->buf ? v->messages->buf : "";
}

// ---- validation contexts

li_validation_context* new_li_validation_context(void) {
  li_validation_context* c = (li_validation_context*)alloc_zeroed_mem(sizeof(li_validation_context));
  if (!c) return nullptr;
  c->arguments = new_hash_string(ARGUMENT_BUCKETS, 0);
  // The indexes this turns on tie each name to its mark. The test of id_offsets below catches a
  // failure here.
  if (c->arguments) enable_ids_hash_string(c->arguments);
  c->argument_marks = new_d_string(10);
  c->scratch = new_d_string(100);
  c->free_nodes = new_ptr_array(NODES_ROOM);
  c->used_nodes = new_ptr_array(NODES_ROOM);
  if (!c->arguments || !c->arguments->id_offsets || !c->argument_marks || !c->scratch || !c->free_nodes ||
      !c->used_nodes) {
    free_li_validation_context(c, c->owner);
    return nullptr;
  }
  return c;
}

void free_li_validation_context(li_validation_context* c, uint32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->ref_count >= 2) {
    c->ref_count--;
    return;
  }
  if (c->arguments) free_hash_string(c->arguments);
  free_d_string(c->argument_marks);
  free_d_string(c->scratch);
  // Nodes sit in either the free or the used list and both are emptied. In a context that failed
  // during creation the two counts are 0, so the loops do not touch a missing array.
  for (uint32_t i = 0; i < c->nb_free; i++) free_node((li_validation_node*)get_ptr_array(c->free_nodes, i));
  for (uint32_t i = 0; i < c->nb_used; i++) free_node((li_validation_node*)get_ptr_array(c->used_nodes, i));
  free_array(c->free_nodes);
  free_array(c->used_nodes);
  free_mem(c);
}

// Called before each line as well as by users. The node lists and the line number are left alone.
void clear_li_validation_context(li_validation_context* c) {
  if (!c) return;
  clear_hash_string(c->arguments);
  reset_d_string(c->argument_marks);
  reset_d_string(c->scratch);
  c->nb_arguments = 0;
}

// ---- validations

int32_t validate_text_li_rule_validator(li_rule_validator* v, const char* text, li_validation_context* c) {
  // A null text becomes an empty one: no line is checked, but the outcome of the previous
  // validation is still cleared.
  return validate(v, text ? text : "", text ? strlen(text) : 0, c, false);
}

int32_t validate_file_li_rule_validator(li_rule_validator* v, const char* path, li_validation_context* c) {
  return validate_file(v, path, c, false);
}

int32_t validate_named_text_li_rule_validator(li_rule_validator* v, const char* text, li_validation_context* c) {
  return validate(v, text ? text : "", text ? strlen(text) : 0, c, true);
}

int32_t validate_named_file_li_rule_validator(li_rule_validator* v, const char* path, li_validation_context* c) {
  return validate_file(v, path, c, true);
}
