// Compiling regular expressions: contexts, compile slots and the compile
// operations over them.
#include "parsekit/regex/qreg.h"

#include <string.h>

#include "containers/attr_tree/attr_tree.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/error/report_count.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ENTRY_ROOM = 20;
constexpr uint32_t TEXT_CAPACITY = 100;
// A slot's work automaton is dropped after a compile that needed more states.
constexpr uint32_t WORK_STATES_KEPT = 65536;

void free_slot(qreg_slot* s) {
  if (!s) return;
  if (s->result) s->result->releaseFSO(s->result, 0);
  if (s->nfa) release_at_l13(s->nfa, 0);
  free_d_string(s->text);
  if (s->parse) {
    if (s->parse->tree) release_attr_tree(s->parse->tree, 0);
    free_mem(s->parse);
  }
  free_mem(s);
}

qreg_slot* new_slot(void) {
  qreg_slot* s = (qreg_slot*)alloc_zeroed_mem(sizeof(qreg_slot));
  if (!s) return nullptr;
  s->text = new_d_string(TEXT_CAPACITY);
  s->parse = (qreg_parse_context*)alloc_zeroed_mem(sizeof(qreg_parse_context));
  if (s->parse) s->parse->tree = new_attr_tree();
  if (!s->text || !s->parse || !s->parse->tree) {
    free_slot(s);
    return nullptr;
  }
  // Nobody looks the expression's nodes up by path.
  set_keep_paths_attr_tree(s->parse->tree, 0);
  set_unique_paths_attr_tree(s->parse->tree, 0);
  return s;
}

// A free slot of the context, marked in use; null when no memory.
uint32_t take_slot(qy_context* c) {
  for (uint32_t i = 0; i < c->entry_count; i++)
    if (!get_char_d_string(c->in_use, i)) {
      put_char_d_string(c->in_use, i, 1);
      return i;
    }
  qreg_slot* s = new_slot();
  if (!s || !set_ptr_array(c->entries, c->entry_count, s)) {
    free_slot(s);
    return QB_ABSENT;
  }
  put_char_d_string(c->in_use, c->entry_count, 1);
  return c->entry_count++;
}

// Gives the slot back, releasing its reference to the result.
void give_slot(qy_context* c, uint32_t i) {
  qreg_slot* s = (qreg_slot*)get_ptr_array(c->entries, i);
  if (s->result) s->result->releaseFSO(s->result, 0);
  s->result = nullptr;
  s->status = 0;
  s->deterministic = 0;
  put_char_d_string(c->in_use, i, 0);
}

// The context's regular-expression parser: the current repository's, else
// one built for the context; null when no memory.
qy* parser_of(qy_context* c) {
  if (c->regex_parser) return c->regex_parser;
  parse_repository* r = get_parse_repository();
  qy* p = r && r->regex_parser ? r->regex_parser : build_parser_qreg();
  if (p) p->refcount++;
  c->regex_parser = p;
  return p;
}

// Parses text in a fresh slot; the slot's index, or 100000000 when the text
// does not parse (or no memory).
uint32_t parse_in_slot(qy_context* c, const char* text) {
  qy* parser = parser_of(c);
  if (!parser || !parser->tables) return QB_ABSENT;
  uint32_t i = take_slot(c);
  if (i == QB_ABSENT) return i;
  qreg_slot* s = (qreg_slot*)get_ptr_array(c->entries, i);
  set_d_string(s->text, text);
  s->status = 1;
  qreg_parse_context* pc = s->parse;
  reset_attr_tree(pc->tree);
  pc->start_anchor = pc->end_anchor = 0;
  pc->text_id = parser->tables->lexer ? parser->tables->lexer->text_id : QB_ABSENT;
  if (!parse_str_qy(pc, text, parser, c->run)) {
    give_slot(c, i);
    return QB_ABSENT;
  }
  return i;
}

fsobject* compile_in(qy_context* c, const char* text, void* options) {
  uint32_t i = parse_in_slot(c, text);
  if (i == QB_ABSENT) return nullptr;
  qreg_slot* s = (qreg_slot*)get_ptr_array(c->entries, i);
  fsobject* out = nullptr;
  if (fsobject* nfa = tree_to_nfa_qreg(s, options, c)) {
    out = det_simple_fsobject_buff(nullptr, nfa, 0);
    nfa->releaseFSO(nfa, 0);
  }
  // The work automaton stays for the next compile, unless it grew large.
  if (s->nfa && s->nfa->nb_states > WORK_STATES_KEPT) {
    release_at_l13(s->nfa, 0);
    s->nfa = nullptr;
  }
  if (out) {
    s->result = out;
    s->deterministic = 1;
    out->refcount += 2;  // the slot's and the caller's
  }
  give_slot(c, i);
  return out;
}

// Folds A-Z to a-z except after an unescaped backslash and inside "(?$...)".
void fold_case(d_string* out, const char* text) {
  set_d_string(out, text);
  char* p = out->buf;
  while (*p) {
    if (*p == '\\') {
      p += p[1] ? 2 : 1;
    } else if (strncmp(p, "(?$", 3) == 0) {
      const char* close = strchr(p + 3, ')');
      p = close ? (char*)close + 1 : p + strlen(p);
    } else {
      if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
      p++;
    }
  }
}

uint32_t write_compiled(fsobject* fso, FILE* stream) {
  if (!fso) return 0;
  write_fso(stream, fso);
  fso->releaseFSO(fso, 0);
  return 1;
}

uint32_t write_compiled_to_file(fsobject* fso, const char* path) {
  if (!fso) return 0;
  FILE* f = path ? open_stream(path, "wb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file for writing", path ? path : "");
    fso->releaseFSO(fso, 0);
    return 0;
  }
  write_compiled(fso, f);
  close_file_cookies(f);
  return 1;
}

// Compiles text (A-Z folded when nocase) in a context of its own, which the
// caller never sees: when the compile fails, the reason the context holds is
// reported here, once (unless the compile reported its cause itself, as a
// missing embedded automaton file does).
fsobject* compile_reporting(const char* text, bool nocase) {
  if (!text) {
    REPORT_ERROR(ERR_ERROR, "No regular expression to compile");
    return nullptr;
  }
  qy_context* c = new_qy_context();
  if (!c) return nullptr;
  const uint64_t reports = reports_made_error();
  fsobject* fso = nocase ? compile_str_nocase_qreg(text, 0, nullptr, c) : compile_str_qreg(text, 0, nullptr, c);
  if (!fso && reports_made_error() == reports) {
    d_string* reason = new_d_string(128);
    if (reason && format_parse_error_qy(reason, c->run))
      REPORT_ERROR(ERR_ERROR, "Cannot compile the regular expression \"%s\": %s", text, reason->buf);
    else
      REPORT_ERROR(ERR_ERROR, "Cannot compile the regular expression \"%s\"", text);
    free_d_string(reason);
  }
  free_qy_context(c, 0);
  return fso;
}

}  // namespace

qy_context* new_qy_context(void) {
  qy_context* c = (qy_context*)alloc_zeroed_mem(sizeof(qy_context));
  if (!c) return nullptr;
  c->entries = new_ptr_array(ENTRY_ROOM);
  c->in_use = new_d_string(ENTRY_ROOM);
  c->run = new_qlex_run_context();
  if (!c->entries || !c->in_use || !c->run) {
    free_qy_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_qy_context(qy_context* c, int32_t owner) {
  if (!c || owner != c->owner) return;
  if (c->refcount >= 2) {
    c->refcount--;
    return;
  }
  for (uint32_t i = 0; i < c->entry_count; i++) free_slot((qreg_slot*)get_ptr_array(c->entries, i));
  free_array(c->entries);
  free_d_string(c->in_use);
  if (c->regex_parser) free_qy(c->regex_parser, 0);
  if (c->run) free_qlex_run_context(c->run, 0);
  free_mem(c);
}

fsobject* compile_str_qreg(const char* text, uint32_t reserved, void* options, qy_context* context) {
  (void)reserved;
  if (!text) return nullptr;
  qy_context* own = context ? nullptr : new_qy_context();
  if (!context && !own) return nullptr;
  fsobject* out = compile_in(context ? context : own, text, options);
  free_qy_context(own, 0);
  return out;
}

at_l13* compile_str_at_l13_qreg(const char* text, uint32_t reserved, void* options, qy_context* context) {
  fsobject* fso = compile_str_qreg(text, reserved, options, context);
  if (!fso) return nullptr;
  if (fso->fso_type_code != 24) {
    fso->releaseFSO(fso, 0);
    return nullptr;
  }
  at_l13* a = (at_l13*)fso->inner;
  free_fso_surface(&fso);
  return a;
}

fsobject* compile_str_nocase_qreg(const char* text, uint32_t reserved, void* options, qy_context* context) {
  if (!text) return nullptr;
  d_string* folded = new_d_string(strlen(text) + 1);
  if (!folded) return nullptr;
  fold_case(folded, text);
  fsobject* out = compile_str_qreg(folded->buf, reserved, options, context);
  free_d_string(folded);
  return out;
}

uint32_t compile_str_to_stream_qreg(const char* text, FILE* stream) {
  return write_compiled(compile_reporting(text, false), stream);
}

uint32_t compile_str_nocase_to_stream_qreg(const char* text, FILE* stream) {
  return write_compiled(compile_reporting(text, true), stream);
}

uint32_t compile_str_to_file_qreg(const char* text, const char* path) {
  return write_compiled_to_file(compile_reporting(text, false), path);
}

uint32_t compile_str_nocase_to_file_qreg(const char* text, const char* path) {
  return write_compiled_to_file(compile_reporting(text, true), path);
}

uint32_t check_syntax_qreg(const char* text, qy_context* context) {
  if (!text) return 0;
  qy_context* c = context ? context : new_qy_context();
  if (!c) return 0;
  qy* parser = parser_of(c);
  uint32_t ok = parser ? parse_str_qy(nullptr, text, parser, c->run) : 0;
  if (!context) free_qy_context(c, 0);
  return ok;
}
