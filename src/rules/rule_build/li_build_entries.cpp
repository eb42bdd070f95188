// The build entries and the external classifier.
#include "rules/rule_build/li_build_entries.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "rules/rule_sets/eli.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_assemble.h"
#include "rules/rule_build/li_build_config.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"

namespace {

constexpr uint64_t LINE_BUFFER = 1000;

// The twelve parameters passed along together.
struct params {
  // The order of the members is part of the contract: the entries fill this struct by position,
  // and apply passes the members on one by one.
  const char* tokenizer;
  const char* sentence_tokenizer;
  const char* tagger;
  const char* uhtagger;
  const char* case_mapping;
  const char* concepts;
  const char* language_pkg;
  const char* language_context;
  const char* paragraph;
  const char* default_fields;
  const char* ignore_fields;
  const char* build_mode;
};

// Returns the result of set_config_params_li_builder. build_from_config_li_params gives up on 0,
// while the entries that import collections ignore it.
int32_t apply(li_builder* b, const params& p, li_builder_callback callback) {
  return set_config_params_li_builder(b, p.tokenizer, p.sentence_tokenizer, p.tagger, p.uhtagger, p.case_mapping,
                                      p.concepts, p.language_pkg, p.language_context, p.paragraph, p.default_fields,
                                      p.ignore_fields, p.build_mode, callback);
}

// One build's builder and engine.
struct build {
  li_builder* b;
  li_builder_engine* e;
};

// The engine is created only when there is a builder. A false return can leave a builder without
// an engine, so finish has to run after a failed start too.
bool start(build& w, li_builder_callback callback) {
  w.b = new_li_builder();
  w.e = w.b ? new_li_builder_engine() : nullptr;
  // Set before any file is read, so that messages sent during import, header and rules find the
  // callback in the builder.
  if (w.b) w.b->callback = callback;
  return w.b && w.e;
}

// Releases the engine first and then the builder. Either may be null after a failed start.
void finish(build& w) {
  if (w.e) free_li_builder_engine(w.e, 0);
  if (w.b) free_li_builder(w.b, w.b->owner);
}

// Gives null for a null path as well as for a file that does not open, so callers test only the
// stream.
FILE* open_rules(const char* path) { return path ? open_stream(path, "r") : nullptr; }

// Loads every collection into the builder's list in order, restores the
// first and merges the others. False for a count without paths, a collection
// that cannot be read or one whose tables contradict each other.
bool import_elis(build& w, uint32_t count, const char* const* paths) {
  if (count == 0) return true;
  if (!paths) return false;
  li_builder* b = w.b;
  // All collections are loaded before the first is restored, so a path that cannot be read ends
  // the build before any of them has been imported.
  for (uint32_t i = 0; i < count; i++) {
    eli* collection = load_eli(paths[i]);
    if (!collection) {
      d_string* text = new_printf_d_string("Unable to open %s", paths[i] ? paths[i] : "(null)");
      if (text) send_message_li_builder(b, nullptr, text->buf);
      free_d_string(text);
      return false;
    }
    // Once stored, the collection is reached through the builder's list. If storing fails nothing
    // else holds it, so it is freed here.
    if (!set_ptr_array(b->elis, b->eli_count, collection)) {
      free_eli(collection, collection->owner);
      return false;
    }
    // Raised only after a successful store, so the count covers filled slots only.
    b->eli_count++;
  }
  // An inconsistent collection is refused (and reported) by the import
  // itself: the build gives none rather than going on without it.
  if (!restore_eli_li_builder(b, (eli*)get_ptr_array(b->elis, 0), w.e)) return false;
  // Starts at 1 because the first collection was restored above; the others are merged in the
  // order of their paths.
  for (uint32_t i = 1; i < count; i++)
    if (!merge_eli_li_builder(b, (eli*)get_ptr_array(b->elis, i), w.e)) return false;
  return true;
}

void report_unopened(li_builder* b, li_builder_callback callback, const char* path) {
  d_string* text = new_printf_d_string("Unable to open %s", path ? path : "(null)");
  if (text) send_message_li_builder(b, callback, text->buf);
  free_d_string(text);
}

// The file is opened before a builder exists, so a failure to open goes to the error handler even
// when a callback was given.
li* build_from_lirdl(const char* path, li_builder_callback callback) {
  FILE* f = open_rules(path);
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path ? path : "(null)");
    return nullptr;
  }
  build w = {};
  li* result = nullptr;
  if (start(w, callback)) {
    // Header and rules share one stream: the configuration has to be read first, and the rule
    // reader goes on where it stopped.
    read_config_li_builder(f, w.b, w.e);
    read_rules_li_builder(f, path, w.b, w.e);
    result = build_li_from_li_builder(w.b, w.e);
  }
  // Runs on every path, also after a failed start. The result has to be built before this, since
  // the builder and engine are gone afterwards.
  finish(w);
  close_stream(f);
  return result;
}

// The collection entries after their first check; header says whether the
// rule file starts with a configuration header (else p is applied).
eli* build_eli(uint32_t count, const char* const* paths, const char* path, const params* p,
               li_builder_callback callback) {
  // With neither a collection nor a rule file there is nothing to store. The rule set entry
  // build_from_lirdl_li_and_elis differs here and builds an empty set.
  if (count == 0 && !path) return nullptr;
  build w = {};
  eli* result = nullptr;
  FILE* f = nullptr;
  if (start(w, callback)) {
    // Set before the import and the rule lines, and only for builds that end in a stored
    // collection.
    w.b->record_pairs = 1;
    bool ok = import_elis(w, count, paths);
    if (ok && path) {
      // The result is not looked at: a parameter that fails does not stop the build here.
      if (p) apply(w.b, *p, callback);
      f = open_rules(path);
      if (!f) {
        report_unopened(w.b, callback, path);
        // A rule file that was asked for but does not open drops the whole build, even when the
        // collections were imported.
        ok = false;
      } else {
        // With parameters no header is read, so the first line of the file is already a rule line.
        if (!p) read_config_li_builder(f, w.b, w.e);
        read_rules_li_builder(f, path, w.b, w.e);
      }
    }
    if (ok) result = build_eli_from_li_builder(w.b, w.e);
  }
  finish(w);
  if (f) close_stream(f);
  return result;
}

}  // namespace

// Same build as build_from_lirdl_li with no callback.
li* build_simple_from_lirdl_li(const char* path) { return build_from_lirdl(path, nullptr); }

li* build_from_lirdl_li(const char* path, li_builder_callback callback) { return build_from_lirdl(path, callback); }

li* build_from_config_li_params(const char* path, const char* tokenizer, const char* sentence_tokenizer,
                                const char* tagger, const char* uhtagger, const char* case_mapping,
                                const char* concepts, const char* language_pkg, const char* language_context,
                                const char* paragraph, const char* default_fields, const char* ignore_fields,
                                const char* build_mode, li_builder_callback callback) {
  FILE* f = open_rules(path);
  if (!f) {
    d_string* text = new_printf_d_string("Unable to open file %s", path ? path : "(null)");
    if (!text) return nullptr;
    // Cuts the message to 199 characters. "Unable to open file " takes 20 of them, so at most 179
    // characters of the path remain. The terminator and the stored length are set together to keep
    // the string consistent.
    if (text->len > 199) {
      text->buf[199] = 0;
      set_len_d_string(text, 199);
    }
    // There is no builder yet to send the message through, so the choice between callback and
    // error handler is made here.
    if (callback) callback(text->buf);
    else REPORT_ERROR(ERR_ERROR, "%s", text->buf);
    free_d_string(text);
    return nullptr;
  }
  params p = {tokenizer, sentence_tokenizer, tagger,  uhtagger,       case_mapping,  concepts,
              language_pkg, language_context, paragraph, default_fields, ignore_fields, build_mode};
  build w = {};
  li* result = nullptr;
  // The short circuit matters: apply needs the builder that start creates, and a configuration
  // that returns 0 skips the rules and leaves the result null.
  if (start(w, callback) && apply(w.b, p, callback)) {
    read_rules_li_builder(f, path, w.b, w.e);
    result = build_li_from_li_builder(w.b, w.e);
  }
  finish(w);
  close_stream(f);
  return result;
}

li* build_from_config_li_params_and_elis(const char* path, const char* tokenizer, const char* sentence_tokenizer,
                                         const char* tagger, const char* uhtagger, const char* case_mapping,
                                         const char* concepts, const char* language_pkg,
                                         const char* language_context, const char* paragraph,
                                         const char* default_fields, const char* ignore_fields,
                                         const char* build_mode, uint32_t count, const char* const* paths,
                                         li_builder_callback callback) {
  // The rule file is opened before the collections are loaded, so when both are missing only the
  // rule file is reported.
  FILE* f = open_rules(path);
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path ? path : "(null)");
    return nullptr;
  }
  params p = {tokenizer, sentence_tokenizer, tagger,  uhtagger,       case_mapping,  concepts,
              language_pkg, language_context, paragraph, default_fields, ignore_fields, build_mode};
  build w = {};
  li* result = nullptr;
  // A failed import leaves the result null; the parameters and rules are then not read at all.
  if (start(w, callback) && import_elis(w, count, paths)) {
    // A configuration that fails has sent its message; the build goes on.
    apply(w.b, p, callback);
    read_rules_li_builder(f, path, w.b, w.e);
    result = build_li_from_li_builder(w.b, w.e);
  }
  finish(w);
  close_stream(f);
  return result;
}

li* build_from_lirdl_li_and_elis(uint32_t count, const char* const* paths, const char* path,
                                 li_builder_callback callback) {
  // The collections come before the rule file here, so a bad collection ends the build without the
  // file being opened.
  build w = {};
  li* result = nullptr;
  FILE* f = nullptr;
  if (start(w, callback) && import_elis(w, count, paths)) {
    // A rule file that does not open is passed over: the collections alone build the rule set.
    f = open_rules(path);
    if (f) {
      read_config_li_builder(f, w.b, w.e);
      read_rules_li_builder(f, path, w.b, w.e);
    }
    result = build_li_from_li_builder(w.b, w.e);
  }
  finish(w);
  if (f) close_stream(f);
  return result;
}

eli* build_from_lirdl_eli_and_elis(uint32_t count, const char* const* paths, const char* path,
                                   li_builder_callback callback) {
  // The null in place of the parameters makes build_eli read the file's own header.
  return build_eli(count, paths, path, nullptr, callback);
}

eli* build_from_config_eli_params_and_elis(uint32_t count, const char* const* paths, const char* path,
                                           const char* tokenizer, const char* sentence_tokenizer,
                                           const char* tagger, const char* uhtagger, const char* case_mapping,
                                           const char* concepts, const char* language_pkg,
                                           const char* language_context, const char* paragraph,
                                           const char* default_fields, const char* ignore_fields,
                                           const char* build_mode, li_builder_callback callback) {
  // Lives on this frame; build_eli uses the pointer only during the call.
  params p = {tokenizer, sentence_tokenizer, tagger,  uhtagger,       case_mapping,  concepts,
              language_pkg, language_context, paragraph, default_fields, ignore_fields, build_mode};
  return build_eli(count, paths, path, &p, callback);
}

// The new classifier is built completely before the rule set is touched, so a file that does not
// open or a build that fails leaves the old one in place. A null rule set returns 0 without a
// message.
int32_t add_external_li_classifier_li(li* rules, const char* path) {
  if (!rules) return 0;
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open %s", path ? path : "(null)");
    return 0;
  }
  li_classifier_builder* cb = new_li_classifier_builder();
  li_classifier_work* work = new_li_classifier_work();
  d_string* line = new_d_string(LINE_BUFFER);
  d_string* name = new_d_string(64);
  d_string* body = new_d_string(256);
  hash_long* folded = new_hash_long(5);
  li_classifier* built = nullptr;
  if (cb && work && line && name && body && folded) {
    // The classifier's entries are to be split by the same tokenizer that the rule set uses.
    set_tokenizer_li_classifier_builder(cb, find_tokenizer_li(rules));
    // The builder is given the rule set's own alphabet object, not a copy, so both name concepts
    // through the same table. The reference is counted before the pointer is shared.
    if (rules->alphabet) add_ref_alph_o(rules->alphabet);
    cb->concept_alphabet = rules->alphabet;
    folded->refcount = 1;
    if (cb->folded_concepts) free_hash_long(cb->folded_concepts);
    cb->folded_concepts = folded;
    // The builder now holds the table; clearing the local pointer keeps the cleanup below from
    // freeing it a second time.
    folded = nullptr;
    while (read_line_d_string(line, f)) {
      const char* text = line->buf;
      // Only a '#' in the first column marks a comment here. Lines are not passed through
      // strip_comment_li_line, so a later '#' stays part of the entry.
      if (text[0] == '#') continue;
      uint32_t kind;
      if (strncmp(text, "CLASSIFIER:", 11) == 0 || strncmp(text, "REGEX:", 6) == 0) {
        // kind is read only after a successful parse; a malformed entry is skipped and the loop
        // goes on.
        if (!parse_entry_li_classifier(&kind, name, body, text)) continue;
        if (kind == 1) add_classifier_entry_li_classifier_builder(cb, name->buf, body->buf);
        else add_regex_entry_li_classifier_builder(cb, name->buf, body->buf);
      } else if (strncmp(text, "CASE_INSENSITIVE_MATCH:", 23) == 0) {
        // 23 is the length of "CASE_INSENSITIVE_MATCH:", so the concept name starts right behind
        // the colon.
        add_case_insensitive_concept_li_classifier_builder(cb, text + 23);
      }
    }
    built = build_from_builder_li_classifier(cb, work);
  }
  // The previous classifier is freed only now that its replacement exists.
  if (built) {
    if (rules->second_classifier) free_li_classifier(rules->second_classifier, rules->second_classifier->owner);
    rules->second_classifier = built;
  }
  if (folded) free_hash_long(folded);
  free_d_string(line);
  free_d_string(name);
  free_d_string(body);
  if (work) free_li_classifier_work(work, 0);
  if (cb) free_li_classifier_builder(cb, cb->owner);
  close_stream(f);
  return built ? 1 : 0;
}
