/*
 * Checks XML reading against literal expectations and against libxml2. A text becomes a tree or a
 * run of callbacks, path expressions select elements of the tree, and flattening turns a document
 * or a selection into text with maps back to source bytes. Small holders own what a test makes and
 * free it in reverse order of declaration, so queries go before their documents and documents
 * before the caches. Helpers render trees, selections and events as strings, so one comparison
 * covers structure, order and content. The caches are process-wide: a test that starts them must
 * end them, since another expects to find none.
 */
#include "parsekit/xml/nxml.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/attr_tree/attr_tree.h"
#include "containers/hash/hash_string.h"
#include "parsekit/xml/nxml_events.h"
#include "parsekit/xml/nxml_test_docs.h"
#include "parsekit/xml/nxml_text.h"
#include "parsekit/xml/nxml_xpath.h"
#include "parsekit/repository/parse_repository.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/encoding/encoding.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/xml/xml_libxml2.h"
#include "test_support.h"
#include "threads.h"

namespace {

// ---- helpers

nxml_doc* held(nxml_doc* doc) {
  // The count is raised by hand, and the free_nxml_doc at the end of the owner's life gives this
  // reference back. A query over the document is freed before that call, so it does not outlive
  // what it reads.
  doc->refcount++;
  return doc;
}

// A document (on which the test takes its reference, as callers do) and a
// parser context, freed at scope end.
struct parsed {
  nxml_doc* doc = held(new_nxml_doc());
  nxml_parser* parser = new_nxml_parser();
  uint32_t ok = 0;
  parsed() = default;
  // The member initializers have already made doc and parser when this body runs. The result is
  // kept in ok rather than asserted, so the same holder serves texts that must fail. The text is
  // passed without a length, so it ends at its first zero byte.
  explicit parsed(const std::string& text) { ok = parse_str_nxml_doc(doc, text.c_str(), parser); }
  ~parsed() {
    free_nxml_doc(doc, 0);
    free_nxml_parser(parser, 0);
  }
  // Gives the empty string when the parser holds no error, so a test can print it after a good
  // parse as well.
  std::string error() {
    d_string_holder out;
    return get_parse_error_nxml_parser(out.s, parser) ? out.text() : "";
  }
  attr_node* top() { return get_top_element_nxml_doc(doc); }
};

std::string text_of_node(attr_node* n) {
  d_string_holder out;
  get_string_pair_attr_tree(out.s, NXML_TEXT_KEY, n);
  return out.text();
}

std::string name_of(attr_node* n) { return n ? std::string(n->name->buf) : "-"; }

// The subtree as name[k=v,...]{children}, texts as kind:'text'.
std::string shape(nxml_doc* doc, attr_node* n) {
  // Recurses once per tree level, so it is meant for small documents. The opening mark is written
  // with the first entry and the closing mark with the last, so an element without attributes or
  // children shows neither. For example <a k="1"><b/>x</a> gives a[k=1]{b 4:'x'}, where 4 is the
  // stored kind of the text node.
  if (!n) return "-";
  uint32_t kind = get_kind_node_attr_tree(n);
  if (kind != NXML_ELEMENT) return std::to_string(kind) + ":'" + text_of_node(n) + "'";
  std::string s = n->name->buf;
  uint32_t na = get_nb_attributes_nxml_node(n);
  d_string_holder name, value;
  for (uint32_t i = 0; i < na; i++) {
    get_attribute_name_nxml_node(name.s, n, i);
    get_attribute_value_nxml_node(value.s, n, i);
    s += (i ? "," : "[") + name.text() + "=" + value.text() + (i + 1 == na ? "]" : "");
  }
  uint32_t nc = get_nb_children_nxml_doc(doc, n);
  for (uint32_t i = 0; i < nc; i++) s += (i ? " " : "{") + shape(doc, get_child_nxml_doc(doc, n, i)) + (i + 1 == nc ? "}" : "");
  return s;
}

// Starts the parse repository and the caches for a test and ends them.
struct layers {
  layers() {
    // The repository starts first and ends last, so both caches live entirely within it. A test
    // declares this holder before its documents and queries, which are therefore destroyed while
    // the caches still exist.
    init_parse_repository();
    init_nxml();
    init_nxml_xpath();
  }
  ~layers() {
    release_nxml_xpath();
    release_nxml();
    release_parse_repository();
  }
};

// A query over a document, freed at scope end.
struct query {
  nxml_xpath* q = new_nxml_xpath();
  nxml_xpath_context* ctx = new_context_nxml_xpath();
  // The query is tied to the document object, not to one parse of it: a test may parse new texts
  // into the same document and run the same query again.
  explicit query(nxml_doc* doc) { set_nxml_doc_nxml_xpath(q, doc); }
  ~query() {
    free_nxml_xpath(q, 0);
    free_context_nxml_xpath(ctx, 0);
  }
  // Returns 0 for a refused expression, but the selection is not emptied by that: it can still
  // hold what the earlier steps found.
  uint32_t run(const char* e) { return parse_str_nxml_xpath(q, e, ctx); }
  uint32_t size() { return q->current ? q->current->count : 0; }
  // The selection as names, with the first text of each element after ':'.
  std::string result(nxml_doc* doc) {
    // A null entry prints as _. An element with a text child prints that text and nothing about
    // its attributes; @ appears just for an element with attributes and no text. So <a k='1'>
    // holding elements alone prints a@, and <b>5</b> prints b:5.
    std::string s;
    for (uint32_t i = 0; i < size(); i++) {
      attr_node* e = get_result_nxml_xpath(q, i);
      s += i ? " " : "";
      if (!e) {
        s += "_";
        continue;
      }
      s += e->name->buf;
      d_string_holder t;
      if (get_text_child_nxml_doc(t.s, doc, e, 0)) s += ":" + t.text();
      else if (get_nb_attributes_nxml_node(e)) s += "@";
    }
    return s;
  }
};

// ---- the tree

TEST(NxmlDoc, HostReadsATreeAndAMismatchThroughTheEntryTable) {
  capture_errors errors;
  // The calls in this test go through numbered slots of the entry table instead of by name. Each
  // number is paired with a signature written out by hand, so a change to a slot or to its
  // parameters has to be made here too.
  ASSERT_EQ(slot_fn<uint32_t (*)()>(907)(), 1u);
  ASSERT_EQ(slot_fn<uint32_t (*)()>(906)(), 1u);
  auto new_doc = slot_fn<nxml_doc* (*)()>(912);
  auto new_parser = slot_fn<nxml_parser* (*)()>(913);
  auto parse = slot_fn<uint32_t (*)(nxml_doc*, const char*, nxml_parser*)>(929);
  auto top = slot_fn<attr_node* (*)(nxml_doc*)>(919);
  auto nb_children = slot_fn<uint32_t (*)(nxml_doc*, attr_node*)>(921);
  auto child_text = slot_fn<uint32_t (*)(d_string*, nxml_doc*, attr_node*, uint32_t)>(934);
  auto parse_error = slot_fn<uint32_t (*)(d_string*, nxml_parser*)>(941);
  auto free_doc = slot_fn<void (*)(nxml_doc*, int32_t)>(930);
  auto free_parser = slot_fn<void (*)(nxml_parser*, int32_t)>(945);
  nxml_doc* doc = new_doc();
  nxml_parser* parser = new_parser();
  d_string_holder out;

  // The whitespace before <b/> becomes a text child, but the line break between <b/> and </a> does
  // not, which is why the count below is 2 and not 3.
  ASSERT_EQ(parse(doc, "<a>\n  <b/>\n</a>", parser), 1u);
  attr_node* a = top(doc);
  ASSERT_EQ(name_of(a), "a");
  ASSERT_EQ(nb_children(doc, a), 2u);
  EXPECT_EQ(child_text(out.s, doc, a, 0), 1u);
  EXPECT_EQ(out.text(), "\n  ");
  // Index 1 counts children of both sorts. It names the element b here, so asking for its text
  // gives 0 while asking for the element succeeds.
  EXPECT_EQ(child_text(out.s, doc, a, 1), 0u);
  EXPECT_EQ(name_of(get_child_element_nxml_doc(doc, a, 1)), "b");
  EXPECT_EQ(parse_error(out.s, parser), 0u);

  // The same document and parser take a second text after a good parse. The mismatch fails this
  // parse and leaves its message in the parser, which had none to give a moment before.
  EXPECT_EQ(parse(doc, "<a>x</b>", parser), 0u);
  ASSERT_EQ(parse_error(out.s, parser), 1u);
  EXPECT_EQ(out.text(), "Grammar parse error:\n\nStart tag a doesn't match end tag b.\n");

  free_doc(doc, 0);
  free_parser(parser, 0);
  slot_fn<uint32_t (*)()>(908)();
  slot_fn<uint32_t (*)()>(909)();
  EXPECT_TRUE(errors.empty());
}

TEST(NxmlDoc, ContentAttributesCdataAndDeclarations) {
  capture_errors errors;
  layers started;
  // In the shapes, 4 marks character data and 6 a CDATA section. References stay as written: &amp;
  // is not decoded. A repeated attribute keeps its first place and takes its last value, so k=''
  // k2='v' k='w' reads k=w,k2=v. A comment or processing instruction leaves no node but splits the
  // text around it: t, u and v remain three nodes. The byte order mark, the DOCTYPE and a comment
  // after the top element add nothing to the tree.
  struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"<a>x &amp; y &#65;</a>", "a{4:'x &amp; y &#65;'}"},
      {"<a><![CDATA[p]q]]></a>", "a{6:'p]q'}"},
      {"<a><![CDATA[p]]q]]]]></a>", "a{6:'p]]q]]'}"},
      {"<a k='' k2='v' k='w'/>", "a[k=w,k2=v]"},
      {"<a k=\"1\"><b/>x</a>", "a[k=1]{b 4:'x'}"},
      {"<a><b></b></a>", "a{b}"},
      {"<a><![CDATA[p]q]]>x<![CDATA[r]s]]></a>", "a{6:'p]q' 4:'x' 6:'r]s'}"},
      {"<a>t<!-- c -->u<?pi z?> v</a>", "a{4:'t' 4:'u' 4:' v'}"},
      {"\xef\xbb\xbf<!DOCTYPE a [<!ENTITY e \"v\">]><a/>", "a"},
      {"<a>x</a>  <!-- after -->\n", "a{4:'x'}"},
  };
  for (auto& c : cases) {
    parsed p(c.text);
    EXPECT_EQ(p.ok, 1u) << c.text << " " << p.error();
    EXPECT_EQ(shape(p.doc, p.top()), c.shape) << c.text;
  }

  // The pieces of a CDATA section are joined into the first; a limit cuts
  // each piece.
  parsed cut;
  // The limit belongs to the parser context and has to be set before the parse. Here pqrs is a
  // single piece, so a limit of 2 leaves pq.
  set_cdata_limit_nxml_parser(cut.parser, 2);
  ASSERT_EQ(parse_str_nxml_doc(cut.doc, "<a><![CDATA[pqrs]]></a>", cut.parser), 1u);
  EXPECT_EQ(shape(cut.doc, cut.top()), "a{6:'pq'}");

  parsed declared("<?xml version='1.0' encoding=\"utf-8\" standalone='no'?><a/>");
  d_string_holder out;
  EXPECT_EQ(get_version_nxml_doc(out.s, declared.doc), 1u);
  EXPECT_EQ(out.text(), "1.0");
  EXPECT_EQ(get_encoding_nxml_doc(out.s, declared.doc), 1u);
  EXPECT_EQ(out.text(), "utf-8");
  EXPECT_EQ(get_standalone_nxml_doc(out.s, declared.doc), 1u);
  EXPECT_EQ(out.text(), "no");
  parsed bare("<?xml version='1.0'?><a/>");
  EXPECT_EQ(get_encoding_nxml_doc(out.s, bare.doc), 0u);
  // The version has to come before the encoding. The opposite order is stopped by the lexer, not
  // by the grammar, and just the start of the message is compared.
  parsed reversed("<?xml encoding='utf-8' version='1.0'?><a/>");
  EXPECT_EQ(reversed.ok, 0u);
  EXPECT_EQ(reversed.error().rfind("Lexer parse error.", 0), 0u) << reversed.error();
  EXPECT_TRUE(errors.empty());
}

TEST(NxmlDoc, AccessorsCountChildrenInDocumentOrder) {
  capture_errors errors;
  layers started;
  parsed p("<d>t1<x n='1'/>t2<x n='2' m='3'>in</x></d>");
  ASSERT_EQ(p.ok, 1u);
  nxml_doc* doc = p.doc;
  attr_node* d = p.top();
  d_string_holder out;
  EXPECT_EQ(get_nb_children_nxml_doc(doc, d), 4u);
  EXPECT_EQ(get_nb_text_children_nxml_doc(doc, d), 2u);
  EXPECT_EQ(get_nb_element_children_nxml_doc(doc, d), 2u);
  // These accessors use their own kinds: 1 for text, 2 for an element, 0 for no such child. They
  // are not the stored kinds that shape() prints, where character data is 4.
  EXPECT_EQ(get_child_kind_nxml_doc(doc, d, 0), 1u);
  EXPECT_EQ(get_child_kind_nxml_doc(doc, d, 1), 2u);
  EXPECT_EQ(get_child_kind_nxml_doc(doc, d, 4), 0u);
  // Two ways of counting meet here. get_child_text counts children of both sorts, get_text_child
  // counts texts alone, so t2 is child 2 but text child 1.
  EXPECT_EQ(get_child_text_nxml_doc(out.s, doc, d, 0), 1u);
  EXPECT_EQ(out.text(), "t1");
  EXPECT_EQ(get_text_child_nxml_doc(out.s, doc, d, 1), 1u);
  EXPECT_EQ(out.text(), "t2");
  // The position is a byte offset in the parsed text: <d> takes 3 bytes, t1 takes 2 and <x n='1'/>
  // takes 10, so t2 starts at 15. An element child has no position and gives 100000000, the value
  // of ABSENT.
  EXPECT_EQ(get_child_position_nxml_doc(doc, d, 2), 15u);
  EXPECT_EQ(get_child_position_nxml_doc(doc, d, 1), 100000000u);
  EXPECT_EQ(get_element_child_name_nxml_doc(out.s, doc, d, 1), 1u);
  EXPECT_EQ(out.text(), "x");
  EXPECT_EQ(get_element_child_name_nxml_doc(out.s, doc, d, 2), 0u);
  attr_node* second = get_element_child_nxml_doc(doc, d, 1);
  // Both x children match the name, and the lookup returns the later one. Code that needs the
  // first x has to walk the element children by index instead.
  EXPECT_EQ(find_child_nxml_doc(doc, d, "x"), second);
  EXPECT_EQ(get_child_element_nxml_doc(doc, d, 0), nullptr);
  EXPECT_EQ(get_kind_nxml_node(second), 2u);
  EXPECT_EQ(get_kind_nxml_node(get_child_nxml_doc(doc, d, 0)), 1u);
  EXPECT_EQ(get_kind_nxml_node(nullptr), 0u);
  EXPECT_EQ(get_nb_attributes_nxml_node(second), 2u);
  EXPECT_EQ(get_attribute_value_nxml_node(out.s, second, 1), 1u);
  EXPECT_EQ(out.text(), "3");
  EXPECT_EQ(get_attribute_name_nxml_node(out.s, second, 2), 0u);
  EXPECT_EQ(get_attribute_nxml_node(out.s, second, "n"), 1u);
  EXPECT_EQ(out.text(), "2");
  EXPECT_EQ(get_nb_children_nxml_doc(doc, nullptr), 0u);

  // Search: an element that fails the attribute test hides its subtree.
  parsed nested("<d><b k='w'><b k='v'/></b><c k='z'/></d>");
  EXPECT_EQ(find_element_nxml_doc(nested.doc, "b", "k", "v"), 0u);
  EXPECT_EQ(find_element_nxml_doc(nested.doc, "b", "k", "w"), 1u);
  // A null value accepts whatever the attribute holds as long as it is present, so c with k
  // matches and c with j does not. A null attribute name, as in the search for d, leaves the
  // element name as the sole test.
  EXPECT_EQ(find_element_nxml_doc(nested.doc, "c", "k", nullptr), 1u);
  EXPECT_EQ(find_element_nxml_doc(nested.doc, "c", "j", nullptr), 0u);
  EXPECT_EQ(find_element_nxml_doc(nested.doc, "d", nullptr, nullptr), 1u);

  // Reset empties the tree and the strings; a new parse replaces.
  reset_nxml_doc(nested.doc);
  EXPECT_EQ(get_top_element_nxml_doc(nested.doc), nullptr);
  EXPECT_EQ(find_element_nxml_doc(nested.doc, "d", nullptr, nullptr), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(NxmlDoc, MalformedTextsFailWithAnErrorText) {
  capture_errors errors;
  const char* texts[] = {"", "<a", "<a b>", "</a>", "<a></a><b/>", "\xef\xbb\xbf", "<!-- x", "<a>x</a>y",
                         "<?xml version='1.0'?>", "<a k=v/>", "<a><!x></a>", "<a>\x01<b></a>"};
  // Without the caches (each parse builds its own: a few texts), then with them.
  for (int round = 0; round < 2; round++) {
    if (round == 1) init_nxml();
    for (const char* t : texts) {
      // The comparison is by pointer, which works because t is copied from the array itself. The
      // uncached round therefore runs the empty text and, at index 4, the document with two top
      // elements.
      if (round == 0 && t != texts[0] && t != texts[4]) continue;
      parsed p(t);
      EXPECT_EQ(p.ok, 0u) << t;
      EXPECT_NE(p.error(), "") << t;
      // The handler has no callbacks and the user pointer is null, so this parse shows that events
      // without a receiver are allowed. It reuses the parser that has just failed on the tree, and
      // must fail on its own account with a message.
      nxml_handler* h = new_empty_nxml_handler();
      EXPECT_EQ(parse_str_events_nxml(t, h, p.parser, nullptr), 0u) << t;
      d_string_holder out;
      EXPECT_EQ(get_parse_error_nxml_parser(out.s, p.parser), 1u) << t;
      free_nxml_handler(h, nullptr);
    }
  }
  release_nxml();
  // The cache was started once in this test, so the release above used up the count. A further
  // release finds nothing to drop and says so with 0.
  EXPECT_EQ(release_nxml(), 0u);
  EXPECT_TRUE(errors.empty());
}

TEST(NxmlDoc, TheFileReadersTakeTheBytesAsTheyAre) {
  capture_errors errors;
  std::string path = testing::TempDir() + "nxml_doc.xml";
  // Binary mode keeps the platform from altering line ends, so the file holds exactly the bytes
  // given.
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("<r><a n='x'>t</a></r>", f);
  fclose(f);
  parsed p;
  EXPECT_EQ(slot_fn<uint32_t (*)(nxml_doc*, const char*, nxml_parser*)>(924)(p.doc, path.c_str(), p.parser), 1u);
  EXPECT_EQ(shape(p.doc, p.top()), "r{a[n=x]{4:'t'}}");
  nxml_handler* h = new_empty_nxml_handler();
  EXPECT_EQ(parse_file_events_nxml(path.c_str(), h, p.parser, nullptr), 1u);
  EXPECT_TRUE(errors.empty());
  // A file with no document to read is refused by both readers, naming it.
  const std::string missing = path + ".missing", empty = path + ".empty";
  // Opening for writing and closing at once leaves a file of zero bytes, which is reported
  // differently from one that cannot be opened.
  fclose(fopen(empty.c_str(), "wb"));
  const std::pair<std::string, std::string> refused[] = {
      {missing, missing + ": cannot open file"},
      {empty, empty + ": empty file, no XML document"},
      {testing::TempDir(), testing::TempDir() + ": cannot open file"},  // a directory
  };
  for (const auto& [file, report] : refused) {
    EXPECT_EQ(parse_file_nxml_doc(p.doc, file.c_str(), p.parser), 0u) << file;
    EXPECT_EQ(parse_file_events_nxml(file.c_str(), h, p.parser, nullptr), 0u) << file;
    // Each reader reports once, so one pass over a path gives two entries, the tree reader's
    // first. The list is cleared at the end of the pass; otherwise the next path would find four.
    ASSERT_EQ(errors.size(), 2u) << file;
    EXPECT_EQ(errors[0], std::make_pair(0u, report));
    EXPECT_EQ(errors[1], std::make_pair(0u, report));
    errors.clear();
  }
  free_nxml_handler(h, nullptr);
  remove(path.c_str());
  remove(empty.c_str());
}

TEST(NxmlDoc, TheCacheIsCountedAndItsRecordsReleased) {
  capture_errors errors;
  // Holds only if the tests run before this one released the cache as often as they started it,
  // because the cache belongs to the whole process.
  EXPECT_EQ(get_nxml_parsers(), nullptr);
  EXPECT_EQ(init_nxml(), 1u);
  nxml_parsers* c = get_nxml_parsers();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->lexer, nullptr);
  EXPECT_NE(c->tree, nullptr);
  EXPECT_NE(c->events, nullptr);
  // The count goes from 1 to 2 without building anything anew: after the first release the same
  // record is still there. The second release takes it from 1 to 0 and frees the record, yet still
  // returns 1. The third has nothing to release and returns 0.
  EXPECT_EQ(init_nxml(), 1u);
  EXPECT_EQ(release_nxml(), 1u);
  EXPECT_EQ(get_nxml_parsers(), c);
  EXPECT_EQ(release_nxml(), 1u);
  EXPECT_EQ(get_nxml_parsers(), nullptr);
  EXPECT_EQ(release_nxml(), 0u);
  nxml_parsers* empty = slot_fn<nxml_parsers* (*)()>(914)();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->lexer, nullptr);
  slot_fn<void (*)(nxml_parsers*, int32_t)>(962)(empty, 0);

  // The constructors over a context of the caller's.
  qy_context* ctx = new_qy_context();
  qlex* lexer = build_lexer_nxml(ctx);
  ASSERT_NE(lexer, nullptr);
  free_qlex(lexer, 0);
  qy* events = build_event_parser_nxml(ctx);
  ASSERT_NE(events, nullptr);
  free_qy(events, 0);
  qlex* path_lexer = build_lexer_nxml_xpath(ctx);
  ASSERT_NE(path_lexer, nullptr);
  free_qlex(path_lexer, 0);
  free_qy_context(ctx, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- path queries

const char* const D = "<r><a k='1'><b>5</b><b>7</b></a><a><b>2</b></a><c/></r>";

TEST(NxmlXpath, StepsAndPredicatesSelectOverTheWholeSelection) {
  capture_errors errors;
  layers started;
  parsed p(D);
  ASSERT_EQ(p.ok, 1u);
  query q(p.doc);
  // A predicate filters the whole selection, not the children of one parent: //b[2] is the second
  // of three. A comparison on a child goes by the last child of that name, so the first a (5, then
  // 7) fails b=5 and b<6 but passes b=7. One step beyond an end wraps around: first()-1 is the
  // last b, last()+1 the first; last()-5 is nothing. An unknown function alone selects nothing,
  // yet with >2 it lets all three through.
  struct {
    const char* expression;
    const char* selected;
  } cases[] = {
      {"/r/a", "a@ a"},
      {"/r/a/b", "b:5 b:7 b:2"},
      {"/x/a", ""},
      {"/r/x/b", ""},
      {"//b", "b:5 b:7 b:2"},
      {"/r/a[1]//b", "b:5 b:7"},
      {"/r/a[3]", ""},
      {"//b[2]", "b:7"},
      {"/r/a[@k]", "a@"},
      {"/r/a[@k='1']", "a@"},
      {"/r/a[@k=\"1\"]", "a@"},
      {"/r/a[@*]", "a@"},
      {"/r/a[@k='2']", ""},
      {"/r/a[b>6]", "a@"},
      {"/r/a[b<6]", "a"},
      {"/r/a[b=7]", "a@"},
      {"/r/a[b=5]", ""},
      {"//b[last()]", "b:2"},
      {"//b[first()]", "b:5"},
      {"//b[first()+1]", "b:7"},
      {"//b[first()-1]", "b:2"},
      {"//b[last()+1]", "b:5"},
      {"//b[last()-5]", ""},
      {"//b[position()>1]", "b:7 b:2"},
      {"//b[position()<=2]", "b:5 b:7"},
      {"//b[position()=0]", ""},
      {"//b[position()<-1]", ""},
      {"//b[foo()]", ""},
      {"//b[foo()>2]", "b:5 b:7 b:2"},
      {"//b[foo()+1]", "b:5"},
      {"/r/*", "a@ a c"},
      {"//*", "r a@ b:5 _ b:7 _ a b:2 _ c"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(q.run(c.expression), 1u) << c.expression;
    EXPECT_EQ(q.result(p.doc), c.selected) << c.expression;
  }
  ASSERT_EQ(q.run("//*"), 1u);
  // The ten entries are r, two a, three b, c and a null after each b, in the place of its text. A
  // caller that walks the selection must therefore expect null results, as at index 3.
  EXPECT_EQ(q.size(), 10u);
  EXPECT_EQ(get_count_nxml_xpath(q.q), 1u);
  EXPECT_EQ(get_result_nxml_xpath(q.q, 3), nullptr);
  ASSERT_EQ(q.run("/r"), 1u);
  EXPECT_EQ(get_count_nxml_xpath(q.q), 1u);
  ASSERT_EQ(q.run("//b"), 1u);
  EXPECT_EQ(get_count_nxml_xpath(q.q), 3u);
  clear_nxml_xpath(q.q);
  EXPECT_EQ(get_count_nxml_xpath(q.q), 0u);
  EXPECT_EQ(get_result_nxml_xpath(q.q, 0), nullptr);

  // Refused expressions: the selection is what the steps before selected.
  for (const char* bad : {"/r/*/b", "/r//b", "[1]", "/r/a[1", "/r /a", "", "/r/a[b=5]x"}) {
    EXPECT_EQ(q.run(bad), 0u) << bad;
  }
  // The step /r/a has already selected two elements when the predicate turns out to be unclosed.
  // The index 1 is not applied, so both remain.
  EXPECT_EQ(q.run("/r/a[1"), 0u);
  EXPECT_EQ(q.result(p.doc), "a@ a");
  EXPECT_TRUE(errors.empty());

  // Comes after the check for no errors because it makes one: a null document is reported through
  // the error layer instead of through a return value.
  set_nxml_doc_nxml_xpath(q.q, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "NXML_DOC is invalid");
}

TEST(NxmlXpath, TheSyntaxCheckerCollectsMessages) {
  capture_errors errors;
  for (int round = 0; round < 2; round++) {
    // The first round runs with neither repository nor cache, the second with both. The checker
    // has to give the same verdicts and messages either way.
    if (round == 1) {
      init_parse_repository();
      init_nxml_xpath();
    }
    xpath_syntax* c = new_xpath_syntax();
    ASSERT_NE(c, nullptr);
    // The messages are compared to the letter, with their spelling, double spaces and missing
    // separators. The checker is stricter than the query: foo() is refused here, though the query
    // runs it. The value 1.0e999 is refused because it exceeds the range of a double. A null
    // message means none is expected when ok is 1; when ok is 0, just the opening words of the
    // message are checked.
    struct {
      const char* expression;
      uint32_t ok;
      const char* messages;
    } cases[] = {
        {"/r/a[1]", 1, nullptr},
        {"//b[position()>1]", 1, nullptr},
        {"/r/a[b=5]", 1, nullptr},
        {"/r/a[b>=5.5]", 1, nullptr},
        {"/r/a[0]", 0, "invalid interger: 0"},
        {"/r/a[x]", 0, "invalid interger: x"},
        {"/r/a[foo()]", 0, "invalid  relative position name : foo"},
        {"/r/a[foo()>1]", 0, "invalid relative position name : foo"},
        {"/r/a[first()+0]", 0, "invalid integer : 0"},
        {"/r/a[b>1.0e999]", 0, "invalid numeric value : 1.0e999"},
        {"/r/a[0][foo()]", 0, "invalid interger: 0invalid  relative position name : foo"},
        {"/r /a", 0, "invalid expression:  /a"},
        {"[1]", 0, nullptr},
    };
    for (auto& k : cases) {
      clear_errors_xpath_syntax(c);
      EXPECT_EQ(check_syntax_xpath(k.expression, c), k.ok) << k.expression;
      const char* m = get_errors_xpath_syntax(c);
      if (k.messages) {
        EXPECT_STREQ(m, k.messages) << k.expression;
      } else if (k.ok) {
        EXPECT_EQ(m, nullptr) << k.expression;
      } else {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::string(m).rfind("invalid expression: ", 0), 0u) << m;
      }
    }
    // Messages accumulate until cleared.
    clear_errors_xpath_syntax(c);
    check_syntax_xpath("/r/a[0]", c);
    check_syntax_xpath("/r/a[0]", c);
    EXPECT_STREQ(get_errors_xpath_syntax(c), "invalid interger: 0invalid interger: 0");
    free_xpath_syntax(c, 0);
  }
  release_nxml_xpath();
  release_parse_repository();
  EXPECT_TRUE(errors.empty());
}

// ---- flattening

struct flat {
  d_string_holder out;
  // The arrays start small on purpose of the checks: the first flattening already needs ten map
  // entries and ten pair values, so both have to grow.
  int_array* map = new_int_array(4);
  int_array* pairs = new_int_array(4);
  uint32_t tokens = 0;
  uint32_t bytes = 0;
  ~flat() {
    free_array(map);
    free_array(pairs);
  }
  std::string map_text() {
    std::string s;
    // The map has one entry per output byte, holding the source offset the byte belongs to. The
    // counter bytes tells how many entries count; the array itself may be larger.
    for (uint32_t i = 0; i < bytes; i++) s += (i ? "," : "") + std::to_string(get_int_array(map, i));
    return s;
  }
  std::string pair_text(uint32_t from = 0) {
    std::string s;
    // A token takes two values, the offsets of its first and last source byte, both inclusive: the
    // word skip at offset 16 reads (16,19). Starting from a later token shows what a second call
    // added.
    for (uint32_t t = from; t < tokens; t++)
      s += "(" + std::to_string(get_int_array(pairs, 2 * t)) + "," + std::to_string(get_int_array(pairs, 2 * t + 1)) + ")";
    return s;
  }
};

hash_string* names(std::initializer_list<const char*> list) {
  hash_string* h = new_hash_string(10, 0);
  // The stored value 1 is a mere mark; it is the name that is looked up. The caller frees the
  // table.
  for (const char* n : list) set_hash_string(h, n, 1);
  return h;
}

TEST(NxmlText, DocumentsFlattenWithMapsTokensAndMarkers) {
  capture_errors errors;
  layers started;
  parsed p("<d><t>T</t><b>B G </b></d>");
  ASSERT_EQ(p.ok, 1u);
  // The dot is in the set so that an inserted separator becomes a token as well. It has no source
  // bytes of its own and borrows those of the text before it: after T at 6 comes a dot with the
  // pair (6,6).
  tokenizer_o* tk = new_charset_from_str_tokenizer_o("[A-Za-z.]");
  ASSERT_NE(tk, nullptr);
  auto slot948 = slot_fn<uint32_t (*)(d_string*, nxml_doc*, const char*, const char*, const char*, uint32_t*, int_array*,
                                      uint32_t*, int_array*, tokenizer_o*, hash_string*, uint32_t, const char*)>(948);
  {
    flat f;
    EXPECT_EQ(slot948(f.out.s, p.doc, "all", nullptr, nullptr, &f.tokens, f.pairs, &f.bytes, f.map, tk, nullptr, 1, "."), 1u);
    EXPECT_EQ(f.out.text(), "T . B G  .");
    EXPECT_EQ(f.map_text(), "6,6,6,14,14,15,16,16,16,16");
    EXPECT_EQ(f.pair_text(), "(6,6)(6,6)(14,14)(16,16)(16,16)");
    // The token count goes on from call to call.
    uint32_t first = f.tokens;
    EXPECT_EQ(get_text_nxml_doc(f.out.s, p.doc, "all", nullptr, nullptr, &f.tokens, f.pairs, &f.bytes, f.map, tk,
                                nullptr, 1, "."),
              1u);
    EXPECT_EQ(f.tokens, 2 * first);
    EXPECT_EQ(f.pair_text(first), "(6,6)(6,6)(14,14)(16,16)(16,16)");
  }
  // Markers count as tokens with the pair (0,0), as they stand for no text. With whole at 0 an
  // element gives its own text alone, so d has nothing and returns 0, unless its children are
  // marked: then they come in with their markers. Plain b gives "B G " with its trailing space and
  // no separator. Under the name all, marking b adds markers but marking t does not change the
  // result.
  struct {
    const char* name;
    std::initializer_list<const char*> marked;
    uint32_t whole;
    uint32_t result;
    const char* text;
    const char* pairs;
  } cases[] = {
      {"all", {"b"}, 1, 1, "T . <b> B G  . </b>", "(6,6)(6,6)(0,0)(14,14)(16,16)(16,16)(0,0)"},
      {"all", {"t"}, 1, 1, "T . B G  .", "(6,6)(6,6)(14,14)(16,16)(16,16)"},
      {"b", {}, 0, 1, "B G ", "(14,14)(16,16)"},
      {"d", {}, 0, 0, "", ""},
      {"d", {"t", "b"}, 0, 1, "<t> T </t> <b> B G  </b>", "(0,0)(6,6)(0,0)(0,0)(14,14)(16,16)(0,0)"},
      {"all", {}, 0, 0, "", ""},
  };
  for (auto& c : cases) {
    flat f;
    hash_string* marked = c.marked.size() ? names(c.marked) : nullptr;
    EXPECT_EQ(get_text_nxml_doc(f.out.s, p.doc, c.name, nullptr, nullptr, &f.tokens, f.pairs, &f.bytes, f.map, tk,
                                marked, c.whole, "."),
              c.result)
        << c.name;
    EXPECT_EQ(f.out.text(), c.text) << c.name;
    // Holds for the empty results too: when nothing is flattened, the byte count is 0.
    EXPECT_EQ(f.bytes, f.out.text().size());
    EXPECT_EQ(f.pair_text(), c.pairs) << c.text;
    free_hash_string(marked);
  }
  {
    // A marked name asked for: 0 and the outputs untouched.
    flat f;
    set_d_string(f.out.s, "kept");
    hash_string* marked = names({"b"});
    EXPECT_EQ(get_text_nxml_doc(f.out.s, p.doc, "b", nullptr, nullptr, &f.tokens, f.pairs, &f.bytes, f.map, tk, marked,
                                1, "."),
              0u);
    EXPECT_EQ(f.out.text(), "kept");
    free_hash_string(marked);
  }
  {
    // A top element named all: only its own pieces, no second pass.
    parsed all("<all>x<b>y</b>z</all>");
    flat f;
    EXPECT_EQ(get_text_plain_nxml_doc(f.out.s, all.doc, "all", nullptr, nullptr, &f.tokens, f.pairs, &f.bytes, f.map,
                                      nullptr, nullptr, 1),
              1u);
    EXPECT_EQ(f.out.text(), "x z");
  }
  {
    // Attribute filter, prefix and suffix between pieces of the search.
    parsed two("<d><f k='1'>a<g>skip</g>b</f><f k='2'>c</f></d>");
    flat f;
    // With whole at 0 the nested g is left out, which splits f into a and b. The suffix follows a
    // and the prefix goes before b; the outer ends get neither. S takes the offset of a, 12, and P
    // that of b, 24.
    EXPECT_EQ(get_text_affixed_nxml_doc(f.out.s, two.doc, "f", "k", "1", &f.tokens, f.pairs, &f.bytes, f.map, tk,
                                        nullptr, 0, "P", "S"),
              1u);
    EXPECT_EQ(f.out.text(), "a S P b");
    EXPECT_EQ(f.pair_text(), "(12,12)(12,12)(24,24)(24,24)");
    flat plain;
    // Without an output string the tokens are still counted and their pairs filled in, while the
    // byte count stays 0. With whole at 1 the word inside g is included, at 16 to 19.
    EXPECT_EQ(get_text_plain_nxml_doc(nullptr, two.doc, "all", nullptr, nullptr, &plain.tokens, plain.pairs,
                                      &plain.bytes, plain.map, tk, nullptr, 1),
              1u);
    EXPECT_EQ(plain.pair_text(), "(12,12)(16,19)(24,24)(38,38)");
    EXPECT_EQ(plain.bytes, 0u);
  }
  free_tokenizer_o(tk, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(NxmlText, SelectedElementsAreJoinedWithTheSeparator) {
  capture_errors errors;
  layers started;
  tokenizer_o* tk = new_charset_from_str_tokenizer_o("[A-Za-z.]");
  parsed p("<r><a>x</a><a>y<m>z</m></a><e/></r>");
  ASSERT_EQ(p.ok, 1u);
  query q(p.doc);
  ASSERT_EQ(q.run("//a"), 1u);
  flat f;
  // The separator's bytes map to the text before it: the three after x carry 6, the five after y
  // carry 14, and z has its own 18. That makes eleven map entries for eleven output bytes.
  EXPECT_EQ(get_text_nxml_xpath(f.out.s, q.q, &f.tokens, f.pairs, &f.bytes, f.map, tk, nullptr, " . "), 1u);
  // Inside one element the separator stands where a suffix would, after a space.
  EXPECT_EQ(f.out.text(), "x . y  .  z");
  EXPECT_EQ(f.map_text(), "6,6,6,6,14,14,14,14,14,14,18");
  EXPECT_EQ(f.pair_text(), "(6,6)(6,6)(14,14)(14,14)(18,18)");

  // A marked element inside gets markers; a marked selected element is skipped.
  hash_string* marked = names({"m"});
  flat g;
  EXPECT_EQ(get_text_nxml_xpath(g.out.s, q.q, &g.tokens, g.pairs, &g.bytes, g.map, tk, marked, " . "), 1u);
  EXPECT_EQ(g.out.text(), "x . y <m> z </m>");
  ASSERT_EQ(q.run("//m"), 1u);
  flat h;
  // The preset text tells two outcomes apart: a result of 0 must leave the output as it was, not
  // empty it.
  set_d_string(h.out.s, "kept");
  EXPECT_EQ(get_text_nxml_xpath(h.out.s, q.q, &h.tokens, h.pairs, &h.bytes, h.map, tk, marked, " . "), 0u);
  EXPECT_EQ(h.out.text(), "kept");
  EXPECT_EQ(get_result_text_nxml_xpath(h.out.s, p.doc, get_result_nxml_xpath(q.q, 0), &h.tokens, h.pairs, &h.bytes,
                                       h.map, tk, marked, nullptr, "."),
            0u);
  free_hash_string(marked);

  // The top element first: it alone is flattened.
  ASSERT_EQ(q.run("//*"), 1u);
  flat all;
  EXPECT_EQ(get_text_nxml_xpath(all.out.s, q.q, &all.tokens, all.pairs, &all.bytes, all.map, nullptr, nullptr, " . "), 1u);
  EXPECT_EQ(all.out.text(), "x  .  y  .  z");
  ASSERT_EQ(q.run("//e"), 1u);
  flat none;
  set_d_string(none.out.s, "kept");
  EXPECT_EQ(get_text_nxml_xpath(none.out.s, q.q, &none.tokens, none.pairs, &none.bytes, none.map, tk, nullptr, " . "), 0u);
  EXPECT_EQ(none.out.text(), "kept");
  free_tokenizer_o(tk, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- events

struct recorder {
  std::vector<std::string> events;
  bool released = false;
  // The user pointer of a parse travels through the reader unchanged and comes back in the
  // callbacks, so one handler can serve many recorders.
  static recorder* of(void* user) { return (recorder*)user; }
  static void start_document(double version, int32_t standalone, int32_t encoding, void* user) {
    char s[64];
    // Without a declaration the values are 1.0, 1 and 85. With one, standalone='no' arrives as 0
    // and the encoding as the number lookup_kind_encoding gives for its name.
    snprintf(s, sizeof s, "doc(%.1f,%d,%d)", version, standalone, encoding);
    of(user)->events.push_back(s);
  }
  static void end_document(void* user) { of(user)->events.push_back("/doc"); }
  static void start_element(const char* name, d_strings* attributes, uint32_t count, void* user) {
    std::string s = std::string("<") + name;
    // The count is of attributes, not of strings: name i stands at 2*i and its value at 2*i+1.
    for (uint32_t i = 0; i < count; i++)
      s += std::string(" ") + get_d_strings(nullptr, attributes, 2 * i) + "=" + get_d_strings(nullptr, attributes, 2 * i + 1);
    of(user)->events.push_back(s + ">");
  }
  static void end_element(const char* name, void* user) { of(user)->events.push_back(std::string("</") + name + ">"); }
  static void chardata(const char* text, uint32_t length, void* user) {
    of(user)->events.push_back("'" + std::string(text, length) + "'");
  }
  static void cdata(const char* text, uint32_t length, void* user) {
    of(user)->events.push_back("[" + std::string(text, length) + "]");
  }
  static void release(nxml_handler* h, void* x) { ((recorder*)x)->released = true; }
  static void general(void* user, void* x, void*, void*) { of(user)->events.push_back((const char*)x); }
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

nxml_handler* recording_handler() {
  auto make = slot_fn<nxml_handler* (*)(nxml_general_fn, nxml_release_fn, nxml_start_document_fn,
                                        nxml_end_document_fn, nxml_start_element_fn, nxml_end_element_fn,
                                        nxml_text_fn, nxml_text_fn)>(917);
  // Two callbacks are left null here. The event test puts them in through the setter slots, so
  // "/doc" and bracketed text show up in its results only if those setters work.
  return make(recorder::general, recorder::release, recorder::start_document, nullptr, recorder::start_element,
              recorder::end_element, recorder::chardata, nullptr);
}

TEST(NxmlEvents, EventsComeInDocumentOrder) {
  capture_errors errors;
  layers started;
  nxml_handler* h = recording_handler();
  slot_fn<void (*)(nxml_handler*, nxml_text_fn)>(954)(h, recorder::cdata);
  slot_fn<void (*)(nxml_handler*, nxml_end_document_fn)>(957)(h, recorder::end_document);
  auto parse = slot_fn<uint32_t (*)(const char*, nxml_handler*, nxml_parser*, void*)>(963);
  nxml_parser* parser = new_nxml_parser();
  // Events do not compare tag names: <r>x</s> succeeds here, though the tree parser refuses such a
  // mismatch. CDATA comes in pieces, so p]]q is three calls, with p, ]] and q. Callbacks run while
  // the text is being read: the last case returns 0 after 'y' was delivered, with no end of r and
  // no end of the document. A receiver must be ready to drop what it got.
  struct {
    const char* text;
    uint32_t ok;
    const char* events;
  } cases[] = {
      {"<r><a n='x'>t</a><b/></r>", 1, "doc(1.0,1,85) <r> <a n=x> 't' </a> <b> </b> </r> /doc"},
      {"<r>x</s>", 1, "doc(1.0,1,85) <r> 'x' </s> /doc"},
      {"<r><![CDATA[p]]q]]></r>", 1, "doc(1.0,1,85) <r> [p] []]] [q] </r> /doc"},
      {"<e k='v'/>", 1, "doc(1.0,1,85) <e k=v> </e> /doc"},
      {"<r>x<a>y<b/>z</a>w<!--c-->v</r>", 1, "doc(1.0,1,85) <r> 'x' <a> 'y' <b> </b> 'z' </a> 'w' 'v' </r> /doc"},
      {"<r> <![CDATA[c]]>d</r>", 1, "doc(1.0,1,85) <r> ' ' [c] 'd' </r> /doc"},
      {"<r><!--c--> x<?p?>y<a/>z</r>", 1, "doc(1.0,1,85) <r> 'x' 'y' <a> </a> 'z' </r> /doc"},
      {"<r><a>x</a>y</r>z", 0, "doc(1.0,1,85) <r> <a> 'x' </a> 'y'"},
  };
  for (auto& c : cases) {
    recorder r;
    EXPECT_EQ(parse(c.text, h, parser, &r), c.ok) << c.text;
    EXPECT_EQ(joined(r.events), c.events) << c.text;
  }
  recorder declared;
  EXPECT_EQ(parse("<?xml version='1.1' encoding='iso-8859-1' standalone='no'?><r/>", h, parser, &declared), 1u);
  ASSERT_FALSE(declared.events.empty());
  EXPECT_EQ(declared.events[0],
            "doc(1.1,0," + std::to_string(lookup_kind_encoding("iso-8859-1")) + ")");
  recorder general;
  // A direct call has no user argument of a parse to pass on, so the callback gets the pointer
  // stored in the handler, which has to be set first.
  h->user = &general;
  slot_fn<void (*)(nxml_handler*, void*, void*, void*)>(951)(h, (void*)"called", nullptr, nullptr);
  EXPECT_EQ(joined(general.events), "called");

  recorder released;
  // Freeing the handler runs its release callback with this second argument. The handler must not
  // be used after it.
  slot_fn<void (*)(nxml_handler*, void*)>(960)(h, &released);
  EXPECT_TRUE(released.released);
  free_nxml_parser(parser, 0);

  d_strings* pairs = new_d_strings(8);
  for (const char* s : {"m", "1", "n", "2", "n", "3"}) append_d_strings(pairs, s);
  d_string_holder out;
  // The first match wins, so n gives 2 and not 3; the tree, by contrast, keeps the last value of a
  // repeated attribute. The count limits the search: with 1, just m is looked at and n is not
  // found.
  EXPECT_EQ(find_attribute_nxml_pairs(pairs, 3, "n", out.s), 1u);
  EXPECT_EQ(out.text(), "2");
  EXPECT_EQ(find_attribute_nxml_pairs(pairs, 1, "n", out.s), 0u);
  free_d_strings(pairs, 0);
  nxml_handler* empty = slot_fn<nxml_handler* (*)()>(915)();
  EXPECT_EQ(empty->start_element, nullptr);
  free_nxml_handler(empty, nullptr);
  EXPECT_TRUE(errors.empty());
}

// ---- against libxml2

// An element of either tree in a comparable form.
struct flat_node {
  std::string text;  // "<name k=v ...>", "</>", "'text'", "[cdata]"
};

void our_tree(nxml_doc* doc, attr_node* n, std::vector<std::string>& out, const std::string& input, bool& positions_ok) {
  if (get_kind_node_attr_tree(n) != NXML_ELEMENT) {
    std::string t = text_of_node(n);
    bool cdata = get_kind_node_attr_tree(n) == NXML_CDATA;
    out.push_back(cdata ? "[" + t + "]" : "'" + t + "'");
    // A text node's value is the offset of its bytes in the input, checked here by comparing the
    // input at that place. The result goes into a flag, so that the caller compares the trees
    // first and a difference in structure is reported before one in offsets.
    if (input.compare(n->value, t.size(), t) != 0) positions_ok = false;
    return;
  }
  std::string s = "<" + std::string(n->name->buf);
  d_string_holder name, value;
  for (uint32_t i = 0; i < get_nb_attributes_nxml_node(n); i++) {
    get_attribute_name_nxml_node(name.s, n, i);
    get_attribute_value_nxml_node(value.s, n, i);
    s += " " + name.text() + "=" + value.text();
  }
  out.push_back(s + ">");
  for (uint32_t i = 0; i < get_nb_children_nxml_doc(doc, n); i++)
    our_tree(doc, get_child_nxml_doc(doc, n, i), out, input, positions_ok);
  out.push_back("</>");
}

void their_tree(xmlNode* n, std::vector<std::string>& out) {
  // Walks the siblings in a loop and recurses into children alone. Comments and processing
  // instructions match none of the tests and leave no trace, as in the other tree.
  for (; n; n = n->next) {
    if (n->type == XML_TEXT_NODE) out.push_back("'" + std::string((const char*)n->content) + "'");
    else if (n->type == XML_CDATA_SECTION_NODE) out.push_back("[" + std::string((const char*)n->content) + "]");
    if (n->type != XML_ELEMENT_NODE) continue;
    std::string s = "<" + std::string((const char*)n->name);
    for (xmlAttr* a = n->properties; a; a = a->next) {
      // libxml2 allocates this string for the caller, who must give it back with xmlFree.
      xmlChar* v = xmlNodeGetContent((xmlNode*)a);
      s += " " + std::string((const char*)a->name) + "=" + (const char*)v;
      xmlFree(v);
    }
    out.push_back(s + ">");
    their_tree(n->children, out);
    out.push_back("</>");
  }
}

// Events with consecutive character runs (and CDATA runs) joined.
struct event_list {
  std::vector<std::string> events;
  // The two readers may cut a run of text at different places, so neighbouring pieces of one kind
  // are merged before comparing. The new text goes in before the closing mark: 'ab' followed by
  // 'c' becomes 'abc'. The first character tells the kind, so an entry must not be empty.
  void add(const std::string& e) {
    char kind = e[0];
    if (!events.empty() && (kind == '\'' || kind == '[') && events.back()[0] == kind) {
      events.back().insert(events.back().size() - 1, e.substr(1, e.size() - 2));
      return;
    }
    events.push_back(e);
  }
};

struct sax_events {
  // The callbacks receive the parser context itself as their user data, and the list to fill hangs
  // on its _private field.
  static event_list* of(void* c) { return (event_list*)((xmlParserCtxtPtr)c)->_private; }
  static void start(void* c, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int n,
                    int, const xmlChar** a) {
    // SAX2 passes five pointers per attribute: local name, prefix, namespace, and the start and
    // end of the value. The value has no terminating zero, so its length is the difference of the
    // last two.
    std::string s = "<" + std::string((const char*)name);
    for (int i = 0; i < n; i++) s += " " + std::string((const char*)a[5 * i]) + "=" +
                                     std::string((const char*)a[5 * i + 3], a[5 * i + 4] - a[5 * i + 3]);
    of(c)->add(s + ">");
  }
  static void end(void* c, const xmlChar* name, const xmlChar*, const xmlChar*) {
    of(c)->add("</" + std::string((const char*)name) + ">");
  }
  static void characters(void* c, const xmlChar* t, int n) { of(c)->add("'" + std::string((const char*)t, n) + "'"); }
  static void cdata(void* c, const xmlChar* t, int n) { of(c)->add("[" + std::string((const char*)t, n) + "]"); }
};

struct our_events {
  static void start_element(const char* name, d_strings* attributes, uint32_t count, void* user) {
    // Must build the same strings as sax_events, since the two lists are compared entry by entry.
    std::string s = std::string("<") + name;
    for (uint32_t i = 0; i < count; i++)
      s += std::string(" ") + get_d_strings(nullptr, attributes, 2 * i) + "=" + get_d_strings(nullptr, attributes, 2 * i + 1);
    ((event_list*)user)->add(s + ">");
  }
  static void end_element(const char* name, void* user) { ((event_list*)user)->add(std::string("</") + name + ">"); }
  static void chardata(const char* text, uint32_t length, void* user) {
    ((event_list*)user)->add("'" + std::string(text, length) + "'");
  }
  static void cdata(const char* text, uint32_t length, void* user) {
    ((event_list*)user)->add("[" + std::string(text, length) + "]");
  }
};

// Preorder numbers of the elements of both trees.
void number_ours(nxml_doc* doc, attr_node* n, std::map<attr_node*, int>& at) {
  if (!n || get_kind_node_attr_tree(n) != NXML_ELEMENT) return;
  // The number is taken before the insertion that changes the size, so the root gets 0. Both
  // numbering functions go in document order and skip what is not an element, so an element has
  // the same number in either tree.
  int k = (int)at.size();
  at[n] = k;
  for (uint32_t i = 0; i < get_nb_children_nxml_doc(doc, n); i++) number_ours(doc, get_child_nxml_doc(doc, n, i), at);
}

void number_theirs(xmlNode* n, std::map<xmlNode*, int>& at, std::vector<xmlNode*>& elements) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    int k = (int)at.size();
    at[n] = k;
    elements.push_back(n);
    number_theirs(n->children, at, elements);
  }
}

// Names with a dot are kept out of the path expressions. Their documents still go through the tree
// and event comparisons.
bool query_name(const char* name) { return strchr(name, '.') == nullptr; }

TEST(NxmlOracle, TreesEventsAndQueriesAgreeWithLibxml2) {
  capture_errors errors;
  layers started;
  init_xml_library();
  // The fixed seed gives the same documents on each run, so a failure can be repeated, and the
  // trace shows the text that caused it. One document, parser and query serve all rounds, which
  // also tests that nothing of an earlier parse remains.
  nxml_docs::generator gen(20261214);
  parsed p;
  query q(p.doc);
  nxml_handler* h = new_empty_nxml_handler();
  h->start_element = our_events::start_element;
  h->end_element = our_events::end_element;
  h->chardata = our_events::chardata;
  h->cdata = our_events::cdata;
  xmlSAXHandler sax;
  memset(&sax, 0, sizeof sax);
  // Without this mark libxml2 would not use the namespace-aware element callbacks set below.
  // Ignorable whitespace goes to the same function as other text, so it is not lost from the
  // comparison. Callbacks left null are skipped.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = sax_events::start;
  sax.endElementNs = sax_events::end;
  sax.characters = sax_events::characters;
  sax.ignorableWhitespace = sax_events::characters;
  sax.cdataBlock = sax_events::cdata;
  int queries = 0;
  for (int i = 0; i < 2000; i++) {
    std::string text = gen.document();
    SCOPED_TRACE(text);
    ASSERT_EQ(parse_str_nxml_doc(p.doc, text.c_str(), p.parser), 1u) << p.error();
    xmlDoc* theirs = xmlReadMemory(text.c_str(), (int)text.size(), nullptr, nullptr, 0);
    ASSERT_NE(theirs, nullptr);
    std::vector<std::string> a, b;
    bool positions_ok = true;
    our_tree(p.doc, p.top(), a, text, positions_ok);
    their_tree(xmlDocGetRootElement(theirs), b);
    // Only the root: their_tree walks siblings, and the root has none.
    ASSERT_EQ(a, b);
    EXPECT_TRUE(positions_ok);

    event_list ours, sax_list;
    ASSERT_EQ(parse_str_events_nxml(text.c_str(), h, p.parser, &ours), 1u);
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.c_str(), (int)text.size());
    ASSERT_NE(ctxt, nullptr);
    // The context owns its handler and frees it at the end. The one on the stack is therefore put
    // in for the parse only, and the original goes back before xmlFreeParserCtxt.
    xmlSAXHandler* saved = ctxt->sax;
    ctxt->sax = &sax;
    ctxt->_private = &sax_list;
    ctxt->userData = ctxt;
    xmlParseDocument(ctxt);
    ctxt->sax = saved;
    xmlFreeParserCtxt(ctxt);
    ASSERT_EQ(ours.events, sax_list.events);

    // Queries: /x/y, //y, //y[@k], //y[@k='v'] for names the path language takes.
    std::map<attr_node*, int> our_numbers;
    std::map<xmlNode*, int> their_numbers;
    std::vector<xmlNode*> elements;
    number_ours(p.doc, p.top(), our_numbers);
    number_theirs(xmlDocGetRootElement(theirs), their_numbers, elements);
    // The list always has at least the root, so the range is never empty. When the root itself is
    // drawn, /x/y may select nothing, which both sides must agree on.
    xmlNode* y = elements[gen.below((uint32_t)elements.size())];
    const char* x = (const char*)xmlDocGetRootElement(theirs)->name;
    std::vector<std::string> expressions;
    if (query_name(x) && query_name((const char*)y->name)) {
      expressions.push_back(std::string("/") + x + "/" + (const char*)y->name);
      expressions.push_back(std::string("//") + (const char*)y->name);
      if (y->properties && query_name((const char*)y->properties->name)) {
        std::string k = (const char*)y->properties->name;
        expressions.push_back(std::string("//") + (const char*)y->name + "[@" + k + "]");
        xmlChar* v = xmlNodeGetContent((xmlNode*)y->properties);
        std::string value = (const char*)v;
        xmlFree(v);
        // Empty values and values with a space are not put into expressions; the test for the bare
        // attribute still covers those elements.
        if (!value.empty() && value.find(' ') == std::string::npos)
          expressions.push_back(std::string("//") + (const char*)y->name + "[@" + k + "='" + value + "']");
      }
    }
    xmlXPathContext* xc = xmlXPathNewContext(theirs);
    for (auto& e : expressions) {
      SCOPED_TRACE(e);
      ASSERT_EQ(q.run(e.c_str()), 1u);
      // The numbers are compared as sequences, so the order of the selection has to agree as well
      // as its members.
      std::vector<int> mine, expected;
      for (uint32_t k = 0; k < q.size(); k++) mine.push_back(our_numbers[get_result_nxml_xpath(q.q, k)]);
      xmlXPathObject* r = xmlXPathEvalExpression((const xmlChar*)e.c_str(), xc);
      ASSERT_NE(r, nullptr);
      for (int k = 0; r->nodesetval && k < r->nodesetval->nodeNr; k++)
        expected.push_back(their_numbers[r->nodesetval->nodeTab[k]]);
      xmlXPathFreeObject(r);
      EXPECT_EQ(mine, expected);
      queries++;
    }
    xmlXPathFreeContext(xc);
    xmlFreeDoc(theirs);
  }
  // Guards against a hollow success: if the filters on names left out too many documents, few
  // queries would run and the agreement would mean little.
  EXPECT_GT(queries, 2000);
  free_nxml_handler(h, nullptr);
  EXPECT_TRUE(errors.empty());
}

// ---- depth

struct deep_run {
  std::string text;
  // The thread stores plain results here and the test checks them after joining it, since fatal
  // assertions need a function that returns void.
  uint32_t parsed = 0, found = 0, selected = 0, flattened = 0, events = 0;
};

void* run_deep(void* arg) {
  deep_run* r = (deep_run*)arg;
  nxml_doc* doc = held(new_nxml_doc());
  nxml_parser* parser = new_nxml_parser();
  r->parsed = parse_str_nxml_doc(doc, r->text.c_str(), parser);
  r->found = find_element_nxml_doc(doc, "y", nullptr, nullptr);
  nxml_xpath* q = new_nxml_xpath();
  nxml_xpath_context* ctx = new_context_nxml_xpath();
  set_nxml_doc_nxml_xpath(q, doc);
  if (parse_str_nxml_xpath(q, "//x", ctx)) r->selected = q->current->count;
  d_string* out = new_d_string(100);
  int_array* map = new_int_array(100);
  uint32_t tokens = 0, bytes = 0;
  // The pairs and the tokenizer are null here: flattening works without tokens and still fills the
  // byte map.
  if (get_text_nxml_doc(out, doc, "all", nullptr, nullptr, &tokens, nullptr, &bytes, map, nullptr, nullptr, 1, "."))
    r->flattened = (uint32_t)out->len;
  nxml_handler* h = new_empty_nxml_handler();
  r->events = parse_str_events_nxml(r->text.c_str(), h, parser, nullptr);
  free_nxml_handler(h, nullptr);
  free_d_string(out);
  free_array(map);
  free_nxml_xpath(q, 0);
  free_context_nxml_xpath(ctx, 0);
  free_nxml_doc(doc, 0);
  free_nxml_parser(parser, 0);
  return nullptr;
}

TEST(NxmlDoc, ADeepDocumentIsReadSearchedQueriedAndFlattenedOnASmallStack) {
  capture_errors errors;
  layers started;
  // With 256 KiB of stack, 100000 levels leave under three bytes per level, so a step that
  // recursed once per level would overflow. The reading, searching, querying, flattening and
  // freeing done in the thread must all keep their pending work elsewhere. The text itself, 700008
  // bytes, is in a string on the heap.
  const int depth = 100000;
  deep_run r;
  for (int i = 0; i < depth; i++) r.text += "<x>";
  r.text += "<y>t</y>";
  for (int i = 0; i < depth; i++) r.text += "</x>";
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, run_deep, &r), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(r.parsed, 1u);
  EXPECT_EQ(r.found, 1u);
  EXPECT_EQ(r.selected, (uint32_t)depth);
  // The three bytes are the text t followed by a space and the dot of the separator.
  EXPECT_EQ(r.flattened, 3u);
  EXPECT_EQ(r.events, 1u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// ---- threads

struct thread_run {
  // The one thing the threads write in common through this record, hence atomic. They count
  // failures instead of asserting, and the test checks the sum at the end.
  std::atomic<int> failures{0};
};

void* parse_in_thread(void* arg) {
  thread_run* r = (thread_run*)arg;
  nxml_doc* doc = new_nxml_doc();
  nxml_parser* parser = new_nxml_parser();
  d_string* out = new_d_string(100);
  for (int i = 0; i < 200; i++) {
    // Mismatched tags abort their own parse only.
    bool bad = i % 3 == 0;
    std::string text = bad ? "<a><b>x</c></a>" : "<a><b k='" + std::to_string(i) + "'>x</b></a>";
    // Good and bad texts alternate on the same document and parser, one bad in three starting with
    // the first. A failed parse must not spoil the next, and the message must name this thread's
    // own tags.
    uint32_t ok = parse_str_nxml_doc(doc, text.c_str(), parser);
    if (ok != (bad ? 0u : 1u)) r->failures++;
    if (bad && (!get_parse_error_nxml_parser(out, parser) ||
                strcmp(out->buf, "Grammar parse error:\n\nStart tag b doesn't match end tag c.\n") != 0))
      r->failures++;
    // The attribute carries the round's number, so finding it proves that the tree is from this
    // parse and not left over from an earlier one.
    if (!bad && !find_element_nxml_doc(doc, "b", "k", std::to_string(i).c_str())) r->failures++;
  }
  free_d_string(out);
  free_nxml_doc(doc, 0);
  free_nxml_parser(parser, 0);
  return nullptr;
}

TEST(NxmlDoc, ThreadsParseAtOnceWithTheirOwnErrors) {
  capture_errors errors;
  layers started;
  thread_run r;
  run_threads(4, parse_in_thread, &r);
  EXPECT_EQ(r.failures.load(), 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
