/*
 * Keeps site logins in three parallel string lists, where one index across sites, users and
 * passwords makes up one entry. Adding and loading both keep the lists equally long and the count
 * in step with them, which lets lookup and dump index all three by one number. The read-write lock
 * covers the lists and the count together.
 */
#include "crawler/stores/credential_manager.h"

#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "threads/sync/rw_lock.h"

namespace {

// The smallest string-list form: three u32 and one offset.
constexpr uint64_t MIN_LIST_FORM = 16;

// Takes ownership of the three lists: they end up in the manager or are freed here, so callers
// have nothing to clean up on null. The count stays 0 from the zeroed memory, and a caller passing
// filled lists must set it.
credential_manager* make(d_strings* sites, d_strings* users, d_strings* passwords) {
  credential_manager* m = (credential_manager*)alloc_zeroed_mem(sizeof(credential_manager));
  if (m) m->lock = new_rw_lock();
  if (!m || !m->lock || !sites || !users || !passwords) {
    free_d_strings(sites, 0);
    free_d_strings(users, 0);
    free_d_strings(passwords, 0);
    if (m) free_rw_lock(m->lock);
    free_mem(m);
    return nullptr;
  }
  m->sites = sites;
  m->users = users;
  m->passwords = passwords;
  return m;
}

}  // namespace

credential_manager* new_credential_manager(void) { return make(new_d_strings(4), new_d_strings(4), new_d_strings(4)); }

// The lock goes too, so no other thread may still be using the manager.
void free_credential_manager(credential_manager* m) {
  if (!m) return;
  free_d_strings(m->sites, 0);
  free_d_strings(m->users, 0);
  free_d_strings(m->passwords, 0);
  free_rw_lock(m->lock);
  free_mem(m);
}

int32_t add_credential_manager(credential_manager* m, const char* site, const char* user, const char* password) {
  if (!m) return 0;
  write_lock_rw_lock(m->lock);
  const uint32_t before = m->sites->count;
  append_d_strings(m->sites, site ? site : "");
  append_d_strings(m->users, user ? user : "");
  append_d_strings(m->passwords, password ? password : "");
  // Success is read from the list lengths. With before at 2, all three must now be 3; if only the
  // passwords stayed at 2, index 2 is removed from the other two.
  int32_t ok = m->sites->count == before + 1 && m->users->count == before + 1 && m->passwords->count == before + 1;
  if (ok) {
    m->count++;
  } else {  // the three lists stay parallel
    if (m->sites->count > before) remove_d_strings(m->sites, before);
    if (m->users->count > before) remove_d_strings(m->users, before);
    if (m->passwords->count > before) remove_d_strings(m->passwords, before);
  }
  write_unlock_rw_lock(m->lock);
  return ok;
}

int32_t find_credential_manager(d_string* user, d_string* password, credential_manager* m, const char* site) {
  // Emptied ahead of the argument check, so a null manager or site also leaves no old login
  // behind.
  if (user) http_text::empty(user);
  if (password) http_text::empty(password);
  if (!m || !site) return 0;
  int32_t found = 0;
  read_lock_rw_lock(m->lock);
  for (uint64_t i = 0; i < m->count && !found; i++) {
    if (!http_text::equal_ci(get_d_strings(nullptr, m->sites, (uint32_t)i), site)) continue;
    // Copied while the read lock is held, because the texts belong to lists that an add may change
    // afterwards.
    if (user) http_text::put(user, get_d_strings(nullptr, m->users, (uint32_t)i));
    if (password) http_text::put(password, get_d_strings(nullptr, m->passwords, (uint32_t)i));
    found = 1;
  }
  read_unlock_rw_lock(m->lock);
  return found;
}

int32_t write_credential_manager(credential_manager* m, FILE* f) {
  if (!m || !f) return 0;
  read_lock_rw_lock(m->lock);
  write_uint64_stream(f, m->count);
  write_d_strings(f, m->sites);
  write_d_strings(f, m->users);
  write_d_strings(f, m->passwords);
  read_unlock_rw_lock(m->lock);
  return ferror(f) ? 0 : 1;
}

// The 32-bit bound on the count matches the list indices and keeps the size sum from overflowing.
// A count of 10 needs 3 * (16 + 40) = 168 bytes in the stream.
credential_manager* read_credential_manager(FILE* f) {
  uint64_t count;
  // Each entry takes at least one offset in each list: a count the stream
  // cannot hold is refused before anything is read.
  if (!f || !read_uint64_checked_stream(f, &count) || count > 0xFFFFFFFFu ||
      !stream_may_hold(f, 3 * (MIN_LIST_FORM + 4 * count))) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // The list reader reports its own failures.
  d_strings* sites = read_into_d_strings(nullptr, f);
  // Each list is read only if the one before it succeeded, so a null passwords stands for a
  // failure at any step.
  d_strings* users = sites ? read_into_d_strings(nullptr, f) : nullptr;
  d_strings* passwords = users ? read_into_d_strings(nullptr, f) : nullptr;
  if (passwords && (sites->count != count || users->count != count || passwords->count != count)) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    free_d_strings(passwords, 0);
    passwords = nullptr;
  }
  if (!passwords) {
    free_d_strings(sites, 0);
    free_d_strings(users, 0);
    return nullptr;
  }
  credential_manager* m = make(sites, users, passwords);
  // On null, make has already freed the lists.
  if (m) m->count = count;
  return m;
}

void dump_credential_manager(credential_manager* m, FILE* out) {
  static const char banner[] = "************ CREDENTAL_MANAGER ************\n";
  if (!m || !out) return;
  read_lock_rw_lock(m->lock);
  fputs(banner, out);
  fprintf(out, "number of credentials = %lu\n", (unsigned long)m->count);
  for (uint64_t i = 0; i < m->count; i++)
    fprintf(out, "----%s %s:****\n", get_d_strings(nullptr, m->sites, (uint32_t)i),
            get_d_strings(nullptr, m->users, (uint32_t)i));
  fputs(banner, out);
  read_unlock_rw_lock(m->lock);
}
