// The term matcher record: its stored layouts, its readers and writers and its release.
#include "termlookup/clmatcher/clmatcher.h"
#include "containers/hash/hash_string.h"
#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_image_nest.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "categorize/rule_match/mcatrules_image.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

// Written in place of a member's tag when the member is empty, so every tagged slot of a layout is
// present in the stream.
constexpr uint32_t ABSENT = 100000000;

// Names the slots of a stored layout. The tokenizer has two forms: layouts 3 to 7 store it bare,
// so it cannot be left out, while layout 8 puts a tag before it and lets it be empty. Layout 8
// names eleven members, which with end fills all 12 places of a row; a further member needs wider
// rows.
enum class member : uint8_t {
  tokenizer_untagged,
  tokenizer,
  clmatcher_1,
  clmatcher_2,
  fpat_3,
  fpat_5,
  fpat_8,
  fpat_9,
  concepts,
  ruxo,
  numeric,
  fpat_11,
  end,
};

using M = member;

// The members of each layout in stored order, ended by end.
constexpr member LAYOUTS[9][12] = {
    {M::end},
    {M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::end},
    {M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::concepts, M::end},
    {M::tokenizer_untagged, M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::concepts, M::end},
    {M::tokenizer_untagged, M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::fpat_5, M::concepts, M::end},
    {M::tokenizer_untagged, M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::fpat_5, M::fpat_8, M::fpat_9, M::concepts,
     M::end},
    {M::tokenizer_untagged, M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::fpat_5, M::fpat_8, M::fpat_9, M::concepts,
     M::numeric, M::end},
    {M::tokenizer_untagged, M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::fpat_5, M::fpat_8, M::fpat_9, M::concepts,
     M::numeric, M::fpat_11, M::end},
    {M::tokenizer, M::clmatcher_1, M::clmatcher_2, M::fpat_3, M::fpat_5, M::fpat_8, M::fpat_9, M::concepts, M::ruxo,
     M::numeric, M::fpat_11, M::end},
};

clmatcher** clmatcher_slot(mcat_matcher* m, member which) {
  // Expects one of the two clmatcher members; whatever else is passed lands on clmatcher_2. The
  // address is returned so that reading and writing can share the lookup.
  return which == M::clmatcher_1 ? &m->clmatcher_1 : &m->clmatcher_2;
}

fpat** fpat_slot(mcat_matcher* m, member which) {
  switch (which) {
    case M::fpat_3: return &m->fpat_3;
    case M::fpat_5: return &m->fpat_5;
    case M::fpat_8: return &m->fpat_8;
    case M::fpat_9: return &m->fpat_9;
    // Also catches members that are no fpat, so callers must have sorted those out first, as the
    // switches in read_member and write_member do.
    default: return &m->fpat_11;
  }
}

uint32_t tag_of(member which) {
  // Members of one type share a tag, so the tag tells only the type; which field it fills follows
  // from the position in the layout. The untagged tokenizer must not be passed, as it would fall
  // through to the fpat tag.
  switch (which) {
    case M::tokenizer: return MCAT_MATCHER_TOKENIZER_TAG;
    case M::clmatcher_1:
    case M::clmatcher_2: return MCAT_MATCHER_CLMATCHER_TAG;
    case M::concepts: return MCAT_CONCEPTS_MATCHER_TAG;
    case M::ruxo: return MCAT_RUXO_MATCHER_TAG;
    case M::numeric: return MCAT_NUMERIC_MATCHER_TAG;
    default: return MCAT_MATCHER_FPAT_TAG;
  }
}

// The tokenizer of a shared kind goes to a sub-matcher stored without one.
void share_tokenizer(tokenizer_o* t, tokenizer_o** holder) {
  // A sub-matcher that was stored with its own tokenizer keeps it, and the shared one gains no
  // reference.
  if (*holder) return;
  *holder = t;
  // Needed because free_mcat_matcher gives up the matcher's tokenizer before its sub-matchers,
  // which still point to it.
  t->ref_count++;
}

// Reads one member whose slot word is tag; false when its reader fails.
bool read_member(FILE* stream, mcat_matcher* m, member which, uint32_t layout) {
  // There is no slot word to announce this tokenizer, so a failed read cannot mean an empty member
  // and ends the whole read.
  if (which == M::tokenizer_untagged) {
    if (!(m->tokenizer = read_tokenizer_o(stream))) return false;
    // What the readers return has no reference counted yet; the one added here, and likewise for
    // the members below, is the matcher's own.
    m->tokenizer->ref_count++;
    return true;
  }
  uint32_t word = 0;
  if (!read_uint32_checked_stream(stream, &word)) return false;
  // Nothing more is consumed in that case, so the next member's word has to follow at once, as it
  // does after the ABSENT that write_member stores.
  if (word != tag_of(which)) return true;  // any other word leaves the member empty
  // Works only because the tokenizer comes first in layouts 7 and 8 and is already in m here.
  // Older layouts store every sub-matcher with its own tokenizer.
  bool shared = layout >= 7 && is_shared_tokenizer_mcat_matcher(m->tokenizer);
  switch (which) {
    case M::tokenizer:
      if (!(m->tokenizer = read_tokenizer_o(stream))) return false;
      m->tokenizer->ref_count++;
      return true;
    case M::clmatcher_1:
    case M::clmatcher_2: {
      clmatcher* c = read_clmatcher(stream);
      if (!c) return false;
      c->refcount++;
      *clmatcher_slot(m, which) = c;
      // Fills the gap that write_clmatcher_without_tokenizer leaves. The condition has to stay the
      // same as in write_member, or a matcher would come back without a tokenizer.
      if (shared) share_tokenizer(m->tokenizer, &c->tokenizer);
      return true;
    }
    case M::concepts:
      // A link is not handed the matcher's tokenizer, unlike the class-list matchers and
      // dictionaries.
      if (!(m->concepts_matcher = read_mcat_concepts_matcher(stream))) return false;
      m->concepts_matcher->count++;
      return true;
    case M::ruxo:
      if (!(m->ruxo_matcher = read_mcat_ruxo_matcher(stream))) return false;
      m->ruxo_matcher->count++;
      return true;
    case M::numeric:
      if (!(m->numeric_matcher = read_mcat_numeric_matcher(stream))) return false;
      m->numeric_matcher->count++;
      return true;
    default: {
      // Serves all five dictionaries, which differ only in the slot that receives them.
      fpat* d = read_fpat(stream);
      if (!d) return false;
      d->ref_count++;
      *fpat_slot(m, which) = d;
      if (shared) share_tokenizer(m->tokenizer, &d->tokenizer);
      return true;
    }
  }
}

void write_member(FILE* stream, mcat_matcher* m, member which, uint32_t layout, bool compact) {
  // No tag and no check for null: write_matcher refuses a matcher without tokenizer in the layouts
  // that use this slot.
  if (which == M::tokenizer_untagged) {
    write_body_tokenizer_o(m->tokenizer, stream);
    return;
  }
  // The sub-matchers leave their tokenizer to the matcher's when it is of a shared kind.
  bool shared = layout >= 7 && is_shared_tokenizer_mcat_matcher(m->tokenizer);
  // A case that writes its member returns; an empty member breaks out to the ABSENT word at the
  // end. Each case must do one or the other, or the reader loses its place.
  switch (which) {
    case M::tokenizer:
      if (!m->tokenizer) break;
      write_uint32_stream(stream, MCAT_MATCHER_TOKENIZER_TAG);
      write_body_tokenizer_o(m->tokenizer, stream);
      return;
    case M::clmatcher_1:
    case M::clmatcher_2: {
      clmatcher* c = *clmatcher_slot(m, which);
      if (!c) break;
      write_uint32_stream(stream, MCAT_MATCHER_CLMATCHER_TAG);
      // The tokenizer is left out only where read_member can put it back, that is from layout 7 on
      // and with a tokenizer of a shared kind.
      if (shared)
        write_clmatcher_without_tokenizer(stream, c);
      else
        write_clmatcher(stream, c);
      return;
    }
    case M::concepts:
      if (!m->concepts_matcher) break;
      write_uint32_stream(stream, MCAT_CONCEPTS_MATCHER_TAG);
      // Layout 4 has no short form in use here, so a compact write still stores the link in full
      // there.
      if (compact && layout >= 5)
        write_mcat_concepts_matcher_without_concepts(stream, m->concepts_matcher);
      else
        write_mcat_concepts_matcher(stream, m->concepts_matcher);
      return;
    case M::ruxo:
      if (!m->ruxo_matcher) break;
      write_uint32_stream(stream, MCAT_RUXO_MATCHER_TAG);
      // The ruxo slot occurs in layout 8 alone, so in practice compact by itself decides.
      if (compact && layout == 8)
        write_mcat_ruxo_matcher_without_li(stream, m->ruxo_matcher);
      else
        write_mcat_ruxo_matcher(stream, m->ruxo_matcher);
      return;
    case M::numeric:
      if (!m->numeric_matcher) break;
      write_uint32_stream(stream, MCAT_NUMERIC_MATCHER_TAG);
      write_mcat_numeric_matcher(stream, m->numeric_matcher);
      return;
    default: {
      fpat* d = *fpat_slot(m, which);
      if (!d) break;
      write_uint32_stream(stream, MCAT_MATCHER_FPAT_TAG);
      if (shared)
        write_fpat_compact(stream, d);
      else
        write_fpat(stream, d);
      return;
    }
  }
  // Reached only through the breaks above, for a member that is null.
  write_uint32_stream(stream, ABSENT);
}

int32_t write_matcher(FILE* stream, mcat_matcher* m, bool compact) {
  // Taken from the compatibility date on each call. Members that the chosen layout does not list
  // are left out without a message: layout 7, for example, has no place for the ruxo link.
  uint32_t layout = write_layout_mcat_matcher();
  // Checked before the header goes out, so a refused matcher leaves nothing in the stream.
  if (!can_write_mcat_matcher(m)) {
    // Tells the two refusals apart. A null matcher gets the second message, and the test for null
    // has to come first because tokenizers_stored_mcat_matcher reads through the pointer.
    if (m && !tokenizers_stored_mcat_matcher(m))
      REPORT_ERROR(ERR_ERROR, "Term matcher with a tokenizer that has no stored form cannot be written.\n");
    else
      REPORT_ERROR(ERR_ERROR, "Term matcher without tokenizer cannot be written in layout %u.\n", layout);
    return 0;
  }
  // The header carries the layout number, from which read_mcat_matcher picks the same row of
  // LAYOUTS.
  write_header_stream(stream, MCAT_MATCHER_TAG, layout);
  for (const member* w = LAYOUTS[layout]; *w != M::end; w++) write_member(stream, m, *w, layout, compact);
  return 1;
}

}  // namespace

// Maps the compatibility date, a yyyymmdd number, to the layout to write; 0 sets no limit and
// takes the newest. The bounds are not alike: 20141230 already gives 8 and 20141229 gives 7, but
// 20040219 still gives 5 and only 20040220 gives 6. Layouts 1 to 3 can be read but are never
// chosen for writing.
uint32_t write_layout_mcat_matcher(void) {
  int32_t date = get_compatibility_date();
  if (date == 0 || date >= 20141230) return 8;
  if (date >= 20040909) return 7;
  if (date > 20040219) return 6;
  if (date >= 20030107) return 5;
  return 4;
}

bool is_shared_tokenizer_mcat_matcher(const tokenizer_o* t) {
  // No tokenizer means nothing to share, so each sub-matcher is then stored with its own.
  if (!t) return false;
  for (uint32_t kind : MCAT_SHARED_TOKENIZER_KINDS)
    if (t->kind == kind) return true;
  return false;
}

bool can_write_mcat_matcher(const mcat_matcher* m) {
  uint32_t layout = write_layout_mcat_matcher();
  // Layout 8 can mark a missing tokenizer as absent, the older ones chosen for writing cannot. The
  // test of m comes first and guards both reads through it.
  return m && (m->tokenizer || layout == 8) && tokenizers_stored_mcat_matcher(m);
}

bool tokenizers_stored_mcat_matcher(const mcat_matcher* m) {
  // A tokenizer kind without a stored form writes nothing, and the reader would
  // then take the next member's bytes for the tokenizer.
  auto stored = [](const tokenizer_o* t) { return !t || t->write; };
  // Reads through m unchecked, so the caller must have ruled out null.
  if (!stored(m->tokenizer)) return false;
  const clmatcher* matchers[] = {m->clmatcher_1, m->clmatcher_2};
  for (const clmatcher* c : matchers)
    if (c && !stored(c->tokenizer)) return false;
  const fpat* dictionaries[] = {m->fpat_3, m->fpat_5, m->fpat_8, m->fpat_9, m->fpat_11};
  for (const fpat* d : dictionaries)
    if (d && !stored(d->tokenizer)) return false;
  return true;
}

mcat_matcher* read_mcat_matcher(FILE* stream) {
  uint32_t tag = 0;
  uint32_t layout = read_header_stream(stream, &tag);
  // Looked at before the layout, since the number in another type's header says nothing about this
  // record.
  if (tag != MCAT_MATCHER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect object type (%u)\n", tag);
    return nullptr;
  }
  // Also bounds the index into LAYOUTS; row 0 is empty and stands for no stored layout.
  if (layout < 1 || layout > MCAT_MATCHER_NEWEST_LAYOUT) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", layout);
    return nullptr;
  }
  // Zeroed memory gives the members that an older layout lacks as null, and an owner and count of
  // 0. That lets the release below handle a half-read matcher.
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  if (!m) return nullptr;
  for (const member* w = LAYOUTS[layout]; *w != M::end; w++) {
    // The stream position is lost after a failed member: nothing more can be read.
    if (!read_member(stream, m, *w, layout)) {
      free_mcat_matcher(m, 0);
      return nullptr;
    }
  }
  // The count is still 0: a caller that shares the matcher adds its own reference.
  return m;
}

// Accepts a stream that holds a bare class-list matcher and wraps it as a matcher with clmatcher_1
// alone. The matcher's own tokenizer stays null, so the result can be written in layout 8 only.
mcat_matcher* read_from_clmatcher_mcat_matcher(FILE* stream) {
  clmatcher* c = read_clmatcher(stream);
  if (!c) return nullptr;
  mcat_matcher* m = (mcat_matcher*)alloc_zeroed_mem(sizeof(mcat_matcher));
  if (!m) {
    // Passes the matcher's own key, since no other owner is known here.
    free_clmatcher(c, c->owner);
    return nullptr;
  }
  c->refcount++;
  m->clmatcher_1 = c;
  return m;
}

int32_t write_mcat_matcher(FILE* stream, mcat_matcher* m) { return write_matcher(stream, m, false); }

// Differs from the plain write only in the two links, which go through their shorter writers;
// without links both calls give the same bytes.
int32_t write_mcat_matcher_compact(FILE* stream, mcat_matcher* m) { return write_matcher(stream, m, true); }

void free_mcat_matcher(mcat_matcher* m, uint32_t owner) {
  // A call with another owner's key does nothing, so the key has to be the one stored in the
  // record.
  if (!m || m->owner != owner) return;
  // Counts of 0 and 1 both mean the last user. With a count of 2 the first call only lowers it to
  // 1, and the second releases the matcher.
  if (m->count >= 2) {
    m->count--;
    return;
  }
  // Tested before the members are touched, because a rebuilt copy's parts are not separate
  // allocations and must not be freed one by one.
  if (m->owner == (uint32_t)-1) {
    // A rebuilt copy: its records and parts live in one region; the image is the caller's.
    mcat_image::abandon(mcat_image::own_region(m, sizeof(mcat_matcher)));
    return;
  }
  int32_t key = (int32_t)owner;
  // The matcher gives up its reference on each member; a tokenizer shared with sub-matchers goes
  // away only with the last holder.
  if (m->tokenizer) free_tokenizer_o(m->tokenizer, owner);
  if (m->clmatcher_1) free_clmatcher(m->clmatcher_1, key);
  if (m->clmatcher_2) free_clmatcher(m->clmatcher_2, key);
  if (m->fpat_3) free_fpat(m->fpat_3, key);
  if (m->fpat_5) free_fpat(m->fpat_5, key);
  if (m->fpat_8) free_fpat(m->fpat_8, key);
  if (m->fpat_9) free_fpat(m->fpat_9, key);
  if (m->concepts_matcher) free_mcat_concepts_matcher(m->concepts_matcher, owner);
  if (m->ruxo_matcher) free_mcat_ruxo_matcher(m->ruxo_matcher, owner);
  if (m->numeric_matcher) free_mcat_numeric_matcher(m->numeric_matcher, owner);
  if (m->fpat_11) free_fpat(m->fpat_11, key);
  free_mem(m);
}

// ---- image rebuilds

namespace {

using mcat_image::work;

tokenizer_o* rebuild_tokenizer(const work& w, const tokenizer_o* image) {
  // The image holds addresses as they were when it was recorded; moved turns one into the place
  // where the part lies now, before it is read.
  tokenizer_o* at = mcat_image::moved(w, (tokenizer_o*)image);
  // Unchecked, a tokenizer takes its kind's trusted rebuild: some kinds have no checked one.
  if (mcat_image::trusted(w))
    return offset_pointers_tokenizer_o_with_plmr(at, w.move.magnitude, w.move.direction, w.region);
  // The checked way also passes the range, which the part's pointers have to stay within.
  return offset_pointers_in_range_tokenizer_o(at, w.move, w.region, w.range);
}

clmatcher* rebuild_clmatcher(const work& w, const clmatcher* image) {
  clmatcher* at = mcat_image::moved(w, (clmatcher*)image);
  // Two ways as for the tokenizer: without checks by distance and direction alone, otherwise with
  // the range.
  if (mcat_image::trusted(w))
    return offset_pointers_clmatcher_with_plmr(at, w.move.magnitude, w.move.direction, w.region);
  return offset_pointers_in_range_clmatcher(at, w.move, w.region, w.range);
}

fpat* rebuild_fpat(const work& w, const fpat* image) {
  // One call serves both cases here, as the range is handed on even when it is empty.
  return offset_pointers_in_range_fpat(mcat_image::moved(w, image), w.move, w.region, w.range);
}

hash_string* rebuild_names(const work& w, const hash_string* image) {
  return offset_pointers_in_range_hash_string(mcat_image::moved(w, image), w.move, w.region, w.range);
}

mcat_numeric_matcher* rebuild_numeric(const work& w, const mcat_numeric_matcher* recorded) {
  const mcat_numeric_matcher* image = mcat_image::moved(w, recorded);
  // Has to come before the copy, which reads the full record from the image.
  if (!mcat_image::record_holds(w, image, sizeof(mcat_numeric_matcher))) return nullptr;
  mcat_numeric_matcher* n = (mcat_numeric_matcher*)mcat_image::copy_part(w, image, sizeof(mcat_numeric_matcher));
  if (!n) return nullptr;
  // The copied count and owner belong to the image. The copy starts without users and under the
  // key that marks parts of a region.
  n->count = 0;
  n->owner = (uint32_t)-1;
  uint32_t k = n->nb_conditions;
  // The matcher walks every condition through all three arrays.
  if (k && (!n->kinds || !n->thresholds || !n->action_sets)) return nullptr;
  // Each array must hold k entries, so all three are moved with the same length. A null return
  // frees nothing here: the copies made so far go with the region.
  if (!mcat_image::relocate(w, &n->kinds, k) || !mcat_image::relocate(w, &n->thresholds, k) ||
      !mcat_image::relocate(w, &n->action_sets, k))
    return nullptr;
  return n;
}

}  // namespace

mcat_link_matcher* mcat_image::rebuild_link(const work& w, const mcat_link_matcher* image, bool concept_link) {
  // Unlike the rebuild helpers above, this takes an address that has already been moved. The
  // record is checked before its fields are read.
  if (!record_holds(w, image, sizeof(mcat_link_matcher))) return nullptr;
  // Both links have the same record type, so the flag from the caller is what tells a ruxo link
  // from a concept link.
  if (image->rules && !concept_link) {
    // A compiled ruxo rule set has no image form: refuse rather than leave the
    // copy pointing at a record inside the image.
    report_error_text(ERR_ERROR, "operation not available");
    return nullptr;
  }
  mcat_link_matcher* l = (mcat_link_matcher*)copy_part(w, image, sizeof(mcat_link_matcher));
  if (!l) return nullptr;
  // The copied pointers still hold recorded addresses. They are cleared first, and each is set
  // again only once its part is rebuilt, so an optional part that the image lacks stays null.
  l->count = 0;
  l->owner = (uint32_t)-1;
  l->tokenizer = nullptr;
  l->extractor = nullptr;
  l->names = nullptr;
  // The nest is passed along with the work, so that matchers inside the concepts are counted in
  // the same nesting as this one.
  if (image->extractor &&
      !(l->extractor = offset_pointers_nested_concepts(moved(w, image->extractor), w.move, w.region, w.range, w.nest)))
    return nullptr;
  if (image->tokenizer && !(l->tokenizer = rebuild_tokenizer(w, image->tokenizer))) return nullptr;
  // Every link has its name table (made with it, and read with it).
  if (!image->names || !(l->names = rebuild_names(w, image->names))) return nullptr;
  // A size without an array would let a lookup read through null, so such a link is refused.
  if (l->map_size && !l->map) return nullptr;
  if (!relocate(w, &l->map, l->map_size)) return nullptr;
  return l;
}

namespace {

// Fills the copy m (the image's record copied) member by member; false at the first
// part that does not hold or cannot be rebuilt.
bool rebuild_members(const work& w, mcat_matcher* m, const mcat_matcher* image) {
  *m = mcat_matcher{};
  // With this owner value free_mcat_matcher drops the whole region instead of the single members.
  // The record was cleared just before, so its count is 0.
  m->owner = (uint32_t)-1;
  if (image->tokenizer && !(m->tokenizer = rebuild_tokenizer(w, image->tokenizer))) return false;
  if (image->clmatcher_1 && !(m->clmatcher_1 = rebuild_clmatcher(w, image->clmatcher_1))) return false;
  if (image->clmatcher_2 && !(m->clmatcher_2 = rebuild_clmatcher(w, image->clmatcher_2))) return false;
  // Pairs each recorded pointer with the field to fill, so the five dictionaries go through one
  // loop and stop at the first failure.
  struct {
    fpat* const* from;
    fpat** to;
  } dictionaries[] = {{&image->fpat_3, &m->fpat_3},
                      {&image->fpat_5, &m->fpat_5},
                      {&image->fpat_8, &m->fpat_8},
                      {&image->fpat_9, &m->fpat_9},
                      {&image->fpat_11, &m->fpat_11}};
  for (auto& d : dictionaries)
    if (*d.from && !(*d.to = rebuild_fpat(w, *d.from))) return false;
  // The address is moved here because rebuild_link expects it so; the other helpers move theirs
  // themselves.
  if (image->concepts_matcher &&
      !(m->concepts_matcher = mcat_image::rebuild_link(w, mcat_image::moved(w, image->concepts_matcher), true)))
    return false;
  // Passing false makes a ruxo link with compiled rules fail, and with it the whole matcher.
  if (image->ruxo_matcher &&
      !(m->ruxo_matcher = mcat_image::rebuild_link(w, mcat_image::moved(w, image->ruxo_matcher), false)))
    return false;
  if (image->numeric_matcher && !(m->numeric_matcher = rebuild_numeric(w, image->numeric_matcher))) return false;
  return true;
}

}  // namespace

mcat_matcher* mcat_image::rebuild_matcher(const work& w, const mcat_matcher* image, plmr* own) {
  // Covers the matcher's own record only; each part is checked when its turn comes.
  if (!mcat_image::record_holds(w, image, sizeof(mcat_matcher))) return nullptr;
  mcat_matcher* m = (mcat_matcher*)mcat_image::copy_record(w, image, sizeof(mcat_matcher), own);
  // A half-filled copy is not released here; the caller gives up its region.
  if (!m || !rebuild_members(w, m, image)) return nullptr;
  return m;
}

// Makes a usable copy of a matcher from an image that now lies at another address. It sets up the
// work record, copies the matcher's record and then rebuilds the parts one after another, in all
// or nothing fashion: the result is a complete copy or null.
mcat_matcher* offset_pointers_in_range_mcat_matcher(const mcat_matcher* image, image_move move, plmr* region,
                                                    image_range range) {
  concepts_image_nest nest;
  // This is the outermost level, so the nesting count starts at 0 here and is shared by everything
  // rebuilt below.
  nest.count = 0;
  work w{move, range, nullptr, &nest};
  // Sets w.region, which all copies are taken from, so it has to run before the first rebuild; a
  // region that is still null afterwards ends the call.
  plmr* own = mcat_image::begin(&w, region);
  if (!w.region) return nullptr;
  mcat_matcher* m = mcat_image::rebuild_matcher(w, image, own);
  // Gives up in one step whatever was copied before the failure, which is why the helpers can
  // simply return null.
  if (!m) mcat_image::abandon(own);
  return m;
}

mcat_matcher* offset_pointers_mcat_matcher_with_plmr(mcat_matcher* image, uint64_t distance, int32_t direction,
                                                     plmr* region) {
  // A range of two nulls turns the bounds checks off; apart from that the path is the same as
  // above.
  return offset_pointers_in_range_mcat_matcher(image, image_move{distance, direction}, region,
                                               image_range{nullptr, nullptr});
}
