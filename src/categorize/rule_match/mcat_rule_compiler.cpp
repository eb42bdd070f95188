// The rule compiler and, in the same pass, the ruxo translation of a rule.
#include "categorize/rule_match/mcat_rule_compiler.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/stack/stack.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_rule_macros.h"

// ---- work objects

mcat_compile_scratch* new_mcat_compile_scratch(void) {
  // The zero fill leaves null each member that is not made yet, so the free function can take a
  // half-built object when one of the allocations below fails.
  mcat_compile_scratch* s = (mcat_compile_scratch*)alloc_zeroed_mem(sizeof(mcat_compile_scratch));
  if (!s) return nullptr;
  s->open_nodes = new_int_stack(1000);
  s->node_parent = new_int_array(500);
  s->node_opcode = new_int_array(500);
  s->node_count_at = new_int_array(500);
  s->node_operands = new_int_array(500);
  s->node_out_at = new_int_array(500);
  s->term_meta = new_int_array(1000);
  s->groups_seen = new_hash_string(100, 0);
  s->text = new_d_string(1000);
  s->field = new_d_string(100);
  s->side = new_d_string(100);
  s->work = new_d_string(1000);
  if (!s->open_nodes || !s->node_parent || !s->node_opcode || !s->node_count_at || !s->node_operands ||
      !s->node_out_at || !s->term_meta || !s->groups_seen || !s->text || !s->field || !s->side || !s->work) {
    free_mcat_compile_scratch(s);
    return nullptr;
  }
  return s;
}

void free_mcat_compile_scratch(mcat_compile_scratch* s) {
  if (!s) return;
  if (s->open_nodes) free_stack(s->open_nodes);
  int_array* arrays[] = {s->node_parent, s->node_opcode, s->node_count_at, s->node_operands, s->node_out_at,
                         s->term_meta};
  for (int_array* a : arrays)
    if (a) free_array(a);
  free_hash_string(s->groups_seen);
  free_d_string(s->text);
  free_d_string(s->field);
  free_d_string(s->side);
  free_d_string(s->work);
  free_mem(s);
}

// The state keeps the fields, macros and group name pointers as given, and its free function
// leaves them alone: the caller owns them, and they must outlive the compiling. The term counter
// and the metadata text length start at 0 through the zero fill and then run on from rule to rule.
mcat_rule_build_state* new_mcat_rule_build_state(mcat_fields* fields, mcat_rule_macros* macros,
                                                 const char* group_names, uint32_t rule_bound) {
  mcat_rule_build_state* b = (mcat_rule_build_state*)alloc_zeroed_mem(sizeof(mcat_rule_build_state));
  if (!b) return nullptr;
  b->fields = fields;
  b->macros = macros;
  b->group_names = group_names;
  b->rule_bound = rule_bound;
  b->meta_numbers = new_int_array(1000);
  b->term_marks = new_d_string(1000);
  b->meta_text_flags = new_d_string(1000);
  b->meta_text_offsets = new_int_array(1000);
  b->meta_texts = new_d_string(10000);
  b->u_numbers = new_hash_long(1000);
  b->scratch = new_mcat_compile_scratch();
  if (!b->meta_numbers || !b->term_marks || !b->meta_text_flags || !b->meta_text_offsets || !b->meta_texts ||
      !b->u_numbers || !b->scratch) {
    free_mcat_rule_build_state(b);
    return nullptr;
  }
  return b;
}

void free_mcat_rule_build_state(mcat_rule_build_state* b) {
  if (!b) return;
  if (b->meta_numbers) free_array(b->meta_numbers);
  free_d_string(b->term_marks);
  free_d_string(b->meta_text_flags);
  if (b->meta_text_offsets) free_array(b->meta_text_offsets);
  free_d_string(b->meta_texts);
  free_hash_long(b->u_numbers);
  free_mcat_compile_scratch(b->scratch);
  free_mem(b);
}

// One object can serve for rule after rule. The counts set at the end of a compile, not the array
// sizes, tell how much of the program and term lists belongs to the latest rule. The trailers
// differ: they are indexed by rule number and keep the entries of earlier rules.
mcat_compiled_rule* new_mcat_compiled_rule(void) {
  mcat_compiled_rule* r = (mcat_compiled_rule*)alloc_zeroed_mem(sizeof(mcat_compiled_rule));
  if (!r) return nullptr;
  r->program = new_int_array(1000);
  r->term_texts = new_d_string(1000);
  r->term_fields = new_int_array(1000);
  r->term_ids = new_int_array(1000);
  r->node_weights = new_float_array(500);
  r->weight_types = new_int_array(500);
  r->message = new_d_string(100);
  r->trailers = new_int_array(100);
  if (!r->program || !r->term_texts || !r->term_fields || !r->term_ids || !r->node_weights || !r->weight_types ||
      !r->message || !r->trailers) {
    free_mcat_compiled_rule(r);
    return nullptr;
  }
  return r;
}

void free_mcat_compiled_rule(mcat_compiled_rule* r) {
  if (!r) return;
  void* arrays[] = {r->program, r->term_fields, r->term_ids, r->node_weights, r->weight_types, r->trailers};
  for (void* a : arrays)
    if (a) free_array(a);
  free_d_string(r->term_texts);
  free_d_string(r->message);
  free_mem(r);
}

// ---- the pass

namespace {

constexpr uint32_t NONE = QB_ABSENT;
// Stands for a node whose brackets gave no number. open_node replaces it with 1.0 once its weight
// checks have passed, so later readers do not meet it in a rule that compiled.
constexpr float WEIGHT_UNSET = 100000000.0f;

enum : uint32_t {
  OP_AND = 1, OP_OR = 2, OP_NOT = 3, OP_PARPOS = 17, OP_NOTIN = 14, OP_NOTINSENT = 15, OP_NOTINPAR = 16,
  OP_NOTINDIST = 20
};

struct keyword {
  const char* word;
  uint32_t length;
  uint32_t opcode;
  // A decimal follows the word directly, as in "MIN_3", and goes into the program right after the
  // opcode.
  bool numbered;
  const char* ruxo;         // what the translation writes
  bool ruxo_number;         // followed by the number
  const char* note;         // what the translation notes, or null
};

// Matched as prefixes in this order: longer keywords before their prefixes.
const keyword KEYWORDS[] = {
    {"AND", 3, 1, false, "AND", false, nullptr},
    {"ORDDIST_", 8, 18, true, "ORDDIST_", true, nullptr},
    {"ORD", 3, 10, false, "ORD", false, nullptr},
    {"OR", 2, 2, false, "OR", false, nullptr},
    {"NOTINSENT", 9, 15, false, "", false, "NOTINSENT not supported in RUXO\n"},
    {"NOTINPAR", 8, 16, false, "", false, "NOTINPAR not supported in RUXO\n"},
    {"NOTINDIST_", 10, 20, true, "", false, "NOTINDIST not supported in RUXO\n"},
    {"NOTIN", 5, 14, false, "OR", false, "NOTIN is simulated RUXO using NO_BREAK\n"},
    {"NOT", 3, 3, false, "", false, nullptr},
    {"MIN_", 4, 4, true, "AND", false, "MIN replaced with AND in RUXO\n"},
    {"DIST_", 5, 5, true, "DIST_", true, nullptr},
    {"SENT", 4, 6, false, "SENT", false, nullptr},
    {"PARPOS_", 7, 17, true, "PARA", false, "PARPOS replaced with PARA in RUXO\n"},
    {"PAR", 3, 7, false, "PARA", false, nullptr},
    {"START_", 6, 8, true, "SENTSTART_", true, "START replaced with SENTSTART in RUXO\n"},
    {"END_", 4, 9, true, "SENTEND_", true, "END replaced with SENTEND in RUXO\n"},
    {"MINOC_", 6, 11, true, "OR", false, "MINOC replaced with OR in RUXO\n"},
    {"MAXOC_", 6, 19, true, "OR", false, "MAXOC replaced with OR in RUXO\n"},
    {"MAXPAR_", 7, 12, true, "PARA", false, "MAXPAR replaced with PARA in RUXO\n"},
    {"MAXSENT_", 8, 13, true, "PARA", false, "MAXSENT replaced with PARA in RUXO\n"},
};

const char MSG_UNEXPECTED_END[] = "Unexpected end of rule. (Perhaps missing ')'.)";

// A decimal as the C library's atoi reads it (leading white space, a sign, digits),
// saturating at the 32-bit bounds instead of overflowing.
int32_t parse_decimal(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) s++;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    // The cap after each digit holds v at 2147483648 or less, so the next step reaches at most
    // 21474836489 and cannot overflow 64 bits, however long the run of digits.
    v = v * 10 + (*s - '0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  // The negative side may use the full 2147483648, the positive side one less: "-9999999999" gives
  // -2147483648 and "9999999999" gives 2147483647.
  if (negative) return (int32_t)(-v);
  return v > 2147483647LL ? 2147483647 : (int32_t)v;
}

// The "C" locale, made once: weights read the same whatever locale the host set.
locale_t c_locale(void) {
  // A local static is initialised once, even when several threads arrive together. If newlocale
  // fails it yields 0, and read_weights then takes no characters and refuses the weight.
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return c;
}

// The state of one call, built anew for each rule. What must last from rule to rule, such as the
// term counter, sits in the build state instead.
struct pass {
  const char* t;
  size_t p;
  // The first character after the "number:" head, or 0 when translating. Messages about a rule
  // that ends too early point here, since the place of the missing character is unknown.
  size_t expr_start;
  mcat_rule_build_state* b;
  mcat_compile_scratch* s;
  mcat_compiled_rule* out;
  const mcat_ruxo_outputs* rx;
  int32_t rule;
  bool rule_indexed;  // the rule number may index the per-rule tables
  // The node whose operands are being read; NONE before the root opens and after it closes.
  uint32_t current;
  uint32_t next_node;
  uint32_t pc;
  uint32_t term_count;
  uint32_t first_term;
  bool failed;
  bool complete;
  // Set when a message has chosen its own position; otherwise the reported stop is where reading
  // halted.
  bool stop_fixed;
  size_t stop;
  bool has_weights;
  bool inside_f;
  // How many NW nodes are open around the position. A node's own NW is added only after its
  // checks, so during them this counts ancestors alone.
  uint32_t open_nw;
  bool has_meta;
  bool groups_entered;
  bool has_trailer;  // the rule ended with ":n:"
  int32_t trailer;
  // translation state: node numbers or NONE
  uint32_t unsupported;
  uint32_t not_node;
  uint32_t notin_node;
  // The output length before this rule wrote anything. Text before it belongs to the caller and is
  // not cut.
  uint64_t out_start;
};

// Only records the failure: the caller must return or read on by itself. A later message replaces
// an earlier one, which some callers use to give a more exact text.
void fail(pass* c, const char* message) {
  c->failed = true;
  set_d_string(c->out->message, message);
}

void fail_at(pass* c, const char* message, size_t stop) {
  fail(c, message);
  c->stop_fixed = true;
  c->stop = stop;
}

void emit(pass* c, int32_t word) { set_int_array(c->out->program, c->pc++, word); }

uint32_t node_value(int_array* a, uint32_t node) { return (uint32_t)get_int_array(a, node); }

// Operator words, commas and parentheses are written only while no unsupported, NOT or NOTIN node
// holds the output back. Terms follow their own rules in term_sink and translate_quoted, because a
// NOT term is still written.
bool token_echo(const pass* c) {
  return c->rx && c->unsupported == NONE && c->not_node == NONE && c->notin_node == NONE;
}

// Where field characters and term texts go: nowhere below an unsupported node, the
// side text inside a NOTIN operand, else the output.
d_string* term_sink(pass* c) {
  if (!c->rx || c->unsupported != NONE) return nullptr;
  return c->notin_node != NONE ? c->s->side : c->rx->output;
}

void note(pass* c, const char* text) {
  if (c->rx && c->rx->notes) append_fast_d_string(c->rx->notes, text);
}

// Shortens the output and leaves it alone if it is already short enough. The length is raised to
// out_start first, so a length of 0 means "drop all this rule wrote".
void cut_output(pass* c, uint64_t length) {
  d_string* o = c->rx->output;
  if (length < c->out_start) length = c->out_start;
  if (length >= o->len) return;
  o->buf[length] = 0;
  set_len_d_string(o, length);
}

bool is_notin_with_operand(const pass* c, uint32_t node) {
  return node != NONE && node_value(c->s->node_opcode, node) == OP_NOTIN &&
         node_value(c->s->node_operands, node) >= 1;
}

// A comma between operands: echoed, except inside a NOTIN node that already has its
// first operand, whose later operands go to the NO_BREAK list instead.
void translate_comma(pass* c) {
  if (!c->rx) return;
  if (is_notin_with_operand(c, c->current)) {
    // In (NOTIN,"a","b") the comma after the keyword finds no operand yet and is echoed. The one
    // after "a" sets notin_node, which silences the echo until close_node meets the same node
    // again.
    if (c->notin_node == NONE) c->notin_node = c->current;
    return;
  }
  if (token_echo(c)) append_fast_d_string(c->rx->output, ",");
}

void skip_blanks(pass* c) {
  while (c->t[c->p] == ' ') c->p++;
}

void skip_blanks_and_lines(pass* c) {
  while (c->t[c->p] == ' ' || c->t[c->p] == '\n') c->p++;
}

// ---- operator nodes

// Node weights after the keyword: "[" item "]" groups, each item a number, F or NW.
void read_weights(pass* c, uint32_t node) {
  float_array* weights = c->out->node_weights;
  int_array* types = c->out->weight_types;
  while (!c->failed && c->t[c->p] == '[') {
    c->has_weights = true;
    // A note is more than information: compile_rule_mcatrules returns 0 when the notes are not
    // empty.
    note(c, "Partial Rule Weighting not supported in RUXO\n");
    c->p++;
    skip_blanks_and_lines(c);
    char ch = c->t[c->p];
    if ((ch >= '0' && ch <= '9') || ch == '.') {
      const char* start = c->t + c->p;
      char* end = (char*)start;
      locale_t loc = c_locale();
      float v = loc ? strtof_l(start, &end, loc) : 0.0f;
      size_t taken = (size_t)(end - start);
      // Numbers are refused inside an F node. Below an open NW node they must lie from 0 up to but
      // not including 1, so "[0.5]" passes and "[1]" fails. A lone "." is refused because nothing
      // was taken.
      if (c->inside_f || taken == 0 || (c->open_nw && !(v >= 0.0f && v < 1.0f))) {
        fail(c, "Illegal node weight.");
        return;
      }
      set_float_array(weights, node, v);
      c->p += taken;
    } else if (ch == 'F') {
      // A type and a number may stand on the same node in separate brackets, as in "[NW][0.5]",
      // but a second type after a recorded one is an error.
      if (get_int_array(types, node) != 0) {
        fail(c, "Node cannot have more than one weight type.");
        return;
      }
      if (!c->inside_f) set_int_array(types, node, 1);
      c->p++;
    } else if (ch == 'N' && c->t[c->p + 1] == 'W') {
      if (get_int_array(types, node) != 0) {
        fail(c, "Node cannot have more than one weight type.");
        return;
      }
      set_int_array(types, node, 3);
      c->p += 2;
    } else {
      fail(c, "Invalid node weight type.");
      return;
    }
    skip_blanks_and_lines(c);
    if (c->t[c->p] != ']') {
      fail(c, "Invalid node weight type or missing ']'.");
      return;
    }
    c->p++;
    skip_blanks_and_lines(c);
  }
}

void open_node(pass* c) {
  mcat_compile_scratch* s = c->s;
  size_t paren = c->p;
  bool echo = token_echo(c);
  // Taken before the "(" is written, so that close_node can remove the node with its parenthesis
  // if it turns out to have no operands.
  uint64_t out_at = c->rx ? c->rx->output->len : 0;
  if (echo) append_fast_d_string(c->rx->output, "(");
  c->p++;
  const keyword* k = nullptr;
  for (const keyword& candidate : KEYWORDS)
    if (strncmp(c->t + c->p, candidate.word, candidate.length) == 0) {
      k = &candidate;
      break;
    }
  if (!k) {
    fail_at(c, "Illegal operator.", paren);
    return;
  }
  size_t keyword_at = c->p;
  c->p += k->length;
  int32_t number = 0;
  if (k->numbered) {
    // The digits are parsed here, then the position moves on to the "," or "[" that ends the
    // number.
    number = parse_decimal(c->t + c->p);
    while (c->t[c->p] && c->t[c->p] != ',' && c->t[c->p] != '[') c->p++;
  } else {
    skip_blanks_and_lines(c);
  }
  if (echo) {
    append_fast_d_string(c->rx->output, k->ruxo);
    if (k->ruxo_number) append_int_fast_d_string(c->rx->output, number);
    if (k->note) note(c, k->note);
  }
  // The node: one more operand of its parent, numbered in prefix order.
  uint32_t parent = c->current;
  if (parent != NONE) set_int_array(s->node_operands, parent, (int32_t)node_value(s->node_operands, parent) + 1);
  uint32_t node = c->next_node++;
  // The depth is compared before and after the push, since a push that did not take would leave
  // close_node popping the wrong node.
  uint32_t depth = get_count_stack(s->open_nodes);
  push_int_stack(s->open_nodes, (int32_t)node);
  if (get_count_stack(s->open_nodes) != depth + 1) {
    fail(c, MSG_UNEXPECTED_END);  // no memory for the stack: the rule cannot be read on
    return;
  }
  set_int_array(s->node_parent, node, (int32_t)parent);
  set_int_array(s->node_out_at, node, (int32_t)out_at);
  set_int_array(s->node_operands, node, 0);
  set_int_array(s->node_opcode, node, (int32_t)k->opcode);
  // The arrays are reused from rule to rule, so each node clears its own entries when it opens.
  set_float_array(c->out->node_weights, node, WEIGHT_UNSET);
  set_int_array(c->out->weight_types, node, 0);
  if (echo) {
    uint32_t op = k->opcode;
    bool unsupported = op == OP_NOTINSENT || op == OP_NOTINPAR || op == OP_NOTINDIST;
    // Set after the echo above on purpose: the node's "(" and keyword text have gone out under its
    // parent's state, and only what follows is held back.
    if (unsupported) c->unsupported = node;
    if (op == OP_NOT) c->not_node = node;
    // Neither writes its own "(": it goes with the separator before it.
    if (unsupported || op == OP_NOT) cut_output(c, c->rx->output->len >= 2 ? c->rx->output->len - 2 : 0);
  }
  read_weights(c, node);
  if (c->failed) return;
  // Weight rules: a weighted node marks its ancestors, and below NW nodes every
  // weighted node must sit directly under an unbroken run of NW nodes.
  int_array* types = c->out->weight_types;
  float weight = 0.0f;
  get_float_array(c->out->node_weights, node, &weight);
  uint32_t type = (uint32_t)get_int_array(types, node);
  if (c->has_weights) {
    // A node counts as weighted through a number, F or NW. The weight still holds the unset mark
    // here if no number came, which is why the default is filled in only further down.
    bool weighted = type == 1 || type == 3 || weight != WEIGHT_UNSET;
    if (weighted) {
      if (c->open_nw == 0) {
        // Type 2 marks a node that has a weighted node somewhere below it. The walk goes up to the
        // root, whose parent is NONE.
        for (uint32_t a = parent; a != NONE; a = node_value(s->node_parent, a)) set_int_array(types, a, 2);
      } else {
        uint32_t a = parent;
        // With two NW nodes open, both the parent and the grandparent must be NW. A plain node
        // between them breaks the run and fails the rule.
        for (uint32_t i = 0; i < c->open_nw; i++) {
          if (a == NONE || get_int_array(types, a) != 3) {
            fail(c, "All children of normalized weighted nodes must be normalized.");
            return;
          }
          a = node_value(s->node_parent, a);
        }
      }
    }
  }
  // Counted only now, after the checks, so the node is not held to its own NW; close_node takes it
  // off again.
  if (type == 3) c->open_nw++;
  if (type == 1) c->inside_f = true;
  if (weight == WEIGHT_UNSET) {
    // A child directly below an NW node needs a number, unless it is itself an F or NW node.
    // Elsewhere a missing weight becomes 1.0.
    if (type != 1 && type != 3 && parent != NONE && get_int_array(types, parent) == 3) {
      fail(c, "Child nodes of normalized weighted nodes must have weights.");
      return;
    }
    set_float_array(c->out->node_weights, node, 1.0f);
  }
  if (c->t[c->p] != ',' && c->t[c->p] != ')') {
    fail(c, "Illegal operator or missing comma after operator.");
    return;
  }
  // A single operator other than OR clears the flag for the whole rule.
  if (k->opcode != OP_OR) c->out->only_or = 0;
  // The program is written in prefix order: the opcode, its number if it has one, and the operand
  // count except for NOT. With term ids starting at 0, (AND,"a",(NOT,"b")) becomes 1, 2, 1000, 3,
  // 1001.
  emit(c, (int32_t)k->opcode);
  if (k->numbered) {
    int32_t stored = number;
    // PARPOS numbers are stored one lower: 3 becomes 2, while 1 and 0 both become 0. The lowest
    // 32-bit value stays as it is, because subtracting from it would overflow.
    if (k->opcode == OP_PARPOS) stored = number == 0 ? 0 : (number == INT32_MIN ? INT32_MIN : number - 1);
    emit(c, stored);
  }
  if (k->opcode != OP_NOT) {
    // The operand count is unknown until the ")" is read, so a 0 holds its place and close_node
    // fills it in.
    set_int_array(s->node_count_at, node, (int32_t)c->pc);
    emit(c, 0);
  } else {
    set_int_array(s->node_count_at, node, (int32_t)NONE);
    // The parent must be a direct AND. A NOT at the root has no parent and fails in the same way.
    if (parent == NONE || node_value(s->node_opcode, parent) != OP_AND) {
      fail_at(c, "A NOT operator must occur underneath an AND operator to be valid.", keyword_at);
      return;
    }
  }
  c->current = node;
}

// After a ")" that leaves nodes open, and on text after the root's ")".
void check_after_close(pass* c) {
  skip_blanks(c);
  char ch = c->t[c->p];
  if (ch == ',') {
    // The comma is consumed here rather than in the main loop, so that a missing operand after a
    // nested node is caught at once: after ")," only a quote, "(" or "_" may follow.
    c->p++;
    translate_comma(c);
    skip_blanks(c);
    ch = c->t[c->p];
    if (ch != '"' && ch != '(' && ch != '_') fail(c, "Invalid or missing operand.");
  } else if (ch && ch != ')' && ch != ':') {
    fail(c, "Invalid operand or missing comma.");
  }
}

// A complete rule may carry its number as ":digits:" (a relation's id, for one):
// the rule compiles and the number becomes its trailer. Any other tail is left
// for the caller to reject.
bool read_rule_tail(pass* c) {
  const char* t = c->t;
  size_t q = c->p;
  // ":42:" with blanks at most behind it is accepted and gives trailer 42. ":42", "::" and ":42:x"
  // return false with the position unmoved.
  if (t[q] != ':') return false;
  size_t digits = ++q;
  while (t[q] >= '0' && t[q] <= '9') q++;
  if (q == digits || t[q] != ':') return false;
  size_t end = q + 1;
  while (t[end] == ' ') end++;
  if (t[end]) return false;
  c->trailer = parse_decimal(t + digits);
  c->has_trailer = true;
  c->p = end;
  c->complete = true;
  return true;
}

void close_node(pass* c) {
  mcat_compile_scratch* s = c->s;
  if (c->current == NONE || get_count_stack(s->open_nodes) == 0) {
    fail(c, "Too many ')'s in rule.");
    return;
  }
  uint32_t node = c->current;
  uint32_t operands = node_value(s->node_operands, node);
  uint32_t count_at = node_value(s->node_count_at, node);
  // Fills in the count that open_node left as 0. NOT nodes have no such slot and are skipped.
  if (count_at != NONE) set_int_array(c->out->program, count_at, (int32_t)operands);
  int32_t type = get_int_array(c->out->weight_types, node);
  if (type == 1) c->inside_f = false;
  if (type == 3 && c->open_nw) c->open_nw--;
  pop_int_stack(s->open_nodes);
  if (c->rx) {
    // The order matters. The NOTIN mark goes before the echo test, so the NOTIN node gets its own
    // ")". The other two marks go after it, because an unsupported node writes nothing and a NOT's
    // ")" is already written with its term.
    if (c->notin_node == node) c->notin_node = NONE;
    if (token_echo(c)) {
      // A node without operands leaves nothing behind, its "(" included.
      if (operands == 0)
        cut_output(c, node_value(s->node_out_at, node));
      else
        append_fast_d_string(c->rx->output, ")");
    }
    if (c->unsupported == node) c->unsupported = NONE;
    if (c->not_node == node) c->not_node = NONE;
  }
  c->p++;
  if (get_count_stack(s->open_nodes)) {
    // After the pop the top of the stack is the parent, which becomes the node that takes further
    // operands.
    c->current = (uint32_t)top_int_stack(s->open_nodes);
    check_after_close(c);
    return;
  }
  c->current = NONE;
  skip_blanks(c);
  if (!c->t[c->p]) {
    c->complete = true;
    return;
  }
  if (read_rule_tail(c)) return;
  // The general message is set first, and the check below may replace it: a stray word after the
  // root gives "Invalid operand or missing comma.", while a further ")" keeps this one.
  fail(c, "Extra characters after end of rule (Too many ')'s).");
  check_after_close(c);
}

// ---- terms

// The field id of a term written without field: the groups' shared id when group
// names are given, else the field "all".
uint32_t default_field(pass* c) {
  mcat_fields* f = c->b->fields;
  // The group names are entered once per rule, at the first term without a field; later terms go
  // straight to the result below.
  if (c->b->group_names && !c->groups_entered) {
    c->groups_entered = true;
    d_string* name = c->s->work;
    const char* g = c->b->group_names;
    for (;;) {
      reset_d_string(name);
      // Blanks are dropped wherever they stand, so "a, b" yields "a" and "b". An empty name
      // between two commas is skipped.
      for (; *g && *g != ','; g++)
        if (*g != ' ') append_char_d_string(name, *g);
      if (name->len) add_group_mcat_fields(f, name->buf, c->s->groups_seen);
      if (!*g) break;
      g++;
    }
  }
  if (f->group_count) return f->first_group;
  return add_name_mcat_fields(f, "all");
}

// Reads a field name from the position into the scratch; false after a failure.
bool read_field_name(pass* c) {
  d_string* name = c->s->field;
  reset_d_string(name);
  const char* t = c->t;
  // A name that starts with "/" may contain quotes, parentheses, "<" and ">", which would end an
  // ordinary name.
  bool path = t[c->p] == '/';
  bool attribute = false;
  for (;;) {
    char ch = t[c->p];
    if (!ch) break;
    // After a backslash, ":", "<" and ">" end the name at once, but a quoted value is copied
    // whole: doc\type="x:y" keeps its inner colon.
    if (attribute) {
      if (ch == ':' || ch == '<' || ch == '>') break;
      if (ch == '=') {
        if (t[c->p + 1] != '"') {
          fail(c, "Quotes must follow fieldname\\attribute name= ");
          return false;
        }
        append_fast_d_string(name, "=\"");
        c->p += 2;
        while (t[c->p] && t[c->p] != '"') append_char_d_string(name, t[c->p++]);
        if (!t[c->p]) {
          fail(c, "attribute value must end with quotes ");
          return false;
        }
        append_char_d_string(name, '"');
        c->p++;
        continue;
      }
      append_char_d_string(name, ch);
      c->p++;
      continue;
    }
    if (ch == ',') break;
    // A colon ends the name only before a quote, 0 or 1, so _a:b:"x" has the field name a:b.
    if (ch == ':' && (t[c->p + 1] == '"' || t[c->p + 1] == '0' || t[c->p + 1] == '1')) break;
    if (!path && (ch == '"' || ch == '(' || ch == ')' || ch == '<' || ch == '>')) break;
    if (ch == '\\') attribute = true;
    append_char_d_string(name, ch);
    c->p++;
  }
  return true;
}

void set_term_tables(pass* c, uint32_t id, int32_t meta_number, char mark, char has_text, uint32_t text_offset) {
  // These tables are indexed by the term's id, which runs on across rules. The lists in enter_term
  // are indexed by the term's place within its own rule.
  mcat_rule_build_state* b = c->b;
  set_int_array(b->meta_numbers, id, meta_number);
  put_char_d_string(b->term_marks, id, mark);
  put_char_d_string(b->meta_text_flags, id, has_text);
  set_int_array(b->meta_text_offsets, id, (int32_t)text_offset);
}

// Appends the term to the rule's term list and counts it as an operand.
void enter_term(pass* c, const char* text, uint32_t field, uint32_t id, bool meta) {
  mcat_compiled_rule* out = c->out;
  uint64_t at = out->term_texts->len;
  uint64_t n = strlen(text);
  if (reserve_factor_d_string(out->term_texts, at + n + 2, 2.0f)) {
    // Texts lie one after another, each with its closing zero counted in the length: "ab" then "c"
    // gives 5 characters, with "c" starting at 3. The extra zero behind them ends the buffer and
    // is overwritten by the next term.
    memcpy(out->term_texts->buf + at, text, n + 1);
    out->term_texts->buf[at + n + 1] = 0;
    set_len_d_string(out->term_texts, at + n + 1);
  }
  set_int_array(out->term_fields, c->term_count, (int32_t)field);
  set_int_array(out->term_ids, c->term_count, (int32_t)id);
  set_int_array(c->s->term_meta, c->term_count, meta ? 1 : 0);
  c->term_count++;
  if (c->current != NONE)
    set_int_array(c->s->node_operands, c->current, (int32_t)node_value(c->s->node_operands, c->current) + 1);
}

uint32_t next_term_id(pass* c) {
  uint32_t id = c->b->term_counter++;
  // The offset keeps term words apart from opcodes, which end at 20: term 0 is written as 1000.
  emit(c, (int32_t)(id + 1000));
  return id;
}

// What the translation writes for a quoted term, once its text is read.
void translate_quoted(pass* c, const char* text, bool macro_reference) {
  d_string* w = c->s->work;
  // The text is copied first because it points into the scratch text, which the NOTIN branch below
  // overwrites with its list entry.
  set_d_string(w, text);
  bool q = false;
  if (macro_reference) {
    const char* slash = strrchr(w->buf, '/');
    if (slash) {
      // Keeps what follows the last slash, so "dir/name" becomes "name"; the move takes the
      // closing zero along.
      uint64_t keep = w->len - (uint64_t)(slash + 1 - w->buf);
      memmove(w->buf, slash + 1, keep + 1);
      set_len_d_string(w, keep);
    }
    if (c->notin_node == NONE) {
      // The field prefix echoed before the text goes: the reference stands alone.
      d_string* o = c->rx->output;
      for (uint64_t i = o->len; i > c->out_start; i--)
        if (o->buf[i - 1] == '_') {
          cut_output(c, i - 1);
          break;
        }
    }
  } else if (w->len >= 2 && w->buf[0] == '[' && w->buf[w->len - 1] == ']') {
    memmove(w->buf, w->buf + 1, w->len - 2);
    w->buf[w->len - 2] = 0;
    set_len_d_string(w, w->len - 2);
    note(c, "References to concepts not currently supported in RUXO\n");
  } else {
    // Suffixes are peeled off from the end one at a time, so "cat_C_L" becomes "cat" and leaves
    // two notes. The letter is saved before the cut, because the length changes under it.
    while (w->len >= 2 && w->buf[w->len - 2] == '_' &&
           (w->buf[w->len - 1] == 'C' || w->buf[w->len - 1] == 'L' || w->buf[w->len - 1] == 'Q')) {
      char kind = w->buf[w->len - 1];
      w->buf[w->len - 2] = 0;
      set_len_d_string(w, w->len - 2);
      if (kind == 'L') note(c, "Literal term matches not supported in RUXO \n");
      if (kind == 'C') note(c, "Case sensitive term matches not supported in RUXO \n");
      if (kind == 'Q') q = true;
    }
    if (strchr(w->buf, '*')) {
      uint64_t j = 0;
      for (uint64_t i = 0; i < w->len; i++)
        if (w->buf[i] != '*') w->buf[j++] = w->buf[i];
      w->buf[j] = 0;
      set_len_d_string(w, j);
      note(c, "Wildcard character matches not supported in RUXO \n");
    }
  }
  if (c->notin_node != NONE) {
    if (c->rx->no_break) {
      d_string* entry = c->s->text;
      // The side text holds the field prefix that read_term collected, so with side _title: and
      // text x the entry is _title:_c{x}.
      set_printf_d_string(entry, "%s_c{%s}", c->s->side->buf, w->buf);
      append_d_strings(c->rx->no_break, entry->buf);
    }
    // Cleared for the next operand of the same NOTIN, whose prefix would otherwise be added to
    // this one.
    reset_d_string(c->s->side);
  } else if (c->not_node != NONE || q) {
    // Under a NOT the parenthesis closes the "(NOT," that read_term wrote before the field.
    append_printf_d_string(c->rx->output, "\"%s\")", w->buf);
  } else {
    append_printf_d_string(c->rx->output, "\"_term{%s}\"", w->buf);
  }
}

void read_term(pass* c) {
  mcat_rule_build_state* b = c->b;
  mcat_compile_scratch* s = c->s;
  const char* t = c->t;
  if (c->rx) {
    if (is_notin_with_operand(c, c->current) && (c->notin_node == NONE || c->notin_node == c->current)) {
      // This must come before the sink is chosen: the mark sends the field characters to the side
      // text, which starts empty for each such term.
      c->notin_node = c->current;
      reset_d_string(s->side);
    }
    if (c->unsupported == NONE && c->notin_node == NONE && c->not_node != NONE)
      append_fast_d_string(c->rx->output, ",(NOT,");
  }
  d_string* sink = term_sink(c);
  uint32_t field;
  bool fielded = t[c->p] == '_';
  bool macro_name = false;
  char kind = '"';
  if (fielded) {
    c->p++;
    if (!read_field_name(c)) return;
    if (sink) {
      append_char_d_string(sink, '_');
      append_fast_d_string(sink, s->field->buf);
    }
    macro_name = strncmp(s->field->buf, "qmac", 4) == 0;
    char ch = t[c->p];
    if (ch == ':') {
      c->p++;
      if (sink) append_char_d_string(sink, ':');
      if (t[c->p] == '0' || t[c->p] == '1') kind = 'E';
    } else if (ch == '>' || ch == '<') {
      c->p++;
      if (sink) append_char_d_string(sink, ch);
      kind = ch;
    } else {
      // Read on: a later message about the same term may say more.
      fail(c, "Expecting colon.");
    }
    // The field is looked up even after a failure above, because reading goes on to the end of the
    // term.
    field = add_name_mcat_fields(b->fields, s->field->buf);
  } else {
    field = default_field(c);
  }

  if (kind == 'E') {
    uint32_t id = next_term_id(c);
    set_term_tables(c, id, (int32_t)NONE, 0, 0, NONE);
    // The digit after the colon picks the text: 1 asks for the field to exist, 0 for it to be
    // absent.
    enter_term(c, t[c->p] == '1' ? "FIELDEXIST" : "FIELDNOTEXIST", field, id, false);
    c->p++;
    if (c->rx) {
      // Such a rule has no partial translation, so the whole of its output goes.
      cut_output(c, 0);
      note(c, "Field existence rules not supported in RUXO\n");
      c->failed = true;  // no message: the note says why
    }
    return;
  }

  if (kind == '>' || kind == '<') {
    uint32_t id = next_term_id(c);
    set_term_tables(c, id, (int32_t)NONE, 1, 0, NONE);
    d_string* text = s->text;
    // The comparison is carried in the text itself: _size>10 is stored as field size with the text
    // QBNUMGT10.
    set_d_string(text, kind == '>' ? "QBNUMGT" : "QBNUMLT");
    for (char ch; (ch = t[c->p]) && ch != ',' && ch != ')'; c->p++) {
      if (!((ch >= '0' && ch <= '9') || ch == '.')) {
        fail(c, "Expecting a number.");
        break;
      }
      append_char_d_string(text, ch);
      if (sink) append_char_d_string(sink, ch);
    }
    enter_term(c, text->buf, field, id, false);
    return;
  }

  // A quoted term.
  if (t[c->p] != '"') {
    fail(c, "Expecting quotes.");
    return;
  }
  c->p++;
  // The "@" counts only as the first character inside the quotes and only for a field whose name
  // begins with "qmac". It is skipped, not stored.
  bool macro_reference = fielded && macro_name && t[c->p] == '@';
  if (macro_reference) c->p++;
  d_string* text = s->text;
  reset_d_string(text);
  bool closed = false;
  bool term_failed = false;
  for (;;) {
    char ch = t[c->p];
    if (!ch) {
      fail_at(c, "Unexpected end of rule. Missing close quote.", c->expr_start);
      term_failed = true;
      break;
    }
    // Only a backslash before a quote is an escape; other backslashes stay in the text.
    if (ch == '\\' && t[c->p + 1] == '"') {
      append_char_d_string(text, '"');
      c->p += 2;
      continue;
    }
    if (ch == '"') {
      closed = true;
      break;
    }
    append_char_d_string(text, ch);
    c->p++;
  }
  if (strstr(text->buf, "???")) {
    fail(c, "Undefined macro.");
    term_failed = true;
  }
  // The test for NONE keeps a field without an id from matching a macro field that is itself
  // absent.
  if (!term_failed && field != NONE && field == b->fields->macro_field) {
    // The macro tables are indexed by the used rule's number: it must lie in the set.
    int32_t used = parse_decimal(text->buf);
    if (b->rule_bound != NONE && (used < 0 || (uint32_t)used >= b->rule_bound)) {
      fail(c, "Undefined macro.");
    } else if (c->rule_indexed && b->macros) {
      add_mcat_rule_macros(b->macros, (uint32_t)c->rule, (uint32_t)used);
    }
  }
  if (closed) {
    c->p++;
    if (!c->failed) {
      skip_blanks(c);
      char ch = t[c->p];
      if (ch != ',' && ch != ':' && ch != ')') fail(c, "Syntax Error.");
    }
  }
  // The id is taken and the term entered even after a failure, so ids used up by a failed rule are
  // not handed out again.
  uint32_t id = next_term_id(c);
  // "text]_U:n": the text ends at its first "_", and n is kept for the term.
  if (strstr(text->buf, "]_U:")) {
    char* underscore = strchr(text->buf, '_');
    if (underscore[1] == 'U') {
      const char* number = underscore + 2;
      if (*number == ':') number++;
      int32_t u = parse_decimal(number);
      // The table cannot hold a number from 100000000 up: such a number is not kept.
      if ((uint32_t)u < QB_ABSENT) set_hash_long(b->u_numbers, id, (uint32_t)u);
    }
    *underscore = 0;
    set_len_d_string(text, (uint64_t)(underscore - text->buf));
  }
  bool meta = false;
  if (t[c->p] == ':') {
    meta = true;
    c->has_meta = true;
    c->p++;
    // Metadata has the form "text":12:abc: with number 12 and text abc. The text is left out when
    // "," or ")" follows the second colon.
    int32_t number = parse_decimal(t + c->p);
    while (t[c->p] && t[c->p] != ':') c->p++;
    uint32_t offset = NONE;
    char has_text = 0;
    if (t[c->p] == ':') {
      c->p++;
      char ch = t[c->p];
      if (ch && ch != ',' && ch != ')') {
        size_t start = c->p;
        while (t[c->p] && t[c->p] != ':') c->p++;
        uint64_t n = c->p - start;
        if (reserve_factor_d_string(b->meta_texts, (uint64_t)b->meta_texts_length + n + 2, 2.0f)) {
          // Metadata texts share one buffer, each ended by a zero, and the offset finds them
          // again: after "abc" at 0 the next one starts at 4.
          offset = b->meta_texts_length;
          memcpy(b->meta_texts->buf + offset, t + start, n);
          b->meta_texts->buf[offset + n] = 0;
          b->meta_texts_length = (uint32_t)(offset + n + 1);
          set_len_d_string(b->meta_texts, b->meta_texts_length);
          has_text = 1;
        }
        if (t[c->p] == ':') c->p++;
      }
    }
    set_term_tables(c, id, number, 1, has_text, offset);
    note(c, "Metadata not supported in RUXO\n");
  } else {
    set_term_tables(c, id, (int32_t)NONE, 1, 0, NONE);
  }
  enter_term(c, text->buf, field, id, meta);
  // The translation reuses the term's scratch text once the term is entered.
  if (c->rx && c->unsupported == NONE) translate_quoted(c, text->buf, macro_reference);
}

}  // namespace

// Runs one pass over the rule, either compiling it or, when an output string is given, also
// translating it. Both ways fill the compiled rule and the build state and use up term ids. The
// result is 1 on success and 0 otherwise; the message and stop position describe a failure.
int32_t compile_rule_mcatrules(const char* text, mcat_rule_build_state* b, mcat_compiled_rule* out,
                               const mcat_ruxo_outputs* ruxo) {
  pass c;
  memset(&c, 0, sizeof c);
  c.t = text;
  c.b = b;
  c.s = b->scratch;
  c.out = out;
  c.rx = ruxo && ruxo->output ? ruxo : nullptr;
  c.current = c.unsupported = c.not_node = c.notin_node = NONE;
  c.first_term = b->term_counter;
  clear_int_array(out->weight_types);
  clear_stack(c.s->open_nodes);
  reset_d_string(out->message);
  reset_d_string(out->term_texts);
  out->only_or = 1;
  out->term_count = out->program_length = out->node_count = 0;
  if (c.rx) {
    // Taken before the "(term):" prefix is added, so that a failed translation removes the prefix
    // too.
    c.out_start = c.rx->output->len;
    append_fast_d_string(c.rx->output, "(term):");
  } else {
    // The head: [R]number:
    if (text[c.p] == 'R') c.p++;
    const char* colon = strchr(text + c.p, ':');
    // The colon is searched for first, then the number is read from before it: "R12:" and "12:"
    // both give rule 12.
    c.rule = parse_decimal(text + c.p);
    if (!colon) {
      c.p = strlen(text);
      fail(&c, "Expecting ':'.");
      out->stop = (uint32_t)c.p;
      return 0;
    }
    c.p = (size_t)(colon - text) + 1;
  }
  c.expr_start = c.p;
  uint32_t limit = b->rule_bound == NONE ? MCAT_UNBOUNDED_RULES : b->rule_bound;
  c.rule_indexed = c.rule >= 0 && (uint32_t)c.rule < limit;

  // Each branch moves the position forward or sets failed or complete, which is what ends the
  // loop. Keep this so when adding a branch.
  while (!c.failed && !c.complete) {
    char ch = text[c.p];
    if (!ch) {
      fail_at(&c, MSG_UNEXPECTED_END, c.expr_start);
    } else if (ch == ' ') {
      c.p++;
    } else if (ch == '(') {
      open_node(&c);
    } else if (ch == ')') {
      close_node(&c);
    } else if (ch == ',') {
      translate_comma(&c);
      c.p++;
    } else if (ch == '"' || ch == '_') {
      read_term(&c);
    } else {
      fail(&c, "Syntax Error.");
    }
  }

  // End of the rule.
  if (c.rule_indexed && out->trailers)
    set_int_array(out->trailers, (uint32_t)c.rule,
                  c.has_trailer ? c.trailer
                  : text[c.p] == ':' ? parse_decimal(text + c.p + 1)
                                     : (int32_t)NONE);
  out->term_count = c.term_count;
  // Once a rule has metadata, its marks are rewritten so that only terms with metadata keep a 1:
  // "a":1: beside a plain "b" gives 1 and 0. Without metadata the marks set by read_term stand.
  if (c.has_meta)
    for (uint32_t i = 0; i < c.term_count; i++)
      put_char_d_string(b->term_marks, (uint32_t)get_int_array(out->term_ids, i),
                        (char)get_int_array(c.s->term_meta, i));
  out->program_length = c.pc;
  // A count of 0 tells the reader that the rule carries no node weights, whatever number of nodes
  // it has.
  out->node_count = c.has_weights ? c.next_node : 0;
  out->stop = (uint32_t)(c.stop_fixed ? c.stop : c.p);
  clear_stack(c.s->open_nodes);
  if (c.rx) {
    // "(term):" is 7 characters long, so fewer than 8 means that no operator or term came after it
    // and nothing is worth keeping.
    if (c.failed || c.rx->output->len - c.out_start < 8) cut_output(&c, c.out_start);
    // The notes string is tested as a whole, so it must be empty before the call for the result to
    // speak of this rule alone. The translated text stays in the output even when notes make the
    // result 0.
    if (c.rx->notes && c.rx->notes->len) return 0;
  }
  return c.failed ? 0 : 1;
}
