/*
 * Checks how a summarizer is built from configuration text, filled through setters, written to
 * bytes, read back and released. The helpers turn results into plain values: the stored bytes, the
 * text of a condition, the list of reported messages. Most tests open an error capture and a
 * scratch directory first, then compare both the returned object and the captured messages, so an
 * unexpected report fails a test as much as a wrong value. Errors pile up in the capture until it
 * is cleared, so it is emptied before each case that compares messages. The last test goes through
 * numbered entry slots instead of the functions' names.
 */
#include "summarize/configurable/qb_summarizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/static_hash/static_hash_string.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "base/array/float_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "summarize/configurable/qb_summarizer_profile.h"
#include "summarize/configurable/qb_summarizer_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Holds a compatibility date for the length of a block, which is how the round-trip test gets an
// older file version written. The destructor puts back 0, not the date found at construction, so a
// scope nested in another would end the outer one's date too.
struct date_scope {
  explicit date_scope(int32_t d) { set_compatibility_date(d); }
  ~date_scope() { set_compatibility_date(0); }
};

// The profile list holds untyped pointers, hence the cast. The result is the summarizer's own
// record: it must not be freed here and is gone once the summarizer is. Callers check the count
// first where the index could be past the end.
qb_summarizer_profile* profile_at(qb_summarizer* s, uint32_t i) {
  return (qb_summarizer_profile*)get_ptr_array(s->profiles, i);
}

// Gives the body alone. A saved file has 8 more bytes in front, which is why the round-trip test
// compares from offset 8.
std::vector<uint8_t> written(qb_summarizer* s) {
  return bytes_written([&](FILE* f) { write_qb_summarizer(f, s); });
}

// A null table and a name that is not in it both give "(absent)", so a failed comparison prints
// readable text instead of crashing on a missing table.
std::string condition_of(static_hash_string* t, const char* name) {
  d_string_holder out;
  if (!t || get_svalue_static_hash_string(out.s, name, t) == QB_ABSENT) return "(absent)";
  return out.text();
}

// The summarizer of a configuration text written into dir.
qb_summarizer* build_text(const scratch_dir& dir, const std::string& text) {
  // The same file name serves every call with one directory, so rows that need other files beside
  // the configuration write them under names of their own.
  std::string path = dir.write("c.cfg", text);
  return build_from_config_qb_summarizer(path.c_str());
}

// Keeps only the second member of each captured pair, the message text, in the order of reporting.
// Comparing whole lists therefore checks order and number as well as wording.
std::vector<std::string> messages(const capture_errors& errors) {
  std::vector<std::string> out;
  for (size_t i = 0; i < errors.size(); i++) out.push_back(errors[i].second);
  return out;
}

}  // namespace

// Walks through one full configuration with a text profile and an XML profile, and checks that
// each setting reached the profile it names. It also fixes the profile order: news is 0 and feed
// is 1, which later tests rely on.
TEST(qb_summarizer, configuration_builds_profiles_and_members) {
  capture_errors errors;
  scratch_dir dir;
  qb_summarizer* s = build_from_config_qb_summarizer(qbs_test::full_config(dir).c_str());
  ASSERT_NE(s, nullptr);
  // The message after << is evaluated only when the expectation fails, so errors[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
  // A built summarizer starts at count 0, while a loaded one starts at 1 (see the round-trip
  // test). Either is given up with a single free under owner key 0.
  EXPECT_EQ(s->ref_count, 0u);
  ASSERT_NE(s->paragraph_tokenizer, nullptr);
  ASSERT_NE(s->sentence_tokenizer, nullptr);
  // The two tokenizers differ in this flag: 0 for paragraphs and 1 for sentences. A build that
  // mixed them up would still pass the null checks above.
  EXPECT_EQ(s->paragraph_tokenizer->include_boundary, 0u);
  EXPECT_EQ(s->sentence_tokenizer->include_boundary, 1u);
  EXPECT_NE(s->important_concepts, nullptr);
  ASSERT_NE(get_special_concepts_qb_summarizer(s), nullptr);
  EXPECT_EQ(condition_of(s->special_conditions, "A"), "2: near");
  // Must be an ASSERT, as the lines below index profiles 0 and 1 and would read past the list if
  // the count were wrong.
  ASSERT_EQ(s->profile_count, 2u);

  qb_summarizer_profile* news = find_profile_qb_summarizer("news", s);
  // Compares pointers, so the lookup has to return the stored record itself. A copy would take a
  // host's later changes without the summarizer seeing them.
  ASSERT_EQ(news, profile_at(s, 0));
  EXPECT_EQ(news->document_type, QB_DOCUMENT_TEXT);
  EXPECT_EQ(news->rank_weight, 2.5f);
  EXPECT_EQ(news->rank_step, 0.25f);
  EXPECT_EQ(news->rank_mode, 1);
  ASSERT_EQ(news->section_count, 3u);
  EXPECT_STREQ(get_d_strings(nullptr, news->section_names, 0), "Lead");
  EXPECT_STREQ(get_d_strings(nullptr, news->section_names, 1), "Body");
  // The doubled backslashes are C++ escapes: the stored pattern holds a backslash followed by n,
  // not a line break.
  EXPECT_STREQ(get_d_strings(nullptr, news->section_patterns, 1), "\\nBODY\\n|\\nTEXT\\n");
  float v;
  EXPECT_EQ(get_float_array(news->section_weights, 0, &v), 1.5f);
  EXPECT_EQ(get_float_array(news->section_weights, 1, &v), 0.75f);
  EXPECT_EQ(get_float_array(news->section_rank_weights, 1, &v), 0.0f);  // not given in its line
  EXPECT_EQ(get_int_array(news->section_rank_modes, 0), 2);
  EXPECT_EQ(news->min_sentence_length, 12u);
  EXPECT_EQ(news->ignore_quote_sentences, 1);  // profile carried from the line before
  EXPECT_EQ(news->important_concepts_weight, 3.5f);
  EXPECT_EQ(news->special_type, 2);
  EXPECT_NE(news->special_matcher, nullptr);
  EXPECT_NE(news->heading_patterns, nullptr);

  qb_summarizer_profile* feed = find_profile_qb_summarizer("feed", s);
  ASSERT_EQ(feed, profile_at(s, 1));
  EXPECT_EQ(feed->document_type, QB_DOCUMENT_XML);
  ASSERT_EQ(feed->section_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, feed->section_patterns, 1), "title|headline");
  // The XML profile keeps its section patterns as text but has no compiled heading patterns,
  // unlike the news profile, where they must be present.
  EXPECT_EQ(feed->heading_patterns, nullptr);
  EXPECT_EQ(feed->special_type, 1);

  d_strings* names = new_d_strings(2);
  EXPECT_EQ(get_profile_names_qb_summarizer(names, s), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, names, 1), "feed");
  // Names are matched with case: "News" finds nothing although "news" is a profile.
  EXPECT_EQ(find_profile_qb_summarizer("News", s), nullptr);
  free_d_strings(names, 0);
  free_qb_summarizer(s, 0);
}

// Runs a table of small configurations, each aimed at one rule of the parser, and then two cases
// that need files which do not exist. A bad line costs a message at most: every row must still
// produce a summarizer.
TEST(qb_summarizer, configuration_edge_cases) {
  capture_errors errors;
  scratch_dir dir;
  std::string good = dir.write("good.txt", ". ,1\n");
  std::string seven = dir.write("seven.txt", ". ,7\n");
  std::string special = dir.write("sp.txt", "cat,3\n");
  // Each case: a configuration, what must hold of its summarizer, the messages.
  struct row {
    const char* name;
    std::string text;
    // Runs while the summarizer is alive and before the messages are compared; it may read members
    // but must not free the summarizer, which the loop does.
    std::function<void(qb_summarizer*)> check;
    // The exact messages in order. An empty list means the configuration must be taken without any
    // report, even where a line has no effect.
    std::vector<std::string> messages;
  };
  std::vector<row> rows = {
      {"empty file", "",
       [](qb_summarizer* s) {
         // An empty file is a valid configuration and gives a summarizer with nothing in it. Only
         // a file that cannot be opened gives null, as checked after the loop.
         EXPECT_EQ(s->profile_count, 0u);
         EXPECT_EQ(s->paragraph_tokenizer, nullptr);
         EXPECT_EQ(s->important_concepts, nullptr);
       },
       {}},
      {"type before the profile is added",
       "DOCUMENT_TYPE={PROFILE=news;TYPE=HTML}\nADD_PROFILE=news\n",
       [](qb_summarizer* s) { EXPECT_EQ(profile_at(s, 0)->document_type, QB_DOCUMENT_TEXT); },
       {"Bad profile name (news)"}},
      {"type after it; pdf changes nothing",
       "ADD_PROFILE=news\nDOCUMENT_TYPE={PROFILE=news;TYPE=HTML}\nDOCUMENT_TYPE={TYPE=pdf}\n",
       [](qb_summarizer* s) { EXPECT_EQ(profile_at(s, 0)->document_type, QB_DOCUMENT_HTML); },
       {}},
      {"a block without PROFILE and VALUE carried over",
       "ADD_PROFILE=a\nADD_PROFILE=b\nMIN_SENTENCE_LENGTH={PROFILE=b;VALUE=5}\nIGNORE_QUOTE_SENTENCE={PROFILE=b}\n"
       "IGNORE_QUOTE_SENTENCE={VALUE=7}\n",
       [](qb_summarizer* s) {
         EXPECT_EQ(profile_at(s, 1)->min_sentence_length, 5u);
         // The last block names no profile, so its 7 goes to b, the profile of the block before,
         // and not to a, the first one, which keeps 0.
         EXPECT_EQ(profile_at(s, 1)->ignore_quote_sentences, 7);
         EXPECT_EQ(profile_at(s, 0)->ignore_quote_sentences, 0);
       },
       {}},
      {"an empty weight reads the terminator",
       "ADD_PROFILE=a\nIMPORTANT_CONCEPTS_WEIGHT={PROFILE=a;WEIGHT=2}\nIMPORTANT_CONCEPTS_WEIGHT={PROFILE=a;WEIGHT=;}\n",
       [](qb_summarizer* s) { EXPECT_EQ(profile_at(s, 0)->important_concepts_weight, 0.0f); },
       {}},
      {"the first byte of a value is always its own",
       "ADD_PROFILE=;x\nDOCUMENT_TYPE={PROFILE=;x;TYPE=XML}\n",
       [](qb_summarizer* s) { EXPECT_EQ(profile_at(s, 0)->document_type, QB_DOCUMENT_XML); },
       {}},
      {"a key after a space, keys and blocks cut short",
       " ADD_PROFILE=x\nADD_PROFILE=y\nDOCUMENT_RANK=\nDOCUMENT_RANK={\nDOCUMENT_RANK={PROFILE=\n",
       [](qb_summarizer* s) {
         // The leading space keeps " ADD_PROFILE=x" from being read as a key, so y is the only
         // profile. The three cut-short rank lines each look up an empty name, hence three equal
         // messages, and leave the rank weight at 0.
         EXPECT_EQ(s->profile_count, 1u);
         EXPECT_EQ(profile_at(s, 0)->rank_weight, 0.0f);
       },
       {"Bad profile name ()", "Bad profile name ()", "Bad profile name ()"}},
      {"two profiles of one name", "ADD_PROFILE=news\nADD_PROFILE=news\nMIN_SENTENCE_LENGTH={PROFILE=news;VALUE=9}\n",
       [](qb_summarizer* s) {
         ASSERT_EQ(s->profile_count, 2u);
         // Duplicate names are both kept, but a lookup by name stops at the first. The 9 therefore
         // lands in profile 0, and profile 1 can be reached only by its index.
         EXPECT_EQ(find_profile_qb_summarizer("news", s), profile_at(s, 0));
         EXPECT_EQ(profile_at(s, 0)->min_sentence_length, 9u);
         EXPECT_EQ(profile_at(s, 1)->min_sentence_length, 0u);
       },
       {}},
      {"special concepts without a tokenizer", "SPECIAL_CONCEPTS=" + special + "\n",
       [](qb_summarizer* s) { EXPECT_EQ(s->special_matcher, nullptr); }, {}},
      {"a pattern file with code 7 keeps the tokenizer before it",
       "SENTENCE_TKZO_CONFIG=" + good + "\nSENTENCE_TKZO_CONFIG=" + seven + "\n",
       [](qb_summarizer* s) { EXPECT_NE(s->sentence_tokenizer, nullptr); },
       {"Couldn't build sentence tokenizer from (" + seven + ")"}},
      {"a section without name or marker is still offered",
       "ADD_PROFILE=a\nADD_SECTION={PROFILE=a;SWEIGHT=2}\nADD_SECTION={PROFILE=a;SECTION=S;MARKER=(}\n"
       "ADD_SECTION={PROFILE=a;MARKER=X}\n",
       // An empty marker is no expression and "(" a malformed one: the profile refuses both.
       [](qb_summarizer* s) { EXPECT_EQ(profile_at(s, 0)->section_count, 2u); },
       {"Bad section name ()", "No marker specified for section ()", "Bad section name ()"}},
      {"a profile's special concepts need PATH and a tokenizer",
       "ADD_PROFILE=a\nPROFILE_SPECIAL_CONCEPTS={PROFILE=a;STYPE=3;PATH=" + special + "}\n",
       [](qb_summarizer* s) { EXPECT_EQ(profile_at(s, 0)->special_type, 1); },
       {}},
  };
  for (const row& c : rows) {
    // Without this a row would also see the messages of the rows before it.
    errors.clear();
    qb_summarizer* s = build_text(dir, c.text);
    ASSERT_NE(s, nullptr) << c.name;
    c.check(s);
    EXPECT_EQ(messages(errors), c.messages) << c.name;
    free_qb_summarizer(s, 0);
  }
  errors.clear();
  std::string missing = dir.file("missing.cfg");
  EXPECT_EQ(build_from_config_qb_summarizer(missing.c_str()), nullptr);
  EXPECT_EQ(messages(errors), std::vector<std::string>{"Couldn't open configuration file (" + missing + ")"});
  // Members that cannot be loaded keep the ones before them, after the loader's own report.
  errors.clear();
  std::string nofile = dir.file("nofile");
  qb_summarizer* s = build_text(dir, "SENTENCE_TKZO_CONFIG=" + good + "\nSENTENCE_TKZO=" + nofile +
                                         "\nPARAGRAPH_TKZO=" + nofile + "\nIMPORTANT_CONCEPTS=" + nofile + "\n");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->sentence_tokenizer, nullptr);
  // The loaders report in their own words before the builder adds its line, so the list is
  // filtered first. The search from position 0 accepts only messages that begin with "Couldn't".
  std::vector<std::string> got = messages(errors);
  std::vector<std::string> ours;
  for (const std::string& m : got)
    if (m.rfind("Couldn't", 0) == 0) ours.push_back(m);
  // The order follows the lines of the configuration: sentence tokenizer, paragraph tokenizer,
  // important concepts. One failed member does not stop the ones after it.
  EXPECT_EQ(ours, (std::vector<std::string>{"Couldn't load sentence tokenizer (" + nofile + ")",
                                            "Couldn't load paragraph tokenizer (" + nofile + ")",
                                            "Couldn't load important concepts (" + nofile + ")"}));
  free_qb_summarizer(s, 0);
}

// Replaces every kind of member once or more and then counts live allocations. A setter that
// dropped the old pointer without releasing it would leave the count above 0.
TEST(qb_summarizer, setters_release_what_they_replace) {
  capture_errors errors;
  scratch_dir dir;
  std::string patterns = dir.write("p.txt", ". ,1\n");
  std::string tk = qbs_test::tokenizer_file(dir);
  std::string sc = dir.write("sc.txt", "cat,3\n_concept:[A],4\n");
  // Both are built before the counting hooks are installed and freed after the count is read, so
  // they do not show up in it.
  fpat* d1 = build_dicnum_select_fpat(patterns.c_str(), 0, 0, 0);
  fpat* d2 = build_dicnum_select_fpat(patterns.c_str(), 0, 0, 0);
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(d2, nullptr);
  counting_hooks_scope hooks;
  {
    qb_summarizer* s = new_qb_summarizer();
    sentence_tkzo* a = new_sentence_tkzo(nullptr);
    sentence_tkzo* b = new_sentence_tkzo(nullptr);
    sentence_tkzo* shared = new_sentence_tkzo(nullptr);
    set_paragraph_tkzo_qb_summarizer(s, a);
    set_paragraph_tkzo_qb_summarizer(s, b);  // a goes
    set_sentence_tkzo_qb_summarizer(s, shared);
    set_sentence_tkzo_qb_summarizer(s, shared);  // the same one again stays
    EXPECT_EQ(s->sentence_tokenizer, shared);
    // Stands for a host that goes on using the tokenizer after handing it over. It keeps shared
    // alive when the summarizer is released below.
    shared->ref_count++;  // the host's own reference
    // The final 1 selects the paragraph tokenizer, so b is replaced and shared, the sentence
    // tokenizer, is left as it is.
    EXPECT_EQ(build_tokenizer_qb_summarizer(s, patterns.c_str(), 1), 1);  // b goes
    EXPECT_EQ(set_special_concepts_qb_summarizer(s, sc.c_str(), tk.c_str()), 1);
    // The same files again, so that the second call has to release the matcher and the conditions
    // of the first.
    EXPECT_EQ(set_special_concepts_qb_summarizer(s, sc.c_str(), tk.c_str()), 1);
    add_profile_qb_summarizer(s, "p");
    qb_summarizer_profile* p = find_profile_qb_summarizer("p", s);
    EXPECT_EQ(set_special_concepts_qb_summarizer_profile(p, 2, sc.c_str(), tk.c_str()), 1);
    EXPECT_EQ(set_special_concepts_qb_summarizer_profile(p, 2, sc.c_str(), tk.c_str()), 1);
    // Another owner key leaves the summarizer alone.
    slot_fn<void (*)(qb_summarizer*, uint32_t)>(1360)(s, 7);
    // Key 7 is not the summarizer's owner key, so the call must do nothing and the record can
    // still be read. The next call, with key 0, is the one that frees it.
    EXPECT_EQ(s->profile_count, 1u);
    slot_fn<void (*)(qb_summarizer*, uint32_t)>(1360)(s, 0);
    // The summarizer gave up its own reference and no more. The one left belongs to the test,
    // which must free it before the live count can reach 0.
    EXPECT_EQ(shared->ref_count, 1u);
    free_sentence_tkzo(shared, 0);
  }
  EXPECT_EQ(counting_hooks::live, 0);
  free_fpat(d1, 0);
  free_fpat(d2, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// Saves and loads a full summarizer, then compares bytes, then writes the older version, and ends
// with an empty summarizer, whose stored form is short enough to spell out.
TEST(qb_summarizer, file_round_trip_and_versions) {
  capture_errors errors;
  scratch_dir dir;
  qb_summarizer* built = build_from_config_qb_summarizer(qbs_test::full_config(dir).c_str());
  ASSERT_NE(built, nullptr);
  std::string path = dir.file("model.qbs");
  ASSERT_EQ(save_qb_summarizer(path.c_str(), built), 1);
  qb_summarizer* s = load_qb_summarizer(path.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ref_count, 1u);
  EXPECT_EQ(s->profile_count, 2u);
  EXPECT_NE(s->paragraph_tokenizer, nullptr);
  EXPECT_NE(s->sentence_tokenizer, nullptr);
  EXPECT_NE(s->important_concepts, nullptr);
  EXPECT_NE(s->special_matcher, nullptr);
  EXPECT_EQ(condition_of(s->special_conditions, "A"), "2: near");
  EXPECT_EQ(find_profile_qb_summarizer("feed", s), profile_at(s, 1));
  EXPECT_NE(profile_at(s, 0)->heading_patterns, nullptr);
  EXPECT_NE(profile_at(s, 0)->special_matcher, nullptr);
  free_qb_summarizer(s, 0);
  free_qb_summarizer(built, 0);
  // Without the concept set (whose own strings grow by a byte of capacity at
  // every read) a read summarizer writes exactly what it read.
  built = build_from_config_qb_summarizer(qbs_test::full_config(dir, false).c_str());
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(save_qb_summarizer(path.c_str(), built), 1);
  s = load_qb_summarizer(path.c_str());
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> once = written(built);
  EXPECT_EQ(written(s), once);
  std::string file = file_text(path);
  // The file is two 32-bit words, 8 bytes, followed by exactly what the writer produces.
  EXPECT_EQ(file.substr(8), std::string(once.begin(), once.end()));
  // Word 0 is the tag and word 1 the version, so this is version 2, written when no compatibility
  // date is set.
  EXPECT_EQ(le_word_at(once, 1), 2u);
  free_qb_summarizer(s, 0);
  {
    // Under this date the writer produces version 1, which carries no special conditions. The
    // reader must accept it and leave that table null while still restoring the matcher. The date
    // returns to 0 at the closing brace.
    date_scope before(20060212);
    std::vector<uint8_t> v1 = written(built);
    EXPECT_EQ(le_word_at(v1, 1), 1u);
    qb_summarizer* old = read_from_bytes(v1, read_qb_summarizer);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->special_conditions, nullptr);
    EXPECT_NE(old->special_matcher, nullptr);
    free_qb_summarizer(old, 0);
  }
  free_qb_summarizer(built, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;

  // No profiles: the count and nothing after it.
  qb_summarizer* empty = new_qb_summarizer();
  std::vector<uint8_t> bare = written(empty);
  // Eight words: the tag, version 2, one absent mark for each of five unset members, and a profile
  // count of 0. No name list follows, yet the reader must still leave an empty list in place, as
  // checked below.
  EXPECT_EQ(bare, le_words({QB_SUMMARIZER_TAG, 2, QB_ABSENT, QB_ABSENT, QB_ABSENT, QB_ABSENT, QB_ABSENT, 0}));
  qb_summarizer* back = read_from_bytes(bare, read_qb_summarizer);
  ASSERT_NE(back, nullptr);
  d_strings* names = new_d_strings(1);
  EXPECT_EQ(get_profile_names_qb_summarizer(names, back), 0u);
  EXPECT_EQ(back->profile_names->count, 0u);
  free_d_strings(names, 0);
  free_qb_summarizer(back, 0);
  free_qb_summarizer(empty, 0);
}

// Feeds damaged input to the loader and the reader. Each refusal must return null and report
// something, and must release whatever was read up to that point.
TEST(qb_summarizer, reader_and_loader_refuse_malformed_files) {
  capture_errors errors;
  scratch_dir dir;
  // The concept set's reader has cut tests of its own; without it every cut stays quick.
  qb_summarizer* built = build_from_config_qb_summarizer(qbs_test::full_config(dir, false).c_str());
  ASSERT_NE(built, nullptr);
  std::vector<uint8_t> good = written(built);
  free_qb_summarizer(built, 0);

  // The first two words are a good file header, so the loader goes on to the body and fails on its
  // tag, 77. The length, 4 words of 4 bytes, is given explicitly because the words contain zero
  // bytes, which would end a C string early.
  std::string other = dir.write("other.bin", std::string((const char*)le_words({1, QB_SUMMARIZER_TAG, 77, 2}).data(), 16));
  // Here the type word of the header itself is unknown, so the file is refused before any body is
  // read.
  std::string wrong = dir.write("wrong.bin", std::string((const char*)le_words({1, 5}).data(), 8));
  std::string missing = dir.file("missing.bin");
  struct row {
    std::string path, message;
  } rows[] = {
      {other, other + ": Incorrect file type (77)"},
      {wrong, wrong + ": unknown file type (5)"},
      {missing, missing + ": cannot open file"},
  };
  for (const row& c : rows) {
    errors.clear();
    EXPECT_EQ(slot_fn<qb_summarizer* (*)(const char*)>(1308)(c.path.c_str()), nullptr) << c.path;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, c.message);
  }
  errors.clear();
  EXPECT_EQ(read_from_bytes(le_words({QB_SUMMARIZER_TAG, 3}), read_qb_summarizer), nullptr);
  EXPECT_EQ(messages(errors), std::vector<std::string>{"Unknown version (3)"});
  // A name list that does not match the profiles.
  qb_summarizer* two = new_qb_summarizer();
  add_profile_qb_summarizer(two, "a");
  std::vector<uint8_t> one = written(two);
  // Adds a second name without a second profile: two names against one profile. The writer stores
  // this as it is, so the mismatch is left for the reader to find.
  set_d_strings(two->profile_names, 1, "extra");
  std::vector<uint8_t> extra = written(two);
  free_qb_summarizer(two, 0);
  // The same summarizer before the extra name must be readable; otherwise the refusal below would
  // prove nothing.
  qb_summarizer* fine = read_from_bytes(one, read_qb_summarizer);
  EXPECT_NE(fine, nullptr);
  free_qb_summarizer(fine, 0);
  errors.clear();
  EXPECT_EQ(read_from_bytes(extra, read_qb_summarizer), nullptr);
  EXPECT_EQ(messages(errors), std::vector<std::string>{"Incorrect file type"});
  // Cut anywhere: none, and nothing kept (ASan reports a leak).
  for (size_t n = 0; n < good.size(); n += n < 128 || good.size() - n < 128 ? 1 : 11) {
    errors.clear();
    EXPECT_EQ(read_from_bytes(std::vector<uint8_t>(good.begin(), good.begin() + n), read_qb_summarizer), nullptr)
        << n;
    EXPECT_FALSE(errors.empty()) << n;
  }
}

// Repeats the main operations through entry numbers, as a host would. A slot holding the wrong
// function, or one with another signature, shows up here and not in the tests that call by name.
TEST(qb_summarizer, reached_through_the_entry_table) {
  capture_errors errors;
  scratch_dir dir;
  std::string config = qbs_test::full_config(dir, false);
  std::string patterns = dir.write("p.txt", "ab\n. ,1\n");
  std::string special = dir.write("s.txt", "cat,3\n_concept:[A],4\n");
  std::string tk = qbs_test::tokenizer_file(dir);
  // The checks a host runs before a build.
  int_array* numbers = new_int_array(2);
  EXPECT_EQ(slot_fn<int32_t (*)(int_array*, d_strings*, d_strings*, const char*)>(1293)(numbers, nullptr, nullptr,
                                                                                        patterns.c_str()),
            1);
  EXPECT_EQ(get_int_array(numbers, 0), 0);
  // The output lists are optional: with null for all three, only the return value is wanted.
  EXPECT_EQ((slot_fn<int32_t (*)(int_array*, d_strings*, d_strings*, const char*, const char*)>(1294)(
                nullptr, nullptr, nullptr, "", special.c_str())),
            1);
  free_array(numbers);
  clmatcher* m = nullptr;
  static_hash_string* t = nullptr;
  // The matcher and the condition table come back through the first two arguments and belong to
  // the caller, who releases each of them separately below.
  EXPECT_EQ((slot_fn<int32_t (*)(clmatcher**, static_hash_string**, const char*, const char*)>(1269)(
                &m, &t, special.c_str(), tk.c_str())),
            1);
  free_clmatcher(m, 0);
  release_static_hash_string(t, 0);
  // Build, save, load, list and look up.
  qb_summarizer* s = slot_fn<qb_summarizer* (*)(const char*)>(1276)(config.c_str());
  ASSERT_NE(s, nullptr);
  std::string path = dir.file("m.qbs");
  EXPECT_EQ((slot_fn<int32_t (*)(const char*, qb_summarizer*)>(1306)(path.c_str(), s)), 1);
  qb_summarizer* loaded = slot_fn<qb_summarizer* (*)(const char*)>(1308)(path.c_str());
  ASSERT_NE(loaded, nullptr);
  d_strings* names = new_d_strings(2);
  EXPECT_EQ((slot_fn<uint32_t (*)(d_strings*, qb_summarizer*)>(1301)(names, loaded)), 2u);
  EXPECT_STREQ(get_d_strings(nullptr, names, 0), "news");
  // Borrowed from loaded, so it is not freed here and must not be used once loaded is released.
  qb_summarizer_profile* feed = slot_fn<qb_summarizer_profile* (*)(const char*, qb_summarizer*)>(1335)("feed", loaded);
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->document_type, QB_DOCUMENT_XML);
  EXPECT_NE((slot_fn<clmatcher* (*)(qb_summarizer*)>(1349)(loaded)), nullptr);
  free_d_strings(names, 0);
  // A profile made and filled by the host.
  qb_summarizer_profile* p = slot_fn<qb_summarizer_profile* (*)()>(1261)();
  EXPECT_EQ((slot_fn<int32_t (*)(qb_summarizer_profile*, const char*, const char*, float, float, float, int32_t)>(1332)(
                p, "Body", "BODY", 1.0f, 2.0f, 0.5f, 1)),
            1);
  slot_fn<void (*)(qb_summarizer_profile*, float)>(1324)(p, 1.25f);
  EXPECT_EQ(p->important_concepts_weight, 1.25f);
  slot_fn<void (*)(qb_summarizer_profile*, uint32_t)>(1334)(p, 0);
  slot_fn<void (*)(qb_summarizer*, uint32_t)>(1360)(loaded, 0);
  slot_fn<void (*)(qb_summarizer*, uint32_t)>(1360)(s, 0);
  // The capture is not cleared anywhere in this test, so this covers every call above, the checks
  // before the build included.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}
