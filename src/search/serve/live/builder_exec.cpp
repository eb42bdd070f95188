/*
 * Runs builder commands against the files of one index prefix P. Added documents go into a work
 * builder kept in the P.work files, which are then published as P.aux; deletions from the main
 * index go into a patch published the same way. A union merges main index, patch and work index
 * under P.union, installs the result and drops what it absorbed. Long steps write under scratch
 * names, and the prefix's write lock covers the final moves and removals.
 * execute_builder_command_qix holds a directory lock around a whole command; the command functions
 * do not take it themselves.
 */
#include "search/serve/live/builder_exec.h"

#include <limits.h>

#include <initializer_list>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "search/index/fields/coll_context.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/serve/live/builder_command.h"
#include "search/index/core/index_lock.h"
#include "search/index/builder/work_files.h"
#include "search/index/load/qix_load.h"
#include "search/serve/protocol/qix_client_local.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_index_files.h"
#include "search/index/core/qix_loader.h"
#include "search/index/core/qix_lock.h"
#include "search/index/core/qix_mmap.h"
#include "search/index/core/qix_patch.h"
#include "search/index/alphabet/qix_alph.h"
#include "search/index/builder/qix_build_run.h"
#include "search/index/builder/qix_builder.h"
#include "search/index/builder/qix_union.h"
#include "search/index/records/qix_chunks.h"
#include "search/index/context/query_context.h"
#include "search/index/rewrite/qix_rewrite.h"
#include "containers/hash/hash_string.h"
#include "containers/pool/scratch_pool.h"
#include "tokenizers/sentence/sentence_tkzo.h"
#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"
#include "base/file/file_info.h"
#include "base/path/path.h"
#include "base/runtime/wrappers.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"
#include "threads/file_lock/file_rwlock.h"

namespace {

using namespace live_files;

// ---- the work builder

// Gives the builder the settings' configuration, tokenizers and flags; the
// builder borrows them (free_shared_qix_builder leaves them).
bool apply_settings(qix_builder* b, qix_builder* s) {
  // Without settings the builder must have loaded a field configuration of its own.
  if (!s) return b->fields != nullptr;
  if (s->fields) set_fields_qix_builder(b, s->fields);
  // Compared by pointer: a tokenizer that is already the settings' must not be freed. One the
  // builder loaded is freed here, because its pointer is about to be replaced.
  if (b->tokenizer != s->tokenizer) {
    if (b->tokenizer) b->tokenizer->free(b->tokenizer, 0);
    b->tokenizer = s->tokenizer;
  }
  if (b->sentence_tokenizer != s->sentence_tokenizer) {
    if (b->sentence_tokenizer) free_sentence_tkzo(b->sentence_tokenizer, 0);
    b->sentence_tokenizer = s->sentence_tokenizer;
  }
  // The settings use coordinates, so the builder needs all three axis arrays; those it already has
  // are kept.
  if (s->x) {
    float_array** axes[] = {&b->x, &b->y, &b->z};
    for (float_array** a : axes)
      if (!*a && !(*a = new_float_array(10000))) return false;
  }
  b->context_level = s->context_level;
  b->ccd = s->ccd;
  b->qqx = s->qqx;
  b->keep_doc_terms = s->keep_doc_terms;
  if (b->keep_doc_terms && !b->doc_terms && !(b->doc_terms = new_int_array(10000))) return false;
  return b->fields != nullptr;
}

// Releases a work builder whose configuration and tokenizers are the settings'.
void release_work(qix_builder* b, qix_builder* s) {
  if (!b) return;
  // The choice has to match apply_settings: with settings the configuration and tokenizers are
  // borrowed and stay alive, without them they belong to the builder.
  if (s) free_shared_qix_builder(b, 0);
  else free_qix_builder(b, 0);
}

// The work builder of P loaded, or a new one; its alphabet the work alphabet
// continuing the main index's serialized one. None when a file that is there
// does not load.
qix_builder* open_work_in(names& n, qix_builder* settings) {
  qix_builder* b = nullptr;
  // A builder file that is there but does not load is a failure, not a reason to start empty: a
  // later save would replace it and lose its documents.
  if (present(n.at(".work.bdr"))) {
    if (!(b = load_qix_builder(n.at(".work.bdr")))) return nullptr;
  } else if (!(b = new_plain_qix_builder(10000000))) {
    return nullptr;
  }
  qix_alph* a = present(n.at(".work.alph")) ? load_qix_alph(n.at(".work.alph")) : new_qix_alph();
  bool ok = a != nullptr;
  // A work alphabet that already has its older part keeps it, and without a .salph file there is
  // nothing to continue.
  if (ok && present(n.at(".salph")) && !a->older) {
    qix_alph* m = get_mmap_qix_alph_with_plmr(n.at(".salph"), nullptr);
    if (m) a->older = m;
    else ok = false;
  }
  if (a) {
    // Swapped in even when the older part failed to load, so that releasing the builder takes care
    // of this alphabet as well.
    release_qix_alph(b->alph, 0);
    b->alph = a;
  }
  // Until the settings are given the builder owns what it loaded.
  if (ok && !apply_settings(b, settings)) ok = false;
  if (!ok) {
    // Equal field pointers show that apply_settings has begun to lend the settings' objects, so
    // the shared release is needed. Otherwise the builder still owns what it loaded and is
    // released in full.
    release_work(b, b->fields == (settings ? settings->fields : nullptr) ? settings : nullptr);
    return nullptr;
  }
  // Adding documents stops at the chunk; build_work_index_in turns this flag off again for its
  // merge.
  b->chunk_only = 1;
  b->no_source = 1;
  return b;
}

// The names helper is closed by done() whether or not init() worked, here and in the functions
// below.
qix_builder* open_work(const char* p, qix_builder* settings) {
  names n;
  n.init(p);
  qix_builder* b = n.ok() ? open_work_in(n, settings) : nullptr;
  n.done();
  return b;
}

// Copies the command's documents into the builder's pending documents: with
// unique set a repeated URL keeps its first position and takes the last type
// and text.
bool fill_documents(qix_builder* b, builder_command_qix* k, bool unique) {
  qix_builder_command* c = b->command;
  clear_d_strings(c->urls);
  clear_d_strings(c->types);
  clear_d_strings(c->contents);
  c->document_count = k->document_count;
  hash_string* seen = unique ? new_hash_string(k->document_count + 16, 0) : nullptr;
  if (unique && !seen) return false;
  bool ok = true;
  for (uint32_t i = 0; ok && i < k->document_count; i++) {
    const char* url = get_d_strings(nullptr, k->urls, i);
    uint32_t at = i;
    if (unique) {
      uint32_t first = find_hash_string(url, seen);
      // The lookup answers 100000000 for an unknown URL. For the URLs a, b, a the third lookup
      // gives 0, so the type and text at position 0 are replaced and its URL stays.
      if (first != 100000000) at = first;
      else set_hash_string(seen, url, i);
    }
    if (at == i) ok = set_d_strings(c->urls, i, url) != 0;
    ok = ok && set_d_strings(c->types, at, get_d_strings(nullptr, k->types, i)) != 0 &&
         set_d_strings(c->contents, at, get_d_strings(nullptr, k->texts, i)) != 0;
  }
  if (seen) free_hash_string(seen);
  return ok;
}

qix_builder* prepare_work(builder_command_qix* k, qix_builder* settings, bool unique) {
  if (!k) return nullptr;
  const char* p = k->prefix->buf;
  qix_builder* b = open_work(p, settings);
  if (!b) return nullptr;
  d_string* out = new_printf_d_string("%s.work", p);
  if (!out || !fill_documents(b, k, unique) || !set_prefix_qix_builder(b, out->buf)) {
    free_d_string(out);
    // open_work has applied the settings by now, so passing them on selects the matching release.
    release_work(b, settings);
    return nullptr;
  }
  free_d_string(out);
  return b;
}

// Writes the builder's state to P.work.bdr through a temporary file; true
// when it was written whole.
bool save_work_in(qix_builder* b, names& n) {
  // Writing beside the real file keeps the previous state until the new one is whole. tmp is used
  // again after another at() call, so a name must stay valid while others are asked for.
  const char* tmp = n.at(".work.bdr.tmp");
  FILE* f = open_stream(tmp, "wb");
  if (!f) return false;
  bool ok = write_qix_builder(b, f) == 1;
  // The flush pushes out buffered bytes so that ferror can see a failed write. Flush and close
  // stand before ok in their conditions, so both also run after an earlier failure.
  ok = fflush(f) == 0 && !ferror(f) && ok;
  ok = close_file_locked_qix(f) == 0 && ok;
  ok = ok && move_file_path(tmp, n.at(".work.bdr"));
  if (!ok) remove_file(tmp);
  return ok;
}

bool save_work(qix_builder* b, const char* p) {
  names n;
  n.init(p);
  bool ok = n.ok() && save_work_in(b, n);
  n.done();
  return ok;
}

// The size of P's main index files, for the byte limit.
uint64_t main_size(const char* p) {
  names n;
  n.init(p);
  uint64_t total = 0;
  // Missing files add nothing. Patch, auxiliary and work files are outside the sum, so pending
  // documents do not count until a union has installed them.
  for (const char* s : {".alph", ".salph", ".idx", ".sidx", ".toc", ".ccd", ".tkzo"})
    if (n.ok() && present(n.at(s))) total += size_of(n.at(s));
  n.done();
  return total;
}

// Remembers per prefix whether the main index is over the byte limit, for
// finish_add_docs_builder_qix to look up. With a limit of 1000, a size of 1000 stores 0 and 1001
// stores 1. Without a limit nothing is stored.
void note_size_flag(qix_builder* s, const char* p) {
  if (s && s->max_index_bytes) set_hash_string(s->names, p, main_size(p) > s->max_index_bytes ? 1 : 0);
}

// ---- publishing

bool publish_in(names& n, const char* p, bool patch) {
  static const char* const work[] = {".work.bdr", ".work.alph", ".work.0.cnk", ".work.ccd", ".work.ctx"};
  static const char* const aux2[] = {".aux2.bdr", ".aux2.alph", ".aux2.0.cnk", ".aux2.ccd", ".aux2.ctx"};
  static const char* const aux[] = {".aux.bdr", ".aux.alph", ".aux.0.cnk", ".aux.ccd", ".aux.ctx"};
  bool ok = true;
  for (int i = 0; ok && i < 5; i++) {
    // Leftovers of a stopped run go first; otherwise an old copy could be moved into place for a
    // work file that does not exist now.
    remove_file(n.at(aux2[i]));
    // Copied, not moved, because the next command goes on with the work files. The copying is done
    // before the lock is taken, which keeps the locked part short.
    if (present(n.at(work[i]))) ok = copy_file(n.at(work[i]), n.at(aux2[i])) == 1;
  }
  file_rwlock* lock = ok ? write_lock(p) : nullptr;
  if (!lock) ok = false;
  for (int i = 0; ok && i < 5; i++) ok = move_present(n.at(aux2[i]), n.at(aux[i]));
  // The patch goes in under the same lock, so that deletions from the main index appear together
  // with the matching auxiliary files.
  if (ok && patch) ok = move_present(n.at(".pch2"), n.at(".pch"));
  release_index_write_lock_qix(lock);
  if (!ok) {
    for (const char* s : aux2) remove_file(n.at(s));
  }
  return ok;
}

bool publish(const char* p, bool patch) {
  names n;
  n.init(p);
  bool ok = n.ok() && publish_in(n, p, patch);
  n.done();
  return ok;
}

// ---- the patched main index and the union

// A loader for prefix at mmap level 0; with bare set, without postings,
// concordance and wildcard expander.
loader_qix* plain_loader(const char* prefix, bool no_ccd, bool no_toc) {
  loader_qix* l = new_loader_qix();
  if (!l) return nullptr;
  set_prefix_loader_qix(l, prefix);
  // The two flags are independent: applying a patch loads everything, a union skips concordance
  // and expander, and finish_prefix skips the toc part as well.
  if (no_ccd) {
    set_load_ccd_loader_qix(l, 0);
    set_expander_loader_qix(l, 0);
  }
  if (no_toc) set_load_toc_loader_qix(l, 0);
  return l;
}

// Makes the mapped image, the tokenizer file and the serialized alphabet of
// the index at prefix; true when all three were written whole.
bool finish_prefix(const char* prefix) {
  names n;
  n.init(prefix);
  loader_qix* l = n.ok() ? plain_loader(prefix, true, true) : nullptr;
  qix* x = l ? load_single_from_loader_qix(l, nullptr, nullptr) : nullptr;
  bool ok = x != nullptr;
  if (ok) {
    // The reported size is compared with the size on disk, so a file cut short counts as a
    // failure. The old file is removed first so that it cannot pass for the new one.
    uint64_t size = 0;
    remove_file(n.at(".sidx"));
    create_mmapfile_qix(x, n.at(".sidx"), &size);
    ok = size > 0 && present(n.at(".sidx")) && size_of(n.at(".sidx")) == size;
  }
  if (ok) ok = x->tokenizer && save_tokenizer_o(n.at(".tkzo"), x->tokenizer) == 1;
  rm_qix(x, 0);
  free_loader_qix(l, 0);
  if (ok) {
    uint64_t size = make_serialized_alph_qix(prefix);
    ok = size > 0 && size_of(n.at(".salph")) == size;
  }
  n.done();
  return ok;
}

// The main index of P with its patch applied, written under "P.pch" and
// finished; true when every file was written.
bool apply_patch_into(const char* p, const char* out) {
  names o;
  o.init(out);
  if (!o.ok()) {
    o.done();
    return false;
  }
  // With old output gone, the presence checks below show that this run wrote the files.
  remove_index_files(out);
  loader_qix* l = plain_loader(p, false, false);
  qix* x = l ? load_single_from_loader_qix(l, nullptr, nullptr) : nullptr;
  // An index that loads without a patch is a failure here, so callers look for P.pch first.
  bool ok = x && x->patch;
  if (ok) apply_qix_patch(x, out, nullptr);
  rm_qix(x, 0);
  free_loader_qix(l, 0);
  ok = ok && present(o.at(".idx")) && present(o.at(".toc")) && present(o.at(".alph"));
  o.done();
  return ok && finish_prefix(out);
}

// Copies every main-index file of P that is there to the prefix out.
bool copy_main(const char* p, const char* out) {
  names n, o;
  n.init(p);
  o.init(out);
  bool ok = n.ok() && o.ok();
  if (ok) remove_index_files(out);
  for (const char* s : MAIN_SUFFIXES)
    if (ok && present(n.at(s))) ok = copy_file(n.at(s), o.at(s)) == 1;
  n.done();
  o.done();
  return ok;
}

// The work index of the builder: postings of its chunks written under
// P.work, its tables file beside them. With deleted documents they are
// removed into P.work.del, whose prefix is then the one to use (in out).
bool build_work_index_in(qix_builder* b, names& n, const char* p, qix_query_context* state, d_string* out) {
  // The work alphabet file stays as it is; the index run needs none of its own.
  qix_alph* kept = b->alph;
  // The run gets an empty alphabet. If none can be made, the old one is put back so that the
  // builder still has one to release.
  b->alph = new_qix_alph();
  if (!b->alph) {
    b->alph = kept;
    return false;
  }
  release_qix_alph(kept, 0);
  // Nothing new is indexed: the chunk the commands appended to is merged as
  // it stands, its records found through the builder's table of contents
  // (several appended runs, not one sorted one).
  b->chunk_only = 0;
  make_prefix_dirs_qix_builder(b);
  b->chunks->chunk_count = 1;
  b->toc_mode = 1;
  qix* x = make_index_from_builder_qix(b);
  b->toc_mode = 0;
  if (x) update_date_summary_qix(x);
  bool ok = x && write_index_file_qix(n.at(".work"), x) == 1;
  rm_qix(x, 0);
  // P.work is the answer unless the removal below replaces it.
  set_d_string(out, n.at(".work"));
  uint32_t deleted = 0;
  // Each deleted document adds 1: three documents with one deleted give 1. At 0 the index is used
  // as it stands and the function ends here.
  for (uint32_t d = 0; d < b->document_count; d++) deleted += is_doc_deleted_qix_builder(b, d);
  if (!ok || !deleted) return ok;

  remove_file(n.at(".work.del.txt"));
  write_deleted_urls_qix_builder(b, n.at(".work.del.txt"));
  ok = present(n.at(".work.del.txt"));
  qix* w = ok ? load_work_index(p, n.at(".work")) : nullptr;
  ok = w != nullptr;
  remove_index_files(n.at(".work.del"));
  int32_t removed = ok ? delete_docs_counted_qix(w, n.at(".work.del.txt"), n.at(".work.del"), 1, 0) : 0;
  // The prefix in out changes only when documents were removed and the result was written whole.
  // If nothing was removed, P.work stays the index to use.
  if (ok && removed) {
    ok = write_index_file_qix(n.at(".work.del"), w) == 1;
    if (ok) set_d_string(out, n.at(".work.del"));
  }
  rm_qix(w, 0);
  remove_file(n.at(".work.del.txt"));
  return ok;
}

bool build_work_index(qix_builder* b, const char* p, qix_query_context* state, d_string* out) {
  names n;
  n.init(p);
  bool ok = n.ok() && build_work_index_in(b, n, p, state, out);
  n.done();
  return ok;
}

// The union of the main index (patched, or a copy) at P.pch and the work
// index, written under P.union; true when every file was written.
bool unite(const char* p, const char* work, qix_query_context* state) {
  names n;
  n.init(p);
  d_string* un = new_printf_d_string("%s.union", p);
  // P.pch names two things: the patch file itself, and the prefix of a temporary main index with
  // files such as P.pch.idx.
  d_string* pch = new_printf_d_string("%s.pch", p);
  bool have_patch = n.ok() && present(n.at(".pch"));
  bool named = n.ok();
  n.done();
  if (!named || !un || !pch) {
    free_d_string(un);
    free_d_string(pch);
    return false;
  }
  remove_index_files(un->buf);
  // Patched or copied, the main index ends up under the same prefix, so the steps after this need
  // no second case.
  bool ok = have_patch ? apply_patch_into(p, pch->buf) : copy_main(p, pch->buf);
  loader_qix* la = ok ? plain_loader(pch->buf, true, false) : nullptr;
  qix* a = la ? load_single_from_loader_qix(la, nullptr, nullptr) : nullptr;
  // The work index is loaded over the main index's alphabet, so a has to be loaded first.
  qix* b = a ? load_work_over(work, a->alph) : nullptr;
  qix* x = nullptr;
  if (a && b) {
    // A pool from the caller's state is borrowed and left alone; one made here is released after
    // the union.
    scratch_pool* pool = state && state->scratch ? state->scratch : new_scratch_pool();
    x = pool ? union_qix(a, b, un->buf, 0, pool) : nullptr;
    if (pool && pool != (state ? state->scratch : nullptr)) release_scratch_pool(pool, 0);
  }
  ok = x && write_index_file_qix(un->buf, x) == 1;
  rm_qix(x, 0);
  rm_qix(a, 0);
  rm_qix(b, 0);
  free_loader_qix(la, 0);
  remove_index_files(pch->buf);
  ok = ok && finish_prefix(un->buf);
  free_d_string(un);
  free_d_string(pch);
  return ok;
}

// With no main index yet the work index is the union: its files are copied
// to the union prefix (the work builder keeps its alphabet until the end).
bool work_as_union(const char* work, const char* p) {
  names w, u;
  w.init(work);
  d_string* un = new_printf_d_string("%s.union", p);
  u.init(un ? un->buf : "");
  bool ok = w.ok() && u.ok() && un;
  if (ok) {
    remove_index_files(un->buf);
    for (const char* s : {".idx", ".alph", ".toc", ".ccd", ".ctx"})
      if (ok && present(w.at(s))) ok = copy_file(w.at(s), u.at(s)) == 1;
    ok = ok && finish_prefix(un->buf);
  }
  w.done();
  u.done();
  free_d_string(un);
  return ok;
}

// Puts the union's files in place of P's: the patch and the auxiliary index
// go in the same write lock.
bool install_union(const char* p) {
  names n;
  n.init(p);
  d_string* un = new_printf_d_string("%s.union", p);
  if (!n.ok() || !un) {
    n.done();
    free_d_string(un);
    return false;
  }
  file_rwlock* lock = write_lock(p);
  bool ok = lock != nullptr;
  if (ok) ok = move_index_suffixes(un->buf, p, true);
  if (ok) {
    // The new main index has absorbed these files. They go only after a successful move, since
    // removing them earlier would lose published additions and deletions if the move failed.
    remove_file(n.at(".pch"));
    for (const char* s : {".aux.alph", ".aux.bdr", ".aux.0.cnk", ".aux.ccd", ".aux.ctx"}) remove_file(n.at(s));
  }
  release_index_write_lock_qix(lock);
  n.done();
  free_d_string(un);
  return ok;
}

void remove_work(const char* p) {
  names n;
  n.init(p);
  if (n.ok()) {
    // To be called once the union is installed: until then these files hold the pending documents.
    for (const char* s : {".work.bdr", ".work.0.cnk", ".work.alph", ".work.ccd", ".work.ctx", ".work.idx",
                          ".work.toc"})
      remove_file(n.at(s));
    remove_index_files(n.at(".work.del"));
  }
  n.done();
}

// The work index's scratch files after a union that stopped.
void remove_work_index(const char* p) {
  names n;
  n.init(p);
  if (n.ok()) {
    // P.work.bdr, P.work.0.cnk and P.work.alph are left alone, so the pending documents remain for
    // another union.
    remove_file(n.at(".work.idx"));
    remove_file(n.at(".work.toc"));
    remove_index_files(n.at(".work.del"));
    remove_index_files(n.at(".union"));
  }
  n.done();
}

// The main index exists when P.sidx is a regular file.
bool has_main(const char* p) {
  names n;
  n.init(p);
  bool yes = n.ok() && present(n.at(".sidx"));
  n.done();
  return yes;
}

}  // namespace

// ---- commands

qix_builder* prepare_add_docs_builder_qix(builder_command_qix* k, qix_builder* settings, qix_query_context*) {
  // Repeated URLs stay separate documents here, unlike in add_docs_builder_qix, which passes true.
  return prepare_work(k, settings, false);
}

// Second half of an add: indexes the prepared documents, saves and publishes the work files, and
// runs a union when one is due. It takes over b and releases it on every path, so the caller must
// not use b afterwards. The result is 1 when added, 2 when a limit kept the documents out, 0 on
// failure.
int32_t finish_add_docs_builder_qix(builder_command_qix* k, qix_builder* s, qix_builder* b, qix_query_context* state) {
  if (!k || !b) {
    release_work(b, s);
    return 0;
  }
  const char* p = k->prefix->buf;
  uint32_t over = 0;
  if (s && s->max_index_bytes) {
    // The stored verdict saves measuring the files on each add; a prefix not seen yet is measured
    // and remembered.
    over = find_hash_string(p, s->names);
    if (over == 100000000) {
      over = main_size(p) > s->max_index_bytes ? 1 : 0;
      set_hash_string(s->names, p, over);
    }
  }
  if (s && s->max_index_docs) over = b->unit_count > s->max_index_docs ? 1 : 0;
  bool ok = true;
  bool union_due = false;
  if (!over) {
    build_index_from_builder_qix(b, state);
    names n;
    n.init(p);
    // The chunk file must have the size the builder counted, which catches a write cut short. A
    // term_bound of 0 skips the comparison.
    ok = n.ok() && (b->term_bound == 0 || size_of(n.at(".work.0.cnk")) == b->chunk0_size);
    n.done();
    // Saved before publishing, since publish copies P.work.bdr as it is on disk.
    ok = ok && save_work(b, p);
    // Read now because b is released before the union, which loads its own builder from
    // P.work.bdr.
    union_due = s && s->max_vdocs && b->document_count >= s->max_vdocs;
    ok = ok && publish(p, false);
  }
  release_work(b, s);
  if (!ok) return 0;
  // Without a main index the union runs at once to create one; otherwise it waits until the work
  // builder holds max_vdocs documents.
  if (union_due || !has_main(p))
    if (union_builder_qix(k, s, state) != 1) return 0;
  return over ? 2 : 1;
}

int32_t add_docs_builder_qix(builder_command_qix* k, qix_builder* s, qix_query_context* state) {
  qix_builder* b = prepare_work(k, s, true);
  if (!b) return 0;
  return finish_add_docs_builder_qix(k, s, b, state);
}

namespace {

int32_t delete_docs_in(builder_command_qix* k, names& n) {
  const char* p = k->prefix->buf;
  uint32_t count = k->document_count;
  // At least one slot, so that a command without documents does not ask for zero bytes. The
  // entries belong to the command's list, so the array alone is freed.
  const char** urls = (const char**)alloc_zeroed_mem((uint64_t)(count ? count : 1) * sizeof(char*));
  if (!urls) return 0;
  for (uint32_t i = 0; i < count; i++) urls[i] = get_d_strings(nullptr, k->urls, i);
  bool ok = true;
  if (present(n.at(".work.bdr"))) {
    qix_builder* b = load_qix_builder(n.at(".work.bdr"));
    ok = b != nullptr;
    if (ok) {
      delete_docs_qix_builder(b, urls, count, nullptr);
      ok = save_work(b, p);
    }
    free_qix_builder(b, 0);
  }
  free_mem(urls);
  // The main index files are not rewritten: the deletions are added to its patch, written as
  // P.pch2, which publish moves to P.pch.
  if (ok && present(n.at(".sidx"))) {
    qix_patch* patch = load_add_deleted_qix_patch(k->urls, count, p, nullptr);
    ok = patch != nullptr;
    FILE* f = ok ? open_stream(n.at(".pch2"), "wb") : nullptr;
    if (ok) ok = f != nullptr;
    if (f) {
      write_qix_patch_stream(patch, f);
      ok = fflush(f) == 0 && !ferror(f);
      ok = close_file_locked_qix(f) == 0 && ok;
    }
    free_qix_patch(patch, 0);
    if (!ok) remove_file(n.at(".pch2"));
  }
  return ok && publish(p, true) ? 1 : 0;
}

}  // namespace

int32_t delete_docs_builder_qix(builder_command_qix* k, qix_builder*, qix_query_context*) {
  if (!k) return 0;
  names n;
  n.init(k->prefix->buf);
  int32_t r = n.ok() ? delete_docs_in(k, n) : 0;
  n.done();
  return r;
}

int32_t delete_docs_by_query_builder_qix(builder_command_qix* k, qix_builder* s, qix_query_context* state) {
  if (!k) return 0;
  qix_protocol_handler* h = new_protocol_handler_qix();
  qix_client_reply* reply = h ? new_qix_client_reply() : nullptr;
  if (!reply) {
    free_protocol_handler_qix(h, 0);
    return 0;
  }
  // A negative count is a failed search; 0 is a success with nothing to delete or publish.
  int32_t hits = search_local_qix_client(reply, h, k->query->buf, nullptr, state, 1);
  bool ok = hits >= 0;
  d_string* url = new_d_string(100);
  clear_d_strings(k->urls);
  k->document_count = 0;
  // The hits refill the command's own URL list, which makes it a plain delete. A hit without a url
  // value takes no position: three hits with one lacking it give a document_count of 2.
  for (int32_t i = 0; ok && url && i < hits; i++)
    if (get_doc_value_qix_client_reply(reply, (uint32_t)i, "url", url))
      ok = set_d_strings(k->urls, k->document_count++, url->buf) != 0;
  free_d_string(url);
  free_qix_client_reply(reply, 0);
  free_protocol_handler_qix(h, 0);
  if (!ok) return 0;
  if (hits > 0 && delete_docs_builder_qix(k, s, state) != 1) return 0;
  return 1;
}

int32_t update_docs_builder_qix(builder_command_qix* k, qix_builder* s, qix_query_context* state) {
  // Deleting has to come first, since afterwards it would also hit the new versions under the same
  // URLs. A failed delete ends the update before anything is added.
  if (delete_docs_builder_qix(k, s, state) != 1) return 0;
  add_docs_builder_qix(k, s, state);
  return 1;
}

// Folds pending changes into the main index. Without a work builder only a waiting patch is
// applied, and with neither the call succeeds and leaves the index files alone. Otherwise the work
// index is built, united with the main index or used as the first one, and installed.
int32_t union_builder_qix(builder_command_qix* k, qix_builder* s, qix_query_context* state) {
  if (!k) return 0;
  const char* p = k->prefix->buf;
  names n;
  n.init(p);
  bool ok = n.ok();
  bool work = ok && present(n.at(".work.bdr"));
  bool patch = ok && present(n.at(".pch"));
  qix_builder* b = work ? load_qix_builder(n.at(".work.bdr")) : nullptr;
  d_string* work_prefix = new_d_string(100);
  ok = ok && work_prefix && set_printf_d_string(work_prefix, "%s.work", p) >= 0;
  n.done();
  if (!ok || !work) {
    free_qix_builder(b, 0);
    free_d_string(work_prefix);
  }
  if (!ok) return 0;
  if (!work) {
    if (patch) {
      d_string* pch = new_printf_d_string("%s.pch", p);
      // The patched index is complete under its own prefix before its files are moved over those
      // of P.
      ok = pch && apply_patch_into(p, pch->buf) && move_index_files_qix(pch->buf, p, nullptr, 1) == 1;
      if (pch) remove_index_files(pch->buf);
      free_d_string(pch);
    }
    if (ok) note_size_flag(s, p);
    return ok ? 1 : 0;
  }
  ok = b && apply_settings(b, s);
  d_string* built = new_d_string(100);
  ok = ok && built && set_prefix_qix_builder(b, work_prefix->buf);
  ok = ok && build_work_index(b, p, state, built);
  if (b) release_work(b, s);
  // built holds P.work or P.work.del, as build_work_index decided. The builder is already
  // released, because these steps work from files.
  if (ok) ok = has_main(p) ? unite(p, built->buf, state) : work_as_union(built->buf, p);
  ok = ok && install_union(p);
  free_d_string(built);
  free_d_string(work_prefix);
  if (!ok) {
    remove_work_index(p);
    return 0;
  }
  remove_work(p);
  note_size_flag(s, p);
  return 1;
}

int32_t delete_index_builder_qix(builder_command_qix* k, qix_builder* s, qix_query_context*) {
  if (!k) return 0;
  const char* p = k->prefix->buf;
  names n;
  n.init(p);
  // Without the write lock nothing is removed. It is held while the main and auxiliary files go,
  // and given back before the lock files themselves are removed.
  file_rwlock* lock = n.ok() ? write_lock(p) : nullptr;
  if (!lock) {
    n.done();
    return 0;
  }
  for (const char* x : {".alph", ".idx", ".toc", ".ccd", ".ctx", ".salph", ".sidx", ".tkzo", ".pch", ".aux.alph",
                        ".aux.bdr", ".aux.0.cnk", ".aux.ccd", ".aux.ctx"})
    remove_file(n.at(x));
  release_index_write_lock_qix(lock);
  remove_server_lock_files(p);
  for (const char* x : {".work.alph", ".work.bdr", ".work.0.cnk", ".work.ccd", ".work.ctx", ".binconf"})
    remove_file(n.at(x));
  n.done();
  if (s && s->cleanup_dirs) remove_prefix_dir(p);
  return 1;
}

// Runs one command from start to end under the directory lock P.lockdir. The result is -1 for
// STOP, 0 for a failure, an unknown type or a lock that was not obtained, and otherwise what the
// command returned, such as 2 from an add over its limit.
int32_t execute_builder_command_qix(builder_command_qix* k, qix_builder* s, qix_query_context* state) {
  if (!k) return 0;
  const char* p = k->prefix->buf;
  d_string* dir = new_d_string(100);
  if (!dir) return 0;
  prefix_dir(dir, p);
  // The lock directory sits beside the index files, so their directory has to exist before the
  // lock can be made.
  if (dir->len) create_dirs_path(dir->buf, 0700, 1);
  d_string* lockdir = new_printf_d_string("%s.lockdir", p);
  bool locked = false;
  // An empty prefix, as a STOP command may have, takes no lock.
  if (k->prefix->len) {
    locked = lockdir && lock_index_dir_qix(lockdir->buf) == 0;
    if (!locked) {
      free_d_string(dir);
      free_d_string(lockdir);
      return 0;
    }
  }
  int32_t r = 0;
  switch (k->type) {
    case BUILDER_ADD_DOCS: r = add_docs_builder_qix(k, s, state); break;
    case BUILDER_DEL_DOCS: r = delete_docs_builder_qix(k, s, state); break;
    case BUILDER_DEL_DOCS_BY_QUERY: r = delete_docs_by_query_builder_qix(k, s, state); break;
    case BUILDER_UPDATE_DOCS: r = update_docs_builder_qix(k, s, state); break;
    case BUILDER_UNION: r = union_builder_qix(k, s, state); break;
    case BUILDER_DEL_INDEX: r = delete_index_builder_qix(k, s, state); break;
    case BUILDER_STOP: r = -1; break;
    default: r = 0; break;
  }
  if (locked) unlock_index_dir_qix(lockdir->buf);
  free_d_string(dir);
  free_d_string(lockdir);
  return r;
}

// Publishes the work files as they are on disk and leaves any P.pch2 where it is. The directory
// lock is not taken here.
int32_t publish_work_qix(const char* prefix, qix_query_context*) { return prefix && publish(prefix, false) ? 1 : 0; }

// Also moves P.pch2 to P.pch, under the same write lock as the auxiliary files.
int32_t publish_work_and_patch_qix(const char* prefix, qix_query_context*) {
  return prefix && publish(prefix, true) ? 1 : 0;
}
