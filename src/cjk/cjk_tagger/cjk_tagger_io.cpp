// Stored bodies and releases of the eight variants.
#include "cjk/cjk_tagger/cjk_tagger_ops.h"

#include "automata/fsobject/fsobject.h"
#include "automata/fsobject/fso_registry.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace {

// Kinds under which variants 2 and 4 record their bodies in a stream's cookies.
constexpr uint32_t COOKIE_KIND_V2 = 0x434a4b02;
constexpr uint32_t COOKIE_KIND_V4 = 0x434a4b04;

// Version changes of the bodies of variants 2 and 4.
constexpr int32_t COOKIES_DATE = 20120214;
// The writers test these through wants_layout_before: a layout from before the first has no
// cookies, and one from between the two has cookies but no method word in variant 4.
constexpr int32_t METHOD_DATE = 20120704;

// The readers rely on the zeroed memory: the count starts at 0 for read_cjk_tagger to raise, and
// members not yet read are null and can go through the drop helpers.
template <class T>
T* new_record(void) {
  return (T*)alloc_zeroed_mem(sizeof(T));
}

// The drop helpers accept null, so a group of members that was only partly read can be released
// without tracking how far the read got.
void drop_fso(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}
// Members are released under owner key 0, whatever key the tagger itself carries.
void drop_mdic(mdic* d) {
  if (d) free_mdic(d, 0);
}
void drop_tokenizer(tokenizer_o* t) {
  if (t) free_tokenizer_o(t, 0);
}
void drop_sentences(sentence_tkzo* s) {
  if (s) free_sentence_tkzo(s, 0);
}
void drop_list(d_strings* l) {
  if (l) free_d_strings(l, 0);
}

// A presence word: true with *present when it is 1 (any other word: absent);
// false when the stream ends inside it.
bool read_presence(FILE* f, bool* present) {
  uint32_t w;
  // On failure *present is left unset, so callers must test the return value first.
  if (!read_uint32_checked_stream(f, &w)) return false;
  *present = w == 1;
  return true;
}

// A null automaton writes nothing at all. Where null is allowed, a presence word has to go before
// it, or the reader would take the following bytes for an automaton.
void write_fso_member(FILE* f, fsobject* fso) {
  if (fso) fso->write(fso, f);
}

// The owner rule of every variant: true when the caller frees now.
bool last_reference(uint32_t* count, uint32_t* owner_key, uint32_t owner) {
  // Takes pointers to the fields because the variants do not all keep the count in the same place.
  // A count of 3 becomes 2 and the record stays; a count of 1 or 0 returns true without being
  // changed, since the record is about to go.
  if (owner != *owner_key) return false;
  if (*count >= 2) {
    (*count)--;
    return false;
  }
  return true;
}

// Writes the cookie pair of t; true when the body is to follow.
bool write_cookie(FILE* f, cjk_tagger* t) {
  // A tagger is known by its address within the stream: its first write there defines a cookie and
  // a body follows, and a second write of the same tagger puts out only a reference. That is how a
  // shared tagger stays shared after reading.
  uint32_t cookie;
  if (find_cookie_file_cookies(f, t, &cookie)) {
    write_reference_file_cookies(f, cookie);
    return false;
  }
  write_definition_file_cookies(f, add_object_file_cookies(f, t));
  return true;
}

// Members of variants 0, 3, 4, 5 and 6 in one place for reading.
struct sentence_members {
  sentence_tkzo* sentences = nullptr;
  tokenizer_o* tokenizer = nullptr;
  mdic* dic = nullptr;
  // Becomes patterns in variant 0 and grammar in variants 4 to 6.
  fsobject* first = nullptr;
  // Becomes chunks in variants 4 to 6; null when only one automaton is read.
  fsobject* second = nullptr;
  // The pointers are not cleared, so the group must not be used or dropped again afterwards.
  void drop() {
    drop_sentences(sentences);
    drop_tokenizer(tokenizer);
    drop_mdic(dic);
    drop_fso(first);
    drop_fso(second);
  }
};

// sentence_tkzo, tokenizer, mdic, then count automata; false (all released) when one fails.
bool read_sentence_members(FILE* f, sentence_members* m, int count) {
  // The || chain fixes the order in the stream and stops at the first failure, leaving the later
  // members null for drop. With count 1 the second automaton is not looked for.
  if (!(m->sentences = read_sentence_tkzo(f)) || !(m->tokenizer = read_tokenizer_o(f)) ||
      !(m->dic = read_mdic(f)) || !(m->first = read_internal_fsobject(f)) ||
      (count > 1 && !(m->second = read_internal_fsobject(f)))) {
    m->drop();
    return false;
  }
  return true;
}

}  // namespace

// ---- variant 0

cjk_tagger* read_v0_cjk_tagger(FILE* f) {
  sentence_members m;
  if (!read_sentence_members(f, &m, 1)) return nullptr;
  cjk_tagger_v0* t = new_record<cjk_tagger_v0>();
  // Until a record exists the members belong to m, so they must be released here.
  if (!t) {
    m.drop();
    return nullptr;
  }
  // Ownership of the members passes to the record. Its variant stays 0 until read_cjk_tagger sets
  // it, here as in the other readers.
  t->sentences = m.sentences;
  t->tokenizer = m.tokenizer;
  t->dic = m.dic;
  t->patterns = m.first;
  return (cjk_tagger*)t;
}

// This body has no version word. The order must match read_sentence_members, and patterns goes out
// without a presence word because the reader requires it.
void write_v0_cjk_tagger(FILE* f, cjk_tagger* base) {
  cjk_tagger_v0* t = (cjk_tagger_v0*)base;
  write_sentence_tkzo(f, t->sentences);
  write_body_tokenizer_o(t->tokenizer, f);
  write_mdic(f, t->dic);
  write_fso_member(f, t->patterns);
}

// Each member is released once, and the record last because the member pointers are read from it.
void release_v0_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v0* t = (cjk_tagger_v0*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_mdic(t->dic);
  drop_tokenizer(t->tokenizer);
  drop_sentences(t->sentences);
  drop_fso(t->patterns);
  free_mem(t);
}

// ---- variants 1 and 2

namespace {

// The first four members are required by variants 1 and 2; chunks and exclusions are optional,
// used by variant 2 alone, and may stay null.
struct entry_members {
  tokenizer_o* tokenizer = nullptr;
  mdic* dic = nullptr;
  fsobject* entries = nullptr;
  d_strings* info = nullptr;
  fsobject* chunks = nullptr;
  fsobject* exclusions = nullptr;
  void drop() {
    drop_tokenizer(tokenizer);
    drop_mdic(dic);
    drop_fso(entries);
    drop_list(info);
    drop_fso(chunks);
    drop_fso(exclusions);
  }
};

bool read_entry_members(FILE* f, entry_members* m) {
  // Stops at the first member that fails; the ones after it are still null when drop runs.
  if (!(m->tokenizer = read_tokenizer_o(f)) || !(m->dic = read_mdic(f)) || !(m->entries = read_internal_fsobject(f)) ||
      !(m->info = read_le_d_strings(f))) {
    m->drop();
    return false;
  }
  return true;
}

// A presence word and, when 1, an automaton; false (nothing kept) on failure.
bool read_optional_fso(FILE* f, fsobject** out) {
  bool present;
  if (!read_presence(f, &present)) return false;
  // Absence counts as success: *out keeps the null it came with, which tells it apart from a
  // failed read.
  if (!present) return true;
  *out = read_internal_fsobject(f);
  return *out != nullptr;
}

// The word goes out for null as well, so that read_optional_fso knows whether an automaton
// follows.
void write_optional_fso(FILE* f, fsobject* fso) {
  write_uint32_stream(f, fso ? 1 : 0);
  write_fso_member(f, fso);
}

}  // namespace

// Reads the same four members as variant 2, but with no version word, cookie or optional automata.
cjk_tagger* read_v1_cjk_tagger(FILE* f) {
  entry_members m;
  if (!read_entry_members(f, &m)) return nullptr;
  cjk_tagger_v1* t = new_record<cjk_tagger_v1>();
  if (!t) {
    m.drop();
    return nullptr;
  }
  t->tokenizer = m.tokenizer;
  t->dic = m.dic;
  t->entries = m.entries;
  t->info = m.info;
  return (cjk_tagger*)t;
}

// The order must stay that of read_entry_members.
void write_v1_cjk_tagger(FILE* f, cjk_tagger* base) {
  cjk_tagger_v1* t = (cjk_tagger_v1*)base;
  write_body_tokenizer_o(t->tokenizer, f);
  write_mdic(f, t->dic);
  write_fso_member(f, t->entries);
  write_le_d_strings(t->info, f);
}

void release_v1_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v1* t = (cjk_tagger_v1*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_mdic(t->dic);
  drop_tokenizer(t->tokenizer);
  drop_fso(t->entries);
  drop_list(t->info);
  free_mem(t);
}

cjk_tagger* read_v2_cjk_tagger(FILE* f) {
  uint32_t version;
  // Version 1 has a chunks presence word only, version 2 adds the one for exclusions, and version
  // 3 also puts a cookie pair before the body.
  if (!read_uint32_checked_stream(f, &version) || version < 1 || version > 3) return nullptr;
  uint32_t cookie = QB_ABSENT;
  if (version == 3) {
    int32_t defined;
    cookie = read_cookie_file_cookies(f, &defined);
    // A reference has no body after it. The record returned is the one read earlier, and
    // read_cjk_tagger adds the new holder's count.
    if (!defined) return (cjk_tagger*)get_kind_object_from_file_cookies(cookie, COOKIE_KIND_V2, f);
  }
  entry_members m;
  if (!read_entry_members(f, &m)) return nullptr;
  // For version 1 the second read is skipped and exclusions stays null; reading it anyway would
  // eat bytes that belong to whatever comes next.
  if (!read_optional_fso(f, &m.chunks) || (version >= 2 && !read_optional_fso(f, &m.exclusions))) {
    m.drop();
    return nullptr;
  }
  cjk_tagger_v2* t = new_record<cjk_tagger_v2>();
  if (!t) {
    m.drop();
    return nullptr;
  }
  t->tokenizer = m.tokenizer;
  t->dic = m.dic;
  t->entries = m.entries;
  t->info = m.info;
  t->chunks = m.chunks;
  t->exclusions = m.exclusions;
  // Registered only once the record is complete, so a body that fails halfway leaves nothing under
  // the cookie. Later references in this stream depend on it.
  if (version == 3) set_kind_object_file_cookies(cookie, t, COOKIE_KIND_V2, f);
  return (cjk_tagger*)t;
}

void write_v2_cjk_tagger(FILE* f, cjk_tagger* base) {
  cjk_tagger_v2* t = (cjk_tagger_v2*)base;
  // Version 1 is still read but no longer written.
  uint32_t version = wants_layout_before(COOKIES_DATE) ? 2 : 3;
  write_uint32_stream(f, version);
  // The version word goes out even for a reference, because the reader needs it to know that a
  // cookie follows.
  if (version == 3 && !write_cookie(f, base)) return;
  write_body_tokenizer_o(t->tokenizer, f);
  write_mdic(f, t->dic);
  write_fso_member(f, t->entries);
  write_le_d_strings(t->info, f);
  write_optional_fso(f, t->chunks);
  write_optional_fso(f, t->exclusions);
}

// The optional automata may be null here; drop_fso accepts that.
void release_v2_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v2* t = (cjk_tagger_v2*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_mdic(t->dic);
  drop_tokenizer(t->tokenizer);
  drop_fso(t->entries);
  drop_list(t->info);
  drop_fso(t->chunks);
  drop_fso(t->exclusions);
  free_mem(t);
}

// ---- variant 3

cjk_tagger* read_v3_cjk_tagger(FILE* f) {
  bool present;
  if (!read_presence(f, &present)) return nullptr;
  cjk_tagger_v3* t = new_record<cjk_tagger_v3>();
  // Returns null if there was no memory, or an empty record if the stream says there are no
  // members; the latter is a valid tagger.
  if (!t || !present) return (cjk_tagger*)t;
  // Here sentences comes after the dictionary, unlike in variants 0, 4 and 5. Members go straight
  // into the zeroed record, so those not reached are null.
  if (!(t->tokenizer = read_tokenizer_o(f)) || !(t->dic = read_mdic(f)) || !(t->sentences = read_sentence_tkzo(f)) ||
      !(t->chunks = read_internal_fsobject(f))) {
    // chunks needs no release: it is read last, so on this path it is null.
    drop_tokenizer(t->tokenizer);
    drop_mdic(t->dic);
    drop_sentences(t->sentences);
    free_mem(t);
    return nullptr;
  }
  return (cjk_tagger*)t;
}

void write_v3_cjk_tagger(FILE* f, cjk_tagger* base) {
  cjk_tagger_v3* t = (cjk_tagger_v3*)base;
  // A tagger read without members writes as one again.
  if (!t->tokenizer || !t->dic || !t->sentences || !t->chunks) {
    // One missing member is enough: the others are then not written either, since the reader
    // expects all four or none.
    write_uint32_stream(f, 0);
    return;
  }
  write_uint32_stream(f, 1);
  write_body_tokenizer_o(t->tokenizer, f);
  write_mdic(f, t->dic);
  write_sentence_tkzo(f, t->sentences);
  write_fso_member(f, t->chunks);
}

// Also serves records read without members, whose pointers are all null.
void release_v3_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v3* t = (cjk_tagger_v3*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_mdic(t->dic);
  drop_tokenizer(t->tokenizer);
  drop_sentences(t->sentences);
  drop_fso(t->chunks);
  free_mem(t);
}

// ---- variant 4

cjk_tagger* read_v4_cjk_tagger(FILE* f) {
  uint32_t version;
  if (!read_uint32_checked_stream(f, &version) || version < 1 || version > 3) return nullptr;
  uint32_t cookie = QB_ABSENT;
  // Cookies start at version 2 here, but at version 3 in variant 2.
  if (version >= 2) {
    int32_t defined;
    cookie = read_cookie_file_cookies(f, &defined);
    if (!defined) return (cjk_tagger*)get_kind_object_from_file_cookies(cookie, COOKIE_KIND_V4, f);
  }
  sentence_members m;
  if (!read_sentence_members(f, &m, 2)) return nullptr;
  // Versions 1 and 2 do not store a method and get 0.
  uint32_t method = 0;
  if (version == 3 && !read_uint32_checked_stream(f, &method)) {
    m.drop();
    return nullptr;
  }
  cjk_tagger_v4* t = new_record<cjk_tagger_v4>();
  if (!t) {
    m.drop();
    return nullptr;
  }
  t->sentences = m.sentences;
  t->tokenizer = m.tokenizer;
  t->dic = m.dic;
  t->grammar = m.first;
  t->chunks = m.second;
  t->method = (int32_t)method;
  // Done for versions 2 and 3, so that a later reference finds this record.
  if (version >= 2) set_kind_object_file_cookies(cookie, t, COOKIE_KIND_V4, f);
  return (cjk_tagger*)t;
}

void write_v4_cjk_tagger(FILE* f, cjk_tagger* base) {
  cjk_tagger_v4* t = (cjk_tagger_v4*)base;
  // A layout from after the cookies but before the method gives version 2: the cookie is written,
  // the method is not, and a reader will see method 0.
  uint32_t version = wants_layout_before(COOKIES_DATE) ? 1 : wants_layout_before(METHOD_DATE) ? 2 : 3;
  write_uint32_stream(f, version);
  if (version >= 2 && !write_cookie(f, base)) return;
  write_sentence_tkzo(f, t->sentences);
  write_body_tokenizer_o(t->tokenizer, f);
  write_mdic(f, t->dic);
  write_fso_member(f, t->grammar);
  write_fso_member(f, t->chunks);
  // Must stay last, where the version 3 reader looks for it.
  if (version == 3) write_uint32_stream(f, (uint32_t)t->method);
}

// Passes on this record's own count field, the same one ref_count_of_cjk_tagger picks for variant
// 4.
void release_v4_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v4* t = (cjk_tagger_v4*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_mdic(t->dic);
  drop_tokenizer(t->tokenizer);
  drop_sentences(t->sentences);
  drop_fso(t->grammar);
  drop_fso(t->chunks);
  free_mem(t);
}

// ---- variants 5 and 6

cjk_tagger* read_v5_cjk_tagger(FILE* f) {
  uint32_t version;
  // Version 1 is the only one accepted, and the writer puts out no other.
  if (!read_uint32_checked_stream(f, &version) || version != 1) return nullptr;
  sentence_members m;
  if (!read_sentence_members(f, &m, 2)) return nullptr;
  cjk_tagger_v5* t = new_record<cjk_tagger_v5>();
  if (!t) {
    m.drop();
    return nullptr;
  }
  t->sentences = m.sentences;
  t->tokenizer = m.tokenizer;
  t->dic = m.dic;
  t->grammar = m.first;
  t->chunks = m.second;
  return (cjk_tagger*)t;
}

// Serves variant 6 too; the variant word written before the body tells the two apart.
void write_v5_cjk_tagger(FILE* f, cjk_tagger* base) {
  cjk_tagger_v5* t = (cjk_tagger_v5*)base;
  write_uint32_stream(f, 1);
  write_sentence_tkzo(f, t->sentences);
  write_body_tokenizer_o(t->tokenizer, f);
  write_mdic(f, t->dic);
  write_fso_member(f, t->grammar);
  write_fso_member(f, t->chunks);
}

void release_v5_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v5* t = (cjk_tagger_v5*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_mdic(t->dic);
  drop_tokenizer(t->tokenizer);
  drop_sentences(t->sentences);
  drop_fso(t->grammar);
  drop_fso(t->chunks);
  free_mem(t);
}

// ---- variant 7

cjk_tagger* read_v7_cjk_tagger(FILE* f) {
  // With a single member there is no group to clean up: only a failed record allocation has to
  // release the tokenizer.
  tokenizer_o* tok = read_tokenizer_o(f);
  if (!tok) return nullptr;
  cjk_tagger_v7* t = new_record<cjk_tagger_v7>();
  if (!t) {
    drop_tokenizer(tok);
    return nullptr;
  }
  t->tokenizer = tok;
  return (cjk_tagger*)t;
}

// The body is the tokenizer alone, without a version word.
void write_v7_cjk_tagger(FILE* f, cjk_tagger* base) { write_body_tokenizer_o(((cjk_tagger_v7*)base)->tokenizer, f); }

void release_v7_cjk_tagger(cjk_tagger* base, uint32_t owner) {
  cjk_tagger_v7* t = (cjk_tagger_v7*)base;
  if (!last_reference(&t->ref_count, &t->owner, owner)) return;
  drop_tokenizer(t->tokenizer);
  free_mem(t);
}
