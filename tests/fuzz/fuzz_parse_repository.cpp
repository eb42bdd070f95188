// The parse repository's stored form (its three languages, each a lexer and a
// parser sharing it through the stream's cookies). What reads is used: its
// expression parser compiles expressions, its other parsers parse texts with
// nothing to build. It is then written, read back and written again to the
// same bytes.
#include "harness.h"
#include "record_check.h"
#include "automata/fsobject/fsobject.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/repository/qy_text.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "base/stream/stream.h"

namespace {

const char* const EXPRESSIONS[] = {"a+b|c", "(x){2,3}", "[^a-c]*\\d", "^a$", "a("};
const char* const TEXTS[] = {"[0,\"a\",\"A\",0]", "#ROOT ::= e\ne ::= NUM {n}\n", ""};

void use(parse_repository* r) {
  qy_context* c = new_qy_context();
  if (!c) return;
  r->regex_parser->refcount++;
  c->regex_parser = r->regex_parser;
  for (const char* e : EXPRESSIONS)
    if (fsobject* f = compile_str_qreg(e, 0, nullptr, c)) f->releaseFSO(f, 0);
  for (const char* t : TEXTS) {
    parse_str_qy(nullptr, t, r->lexfile_parser, c->run);
    parse_str_qy(nullptr, t, r->grammar_parser, c->run);
  }
  free_qy_context(c, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  if (!f) return 0;
  if (parse_repository* r = read_parse_repository(f)) {
    use(r);
    fuzz::check_record(r, read_parse_repository, write_parse_repository,
                       [](parse_repository* x) { free_parse_repository(x, 0); });
    free_parse_repository(r, 0);
  }
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  fuzz::quiet_errors();
  init_parse_repository();
  parse_repository* r = get_parse_repository();
  // The loader reads repositories from regular files.
  if (r)
    out.push_back(std::string(1, (char)0x80) + fuzz::written([&](FILE* f) {
                    write_parse_repository(f, r);
                    release_file_cookies(f);
                  }));
  release_parse_repository();
}
