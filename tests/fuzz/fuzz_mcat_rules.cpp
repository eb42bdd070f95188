// The categorization rule set's field-table reader, and the rule compiler (with and
// without its ruxo translation) over arbitrary text.
#include <string.h>

#include "harness.h"
#include "containers/hash/hash_string.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/rule_match/mcat_fields.h"
#include "categorize/rule_match/mcat_rule_compiler.h"
#include "categorize/rule_match/mcat_rule_macros.h"
#include "categorize/rule_match/mcat_ruxo.h"

namespace {

// Runs the first input byte through a selector, then hands the remaining bytes to the field-table
// reader or, as text, to the rule compiler or the ruxo translation. A table that reads is queried,
// given one more name and written to a discarded stream. Compiled text is split into lines that
// share one field table and one macro table, while translated text stays whole. The seeds use the
// same selector values, so each starts out at the reader it was made for.
enum reader : uint32_t { FIELDS, RULE, RUXO, READERS };

// Asks for every name the table says it has, then writes it again.
void walk_fields(mcat_fields* t) {
  uint32_t slots = get_slot_count_mcat_fields(t);
  // The cap of 4096 keeps a run short when the input declares a huge count.
  for (uint32_t id = 0; id < slots && id < 4096; id++) {
    const char* name = get_field_name_mcat_fields(id, t);
    // A slot may have no name. For the others, strlen reads every byte up to the terminator.
    if (name) (void)strlen(name);
  }
  for (uint32_t i = 0; i < t->marker_count && i < 4096; i++) (void)get_static_d_strings(i, t->marker_tags);
  for (uint32_t i = 0; i < t->group_count && i < 4096; i++) (void)get_d_strings(nullptr, t->group_names, i);
  // The name is added after the lookups, so the write below covers a table that grew after it was
  // read.
  add_name_mcat_fields(t, "fuzz");
  FILE* sink = fopen("/dev/null", "wb");
  if (sink) {
    write_mcat_fields(sink, t);
    fclose(sink);
  }
}

void compile_text(const std::string& text, bool translate) {
  if (translate) {
    d_string* output = new_d_string(64);
    d_string* message = new_d_string(64);
    d_string* notes = new_d_string(64);
    d_strings* no_break = new_d_strings(8);
    convert_rule_to_ruxo_mcatrules(text.c_str(), "P", output, message, notes, no_break);
    // Takes the list and the output that the conversion was given, so it has to come second.
    make_no_break_rules_mcatrules(no_break, output);
    free_d_strings(no_break, 0);
    free_d_string(notes);
    free_d_string(message);
    free_d_string(output);
    return;
  }
  mcat_fields* fields = new_mcat_fields();
  mcat_rule_macros* macros = new_mcat_rule_macros();
  // The state is built on the fields and macros, so whatever one line adds to them is there for
  // the next.
  mcat_rule_build_state* state = new_mcat_rule_build_state(fields, macros, "body,title", 8);
  mcat_compiled_rule* out = new_mcat_compiled_rule();
  // Every line is one rule of the set, as the configuration build feeds them.
  size_t start = 0;
  // With <=, text ending in a newline also compiles a last empty line: "a\n" has size 2, and start
  // becomes 2 after the first pass. Empty text compiles one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    compile_rule_mcatrules(line.c_str(), state, out, nullptr);
    start = end + 1;
  }
  uint32_t levels[8];
  compute_levels_mcat_rule_macros(levels, 8, macros);
  // The rule and the state go before the macros and fields they were built with.
  free_mcat_compiled_rule(out);
  free_mcat_rule_build_state(state);
  free_mcat_rule_macros(macros, 0);
  free_mcat_fields(fields, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  uint32_t k = fuzz::pick(data[0], READERS);
  if (k == FIELDS) {
    // The selector byte also decides the kind of stream the reader gets.
    FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
    if (mcat_fields* t = read_mcat_fields(f)) {
      walk_fields(t);
      free_mcat_fields(t, 0);
    }
    fuzz::close_bytes(f);
  } else {
    compile_text(fuzz::text_of(data + 1, size - 1), k == RUXO);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  int32_t saved = get_compatibility_date();
  mcat_fields* t = new_mcat_fields();
  hash_string* seen = new_hash_string(100, 0);
  add_name_mcat_fields(t, "title");
  add_group_mcat_fields(t, "body", seen);
  add_name_mcat_fields(t, "qmac");
  set_marker_tags_mcat_fields(t, "p,,div");
  t->options_flag = 1;
  mcat_fields* groups_only = new_mcat_fields();
  add_group_mcat_fields(groups_only, "text", seen);
  // Two tables under five dates give ten seeds.
  for (int32_t date : {20061114, 20061115, 20070215, 20070817, 0}) {
    set_compatibility_date(date);
    add_seed(out, FIELDS, written([&](FILE* f) { write_mcat_fields(f, t); }));
    add_seed(out, FIELDS, written([&](FILE* f) { write_mcat_fields(f, groups_only); }));
  }
  set_compatibility_date(saved);
  free_mcat_fields(groups_only, 0);
  free_hash_string(seen);
  free_mcat_fields(t, 0);
  const char* rules =
      "R0:(AND,\"a\",(NOT,\"b\"))\n"
      "R1:(AND[NW],(OR[0.5],_title:\"x\":3:lbl:),(DIST_5[0.25],_price>10.5,_qmac:\"@0\"))\n"
      "R2:(NOTIN,\"[c]_U:4\",_a\\b=\"v\":\"y_C\",(PARPOS_2,_qmac:\"@1\",_d:1))\n"
      "R3:(AND,\"a\",\"b\"):7: \n"
      "R4:(OR,\"c\"):7:x";
  add_seed(out, RULE, rules);
  add_seed(out, RUXO, "(AND,\"a*b\",(NOTIN,\"x_Q\",_t:\"y\",(OR,\"z\")),(NOT,\"n\"),(NOTINSENT,\"s\"))");
  add_seed(out, RUXO, "(MIN_2[F],_qmac:\"@3/name\",\"[cpt]\",\"m\":1:)");
  add_seed(out, RUXO, "(AND,\"a\",(OR,\"b\")):12:");
}
