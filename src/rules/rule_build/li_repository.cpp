// The process-wide rule grammar repository: building, saving and loading.
#include "rules/rule_build/li_repository.h"

#include <stdint.h>
#include <stdio.h>

#include "parsekit/repository/parse_repository.h"
#include "parsekit/repository/qlex_text.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "rules/rule_build/li_rule_actions.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t FILE_WORD = 1;

// The current repository; process-wide, not locked.
li_repository* current = nullptr;

template <typename T>
T* held(T* object) {
  if (object) object->refcount++;
  return object;
}

struct named_action {
  const char* name;
  qy_action_fn fn;
};

// In the order a stored parser's actions are bound.
const named_action OPERATOR_ACTIONS[] = {
    {"and_rule_tty", and_rule_tty},
    {"aligned_rule_tty", aligned_rule_tty},
    {"sent_rule_tty", sent_rule_tty},
    {"sentstart_rule_tty", sentstart_rule_tty},
    {"sentend_rule_tty", sentend_rule_tty},
    {"para_rule_tty", para_rule_tty},
    {"ord_rule_tty", ord_rule_tty},
    {"or_rule_tty", or_rule_tty},
    {"dist_rule_tty", dist_rule_tty},
    {"orddist_rule_tty", orddist_rule_tty},
    {"before_rule_tty", before_rule_tty},
    {"after_rule_tty", after_rule_tty},
    {"not_rule_tty", not_rule_tty},
    {"unless_rule_tty", unless_rule_tty},
    {"op_rule_tty", op_rule_tty},
    {"remove_item_tty", remove_item_tty},
    {"string_arg_tty", string_arg_tty},
    {"field_string_arg_tty", field_string_arg_tty},
    {"comma_arg_tty", comma_arg_tty},
    {"combine_args_tty", combine_args_tty},
};

const named_action RULE_CHECK_ACTIONS[] = {
    {"error_unknown_op_tty", error_unknown_op_tty},
    {"error_no_op_tty", error_no_op_tty},
    {"error_no_comma_tty", error_no_comma_tty},
    {"error_nested_tty", error_nested_tty},
    {"error_invalid_underscore_tty", error_invalid_underscore_tty},
};

void map_actions(qy* parser, const named_action* actions, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) map_callback_to_name_qy_lri(parser->tables, actions[i].name, actions[i].fn);
}

void bind_actions(qy* parser, const named_action* actions, uint32_t n) {
  d_strings* names = new_d_strings(n);
  ptr_array* functions = new_ptr_array(n);
  if (names && functions) {
    uint32_t i = 0;
    while (i < n && set_callback_entry_qy(names, functions, i, actions[i].name, actions[i].fn)) i++;
    if (i == n) bind_callbacks_qy(parser, n, names, functions);
  }
  if (names) free_d_strings(names, names->owner);
  free_array(functions);
}

// 1 when every rule of parser that names an action has a function bound.
bool fully_bound(qy* parser) {
  qy_lri* t = parser->tables;
  if (!t || !t->actions) return false;
  for (uint32_t r = 0; r < t->rule_count; r++) {
    const char* name = get_static_d_strings(r, t->action_names);
    if (name && *name && !t->actions[r]) return false;
  }
  return true;
}

// The parser of grammar over the lexer that *slot holds, building the lexer
// with make (and keeping it in *slot with a reference) when the slot is empty.
// slot is null when there is no repository: the lexer then goes with the parser.
qy* parser_over(const char* grammar, qlex** slot, qlex* (*make)(qy_context*), qy_context* context) {
  qlex* lexer = slot ? *slot : nullptr;
  qlex* own = nullptr;
  if (!lexer) {
    lexer = make(context);
    if (!lexer) return nullptr;
    if (slot) *slot = held(lexer);
    else own = lexer;
  }
  qy* parser = build_from_str_qy(grammar, lexer, context);
  if (!parser && own) free_qlex(own, 0);
  return parser;
}

}  // namespace

// ---- builders

qlex* new_operator_qlex_li_rule(qy_context* context) { return build_from_str_qlex(LI_OPERATOR_LEXER_TABLE, context); }

qlex* new_rule_qlex_li_rule(qy_context* context) { return build_from_str_qlex(LI_RULE_LEXER_TABLE, context); }

qy* new_operator_qy_li_rule(qy_context* context) {
  qy* parser = parser_over(LI_OPERATOR_GRAMMAR, current ? &current->operator_lexer : nullptr,
                           new_operator_qlex_li_rule, context);
  if (parser) map_actions(parser, OPERATOR_ACTIONS, sizeof OPERATOR_ACTIONS / sizeof OPERATOR_ACTIONS[0]);
  return parser;
}

qy* build_rule_check_parser_li_repository(qy_context* context) {
  qy* parser = parser_over(LI_RULE_CHECK_GRAMMAR, current ? &current->rule_lexer : nullptr, new_rule_qlex_li_rule,
                           context);
  if (parser) map_actions(parser, RULE_CHECK_ACTIONS, sizeof RULE_CHECK_ACTIONS / sizeof RULE_CHECK_ACTIONS[0]);
  return parser;
}

void bind_operator_actions_li_rule(qy* parser) {
  bind_actions(parser, OPERATOR_ACTIONS, sizeof OPERATOR_ACTIONS / sizeof OPERATOR_ACTIONS[0]);
}

void bind_rule_check_actions_li_repository(qy* parser) {
  bind_actions(parser, RULE_CHECK_ACTIONS, sizeof RULE_CHECK_ACTIONS / sizeof RULE_CHECK_ACTIONS[0]);
}

// ---- the repository

uint32_t init_li_repository(void) {
  if (current) return 1;
  qy_context* context = new_qy_context();
  parse_repository* parse = get_parse_repository();
  if (context && parse && parse->regex_parser) context->regex_parser = held(parse->regex_parser);
  li_repository* r = (li_repository*)alloc_zeroed_mem(sizeof(li_repository));
  if (r) {
    // Current first: the parser builders find their lexers in it.
    current = r;
    if (!r->operator_lexer) r->operator_lexer = held(new_operator_qlex_li_rule(context));
    r->operator_parser = held(new_operator_qy_li_rule(context));
    if (!r->rule_lexer) r->rule_lexer = held(new_rule_qlex_li_rule(context));
    r->rule_check_parser = held(build_rule_check_parser_li_repository(context));
  }
  free_qy_context(context, 0);
  return 1;
}

void free_li_repository(li_repository* r, int32_t owner) {
  if (!r || (int32_t)r->owner != owner) return;
  if (r->ref_count >= 2) {
    r->ref_count--;
    return;
  }
  free_qlex(r->operator_lexer, 0);
  free_qlex(r->rule_lexer, 0);
  free_qy(r->operator_parser, 0);
  free_qy(r->rule_check_parser, 0);
  free_mem(r);
}

uint32_t release_li_repository(void) {
  if (!current) return 0;
  li_repository* r = current;
  current = nullptr;
  free_li_repository(r, 0);
  return 1;
}

li_repository* get_li_repository(void) { return current; }

qy* get_operator_parser_li_repository(void) { return current ? current->operator_parser : nullptr; }

qy* get_rule_check_parser_li_repository(void) { return current ? current->rule_check_parser : nullptr; }

void write_rep_qy_li_repository(FILE* f) {
  if (!current) {
    REPORT_ERROR(ERR_ERROR, "Non existant li repository");
    return;
  }
  write_uint32_stream(f, FILE_WORD);
  write_uint32_stream(f, LI_REPOSITORY_TAG);
  write_uint32_stream(f, LI_REPOSITORY_TAG);
  write_uint32_stream(f, LI_REPOSITORY_VERSION);
  write_qlex(f, current->operator_lexer);
  write_qlex(f, current->rule_lexer);
  write_qy(f, current->operator_parser);
  write_qy(f, current->rule_check_parser);
}

li_repository* read_li_repository(FILE* f) {
  if (read_uint32_stream(f) != LI_REPOSITORY_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (read_uint32_stream(f) != LI_REPOSITORY_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  li_repository* r = (li_repository*)alloc_zeroed_mem(sizeof(li_repository));
  if (!r) return nullptr;
  // A member that does not read (a parser without tables included) leaves no
  // repository: what was read goes with the record.
  bool ok = (r->operator_lexer = held(read_qlex(f))) && (r->rule_lexer = held(read_qlex(f))) &&
            (r->operator_parser = held(read_qy(f))) && r->operator_parser->tables &&
            (r->rule_check_parser = held(read_qy(f))) && r->rule_check_parser->tables;
  if (ok) {
    bind_operator_actions_li_rule(r->operator_parser);
    bind_rule_check_actions_li_repository(r->rule_check_parser);
    // A parser left with an action it cannot call (a name of no action here,
    // or no memory to bind) would drop parts of every tree it builds.
    ok = fully_bound(r->operator_parser) && fully_bound(r->rule_check_parser);
  }
  if (!ok) {
    free_li_repository(r, 0);
    return nullptr;
  }
  return r;
}

int32_t load_li_repository(const char* path) {
  // The new repository replaces the old one, which is not left behind unreleased.
  release_li_repository();
  FILE* f = open_stream(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path);
    return 1;
  }
  li_repository* r = nullptr;
  read_uint32_stream(f);
  if (read_uint32_stream(f) != LI_REPOSITORY_TAG) REPORT_ERROR(ERR_ERROR, "Incorrect file type in %s.", path);
  else r = read_li_repository(f);
  int32_t closed = close_file_cookies(f);
  current = r;
  // A load that leaves no repository is a failure, whatever the close gave.
  return r ? closed : 1;
}
