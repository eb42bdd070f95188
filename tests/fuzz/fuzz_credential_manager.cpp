// A stored credential manager from outside: what reads back writes, reads and
// writes again to the same bytes, and every stored site finds an entry.
#include "harness.h"
#include "crawler/stores/credential_manager.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

// Reads a credential manager from fuzz bytes, writes it, reads that back and aborts unless the
// second writing matches the first. The first input byte chooses the kind of stream and the rest
// is the stored form. Lookups then cross the two objects: site names come from the first manager
// and are searched in the one read back.
std::string stored(credential_manager* m) {
  return fuzz::written([&](FILE* f) { write_credential_manager(m, f); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::quiet_errors();
  FILE* f = fuzz::open_bytes(data + 1, size - 1, fuzz::regular_file(data[0]));
  credential_manager* m = read_credential_manager(f);
  fuzz::close_bytes(f);
  if (!m) return 0;
  const std::string once = stored(m);
  FILE* g = fuzz::open_bytes((const uint8_t*)once.data(), once.size(), true);
  credential_manager* again = read_credential_manager(g);
  fuzz::close_bytes(g);
  if (!again || stored(again) != once) abort();
  d_string* user = new_d_string(16);
  d_string* password = new_d_string(16);
  // user and password are reused as output for each lookup. Only the fact that an entry was found
  // is tested, since equal bytes already vouch for the contents.
  for (uint64_t i = 0; i < m->count; i++)
    if (!find_credential_manager(user, password, again, get_d_strings(nullptr, m->sites, (uint32_t)i))) abort();
  free_d_string(user);
  free_d_string(password);
  free_credential_manager(again);
  free_credential_manager(m);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  credential_manager* m = new_credential_manager();
  add_credential_manager(m, "intra.example", "ann", "s3cret");
  // This entry brings a mixed-case site, an empty user name and blanks in the password.
  add_credential_manager(m, "Other.Example", "", "pw with blanks");
  const std::string bytes = stored(m);
  fuzz::add_seed(out, 0x80, bytes);
  fuzz::add_seed(out, 0, bytes);
  free_credential_manager(m);
  credential_manager* empty = new_credential_manager();
  fuzz::add_seed(out, 0x80, stored(empty));
  free_credential_manager(empty);
}
