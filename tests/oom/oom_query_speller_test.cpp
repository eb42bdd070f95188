// The allocation-failure sweep (oom_sweep.h) over the query speller's readers:
// its stored form, its context, its mapped image, its text configuration, and
// the work records of a correction.
#include <string>

#include "oom_sweep.h"
#include "containers/hash/hash_string.h"
#include "spelling/query_speller/query_speller.h"
#include "spelling/query_speller/query_speller_context.h"
#include "spelling/query_speller/query_speller_kit.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/multi_speller.h"
#include "scratch_dir.h"

using namespace oom;

namespace {

// Two tests use this form: the reader takes it as a stream, and the configuration test stores it
// as base.qs.
qs_kit::form_spec kit_form() {
  qs_kit::form_spec s;
  s.specials = {{qs_kit::words({"cat", "alpha"}), 3, {"alpha"}, {"beta"}}};
  s.bundles = {qs_kit::words({"hello", "world"})};
  s.with_context = true;
  s.context.languages = {2, 3};
  return s;
}

// What a complete query speller holds, as far as its members tell.
std::string summary(void* p) {
  query_speller* qs = (query_speller*)p;
  // Counts come first, then a letter for each part that is present and a dash for one that is
  // missing. The 99 stands for a missing multi, which a plain 0 would confuse with an empty one.
  std::string s = std::to_string(qs->special_count) + "/" + std::to_string(qs->multi ? qs->multi->n : 99) + "/" +
                  std::to_string(qs->rspeller_count) + (qs->tokenizer ? "t" : "-") + (qs->tokenizer2 ? "t" : "-") +
                  (qs->cases ? "c" : "-") + (qs->multi && qs->multi->names ? "n" : "-");
  // Each special entry adds three marks: "sfx" when it is complete, "sf-" when its next triggers
  // are missing.
  for (uint32_t i = 0; i < qs->special_count; i++)
    s += std::string(qs->special[i] ? "s" : "-") + (qs->first_triggers[i] ? "f" : "-") + (qs->next_triggers[i] ? "x" : "-");
  // The context is written out in full, so a loss inside it shows even though its pointer is set.
  if (qs->default_context) s += written_text([&](FILE* f) { qs_kit::write_context(f, qs->default_context); });
  return s;
}

}  // namespace

TEST(OutOfMemory, QuerySpellerReader) {
  std::vector<uint8_t> form = qs_kit::stored(kit_form());
  std::string bytes(form.begin(), form.end());
  loader l{[bytes]() -> void* {
             // Reading uses up a stream, so each run opens its own over the same bytes. It is
             // closed whether or not the reader returned a speller, and so does not count as
             // something left behind.
             FILE* f = stream_with_text(bytes);
             query_speller* qs = read_query_speller(f);
             close_file_cookies(f);
             return qs;
           },
           summary, [](void* p) { free_query_speller((query_speller*)p, 0); }};
  sweep("read_query_speller", l);
}

TEST(OutOfMemory, QuerySpellerContextReader) {
  qs_kit::context_spec c;
  // The context is compared through its own bytes: the kit writes each loaded one out again, so
  // all three languages have to survive the reading.
  c.languages = {2, 3, 9};
  std::vector<uint8_t> form = qs_kit::context_bytes(c);
  sweep("read_query_speller_context",
        stream_loader<query_speller_context>(std::string(form.begin(), form.end()), read_query_speller_context,
                                             [](FILE* f, query_speller_context* q) { qs_kit::write_context(f, q); },
                                             [](query_speller_context* q) { free_query_speller_context(q, 0); }));
}

TEST(OutOfMemory, QuerySpellerConfiguration) {
  scratch_dir dir;
  // The files have to exist before the configuration is loaded, because its lines refer to them by
  // bare name in the same directory.
  dir.write("base.qs", qs_kit::file_bytes(qs_kit::stored(kit_form())));
  dir.write("en.tsb", qs_kit::bundle_file(qs_kit::words({"the", "fox"})));
  dir.write("fr.rs", rspeller_kit::file_bytes(rspeller_kit::stored(dir, rspeller_kit::stream_spec{})));
  dir.write("fixes.txt", "teh,the\n");
  dir.write("words.txt", "zzz\n");
  // The first line brings in the stored speller. The "en" line adds a bundle with its excluded
  // words and predefined fixes, and the "fr" line a file of the rspeller kind, so one load passes
  // through several readers.
  std::string path = dir.write("qs.cfg", "BINDATA=base.qs\nen: en.tsb, EXCLUDED_WORDS=words.txt, PREDEFINED=fixes.txt\n"
                                         "fr: fr.rs\n");
  loader l{[path]() -> void* { return load_txt_query_speller(path.c_str()); },
           [](void* p) {
             query_speller* qs = (query_speller*)p;
             std::string s = summary(p);
             // summary gives only the number of rspellers. Looking up "fr" adds what the name
             // table says about it, so a speller whose name was not entered differs from a
             // complete one.
             if (qs->rspeller_names) s += std::to_string(find_hash_string("fr", qs->rspeller_names));
             return s;
           },
           [](void* p) { free_query_speller((query_speller*)p, 0); }};
  sweep("load_txt_query_speller", l);
}

TEST(OutOfMemory, QuerySpellerImage) {
  scratch_dir dir;
  rspeller* live = spell_kit::read_bytes_with(rspeller_kit::stored(dir, rspeller_kit::stream_spec{}),
                                              [](FILE* f) { return read_rspeller(f); });
  ASSERT_NE(live, nullptr);
  // The tokenizers are made fit for an image before the image is taken, so this call has to stay
  // ahead of qs_kit::image.
  rspeller_kit::imageable_tokenizers(live->speller->sp);
  spell_kit::image_out out(1 << 21);
  ASSERT_NE(qs_kit::image(out, live, 2), nullptr);
  free_rspeller(live, 0);
  // Only the used part of the buffer goes into the file. live is already freed here, as the runs
  // map the file and no longer need it.
  std::string path = dir.write("kit.sqs", std::string((const char*)out.base(), out.used));
  // The mapped speller is given back with -1, where the spellers read from a stream or a
  // configuration get 0.
  loader l{[path]() -> void* { return get_mmap_query_speller_with_plmr(path.c_str()); }, summary,
           [](void* p) { free_query_speller((query_speller*)p, -1); }};
  sweep("get_mmap_query_speller_with_plmr", l);
}

TEST(OutOfMemory, QuerySpellerWorkRecords) {
  // A new record has no contents to compare, so a fixed string describes it. The sweep can then
  // tell only whether the record was made or refused, and whether its memory was given back.
  loader buffers{[]() -> void* { return new_query_speller_buffers(); }, [](void*) { return std::string("b"); },
                 [](void* p) { free_query_speller_buffers((query_speller_buffers*)p, 0); }};
  sweep("new_query_speller_buffers", buffers);
  // The search context is made with a null argument, so this sweep needs no loaded speller.
  loader search{[]() -> void* { return new_query_speller_search_context(nullptr); },
                [](void*) { return std::string("s"); },
                [](void* p) { free_query_speller_search_context((query_speller_search_context*)p, 0); }};
  sweep("new_query_speller_search_context", search);
  // This is the type that the context reader fills from a stream, here made empty and on its own.
  loader context{[]() -> void* { return new_query_speller_context(); }, [](void*) { return std::string("c"); },
                 [](void* p) { free_query_speller_context((query_speller_context*)p, 0); }};
  sweep("new_query_speller_context", context);
}
