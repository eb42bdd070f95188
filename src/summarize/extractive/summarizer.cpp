// summarizer: the record, its assembly from resource files and its file form.
#include "summarize/extractive/summarizer.h"

#include <stdarg.h>

#include "cjk/chinese/c_mdic.h"
#include "cjk/j_mdic/j_mdic.h"
#include "cjk/tokenizer_files/u_tokenizer_loader.h"
#include "encoding/chmap/chmap.h"
#include "termlookup/classifier/classifier.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tagging/htagger/htagger.h"
#include "tagging/wtagger/wtagger.h"
#include "extract/concepts/concepts.h"
#include "extract/extraction_data/qx_data.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// These words are stored in the file, ahead of optional members, and compared on reading. Changing
// one would make already saved files read that member as absent and leave its body in the stream.
// kAbsent must stay different from each tag and from the tokenizer kinds, since it fills the same
// slot.
constexpr uint32_t kAbsent = 100000000;
constexpr uint32_t kWordTagger = 430238;
constexpr uint32_t kHTagger = 430240;
constexpr uint32_t kClassifier = 20398493;
constexpr uint32_t kChmap = 29347938;
constexpr uint32_t kQxData = 39287383;

// Reports the formatted text (code 0) through the plain reporter.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  d_string* text = new_vprintf_d_string(format, args);
  va_end(args);
  // When formatting yields no string, the raw format is reported, so the error still shows, with
  // its placeholders unfilled.
  report_error_text(ERR_ERROR, text ? text->buf : format);
  if (text) free_d_string(text);
}

// The member holds one reference: a reader or loader that left the count
// at 0 has it raised to 1.
template <class T>
T* held(T* member) {
  // The cast relies on the reference count being the first 32-bit word of T; a type laid out
  // otherwise can't be passed here. A count of 1 or more is kept, so this takes over a reference
  // and doesn't add one. Null passes through, which lets callers wrap a loader call directly.
  if (member && *(uint32_t*)member == 0) *(uint32_t*)member = 1;
  return member;
}

void free_tokenizer(tokenizer_o* t, uint32_t owner) {
  if (t) free_tokenizer_o(t, owner);
}

// The object carries its own free function, as the kinds differ; one without it is left alone.
void free_u_tokenizer(u_tokenizer_o* t, uint32_t owner) {
  if (t && t->free) t->free(t, owner);
}

// The tagger of the file at path into s (nothing when it cannot be read).
void load_tagger(summarizer* s, const char* path) {
  if (!path) return;
  FILE* f = open_stream(path, "rb");
  if (!f) {
    say("Can't open file %s for reading.\n", path);
    return;
  }
  // A tagger file opens with two words. The first is read only to step over it, the second picks
  // the reader. A short read sets type to 0, which matches neither tagger and ends in the unknown
  // type message.
  uint32_t first = 0, type = 0;
  if (!read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &type)) type = 0;
  if (type == kWordTagger)
    s->word_tagger = held(read_wtagger(f));
  else if (type == kHTagger)
    s->h_tagger = held(read_htagger(f));
  else
    say("Unknown file type in %s.\n", path);
  close_file_cookies(f);
}

// Builds a summarizer from separate resource files. The word tokenizer and one concept source are
// required, and failing either returns null. The other resources are optional: a path that is null
// or can't be loaded leaves its member null and assembly goes on. name_matcher and extraction are
// not set here; read_summarizer fills them from versions 6 and 7.
summarizer* assemble(const char* tokenizer_path, const char* matcher_path, const char* concepts_path,
                     const char* special_path, const char* tagger_path, const char* case_path,
                     const char* u_tokenizer_path, const char* chmap_path, const char* expansion_path) {
  tokenizer_o* t = tokenizer_path ? load_from_file_tokenizer_o(tokenizer_path) : nullptr;
  if (!t) return nullptr;
  clmatcher* m = nullptr;
  concepts* c = nullptr;
  // The matcher path wins when both are given. If it then fails to load, the concepts path is not
  // tried.
  if (matcher_path)
    m = load_clmatcher(matcher_path);
  else if (concepts_path)
    c = load_concepts(concepts_path);
  // A summarizer without a concept source could neither weigh nor be saved.
  if (!m && !c) {
    free_tokenizer(t, t->owner);
    return nullptr;
  }
  summarizer* s = new_summarizer();
  if (!s) {
    free_tokenizer(t, t->owner);
    if (m) free_clmatcher(m, m->owner);
    if (c) free_concepts(c, c->owner);
    return nullptr;
  }
  // From here the summarizer holds the loaded objects, and free_summarizer releases them with it.
  s->sentence_tokenizer = held(t);
  s->concept_matcher = held(m);
  s->concept_set = held(c);
  load_tagger(s, tagger_path);
  if (case_path) s->case_classifier = held(load_classifier(case_path));
  if (u_tokenizer_path) s->u_tokenizer = held(load_u_tokenizer_o(u_tokenizer_path));
  if (chmap_path) s->maps = held(load_chmap(chmap_path));
  if (expansion_path) s->expansion_classifier = held(load_classifier(expansion_path));
  if (special_path) s->special_matcher = held(load_clmatcher(special_path));
  return s;
}

// ---- writing

template <class T, class W>
void write_member(FILE* f, uint32_t tag, T* member, W write) {
  // The slot is written even for a missing member, because the reader expects the members in a
  // fixed order. With no maps, for example, kAbsent (100000000) is written; read_member compares
  // it with kChmap (29347938), finds no match and leaves maps null.
  if (!member) {
    write_uint32_stream(f, kAbsent);
    return;
  }
  write_uint32_stream(f, tag);
  write(f, member);
}

void write_matcher(FILE* f, clmatcher* m) { write_clmatcher(f, m); }
void write_class(FILE* f, classifier* c) { write_classifier(f, c); }
void write_maps(FILE* f, chmap* c) { write_chmap(f, c); }
void write_extraction(FILE* f, qx_data* d) { write_qx_data(f, d); }

// ---- reading

// Reads one member behind its tag word: absent for any other word. False
// when the stream ends before the word (cut) or the member's reader fails.
template <class T>
bool read_member(FILE* f, uint32_t tag, T** out, T* (*read)(FILE*), bool* cut) {
  uint32_t w = 0;
  if (!read_uint32_checked_stream(f, &w)) {
    *cut = true;
    return false;
  }
  // The word is consumed either way and not put back, so a mismatch counts as an empty slot and
  // the next member is read from the following word.
  if (w != tag) return true;
  *out = held(read(f));
  // A null from the reader fails the read but leaves cut false, so failed() adds no message of its
  // own.
  return *out != nullptr;
}

bool read_tagger(FILE* f, summarizer* s, bool* cut) {
  uint32_t w = 0;
  if (!read_uint32_checked_stream(f, &w)) {
    *cut = true;
    return false;
  }
  // Both tagger kinds share one slot, and the tag decides which member is filled. Any other word
  // means no tagger.
  if (w == kWordTagger) return (s->word_tagger = held(read_wtagger(f))) != nullptr;
  if (w == kHTagger) return (s->h_tagger = held(read_htagger(f))) != nullptr;
  return true;
}

// The universal tokenizer: its kind word, then the object. Only the two
// multi-dictionary kinds can be embedded in a summarizer.
bool read_u_tokenizer(FILE* f, summarizer* s, bool* cut) {
  uint32_t kind = 0;
  if (!read_uint32_checked_stream(f, &kind)) {
    *cut = true;
    return false;
  }
  if (kind == kAbsent) return true;
  // Unlike in read_member, an unexpected word here is an error and not an empty slot.
  if (kind != J_MDIC_TAG && kind != C_MDIC_KIND) {
    say("utkzo file is not supported.\n");
    return false;
  }
  return (s->u_tokenizer = held(read_embedded_u_tokenizer_o(f, kind))) != nullptr;
}

// Ends a read that can't go on: frees what was read so far and returns null, so callers can return
// its result. Passing the record's own owner gets it past the owner check in free_summarizer.
summarizer* failed(summarizer* s, bool cut) {
  if (cut) say("Incorrect file type");
  free_summarizer(s, s->owner);
  return nullptr;
}

}  // namespace

// The zeroed memory matters: null members let free_summarizer handle a half-filled record, and a
// ref_count of 0 means that a single free releases it.
summarizer* new_summarizer(void) { return (summarizer*)alloc_zeroed_mem(sizeof(summarizer)); }

void free_summarizer(summarizer* s, uint32_t owner) {
  // A call with a different owner does nothing, not even lower the count.
  if (!s || s->owner != owner) return;
  // Counts 0 and 1 both mean the last reference. From 3, the first call leaves 2, the second
  // leaves 1, and the third frees the members and the record.
  if (s->ref_count >= 2) {
    s->ref_count--;
    return;
  }
  free_tokenizer(s->sentence_tokenizer, owner);
  if (s->concept_matcher) free_clmatcher(s->concept_matcher, (int32_t)owner);
  if (s->concept_set) free_concepts(s->concept_set, owner);
  if (s->special_matcher) free_clmatcher(s->special_matcher, (int32_t)owner);
  if (s->word_tagger) free_wtagger(s->word_tagger, (int32_t)owner);
  if (s->h_tagger) free_htagger(s->h_tagger, (int32_t)owner);
  if (s->case_classifier) release_classifier(s->case_classifier, (int32_t)owner);
  free_u_tokenizer(s->u_tokenizer, owner);
  if (s->maps) release_chmap(s->maps, owner);
  if (s->expansion_classifier) release_classifier(s->expansion_classifier, (int32_t)owner);
  if (s->name_matcher) free_clmatcher(s->name_matcher, (int32_t)owner);
  if (s->extraction) free_qx_data(s->extraction, owner);
  free_mem(s);
}

summarizer* assemble_summarizer(const char* tokenizer_path, const char* matcher_path, const char* special_path,
                                const char* tagger_path, const char* case_path, const char* u_tokenizer_path,
                                const char* chmap_path, const char* expansion_path) {
  return assemble(tokenizer_path, matcher_path, nullptr, special_path, tagger_path, case_path, u_tokenizer_path,
                  chmap_path, expansion_path);
}

summarizer* assemble_concepts_summarizer(const char* tokenizer_path, const char* concepts_path,
                                         const char* special_path, const char* tagger_path, const char* case_path,
                                         const char* u_tokenizer_path, const char* chmap_path,
                                         const char* expansion_path) {
  return assemble(tokenizer_path, nullptr, concepts_path, special_path, tagger_path, case_path,
                  u_tokenizer_path, chmap_path, expansion_path);
}

// Writes the layout that read_summarizer reads as version 7. The order of the members must match
// the reader step by step. The check comes before any output, so a record that is refused leaves
// the stream untouched.
int32_t write_summarizer(FILE* f, summarizer* s) {
  if (!s || !s->sentence_tokenizer || (!s->concept_matcher && !s->concept_set)) {
    say("Incorrect file type");
    return -1;
  }
  write_header_stream(f, SUMMARIZER_TAG, SUMMARIZER_VERSION);
  write_body_tokenizer_o(s->sentence_tokenizer, f);
  // The source word is 0 for a matcher and 1 for a concept set. If both are set, only the matcher
  // is written.
  if (s->concept_matcher) {
    write_uint32_stream(f, 0);
    write_clmatcher(f, s->concept_matcher);
  } else {
    write_uint32_stream(f, 1);
    write_concepts(f, s->concept_set);
  }
  write_member(f, CLMATCHER_TAG, s->special_matcher, write_matcher);
  // Only one tagger fits the slot, and the word tagger goes first. With neither set, the second
  // branch writes kAbsent.
  if (s->word_tagger)
    write_member(f, kWordTagger, s->word_tagger, write_wtagger);
  else
    write_member(f, kHTagger, s->h_tagger, write_htagger);
  write_member(f, kClassifier, s->case_classifier, write_class);
  if (s->u_tokenizer) {
    // The tokenizer's kind serves as its tag, and read_u_tokenizer picks the reader by it.
    write_uint32_stream(f, s->u_tokenizer->kind);
    write_embedded_u_tokenizer_o(f, s->u_tokenizer);
  } else {
    write_uint32_stream(f, kAbsent);
  }
  write_member(f, kChmap, s->maps, write_maps);
  write_member(f, kClassifier, s->expansion_classifier, write_class);
  write_member(f, CLMATCHER_TAG, s->name_matcher, write_matcher);
  write_member(f, kQxData, s->extraction, write_extraction);
  return 0;
}

int32_t save_summarizer(const char* path, summarizer* s) {
  // Checked here as well as in write_summarizer because opening with "wb" empties an existing
  // file; a record that can't be written must not cost the old one.
  if (!s || !s->sentence_tokenizer || (!s->concept_matcher && !s->concept_set)) {
    say("Incorrect file type");
    return -1;
  }
  FILE* f = open_stream(path, "wb");
  if (!f) {
    say("Can't open file %s for writing.\n", path);
    return -1;
  }
  // The file header comes first and holds the tag as its second word, where load_summarizer looks
  // for it. write_summarizer then adds its own tag and version, so the tag appears twice.
  write_header_stream(f, 1, SUMMARIZER_TAG);
  write_summarizer(f, s);
  return close_file_cookies(f);
}

// Reads a record from its own tag on, so a file header must already have been consumed. The stream
// stays open for the caller, on failure too.
summarizer* read_summarizer(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != SUMMARIZER_TAG) {
    say("Incorrect file type");
    return nullptr;
  }
  if (!read_uint32_checked_stream(f, &version)) {
    say("Incorrect file type");
    return nullptr;
  }
  if (version < 1 || version > 7) {
    say("Unknown version");
    return nullptr;
  }
  summarizer* s = new_summarizer();
  if (!s) return nullptr;
  bool cut = false;
  if (!(s->sentence_tokenizer = held(read_tokenizer_o(f)))) return failed(s, false);
  bool with_concepts = false;
  // Only version 7 has the source word. Versions 1 to 6 go straight on to a matcher.
  if (version == 7) {
    uint32_t source = 0;
    if (!read_uint32_checked_stream(f, &source)) return failed(s, true);
    with_concepts = source != 0;
  }
  if (with_concepts) {
    if (!(s->concept_set = held(read_concepts(f)))) return failed(s, false);
  } else if (!(s->concept_matcher = held(read_clmatcher(f)))) {
    return failed(s, false);
  }
  // In versions 1 and 2 the word tagger has no tag word and is required; version 2 adds the case
  // classifier slot.
  if (version == 1 || version == 2) {
    if (!(s->word_tagger = held(read_wtagger(f)))) return failed(s, false);
    if (version == 2 && !read_member(f, kClassifier, &s->case_classifier, read_classifier, &cut))
      return failed(s, cut);
    return s;
  }
  // Version 5 put the special matcher ahead of the tagger, so it is read here and not at the end.
  // The returns below follow what each version added: 3 stops after the case classifier, 4 after
  // the maps, 5 after the expansion classifier, while 6 and 7 go on to the name matcher and
  // extraction data.
  if (version >= 5 && !read_member(f, CLMATCHER_TAG, &s->special_matcher, read_clmatcher, &cut))
    return failed(s, cut);
  if (!read_tagger(f, s, &cut) || !read_member(f, kClassifier, &s->case_classifier, read_classifier, &cut))
    return failed(s, cut);
  if (version == 3) return s;
  if (!read_u_tokenizer(f, s, &cut) || !read_member(f, kChmap, &s->maps, read_chmap, &cut)) return failed(s, cut);
  if (version == 4) return s;
  if (!read_member(f, kClassifier, &s->expansion_classifier, read_classifier, &cut)) return failed(s, cut);
  if (version == 5) return s;
  if (!read_member(f, CLMATCHER_TAG, &s->name_matcher, read_clmatcher, &cut) ||
      !read_member(f, kQxData, &s->extraction, read_qx_data, &cut))
    return failed(s, cut);
  return s;
}

summarizer* load_summarizer(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    say("Unable to open %s.\n", path ? path : "");
    return nullptr;
  }
  uint32_t first = 0, type = 0;
  // Only the second header word is checked. read_summarizer then checks the record's own tag,
  // which follows.
  if (!read_uint32_checked_stream(f, &first) || !read_uint32_checked_stream(f, &type) || type != SUMMARIZER_TAG) {
    say("Incorrect file type in %s.\n", path);
    close_file_cookies(f);
    return nullptr;
  }
  summarizer* s = read_summarizer(f);
  close_file_cookies(f);
  return s;
}
