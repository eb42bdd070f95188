/*
 * Loads coll_context objects from configuration text, files, binary streams and single add calls,
 * then compares what they hold and write with exact expected strings. std_fields flattens the std
 * fields into one line, while the fixture's config_text and binary_form capture what the writers
 * produce, so a round trip becomes a string comparison. Tests that expect reports keep a
 * capture_errors alive around the operation and read it afterwards. Every test makes and frees its
 * own contexts. The last test repeats a short piece of the work through the entry table's slots,
 * as a host would.
 */
#include "search/index/fields/coll_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/index/fields/coll_context_fixture.h"
#include "entry_fixture.h"
#include "containers/hash/hash_string.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using coll_context_test::binary_form;
using coll_context_test::config_text;

// "name{w}{q}:sub=default|sub=default" per std field, "; " between fields.
std::string std_fields(coll_context* c) {
  std::string out;
  // Both holders are reused for every subfield, so the getters must replace the text they are
  // given. A default left over from the subfield before would show in the result.
  d_string_holder sub, def;
  for (uint32_t i = 0; i < get_nb_std_fields_coll_context(c); i++) {
    if (i) out += "; ";
    out += get_std_field_name_coll_context(c, i);
    if (is_wildcard_field_coll_context(c, i)) out += "{w}";
    // The character at position i is '1' for a field that came from a qqx line, so the marks have
    // to stay in step with the order of the std fields.
    if (get_char_d_string(c->qqx_marks, i) == '1') out += "{q}";
    out += ":";
    for (uint32_t j = 0; j < get_nb_subfields_coll_context(c, i); j++) {
      if (j) out += "|";
      // Indexes below the count must all be found, hence the check for 1. The default's result is
      // left alone, because a subfield without one is normal and prints as nothing after the '='.
      EXPECT_EQ(get_subfield_coll_context(sub.s, c, i, j), 1);
      get_subfield_default_coll_context(def.s, c, i, j);
      // The '=' is written even when name and default are both empty. That keeps a field with one
      // empty subfield, "f:=", apart from a field with none, "f:".
      out += sub.text() + "=" + def.text();
    }
  }
  return out;
}

// Loaded fields and written text are separate expectations because writing normalises:
// "std:f:a;junk" loses its junk, and a qqx line comes back as a std line.
struct config_case {
  const char* text;
  const char* fields;   // std_fields of the loaded context
  const char* written;  // the configuration text written back
};

// Each text is loaded, written, loaded again and written again. The second writing must equal the
// first even where the input differed: "qqx:q:a;b,c" becomes "std:q:a,b,c", which then reproduces
// itself.
TEST(CollContext, ConfigurationLinesReadAndWrittenBack) {
  // In a qqx line ';' separates subfields just as ',' does, so "a;b,c" gives three; in a std line
  // it introduces a default. A wildcard line marks only a field already read, so "wildcard:late"
  // ahead of "std:late:x" has no effect. Lines starting with a space or '#' are skipped, and a
  // carriage return before the newline is dropped. An empty default counts as none, and int and
  // date names are not written back.
  const config_case cases[] = {
      {"std:title:headline,title;DEFAULT=\"none\"\n", "title:headline=|title=none",
       "std:title:headline,title;DEFAULT=\"none\"\n"},
      {"std:body:\n", "body:", "std:body:\n"},
      {"std:body\n", ":", "std::\n"},
      {"qqx:q:a;b,c\n", "q{q}:a=|b=|c=", "std:q:a,b,c\n"},
      // A ';' without the default marker ends the item's name; the rest up to ',' is skipped.
      {"std:f:a;junk,b;DEFAULT=\"x\"\n", "f:a=|b=x", "std:f:a,b;DEFAULT=\"x\"\n"},
      {"std:f:a,,b,\n", "f:a=|=|b=", "std:f:a,,b\n"},
      // A list ending in an empty subfield without default is written with one
      // more separator, or it would read back a subfield short.
      {"qqx::,;\n", "{q}:=|=", "std::,,\n"},
      {"std:f:,\n", "f:=", "std:f:,\n"},
      {"std:f:a,;DEFAULT=\"\"\n", "f:a=|=", "std:f:a,,\n"},
      {"std:f:a,;DEFAULT=\"d\"\n", "f:a=|=d", "std:f:a,;DEFAULT=\"d\"\n"},
      {"std:f:a;DEFAULT=\"open\n", "f:a=open", "std:f:a;DEFAULT=\"open\"\n"},
      {"wildcard:late\nstd:late:x\nstd:w:y\nwildcard:w\n", "late:x=; w{w}:y=", "std:late:x\nstd:w:y\n"},
      {" std:x:y\n# std:z:z\n\n", "", ""},
      {"std:a:x\r\nstd:b:y\r\n", "a:x=; b:y=", "std:a:x\nstd:b:y\n"},
      {"bol:b;DEFAULT=\"\"\n", "", "bol:b\n"},
      {"bol:b;DEFAULT=\"yes\"\nbol:c;x\ninfo:i;DEFAULT=\"d\"\ninfo:j\n", "",
       "bol:b;DEFAULT=\"yes\"\nbol:c\ninfo:i;DEFAULT=\"d\"\ninfo:j\n"},
      {"int:n;rest\nurl:u\nauth:a\nauthtype:t\ndate:d\ntodate:e\n", "", "url:u\nauthtype:t\nauth:a\n"},
  };
  for (const config_case& k : cases) {
    coll_context* c = parse_config_coll_context(k.text);
    ASSERT_NE(c, nullptr) << k.text;
    EXPECT_EQ(std_fields(c), k.fields) << k.text;
    EXPECT_EQ(config_text(c), k.written) << k.text;
    // The temporary string lives only until this statement ends, so the new context must hold its
    // own copies of the names.
    coll_context* again = parse_config_coll_context(config_text(c).c_str());
    ASSERT_NE(again, nullptr) << k.text;
    EXPECT_EQ(config_text(again), k.written) << k.text;
    // The written text holds the same subfields (qqx and wildcard marks are not written).
    std::string fields = k.fields;
    // Both marks are three characters long, which the erase length below relies on.
    // "q{q}:a=|b=|c=" becomes "q:a=|b=|c=".
    for (const char* mark : {"{q}", "{w}"})
      for (size_t at; (at = fields.find(mark)) != std::string::npos;) fields.erase(at, 3);
    EXPECT_EQ(std_fields(again), fields) << k.text;
    free_coll_context(again, 0);
    free_coll_context(c, 0);
  }
}

TEST(CollContext, SingleNamesDefaultsAndNameSets) {
  coll_context* c = parse_config_coll_context(coll_context_test::sample_config());
  ASSERT_NE(c, nullptr);
  d_string_holder out;
  EXPECT_EQ(get_nb_bool_fields_coll_context(c), 2u);
  EXPECT_EQ(get_bool_default_coll_context(out.s, c, 0), 1);
  EXPECT_EQ(out.text(), "misc");
  // The result tells whether a default exists, and a 0 must also empty the output: "misc" from the
  // call before may not survive here.
  EXPECT_EQ(get_bool_default_coll_context(out.s, c, 1), 0);
  EXPECT_EQ(out.text(), "");
  get_bool_field_coll_context(out.s, c, 1);
  EXPECT_EQ(out.text(), "lang");
  EXPECT_EQ(get_info_default_coll_context(out.s, c, 0), 1);
  EXPECT_EQ(out.text(), "anon");
  EXPECT_STREQ(get_info_field_name_coll_context(c, 1), "summary");
  EXPECT_EQ(c->int_count, 2u);
  // The line was "int:year;ignored": an int name ends at the ';' and the rest is dropped.
  EXPECT_STREQ(get_d_strings(nullptr, c->int_names, 0), "year");
  EXPECT_STREQ(c->date_field->buf, "when");
  EXPECT_STREQ(c->to_date_field->buf, "until");
  EXPECT_EQ(c->to_date_flag, 0u);
  EXPECT_EQ(has_auth_fields_coll_context(c), 1);
  EXPECT_EQ(c->wildcard_count, 1);
  // 100000000 is what find_hash_string returns for a key that is not in the set; the same lookup
  // gives it after the clear below.
  EXPECT_NE(find_hash_string("body", c->std_set), 100000000u);
  EXPECT_NE(find_hash_string("topic", c->bol_set), 100000000u);
  EXPECT_NE(find_hash_string("summary", c->info_set), 100000000u);
  // Beyond the lists: empty names, zero counts, empty defaults.
  EXPECT_STREQ(get_std_field_name_coll_context(c, 99), "");
  EXPECT_EQ(get_nb_subfields_coll_context(c, 99), 0u);
  // Field 0 has the subfields headline and title, so index 2 is the first one past the end.
  EXPECT_EQ(get_subfield_coll_context(out.s, c, 0, 2), 0);
  EXPECT_EQ(get_subfield_default_coll_context(out.s, c, 0, 9), 0);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(is_wildcard_field_coll_context(c, 99), 0);
  EXPECT_EQ(get_info_default_coll_context(out.s, c, 99), 0);

  // Clearing is partial. The name set is emptied, the date name goes back to its initial value and
  // the wildcard and auth settings are dropped, yet the three std fields are still counted. A
  // caller that needs an empty context has to make a new one.
  clear_coll_context(c);
  EXPECT_STREQ(c->date_field->buf, "pdate");
  EXPECT_EQ(c->info_count, 2u) << "counts stay";
  EXPECT_EQ(get_nb_std_fields_coll_context(c), 3u);
  EXPECT_EQ(c->wildcard_count, 0);
  EXPECT_EQ(has_auth_fields_coll_context(c), 0);
  EXPECT_EQ(find_hash_string("body", c->std_set), 100000000u);
  free_coll_context(c, 0);
}

TEST(CollContext, DefaultsOfANewContext) {
  coll_context* c = new_coll_context();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->connect_timeout, 30000u);
  EXPECT_EQ(c->reconnect_timeout, 300000u);
  EXPECT_EQ(c->max_info, 200u);
  EXPECT_STREQ(c->date_field->buf, "pdate");
  EXPECT_EQ(config_text(c), "");
  // Zero is kept as a limit of its own and does not fall back to the initial 200.
  set_max_info_coll_context(c, 0);
  EXPECT_EQ(c->max_info, 0u);
  // A further holder: the first release only counts down.
  c->holders = 1;
  free_coll_context(c, 0);
  // The record may still be read here only because the first release found a further holder. With
  // the count at 0, the next release is the final one.
  EXPECT_EQ(c->holders, 0u);
  free_coll_context(c, 0);
}

// The add calls differ on duplicates: a repeated std, bool or extra name is ignored, while a
// repeated int name is appended again, so "n" counts twice. add_std_field_coll_context gives a new
// field one subfield of its own name, "extra:extra=", whereas add_std_name_coll_context adds the
// bare name, "bare:".
TEST(CollContext, FieldsAddedByNameAndFromDocuments) {
  coll_context* c = parse_config_coll_context("std:title:headline,title;DEFAULT=\"none\"\nqqx:q:a;b,c\n");
  ASSERT_NE(c, nullptr);
  add_std_field_coll_context(c, "extra");
  add_std_field_coll_context(c, "extra");
  // This name is known from the configuration, so its subfields headline and title stay as they
  // were and none is added.
  add_std_field_coll_context(c, "title");
  add_std_field_coll_context(c, "more");
  EXPECT_EQ(std_fields(c), "title:headline=|title=none; q{q}:a=|b=|c=; extra:extra=; more:more=");
  add_bool_field_coll_context(c, "b");
  add_bool_field_coll_context(c, "b");
  add_info_field_coll_context(c, "i");
  add_int_field_coll_context(c, "n");
  add_int_field_coll_context(c, "n");
  add_std_name_coll_context(c, "q");
  add_std_name_coll_context(c, "bare");
  add_extra_name_coll_context(c, "x");
  add_extra_name_coll_context(c, "x");
  EXPECT_EQ(c->bol_count, 1u);
  EXPECT_EQ(c->info_count, 1u);
  EXPECT_EQ(c->int_count, 2u);
  EXPECT_EQ(c->extra_count, 1u);
  EXPECT_EQ(std_fields(c), "title:headline=|title=none; q{q}:a=|b=|c=; extra:extra=; more:more=; bare:");
  d_string_holder out;
  EXPECT_EQ(get_bool_default_coll_context(out.s, c, 0), 0);
  free_coll_context(c, 0);

  // A context discovered from documents alone.
  c = new_coll_context();
  // The second "a" must neither add a field nor move the first, since fields keep the order in
  // which they were first seen.
  for (const char* name : {"a", "b", "a", "c"}) add_std_field_coll_context(c, name);
  EXPECT_EQ(std_fields(c), "a:a=; b:b=; c:c=");
  EXPECT_EQ(config_text(c), "std:a:a\nstd:b:b\nstd:c:c\n");
  free_coll_context(c, 0);
}

// These callbacks matter only for their addresses, which the next test looks for in the context's
// tables.
int32_t reader_one(doc_state*, const char*, const char*, void*) { return 1; }
int32_t converter_one(d_string*, const char*, const char*, void*) { return 0; }

TEST(CollContext, DocumentTypes) {
  coll_context* c = new_coll_context();
  add_doc_type_coll_context(c, "xml", "xml");
  add_doc_type_coll_context(c, "htm", "html");
  add_doc_type_coll_context(c, "html", "html");
  // The extension is already registered, so this call changes nothing: the count stays 3 and "xml"
  // keeps its first format.
  add_doc_type_coll_context(c, "xml", "other");
  EXPECT_EQ(c->type_count, 3u);
  // A reader is attached by format, so this one call reaches both types whose format is "html", at
  // indexes 1 and 2.
  set_reader_coll_context(c, "html", reader_one, (void*)7);
  EXPECT_EQ(c->reader_count, 2);
  EXPECT_EQ(get_ptr_array(c->readers, 0), nullptr);
  EXPECT_EQ(get_ptr_array(c->readers, 2), (void*)&reader_one);
  // A converter is attached by extension instead: only index 1 gets it, although index 2 has the
  // same format.
  set_converter_coll_context(c, "htm", converter_one, nullptr);
  EXPECT_EQ(get_ptr_array(c->converters, 1), (void*)&converter_one);
  EXPECT_EQ(get_ptr_array(c->converters, 2), nullptr);
  struct lookup {
    const char* name;
    int32_t found;
    uint32_t index;
    const char* format;
  };
  // The text after the last dot decides, so the dot in "a/b.c" is passed over and "x.tar.html" is
  // html. A name without a dot is compared whole, which is why "xml" is found and "noext" is not.
  // Case counts.
  const lookup lookups[] = {{"a/b.c/page.htm", 1, 1, "html"}, {"x.tar.html", 1, 2, "html"}, {"xml", 1, 0, "xml"},
                            {"doc.XML", 0, 0, ""},             {"noext", 0, 0, ""},          {"trailing.", 0, 0, ""}};
  d_string_holder format;
  for (const lookup& l : lookups) {
    uint32_t index = 0;
    set_d_string(format.s, "");
    EXPECT_EQ(find_doc_type_coll_context(&index, format.s, l.name, c), l.found) << l.name;
    EXPECT_EQ(index, l.index) << l.name;
    EXPECT_EQ(format.text(), l.format) << l.name;
  }
  // The extension "all" replaces the types registered so far, taking the count from 3 to 1, and
  // from then on matches any name, with or without a dot.
  add_doc_type_coll_context(c, "all", "txt");
  EXPECT_EQ(c->type_count, 1u);
  for (const char* name : {"noext", "a.b.c", "x.xml"}) {
    // Starting from 9 shows that the 0 expected below was stored by the lookup.
    uint32_t index = 9;
    EXPECT_EQ(find_doc_type_coll_context(&index, format.s, name, c), 1);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(format.text(), "txt");
  }
  free_coll_context(c, 0);
}

TEST(CollContext, PluginThatCannotStartFailsTheOperation) {
  capture_errors errors;
  coll_context* c = new_coll_context();
  d_strings* keys = new_d_strings(2);
  append_d_strings(keys, "doc");
  add_preprocessor_plugin_coll_context(c, keys, "/nonexistent/plugin --x");
  ASSERT_FALSE(errors.empty());
  // Only the last report is compared, so a failed launch may report something else before it.
  EXPECT_EQ(errors[errors.size() - 1].first, 0u);
  EXPECT_EQ(errors[errors.size() - 1].second, "Cannot launch document preprocessor plugin \"/nonexistent/plugin --x\".");
  EXPECT_EQ(c->type_count, 0u);
  EXPECT_EQ(c->plugin_count, 0u);
  // The key list still belongs to the caller after the failed call and is released here.
  free_d_strings(keys, 0);
  free_coll_context(c, 0);
}

TEST(CollContext, ConfigurationFile) {
  scratch_dir dir;
  std::string path = dir.write("fields.cfg", coll_context_test::sample_config());
  coll_context* c = load_config_coll_context(path.c_str());
  ASSERT_NE(c, nullptr);
  coll_context* from_text = parse_config_coll_context(coll_context_test::sample_config());
  EXPECT_EQ(config_text(c), config_text(from_text));
  EXPECT_EQ(std_fields(c), std_fields(from_text));
  free_coll_context(from_text, 0);
  free_coll_context(c, 0);

  // Capturing starts after the successful load, so the single report counted below belongs to the
  // missing file.
  capture_errors errors;
  std::string missing = dir.file("missing.cfg");
  EXPECT_EQ(load_config_coll_context(missing.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 0u);
  EXPECT_EQ(errors[0].second, "Unable to open " + missing + ".");
}

// The binary form carries the names of std and int fields and nothing else checked here:
// subfields, bool fields and info fields are gone after reading, and the std names are not entered
// in the lookup set. Writing the reduced context again must still give identical bytes.
TEST(CollContext, BinaryFormKeepsStdAndIntNames) {
  coll_context* c = parse_config_coll_context(coll_context_test::sample_config());
  std::string bytes = binary_form(c);
  FILE* f = stream_with_text(bytes);
  coll_context* back = read_coll_context(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std_fields(back), "title:; q:; body:");
  EXPECT_EQ(back->int_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, back->int_names, 1), "size");
  EXPECT_EQ(back->bol_count + back->info_count, 0u);
  EXPECT_EQ(find_hash_string("title", back->std_set), 100000000u);
  EXPECT_EQ(config_text(back), "std:title:\nstd:q:\nstd:body:\n");
  EXPECT_EQ(binary_form(back), bytes);
  free_coll_context(back, 0);
  free_coll_context(c, 0);
}

// Forms cut off at several places, down to one missing only its final byte, must give null and a
// report, never a partly filled context.
TEST(CollContext, MalformedBinaryForms) {
  coll_context* c = parse_config_coll_context("std:a:x\nint:n\n");
  std::string good = binary_form(c);
  free_coll_context(c, 0);
  std::vector<std::string> bad = {"", "\x01\x00", good.substr(0, 4), good.substr(0, 10),
                                  good.substr(0, good.size() - 1)};
  // A names list claiming far more offsets than the stream holds.
  std::string huge = good;
  huge[4] = huge[5] = huge[6] = (char)0xff;
  bad.push_back(huge);
  for (const std::string& b : bad) {
    // A fresh capture for each input makes errors[0] the first report of that input.
    capture_errors errors;
    FILE* f = stream_with_text(b);
    EXPECT_EQ(read_coll_context(f), nullptr) << b.size();
    fclose(f);
    ASSERT_FALSE(errors.empty()) << b.size();
    EXPECT_EQ(errors[0].second, "Incorrect file type") << b.size();
  }
}

TEST(CollContext, ReachedThroughTheEntryTable) {
  struct row {
    uint32_t slot;
    void* op;
  };
  const row rows[] = {
      {2598, (void*)&new_coll_context},
      {2802, (void*)&load_config_coll_context},
      {2801, (void*)&free_coll_context},
      {2726, (void*)&clear_coll_context},
      {2680, (void*)&print_config_coll_context},
      {2846, (void*)&write_config_coll_context},
      {2819, (void*)&read_coll_context},
      {2847, (void*)&write_coll_context},
      {2683, (void*)&get_nb_std_fields_coll_context},
      {2698, (void*)&get_std_field_name_coll_context},
      {2706, (void*)&get_nb_subfields_coll_context},
      {2770, (void*)&get_subfield_coll_context},
      {2776, (void*)&get_subfield_default_coll_context},
      {2705, (void*)&is_wildcard_field_coll_context},
      {2681, (void*)&get_nb_bool_fields_coll_context},
      {2682, (void*)&get_nb_bool_fields_coll_context},
      {2697, (void*)&get_bool_field_name_coll_context},
      {2780, (void*)&get_bool_field_coll_context},
      {2777, (void*)&get_bool_default_coll_context},
      {2684, (void*)&get_nb_info_fields_coll_context},
      {2699, (void*)&get_info_field_name_coll_context},
      {2778, (void*)&get_info_default_coll_context},
      {2694, (void*)&add_std_name_coll_context},
      {2693, (void*)&add_bool_name_coll_context},
      {2695, (void*)&add_info_name_coll_context},
      {2696, (void*)&add_int_name_coll_context},
      {2689, (void*)&add_extra_name_coll_context},
      {2704, (void*)&add_std_field_coll_context},
      {2701, (void*)&add_bool_field_coll_context},
      {2702, (void*)&add_info_field_coll_context},
      {2703, (void*)&add_int_field_coll_context},
      {2700, (void*)&set_max_info_coll_context},
      {2707, (void*)&set_url_field_coll_context},
      {2687, (void*)&set_authtype_field_coll_context},
      {2686, (void*)&set_auth_field_coll_context},
      {2685, (void*)&has_auth_fields_coll_context},
      {2708, (void*)&set_x_coord_field_coll_context},
      {2709, (void*)&set_y_coord_field_coll_context},
      {2710, (void*)&set_z_coord_field_coll_context},
      {2691, (void*)&add_doc_type_coll_context},
      {2690, (void*)&set_converter_coll_context},
      {2692, (void*)&add_preprocessor_plugin_coll_context},
      {3013, (void*)&find_doc_type_coll_context},
  };
  // The fixed count guards against a row being dropped unnoticed, so it has to change whenever the
  // table does.
  EXPECT_EQ(sizeof(rows) / sizeof(rows[0]), 43u);
  for (const row& r : rows) EXPECT_NE(test_entry_table()[r.slot], nullptr) << r.slot;

  // A host's round: make a context, add fields and a type, look a document up.
  auto make = slot_fn<coll_context* (*)()>(2598);
  auto add_std = slot_fn<void (*)(coll_context*, const char*)>(2704);
  auto count = slot_fn<uint32_t (*)(coll_context*)>(2683);
  auto add_type = slot_fn<void (*)(coll_context*, const char*, const char*)>(2691);
  auto find = slot_fn<int32_t (*)(uint32_t*, d_string*, const char*, coll_context*)>(3013);
  auto release = slot_fn<void (*)(coll_context*, int32_t)>(2801);
  coll_context* c = make();
  ASSERT_NE(c, nullptr);
  add_std(c, "body");
  add_std(c, "title");
  EXPECT_EQ(count(c), 2u);
  add_type(c, "txt", "txt");
  d_string_holder format;
  uint32_t index = 5;
  EXPECT_EQ(find(&index, format.s, "notes.txt", c), 1);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(format.text(), "txt");
  release(c, 0);
}

}  // namespace
