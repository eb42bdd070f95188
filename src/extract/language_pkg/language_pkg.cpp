// Language packages: reading, user lists, tag classes and term expansion.
#include "extract/language_pkg/language_pkg.h"

#include <string.h>

#include "platform/native_path.h"
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_long.h"
#include "containers/hash/hash_string.h"
#include "containers/static_hash/static_hash_string.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "base/language_codes/language_codes.h"
#include "tokenizers/sentence/token_list.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_compound.h"
#include "morphology/mrph_dic/mrph_dic.h"
#include "morphology/mrph_dic/mrph_dic_builder.h"
#include "morphology/wdic/wdic.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/load/refused_file.h"
#include "base/error/report_count.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "tagging/wtagger/wtagger.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

bool read_word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

// Each link is tested, so a null package, or one without a tagger or dictionary, gives null.
// free_language_pkg_workspace relies on this when it is passed no package.
tokenizer_o* tagger_tokenizer(language_pkg* p) {
  return p && p->tagger && p->tagger->dic ? p->tagger->dic->tokenizer : nullptr;
}

mdic* tagger_morphology(language_pkg* p) {
  return p && p->tagger && p->tagger->dic ? p->tagger->dic->morphology : nullptr;
}

// Needs p->tagger to be in place already. An id whose tag can't be looked up becomes ABSENT, so
// the array has no entry left at its zeroed value.
void lookup_tag_ids(language_pkg* p) {
  static const char* const names[4] = {"A", "N", "Npl", "PN"};
  alph_o* a = p->tagger && p->tagger->dic && p->tagger->dic->paradigms ? p->tagger->dic->paradigms->alph : nullptr;
  for (uint32_t i = 0; i < 4; i++) p->tag_ids[i] = a && a->find ? a->find(a, names[i], nullptr) : ABSENT;
}

// Reads one optional member: a presence word, then the member when the word
// is slot. False when the stream ends early or the member does not read.
template <typename T>
bool read_member(FILE* f, uint32_t slot, T** out, T* (*reader)(FILE*)) {
  uint32_t w;
  if (!read_word(f, &w)) return false;
  // Another word means the member was not stored. That is a success: the word is consumed and *out
  // keeps the null it had from the zeroed package.
  if (w != slot) return true;
  *out = reader(f);
  return *out != nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The abbreviation a class is stored as, or null to store it as written.
const char* class_abbreviation(const char* item, uint64_t n, bool context_rules) {
  // The length is compared first because item is not terminated at n; it runs on into the rest of
  // the list. Only the beginning counts, so "Noun" and "Nouns" both become "N".
  auto starts = [&](const char* prefix) {
    uint64_t k = strlen(prefix);
    return n >= k && !memcmp(item, prefix, k);
  };
  if (starts("Noun")) return "N";
  if (starts("Verb")) return "V";
  // Determiners and pronouns are shortened only for context files. In a list given to
  // set_tag_classes_language_pkg, "Det" is stored as written.
  if (context_rules && starts("Det")) return "D";
  if (context_rules && starts("Pro")) return "P";
  if (starts("Adjectives")) return "A";
  return nullptr;
}

// Appends each class of list (comma separated, blanks after a comma skipped,
// trailing blanks kept) to texts from *used on, its offset to offsets from
// index *count on. Empty items name no class and are skipped.
void parse_classes(const char* list, bool context_rules, d_string* texts, uint64_t* used, int_array* offsets,
                   uint32_t* count) {
  // For "Nouns, Verbs" with *used and *count at 0, the texts become "N", NUL, "V", NUL, the
  // offsets 0 and 2, *used 4 and *count 2. Both counters carry on from the caller's values, so
  // several lists can share one text buffer.
  const char* c = list;
  while (is_blank(*c)) c++;
  while (*c) {
    const char* end = strchr(c, ',');
    uint64_t n = end ? (uint64_t)(end - c) : strlen(c);
    if (n) {
      const char* abbreviation = class_abbreviation(c, n, context_rules);
      const char* text = abbreviation ? abbreviation : c;
      uint64_t k = abbreviation ? 1 : n;
      write_at_d_string(texts, *used, text, k);
      // The class is cut out of the list by length, so its NUL has to be written separately;
      // class_matches later reads it with strlen.
      write_at_d_string(texts, *used + k, "", 1);
      set_int_array(offsets, *count, (int32_t)*used);
      *used += k + 1;
      (*count)++;
    }
    if (!end) break;
    c = end + 1;
    while (is_blank(*c)) c++;
  }
  // The length is set to cover the NULs between classes, and drops what a longer earlier list may
  // have left behind.
  if (texts->capacity > *used) texts->len = *used;
}

// A class matches tag when tag begins with it, or when tag's first byte is the
// class's first byte in lower case.
bool class_matches(const char* cls, const char* tag) {
  // Class "N" accepts "N", "Npl" and also any tag beginning with "n". The second test looks at one
  // byte only, so a class "Det" accepts every tag that starts with "d". A class beginning with
  // something other than A to Z is compared by that byte unchanged.
  uint64_t n = strlen(cls);
  if (!strncmp(tag, cls, n)) return true;
  char first = cls[0];
  if (first >= 'A' && first <= 'Z') first = (char)(first + 32);
  return (uint8_t)tag[0] == (uint8_t)first;
}

// first and count select a run of entries in offsets, not bytes in texts. With no arrays or a
// count of 0, nothing matches.
bool any_class_matches(const d_string* texts, const int_array* offsets, uint32_t first, uint32_t count,
                       const char* tag) {
  if (!texts || !offsets) return false;
  for (uint32_t i = 0; i < count; i++) {
    int32_t at = get_int_array(offsets, first + i);
    // An offset outside the buffer is skipped rather than read, and the remaining classes are
    // still tried.
    if (at < 0 || (uint64_t)at >= texts->capacity) continue;
    if (class_matches(texts->buf + at, tag)) return true;
  }
  return false;
}

// The context can only widen what the package accepts: when its line for the package's language
// does not match, the package's own classes are still tried. With no classes on either side, and
// no matching letter, every tag is refused.
bool tag_accepted(const char* tag, language_pkg_context* context, language_pkg* p) {
  if (context && context->index) {
    uint32_t line = find_hash_long(p->language, context->index);
    if (line != ABSENT && line < context->language_count) {
      // In letter mode the line's classes are ignored and only the tag's first byte counts. The
      // language still needs a line in the context.
      if (context->letter_mode) {
        if ((uint8_t)tag[0] == context->filter_letter) return true;
      } else if (any_class_matches(context->class_texts, context->class_offsets,
                                   (uint32_t)get_int_array(context->first_classes, line),
                                   (uint32_t)get_int_array(context->class_counts, line), tag)) {
        return true;
      }
    }
  }
  return any_class_matches(p->class_texts, p->class_offsets, 0, p->class_count, tag);
}

// Scratch strings of one expansion: from the workspace's pool.
struct scratch {
  // Borrowed from the caller's workspace, or made for one call when own_pool is set. Only in the
  // second case may the expansion free it.
  mrph_scratch_pool* pool;
  bool own_pool;
};

d_string* take(scratch* s) { return get_tmp_d_string(s->pool); }
void give(scratch* s, d_string* d) {
  if (d) release_tmp_d_string(s->pool, d);
}

// Writes text (n bytes) and a NUL at *pos of out; false when it did not fit.
bool put_form(d_string* out, uint64_t* pos, const char* text, uint64_t n) {
  // The position moves on only after both the text and its NUL fit, so after a failure it still
  // marks the end of the last whole form.
  write_at_d_string(out, *pos, text, n);
  write_at_d_string(out, *pos + n, "", 1);
  if (out->capacity < *pos + n + 1) return false;
  *pos += n + 1;
  return true;
}

// Ends the output's text after its last form.
void finish_output(d_string* out, uint64_t pos) {
  // The length leaves out the final NUL: "cat" and "cats" take 9 bytes with their NULs, and the
  // length becomes 8. With no form written, out is left as it was, so callers must go by the
  // returned count.
  if (pos && pos <= out->capacity) out->len = pos - 1;
}

// Walks the forms from NUL to NUL up to pos. Lengths must be equal too, so "cat" is not taken as
// present because "cats" is.
bool form_written(const d_string* out, uint64_t pos, const char* form, uint64_t n) {
  uint64_t at = 0;
  while (at < pos) {
    uint64_t k = strlen(out->buf + at);
    if (k == n && !memcmp(out->buf + at, form, n)) return true;
    at += k + 1;
  }
  return false;
}

uint32_t output_single(d_string* out, const char* text) {
  uint64_t pos = 0;
  if (!put_form(out, &pos, text, strlen(text))) return 0;
  finish_output(out, pos);
  return 1;
}

// Makes the analyses in a stand alone: the dictionary's item separator
// becomes NUL. Returns the end of the text.
uint64_t split_items(d_string* a, mdic* d) {
  // Without codes the separator is unknown and the whole text stays one item. The returned length
  // is needed by callers because strlen would now stop after the first item.
  if (d->codes) {
    char sep = (char)d->codes->separator;
    for (uint64_t i = 0; i < a->len; i++)
      if (a->buf[i] == sep) a->buf[i] = 0;
  }
  return a->len;
}

}  // namespace

// ---- packages

language_pkg* new_language_pkg(void) { return (language_pkg*)alloc_zeroed_mem(sizeof(language_pkg)); }

// A call with the wrong owner does nothing. Counts of 0 and 1 both destroy the package, so a new
// one that nobody has referenced goes away with a single call.
void free_language_pkg(language_pkg* p, int32_t owner) {
  if (!p || p->owner != owner) return;
  if (p->refcount >= 2) {
    p->refcount--;
    return;
  }
  free_wtagger(p->tagger, 0);
  if (p->generation) free_mdic(p->generation, 0);
  if (p->analysis) free_mdic(p->analysis, 0);
  release_or_destroy_fso(p->automaton1);
  release_or_destroy_fso(p->automaton2);
  if (p->cases) free_case_semantic(p->cases, 0);
  if (p->classes_matcher) free_clmatcher(p->classes_matcher, 0);
  release_static_hash_string(p->users, 0);
  if (p->class_offsets) free_array(p->class_offsets);
  if (p->class_texts) free_d_string(p->class_texts);
  free_mem(p);
}

// The stream must stand after the file's first two words, which load_language_pkg_unreported has
// consumed. The members follow in a fixed order, and later versions add more of them at the end or
// between the older ones.
language_pkg* read_language_pkg(FILE* f) {
  uint32_t third, version;
  if (!read_word(f, &third) || third != LANGUAGE_PKG_TAG) return nullptr;
  if (!read_word(f, &version)) return nullptr;
  if (version < 2 || version > 6) {
    REPORT_ERROR(ERR_ERROR, "Unknown file version (%u)\n", version);
    return nullptr;
  }
  language_pkg* p = new_language_pkg();
  if (!p) return nullptr;
  p->version = version;
  bool ok;
  // Version 2 has no presence word before the tagger, so the tagger is mandatory there. From
  // version 3 on it may be absent.
  if (version == 2) {
    p->tagger = read_wtagger(f);
    ok = p->tagger != nullptr;
  } else {
    ok = read_member(f, LANGUAGE_PKG_TAGGER_SLOT, &p->tagger, read_wtagger);
  }
  // The reference is taken before ok is examined, so the failure path below can release a partly
  // read package in the same way as a complete one.
  add_ref_object(p->tagger);
  // Once ok is false no further member is read: the stream position can no longer be relied on to
  // be at the start of one.
  ok = ok && read_member(f, LANGUAGE_PKG_MDIC_SLOT, &p->generation, read_mdic);
  if (ok && version >= 3) ok = read_member(f, LANGUAGE_PKG_MDIC_SLOT, &p->analysis, read_mdic);
  // Has to come after the tagger is read, since the ids are looked up in the alphabet of its
  // dictionary.
  if (ok && p->tagger) lookup_tag_ids(p);
  ok = ok && read_word(f, &p->language);
  ok = ok && read_member(f, LANGUAGE_PKG_FSO_SLOT, &p->automaton1, read_internal_fsobject);
  if (p->automaton1) p->automaton1->refcount++;
  ok = ok && read_member(f, LANGUAGE_PKG_FSO_SLOT, &p->automaton2, read_internal_fsobject);
  if (p->automaton2) p->automaton2->refcount++;
  if (ok && version >= 4) ok = read_member(f, LANGUAGE_PKG_CASES_SLOT, &p->cases, read_case_semantic);
  add_ref_object(p->cases);
  if (ok && version >= 5) ok = read_member(f, LANGUAGE_PKG_CLMATCHER_SLOT, &p->classes_matcher, read_clmatcher);
  add_ref_object(p->classes_matcher);
  if (ok && version >= 6) ok = read_member(f, LANGUAGE_PKG_USERS_SLOT, &p->users, read_static_hash_string);
  add_ref_object(p->users);
  // Members not reached are still null from the zeroed allocation, so the ordinary release handles
  // a package cut off at any point.
  if (!ok) {
    free_language_pkg(p, 0);
    return nullptr;
  }
  return p;
}

static language_pkg* load_language_pkg_unreported(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  // Two words are enough to tell the forms apart: a package has its tag in the second word, a bare
  // tagger has its type in the first.
  uint32_t first = 0, second = 0;
  bool got = read_word(f, &first) && read_word(f, &second);
  if (got && second == LANGUAGE_PKG_TAG) {
    language_pkg* p = read_language_pkg(f);
    close_file_cookies(f);
    return p;
  }
  // A bare word-tagger form, read again from its first byte; anything else
  // (an empty file, another kind) is refused here, naming the file.
  close_file_cookies(f);
  if (!got || first != WTAGGER_TYPE) {
    report_refused_file(path, reports_made_error());
    return nullptr;
  }
  // Reopened because the two words read for the check belong to the tagger, and read_wtagger must
  // see them again.
  f = fopen_native(path, "rb");
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path);
    return nullptr;
  }
  language_pkg* p = nullptr;
  wtagger* t = read_wtagger(f);
  if (t && (p = new_language_pkg())) {
    p->version = 1;
    p->tagger = t;
    add_ref_object(t);
    // The package owns the tagger from here. Clearing t keeps the release at the end from freeing
    // it twice; that release is for the case where no package could be made.
    t = nullptr;
    uint32_t w;
    // The generation dictionary after the tagger is optional: end of file or a different word
    // leaves it null. If its slot word is there but the dictionary can't be read, the whole file
    // is refused.
    if (read_word(f, &w) && w == LANGUAGE_PKG_MDIC_SLOT && !(p->generation = read_mdic(f))) {
      free_language_pkg(p, 0);
      p = nullptr;
    }
    if (p) {
      lookup_tag_ids(p);
      // No language word is read in this form, so the code is fixed here.
      p->language = 2;
    }
  }
  if (t) free_wtagger(t, 0);
  close_file_cookies(f);
  return p;
}

// Every refusal is reported once, naming the file.
language_pkg* load_language_pkg(const char* path) { return load_naming_file(path, load_language_pkg_unreported); }

// A line "car:auto,cab" makes the group "car,auto,cab" and stores it under "car", "auto" and
// "cab", so a lookup by any of the three gives the whole group. A successful call replaces the
// package's earlier list; it does not add to it.
uint32_t add_user_language_pkg(language_pkg* p, const char* path) {
  if (!p) return 0;
  FILE* f = path ? fopen_native(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return 0;
  }
  hash_string* groups = new_hash_string(1237, 1);
  d_string* line = new_d_string(256);
  d_string* word = new_d_string(64);
  d_string* group = new_d_string(256);
  d_string* form = new_d_string(64);
  static_hash_string* table = nullptr;
  if (groups && line && word && group && form) {
    while (read_line_d_string(line, f)) {
      const char* text = line->buf;
      const char* colon = strchr(text, ':');
      // Lines without a colon, or with nothing after it, define no group.
      if (!colon || !colon[1]) continue;
      set_n_d_string(word, text, (uint64_t)(colon - text));
      set_d_string(group, word->buf);
      append_d_string(group, ",");
      append_d_string(group, colon + 1);
      set_svalue_hash_string(groups, word->buf, group->buf);
      for (const char* c = colon + 1; *c;) {
        const char* end = strchr(c, ',');
        uint64_t n = end ? (uint64_t)(end - c) : strlen(c);
        set_n_d_string(form, c, n);
        if (n) set_svalue_hash_string(groups, form->buf, group->buf);
        if (!end) break;
        c = end + 1;
      }
    }
    // Built from the finished hash, so this must come before groups is freed below.
    table = new_static_hash_string(groups);
  }
  close_file_cookies(f);
  if (groups) free_hash_string(groups);
  if (line) free_d_string(line);
  if (word) free_d_string(word);
  if (group) free_d_string(group);
  if (form) free_d_string(form);
  // On failure the package keeps its earlier list, since the old table is released only once a new
  // one exists.
  if (!table) return 0;
  release_static_hash_string(p->users, 0);
  p->users = table;
  add_ref_object(table);
  return 1;
}

// Each call replaces the classes of the one before. The arrays are kept and overwritten from the
// start, and a null list leaves the package with no classes.
uint32_t set_tag_classes_language_pkg(language_pkg* p, const char* list) {
  if (!p) return 1;
  if (!p->class_offsets) p->class_offsets = new_int_array(100);
  if (!p->class_texts) p->class_texts = new_d_string(100);
  p->class_count = 0;
  if (!p->class_offsets || !p->class_texts || !list) return 1;
  uint64_t used = 0;
  parse_classes(list, false, p->class_texts, &used, p->class_offsets, &p->class_count);
  return 1;
}

// Tries the user list first, then the analysis dictionary, then a split into compound parts, and
// stops at the first that applies. Forms go to out separated by NULs, and the result is their
// number. On 0, out may hold anything, including its earlier content.
uint32_t expand_term_language_pkg(d_string* out, const char* term, language_pkg_context* context,
                                  language_pkg* p, language_pkg_workspace* w) {
  if (!out || !term || !p) return 0;
  case_semantic* cases = p->cases;
  // The tokenizer's case tables stand in when the package has none. They are borrowed and must not
  // be freed here.
  if (!cases) {
    tokenizer_o* t = tagger_tokenizer(p);
    if (t && t->get_case_semantic) cases = t->get_case_semantic(t);
  }
  scratch s = {w && w->tagging ? w->tagging->mrph : nullptr, false};
  if (!s.pool) {
    s.pool = new_mrph_scratch_pool();
    s.own_pool = true;
    if (!s.pool) return 0;
  }
  uint32_t count = 0;
  d_string* folded = take(&s);
  d_string* analyses = take(&s);
  d_string* forms = take(&s);
  d_string* parts = take(&s);
  d_string* scratch_text = take(&s);
  // Some of these may be null when jumping to done; give skips those.
  if (!folded || !analyses || !forms || !parts || !scratch_text) goto done;
  if (cases && cases->letters) {
    map_d_string_accentuated_char(folded, term, cases->letters);
  } else {
    set_d_string(folded, term);
  }

  // The user list's group holds the word itself.
  if (p->users && get_svalue_static_hash_string(forms, folded->buf, p->users) != ABSENT) {
    // The count is one more than the commas: "car,auto,cab" gives 3. The text is copied whole and
    // its commas then become NULs in out, which makes the usual list of forms.
    uint64_t n = strlen(forms->buf);
    count = 1;
    for (uint64_t i = 0; i < n; i++)
      if (forms->buf[i] == ',') count++;
    uint64_t pos = 0;
    if (!put_form(out, &pos, forms->buf, n)) {
      count = 0;
      goto done;
    }
    for (uint64_t i = 0; i < n; i++)
      if (out->buf[i] == ',') out->buf[i] = 0;
    finish_output(out, pos);
    goto done;
  }
  // Without case tables only the user list can expand a term.
  if (!cases) goto done;
  {
    // When there is a tagger, only its dictionary is used for analysis; p->analysis counts only in
    // a package without one.
    mdic* d = p->tagger ? tagger_morphology(p) : p->analysis;
    if (!d) {
      count = output_single(out, folded->buf);
      goto done;
    }
    mdic* g = p->generation;
    clear_d_string(analyses);
    uint32_t found = lookup_mdic(analyses, folded->buf, d);
    if (found) {
      uint64_t end = split_items(analyses, d);
      uint64_t pos = 0;
      for (uint64_t at = 0; at < end;) {
        // An item is a base form, a colon and a tag. For "cat:Npl" the tag "Npl" is checked, then
        // "cat" is looked up in the generation dictionary to get all its forms.
        const char* item = analyses->buf + at;
        uint64_t n = strlen(item);
        const char* colon = (const char*)memchr(item, ':', n);
        if (!colon) break;
        // Moved on before the tests below, because their continue would otherwise meet the same
        // item forever.
        at += n + 1;
        if (!g || !tag_accepted(colon + 1, context, p)) continue;
        set_n_d_string(parts, item, (uint64_t)(colon - item));
        clear_d_string(forms);
        if (!lookup_mdic(forms, parts->buf, g)) continue;
        char sep = g->codes ? (char)g->codes->separator : ',';
        const char* c = forms->buf;
        const char* stop = forms->buf + forms->len;
        while (c < stop) {
          const char* e = (const char*)memchr(c, sep, (uint64_t)(stop - c));
          if (!e) e = stop;
          // The search ends at this form's separator, so a form without a tag does not pick up the
          // colon of the next one.
          const char* fc = (const char*)memchr(c, ':', (uint64_t)(e - c));
          const char* form_end = fc ? fc : e;
          // A form without a colon gets an empty tag, which no class stored by parse_classes
          // matches.
          set_n_d_string(scratch_text, fc ? fc + 1 : e, fc ? (uint64_t)(e - fc - 1) : 0);
          // The generated form's own tag must pass as well as that of the analysis. Forms already
          // written are dropped, since two analyses may lead to the same base form.
          if (tag_accepted(scratch_text->buf, context, p) &&
              !form_written(out, pos, c, (uint64_t)(form_end - c))) {
            if (!put_form(out, &pos, c, (uint64_t)(form_end - c))) break;
            count++;
          }
          c = e + 1;
        }
      }
      finish_output(out, pos);
      // A term the dictionary knows ends here even if no tag was accepted; it is not tried as a
      // compound.
      goto done;
    }
    if (!d->compound_switch) {
      count = output_single(out, folded->buf);
      goto done;
    }
    uint32_t components = lookup_germanic_mdic(parts, analyses, folded->buf, d, s.pool, 0);
    if (components < 2) {
      count = output_single(out, folded->buf);
      goto done;
    }
    // The prefix: every component but the last, each up to its ':'.
    d_string* prefix = scratch_text;
    // scratch_text serves as the prefix from here on; the branch that used it for tags has already
    // left. Components "haus:N" and "boot" give the prefix "haus" and the last component "boot".
    clear_d_string(prefix);
    const char* last = parts->buf;
    {
      const char* c = parts->buf;
      for (uint32_t i = 0; i < components; i++) {
        uint64_t n = strlen(c);
        if (i + 1 == components) {
          last = c;
          break;
        }
        const char* colon = (const char*)memchr(c, ':', n);
        append_bytes_d_string(prefix, c, colon ? (uint64_t)(colon - c) : n);
        c += n + 1;
        // Stops if the text ends before the reported number of components has been found.
        if (c > parts->buf + parts->len + 1) break;
      }
    }
    d_string* head = take(&s);
    d_string* head_analyses = take(&s);
    if (!head || !head_analyses) {
      // These two are not known to the code at done, so they are given back here.
      give(&s, head);
      give(&s, head_analyses);
      goto done;
    }
    // last points into parts, which is overwritten below when forms are put together, so it has to
    // be copied first.
    set_d_string(head, last);
    clear_d_string(head_analyses);
    // If the last component has no analysis the split is given up and the term itself is the only
    // form.
    if (!lookup_mdic(head_analyses, head->buf, d)) {
      count = output_single(out, folded->buf);
    } else {
      uint64_t end = split_items(head_analyses, d);
      for (uint64_t at = 0; at < end;) {
        const char* item = head_analyses->buf + at;
        uint64_t n = strlen(item);
        const char* colon = (const char*)memchr(item, ':', n);
        if (!colon) break;
        at += n + 1;
        if (!g || !tag_accepted(colon + 1, context, p)) continue;
        set_n_d_string(head, item, (uint64_t)(colon - item));
        clear_d_string(forms);
        uint32_t k = lookup_forms_mdic(forms, head->buf, g, 0, analyses);
        // Each accepted analysis replaces the forms of the one before.
        uint64_t pos = 0;
        // Reset together with pos, so that the count speaks only of the forms now in out.
        count = 0;
        const char* c = forms->buf;
        for (uint32_t i = 0; i < k && c < forms->buf + forms->capacity; i++) {
          uint64_t fn = strlen(c);
          // Only the last component is inflected: the prefix "haus" and the generated form "boote"
          // give "hausboote". parts is rebuilt from the prefix for each form.
          set_d_string(parts, prefix->buf);
          append_bytes_d_string(parts, c, fn);
          if (!put_form(out, &pos, parts->buf, parts->len)) break;
          count++;
          c += fn + 1;
        }
        finish_output(out, pos);
      }
    }
    give(&s, head);
    give(&s, head_analyses);
  }
// Reached from every path once a pool exists. The strings go back before the pool itself may be
// freed.
done:
  give(&s, folded);
  give(&s, analyses);
  give(&s, forms);
  give(&s, parts);
  give(&s, scratch_text);
  if (s.own_pool) free_mrph_scratch_pool(s.pool, 0);
  return count;
}

// ---- contexts

language_pkg_context* new_language_pkg_context(void) {
  language_pkg_context* c = (language_pkg_context*)alloc_zeroed_mem(sizeof(language_pkg_context));
  if (!c) return nullptr;
  c->languages = new_int_array(100);
  c->class_counts = new_int_array(100);
  c->first_classes = new_int_array(100);
  c->class_offsets = new_int_array(1000);
  c->class_texts = new_d_string(1000);
  c->index = new_hash_long(100);
  if (!c->languages || !c->class_counts || !c->first_classes || !c->class_offsets || !c->class_texts ||
      !c->index) {
    // Works on a half-built context because it is zeroed at the start and the release tests each
    // member for null.
    free_language_pkg_context(c, 0);
    return nullptr;
  }
  return c;
}

void free_language_pkg_context(language_pkg_context* c, int32_t owner) {
  if (!c || c->owner != owner) return;
  if (c->refcount >= 2) {
    c->refcount--;
    return;
  }
  if (c->languages) free_array(c->languages);
  if (c->class_counts) free_array(c->class_counts);
  if (c->first_classes) free_array(c->first_classes);
  if (c->class_offsets) free_array(c->class_offsets);
  if (c->class_texts) free_d_string(c->class_texts);
  if (c->index) free_hash_long(c->index);
  free_mem(c);
}

// A file that can't be opened gives an empty context after the report; null means that the context
// itself could not be allocated.
language_pkg_context* load_txt_language_pkg_context(const char* path) {
  language_pkg_context* c = new_language_pkg_context();
  if (!c) return nullptr;
  FILE* f = path ? fopen_native(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return c;
  }
  d_string* line = new_d_string(256);
  d_string* name = new_d_string(64);
  // Both counters run across all lines, so the languages share one text buffer and each has a
  // contiguous run of classes. A first line with "Noun,Verb" gets first class 0 and count 2; a
  // second with "Det" gets first class 2 and count 1.
  uint64_t used = 0;
  uint32_t classes = 0;
  while (line && name && read_line_d_string(line, f)) {
    const char* colon = strchr(line->buf, ':');
    if (!colon) continue;
    set_n_d_string(name, line->buf, (uint64_t)(colon - line->buf));
    int32_t code = get_language_code_from_name(name->buf);
    // A name without a language code is skipped before anything is stored, so the line arrays have
    // no gaps.
    if (!code) continue;
    uint32_t i = c->language_count;
    set_hash_long(c->index, (uint32_t)code, i);
    set_int_array(c->languages, i, code);
    set_int_array(c->first_classes, i, (int32_t)classes);
    uint32_t before = classes;
    parse_classes(colon + 1, true, c->class_texts, &used, c->class_offsets, &classes);
    set_int_array(c->class_counts, i, (int32_t)(classes - before));
    c->language_count++;
  }
  close_file_cookies(f);
  if (line) free_d_string(line);
  if (name) free_d_string(name);
  return c;
}

// ---- workspaces

language_pkg_workspace* new_language_pkg_workspace(language_pkg*) {
  language_pkg_workspace* w = (language_pkg_workspace*)alloc_zeroed_mem(sizeof(language_pkg_workspace));
  if (!w) return nullptr;
  w->tagging = new_wtagger_workspace();
  w->tokens = new_token_list();
  w->builder = new_mrph_dic_builder();
  if (!w->tagging || !w->tokens || !w->builder) {
    w->refcount = 0;
    // Null is allowed for the package here, as the token list is then released without a
    // tokenizer.
    free_language_pkg_workspace(w, nullptr);
    return nullptr;
  }
  w->tagging->refcount++;
  w->tokens->ref_count++;
  return w;
}

// The last release reaches through p for the tokenizer of the token list, so a package passed here
// must still be alive: free the workspace before the package.
void free_language_pkg_workspace(language_pkg_workspace* w, language_pkg* p) {
  if (!w) return;
  if (w->refcount >= 2) {
    w->refcount--;
    return;
  }
  if (w->tagging) free_wtagger_workspace(w->tagging, 0);
  if (w->tokens) free_token_list(w->tokens, tagger_tokenizer(p), 0);
  if (w->builder) free_mrph_dic_builder(w->builder, 0);
  free_mem(w);
}
