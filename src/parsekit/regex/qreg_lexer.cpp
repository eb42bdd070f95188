// The lexer of the regular-expression language, built by code: nothing can
// compile an expression before it exists, so its patterns are literals,
// character sets and automata edited by hand.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/regex/qreg.h"
#include "base/stream/stream.h"

namespace {

// Token types and their classes; the tree's operator codes are these classes.
struct type_class {
  const char* name;
  uint32_t token_class;
};
constexpr type_class TYPES[] = {
    {"__text", 1},   {"__ignore", 2},      {"STAR", 3},      {"PLUS", 4},         {"OS", 5},
    {"OSNOT", 6},    {"OPIGNORE", 7},      {"OP", 8},        {"CP", 9},           {"CS", 10},
    {"OR", 11},      {"SPECIAL_CHAR", 12}, {"QMARK", 13},    {"OB", 14},          {"CB", 15},
    {"MIN_NUM", 16}, {"MAX_NUM", 17},      {"FILENAME", 18}, {"NAME", 19},        {"COMMA", 20},
    {"HEX", 21},     {"OCTAL_0", 22},      {"OCTAL_1", 23},  {"START_ANCHOR", 24}, {"END_ANCHOR", 25},
};

// Literal rules: (state, literal, token type, next state).
struct literal_rule {
  uint32_t state;
  const char* literal;
  const char* type;
  uint32_t next;
};
constexpr literal_rule LITERALS[] = {
    {0, "\\", "__ignore", 1},  {0, "^", "START_ANCHOR", 0}, {0, "$", "END_ANCHOR", 0}, {0, "*", "STAR", 0},
    {0, "+", "PLUS", 0},       {0, "?", "QMARK", 0},        {0, "(", "OP", 0},         {0, "(?:", "OPIGNORE", 0},
    {0, "(?$", "FILENAME", 7}, {0, ")", "CP", 0},           {0, "|", "OR", 0},         {0, "[", "OS", 2},
    {0, "[^", "OSNOT", 2},     {0, "{", "OB", 3},           {0, ".", "SPECIAL_CHAR", 0},
    {1, "x", "__ignore", 9},   {1, "0", "__ignore", 10},    {1, "1", "__ignore", 11},  {2, "]", "CS", 0},
    {4, ",", "COMMA", 5},      {4, "}", "CB", 0},           {5, "}", "CB", 0},         {6, "}", "CB", 0},
    {8, ")", "CP", 0},
};

// The escaped letters that name a special character; the token's output is
// the backslash and the letter.
constexpr const char* SPECIAL_LETTERS = "anrtfedDwWsS";

constexpr uint32_t LAST_STATE = 11;

bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(uint32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Adds to state s a run of bytes accepted by allowed, from 1 to max_length
// bytes long (0: any length), as one token of type going to next.
bool add_run_rule(qlex_builder* b, uint32_t s, bool (*allowed)(uint32_t), uint32_t max_length, const char* type,
                  uint32_t next) {
  at_l13* a = state_automaton_qlex_builder(b, s);
  // The type is named already, with its class.
  uint32_t action = add_action_qlex_builder(b, next, b->types->add(b->types, type), nullptr);
  if (!a || action == QB_ABSENT) return false;
  uint32_t from = 0;
  uint32_t steps = max_length ? max_length : 1;
  for (uint32_t i = 0; i < steps; i++) {
    uint32_t to = add_state_atl13(a) - 1;
    if (to == UINT32_MAX) return false;
    for (uint32_t c = 1; c < 256; c++)
      if (allowed(c) && !add_trans_at_l13(a, from, c, to)) return false;
    a->states[to].value = action;
    from = to;
  }
  if (!max_length)
    for (uint32_t c = 1; c < 256; c++)
      if (allowed(c) && !add_trans_at_l13(a, from, c, from)) return false;
  return true;
}

// Inside brackets: a run of bytes other than backslash and "]", a backslash
// taking the next byte (any but 0 and 16) into the run.
bool add_bracket_rule(qlex_builder* b) {
  at_l13* a = state_automaton_qlex_builder(b, 2);
  uint32_t action = add_action_qlex_builder(b, 2, b->text_id, nullptr);
  if (!a || action == QB_ABSENT) return false;
  uint32_t run = add_state_atl13(a) - 1;
  uint32_t escape = add_state_atl13(a) - 1;
  if (run == UINT32_MAX || escape == UINT32_MAX) return false;
  a->states[run].value = action;
  for (uint32_t c = 1; c < 256; c++) {
    if (c == '\\') {
      if (!add_trans_at_l13(a, 0, c, escape) || !add_trans_at_l13(a, run, c, escape)) return false;
    } else if (c != ']') {
      if (!add_trans_at_l13(a, 0, c, run) || !add_trans_at_l13(a, run, c, run)) return false;
    }
    if (c != QREG_EPSILON && !add_trans_at_l13(a, escape, c, run)) return false;
  }
  return true;
}

bool name_byte(uint32_t c) { return c <= 252 && c != ')'; }
bool hex_byte(uint32_t c) { return is_hex_digit(c); }
bool digit_byte(uint32_t c) { return is_digit(c); }

bool add_rules(qlex_builder* b) {
  for (const type_class& t : TYPES)
    if (set_token_type_qlex_builder(b, t.name, t.token_class) == QB_ABSENT) return false;
  if (!set_state_qlex_builder(b, LAST_STATE, 0)) return false;
  for (const literal_rule& r : LITERALS)
    if (!add_text_rule_qlex_builder(b, r.state, r.literal, r.next, r.type, nullptr)) return false;
  uint8_t work[256];
  // Every byte that is no operator is itself.
  if (!add_charset_rule_qlex_builder(b, 0, "[^*+?(){}|\\[\\].\\\\^$]", 0, "__text", work)) return false;
  for (const char* c = SPECIAL_LETTERS; *c; c++) {
    const char letter[2] = {*c, 0};
    const char output[3] = {'\\', *c, 0};
    if (!add_text_rule_qlex_builder(b, 1, letter, 0, "SPECIAL_CHAR", output)) return false;
  }
  if (!add_charset_rule_qlex_builder(b, 1, "[^anrtfedDwWsSx01]", 0, "__text", work)) return false;
  return add_bracket_rule(b) && add_run_rule(b, 3, digit_byte, 0, "MIN_NUM", 4) &&
         add_run_rule(b, 5, digit_byte, 0, "MAX_NUM", 6) && add_run_rule(b, 7, name_byte, 0, "NAME", 8) &&
         add_run_rule(b, 9, hex_byte, 2, "HEX", 0) && add_run_rule(b, 10, digit_byte, 2, "OCTAL_0", 0) &&
         add_run_rule(b, 11, digit_byte, 2, "OCTAL_1", 0);
}

}  // namespace

qlex* build_lexer_qreg(void) {
  qlex_builder* b = new_qlex_builder();
  if (!b) return nullptr;
  qlex* x = add_rules(b) ? finish_qlex_builder(b) : nullptr;
  free_qlex_builder(b, 0);
  return x;
}
