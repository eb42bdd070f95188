// The allocation-failure sweep (oom_sweep.h) over the relation database's
// text build and reader and over the light concepts reader.
#include <vector>

#include "at_l13_words.h"
#include "oom_sweep.h"
#include "automata/at_l13/at_l13.h"
#include "patterns/fpat/fpat_test_util.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/dstrings/d_strings.h"
#include "base/static_tables/static_d_strings.h"
#include "base/static_tables/static_int_lists.h"
#include "extract/light_concepts/light_concepts.h"
#include "extract/light_concepts/light_concepts_test_util.h"
#include "facts/relations/ssem_db.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

void write_db(FILE* f, ssem_db* db) { write_ssem_db(f, db); }

}  // namespace

TEST(OutOfMemory, RelationDatabaseBuildAndReader) {
  scratch_dir dir;
  std::string path = dir.write("db.txt",
                               "CONCEPT:PERSON\nCONCEPT:COMPANY\nCONCEPT:CITY\nRELPRIORITY:5\n"
                               "RELTYPE:WORKS_FOR:PERSON:COMPANY\nRELPRIORITY:2\nRELTYPE:LIVES_IN:PERSON:CITY\n"
                               "RELTYPE:WORKS_FOR:CITY\n");
  EXPECT_GT(sweep("build_ssem_db", {[path]() -> void* { return build_ssem_db(path.c_str()); },
                          [](void* p) {
                            return written_text([&](FILE* f) { write_ssem_db(f, (ssem_db*)p); });
                          },
                          [](void* p) { free_ssem_db((ssem_db*)p, 0); }}),
            20u);
  capture_errors errors;  // the duplicate relation is reported
  ssem_db* db = build_ssem_db(path.c_str());
  ASSERT_NE(db, nullptr);
  std::string bytes = written_text([&](FILE* f) { write_ssem_db(f, db); });
  free_ssem_db(db, 0);
  EXPECT_GT(sweep("read_ssem_db",
                  stream_loader<ssem_db>(bytes, read_ssem_db, write_db, [](ssem_db* x) { free_ssem_db(x, 0); })),
            10u);
}

TEST(OutOfMemory, LightConceptsReader) {
  light_concepts* s = light_concepts_test::make({"CITY", "LONG"}, {{0}, {1, 0}});
  s->dictionary = fpat_test::hand_built({"/new/york/"});
  at_l13* words = init_at_l13(16);
  add_word_at_l13(words, "abcdef", 2);
  s->automaton = fso_from_at_l13(words);
  std::string bytes = written_text([&](FILE* f) { write_light_concepts(f, s); });
  free_light_concepts(s, 0);
  EXPECT_GT(sweep("read_light_concepts",
                  stream_loader<light_concepts>(bytes, read_light_concepts, write_light_concepts,
                                                [](light_concepts* x) { free_light_concepts(x, 0); })),
            10u);
}
