// The two entries of the ruxo translation; the translation itself is written by
// the rule compiler's pass.
#include "categorize/rule_match/mcat_ruxo.h"

#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_rule_compiler.h"
#include "categorize/rule_match/mcat_rule_macros.h"

// A null rule or output returns 0 before anything is touched. When one of the working objects
// cannot be created the result is also 0, with output emptied and message left as it was.
int32_t convert_rule_to_ruxo_mcatrules(const char* rule, const char* prefix, d_string* output, d_string* message,
                                      d_string* notes, d_strings* no_break) {
  if (!rule || !output) return 0;
  reset_d_string(output);
  // A rule alone: its own field table, macro table and term numbering from 0.
  mcat_fields* fields = new_mcat_fields();
  mcat_rule_macros* macros = new_mcat_rule_macros();
  // Each object is built only when those before it exist, so every failure runs through the same
  // releases at the end.
  mcat_rule_build_state* state = fields && macros ? new_mcat_rule_build_state(fields, macros, nullptr, QB_ABSENT)
                                                  : nullptr;
  mcat_compiled_rule* compiled = state ? new_mcat_compiled_rule() : nullptr;
  int32_t result = 0;
  if (compiled) {
    mcat_ruxo_outputs ruxo = {output, notes, no_break};
    result = compile_rule_mcatrules(rule, state, compiled, &ruxo);
    if (message) set_d_string(message, compiled->message->buf);
    if (output->len) {
      // The header goes in front of text that already sits in output, and formatting output from
      // its own buffer would read what is being overwritten, hence the copy. With prefix "P" the
      // body "(term):(AND,...)" becomes "PREDICATE_RULE:P(term):(AND,...)".
      d_string* body = new_copy_d_string(output->buf);
      if (body) {
        if (prefix)
          set_printf_d_string(output, "PREDICATE_RULE:%s%s", prefix, body->buf);
        else
          set_printf_d_string(output, "PREDICATE_RULE:%s", body->buf);
        free_d_string(body);
      }
    }
  }
  // Released in reverse order of construction: the state was built on the two tables, so they go
  // after it.
  free_mcat_compiled_rule(compiled);
  free_mcat_rule_build_state(state);
  free_mcat_rule_macros(macros, 0);
  free_mcat_fields(fields, 0);
  return result;
}

char* make_no_break_rules_mcatrules(d_strings* no_break, d_string* output) {
  for (uint32_t i = 0; no_break && i < no_break->count; i++)
    append_printf_d_string(output, "NO_BREAK:NOTIN_NOBREAK:%s\n", get_d_strings(nullptr, no_break, i));
  return output->buf;
}
