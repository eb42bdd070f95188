// The rule grammar repository's stored form (two lexers and two parsers that
// share them through the stream's cookies). What reads is used: its operator
// parser builds and flattens expression trees, its rule-check parser records
// error codes.
#include "harness.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lr_parser/qy.h"
#include "rules/rule_build/li_repository.h"
#include "rules/rule_build/li_rule_checker.h"
#include "rules/rule_build/li_rule_parse.h"
#include "rules/rule_build/li_rule_tree.h"
#include "base/stream/stream.h"

namespace {

// Reads a grammar repository from the fuzz bytes and runs its two parsers on fixed rule text.
// use() lends the operator parser to a parse context and the rule-check parser to a checker, then
// feeds them the strings below. The seed is the repository the program builds for itself, written
// to a stream.
const char* const EXPRESSIONS[] = {
    "(AND, \"a\", (OR, \"b\", _f:\"c\", (DIST_2, \"d\", \"e\")))",
    "REMOVE_ITEM \"X\" (SENT_3, \"a\", (UNLESS, \"b\", \"c\"))",
    "(MATCH, \"a\")",
};
// The first line has no comma after AND and uses the name FOO, unlike the expressions above, to
// give the checker something to report.
const char* const LINES[] = {
    "CONCEPT_RULE:X:(AND \"a\", (FOO, \"b\"), (ALIGNED, \"c\", (OR, \"d\")))",
    "CONCEPT:X:a my_b",
    "SEQUENCE:S(x):a _x{b}",
};

void use(li_repository* r) {
  li_rule_parse_context* ctx = new_li_rule_parse_context();
  li_rule_tree* out = new_li_rule_tree();
  // A context that already has a parser is left alone, so the run uses the parser just read or
  // none.
  if (ctx && out && !ctx->parser) {
    ctx->parser = r->operator_parser;
    // The context gets its own reference, because it and r are freed separately.
    ctx->parser->refcount++;
    for (const char* e : EXPRESSIONS) {
      reset_li_rule_parse_context(ctx);
      if (parse_li_rule_parse_context(ctx, e) && ctx->result) flatten_li_rule_tree(out, ctx->result, ctx, 1, 100000000);
      // The lists are flattened even if the parse failed, so partly built ones are covered as
      // well.
      for (int32_t i = 0; i < ctx->nb_or_lists; i++)
        if (li_rule_tree* list = get_or_list_li_rule_parse_context(ctx, (uint32_t)i))
          flatten_li_rule_tree(out, list, ctx, 0, (uint32_t)i);
    }
  }
  free_li_rule_tree(out, 0);
  free_li_rule_parse_context(ctx, 0);
  li_rule_checker* checker = new_li_rule_checker();
  if (checker && !checker->parser) {
    checker->parser = r->rule_check_parser;
    checker->parser->refcount++;
    for (const char* l : LINES) parse_str_qy(checker, l, checker->parser, checker->run);
  }
  free_li_rule_checker(checker, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (!f) return 0;
  if (li_repository* r = read_li_repository(f)) {
    use(r);
    free_li_repository(r, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  init_parse_repository();
  // The parse repository is set up first and released last.
  init_li_repository();
  li_repository* r = get_li_repository();
  if (r) {
    // The object part, as read_li_repository sees it after the file words.
    std::string file = fuzz::written([&](FILE* f) {
      write_rep_qy_li_repository(f);
      release_file_cookies(f);
    });
    // Exactly 8 bytes would leave an empty body, so such a file gives no seed.
    if (file.size() > 8) {
      fuzz::add_seed(out, 0, file.substr(8));
    }
  }
  release_li_repository();
  release_parse_repository();
}
