// The LR driver and the run context it works in.
#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ARGUMENTS_CAPACITY = 100;
constexpr uint32_t ERROR_TEXT_CAPACITY = 100;
constexpr uint32_t STACK_CAPACITY = 200;
constexpr uint32_t RECORD_BLOCK_BYTES = 65536;
// Iterators of at most this many bytes live on the driver's frame.
constexpr uint32_t FRAME_ITERATOR_BYTES = 64;

constexpr const char* NO_TERMINAL_RULE = "Cannot find a terminal grammar rule to apply.  Current string:\n";
constexpr const char* NO_RULE = "Cannot find a grammar rule to apply.  Current string:\n";
constexpr const char* MISSING_TRANSITION = "Missing LRI state transition\n";

// The run context of the parse running on this thread (saved and restored
// around nested parses), which abort_parse_qy marks.
thread_local qlex_run_context* running_context = nullptr;

// What a parse nested inside another one's action uses instead of the
// context's own values array.
struct nested_frame {
  ptr_array* arguments;
};

void free_frame(nested_frame* f) {
  if (!f) return;
  free_array(f->arguments);
  free_mem(f);
}

// The frame of nesting depth (from 1), made on first use; null when no memory.
nested_frame* frame_at(qlex_run_context* rc, uint32_t depth) {
  nested_frame* f = (nested_frame*)get_ptr_array(rc->frames, depth - 1);
  if (f) return f;
  f = (nested_frame*)alloc_zeroed_mem(sizeof(nested_frame));
  if (!f) return nullptr;
  f->arguments = new_ptr_array(ARGUMENTS_CAPACITY);
  if (!f->arguments || !set_ptr_array(rc->frames, depth - 1, f)) {
    free_frame(f);
    return nullptr;
  }
  return f;
}

// One parse's view of the run context.
struct parse_frame {
  qlex_run_context* rc;
  qy_lri* t;
  fsobject* fso;
  fso_iter* it;
  void* user;
  const char* text;
  uint32_t base;         // stack height when the parse began
  ptr_array* arguments;  // values handed to actions
};

// Makes the three stack arrays hold position h; the room is what all three hold.
bool grow_stack(qlex_run_context* rc, uint32_t h) {
  set_int_array(rc->entries, h, 0);
  set_ptr_array(rc->tokens, h, nullptr);
  set_ptr_array(rc->values, h, nullptr);
  uint32_t room = rc->entries->size;
  if (rc->tokens->size < room) room = rc->tokens->size;
  if (rc->values->size < room) room = rc->values->size;
  rc->stack_room = room;
  return room > h;
}

__attribute__((always_inline)) inline bool push(qlex_run_context* rc, uint32_t entry, qlex_token* token, void* value) {
  uint32_t h = rc->height;
  if (h >= rc->stack_room && !grow_stack(rc, h)) return false;
  rc->entries->items[h] = (int32_t)entry;
  rc->tokens->items[h] = token;
  rc->values->items[h] = value;
  rc->height = h + 1;
  return true;
}

inline uint32_t top_state(const qlex_run_context* rc) { return (uint32_t)rc->entries->items[rc->height - 1]; }

// The value of the symbol at stack position i: its token record, else its value.
inline void* value_at(qlex_run_context* rc, uint32_t i) {
  void* token = rc->tokens->items[i];
  return token ? token : rc->values->items[i];
}

uint32_t fail(parse_frame* p, uint32_t kind, const char* message, const char* rest) {
  p->rc->error_kind = kind;
  set_d_string(p->rc->error_text, message);
  if (rest) append_d_string(p->rc->error_text, rest);
  return 0;
}

uint32_t aborted(parse_frame* p) {
  return fail(p, QY_GRAMMAR_ERROR, p->rc->abort_text->buf, nullptr);
}

// A free token record, else a new one, now in use; null when no memory. Every
// token is scanned into its own record, which a shift keeps as it is.
qlex_token* take_record(qlex_run_context* rc) {
  qlex_token* t;
  if (rc->records_used < rc->records_made) {
    t = (qlex_token*)rc->records->items[rc->records_used];
  } else {
    if (!(t = new_pool_qlex_token(rc->record_region)) || !set_ptr_array(rc->records, rc->records_made, t))
      return nullptr;
    rc->records_made++;
  }
  rc->records_used++;
  return t;
}

// A record that scans on from where from stopped; null when no memory.
qlex_token* next_record(qlex_run_context* rc, const qlex_token* from) {
  qlex_token* t = take_record(rc);
  if (!t) return nullptr;
  t->text_start = from->text_start;
  t->current = from->current;
  t->offset = from->offset;
  t->lexer_state = from->lexer_state;
  t->empty_matches = from->empty_matches;
  return t;
}

// The first transition of state whose band-0 label is symbol: its band-1 code
// and arrival; false when none.
inline bool lookup(parse_frame* p, uint32_t state, uint32_t symbol, uint32_t* code, uint32_t* target) {
  const qy_lri* t = p->t;
  if (t->index) {
    if (symbol >= t->index_width) return false;
    const uint32_t* e = t->index + 2 * ((uint64_t)state * t->index_width + symbol);
    if (e[0] == QB_ABSENT) return false;
    *code = e[0];
    *target = e[1];
    return true;
  }
  fso_iter* x = p->fso->firstTransLetX(p->fso, p->it, state, symbol, 0);
  if (!x) return false;
  *code = p->fso->labelX(p->fso, x, 1);
  *target = p->fso->arrStateX(p->fso, x);
  return true;
}

uint32_t accept(parse_frame* p) {
  qlex_run_context* rc = p->rc;
  if (!p->t->accept) return 1;
  set_ptr_array(p->arguments, 0, rc->height > p->base + 1 ? value_at(rc, p->base + 1) : nullptr);
  p->t->accept(p->user, p->arguments);
  return rc->aborted ? aborted(p) : 1;
}

// Pops the rule's symbols into the values array and pushes its head with the
// rule's value; 0 when the parse stops.
uint32_t reduce(parse_frame* p, uint32_t r, const char* at) {
  qlex_run_context* rc = p->rc;
  qy_lri* t = p->t;
  uint32_t n = r < t->rule_count ? t->rule_lengths[r] : QB_ABSENT;
  // A stored table may name any rule: the stack must hold its symbols.
  if (n == QB_ABSENT || (uint64_t)2 * n > rc->height - p->base - 1)
    return fail(p, QY_GRAMMAR_ERROR, NO_RULE, at);
  uint32_t first = rc->height - 2 * n;
  void* result = nullptr;
  ptr_array* args = p->arguments;
  if (n > args->size && (set_ptr_array(args, n - 1, nullptr), n > args->size))
    return fail(p, QY_GRAMMAR_ERROR, NO_RULE, at);
  const bool pass = t->pass_through[r] != 0;
  for (uint32_t i = 0; i < n; i++) {
    void* v = value_at(rc, first + 2 * i);
    args->items[i] = v;
    if (pass && !result) result = v;
  }
  if (!pass) result = t->actions[r] ? t->actions[r](p->user, p->arguments) : nullptr;
  if (rc->aborted) return aborted(p);
  rc->height = first;
  uint32_t code, target;
  uint32_t head = t->rule_heads[r];
  if (!lookup(p, top_state(rc), head, &code, &target) || code != QY_GOTO || target >= p->fso->nb_states) {
    REPORT_ERROR(ERR_ERROR, "%s", MISSING_TRANSITION);
    return fail(p, QY_GRAMMAR_ERROR, MISSING_TRANSITION, nullptr);
  }
  if (!push(rc, head, nullptr, result) || !push(rc, target, nullptr, nullptr))
    return fail(p, QY_GRAMMAR_ERROR, NO_RULE, at);
  return 1;
}

uint32_t run(parse_frame* p) {
  qlex_run_context* rc = p->rc;
  qy_lri* t = p->t;
  qlex_token* look = take_record(rc);  // the lookahead token, kept by its shift
  if (!look) return fail(p, QY_GRAMMAR_ERROR, NO_RULE, p->text);
  if (!t->lexer || !first_token_qlex(look, p->text, t->lexer)) {
    rc->records_used--;
    return fail(p, QY_LEXER_ERROR, "", p->text);
  }
  if (!push(rc, 0, nullptr, nullptr)) return fail(p, QY_GRAMMAR_ERROR, NO_RULE, p->text);
  uint32_t lookahead = look->type;
  const char* at = p->text;  // shown in a grammar error
  // Reductions since the last shift. A valid table makes a bounded number per
  // symbol on the stack; a cyclic grammar (a ::= b, b ::= a) or a corrupt
  // stored table could reduce forever, so past the bound the parse stops.
  uint64_t reductions = 0, bound = (uint64_t)(t->rule_count + 1) * 4;
  for (;;) {
    uint32_t state = top_state(rc), code, target;
    bool found = lookup(p, state, lookahead, &code, &target);
    // A goto met on a lookahead belongs to no valid table: a grammar error.
    if (!found || code == QY_GOTO) {
      if (!found && lookahead == t->end_id && p->fso->stateType(p->fso, state) == QY_ACCEPTING) return accept(p);
      return fail(p, QY_GRAMMAR_ERROR, lookahead == t->end_id ? NO_TERMINAL_RULE : NO_RULE, at);
    }
    if (code != QY_SHIFT) {
      if (++reductions > bound) return fail(p, QY_GRAMMAR_ERROR, NO_RULE, at);
      if (!reduce(p, code - QY_REDUCE, at)) return 0;
      continue;
    }
    reductions = 0;
    bound = (uint64_t)(t->rule_count + 1) * 2 * (rc->height - p->base + 4);
    if (target >= p->fso->nb_states || !push(rc, lookahead, look, nullptr) || !push(rc, target, nullptr, nullptr))
      return fail(p, QY_GRAMMAR_ERROR, NO_RULE, at);
    at = look->current;
    qlex_token* next = next_record(rc, look);
    if (!next) return fail(p, QY_GRAMMAR_ERROR, NO_RULE, at);
    if (next_token_qlex(next, t->lexer)) {
      look = next;
      lookahead = look->type;
      continue;
    }
    rc->records_used--;  // no token in it
    if (*next->current != 0) return fail(p, QY_LEXER_ERROR, "", at);
    lookahead = t->end_id;
  }
}

}  // namespace

qlex_run_context* new_qlex_run_context(void) {
  qlex_run_context* rc = (qlex_run_context*)alloc_zeroed_mem(sizeof(qlex_run_context));
  if (!rc) return nullptr;
  rc->entries = new_int_array(STACK_CAPACITY);
  rc->tokens = new_ptr_array(STACK_CAPACITY);
  rc->values = new_ptr_array(STACK_CAPACITY);
  rc->records = new_ptr_array(STACK_CAPACITY);
  rc->record_region = new_plmr(RECORD_BLOCK_BYTES);
  rc->arguments = new_ptr_array(ARGUMENTS_CAPACITY);
  rc->error_text = new_d_string(ERROR_TEXT_CAPACITY);
  rc->frames = new_ptr_array(4);
  rc->abort_text = new_d_string(ERROR_TEXT_CAPACITY);
  if (!rc->entries || !rc->tokens || !rc->values || !rc->records || !rc->record_region || !rc->arguments || !rc->error_text ||
      !rc->frames || !rc->abort_text) {
    free_qlex_run_context(rc, 0);
    return nullptr;
  }
  return rc;
}

void free_qlex_run_context(qlex_run_context* rc, int32_t owner) {
  if (!rc || owner != rc->owner) return;
  if (rc->refcount >= 2) {
    rc->refcount--;
    return;
  }
  free_array(rc->entries);
  free_array(rc->tokens);
  free_array(rc->values);
  free_array(rc->records);
  if (rc->record_region) free_plmr(rc->record_region);
  free_array(rc->arguments);
  free_d_string(rc->error_text);
  for (uint32_t i = 0; rc->frames && i < rc->frames->size; i++) free_frame((nested_frame*)rc->frames->items[i]);
  free_array(rc->frames);
  free_d_string(rc->abort_text);
  free_mem(rc);
}

uint32_t format_parse_error_qy(d_string* out, qlex_run_context* rc) {
  if (rc->error_kind == QY_NO_ERROR) return 0;
  if (rc->error_kind == QY_LEXER_ERROR)
    set_printf_d_string(out, "Lexer parse error.  Showing string from parse error point:\n\n%s", rc->error_text->buf);
  else
    set_printf_d_string(out, "Grammar parse error:\n\n%s", rc->error_text->buf);
  return 1;
}

void abort_parse_qy(const char* message) {
  qlex_run_context* rc = running_context;
  if (!rc) return;
  rc->aborted = 1;
  set_d_string(rc->abort_text, message ? message : "");
}

uint32_t parse_str_qy_lri(void* user, const char* text, qy_lri* t, qlex_run_context* rc) {
  if (!t || !rc || !t->table) return 0;
  uint32_t depth = rc->depth + 1;
  parse_frame p = {rc, t, t->table, nullptr, user, text ? text : "", 0, rc->arguments};
  if (depth == 1) {
    // The outermost parse: every token record is free again.
    rc->records_used = 0;
    rc->height = 0;
  } else {
    nested_frame* f = frame_at(rc, depth - 1);
    if (!f) return 0;
    p.base = rc->height;
    p.arguments = f->arguments;
  }
  alignas(8) uint8_t local[FRAME_ITERATOR_BYTES];
  uint32_t size = p.fso->sizeTransX(p.fso);
  p.it = size <= FRAME_ITERATOR_BYTES ? (fso_iter*)local : p.fso->getTransX(p.fso);
  if (!p.it) return 0;
  reset_d_string(rc->error_text);
  rc->error_kind = QY_NO_ERROR;
  rc->aborted = 0;
  qlex_run_context* outer = running_context;
  running_context = rc;
  rc->depth = depth;
  uint32_t result = run(&p);
  rc->depth = depth - 1;
  rc->height = p.base;
  running_context = outer;
  if ((void*)p.it != (void*)local) p.fso->freeTransX(p.fso, p.it);
  return result;
}

uint32_t parse_str_qy(void* user, const char* text, qy* parser, qlex_run_context* rc) {
  if (!parser || !parser->tables) return 0;
  return parse_str_qy_lri(user, text, parser->tables, rc);
}
