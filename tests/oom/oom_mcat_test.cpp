// The allocation-failure sweep (oom_sweep.h) over the categorization rule set's
// field-table reader.
#include "oom_sweep.h"
#include "containers/hash/hash_string.h"
#include "categorize/rule_match/mcat_fields.h"

using namespace oom;

TEST(OutOfMemory, FieldTableReader) {
  mcat_fields* t = new_mcat_fields();
  hash_string* seen = new_hash_string(100, 0);
  add_name_mcat_fields(t, "title");
  // The group call also works on seen, a table that stays the test's own and is freed apart from
  // t.
  add_group_mcat_fields(t, "body", seen);
  add_name_mcat_fields(t, "qmac");
  // The empty item between the commas is deliberate input: the list has more than plain names in
  // it.
  set_marker_tags_mcat_fields(t, "p,,div");
  t->options_flag = 1;
  // The bytes are made as an argument, before the sweep begins, so writing t is not among the
  // failing steps.
  sweep("read_mcat_fields",
        stream_loader<mcat_fields>(written_text([&](FILE* f) { write_mcat_fields(f, t); }), read_mcat_fields,
                                   [](FILE* f, mcat_fields* x) { write_mcat_fields(f, x); },
                                   [](mcat_fields* x) { free_mcat_fields(x, 0); }));
  free_hash_string(seen);
  free_mcat_fields(t, 0);
}
