// credential_manager: user names and passwords for HTTP authorization, per
// site. Entries are only ever appended; the first whose site matches (without
// regard to case) is the one used.
//
// Stored form: u64 count, then the sites, the users and the passwords, each
// as a string-list form (write_d_strings). Passwords are kept there as they
// are, since a restore needs them; the dump never shows them.
//
// Own rw lock: adding writes; finding, writing and dumping read.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct d_strings;
struct rw_lock;

struct credential_manager {
  uint64_t count;
  d_strings* sites;
  d_strings* users;
  d_strings* passwords;
  rw_lock* lock;
};

// Empty manager; null when memory is short.
credential_manager* new_credential_manager(void);
// Nothing for null.
void free_credential_manager(credential_manager* m);
// Appends one entry (null texts as ""); 1, or 0 when memory is short (then nothing is added).
int32_t add_credential_manager(credential_manager* m, const char* site, const char* user, const char* password);
// 1 with the first matching entry's user and password copied out; 0 with both emptied.
int32_t find_credential_manager(d_string* user, d_string* password, credential_manager* m, const char* site);
// Writes the stored form; 1, or 0 when the stream refused it.
int32_t write_credential_manager(credential_manager* m, FILE* f);
// A manager from the stored form; null after "Incorrect file type" when the
// form is cut off or its lists do not hold count entries each.
credential_manager* read_credential_manager(FILE* f);
// The count and one "----site user:****" line per entry, between two banners.
void dump_credential_manager(credential_manager* m, FILE* out);
