// Index request lines: the request language over one shared parser, with one
// record and run context reused from input to input as a server does. A line
// that parses gives the same record when parsed again; clearing after any
// line leaves the bare root. The selector's low bit puts "MORE " in front.
#include <stdlib.h>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/request_language.h"
#include "search/query/request/request_test_util.h"
#include "harness.h"
#include "containers/attr_tree/attr_tree.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static qy* parser = [] {
    fuzz::quiet_errors();
    init_parse_repository();
    qy_context* c = new_qy_context();
    qy* p = new_request_parser_qix(new_protocol_lexer_qix(c), c);
    free_qy_context(c, 0);
    if (!p) abort();
    return p;
  }();
  static qix_protocol_parsed_obj* record = new_qix_protocol_parsed_obj();
  static qlex_run_context* rc = new_qlex_run_context();
  std::string line = fuzz::text_of(data + 1, size - 1);
  if (data[0] & 1) line = "MORE " + line;
  clear_qix_protocol_parsed_obj(record);
  if (parse_str_qy(record, line.c_str(), parser, rc)) {
    std::string first = request_test::dump(record);
    clear_qix_protocol_parsed_obj(record);
    if (!parse_str_qy(record, line.c_str(), parser, rc) || request_test::dump(record) != first) abort();
  }
  clear_qix_protocol_parsed_obj(record);
  if (record->tree->node_count != 1 || request_test::dump(record) != "Top\n") abort();
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  request_test::generator gen(104);
  for (uint32_t i = 0; i < 48; i++) out.push_back(std::string(1, '\0') + gen.next());
  out.push_back(std::string(1, '\1') + "PING ENDRQ");
  out.push_back(std::string(1, '\0') + "_GETDOC http://host/a b.html");
}
