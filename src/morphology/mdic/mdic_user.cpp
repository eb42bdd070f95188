// User morphology dictionaries: the base data reader, the build configuration
// and the build files.
#include "morphology/mdic/mdic_user.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "termlookup/classifier/classifier.h"
#include "containers/string_map/string_map.h"
#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "tokenizers/case/case_semantic.h"

namespace {

constexpr uint32_t TRANSDUCER_WORD = 543;

// Tells the caller who reports an error: failed leaves it to read_mdic_bindata, while reported is
// returned after a nested reader gave null and adds no second message.
enum class step { ok, failed, reported };

// One u32 of the stream; false when it is cut short.
bool word(FILE* f, uint32_t* v) { return read_uint32_checked_stream(f, v); }

// Fills b in stream order and stops at the first problem, leaving the parts read so far in place.
// The caller must then free b, whose unread fields are still null from the zeroed allocation.
step read_body(FILE* f, uint32_t version, mdic_bindata* b) {
  uint32_t flag;
  if (!(b->base = read_at_l13(f))) return step::reported;
  b->base->refcount++;
  if (version == 3) {
    if (!word(f, &flag)) return step::failed;
  } else {
    // Only version 3 stores presence flags. For versions 1 and 2 this value also carries over to
    // the next test, so both case_sem and first are mandatory there.
    flag = 1;
  }
  if (flag) {
    if (!(b->case_sem = read_case_semantic(f))) return step::reported;
    add_ref_object(b->case_sem);
  }
  if (version == 3 && !word(f, &flag)) return step::failed;
  if (flag) {
    if (!(b->first = read_classifier(f))) return step::reported;
    add_ref_object(b->first);
  }
  if (version == 3) {
    if (!word(f, &flag)) return step::failed;
    if (flag) {
      if (!(b->second = read_classifier(f))) return step::reported;
      add_ref_object(b->second);
    }
  }
  if (!word(f, &b->code_size)) return step::failed;
  // The sum is done in 64 bits: a code_size of 4294967295 gives 4294967296 instead of wrapping to
  // 0.
  if (!(b->codes = (char*)read_alloc_stream(f, b->code_size, (uint64_t)b->code_size + 1))) return step::failed;
  if (version >= 2) {
    uint32_t w;
    if (!word(f, &w)) return step::failed;
    // Any other word is not an error; the transducer just stays null, as it does for version 1,
    // which has no such word.
    if (w == TRANSDUCER_WORD) {
      if (!(b->transducer = read_internal_fsobject(f))) return step::reported;
      add_ref_object(b->transducer);
    }
  }
  return step::ok;
}

}  // namespace

// ---- base data

mdic_bindata* read_mdic_bindata(const char* path) {
  FILE* f = path ? fopen_native(path, "rb") : nullptr;
  if (!f) return nullptr;
  uint32_t first = 0, type = 0, object = 0, version = 0;
  mdic_bindata* b = nullptr;
  (void)word(f, &first);
  // A wrong or missing type word gives null without a message, unlike the later header checks,
  // which report. The word before it is read only to move past it.
  if (!word(f, &type) || type != MDIC_BINDATA_TAG) {
    close_file_cookies(f);
    return nullptr;
  }
  if (!word(f, &object) || object != MDIC_BINDATA_TAG) {
    REPORT_ERROR(ERR_ERROR, "Unknown file type");
  } else if (!word(f, &version) || version < 1 || version > 3) {
    REPORT_ERROR(ERR_ERROR, "Unknown verison");
  } else if ((b = (mdic_bindata*)alloc_zeroed_mem(sizeof(mdic_bindata)))) {
    step s = read_body(f, version, b);
    if (s != step::ok) {
      if (s == step::failed) REPORT_ERROR(ERR_ERROR, "Incorrect file type");
      // The zeroed block has owner 0 and a refcount of at most 1, so this call destroys it at once
      // along with whatever read_body had attached.
      free_mdic_bindata(b, 0);
      b = nullptr;
    }
  }
  close_file_cookies(f);
  // On success the refcount is still 0; a holder such as set_bindata_mdic_user adds its own
  // reference.
  return b;
}

// Does nothing unless owner matches. Counts 0 and 1 both destroy the object: with a count of 2,
// the first call lowers it to 1 and the second frees everything.
void free_mdic_bindata(mdic_bindata* b, int32_t owner) {
  if (!b || b->owner != owner) return;
  if (b->refcount > 1) {
    b->refcount--;
    return;
  }
  if (b->base) release_at_l13(b->base, owner);
  if (b->case_sem) free_case_semantic(b->case_sem, (uint32_t)owner);
  release_classifier(b->first, owner);
  release_classifier(b->second, owner);
  free_mem(b->codes);
  release_fso_for_owner(b->transducer, owner);
  free_mem(b);
}

// The pointer is borrowed: no reference is added, so it is good only while b holds the transducer.
fsobject* get_fso_mdic_bindata(mdic_bindata* b) { return b ? b->transducer : nullptr; }

// A null b still writes 0 to size, so the caller never reads an unset length.
const char* get_codes_mdic_bindata(mdic_bindata* b, uint32_t* size) {
  if (size) *size = b ? b->code_size : 0;
  return b ? b->codes : nullptr;
}

// ---- build configuration

mdic_user* new_mdic_user(void) {
  mdic_user* u = (mdic_user*)alloc_zeroed_mem(sizeof(mdic_user));
  if (!u) return nullptr;
  u->user_path = new_d_string(64);
  u->tmpdir = new_d_string(64);
  u->options = new_string_map();
  u->files = new_d_strings(100);
  u->build_dir = new_d_string(64);
  if (!u->user_path || !u->tmpdir || !u->options || !u->files || !u->build_dir) {
    free_mdic_user(u, 0);
    return nullptr;
  }
  return u;
}

void free_mdic_user(mdic_user* u, int32_t owner) {
  if (!u || u->owner != owner) return;
  if (u->refcount > 1) {
    u->refcount--;
    return;
  }
  if (u->current) close_file_cookies(u->current);
  // Must run before build_dir is freed, since the folder's path is held there, and after the
  // current input file is closed.
  if (u->build_dir && u->build_dir->len) close_build_dir_mdic_user(u);
  free_d_string(u->user_path);
  free_d_string(u->tmpdir);
  if (u->options) release_string_map(u->options, 0);
  if (u->files) free_d_strings(u->files, u->files->owner);
  free_d_string(u->build_dir);
  free_mdic_bindata(u->bindata, owner);
  free_mem(u);
}

uint32_t set_user_path_mdic_user(mdic_user* u, const char* path) {
  set_d_string(u->user_path, path ? path : "");
  set_option_mdic_user(u, "user");
  return 1;
}

uint32_t set_tmpdir_mdic_user(mdic_user* u, const char* path) {
  set_d_string(u->tmpdir, path ? path : "");
  return 1;
}

void set_bindata_mdic_user(mdic_user* u, mdic_bindata* b) {
  // Counting the new reference before dropping the old one keeps b alive when it is already set:
  // its count goes 1, 2, 1 instead of being freed.
  if (b) b->refcount++;
  free_mdic_bindata(u->bindata, 0);
  u->bindata = b;
}

uint32_t set_option_mdic_user(mdic_user* u, const char* key) {
  // Only the presence of the key matters to has_option_mdic_user; the value is a filler.
  set_value_string_map(u->options, key, "1");
  return 1;
}

uint32_t has_option_mdic_user(mdic_user* u, const char* key) {
  return find_value_string_map(key, u->options) ? 1 : 0;
}

// ---- build files

const char* path_of_file_mdic_builder(d_string* out, const char* name, mdic_user* u) {
  // The name "user" maps to the user path as it stands. Other names become build files in the
  // build folder, or in tmpdir while no folder is open: tmpdir "/tmp" and name "x" give
  // "/tmp/tmp.mdic.x".
  if (strcmp(name, "user") == 0) {
    set_d_string(out, u->user_path->buf);
  } else {
    const char* dir = u->build_dir->len ? u->build_dir->buf : u->tmpdir->buf;
    set_printf_d_string(out, "%s/tmp.mdic.%s", dir, name);
  }
  return out->buf;
}

FILE* get_file_mdic_builder(const char* name, const char* mode, mdic_user* u) {
  d_string* path = new_d_string(128);
  if (!path) return nullptr;
  path_of_file_mdic_builder(path, name, u);
  FILE* f = nullptr;
  if (mode[0] == 'w' && strcmp(name, "user") != 0) {
    // A new build file: never through a name or link that already exists.
    int fd = open_native(path->buf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // Until fdopen_native succeeds no stream owns the descriptor, so it has to be closed here.
    if (fd >= 0 && !(f = fdopen_native(fd, "w"))) close(fd);
  } else {
    f = fopen_native(path->buf, mode);
  }
  if (!f) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path->buf);
  free_d_string(path);
  return f;
}

// Paths are resolved now, not when read, so a build folder must be opened before this call to be
// used. Null or empty names leave no files, and read_line_mdic_builder then returns 0.
void set_files_mdic_builder(mdic_user* u, const char* names) {
  if (u->current) close_file_cookies(u->current);
  u->current = nullptr;
  clear_d_strings(u->files);
  d_string* name = new_d_string(32);
  d_string* path = new_d_string(128);
  uint32_t n = 0;
  for (const char* p = names; name && path && p && *p;) {
    size_t len = strcspn(p, ",");
    set_n_d_string(name, p, len);
    append_d_strings(u->files, path_of_file_mdic_builder(path, name->buf, u));
    n++;
    p += len;
    // An empty name between commas still counts, but a trailing comma adds nothing: "a,,b" gives 3
    // files and "a," gives 1.
    if (*p == ',') p++;
  }
  free_d_string(name);
  free_d_string(path);
  u->file_count = n;
  u->file_index = 0;
}

// Reads the listed files in order as one run of lines. At the end of one file it closes it, moves
// the index on and loops, so 0 means that all files are used up.
uint32_t read_line_mdic_builder(d_string* line, mdic_user* u) {
  for (;;) {
    if (u->current) {
      if (read_line_d_string(line, u->current)) return 1;
      close_file_cookies(u->current);
      u->current = nullptr;
      u->file_index++;
    }
    if (u->file_index >= u->file_count) return 0;
    u->current = fopen_native(get_d_strings(nullptr, u->files, u->file_index), "r");
    if (!u->current) u->file_index++;  // counts as empty
  }
}

uint32_t open_build_dir_mdic_user(mdic_user* u) {
  d_string* t = new_printf_d_string("%s/rvqb.mdic.XXXXXX", u->tmpdir->len ? u->tmpdir->buf : ".");
  if (!t) return 0;
  // mkdtemp replaces the X characters in t->buf in place, so the buffer holds the real folder name
  // only after this succeeds.
  if (!mkdtemp(t->buf)) {  // mode 0700
    REPORT_ERROR(ERR_ERROR, "Unable to open %s.", t->buf);
    free_d_string(t);
    return 0;
  }
  set_d_string(u->build_dir, t->buf);
  free_d_string(t);
  return 1;
}

void close_build_dir_mdic_user(mdic_user* u) {
  if (!u->build_dir->len) return;
  // Only the folder this build made, and only the entries in it (build files;
  // nothing below them is followed).
  DIR* d = opendir_native(u->build_dir->buf);
  d_string* path = new_d_string(128);
  if (d && path) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      set_printf_d_string(path, "%s/%s", u->build_dir->buf, e->d_name);
      unlink_native(path->buf);
    }
  }
  if (d) closedir(d);
  free_d_string(path);
  // rmdir removes only an empty folder, hence the unlinking first. If an entry could not be
  // removed, the folder stays on disk.
  rmdir_native(u->build_dir->buf);
  // Clearing the path makes a repeated call a no-op and sends later build file names back to
  // tmpdir.
  set_d_string(u->build_dir, "");
}
