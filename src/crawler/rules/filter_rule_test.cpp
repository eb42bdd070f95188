// Crawler filter rules: the rule record through its slots, its stored form and
// dump, the two form adaptations, and the verdicts of compiled rule sets.
#include "crawler/rules/filter_rule.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "crawler/document/nvdoc.h"
#include "crawler/rules/filter_rule_set.h"
#include "automata/fsobject/fsobject.h"
#include "base/dstring/d_string.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Drives filter rules from two sides: through the numbered entries that rule_slots resolves, and
// through the plain functions on rules and rule sets. The record tests compare two rules by their
// stored bytes, from which no callback is read back, so the callback is checked on its own. The
// verdict tests describe rules as short table rows, turn them into a set with compile, match texts
// against the set and free it. Each test makes and frees its own rules and sets, so none depends
// on another having run.
typedef nvcrawler_filter_rule rule_t;

// The default member initializers look up each entry when a rule_slots is created, so a test only
// declares one and calls through it. An entry number carries no type: the signature given to
// slot_fn must agree with the function behind that number, since the compiler cannot check it.
struct rule_slots {
  rule_t* (*make)() = slot_fn<rule_t* (*)()>(3059);
  void (*reset)(rule_t*) = slot_fn<void (*)(rule_t*)>(3239);
  rule_t* (*clone)(rule_t*) = slot_fn<rule_t* (*)(rule_t*)>(3240);
  void (*drop)(rule_t*) = slot_fn<void (*)(rule_t*)>(3241);
  uint64_t (*count)(rule_t*) = slot_fn<uint64_t (*)(rule_t*)>(3242);
  uint32_t (*role)(rule_t*) = slot_fn<uint32_t (*)(rule_t*)>(3243);
  const char* (*text)(rule_t*) = slot_fn<const char* (*)(rule_t*)>(3244);
  uint32_t (*type)(rule_t*) = slot_fn<uint32_t (*)(rule_t*)>(3245);
  const char* (*find)(rule_t*, const char*) = slot_fn<const char* (*)(rule_t*, const char*)>(3246);
  int32_t (*add)(rule_t*, const char*, const char*) = slot_fn<int32_t (*)(rule_t*, const char*, const char*)>(3247);
  void (*set_callback)(rule_t*, filter_rule_callback_fn, void*) =
      slot_fn<void (*)(rule_t*, filter_rule_callback_fn, void*)>(3248);
  const char* (*name)(rule_t*, uint64_t) = slot_fn<const char* (*)(rule_t*, uint64_t)>(3249);
  const char* (*value)(rule_t*, uint64_t) = slot_fn<const char* (*)(rule_t*, uint64_t)>(3250);
  void (*set_role)(rule_t*, uint32_t) = slot_fn<void (*)(rule_t*, uint32_t)>(3251);
  void (*set_text)(rule_t*, const char*) = slot_fn<void (*)(rule_t*, const char*)>(3252);
  void (*set_type)(rule_t*, uint32_t) = slot_fn<void (*)(rule_t*, uint32_t)>(3253);
  // Copies the pair at an index into two strings owned by the caller, whereas name and value
  // return pointers.
  int32_t (*attribute)(rule_t*, uint64_t, d_string*, d_string*) =
      slot_fn<int32_t (*)(rule_t*, uint64_t, d_string*, d_string*)>(3223);
  int32_t (*copy)(rule_t*, rule_t*) = slot_fn<int32_t (*)(rule_t*, rule_t*)>(3264);
  // Returns the function and hands the user pointer out through the second argument, which may be
  // null when only the function is wanted.
  filter_rule_callback_fn (*callback)(rule_t*, void**) = slot_fn<filter_rule_callback_fn (*)(rule_t*, void**)>(3066);
};

// Stored in rules and compared by address; the record tests never call it.
int32_t say_yes(const char*, uint64_t, int32_t, void*) { return 1; }

// Building the string from both iterators keeps the NUL bytes of the binary form, so comparing two
// results compares the whole form.
std::string stored(rule_t* r) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { write_nvcrawler_filter_rule(f, r); });
  return std::string(b.begin(), b.end());
}

std::string dumped(rule_t* r) {
  std::vector<uint8_t> b = bytes_written([&](FILE* f) { dump_nvcrawler_filter_rule(r, f); });
  return std::string(b.begin(), b.end());
}

// Gives null when the reader refuses the bytes; otherwise the caller owns the rule and must drop
// it. The stream is closed either way.
rule_t* read_text(const std::string& bytes) {
  FILE* f = stream_with_text(bytes);
  rule_t* r = read_nvcrawler_filter_rule(f);
  fclose(f);
  return r;
}

TEST(FilterRuleSlots, OneRuleThroughEverySlot) {
  rule_slots s;
  rule_t* r = s.make();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(s.type(r), 0u);
  EXPECT_EQ(s.role(r), 0u);
  s.set_type(r, FILTER_RULE_REGEX);
  s.set_role(r, FILTER_ROLE_EXCLUDED);
  s.set_text(r, "http://a\\.example/.*");
  ASSERT_EQ(s.add(r, "project", "p1"), 1);
  ASSERT_EQ(s.add(r, "project", "p2"), 1);
  EXPECT_EQ(s.count(r), 2u);
  // Two attributes may share a name: both are counted and keep their order, and find gives the
  // value of the first. Names are compared with case, so "Project" finds nothing.
  EXPECT_EQ(std::string(s.find(r, "project")), "p1");
  EXPECT_EQ(s.find(r, "Project"), nullptr);
  EXPECT_EQ(std::string(s.name(r, 1)), "project");
  EXPECT_EQ(std::string(s.value(r, 1)), "p2");
  // Indexes start at 0, so with two attributes index 2 is past the end; the answer there is an
  // empty string, not null.
  EXPECT_EQ(std::string(s.value(r, 2)), "");
  d_string_holder name, value;
  EXPECT_EQ(s.attribute(r, 1, name.s, value.s), 1);
  EXPECT_EQ(name.text() + "=" + value.text(), "project=p2");
  // Only the address of marker matters: it must come back unchanged as the user pointer.
  int marker = 0;
  s.set_callback(r, say_yes, &marker);
  void* user = nullptr;
  EXPECT_EQ(s.callback(r, &user), &say_yes);
  EXPECT_EQ(user, &marker);

  rule_t* c = s.clone(r);
  EXPECT_EQ(stored(c), stored(r));
  // Equal stored bytes say nothing about the callback, so the clone's is compared separately.
  EXPECT_EQ(s.callback(c, nullptr), &say_yes);
  rule_t* into = s.make();
  // Gives the target an attribute that r lacks. The stored forms can agree after the copy only if
  // copying replaces the old list instead of adding to it.
  s.add(into, "old", "gone");
  ASSERT_EQ(s.copy(into, r), 1);
  EXPECT_EQ(stored(into), stored(r));
  EXPECT_EQ(std::string(s.text(into)), "http://a\\.example/.*");
  s.reset(into);
  EXPECT_EQ(s.count(into), 0u);
  EXPECT_EQ(s.callback(into, nullptr), nullptr);
  EXPECT_EQ(std::string(s.text(into)), "");

  // Runs after the copy was reset, so it also shows that r shares no attributes or text with it.
  // The dump tells only that a callback is set, not which one.
  EXPECT_EQ(dumped(r),
            "************ NVCRAWLER_FILTER_RULE ************\n"
            "rule type = 2\nrule role = 2\nnumber of attributes = 2\n"
            "attribute_0=project:p1\nattribute_1=project:p2\n"
            "rule string = http://a\\.example/.*\nrule callback is set\n"
            "************ NVCRAWLER_FILTER_RULE ************\n");
  s.drop(into);
  s.drop(c);
  s.drop(r);
}

TEST(FilterRuleStoredForm, RoundTripAndMalformedInputs) {
  rule_slots s;
  rule_t* r = s.make();
  s.set_type(r, FILTER_RULE_STRING);
  s.set_role(r, FILTER_ROLE_RESTRICTED);
  s.set_text(r, "a.b");
  s.add(r, "filename", "m.bin");
  // An attribute with an empty name and an empty value still counts, hence the count of 2 after
  // reading back.
  s.add(r, "", "");
  s.set_callback(r, say_yes, nullptr);
  std::string bytes = stored(r);
  rule_t* back = read_text(bytes);
  ASSERT_NE(back, nullptr);
  // A callback is a pointer of the running process, so a rule read from a stream comes back
  // without one and its user must set it again.
  EXPECT_EQ(s.callback(back, nullptr), nullptr);
  EXPECT_EQ(s.count(back), 2u);
  EXPECT_EQ(std::string(s.value(back, 0)), "m.bin");
  EXPECT_EQ(stored(back), bytes);
  s.drop(back);

  // Each case damages the valid bytes of r. The type takes the first four bytes and the attribute
  // count the eight from offset 8, low byte first, so replacing bytes 8 to 15 changes the count
  // alone. The last case claims five attributes where two are stored. The replacement strings are
  // built with an explicit length of 8 because a plain literal would end at its first NUL.
  struct bad {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"type only", bytes.substr(0, 4)},
      {"cut in the count", bytes.substr(0, 12)},
      {"cut after the count", bytes.substr(0, 16)},
      {"cut in the values", bytes.substr(0, bytes.size() / 2 + 8)},
      {"cut in the string", bytes.substr(0, bytes.size() - 1)},
      {"huge count", bytes.substr(0, 8) + std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + bytes.substr(16)},
      {"count above the lists", bytes.substr(0, 8) + std::string("\x05\0\0\0\0\0\0\0", 8) + bytes.substr(16)},
  };
  for (const bad& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_text(c.bytes), nullptr) << c.name;
    // Must end the test when no error came: with an empty list, size() - 1 in the next check would
    // wrap around.
    ASSERT_FALSE(errors.empty()) << c.name;
    EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect file type") << c.name;
  }
  s.drop(r);
}

TEST(FilterRuleAdaptation, LinkAndDocumentForms) {
  rule_slots s;
  // A STRING rule becomes a REGEX when it is wrapped, so its special bytes are escaped first:
  // "a.b(c)" turns into "a\.b\(c\)" between the tags. A REGEX text goes in as it stands. The link
  // form wraps in url tags, the document form in id tags. A text that already names a tag, such as
  // "<text>x" or "<mimetype>", keeps its type and text, and so does a category rule.
  struct adapt_case {
    uint32_t type;
    const char* text;
    bool link;
    uint32_t type_after;
    const char* after;
  } cases[] = {
      {FILTER_RULE_STRING, "a.b(c)", true, FILTER_RULE_REGEX, ".*<url><!\\[CDATA\\[a\\.b\\(c\\)\\]\\]></url>.*"},
      {FILTER_RULE_REGEX, "a.b", true, FILTER_RULE_REGEX, ".*<url><!\\[CDATA\\[a.b\\]\\]></url>.*"},
      {FILTER_RULE_REGEX, "a.b", false, FILTER_RULE_REGEX, ".*<id><!\\[CDATA\\[a.b\\]\\]></id>.*"},
      {FILTER_RULE_REGEX, "<text>x", true, FILTER_RULE_REGEX, "<text>x"},
      {FILTER_RULE_STRING, "<mimetype>", false, FILTER_RULE_STRING, "<mimetype>"},
      {FILTER_RULE_CATEGORY, "a;b", true, FILTER_RULE_CATEGORY, "a;b"},
  };
  for (const adapt_case& c : cases) {
    rule_t* r = s.make();
    s.set_type(r, c.type);
    s.set_text(r, c.text);
    rule_t* a = c.link ? link_form_nvcrawler_filter_rule(r) : document_form_nvcrawler_filter_rule(r);
    EXPECT_EQ(s.type(a), c.type_after) << c.text;
    EXPECT_EQ(std::string(s.text(a)), c.after);
    // The adaptation gives back a separate rule and leaves its source alone, so both have to be
    // dropped.
    EXPECT_EQ(std::string(s.text(r)), c.text);
    s.drop(a);
    s.drop(r);
  }
}

// ---- verdicts

struct rule_spec {
  uint32_t type;
  uint32_t role;
  const char* text;
  bool link_form;  // adapt to the link form first
};

// Reads the verdict through the user pointer at the time of the call, so a test can change the
// answer after the rule was compiled into a set.
int32_t callback_verdict(const char*, uint64_t, int32_t, void* user) { return *(int32_t*)user; }

// Builds the text that link-form rules are matched against: the written form of a link with this
// URL and text, not the bare URL.
std::string link_form(const char* url, const char* text) {
  nvlink* l = new_nvlink(nullptr);
  set_url_nvlink(l, url);
  set_text_nvlink(l, text);
  d_string_holder out;
  write_link_form_nvlink(out.s, l);
  free_nvlink(l);
  return out.text();
}

struct verdict_case {
  const char* name;
  std::vector<rule_spec> rules;
  std::vector<std::pair<std::string, int32_t>> texts;  // text, expected verdict
};

// Each rule and its adapted form are freed right after the add, so later verdicts rest on what the
// set itself keeps. The set has no model registry, and the caller frees it.
filter_rule_set* compile(const std::vector<rule_spec>& rules) {
  filter_rule_set* set = new_filter_rule_set(nullptr);
  for (const rule_spec& spec : rules) {
    rule_t* r = new_nvcrawler_filter_rule();
    r->type = spec.type;
    r->role = spec.role;
    set_string_nvcrawler_filter_rule(r, spec.text);
    rule_t* a = spec.link_form ? link_form_nvcrawler_filter_rule(r) : clone_nvcrawler_filter_rule(r);
    EXPECT_EQ(add_rule_filter_rule_set(set, a), 1) << spec.text;
    free_nvcrawler_filter_rule(a);
    free_nvcrawler_filter_rule(r);
  }
  return set;
}

TEST(FilterRuleSet, VerdictTable) {
  const std::string exact = link_form("http://a.example/x", "t");
  // Differs from exact only in the byte where the dot stands, which tells a literal dot from a
  // REGEX dot.
  const std::string dotted = link_form("http://aXexample/x", "t");
  const std::string other = link_form("http://b.example/", "t");
  // Rules must match the whole text. The bare url element fails on exact because the form begins
  // with "<link>" and a newline, and a rule naming a tag is not wrapped; the next case spells out
  // that beginning and passes. In the group case "kxyxy((z" is k, "xy" twice, one "(" from the
  // set, one from the escape, then z; "k((z" lacks the "xy" and "kxy(z" the second "(".
  const verdict_case cases[] = {
      {"STRING keeps its dot literal",
       {{FILTER_RULE_STRING, FILTER_ROLE_RESTRICTED, "http://a.example/x", true}},
       {{exact, 1}, {dotted, 0}, {other, 0}}},
      {"REGEX dot matches any byte",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "http://a.example/x", true}},
       {{exact, 1}, {dotted, 1}, {other, 0}}},
      {"a rule naming <url> matches the whole form",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "<url><!\\[CDATA\\[http://a\\.example/x\\]\\]></url>", true}},
       {{exact, 0}}},
      {"a rule naming <url> written for the whole form",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "<link>\n<url><!\\[CDATA\\[http://a\\.example/x\\]\\]></url>.*",
         true}},
       {{exact, 1}, {other, 0}}},
      {"one EXCLUDED passes the rest",
       {{FILTER_RULE_REGEX, FILTER_ROLE_EXCLUDED, "http://a\\..*", true}},
       {{exact, 0}, {dotted, 1}, {other, 1}}},
      {"role 0 acts as EXCLUDED",
       {{FILTER_RULE_REGEX, FILTER_ROLE_UNSET, "http://a\\..*", true}},
       {{exact, 0}, {other, 1}}},
      {"one RESTRICTED passes only its matches",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "http://b\\..*", true}},
       {{exact, 0}, {other, 1}}},
      {"both matching reject",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "http://.*", true},
        {FILTER_RULE_STRING, FILTER_ROLE_EXCLUDED, "http://b.example/", true}},
       {{exact, 1}, {other, 0}}},
      {"several rules of one role are one automaton",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "ab.*", false},
        {FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "a.*c", false},
        {FILTER_RULE_STRING, FILTER_ROLE_RESTRICTED, "x+y", false}},
       {{"abz", 1}, {"azc", 1}, {"abc", 1}, {"x+y", 1}, {"xy", 0}, {"b", 0}, {"", 0}}},
      // An expression written as a search keeps its meaning: "^" starts the
      // URL, "$" ends it, in the link form as in plain text.
      {"a search anchored at the start",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "^http://a\\.example/", true}},
       {{exact, 1}, {dotted, 0}, {other, 0}}},
      {"a search anchored at the end",
       {{FILTER_RULE_REGEX, FILTER_ROLE_EXCLUDED, "/x$", true}},
       {{exact, 0}, {other, 1}}},
      {"anchors in plain text, and an escaped dollar that is a byte",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "^ab", false},
        {FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "x\\.y$", false},
        {FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "^only$", false},
        {FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "cost\\$", false}},
       {{"abz", 1}, {"zab", 0}, {"zx.y", 1}, {"x.yz", 0}, {"only", 1}, {"only1", 0}, {"cost$", 1}, {"cost", 0}}},
      // A group only groups, inside the link form too; a "(" in a set, an
      // escaped one and "(?:" stay as they are.
      {"groups, in plain text and in the link form",
       {{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "^http://(a|b)\\.example/", true},
        {FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "^k((x)y)+[(]\\((?:z)$", false}},
       {{exact, 1}, {other, 1}, {dotted, 0}, {"kxyxy((z", 1}, {"kxy((z", 1}, {"k((z", 0}, {"kxy(z", 0}}},
      {"type 7 is accepted and ignored", {{7, FILTER_ROLE_RESTRICTED, "nothing", false}}, {{"anything", 1}}},
      {"empty set passes everything", {}, {{"", 1}, {"x", 1}}},
  };
  for (const verdict_case& c : cases) {
    filter_rule_set* set = compile(c.rules);
    for (const auto& t : c.texts)
      EXPECT_EQ(match_filter_rule_set(set, t.first.c_str(), t.first.size(), FILTER_INPUT_XML), t.second)
          << c.name << ": " << t.first;
    // The walk of the automata themselves, without their direct-index forms, agrees.
    for (fsobject** fast : {&set->include_lookup, &set->exclude_lookup}) {
      // The set owns these forms, so the pointer has to be nulled after the release: matching then
      // falls back to the automaton, and free_filter_rule_set does not release the form a second
      // time.
      if (*fast) release_or_destroy_fso(*fast);
      *fast = nullptr;
    }
    for (const auto& t : c.texts)
      EXPECT_EQ(match_filter_rule_set(set, t.first.c_str(), t.first.size(), FILTER_INPUT_XML), t.second)
          << c.name << " (walk): " << t.first;
    free_filter_rule_set(set);
  }
}

TEST(FilterRuleSet, CallbackVerdictsAndClearing) {
  int32_t answer = 0;
  rule_t* cb = new_nvcrawler_filter_rule();
  cb->type = FILTER_RULE_CALLBACK;
  set_callback_nvcrawler_filter_rule(cb, callback_verdict, &answer);
  // A positive answer accepts, a negative one vetoes and 0 leaves the decision to the rules. With
  // the REGEX "a", answer 1 passes "b" although no rule matches it, -1 refuses "a" although the
  // rule does, and 0 lets "a" through. Without the REGEX, 0 refuses "a", because a set with a
  // callback no longer counts as empty.
  struct callback_case {
    bool with_regex;
    int32_t answer;
    const char* text;
    int32_t expected;
  } cases[] = {
      {false, 0, "a", 0}, {false, 1, "a", 1}, {false, -1, "a", 0},
      {true, 0, "b", 0},  {true, 1, "b", 1},  {true, -1, "a", 0}, {true, 0, "a", 1},
  };
  for (const callback_case& c : cases) {
    filter_rule_set* set =
        compile(c.with_regex ? std::vector<rule_spec>{{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "a", false}}
                             : std::vector<rule_spec>{});
    ASSERT_EQ(add_rule_filter_rule_set(set, cb), 1);
    // Set after the rule was added: the set holds the address of answer, not its value.
    answer = c.answer;
    EXPECT_EQ(match_filter_rule_set(set, c.text, strlen(c.text), FILTER_INPUT_TEXT), c.expected)
        << c.with_regex << " " << c.answer << " " << c.text;
    // Clearing drops the automata, not the callback.
    clear_filter_rule_set(set);
    // A set with nothing left in it would pass "a", so a verdict of 0 here can only come from the
    // callback still being called.
    answer = -1;
    EXPECT_EQ(match_filter_rule_set(set, "a", 1, FILTER_INPUT_TEXT), 0);
    free_filter_rule_set(set);
  }
  free_nvcrawler_filter_rule(cb);
}

TEST(FilterRuleSet, RefusedRulesLeaveTheSetAsItWas) {
  // The starting rule passes texts beginning with "a" and nothing else, which gives the three
  // probes in the loop their fixed answers.
  filter_rule_set* set = compile({{FILTER_RULE_REGEX, FILTER_ROLE_RESTRICTED, "a.*", false}});
  struct refused {
    uint32_t type;
    const char* text;
    std::vector<std::pair<const char*, const char*>> attributes;
  } cases[] = {
      {FILTER_RULE_NONE, "b", {}},
      {FILTER_RULE_REGEX, "(b", {}},
      {FILTER_RULE_REGEX, "b{2,1}x)", {}},
      // What the automaton cannot honour and would take for something else.
      {FILTER_RULE_REGEX, "(b)\\1", {}},
      {FILTER_RULE_REGEX, "(b)x\\2", {}},
      {FILTER_RULE_REGEX, "\\bb", {}},
      {FILTER_RULE_REGEX, "b\\z", {}},
      {FILTER_RULE_REGEX, "\\Qb\\E", {}},
      {FILTER_RULE_REGEX, "(?=b)b", {}},
      {FILTER_RULE_CATEGORY, "sport", {{"filename", "model.bin"}}},
      {FILTER_RULE_CONCEPTS, "c", {{"project", "p"}}},
      {FILTER_RULE_FACTS, "f", {{"project", "p"}, {"vindal-server", "localhost"}}},
      {FILTER_RULE_FACTS, "f", {{"project", "p"}, {"vindal-server", "localhost:0x1"}}},
      {FILTER_RULE_CATEGORY, "sport;news", {{"project", "p"}, {"filename", "model.bin"}}},
      {FILTER_RULE_CATEGORY, "sport", {{"project", "p"}, {"vindal-server", "localhost:4000"}}},
  };
  for (const refused& c : cases) {
    capture_errors errors;
    rule_t* r = new_nvcrawler_filter_rule();
    r->type = c.type;
    r->role = FILTER_ROLE_EXCLUDED;
    set_string_nvcrawler_filter_rule(r, c.text);
    for (const auto& a : c.attributes) add_attribute_nvcrawler_filter_rule(r, a.first, a.second);
    EXPECT_EQ(add_rule_filter_rule_set(set, r), 0) << c.text;
    free_nvcrawler_filter_rule(r);
    // If a refused rule had left an exclude automaton matching "abc", this verdict would drop to
    // 0; if it had cost the set its include automaton, "b" and "bb" would start to pass.
    EXPECT_EQ(match_filter_rule_set(set, "abc", 3, FILTER_INPUT_TEXT), 1) << c.text;
    EXPECT_EQ(match_filter_rule_set(set, "b", 1, FILTER_INPUT_TEXT), 0) << c.text;
    EXPECT_EQ(match_filter_rule_set(set, "bb", 2, FILTER_INPUT_TEXT), 0) << c.text;
  }
  // A model rule with what it needs is refused by a set that has no registry.
  capture_errors errors;
  // Both project and filename are given here, so what remains to refuse the rule is the null
  // registry that compile passed. That refusal is told by the return value alone and raises no
  // error.
  rule_t* r = new_nvcrawler_filter_rule();
  r->type = FILTER_RULE_CATEGORY;
  r->role = FILTER_ROLE_RESTRICTED;
  set_string_nvcrawler_filter_rule(r, "sport");
  add_attribute_nvcrawler_filter_rule(r, "project", "p");
  add_attribute_nvcrawler_filter_rule(r, "filename", "model.bin");
  EXPECT_EQ(add_rule_filter_rule_set(set, r), 0);
  EXPECT_TRUE(errors.empty());
  free_nvcrawler_filter_rule(r);
  free_filter_rule_set(set);
}

}  // namespace
