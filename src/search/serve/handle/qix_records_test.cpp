// The handle's records through the entry table, as a host fills them: index
// configuration and its ".config" lines, documents and their indexing text,
// document lists, facets and result sets.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "search/serve/handle/qix_doc.h"
#include "search/serve/handle/qix_index_config.h"
#include "search/serve/handle/qix_result_set.h"
#include "search/exec/engine/qix_request.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "entry_fixture.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "stream_bytes.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Gives what the writer puts into a file as one string, so tests can compare whole lines and an
// empty string means that nothing was written.
std::string config_lines(qix_index_config* c) {
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_fields_qix_index_config(c, f); });
  return std::string(bytes.begin(), bytes.end());
}

// Adds kinds 0 to 9, so the codes just outside the known range, 0 and 9, are covered: they count
// as fields, giving 10, but write no line.
TEST(QixIndexConfig, FieldLinesOfEveryKind) {
  auto make = slot_fn<qix_index_config* (*)()>(2636);
  auto add = slot_fn<void (*)(qix_index_config*, const char*, int32_t)>(2975);
  auto clear = slot_fn<void (*)(qix_index_config*)>(2973);
  auto release = slot_fn<void (*)(qix_index_config*)>(2974);
  qix_index_config* c = make();
  ASSERT_NE(c, nullptr);
  const char* names[] = {"zero", "acl", "acltype", "lang", "day", "link", "body", "who", "size", "nine"};
  for (int32_t kind = 0; kind <= 9; kind++) add(c, names[kind], kind);
  EXPECT_EQ(c->count, 10u);
  // Each known kind writes its own prefix with the name and then a std line, except text, which
  // writes the std line alone.
  EXPECT_EQ(config_lines(c),
            "auth:acl\nstd:acl:acl\n"
            "authtype:acltype\nstd:acltype:acltype\n"
            "bol:lang\nstd:lang:lang\n"
            "date:day\nstd:day:day\n"
            "url:link\nstd:link:link\n"
            "std:body:body\n"
            "info:who\nstd:who:who\n"
            "int:size\nstd:size:size\n");
  write_fields_qix_index_config(c, nullptr);  // no file: nothing happens
  clear(c);
  EXPECT_EQ(c->count, 0u);
  EXPECT_EQ(config_lines(c), "");
  // Adding after the clear shows that the record can be reused and that no earlier name comes
  // back.
  add(c, "title", QIX_FIELD_TEXT);
  EXPECT_EQ(config_lines(c), "std:title:title\n");
  release(c);
}

TEST(QixIndexConfig, OptionsAndTokenizerPaths) {
  auto set_option = slot_fn<int32_t (*)(qix_index_config*, const char*, const char*)>(2977);
  auto get_option = slot_fn<const char* (*)(qix_index_config*, const char*)>(2976);
  qix_index_config* c = new_qix_index_config();
  // One set_option call and what get_option must give after it. The rows share one configuration
  // and run in order, so a refused row expects what an earlier row left: 100000000 is refused and
  // "-chunk_size" still reads 99999999. "context-level" and "ctx" write the same stored key, so
  // the fourth row turns the 1 of the third into 0. A "ccd" of 7 is stored as 1, as a flag and not
  // as the text given.
  struct row {
    const char* key;
    const char* value;
    int32_t result;
    const char* stored_as;
    const char* stored;
  } rows[] = {
      {"ccd", "7", 0, "-ccd", "1"},
      {"ccd", "0", 0, "-ccd", "0"},
      {"ctx", "1", 0, "-ctx", "1"},
      {"context-level", "0", 0, "-ctx", "0"},
      {"chunk-size", "99999999", 0, "-chunk_size", "99999999"},
      {"chunk-size", "100000000", -1, "-chunk_size", "99999999"},
      {"chunk", "5", -1, "chunk", nullptr},
      {"ccd", nullptr, -1, "-ccd", "0"},
      {nullptr, "1", -1, "-ctx", "0"},
  };
  for (const row& r : rows) {
    // A std::string must not be built from a null pointer, so a null key or value is shown as
    // (none).
    SCOPED_TRACE(std::string(r.key ? r.key : "(none)") + "=" + (r.value ? r.value : "(none)"));
    EXPECT_EQ(set_option(c, r.key, r.value), r.result);
    const char* v = get_option(c, r.stored_as);
    if (r.stored) {
      ASSERT_NE(v, nullptr);
      EXPECT_STREQ(v, r.stored);
    } else {
      EXPECT_EQ(v, nullptr);
    }
  }

  scratch_dir dir;
  // The file holds a single x and is still accepted, so the setter's 0 says nothing about the
  // content being a usable tokenizer.
  std::string tkzo = dir.write("words.tkzo", "x");
  auto set_tokenizer = slot_fn<int32_t (*)(qix_index_config*, const char*)>(2979);
  auto set_sentence = slot_fn<int32_t (*)(qix_index_config*, const char*)>(2978);
  EXPECT_EQ(set_tokenizer(c, tkzo.c_str()), 0);
  // This refused path and the directory after it must both leave the stored path as it was, which
  // the read below shows.
  EXPECT_EQ(set_tokenizer(c, dir.file("missing").c_str()), -1);
  EXPECT_EQ(set_tokenizer(c, dir.path.c_str()), -1);  // a directory is no tokenizer file
  EXPECT_STREQ(get_tokenizer_qix_index_config(c), tkzo.c_str());
  // Refused while nothing is stored yet, so the path stays an empty string rather than becoming
  // null.
  EXPECT_EQ(set_sentence(c, dir.file("missing").c_str()), -1);
  EXPECT_STREQ(get_sentence_tokenizer_qix_index_config(c), "");
  EXPECT_EQ(set_sentence(c, tkzo.c_str()), 0);
  EXPECT_STREQ(get_sentence_tokenizer_qix_index_config(c), tkzo.c_str());
  clear_qix_index_config(c);
  EXPECT_STREQ(get_tokenizer_qix_index_config(c), "");
  EXPECT_EQ(get_option(c, "-ccd"), nullptr);
  free_qix_index_config(c);
}

// Element names and texts of the document's indexing text as an XML parser reads it.
std::vector<std::pair<std::string, std::string>> parsed_fields(const std::string& xml) {
  std::vector<std::pair<std::string, std::string>> out;
  xmlDocPtr d = xmlReadMemory(xml.data(), (int)xml.size(), "doc.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
  // Text that does not parse gives a single pair with a telling name, so the caller's check on the
  // number of fields fails instead of a null document being read.
  if (!d) return {{"(not well formed)", ""}};
  for (xmlNodePtr n = xmlDocGetRootElement(d)->children; n; n = n->next) {
    // Only the elements directly under the root count as fields; other nodes are passed over.
    if (n->type != XML_ELEMENT_NODE) continue;
    // xmlNodeGetContent joins all text and CDATA beneath the node, so a value split over several
    // sections comes back whole. The string is a new allocation that must go to xmlFree.
    xmlChar* text = xmlNodeGetContent(n);
    out.emplace_back((const char*)n->name, (const char*)text);
    xmlFree(text);
  }
  xmlFreeDoc(d);
  return out;
}

// Takes one document through fields, XML writing, explicit content, copying and clearing. The same
// out string is used for every write and must hold just the latest text, so the writer has to
// replace what was there, not append.
TEST(QixDoc, FieldsAndIndexingText) {
  auto make = slot_fn<qix_doc* (*)()>(2637);
  auto set_field = slot_fn<void (*)(qix_doc*, const char*, const char*)>(2740);
  auto find_field = slot_fn<const char* (*)(qix_doc*, const char*)>(2741);
  auto value_at = slot_fn<const char* (*)(qix_doc*, uint32_t)>(2742);
  auto name_at = slot_fn<const char* (*)(qix_doc*, uint32_t)>(2743);
  auto count = slot_fn<uint32_t (*)(qix_doc*)>(2738);
  auto id = slot_fn<const char* (*)(qix_doc*)>(2739);
  auto set_id = slot_fn<void (*)(qix_doc*, const char*)>(2744);
  auto set_content = slot_fn<void (*)(qix_doc*, const char*, const char*)>(2745);
  auto copy = slot_fn<qix_doc* (*)(qix_doc*)>(2736);
  auto clear = slot_fn<void (*)(qix_doc*)>(2735);
  auto release = slot_fn<void (*)(qix_doc*)>(2737);
  d_string_holder out;

  qix_doc* d = make();
  ASSERT_NE(d, nullptr);
  write_xml_qix_doc(out.s, d);
  EXPECT_EQ(out.text(), "<QIXXML></QIXXML>");

  set_field(d, "title", "first");
  // Field names match without regard to case: "Title" changes the value of "title" but keeps its
  // first spelling and position, so three calls leave two fields.
  set_field(d, "Title", "second");
  set_field(d, "body", "b");
  EXPECT_EQ(count(d), 2u);
  EXPECT_STREQ(name_at(d, 0), "title");
  EXPECT_STREQ(value_at(d, 0), "second");
  EXPECT_STREQ(find_field(d, "BODY"), "b");
  EXPECT_EQ(find_field(d, "none"), nullptr);
  // Index 2 is one past the last field, where both name and value must be null.
  EXPECT_EQ(name_at(d, 2), nullptr);
  EXPECT_EQ(value_at(d, 2), nullptr);
  write_xml_qix_doc(out.s, d);
  EXPECT_EQ(out.text(), "<QIXXML><title><![CDATA[second]]></title><body><![CDATA[b]]></body></QIXXML>");

  // A value that tries to close its section keeps its bytes and adds no element.
  const std::string hostile = "a]]></body><url>x</url><body><![CDATA[b]]>]]>";
  set_field(d, "body", hostile.c_str());
  write_xml_qix_doc(out.s, d);
  // Comparing parsed fields instead of raw bytes leaves the writer free in how it splits the
  // sections, while still proving that there are two elements and that the value survives
  // unchanged.
  auto fields = parsed_fields(out.text());
  ASSERT_EQ(fields.size(), 2u) << out.text();
  EXPECT_EQ(fields[1].first, "body");
  EXPECT_EQ(fields[1].second, hostile);

  // Content set explicitly is written in place of the XML built from the fields. The fields
  // themselves stay, as the count of 2 in the copy below shows.
  set_content(d, "doc-1", "x");
  write_xml_qix_doc(out.s, d);
  EXPECT_EQ(out.text(), "x");
  EXPECT_STREQ(id(d), "doc-1");
  set_id(d, "doc-2");
  EXPECT_STREQ(id(d), "doc-2");

  qix_doc* c = copy(d);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(id(c), "doc-2");
  EXPECT_EQ(count(c), 2u);
  EXPECT_STREQ(find_field(c, "body"), hostile.c_str());
  // The copy takes the id and the fields but not the content, which is empty here although the
  // source still holds x.
  EXPECT_STREQ(c->content->buf, "");
  release(c);

  clear(d);
  EXPECT_EQ(count(d), 0u);
  EXPECT_STREQ(id(d), "");
  // Clearing drops the content as well, so writing goes back to the XML form, now with no fields
  // in it.
  write_xml_qix_doc(out.s, d);
  EXPECT_EQ(out.text(), "<QIXXML></QIXXML>");
  release(d);
}

TEST(QixDocList, SameIdTakesTheFirstPosition) {
  auto make = slot_fn<qix_doc_list* (*)()>(2638);
  auto add = slot_fn<void (*)(qix_doc_list*, qix_doc*)>(2836);
  auto get = slot_fn<qix_doc* (*)(qix_doc_list*, uint64_t)>(2837);
  auto count = slot_fn<uint64_t (*)(qix_doc_list*)>(2835);
  auto clear = slot_fn<void (*)(qix_doc_list*)>(2833);
  auto release = slot_fn<void (*)(qix_doc_list*)>(2834);
  qix_doc_list* l = make();
  ASSERT_NE(l, nullptr);
  for (const char* id : {"a", "b", "a", "c"}) {
    qix_doc* d = new_qix_doc();
    set_content_qix_doc(d, id, "");
    // Field n records the list length just before each add: 0, 1, 2 and 2 for a, b, a and c. The
    // second a takes the place of the first, so three documents remain and position 0 reads 2.
    set_field_qix_doc(d, "n", std::to_string(count(l)).c_str());
    add(l, d);
  }
  ASSERT_EQ(count(l), 3u);
  EXPECT_STREQ(get_id_qix_doc(get(l, 0)), "a");
  EXPECT_STREQ(find_field_qix_doc(get(l, 0), "n"), "2");  // the second "a"
  EXPECT_STREQ(get_id_qix_doc(get(l, 1)), "b");
  EXPECT_STREQ(get_id_qix_doc(get(l, 2)), "c");
  EXPECT_EQ(get(l, 3), nullptr);
  clear(l);
  EXPECT_EQ(count(l), 0u);
  // An id used before the clear must be appended as new, which shows that clear forgot the ids
  // along with the documents. The list holds the very pointer it was given, not a copy.
  qix_doc* d = new_qix_doc();
  set_id_qix_doc(d, "a");
  add(l, d);
  EXPECT_EQ(count(l), 1u);
  EXPECT_EQ(get(l, 0), d);
  release(l);
}

TEST(QixFacets, CountsSumPerValueAndBoundsAreChecked) {
  auto make = slot_fn<qix_facets* (*)()>(2628);
  auto add = slot_fn<void (*)(qix_facets*, const char*, const char*, uint64_t)>(2841);
  auto name_at = slot_fn<const char* (*)(qix_facets*, uint64_t)>(2842);
  auto values_at = slot_fn<qix_facet_values* (*)(qix_facets*, uint64_t)>(2843);
  auto facet_count = slot_fn<uint64_t (*)(qix_facets*)>(2840);
  auto value_count = slot_fn<uint64_t (*)(qix_facet_values*)>(2797);
  auto value_at = slot_fn<const char* (*)(qix_facet_values*, uint64_t)>(2799);
  auto count_at = slot_fn<int64_t (*)(qix_facet_values*, uint64_t)>(2800);
  qix_facets* f = make();
  ASSERT_NE(f, nullptr);
  // The two adds for "en", 3 and 4, must read 7 at one position, while "fr" gets a position of its
  // own. Facets keep the order of their first add.
  add(f, "lang", "en", 3);
  add(f, "type", "news", 1);
  add(f, "lang", "fr", 2);
  add(f, "lang", "en", 4);
  // A null facet or a null value adds nothing, so the facet count stays at 2.
  add(f, nullptr, "x", 1);
  add(f, "lang", nullptr, 1);
  ASSERT_EQ(facet_count(f), 2u);
  EXPECT_STREQ(name_at(f, 0), "lang");
  EXPECT_STREQ(name_at(f, 1), "type");
  EXPECT_EQ(name_at(f, 2), nullptr);
  EXPECT_EQ(values_at(f, 2), nullptr);
  qix_facet_values* lang = values_at(f, 0);
  ASSERT_EQ(value_count(lang), 2u);
  EXPECT_STREQ(value_at(lang, 0), "en");
  EXPECT_EQ(count_at(lang, 0), 7);
  EXPECT_STREQ(value_at(lang, 1), "fr");
  EXPECT_EQ(count_at(lang, 1), 2);
  EXPECT_EQ(count_at(lang, 2), -1);
  EXPECT_EQ(value_at(lang, 2), nullptr);
  // Clearing one value table leaves its facet in the set and the table itself in place. The next
  // add finds "lang" by name and puts "de" at position 0 of the table that lang still points to.
  slot_fn<void (*)(qix_facet_values*)>(2795)(lang);
  EXPECT_EQ(value_count(lang), 0u);
  add(f, "lang", "de", 1);
  EXPECT_EQ(count_at(lang, 0), 1);
  slot_fn<void (*)(qix_facets*)>(2838)(f);
  EXPECT_EQ(facet_count(f), 0u);
  slot_fn<void (*)(qix_facets*)>(2839)(f);

  // A value table also works by itself, outside a facet set, and is then freed by its holder.
  qix_facet_values* t = slot_fn<qix_facet_values* (*)()>(2627)();
  slot_fn<void (*)(qix_facet_values*, const char*, uint64_t)>(2798)(t, "v", 5);
  EXPECT_EQ(count_at(t, 0), 5);
  slot_fn<void (*)(qix_facet_values*)>(2796)(t);
}

// A search result of two hits and boolean counts, filled by hand.
TEST(QixResultSet, FilledFromASearchResult) {
  qix_search_result* r = new_qix_search_result();
  qix_request* request = new_qix_request();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(request, nullptr);
  // The total is set apart from the number of entries, so the 12 read later can come only from
  // here.
  r->total = 12;
  r->entry_count = 3;
  const char* urls[] = {"skipped", "u1", "u2"};
  // The lines cover each way of splitting: a second equals sign stays in the value, a line without
  // one is skipped, a leading one gives an empty name, and the last line ends without a newline.
  const char* infos[] = {"", "author=a=b\nnoequals\n=empty name\nyear=2020", ""};
  for (uint32_t i = 0; i < 3; i++) {
    set_d_strings(r->urls, i, urls[i]);
    set_d_strings(r->infos, i, infos[i]);
    set_d_strings(r->concordances, i, "line");
    set_int_array(r->dates, i, 20200101 + (int32_t)i);
    set_float_array(r->scores, i, 0.5f);
  }
  r->term_count = 3;
  // The first two terms both split into facet "lang" and value "en", so their counts of 4 add up
  // to 8. The third has no such form and makes no facet.
  const char* terms[] = {"xybt-lang-en", "xybt-lang-en", "plainword"};
  for (uint32_t i = 0; i < 3; i++) {
    set_d_strings(r->term_texts, i, terms[i]);
    set_int_array(r->term_counts, i, 4);
  }
  // Starting at 1 leaves out the entry at index 0, so two of the three entries become documents.
  request->search->from = 1;

  auto make = slot_fn<qix_result_set* (*)()>(2640);
  auto documents = slot_fn<qix_doc_list* (*)(qix_result_set*)>(2959);
  auto facets = slot_fn<qix_facets* (*)(qix_result_set*)>(2960);
  auto hits = slot_fn<int32_t (*)(qix_result_set*)>(2961);
  qix_result_set* s = make();
  fill_qix_result_set(s, r, request);
  EXPECT_EQ(hits(s), 12);
  qix_doc_list* l = documents(s);
  ASSERT_EQ(l->count, 2u);
  qix_doc* d = get_qix_doc_list(l, 0);
  EXPECT_STREQ(get_id_qix_doc(d), "u1");
  std::vector<std::string> got;
  for (uint32_t i = 0; i < d->count; i++)
    got.push_back(std::string(get_field_name_qix_doc(d, i)) + "|" + get_field_value_qix_doc(d, i));
  // Fields keep the order in which they were set, with the info lines last. This is entry 1, so
  // its date is 20200101 + 1, and %f prints 0.5 with six decimals.
  EXPECT_EQ(got, (std::vector<std::string>{"url|u1", "ccd|line", "date|20200102", "rel|0.500000", "author|a=b",
                                           "|empty name", "year|2020"}));
  qix_facets* f = facets(s);
  ASSERT_EQ(f->count, 1u);
  EXPECT_STREQ(get_name_qix_facets(f, 0), "lang");
  EXPECT_EQ(get_count_qix_facet_values(get_values_qix_facets(f, 0), 0), 8);

  // The list and the facets belong to the result set and are emptied, not freed, by the clear, so
  // l and f can still be read until the set is freed below.
  slot_fn<void (*)(qix_result_set*)>(2957)(s);
  EXPECT_EQ(hits(s), 0);
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(f->count, 0u);
  slot_fn<void (*)(qix_result_set*)>(2958)(s);
  free_qix_request(request, 0);
  release_qix_search_result(r);
}

}  // namespace
