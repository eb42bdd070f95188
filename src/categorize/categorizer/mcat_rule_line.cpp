// The rule-line checker's scan.
#include "categorize/categorizer/mcat_rule_line.h"

#include <string.h>

#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_validator.h"

namespace {

const char* const ID_MISSING = "Rule Id Missing";
const char* const UNMATCHED =
    "The syntax is invalid because unmatched parentheses exist or a comma is missing after an operator.\n";
const char* const SYNTAX_ERROR_AT = "Syntax error at ";
const char* const UNKNOWN_OPERATOR_AT = "Unknown operator at ";
const char* const MISSING_CLOSING_QUOTE = "Missing closing quote.\n";
const char* const MISSING_QUOTE = "Missing quote.\n";
const char* const SLASH_AT = "Invalid slash character in XML field definition at ";
const char* const MISSING_NUMBER = "Missing numeric argument.\n";
const char* const ERROR_AT = "Error at \n";
const char* const VALIDATOR_REJECTED = "Syntax Error";

// Operator names in the order they are tried: the first that begins the text wins.
const char* const OPERATORS[] = {"AND",   "MIN_",      "NOTINDIST_", "ORDDIST_", "DIST_",  "SENT",    "START_",
                                 "END_",  "MINOC_",    "MAXOC_",     "MAXPAR_",  "MAXSENT_", "NOTINSENT", "NOTINPAR",
                                 "NOTIN", "PARPOS_",   "PAR",        "ORD",      "OR",     "NOT"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct scan {
  d_string* message;
  bool failed;        // a result of 0 is decided
  bool field_failed;  // a field term ended wrongly: the line fails at its term's end
};

// Sets the message to text followed by rest (when given) and fails.
const char* fail(scan* s, const char* text, const char* rest = nullptr) {
  if (s->message) {
    set_d_string(s->message, text);
    if (rest) append_d_string(s->message, rest);
  }
  s->failed = true;
  return nullptr;
}

// Past a leading decimal number (digits, an optional fraction and exponent,
// read the same in every locale); p itself when there is none.
const char* past_number(const char* p) {
  const char* q = p;
  while (is_digit(*q)) q++;
  if (q == p) return p;
  if (*q == '.') {
    q++;
    while (is_digit(*q)) q++;
  }
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') e++;
    if (is_digit(*e)) {
      while (is_digit(*e)) e++;
      q = e;
    }
  }
  return q;
}

// After a term or value: the next character must end the operand.
const char* after_operand(scan* s, const char* p) {
  if (*p != ',' && *p != ')') return fail(s, SYNTAX_ERROR_AT, p);
  if (s->field_failed) {
    s->failed = true;
    return nullptr;
  }
  return p;
}

// A quoted term whose opening quote is at p; the character after it.
const char* quoted_term(scan* s, const char* p) {
  const char* q = p + 1;
  if (*q == '@') q++;
  for (; *q; q++)
    if (*q == '"' && q[-1] != '\\') return after_operand(s, q + 1);
  return fail(s, MISSING_CLOSING_QUOTE);
}

// The value after a field name at p: 0, 1 or a quoted term.
const char* field_value(scan* s, const char* p) {
  if (*p != '"' && !is_digit(*p)) return fail(s, MISSING_QUOTE);
  if (*p == '0' || *p == '1') return after_operand(s, p + 1);
  return quoted_term(s, p);
}

// A field term whose "_" is at p; the character after it.
const char* field_term(scan* s, const char* p) {
  const char* start = p + 1;
  bool path = *start == '/';
  bool backslash = false, equals = false;
  uint32_t brackets = 0;
  const char* q = start;
  for (; *q && *q != ':' && *q != ','; q++) {
    char c = *q;
    if (!path && (c == '"' || c == '(' || c == ')' || c == '<' || c == '>')) break;
    if (c == '/' && !path) return fail(s, SLASH_AT, q);
    if (c == '\\') backslash = true;
    else if (c == '[') brackets++;
    else if (c == ']' && brackets) brackets--;
    else if (c == '=' && !brackets) equals = true;
  }
  if (*q == '<' || *q == '>') {
    const char* v = q + 1;
    if (*v != '"' && !is_digit(*v)) return fail(s, MISSING_QUOTE);
    const char* end = past_number(v);
    if (end == v) return fail(s, MISSING_NUMBER);
    return after_operand(s, end);
  }
  if (*q == '"' && backslash && equals) {
    // An attribute selector: name\attribute="value", then the colon.
    const char* colon = strchr(q, ':');
    if (!colon) return fail(s, MISSING_QUOTE);
    return field_value(s, colon + 1);
  }
  if (*q == ':') return field_value(s, q + 1);
  // Ended in any other way: the line fails, but a later error may say more.
  if (s->message) {
    set_d_string(s->message, ERROR_AT);
    append_d_string(s->message, q);
  }
  s->field_failed = true;
  return field_value(s, q);
}

// "(" at p: the operator name that must follow; the character to go on from.
const char* operator_name(scan* s, const char* p) {
  const char* name = p + 1;
  for (const char* op : OPERATORS) {
    size_t n = strlen(op);
    if (strncmp(name, op, n) != 0) continue;
    const char* q = name + n;
    // A numbered operator's argument runs to the comma.
    if (op[n - 1] == '_')
      while (*q && *q != ',') q++;
    return q;
  }
  return fail(s, UNKNOWN_OPERATOR_AT, name);
}

// The scan of the whole line; 1 when it is well formed. *body receives where
// the rule text starts.
uint32_t scan_line(d_string* message, const char* line, const char** body) {
  scan s = {message, false, false};
  if (!line) return 0;
  const char* p = line;
  if (!is_digit(*p)) return fail(&s, ID_MISSING), 0;
  while (is_digit(*p)) p++;
  if (*p != ':') return fail(&s, ID_MISSING), 0;
  const char* second = strchr(p + 1, ':');
  if (!second) return fail(&s, ID_MISSING), 0;
  p = second + 1;
  *body = p;
  uint32_t opened = 0, closed = 0;
  while (p) {
    switch (*p) {
      case 0:
        if (opened != closed) return fail(&s, UNMATCHED), 0;
        return 1;
      case ' ':
        p++;
        break;
      case ',':
        if (p[1] != ' ' && p[1] != '"' && p[1] != '(' && p[1] != '_') return fail(&s, SYNTAX_ERROR_AT, p + 1), 0;
        p++;
        break;
      case '(':
        opened++;
        p = operator_name(&s, p);
        break;
      case ')':
        closed++;
        p++;
        break;
      case '"':
        p = quoted_term(&s, p);
        break;
      case '_':
        p = field_term(&s, p);
        break;
      default:
        return fail(&s, SYNTAX_ERROR_AT, p), 0;
    }
  }
  return 0;
}

}  // namespace

uint32_t check_rule_line_mcatobj(d_string* message, const char* line) {
  const char* body = nullptr;
  return scan_line(message, line, &body);
}

uint32_t check_rule_line_validated_mcatobj(d_string* message, const char* line, mcat_rule_validator* validator,
                                           mcat_rule_validator_context* context) {
  const char* body = nullptr;
  if (!scan_line(message, line, &body)) return 0;
  if (check_rule_mcat_rule_validator(validator, context, body)) return 1;
  if (message) {
    const char* why = validator && validator->message ? validator->message->buf : "";
    set_d_string(message, *why ? why : VALIDATOR_REJECTED);
  }
  return 0;
}
