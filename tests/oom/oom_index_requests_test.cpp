// Allocation failures while an index request is parsed into a fresh record
// (its run context made with it): every failure point either refuses the
// line with nothing left allocated, or gives the record a line that met no
// failure gives. A lost allocation inside an action stops the parse rather
// than accept a request with a clause missing.
#include <gtest/gtest.h>

#include <string>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/request_language.h"
#include "search/query/request/request_test_util.h"
#include "oom_sweep.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"

namespace {

using oom::sweep;


TEST(OutOfMemory, IndexRequestParse) {
  qy_context* c = new_qy_context();
  qy* parser = new_request_parser_qix(new_protocol_lexer_qix(c), c);
  free_qy_context(c, 0);
  ASSERT_NE(parser, nullptr);
  const char* lines[] = {
      "MORE FSEARCH LOC_X=1 SORTEXPR={d} FROM=0 TO=9 FROMDATE=0 TODATE=9 SORT=1 STFD=t NORMBOOL=a,b|c BLNDISP=1 "
      "BLNRTN=\"f\",\"g\" BLNSORT=1,2 BLNFBAL=0.5 MAXBLN=3 NBTERM=\"n\" TYPE=\"t\",\"u\" SQUERY={a {b}} BTERM=\"x\" "
      "WEIGHT=2 ENDTYPE TYPE=\"v\" QUERY=\"q\" ENDTYPE ENDRQ",
      "BSEARCH REL=r FROM=0 TO=9 FROMDATE=0 TODATE=9 SORT=1 BLNDISP=1 BTERM=\"t\" QUERY={q} DUMP_FIELD=\"f\" "
      "DUMP_TERM=\"d\" TIMESAMPLING ENDRQ",
      "QASEARCH FROM_A=1 TO_A=2 FROM_D=3 TO_D=4 FIELDS=\"a,b,c\" QUERY={q} DATA_SOURCE=\"d\" X=\"y\" ENDRQ",
      "CSEARCH MAX_ENTITIES=\"3\" CONCEPT_SET=\"a,b\" SQUERY={s} ENDRQ",
      "RELDOC INDEX_PREFIX=\"i\" FROM=1 TO=2 FROMDATE=3 TODATE=4 BOOL_FIELD=\"a/1/b/c,d/2/e/f\" QUERY_FIELD=\"q\" "
      "QUERY=\"t\" BLNCONSTR={x} TERMS_TO_IGNORE={_a:\"b\\\"c\"} ENDRQ",
      "_GETDOC /a b.html",
  };
  bool first = true;
  for (const char* line : lines) {
    sweep(line,
          {[parser, line]() -> void* {
             qix_protocol_parsed_obj* r = new_qix_protocol_parsed_obj();
             qlex_run_context* rc = new_qlex_run_context();
             bool ok = r && rc && parse_str_qy(r, line, parser, rc);
             free_qlex_run_context(rc, 0);
             if (!ok) {
               free_qix_protocol_parsed_obj(r, 0);
               return nullptr;
             }
             return r;
           },
           [](void* r) { return request_test::dump((qix_protocol_parsed_obj*)r); },
           [](void* r) { free_qix_protocol_parsed_obj((qix_protocol_parsed_obj*)r, 0); }},
          // A run costs a record's creation (its tree's path tables): every
          // point of the first line's start, a spread sample of the rest.
          first ? 60 : 0, first ? 60 : 25);
    first = false;
  }
  free_qy(parser, 0);
}

}  // namespace
