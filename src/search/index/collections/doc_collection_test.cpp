#include "search/index/collections/doc_collection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context.h"
#include "search/index/collections/doc_reader.h"
#include "search/index/doc_reader/doc_reader_settings.h"
#include "search/index/core/field_terms.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// A context over config with the builder's usual types and readers.
coll_context* context_with_types(const char* config) {
  coll_context* c = parse_config_coll_context(config);
  const char* types[][2] = {{"xml", "xml"}, {"txt", "txt"}, {"html", "html"}, {"x2", "XML2"}};
  for (auto& t : types) add_doc_type_coll_context(c, t[0], t[1]);
  set_reader_coll_context(c, "xml", read_xml_doc, nullptr);
  set_reader_coll_context(c, "txt", read_txt_doc, nullptr);
  set_reader_coll_context(c, "html", read_html_doc, nullptr);
  set_reader_coll_context(c, "XML2", read_xml2_doc, nullptr);
  return c;
}

// "field|url|info" per emitted document.
std::vector<std::string> emitted(doc_collection* k) {
  std::vector<std::string> out;
  doc_object* d = k->new_document(k);
  for (int guard = 0; guard < 100 && k->next_document(k, d); guard++)
    out.push_back(std::to_string(d->field_index(d)) + ":" + d->state->field_text->buf + "|" + d->url(d) + "|" +
                  d->info_text(d));
  k->release_document(k, d);
  return out;
}

std::string bool_term(const char* name, const char* value) {
  d_string_holder t;
  encode_bool_field_term(t.s, name, value, (uint32_t)strlen(value));
  return " " + t.text() + " ";
}

constexpr const char* CONFIG = "std:title:title\nstd:body:body\nbol:tag\ninfo:who\n";

TEST(DocCollection, ListFileAndFlatFileEmitTheSameFields) {
  scratch_dir dir;
  std::string a = dir.write("a.xml", "<?xml?><d><body>b1</body><tag>t</tag><who>w</who></d>");
  std::string b = dir.write("b.txt", "plain words");
  std::string h = dir.write("c.html", "<html><title>T</title>x</html>");
  std::string x = dir.write("d.x2", "<?xml version=\"1.0\"?><d><title>t4</title><body>b4</body></d>");
  std::string u = dir.write("e.doc", "<?xml?><d><body>never</body></d>");
  coll_context* c = context_with_types(CONFIG);
  set_d_string(c->list_path, dir.write("list", a + "\n" + u + "\n" + b + "\n" + h + "\n" + x + "\n").c_str());
  doc_collection* k = new_list_file_collection(c, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->kind, LIST_FILE_COLLECTION);
  capture_errors skipped;
  std::vector<std::string> list = emitted(k);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].second, u + ": no document type is set for its extension (-ext), skipped");
  skipped.clear();
  const std::vector<std::string> expected = {
      // The boolean terms join the first field built, which is then no longer empty.
      "0:" + bool_term("tag", "t") + "|" + a + "|who=w\n.title=\t\n.body=b1\t\n",
      "1:b1 ||",
      "1:plain words |" + b + "|who=\n.title=\t\n.body=plain words\t\n",
      "1:T x |" + h + "|who=\n.title=\t\n.body=T x\t\n",
      "0:t4 |" + x + "|who=\n.title=t4\t\n.body=b4\t\n",
      "1:b4 ||",
  };
  EXPECT_EQ(list, expected);
  k->release(k, 0);

  // The same documents in one flat file.
  set_d_string(c->doc_start, "<doc>");
  set_d_string(c->doc_end, "</doc>");
  set_d_string(c->url_start, "URL=");
  set_d_string(c->type_start, "TYPE=");
  set_d_string(c->default_type, "xml");
  std::string flat;
  const char* docs[][3] = {{a.c_str(), "xml", "<?xml?><d><body>b1</body><tag>t</tag><who>w</who></d>"},
                           {u.c_str(), "doc", "<?xml?><d><body>never</body></d>"},
                           {b.c_str(), "txt", "plain words"},
                           {h.c_str(), "html", "<html><title>T</title>x</html>"},
                           {x.c_str(), "x2", "<?xml version=\"1.0\"?><d><title>t4</title><body>b4</body></d>"}};
  for (auto& doc : docs) flat += std::string("junk\n<doc>\nURL=") + doc[0] + "\nTYPE=" + doc[1] + "\n" + doc[2] + "\n</doc>\n";
  // A document cut off by the end of the file emits nothing.
  flat += "<doc>\nURL=cut\n<?xml?><d><body>cut</body></d>\n";
  set_d_string(c->flat_path, dir.write("flat", flat).c_str());
  k = new_flat_file_collection(c, nullptr, nullptr, nullptr, 0);
  ASSERT_NE(k, nullptr);
  std::vector<std::string> from_flat = emitted(k);
  k->release(k, 0);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].second, u + ": no document type is set for its type doc, skipped");
  // Texts from a flat file keep their line ends: the txt body gains one.
  std::vector<std::string> flat_expected = expected;
  flat_expected[2] = "1:plain words\n |" + b + "|who=\n.title=\t\n.body=plain words\n\t\n";
  EXPECT_EQ(from_flat, flat_expected);
  free_coll_context(c, 0);
}

TEST(DocCollection, FlatFileMarkersDatesAndEmptySources) {
  scratch_dir dir;
  coll_context* c = context_with_types("std:body:body\ninfo:pdate\n");
  set_d_string(c->doc_start, "S");
  set_d_string(c->doc_end, "E");
  set_d_string(c->default_type, "xml");
  set_d_string(c->url_start, "");
  // An empty url start marker makes every line a URL line: the text stays empty, the document is skipped.
  set_d_string(c->flat_path, dir.write("f1", "S\nu\n<?xml?><d><body>x</body></d>\nE\n").c_str());
  doc_collection* k = new_flat_file_collection(c, nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(emitted(k).empty());
  k->release(k, 0);

  set_d_string(c->url_start, "U:");
  set_d_string(c->type_start, "T:");
  set_d_string(c->flat_path, dir.write("f2", "S\nU:here\n<?xml?><d><body>x</body><pdate>20240101</pdate></d>\nE\n").c_str());
  k = new_flat_file_collection(c, nullptr, nullptr, nullptr, 0);
  doc_object* d = k->new_document(k);
  ASSERT_EQ(k->next_document(k, d), d);
  EXPECT_STREQ(d->url(d), "here");
  EXPECT_EQ(d->date(d), 20240101u);
  EXPECT_EQ(k->next_document(k, d), nullptr);
  k->release_document(k, d);
  k->release(k, 0);
  // Kept marker lines join the text.
  set_preserve_flatsite_tags(1);
  set_d_string(c->default_type, "txt");
  set_d_string(c->flat_path, dir.write("f3", "S\nU:here\nDB_DOC_LEN 3\nabc\nE\n").c_str());
  k = new_flat_file_collection(c, nullptr, nullptr, nullptr, 0);
  std::vector<std::string> kept = emitted(k);
  k->release(k, 0);
  set_preserve_flatsite_tags(0);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].substr(0, 33), "0:U:here\nDB_DOC_LEN 3\nabc\n |here|");

  capture_errors errors;
  set_d_string(c->flat_path, dir.file("missing").c_str());
  k = new_flat_file_collection(c, nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(emitted(k).empty());
  k->release(k, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("missing") + ".");

  coll_context* none = context_with_types("");
  set_d_string(none->list_path, dir.write("l", dir.write("a.xml", "<?xml?><d/>") + "\n").c_str());
  k = new_list_file_collection(none, nullptr, nullptr, nullptr, 0);
  EXPECT_TRUE(emitted(k).empty()) << "no std fields";
  k->release(k, 0);
  free_coll_context(none, 0);
  free_coll_context(c, 0);
}

// The shipped default word tokenizer reads UTF-8: letters and digits of any
// script make words; Unicode spaces, dashes, quotes, punctuation and symbols
// cut them as a blank does.
TEST(DocCollection, DefaultUtf8WordTokenizer) {
  tokenizer_o* t = new_default_utf8_word_tokenizer_o();
  ASSERT_NE(t, nullptr);
  tkzo_state* k = t->new_state(t);
  auto words = [&](const char* text) {
    std::string out;
    for (tkzo_state* s = t->first_token(t, k, text); s; s = t->next_token(t, k, text)) {
      out += s->text->buf;
      out += "|";
    }
    return out;
  };
  struct tokenizer_case {
    const char* text;
    const char* words;
  };
  const tokenizer_case cases[] = {
      {"plain ascii_words, don't stop.", "plain|ascii_words|don't|stop|"},
      {"caf\xC3\xA9 na\xC3\xAFve \xCE\xB1\xCE\xB2\xCE\xB3 \xD0\xB4\xD0\xB0 x2", "caf\xC3\xA9|na\xC3\xAFve|\xCE\xB1\xCE\xB2\xCE\xB3|\xD0\xB4\xD0\xB0|x2|"},
      // No-break space, em dash, en dash, curly quotes, ellipsis, ideographic space.
      {"one\xC2\xA0two\xE2\x80\x94three\xE2\x80\x93"
       "four\xE2\x80\x9C"
       "five\xE2\x80\x9D\xE2\x80\x98six\xE2\x80\x99seven\xE2\x80\xA6"
       "eight\xE3\x80\x80nine",
       "one|two|three|four|five|six|seven|eight|nine|"},
      // Symbols and Latin-1 punctuation: copyright, euro, guillemets, inverted question mark.
      {"\xC2\xA9"
       "a\xE2\x82\xAC"
       "b\xC2\xAB"
       "c\xC2\xBB\xC2\xBF"
       "d",
       "a|b|c|d|"},
      // Letters with marks and digits of other scripts stay in the word.
      {"e\xCC\x81t\xC3\xA9 \xD9\xA3\xD9\xA4", "e\xCC\x81t\xC3\xA9|\xD9\xA3\xD9\xA4|"},
      {"", ""},
  };
  for (const tokenizer_case& c : cases) EXPECT_EQ(words(c.text), c.words) << c.text;
  t->free_state(t, k, 0);
  t->free(t, 0);
}

// Every listed file that gives no document says why, and none stops the
// list: a file of no known type, a FIFO (which would wait for a writer), an
// empty file, a file that does not parse and one that does not exist.
TEST(DocCollection, ListFileSaysWhyAFileGivesNoDocument) {
  scratch_dir dir;
  std::string fifo = dir.file("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string good = dir.write("good.txt", "kept words");
  std::string none = dir.write("notes.md", "words");
  std::string empty = dir.write("empty.txt", "");
  std::string broken = dir.write("broken.x2", "<?xml version=\"1.0\"?><d><body>x</d>");
  std::string missing = dir.file("missing.txt");
  coll_context* c = context_with_types("std:body:body\n");
  set_d_string(c->list_path,
               dir.write("list", none + "\n" + fifo + "\n\n" + empty + "\n" + broken + "\n" + missing + "\n" + good + "\n")
                   .c_str());
  doc_collection* k = new_list_file_collection(c, nullptr, nullptr, nullptr, 0);
  capture_errors errors;
  std::vector<std::string> list = emitted(k);
  k->release(k, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], "0:kept words |" + good + "|.body=kept words\t\n");
  std::vector<std::pair<uint32_t, std::string>> got;
  for (size_t i = 0; i < errors.size(); i++) got.push_back(errors[i]);
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {1, none + ": no document type is set for its extension (-ext), skipped"},
      {1, fifo + ": not a regular file, skipped"},
      {1, empty + ": empty file, skipped"},
      {1, broken + ": the document could not be read, skipped"},
      {0, "Unable to open " + missing + "."},
  };
  EXPECT_EQ(got, expected);
  free_coll_context(c, 0);
}

}  // namespace
