// Stand-ins for the builder and translation services the operator actions
// call, until the builder's own definitions are linked in: those replace
// these (weak) ones. This file goes when the builder lands.
#include "qbruxo/li_build/li_rule_parse.h"

#include "qbstd/error/error.h"

__attribute__((weak)) uint32_t add_string_li_trigger(li_rule_tree*, const char*, const char*, li_builder*,
                                                     li_builder_engine*, li_rule_parse_context*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

__attribute__((weak)) uint32_t add_coref_string_li_trigger(li_rule_tree*, const char*, const char*, li_builder*,
                                                           li_builder_engine*, li_rule_parse_context*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

__attribute__((weak)) void set_uses_para_li_builder(li_builder*, int32_t) {
  report_error_text(ERR_ERROR, "operation not available");
}

__attribute__((weak)) uint32_t get_symbol_id_li_builder(li_builder*, const char*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}
