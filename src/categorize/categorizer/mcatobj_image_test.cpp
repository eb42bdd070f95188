// A categorizer laid out as a memory image by hand (nothing in the engine
// writes one), moved to another address and rebuilt there.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "mcatrules_layout.h"
#include "base/regions/plmr.h"
#include "base/array/float_array.h"
#include "base/static_tables/static_d_strings.h"
#include "categorize/categorizer/mcatobj_record.h"
#include "categorize/categorizer/mcatobj_result.h"
#include "categorize/categorizer/mcatobj_test_rig.h"
#include "test_support.h"

namespace {

// Writes a sub-object's serialized form into the room and returns its place there, for the caller
// to store in the record's image. The size is asked first because take has to reserve the bytes
// before serialize fills them. A null object stays null, so an absent part is absent in the image
// too.
template <class Size, class Serialize, class T>
T* lay(rules_image::room& w, T* t, Size size, Serialize serialize) {
  if (!t) return nullptr;
  void* at = w.take(size(t));
  serialize(at, t);
  return (T*)at;
}

// The image of m at the start of buf; returns the bytes used.
size_t lay_out(const mcatobj* m, uint8_t* buf, size_t size) {
  rules_image::room w{buf, size};
  // The record must be the first thing taken, since the test casts the start of the buffer to
  // mcatobj.
  mcatobj* r = w.copy(m, 1);
  const uint32_t n = m->category_count, rules = m->rule_count;
  r->ids = w.copy(m->ids, n);
  r->name_offsets = w.copy(m->name_offsets, n);
  r->names = w.copy(m->names, m->name_block_size);
  r->rule_map = w.copy(m->rule_map, rules);
  r->hidden_flags = w.copy(m->hidden_flags, rules);
  // The extra byte takes the NUL that the checked rebuild looks for at the marker's length.
  r->opening = w.copy(m->opening, m->opening_length + 1);
  r->closing = w.copy(m->closing, m->closing_length + 1);
  r->name_index = lay(w, m->name_index, size_serialized_static_hash_string, serialize_static_hash_string);
  auto floats = [&](float_array* a) {
    return lay(w, a, get_serialized_size_float_array, serialize_float_array);
  };
  r->prior_weights = floats(m->prior_weights);
  r->score_multipliers = floats(m->score_multipliers);
  r->category_thresholds = floats(m->category_thresholds);
  r->description = lay(w, m->description, get_serialized_size_static_d_strings, serialize_static_d_strings);
  // The rule set has its own layout routine, which wants a raw address and the space left. Adding
  // its size to w.at gives the total that later bounds the image range.
  size_t at = w.at;
  r->rules = (mcatrules*)(buf + at);
  at += rules_image::lay_out_rules(m->rules, buf + at, size - at);
  return at;
}

// One categorization's results in their order, so that two categorizers compare with a single ==.
// Scores must be equal exactly, with no tolerance.
struct outcome {
  std::vector<std::string> names;
  std::vector<float> scores;
  std::vector<int32_t> accepted;
  std::vector<std::string> descriptions;
  bool operator==(const outcome&) const = default;
};

// Both categorizers go through the rig's same engine, input, result and context, so that the
// categorizer is the only difference. A null name or description is stored as an empty string,
// because std::string cannot be built from null.
outcome run(mcat_test::rig& g, mcatobj* m, const char* text) {
  outcome o;
  mcatobj_input* in = g.engine->input;
  set_text_mcatobj_input(in, text);
  set_format_mcatobj_input(in, "text");
  uint32_t n = categorize_document_mcatobj(g.result, in, m, g.context, g.engine);
  for (uint32_t i = 0; i < n; i++) {
    const char* name = get_name_mcatobj_result(i, g.result);
    const char* d = get_description_mcatobj_result(i, g.result);
    o.names.push_back(name ? name : "");
    o.descriptions.push_back(d ? d : "");
    o.scores.push_back(get_score_mcatobj_result(i, g.result));
    o.accepted.push_back(get_accepted_mcatobj_result(i, g.result));
  }
  return o;
}

TEST(McatobjImage, RebuiltAtAnotherAddressCategorizesLikeTheOriginal) {
  capture_errors errors;
  mcat_test::rig g("Sports:(OR,\"ball\",\"goal\")\nGames:(OR,\"chess\",\"ball\")\nHidden:(OR,\"ball\")\n",
                   {{7, "Sports"}, {9, "Games"}, {11, "Hidden"}});
  ASSERT_NE(nullptr, g.m);
  // Weights, thresholds, hidden flags, markers and descriptions are all set, so that these
  // optional parts go through the layout and the rebuild too.
  g.set_weights(1.0f, {0.25f, 0.5f, 0.9f}, {1.0f, 1.0f, 1.0f});
  g.set_thresholds(0.1f, {0, 100.0f, 0});
  g.set_hidden({0, 0, 1});
  g.set_markers("qzancqz", "zqanczq");
  g.m->description = g.table({"About sports", "About games", "hidden"});
  set_mode_mcatobj_context(g.context, 2);

  // Elements of eight bytes give the alignment that the checked rebuild asks of the record. Each
  // buffer holds 65536 of them, or 524288 bytes.
  std::vector<uint64_t> first(1 << 16), second(1 << 16);
  size_t used = lay_out(g.m, (uint8_t*)first.data(), first.size() * 8);
  memcpy(second.data(), first.data(), used);
  // The pointers in second still name addresses in first, so the move is the distance between the
  // two buffers.
  image_move move = image_move_between(first.data(), second.data());
  // The range ends at the bytes used, not at the buffer's end, so a pointer into the unused tail
  // counts as outside.
  image_range range{second.data(), (uint8_t*)second.data() + used};
  mcatobj* copy = offset_pointers_in_range_mcatobj((const mcatobj*)second.data(), move, nullptr, range);
  ASSERT_NE(nullptr, copy) << (errors.empty() ? "" : errors[0].second);
  EXPECT_EQ(-1, copy->owner);

  for (const char* text : {"The ball hit the goal", "chess and ball", "nothing"}) {
    SCOPED_TRACE(text);
    outcome want = run(g, g.m, text);
    EXPECT_EQ(want, run(g, copy, text));
  }
  // The third rule also asks for "ball", but set_hidden marked it, and the expected list leaves it
  // out.
  EXPECT_EQ((std::vector<std::string>{"Sports", "Games"}), run(g, copy, "The ball hit the goal").names);
  // The owner must match the copy's -1, or free_mcatobj returns at once. As no region was given,
  // this also frees the private one.
  free_mcatobj(copy, -1);

  // The unchecked rebuild over the same bytes, into a caller's region.
  plmr* region = new_plmr(4096);
  mcatobj* unchecked = offset_pointers_mcatobj_with_plmr((mcatobj*)second.data(), move.magnitude, move.direction, region);
  ASSERT_NE(nullptr, unchecked);
  EXPECT_EQ(run(g, g.m, "chess and ball"), run(g, unchecked, "chess and ball"));
  // The categorizer goes before its region, since releasing its members reads the record that lies
  // there.
  free_mcatobj(unchecked, -1);
  free_plmr(region);

  // A pointer aimed outside the mapping, and a map entry at n, are refused.
  const struct {
    const char* name;
    size_t offset;
    uint64_t value;
  } bad[] = {
      {"names outside", offsetof(mcatobj, names), (uint64_t)(uintptr_t)first.data() + (1 << 20)},
      {"rule set outside", offsetof(mcatobj, rules), 8},
  };
  // The first value lies 1048576 bytes past the start of first, twice the buffer's size, and the
  // second is address 8. Both are still outside the range after the move.
  for (const auto& b : bad) {
    // Each case damages a fresh copy, so one case's damage does not reach the next.
    std::vector<uint64_t> third(second);
    memcpy((uint8_t*)third.data() + b.offset, &b.value, 8);
    image_range r3{third.data(), (uint8_t*)third.data() + used};
    capture_errors bad_errors;
    EXPECT_EQ(nullptr, offset_pointers_in_range_mcatobj((const mcatobj*)third.data(),
                                                        image_move_between(first.data(), third.data()), nullptr, r3))
        << b.name;
  }
  {
    std::vector<uint64_t> third(second);
    const mcatobj* rec = (const mcatobj*)third.data();
    // rule_map still holds its address in first, so its distance from the start of first is the
    // map's offset in third.
    uint32_t* map = (uint32_t*)((uint8_t*)third.data() + ((uint8_t*)rec->rule_map - (uint8_t*)first.data()));
    // With three categories the valid entries are 0 to 2, so 3 is the smallest one that must be
    // refused.
    map[1] = 3;
    image_range r3{third.data(), (uint8_t*)third.data() + used};
    capture_errors bad_errors;
    EXPECT_EQ(nullptr, offset_pointers_in_range_mcatobj(rec, image_move_between(first.data(), third.data()), nullptr, r3));
  }
}

}  // namespace
