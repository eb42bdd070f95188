// htagger: records, the stored forms v1-5 with shared-object cookies, files and releases.
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/htagger/htagger.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// False when no whole word could be read, which keeps a cut stream apart from a word that happens
// to be 0.
bool word(FILE* stream, uint32_t* w) { return read_uint32_checked_stream(stream, w); }

void release_fso(fsobject* f, int32_t owner) {
  release_fso_for_owner(f, owner);
}

// Frees every member of an older model or the HN tagger, then the record.
void model_parts_free(htagger* t, int32_t owner) {
  // Members may be missing, because model_failed sends half-read models here as well.
  free_hntagger(t->hn, owner);
  if (t->dic) free_mdic(t->dic, owner);
  release_fso(t->rules, owner);
  if (t->tokenizer) free_tokenizer_o(t->tokenizer, (uint32_t)owner);
  if (t->multiwords) release_classifier(t->multiwords, owner);
  free_htagger_rules(t->rule_table, owner);
  // The alphabet is released under key 0 whatever the owner, which matches the reference that
  // read_older_parts takes on an alphabet with owner 0.
  if (t->classes) release_alph_o(t->classes, 0);
  if (t->class_starts) free_array(t->class_starts);
  if (t->class_values) free_array(t->class_values);
  if (t->renames) release_static_hash_string(t->renames, owner);
  free_mem(t);
}

// Releases what has been read so far and gives null, so a reader can leave in one statement.
// report is true for failed words, int arrays and checks made in this file, and false after the
// other part readers.
htagger* model_failed(htagger* t, bool report) {
  if (report) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  model_parts_free(t, t->owner);
  return nullptr;
}

// One weight per rule; class starts ascending inside the values.
bool model_consistent(const htagger* t) {
  // Extra weights are accepted, too few are not: three outputs with two weights are refused, as a
  // rule would have no weight.
  const htagger_rules* r = t->rule_table;
  if (!r || !r->outputs || !r->weights || r->weights->size < r->outputs->count) return false;
  // Version 1 has no class parts, so null starts are valid and end the check.
  if (t->class_starts) {
    if (!t->class_values || !t->classes || !t->classes->size) return false;
    // Class a runs from starts[a] to starts[a + 1] (the last to the end of the values).
    uint32_t classes = t->classes->size(t->classes);
    // Two classes with three starts check all three; with two starts they check two, and the last
    // class runs to the end of the values. classes + 1 is computed only when classes is below the
    // array's size, so it cannot wrap.
    uint32_t checked = classes < t->class_starts->size ? classes + 1 : t->class_starts->size;
    uint32_t previous = 0;
    for (uint32_t a = 0; a < checked; a++) {
      int32_t s = t->class_starts->items[a];
      // The sign is tested before the casts. Equal neighbours pass and mean an empty class, and a
      // start equal to the number of values passes too. Starts 2, 0 fail at the second, since 0 is
      // below 2.
      if (s < 0 || (uint32_t)s < previous || (uint32_t)s > t->class_values->size) return false;
      previous = (uint32_t)s;
    }
  }
  return true;
}

// Rows 5-13 of the stored form.
htagger* read_older_parts(FILE* stream, htagger* t, uint32_t version) {
  // Parts follow one another with nothing between them to name them, so this order must match
  // write_older_parts. Each is stored in t at once, so that model_failed can release it if a later
  // one fails.
  if (!(t->dic = read_mdic(stream))) return model_failed(t, false);
  if (!(t->rules = read_internal_fsobject(stream))) return model_failed(t, false);
  if (!(t->tokenizer = read_tokenizer_o(stream))) return model_failed(t, false);
  // The model's reference, so that a workspace holding the tokenizer too keeps it alive.
  if (t->tokenizer->ref_count == 0) t->tokenizer->ref_count = 1;
  if (!(t->multiwords = read_classifier(stream))) return model_failed(t, false);
  // Attached to t before it is filled, so a failure among its three lists releases it with the
  // model.
  if (!(t->rule_table = new_htagger_rules())) return model_failed(t, false);
  htagger_rules* r = t->rule_table;
  if (!(r->stored = read_into_d_strings(nullptr, stream))) return model_failed(t, false);
  if (!(r->outputs = read_into_d_strings(nullptr, stream))) return model_failed(t, false);
  if (!(r->weights = read_int_array(stream))) return model_failed(t, true);
  if (version >= 2) {
    if (!(t->classes = read_alph_o(stream))) return model_failed(t, false);
    // The model's reference: the stream may share the alphabet with other holders.
    if (t->classes->owner == 0) add_ref_alph_o(t->classes);
    if (!(t->class_starts = read_int_array(stream))) return model_failed(t, true);
    if (!(t->class_values = read_int_array(stream))) return model_failed(t, true);
  }
  if (version >= 3) {
    // One word tells whether a renaming table follows; a value that is neither of the two known
    // ones is refused.
    uint32_t w = 0;
    if (!word(stream, &w)) return model_failed(t, true);
    if (w == HTAGGER_RENAMES_MARK) {
      if (!(t->renames = read_static_hash_string(stream))) return model_failed(t, false);
    } else if (w != QB_ABSENT) {
      return model_failed(t, true);
    }
  }
  // Left to the end because it compares parts with one another.
  if (!model_consistent(t)) return model_failed(t, true);
  return t;
}

htagger* read_body(FILE* stream, uint32_t version) {
  htagger* t = new_htagger();
  if (!t) return nullptr;
  if (version >= 4) {
    // Set before the marker is read, so both kinds of model get it; below version 4 the encoding
    // stays 0 from the zeroed record.
    t->encoding = 3;
    uint32_t w = 0;
    if (!word(stream, &w)) return model_failed(t, true);
    if (w == HTAGGER_HN_MARK) {
      if (!(t->hn = read_hntagger(stream))) return model_failed(t, false);
      // An HN model ends here: no older parts follow it in the stream, and their members stay
      // null.
      return t;
    }
    if (w != QB_ABSENT) return model_failed(t, true);
  }
  return read_older_parts(stream, t, version);
}

// Writes the parts in the order in which read_older_parts takes them; a change to one needs the
// same change in the other.
void write_older_parts(FILE* stream, htagger* t, uint32_t version) {
  write_mdic(stream, t->dic);
  if (t->rules && t->rules->write) t->rules->write(t->rules, stream);
  write_body_tokenizer_o(t->tokenizer, stream);
  write_classifier(stream, t->multiwords);
  htagger_rules* r = t->rule_table;
  write_d_strings(stream, r->stored);
  write_d_strings(stream, r->outputs);
  write_int_array(stream, r->weights);
  if (version >= 2) {
    write_alph_o(stream, t->classes);
    write_int_array(stream, t->class_starts);
    write_int_array(stream, t->class_values);
  }
  if (version >= 3) {
    if (t->renames) {
      write_uint32_stream(stream, HTAGGER_RENAMES_MARK);
      write_static_hash_string(stream, t->renames);
    } else {
      // The absent word is needed because a version 3 reader takes one word here in either case.
      write_uint32_stream(stream, QB_ABSENT);
    }
  }
}

}  // namespace

htagger* new_htagger(void) {
  // Zeroed memory gives null members and owner 0, so the record can be released at every stage of
  // reading.
  htagger* t = (htagger*)alloc_zeroed_mem(sizeof(htagger));
  if (t) t->refcount = 1;
  return t;
}

htagger_rules* new_htagger_rules(void) {
  htagger_rules* r = (htagger_rules*)alloc_zeroed_mem(sizeof(htagger_rules));
  if (r) r->refcount = 1;
  return r;
}

// A table with another owner is left alone, a shared one loses one reference, and the last holder
// frees the lists with the record.
void free_htagger_rules(htagger_rules* r, int32_t owner) {
  if (!r || r->owner != owner) return;
  if (r->refcount > 1) {
    r->refcount--;
    return;
  }
  if (r->stored) free_d_strings(r->stored, 0);
  if (r->outputs) free_d_strings(r->outputs, 0);
  if (r->weights) free_array(r->weights);
  free_mem(r);
}

uint32_t write_version_htagger(const htagger* t) {
  int32_t date = get_compatibility_date();
  // Date 0 sets no target and gives the newest form. 20090728 is one day short of version 5 and
  // gives 4; 20030603 gives 3.
  uint32_t version = date == 0 || date >= 20090729 ? 5 : date >= 20030604 ? 4 : 3;
  // Version 3 has no place for an HN tagger: 4 is the oldest layout that holds one.
  if (version == 3 && t && t->hn) version = 4;
  return version;
}

htagger* read_htagger(FILE* stream) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != HTAGGER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (version < 1 || version > 5) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // The older forms have no shared-object record, so their body starts right after the header.
  if (version < 5) return read_body(stream, version);
  uint32_t flag = 0, cookie = 0;
  if (!word(stream, &flag) || !word(stream, &cookie)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Flag 0 means that the tagger was defined earlier in this stream and no body follows; the
  // cookie finds it.
  if (flag == 0) {
    htagger* seen = (htagger*)get_kind_object_from_file_cookies(cookie, HTAGGER_TAG, stream);
    if (!seen) {
      REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      return nullptr;
    }
    seen->refcount++;  // the new holder's reference
    return seen;
  }
  htagger* t = read_body(stream, version);
  // Registered after a whole body has been read, so a failed read leaves no entry that a later
  // reference could find.
  if (t) set_kind_object_file_cookies(cookie, t, HTAGGER_TAG, stream);
  return t;
}

void write_htagger(FILE* stream, htagger* t) {
  if (!t) return;
  // Chosen once, so that the header and the layout below agree.
  uint32_t version = write_version_htagger(t);
  write_header_stream(stream, HTAGGER_TAG, version);
  if (version == 5) {
    uint32_t cookie = 0;
    // A tagger already written to this stream takes four words in all: tag, version, flag 0 and
    // its cookie.
    if (find_cookie_file_cookies(stream, t, &cookie)) {
      write_reference_file_cookies(stream, cookie);
      return;
    }
    write_definition_file_cookies(stream, add_object_file_cookies(stream, t));
  }
  if (version >= 4) {
    if (t->hn) {
      write_uint32_stream(stream, HTAGGER_HN_MARK);
      write_hntagger(stream, t->hn);
      // Returns as read_body does for this marker: the older parts are not written beside an HN
      // tagger.
      return;
    }
    write_uint32_stream(stream, QB_ABSENT);
  }
  write_older_parts(stream, t, version);
}

htagger* load_htagger(const char* path) {
  // The path takes the place of %s in both messages.
  return load_typed_file_stream(path, HTAGGER_TAG, read_htagger, "Unable to open %s.", "Unknown file type in %s.");
}

void free_htagger(htagger* t, int32_t owner) {
  if (!t || t->owner == -1) return;  // a rebuilt image lives in its region
  if (t->refcount > 1) {
    // While others hold the tagger, a release under another key changes nothing, not even the
    // count.
    if (t->owner == owner) t->refcount--;
    return;
  }
  // The last reference goes whether or not the key matches the tagger's owner.
  model_parts_free(t, owner);
}
