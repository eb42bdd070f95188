/*
 * Runs question-answering data through its whole life: built from a configuration into a file,
 * loaded, used to answer questions, written again and released. The expected texts pin down how a
 * question becomes query terms, a constraint and a transformation. Other tests cover failed
 * builds, files of versions 1 and 2, damaged files and byte-for-byte rewriting. A loaded qqd has
 * to outlive the questions that use its engine, which the holder and the order of declarations
 * ensure, while a template workspace may outlive it.
 */
#include "search/qa/qqd/qqd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "containers/tree/path_table.h"
#include "base/array/int_array.h"
#include "search/qa/qqd/qqd_test_util.h"
#include "search/qa/records/qa_context.h"
#include "search/qa/records/question_record.h"
#include "search/qa/router/qis_router.h"
#include "search/qa/templates/templates.h"
#include "search/qa/transform/transformation.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "facts/engine/lei_d_io.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Lists the paths in id order; a null tree gives an empty list, so a missing tree fails a
// comparison instead of crashing.
std::vector<std::string> paths_of(const path_table* t) {
  std::vector<std::string> out;
  for (uint32_t i = 0; t && i < t->count; i++) out.push_back(get_path_path_table(t, i));
  return out;
}

std::string terms_of(const question_record* q) {
  d_string_holder out;
  dump_term_list(out.s, q->terms);
  return out.text();
}

// Frees the qqd at scope end: declared before the questions that use its engine.
struct qqd_holder {
  qqd* d;
  // The owner key must be 0, the value a loaded qqd has from its zeroed memory; with another key
  // free_qqd would release nothing.
  ~qqd_holder() { free_qqd(d, 0); }
};

// A question through the template route.
struct asked {
  question_record* q = new_question_record();
  template_workspace* w = new_template_workspace();
  asked(qqd* d, const char* question, int32_t trace = 0) {
    set_d_string(q->question, question);
    // The kind is set before the call, so a test can tell an answered question, which becomes
    // QUESTION_KIND_READY, from one left as it was.
    q->kind = QUESTION_KIND_ROUTE;
    w->trace_flag = trace;
    answer_with_template(q, d, w);
  }
  ~asked() {
    free_question_record(q, 0);
    free_template_workspace(w, 0);
  }
};

TEST(Qqd, BuildLoadAndAnswerWithTemplate) {
  capture_errors errors;
  qqd_test::setup s;
  ASSERT_EQ(build_qqd(s.out.c_str(), s.config.c_str()), 1);
  qqd_holder held{load_qqd(s.out.c_str())};
  qqd* d = held.d;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->template_count, 2u);  // the broken and nameless lines take no index
  // Indexes follow the order of the automata that loaded, so a skipped line leaves no gap between
  // 0 and 1.
  EXPECT_EQ(find_static_hash_string("OTHER", d->template_index), 0u);
  EXPECT_EQ(find_static_hash_string("WORKS_FOR", d->template_index), 1u);
  // read_table skips a line without a comma and a line with nothing after it. A name that is not
  // in the table is reported as 100000000.
  EXPECT_EQ(find_static_hash_string("NOCOMMA", d->queries), 100000000u);
  EXPECT_EQ(find_static_hash_string("EMPTY", d->queries), 100000000u);
  // Each path brings its prefixes along, and a prefix has a lower id than the paths below it.
  EXPECT_EQ(paths_of(d->tree), (std::vector<std::string>{"/A", "/A/B", "/A/B/C", "/A/D"}));
  // A marker is the last segment of a path plus "_", so "/A/B/C" gives "C_". Paths ending in the
  // same segment would share one marker.
  for (const char* m : {"A_", "B_", "C_", "D_"}) EXPECT_EQ(find_hash_string(m, d->markers), 1u) << m;
  EXPECT_EQ(d->markers->count, 4u);

  asked a(d, "john smith works for acme", 1);
  EXPECT_EQ(a.q->kind, QUESTION_KIND_READY);
  // The query string is "john smith&(employer|boss)&COMPANY". The "&" after the plain word smith
  // leaves an empty position, the one after the group does not, which makes five positions. The
  // alternatives of a group share one position, and COMPANY becomes "COMPANY_".
  EXPECT_EQ(terms_of(a.q), "QQL_QUERY_NBOOL 5 entries\njohn \nsmith \n\nemployer boss \nCOMPANY_ \n");
  EXPECT_STREQ(a.q->constraint->buf, "company:acme");
  // The automaton is a chain in which PERSON_, born and acme lead from state 0 to state 3. The
  // word born is not in the question, so it has to come from the fixture's data.
  const std::string fso =
      "FSO[NB_STATES=4;(STATE=0,TYPE=0):-\"PERSON_\":1:1->1;(STATE=1,TYPE=0):-\"born\":1:1->2;"
      "(STATE=2,TYPE=0):-\"acme\":1:1->3;(STATE=3,TYPE=1):]";
  EXPECT_EQ(std::string(a.q->transformation->primary->buf), fso);
  EXPECT_EQ(a.q->transformation->second_flag, 0);
  // The first trace text joins the query string with its values filled in, a blank line and the
  // dump of the terms read from it.
  EXPECT_EQ(std::string(a.w->trace->first->buf), "john smith&(employer|boss)&COMPANY\n\n" + terms_of(a.q));
  EXPECT_EQ(std::string(a.w->trace->second->buf), fso);
  reset_template_trace(a.w);
  // The lengths are unsigned, so a sum of 0 means that both texts are empty.
  EXPECT_EQ(a.w->trace->first->len + a.w->trace->second->len, 0u);
  // The FSO text is a transformation of kind 3.
  parsed_transformation* p = new_parsed_transformation();
  EXPECT_EQ(parse_transformation(p, a.q->transformation->primary->buf), 1);
  EXPECT_EQ(p->kind, TRANSFORMATION_FSO);
  free_parsed_transformation(p);

  // A question without facts changes nothing.
  asked none(d, "nothing to see here");
  // With no fact found the kind stays at the route value, and neither terms nor transformation are
  // written.
  EXPECT_EQ(none.q->kind, QUESTION_KIND_ROUTE);
  EXPECT_EQ(none.q->terms->position_count, 0u);
  EXPECT_EQ(none.q->transformation->primary->len, 0u);
  ASSERT_EQ(errors.size(), 1u);  // the template line whose automaton is missing
  EXPECT_EQ(errors[0], std::make_pair(0u, s.dir.file("missing.fso") + ": Cannot open file"));
}

TEST(Qqd, MissingTemplateWarnsAndKeepsTheKind) {
  capture_errors errors;
  qqd_test::setup s(false);
  ASSERT_EQ(build_qqd(s.out.c_str(), s.config.c_str()), 1);
  qqd_holder held{load_qqd(s.out.c_str())};
  qqd* d = held.d;
  ASSERT_NE(d, nullptr);
  asked a(d, "john smith works for acme");
  EXPECT_EQ(a.q->kind, QUESTION_KIND_ROUTE);
  // The terms and the constraint are filled in although no template is found. Only the
  // transformation is missing, and the kind is not moved to ready.
  EXPECT_EQ(a.q->terms->position_count, 5u);
  EXPECT_STREQ(a.q->constraint->buf, "company:acme");
  EXPECT_EQ(a.q->transformation->primary->len, 0u);
  ASSERT_EQ(errors.size(), 2u);  // the missing automaton of the build, then the warning
  // The number in a captured pair is the severity: 1 for this warning, 0 for errors such as a file
  // that cannot be opened.
  EXPECT_EQ(errors[1], std::make_pair(1u, std::string("No template associated to that predicate WORKS_FOR")));
}

TEST(Qqd, TemplateWorkspaceOutlivesTheQqdItRanWith) {
  capture_errors errors;
  qqd_test::setup s;
  ASSERT_EQ(build_qqd(s.out.c_str(), s.config.c_str()), 1);
  // Two loads of one file give two qqds with separate engines. Anything the workspace kept from
  // the first engine would dangle once that qqd is freed.
  qqd* first = load_qqd(s.out.c_str());
  qqd* second = load_qqd(s.out.c_str());
  ASSERT_TRUE(first && second);
  asked a(first, "john smith works for acme");
  EXPECT_EQ(a.q->kind, QUESTION_KIND_READY);
  free_qqd(first, 0);  // as a router does when it loads another qqd
  // The first run left the kind at ready, so it is set back; otherwise the check after the second
  // run would pass without any work done.
  a.q->kind = QUESTION_KIND_ROUTE;
  answer_with_template(a.q, second, a.w);
  EXPECT_EQ(a.q->kind, QUESTION_KIND_READY);
  free_qqd(second, 0);  // the workspace goes last: ASan sees any engine it still used
}

TEST(Qqd, QueryStrings) {
  capture_errors errors;
  qqd_test::setup s;
  ASSERT_EQ(build_qqd(s.out.c_str(), s.config.c_str()), 1);
  qqd_holder held{load_qqd(s.out.c_str())};
  qqd* d = held.d;
  ASSERT_NE(d, nullptr);
  question_record* q = new_question_record();
  template_workspace* w = new_template_workspace();
  // Plain words are lowered ("Who" gives "who"), while text inside a group keeps its case. A word
  // in capitals outside a group becomes a concept token with "_" added. The dump puts a space
  // after each alternative, so "X" followed by two spaces is "X" and an empty one.
  const std::pair<const char*, const char*> cases[] = {
      {"(a|b)&c d", "QQL_QUERY_NBOOL 3 entries\na b \nc \nd \n"},
      {"a&b", "QQL_QUERY_NBOOL 3 entries\na \n\nb \n"},
      {"Who&(X|)&PERSON", "QQL_QUERY_NBOOL 4 entries\nwho \n\nX  \nPERSON_ \n"},
      {"(Keep Case|y", "QQL_QUERY_NBOOL 1 entries\nKeep Case \n"},  // an open group ends the reading
      {"", "QQL_QUERY_NBOOL 0 entries\n"},
  };
  for (const auto& [text, want] : cases) {
    // One question and one workspace serve all the cases, so terms left over from the case before
    // would show up in the entry count.
    EXPECT_EQ(read_query_string(q, text, d, w), 1);
    EXPECT_EQ(terms_of(q), want) << text;
  }
  // Position 2 of "Who&(X|)&PERSON" holds "X" and an empty alternative.
  read_query_string(q, "Who&(X|)&PERSON", d, w);
  EXPECT_STREQ(get_d_strings_2d(q->terms->texts, 2, 0), "X");
  EXPECT_EQ(get_int_array(q->terms->alternative_counts, 2), 2);
  // With both concept-set switches, the concept tokens become set names.
  q->concept_set = q->all_sets = 1;
  read_query_string(q, "PERSON works&(ORG|x)&CITY", d, w);
  // Three words are in capitals, but ORG stands inside a group and gives no set name, which leaves
  // two.
  EXPECT_EQ(q->set_name_count, 2);
  EXPECT_STREQ(get_d_strings(nullptr, q->set_names, 0), "PERSON_");
  EXPECT_STREQ(get_d_strings(nullptr, q->set_names, 1), "CITY_");
  // Without a qqd there is no tokenizer: nothing is read.
  EXPECT_EQ(read_query_string(q, "a", nullptr, w), 0);
  free_template_workspace(w, 0);
  free_question_record(q, 0);
}

TEST(Qqd, BuildFailures) {
  capture_errors errors;
  qqd_test::setup s;
  // Without the constraint table key nothing is built.
  EXPECT_EQ(build_qqd(s.out.c_str(), s.config_without("QUESTION_TO_QUERY_CONSTRAINT").c_str()), 0);
  // Nothing has written this path before in the test, so the empty text shows that the build
  // stopped before it opened its output.
  EXPECT_EQ(file_text(s.out), "");
  EXPECT_EQ(build_qqd(s.out.c_str(), s.dir.file("no.cfg").c_str()), 0);
  // A fact engine that cannot be loaded: no file without it.
  std::string bad = s.dir.write("bad.cfg", "LEI_QUESTION:" + s.dir.file("none.lei") + "\nQUESTION_TO_QUERY_STRING:" +
                                               s.queries + "\nQUESTION_TO_FSO_TEMPLATE:" + s.templates +
                                               "\nQUESTION_TO_QUERY_CONSTRAINT:" + s.constraints + "\n");
  EXPECT_EQ(build_qqd(s.out.c_str(), bad.c_str()), 0);
  EXPECT_EQ(file_text(s.out), "");
  // Here the inputs are good and the whole qqd is assembled; the build fails only when it opens
  // the output in a directory that does not exist.
  EXPECT_EQ(build_qqd(s.dir.file("no/dir.qqd").c_str(), s.config.c_str()), 0);
  // Without the tree key the qqd has no tree; later keys replace earlier ones.
  std::string no_tree = s.config_without("BUILD_CONCEPTS_TREE");
  // The added line names a file that does not exist. A table file that cannot be opened adds
  // nothing, so the build succeeds and the empty query table proves that the later line won.
  write_file_text(no_tree, file_text(no_tree) + "QUESTION_TO_QUERY_STRING:" + s.dir.file("none.txt") + "\n");
  ASSERT_EQ(build_qqd(s.out.c_str(), no_tree.c_str()), 1);
  qqd* d = load_qqd(s.out.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tree, nullptr);
  EXPECT_EQ(d->markers, nullptr);
  EXPECT_EQ(d->queries->count, 0u);
  free_qqd(d, 0);
}

// Writes a qqd of an older version from the parts of a loaded one.
std::string older_file(const qqd_test::setup& s, qqd* d, uint32_t version) {
  std::string path = s.dir.file("v" + std::to_string(version) + ".qqd");
  FILE* f = fopen(path.c_str(), "wb");
  write_header_stream(f, 1, QQD_TAG);
  write_header_stream(f, QQD_TAG, version);
  write_lei_d(f, d->engine);
  write_static_hash_string(f, d->queries);
  // The constraint table would stand before this count in version 3. The order of the writes has
  // to match read_qqd, which finds each part by position alone.
  write_uint32_stream(f, d->template_count);
  for (uint32_t i = 0; i < d->template_count; i++) FSO_write((fsobject*)d->templates->items[i], f);
  write_static_hash_string(f, d->template_index);
  // Version 1 ends with the template index. Version 2 adds the word 1 and the tree, so the qqd
  // passed in must have a tree.
  if (version == 2) {
    write_uint32_stream(f, 1);
    write_path_table(f, d->tree);
  }
  fclose(f);
  return path;
}

TEST(Qqd, OlderVersionsAndBadFiles) {
  capture_errors errors;
  qqd_test::setup s;
  ASSERT_EQ(build_qqd(s.out.c_str(), s.config.c_str()), 1);
  qqd* d = load_qqd(s.out.c_str());
  ASSERT_NE(d, nullptr);
  qqd* v1 = load_qqd(older_file(s, d, 1).c_str());
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v1->constraints, nullptr);
  EXPECT_EQ(v1->tree, nullptr);
  EXPECT_EQ(v1->template_count, 2u);
  qqd_holder held_v2{load_qqd(older_file(s, d, 2).c_str())};
  qqd* v2 = held_v2.d;
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->constraints, nullptr);
  EXPECT_EQ(paths_of(v2->tree).size(), 4u);
  // The reader builds markers for version 3 only, so a version 2 file has its tree but no markers.
  EXPECT_EQ(v2->markers, nullptr);
  // A version-2 qqd still answers; its constraint is empty.
  {
    asked a(v2, "john smith works for acme");
    EXPECT_EQ(a.q->kind, QUESTION_KIND_READY);
    // Without a constraint table there is no template to fill, yet the question still becomes
    // ready.
    EXPECT_EQ(a.q->constraint->len, 0u);
  }
  free_qqd(v1, 0);

  std::string bytes = file_text(s.out);
  free_qqd(d, 0);

  // The zero bytes need explicit lengths, or the strings would end at the first one. The file
  // starts with four words of 4 bytes: 1, the tag, the tag again and the version, so replacing
  // bytes 12 to 15 changes the version alone.
  struct bad {
    std::string bytes;
    std::string message;
  } cases[] = {
      {std::string("\1\0\0\0\7\0\0\0", 8), "incorrect file type (7)"},
      {"", "incorrect file type (0)"},
      {bytes.substr(0, 12) + std::string("\4\0\0\0", 4) + bytes.substr(16), "Unknown version (4)"},
  };
  for (const bad& c : cases) {
    errors.clear();
    std::string path = s.dir.write("bad.qqd", c.bytes);
    EXPECT_EQ(load_qqd(path.c_str()), nullptr);
    ASSERT_FALSE(errors.empty());
    // The message is searched for rather than compared, because the file type reports begin with
    // the path.
    EXPECT_NE(errors[0].second.find(c.message), std::string::npos) << errors[0].second;
  }
  errors.clear();
  EXPECT_EQ(load_qqd(s.dir.file("missing.qqd").c_str()), nullptr);
  EXPECT_EQ(errors[0], std::make_pair(0u, s.dir.file("missing.qqd") + ": cannot open file"));
  // A template count past what the file holds is refused; on a stream of
  // unknown size it is honoured only as automata arrive.
  {
    qqd* w = load_qqd(s.out.c_str());
    ASSERT_NE(w, nullptr);
    std::string huge = s.dir.file("huge.qqd");
    FILE* f = fopen(huge.c_str(), "wb");
    write_header_stream(f, 1, QQD_TAG);
    write_header_stream(f, QQD_TAG, 3);
    write_lei_d(f, w->engine);
    write_static_hash_string(f, w->queries);
    write_static_hash_string(f, w->constraints);
    // The file ends right after this count, while the reader wants at least 4 bytes for each
    // automaton claimed.
    write_uint32_stream(f, 0x7fffffffu);
    close_file_cookies(f);
    free_qqd(w, 0);
    errors.clear();
    EXPECT_EQ(load_qqd(huge.c_str()), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect file type");
    // read_qqd starts after the first two words, so those 8 bytes are dropped. The stream reads
    // from body, which therefore has to live until the stream is closed.
    std::string body = file_text(huge).substr(8);
    FILE* m = fmemopen((void*)body.data(), body.size(), "rb");
    EXPECT_EQ(read_qqd(m), nullptr);
    close_file_cookies(m);
  }
  // Every cut fails cleanly.
  for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 8) {
    // The step grows with the position: lengths 0 to 8 are tried one by one, then 10, 12, 14, 16
    // and 19. The header is covered closely and a long file still needs few loads.
    std::string path = s.dir.write("cut.qqd", bytes.substr(0, cut));
    EXPECT_EQ(load_qqd(path.c_str()), nullptr) << cut;
  }
}

TEST(Qqd, WrittenAgainGivesTheSameBytes) {
  capture_errors errors;
  // An engine of a tokenizer alone, then the whole fact engine with its concept
  // set, its relations and its fact rules.
  for (bool whole_engine : {false, true}) {
    SCOPED_TRACE(whole_engine ? "whole engine" : "tokenizer engine");
    qqd_test::setup s;
    // The engine file is replaced before the build, since build_qqd copies the engine into its
    // output.
    if (!whole_engine) qqd_test::tokenizer_engine_file(s.engine);
    ASSERT_EQ(build_qqd(s.out.c_str(), s.config.c_str()), 1);
    std::string bytes = file_text(s.out);
    // The second round loads what the first one wrote, so a difference that appears only after
    // rewriting is caught too.
    for (int round = 0; round < 2; round++) {
      qqd* d = load_qqd(s.out.c_str());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->engine->concept_set != nullptr, whole_engine);
      // Opening for writing empties the file that was just loaded. That works because load_qqd has
      // read everything and closed it.
      FILE* f = fopen(s.out.c_str(), "wb");
      write_qqd(f, d);
      close_file_cookies(f);
      // Comparing inside EXPECT_TRUE reports just the round on a mismatch, not two binary files.
      EXPECT_TRUE(file_text(s.out) == bytes) << round;
      free_qqd(d, 0);
    }
  }
}

}  // namespace
