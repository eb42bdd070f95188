// Lexers and parsers: the stored forms of qlex, qy and qy_lri, and a lexer
// then a parser from one stream (the parser's lexer a cookie reference). What
// reads is used: texts are scanned and parsed with nothing bound; each lexer,
// parser and table is written, read back and written again to the same bytes.
#include <string.h>

#include "harness.h"
#include "record_check.h"
#include "automata/at_l13/at_l13.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"
#include "parsekit/lexer/qlex_test_util.h"
#include "parsekit/lr_parser/qy.h"
#include "parsekit/lr_parser/qy_builder.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace {

// The values double as selectors passed to add_seed and compared in read_one, so reordering them
// changes what an existing input means. READERS must stay last because it is the count given to
// pick.
enum reader : uint32_t { QLEX, QY, QY_LRI, LEXER_THEN_PARSER, READERS };

// Beyond valid sums these cover empty text, a sum that stops where an operand is due, and bytes
// that are not valid UTF-8.
const char* const TEXTS[] = {"", "1", "12+3*4", "1 + ", "1#", "AB", "<a>", "\xff\xfe"};

// One token object serves all the texts, restarted by first_token_qlex for each. The limit of 64
// steps per text bounds the work, since a lexer read from arbitrary bytes might go on yielding
// tokens.
void scan(const qlex* x) {
  qlex_token* t = new_qlex_token();
  for (const char* text : TEXTS)
    for (uint32_t ok = first_token_qlex(t, text, x), n = 0; ok && n < 64; ok = next_token_qlex(t, x), n++) {
    }
  free_qlex_token(t, 0);
}

// Null tables are accepted, so callers can pass a parser's tables without checking them. A single
// run context is shared by all the texts, so each parse starts from what the one before left in
// it.
void parse(qy_lri* tables) {
  if (!tables) return;
  qlex_run_context* rc = new_qlex_run_context();
  for (const char* text : TEXTS) parse_str_qy_lri(nullptr, text, tables, rc);
  free_qlex_run_context(rc, 0);
}

void read_one(uint32_t k, FILE* f) {
  switch (k) {
    case QLEX:
      if (qlex* x = read_qlex(f)) {
        scan(x);
        fuzz::check_record(x, read_qlex, write_qlex, [](qlex* y) { free_qlex(y, 0); });
        free_qlex(x, 0);
      }
      break;
    case QY:
      if (qy* p = read_qy(f)) {
        parse(p->tables);
        fuzz::check_record(p, read_qy, write_qy, [](qy* y) { free_qy(y, 0); });
        free_qy(p, 0);
      }
      break;
    case QY_LRI:
      if (qy_lri* t = read_qy_lri(f)) {
        parse(t);
        fuzz::check_record(t, read_qy_lri, write_qy_lri, [](qy_lri* y) { free_qy_lri(y, 0); });
        free_qy_lri(t, 0);
      }
      break;
    case LEXER_THEN_PARSER: {
      qlex* x = read_qlex(f);
      if (!x) break;
      // The parser read next may refer to this same lexer. The extra reference keeps it usable for
      // the scan that follows free_qy.
      x->refcount++;
      if (qy* p = read_qy(f)) {
        parse(p->tables);
        free_qy(p, 0);
      }
      scan(x);
      free_qlex(x, 0);
      break;
    }
  }
}

// The term list lives only for this call: it is freed as soon as the builder has been given the
// rule. The action may be null, as it is for the NUM rule.
void add_rule(qy_builder* b, const char* head, std::initializer_list<const char*> terms, const char* action) {
  d_strings* list = new_d_strings(4);
  for (const char* t : terms) append_d_strings(list, t);
  add_rule_qy_builder(b, head, list, action);
  free_d_strings(list, 0);
}

// Returns null when the tables can't be built, and the caller then seeds only the lexer form. In
// 12+3*4 each number reduces to e through the NUM rule before the two operator rules combine them.
qy* arithmetic_parser(qlex* x) {
  qy_builder* b = new_qy_builder();
  set_lexer_qy_builder(b, x);
  add_root_qy_builder(b, "e");
  add_rule(b, "e", {"e", "PLUS", "e"}, "add");
  add_rule(b, "e", {"e", "TIMES", "e"}, "mul");
  add_rule(b, "e", {"NUM"}, nullptr);
  qy_lri* t = build_qy_lri(b);
  return t ? new_qy(t) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte is used twice, for the kind of stream and for the reader, so the same stored
  // bytes can be tried under different combinations.
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  read_one(fuzz::pick(data[0], READERS), f);
  fuzz::close_bytes(f);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  using fuzz::add_seed;
  using fuzz::written;
  qlex* x = qlex_test::arithmetic_lexer();
  qy* p = arithmetic_parser(x);
  // The writers share objects through the stream's cookies: each stream's
  // bookkeeping ends with it.
  add_seed(out, QLEX, written([&](FILE* f) {
             write_qlex(f, x);
             release_file_cookies(f);
           }));
  if (p) {
    add_seed(out, QY, written([&](FILE* f) {
               write_qy(f, p);
               release_file_cookies(f);
             }));
    add_seed(out, QY_LRI, written([&](FILE* f) {
               write_qy_lri(f, p->tables);
               release_file_cookies(f);
             }));
    // The lexer goes first, matching the order in which read_one reads them. Cookies are released
    // only after both writes; releasing them in between would make the stream forget that the
    // lexer is already stored, and the parser could not refer back to it.
    add_seed(out, LEXER_THEN_PARSER, written([&](FILE* f) {
               write_qlex(f, x);
               write_qy(f, p);
               release_file_cookies(f);
             }));
    free_qy(p, 0);
  }
  free_qlex(x, 0);
}
