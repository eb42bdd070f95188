// Configuration of a build: the header keys, the twelve parameters and the
// tokenizer self-test.
#include "rules/rule_build/li_build_config.h"

#include <ctype.h>
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_build/li_builder_internal.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "tagging/htagger/htagger.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_names.h"
#include "extract/language_pkg/language_pkg.h"
#include "tokenizers/case/case_semantic.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

// Configuration messages are kept below 200 characters.
constexpr size_t MESSAGE_LIMIT = 199;
constexpr uint64_t LINE_BUFFER = 1000;

// none has no entry in KEYS. find_key returns it for a line without a known key, and such a line
// is passed over without ending the header.
enum class key : uint32_t {
  tokenizer,
  concept_set,
  sentence_tokenizer,
  tagger,
  uhtagger,
  para,
  case_semantic,
  case_mapping,
  tags_to_expand,
  qlp,
  default_fields,
  ignore_fields,
  build_mode,
  synonym_list,
  none
};

// len is the length of text with its colon and without the final zero. It sets both how much is
// compared and where the value starts, so it must change together with text.
struct key_name {
  const char* text;
  size_t len;
  key k;
};

// Tested in this order; the first key the line begins with wins.
constexpr key_name KEYS[] = {
    {"tokenizer:", 10, key::tokenizer},
    {"concept:", 8, key::concept_set},
    {"sentence_tokenizer:", 19, key::sentence_tokenizer},
    {"tagger:", 7, key::tagger},
    {"uhtagger:", 9, key::uhtagger},
    {"PARA:", 5, key::para},
    {"CASE_SEMANTIC:", 14, key::case_semantic},
    {"CASE_MAPPING:", 13, key::case_mapping},
    {"tags_to_expand:", 15, key::tags_to_expand},
    {"qlp:", 4, key::qlp},
    {"default_fields:", 15, key::default_fields},
    {"ignore_fields:", 14, key::ignore_fields},
    {"build-mode:", 11, key::build_mode},
    {"synonym_list:", 13, key::synonym_list},
};

// A key must stand at the very start of the line and in the same case. *value then points just
// behind the colon, blanks included, so "qlp: x" gives " x"; it is left alone when no key fits. No
// key here is the beginning of another, so a new one can go anywhere in the table as long as that
// holds.
key find_key(const char* line, const char** value) {
  for (const key_name& k : KEYS) {
    if (strncmp(line, k.text, k.len) == 0) {
      *value = line + k.len;
      return k.k;
    }
  }
  return key::none;
}

// 1 for "debug" and "debug=shallow", 2 for "debug=deep", 0 for anything else.
uint32_t tracing_level(const char* mode) {
  // The whole text must be equal, so a trailing blank gives 0. Callers take 0 as "leave tracing as
  // it is"; no mode switches it off again.
  if (strcmp(mode, "debug") == 0 || strcmp(mode, "debug=shallow") == 0) return 1;
  if (strcmp(mode, "debug=deep") == 0) return 2;
  return 0;
}

// "prefix path", cut to the message limit, to the callback or the handler.
void send_open_failure(li_builder* b, li_builder_callback callback, const char* prefix, const char* path) {
  d_string* text = new_printf_d_string("%s%s", prefix, path);
  // Without memory the message is dropped; the callers handle the failed load the same way
  // regardless.
  if (!text) return;
  if (text->len > MESSAGE_LIMIT) {
    // A text of 250 bytes keeps bytes 0 to 198 and gets its end at 199. The stored length is then
    // set to agree with the buffer.
    text->buf[MESSAGE_LIMIT] = 0;
    set_len_d_string(text, MESSAGE_LIMIT);
  }
  send_message_li_builder(b, callback, text->buf);
  free_d_string(text);
}

// Number of tokens of text, 0 when the first token yields nothing.
uint32_t count_tokens(tokenizer_o* t, tkzo_state* state, const char* text) {
  if (!t->first_token(t, state, text)) return 0;
  // The token found by first_token counts as 1. A tokenizer that does not stop gives 1000, which
  // none of the expected counts equals, so its test fails.
  uint32_t n = 1;
  // A tokenizer that never reports the end must not hang the build.
  while (n < 1000 && t->next_token(t, state, text)) n++;
  return n;
}

// Replaces the workspace by one for the current package, or by null without a package. The old one
// is released with the package now in the builder, so a caller that changes packages has to
// release the workspace and clear the field first, as install_language_pkg does.
void set_language_workspace(li_builder* b) {
  if (b->language_workspace) free_language_pkg_workspace(b->language_workspace, b->language_package);
  b->language_workspace = b->language_package ? new_language_pkg_workspace(b->language_package) : nullptr;
}

// The package at path installed with a new workspace; nothing when it does not load.
void install_language_pkg(li_builder* b, const char* path) {
  // Loading comes first, so a path that fails leaves the installed package and its workspace in
  // use.
  language_pkg* p = load_language_pkg(path);
  if (!p) return;
  // The workspace belongs to the package it was made for.
  if (b->language_workspace) free_language_pkg_workspace(b->language_workspace, b->language_package);
  // Tells set_language_workspace below that the old workspace is gone; otherwise it would release
  // it a second time, and with the new package.
  b->language_workspace = nullptr;
  // The loader's reference becomes the builder's.
  set_language_pkg_li_builder(b, p);
  set_language_workspace(b);
}

// The new context is loaded before the old one is released, so a failed load keeps the old one and
// a later setting replaces an earlier one.
void install_language_context(li_builder* b, const char* path) {
  language_pkg_context* c = load_txt_language_pkg_context(path);
  if (!c) return;
  if (b->language_context) free_language_pkg_context(b->language_context, 0);
  b->language_context = c;
}

// The classifier builder is given the tagger; *loaded is a second pointer for the caller, who
// connects the tagger to the concept set later. It is written only on success, so callers start it
// as null.
void install_tagger(li_builder* b, const char* path, htagger** loaded) {
  htagger* t = load_htagger(path);
  if (!t) return;
  set_htagger_li_classifier_builder(b->classifier_builder, t);
  *loaded = t;
}

// Works like install_tagger. The header reader uses *loaded to ask the tagger for a tokenizer of
// its own.
void install_uhtagger(li_builder* b, const char* path, uhtagger** loaded) {
  uhtagger* t = load_uhtagger(path);
  if (!t) return;
  set_uhtagger_li_classifier_builder(b->classifier_builder, t);
  *loaded = t;
}

void install_case_mapping(li_builder* b, const char* path) {
  case_mapping* m = load_case_mapping(path);
  if (m) set_case_mapping_li_classifier_builder(b->classifier_builder, m);
}

// The concept set becomes the builder's, with one reference of its own.
void store_concept_set(li_builder* b, concepts* c) {
  if (b->concept_set) free_concepts(b->concept_set, (uint32_t)b->concept_set->owner);
  c->ref_count++;
  b->concept_set = c;
}

// Registers the joined default-field list as the default field.
void register_default_fields(li_builder* b, const char* list_text) {
  // The field's name is the joined text that the builder gives back after the list was added, not
  // the text of the line. An id of QB_ABSENT leaves default_field as it was.
  add_default_fields_li_builder(b, list_text);
  d_string* joined = new_d_string(64);
  if (!joined) return;
  join_default_fields_li_builder(joined, b);
  uint32_t id;
  add_field_li_builder(b, joined->buf, &id);
  if (id != QB_ABSENT) b->default_field = id;
  free_d_string(joined);
}

// The same steps as for the default fields, but the list comes without its key and the id goes to
// ignored_field.
void register_ignore_fields(li_builder* b, const char* value) {
  add_ignore_fields_li_builder(b, value);
  d_string* joined = new_d_string(64);
  if (!joined) return;
  join_ignore_fields_li_builder(joined, b);
  uint32_t id;
  add_field_li_builder(b, joined->buf, &id);
  if (id != QB_ABSENT) b->ignored_field = id;
  free_d_string(joined);
}

// What the header remembers for after its last line.
struct header_state {
  // These settings depend on one another while their lines may come in any order, so the texts are
  // kept until the header has been read. The two taggers are in the classifier builder already;
  // the pointers are kept only to connect them with the tokenizer and the concept set.
  d_string* tokenizer;
  d_string* concept_path;
  d_string* sentence_tokenizer;
  d_string* para;
  htagger* tagger;
  uhtagger* universal_tagger;
};

// A repeated key overwrites the earlier value, so the last line counts. If no string can be made,
// the slot stays null and the setting is treated as not given.
void remember(d_string** slot, const char* value) {
  if (!*slot) *slot = new_d_string(strlen(value) + 1);
  if (*slot) set_d_string(*slot, value);
}

// The tokenizer, concept, sentence tokenizer and paragraph values are only remembered. The other
// settings take effect at once, in the order of the file.
void apply_header_line(li_builder* b, header_state& h, const char* line) {
  const char* value = nullptr;
  switch (find_key(line, &value)) {
    case key::tokenizer: remember(&h.tokenizer, value); break;
    case key::concept_set: remember(&h.concept_path, value); break;
    case key::sentence_tokenizer: remember(&h.sentence_tokenizer, value); break;
    case key::para: remember(&h.para, value); break;
    case key::tagger: install_tagger(b, value, &h.tagger); break;
    case key::uhtagger: install_uhtagger(b, value, &h.universal_tagger); break;
    case key::case_semantic: {
      case_semantic* cs = load_from_txt_file_case_semantic(value);
      if (cs) set_case_semantic_li_classifier_builder(b->classifier_builder, cs);
      break;
    }
    case key::case_mapping: install_case_mapping(b, value); break;
    case key::tags_to_expand: install_language_context(b, value); break;
    case key::qlp: install_language_pkg(b, value); break;
    // A line with the key alone registers nothing and leaves the default field as it was.
    case key::default_fields:
      // The whole line, key included, is the list: the matcher drops the key.
      if (*value) register_default_fields(b, line);
      break;
    case key::ignore_fields: register_ignore_fields(b, value); break;
    case key::build_mode: {
      uint32_t level = tracing_level(value);
      if (level) b->tracing = level;
      // Done for whatever value the line has, while set_config_params_li_builder adds the names
      // only for a debug mode.
      add_rule_kind_names_li_builder(b);
      break;
    }
    case key::synonym_list: {
      clmatcher* m = load_clmatcher(value);
      if (m) set_synonym_list_li_builder(b, m);
      break;
    }
    case key::none: break;
  }
}

// Covers an empty line with or without its newline, and also ends the header at an indented line,
// even one with a known key. The cast is needed because isspace is not defined for negative
// values, which bytes above 127 can be as plain char.
bool ends_header(const char* line) {
  return line[0] == 0 || line[0] == '#' || isspace((unsigned char)line[0]);
}

}  // namespace

// The builder's own callback comes first, so the one passed in counts only without a builder or
// when the builder has none. The handler gets the text through "%s", so a percent sign in a path
// is not read as a format.
void send_message_li_builder(li_builder* b, li_builder_callback callback, const char* text) {
  if (b && b->callback) b->callback(text);
  else if (callback) callback(text);
  else REPORT_ERROR(ERR_ERROR, "%s", text);
}

// Runs the tokenizer over short rule texts and compares token counts. A tokenizer without one of
// the three required functions, or without a state, gives 0 and no message. Otherwise the tests
// that apply are all run, so several failures are reported in one go. The tokenizer is neither
// installed nor released here; that is left to the caller.
int32_t check_tokenizer_li_builder(tokenizer_o* t, li_builder* b, li_builder_callback callback,
                                   int32_t test_everything) {
  if (!t || !t->new_state || !t->first_token || !t->next_token) return 0;
  tkzo_state* state = t->new_state(t);
  if (!state) return 0;
  struct test {
    const char* text;
    uint32_t expected;
    bool applies;
    const char* message;
  };
  // Which tests apply depends on what the builder holds at the time of the call. The header reader
  // calls this after the last header line, so a tagger named below the tokenizer counts as well.
  bool stemming = test_everything || (b && b->language_package);
  bool tagging = test_everything ||
                 (b && b->classifier_builder && (b->classifier_builder->htagger || b->classifier_builder->uhtagger));
  // Only the number of tokens is compared. A mark has to stay with its word: book@N must be one
  // token, and the four tags separated by blanks must give four.
  const test tests[] = {
      {"_per{ab}", 3, true, "Tokenizer doesn't tokenize _per{ab} correctly"},
      {"book@N", 1, stemming, "Tokenizer doesn't tokenize book@N correctly for stemming rules "},
      {"book@", 1, stemming, "Tokenizer doesn't tokenize book@ correctly for stemming rules "},
      {":N :Npl :V3sg :PUNC", 4, tagging, "Tokenizer doesn't tokenize correctly to handle taggging rules "},
  };
  int32_t ok = 1;
  for (const test& x : tests) {
    if (!x.applies) continue;
    if (count_tokens(t, state, x.text) != x.expected) {
      send_message_li_builder(b, callback, x.message);
      ok = 0;
    }
  }
  // Unlike the functions tested at the start, free_state may be absent.
  if (t->free_state) t->free_state(t, state, state->owner);
  return ok;
}

// Works in two steps: the header lines are applied or remembered up to the line that ends the
// header, then the remembered settings are carried out in a fixed order, whatever their order in
// the file. A setting that does not load is left out and the result is still 1.
int32_t read_config_li_builder(FILE* file, li_builder* b, li_builder_engine* e) {
  (void)e;
  if (!file || !b) return 1;
  d_string* line = new_d_string(LINE_BUFFER);
  if (!line) return 1;
  header_state h = {};
  while (read_line_d_string(line, file)) {
    // The line that ends the header has been read by now, so the file stands behind it for whoever
    // reads on.
    if (ends_header(line->buf)) break;
    apply_header_line(b, h, line->buf);
  }
  free_d_string(line);

  li_classifier_builder* cb = b->classifier_builder;
  // Stays null when no tokenizer was loaded through the header; the concept set's own may then be
  // used.
  tokenizer_o* chosen = nullptr;
  // A universal tagger with a tokenizer of its own segments the words.
  u_tokenizer_o* universal = h.universal_tagger ? get_tokenizer_uhtagger(h.universal_tagger) : nullptr;
  // With a universal tokenizer, a tokenizer line in the header is not even loaded.
  if (universal) {
    tokenizer_o* t = new_from_u_tokenizer_o_tokenizer_o(universal);
    if (t) {
      set_tokenizer_li_classifier_builder(cb, t);
      check_tokenizer_li_builder(t, b, nullptr, 0);
      chosen = t;
    }
  } else if (h.tokenizer) {
    tokenizer_o* t = load_from_file_tokenizer_o(h.tokenizer->buf);
    if (t) {
      set_tokenizer_li_classifier_builder(cb, t);
      // On this path a tokenizer that fails its test stays installed.
      check_tokenizer_li_builder(t, b, nullptr, 0);
      // The tagger is given the same tokenizer as the rules, so both see the same words.
      if (h.tagger) set_tokenizer_htagger(h.tagger, t);
      chosen = t;
    }
  }
  if (h.concept_path) {
    concepts* c = load_concepts(h.concept_path->buf);
    if (!c) {
      send_open_failure(b, nullptr, "Unable to open concept file ", h.concept_path->buf);
    } else {
      // Either way the rules and the concept set share one tokenizer: the chosen one goes to the
      // set or, without one, the set's own goes to the builder.
      if (chosen) {
        set_tokenizer_concepts(c, chosen);
      } else {
        tokenizer_o* own = get_tokenizer_concepts(c);
        if (own) {
          check_tokenizer_li_builder(own, b, nullptr, 0);
          set_tokenizer_li_classifier_builder(cb, own);
        }
      }
      if (h.tagger) set_htagger_concepts(c, h.tagger);
      store_concept_set(b, c);
    }
  }
  if (h.sentence_tokenizer) {
    // A sentence tokenizer that does not load is reported and the header is still carried out,
    // whereas set_config_params_li_builder stops there with 0.
    sentence_tkzo* st = load_sentence_tkzo(h.sentence_tokenizer->buf);
    if (!st) {
      send_open_failure(b, nullptr, "Unable to open sentence_tokenizer file ", h.sentence_tokenizer->buf);
    } else {
      set_sentence_tokenizer_li_classifier_builder(cb, st);
      // Recorded only when loaded: a rule set that splits sentences needs a splitter.
      b->has_sentence_tokenizer = 1;
    }
  }
  if (h.para) set_paragraph_tokenizer_li_classifier_builder(cb, h.para->buf);
  free_d_string(h.tokenizer);
  free_d_string(h.concept_path);
  free_d_string(h.sentence_tokenizer);
  free_d_string(h.para);
  return 1;
}

// Carries out the same kinds of settings from arguments, where null leaves a setting alone. A
// sentence tokenizer or concept file that does not load ends the call with 0, and what was
// installed before it stays in the builder.
int32_t set_config_params_li_builder(li_builder* b, const char* tokenizer, const char* sentence_tokenizer,
                                     const char* tagger, const char* uhtagger_path, const char* case_mapping_path,
                                     const char* concepts_path, const char* language_pkg_path,
                                     const char* language_context, const char* paragraph,
                                     const char* default_fields, const char* ignore_fields,
                                     const char* build_mode, li_builder_callback callback) {
  if (!b) return 0;
  // Stored first, so that messages sent during this call and later ones go to it.
  b->callback = callback;
  li_classifier_builder* cb = b->classifier_builder;
  tokenizer_o* chosen = nullptr;
  if (tokenizer) {
    tokenizer_o* t = load_from_file_tokenizer_o(tokenizer);
    if (t) {
      // Here a tokenizer that fails its test is released and chosen stays null, which lets the
      // concept set's tokenizer take its place below.
      if (check_tokenizer_li_builder(t, b, callback, 0)) {
        set_tokenizer_li_classifier_builder(cb, t);
        chosen = t;
      } else {
        free_tokenizer_o(t, t->owner);
      }
    }
  }
  if (sentence_tokenizer) {
    sentence_tkzo* st = load_sentence_tkzo(sentence_tokenizer);
    if (!st) {
      send_open_failure(b, callback, "Unable to open sentence_tokenizer file ", sentence_tokenizer);
      return 0;
    }
    set_sentence_tokenizer_li_classifier_builder(cb, st);
    b->has_sentence_tokenizer = 1;
  }
  htagger* loaded_tagger = nullptr;
  uhtagger* loaded_uhtagger = nullptr;
  if (tagger) install_tagger(b, tagger, &loaded_tagger);
  if (uhtagger_path) install_uhtagger(b, uhtagger_path, &loaded_uhtagger);
  if (case_mapping_path) install_case_mapping(b, case_mapping_path);
  if (concepts_path) {
    concepts* c = load_concepts(concepts_path);
    if (!c) {
      send_open_failure(b, callback, "Unable to open concepts file ", concepts_path);
      return 0;
    }
    if (chosen) {
      set_tokenizer_concepts(c, chosen);
    } else {
      tokenizer_o* own = get_tokenizer_concepts(c);
      // The set's own tokenizer is installed only if it passes the test. If it fails it is not
      // released, since it belongs to the set, and the builder keeps the tokenizer it had.
      if (own && check_tokenizer_li_builder(own, b, callback, 0)) set_tokenizer_li_classifier_builder(cb, own);
    }
    if (loaded_tagger) set_htagger_concepts(c, loaded_tagger);
    store_concept_set(b, c);
  }
  // Package and context are taken only as a pair; one without the other is passed over, while the
  // header can set each by itself.
  if (language_pkg_path && language_context) {
    install_language_pkg(b, language_pkg_path);
    install_language_context(b, language_context);
  }
  if (paragraph) set_paragraph_tokenizer_li_classifier_builder(cb, paragraph);
  if (default_fields) {
    // The argument comes without the key, so it is put in front: "title,body" is registered as
    // "default_fields:title,body".
    d_string* text = new_printf_d_string("default_fields:%s", default_fields);
    uint32_t id;
    if (text) add_field_li_builder(b, text->buf, &id);
    // text is tested again because id is given a value only when the text could be made.
    if (text && id != QB_ABSENT) b->default_field = id;
    free_d_string(text);
  }
  if (ignore_fields) {
    uint32_t id;
    add_field_li_builder(b, ignore_fields, &id);
    if (id != QB_ABSENT) b->ignored_field = id;
  }
  if (build_mode) {
    uint32_t level = tracing_level(build_mode);
    if (level) {
      b->tracing = level;
      add_rule_kind_names_li_builder(b);
    }
  }
  return 1;
}
