/*
 * Builds and takes apart path texts with '/' or '\' separators, and does small file, date and line
 * chores. Most path functions write their result into the caller's d_string and return its buffer,
 * so the pointer is tied to that string. In join_path, split_path cuts both texts into components
 * that point into the originals, '..' entries cancel the component before them, and the rest is
 * written out; this works on the text alone and does not look at the disk. move_file_path falls
 * back on copy_file when a rename fails.
 */
#include "base/path/path.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "platform/time_win.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One component of a path being joined: len bytes at p, then sep when not 0.
struct path_part {
  const char* p;
  uint64_t len;
  char sep;
};

bool ends_in_sep(const path_part& c) { return c.sep || (c.len && is_sep(c.p[c.len - 1])); }

bool is_dotdot(const path_part& c) {
  if (c.len < 2 || c.p[0] != '.' || c.p[1] != '.') return false;
  return c.len == 2 || (c.len == 3 && is_sep(c.p[2]));
}

// Splits s into parts (room for strlen(s) + 2); returns the count.
uint64_t split_path(const char* s, path_part* parts) {
  uint64_t n = 0;
  while (is_blank(*s)) s++;
  uint64_t len = strlen(s);
  // A drive root is one component. "C:\" alone is too short for this test, but the loop below cuts
  // the same three bytes.
  if (len >= 4 && is_letter(s[0]) && s[1] == ':' && is_sep(s[2])) {
    parts[n++] = {s, 3, 0};
    s += 3;
  } else if (s[0] == '\\' && s[1] == '\\') {
    parts[n++] = {s, 2, 0};
    s += 2;
  } else if (s[0] == '/') {
    parts[n++] = {s, 1, 0};
    s += 1;
  } else if (s[0] == '\\') {
    s += 1;
  }
  for (;;) {
    while (is_sep(*s)) s++;
    if (!*s) break;
    const char* start = s;
    while (*s && !is_sep(*s)) s++;
    if (*s) s++;  // the component keeps its one separator
    uint64_t clen = (uint64_t)(s - start);
    if (clen == 2 && start[0] == '.' && is_sep(start[1])) continue;
    parts[n++] = {start, clen, 0};
  }
  if (n) {
    const path_part& last = parts[n - 1];
    bool blank = true;
    for (uint64_t k = 0; k < last.len; k++)
      if (!is_blank(last.p[k])) blank = false;
    if (blank) n--;
  }
  return n;
}

}  // namespace

const char* get_dirname_path(d_string* out, const char* path) {
  // '/' is looked for first and kept in the result, while '\' is cut off: "a/b" gives "a/", "a\b"
  // gives "a". Without a separator the result is empty.
  const char* slash = strrchr(path, '/');
  if (slash) {
    set_n_d_string(out, path, (uint64_t)(slash - path) + 1);
    return out->buf;
  }
  const char* back = strrchr(path, '\\');
  if (back) {
    set_n_d_string(out, path, (uint64_t)(back - path));
    return out->buf;
  }
  reset_d_string(out);
  return out->buf;
}

const char* prepend_dir_path(d_string* name, const char* dir) {
  if (strchr(name->buf, '/') || strchr(name->buf, '\\')) return name->buf;
  uint64_t nlen = strlen(name->buf), dlen = strlen(dir);
  // The name is copied first, because writing dir into the same string overwrites it.
  char* old = (char*)alloc_mem(nlen + 1);
  if (!old) return name->buf;
  memcpy(old, name->buf, nlen + 1);
  set_n_d_string(name, dir, dlen);
  append_bytes_d_string(name, "\\", 1);
  append_bytes_d_string(name, old, nlen);
  free_mem(old);
  return name->buf;
}

const char* join_path(d_string* out, const char* base, const char* rel) {
  uint64_t blen = strlen(base), rlen = strlen(rel);
  // Room for both splits, since the components of rel are appended to those of base in this array.
  path_part* b = (path_part*)alloc_mem((blen + rlen + 4) * sizeof(path_part));
  path_part* r = (path_part*)alloc_mem((rlen + 2) * sizeof(path_part));
  if (!b || !r) {
    free_mem(b);
    free_mem(r);
    return out->buf;
  }
  uint64_t nb = split_path(base, b), nr = split_path(rel, r);

  // Joins with the first separator found in base, or '\' if it has none. With an empty rel nothing
  // follows, so base gets no trailing separator.
  if (nb && nr && !ends_in_sep(b[nb - 1])) {
    const char* first = strpbrk(base, "/\\");
    b[nb - 1].sep = first ? *first : '\\';
  }
  // ".." inside the base takes out the component before it, unless that one
  // is itself ".." (the base then starts above its own directory).
  uint64_t k = 0;
  for (uint64_t i = 0; i < nb; i++) {
    if (k > 0 && is_dotdot(b[i]) && !is_dotdot(b[k - 1])) {
      k--;
      continue;
    }
    b[k++] = b[i];
  }
  nb = k;

  uint64_t first = 0;
  if (nr) {
    const path_part& c = r[0];
    if (c.p[0] == '\\' || (c.len == 1 && c.p[0] == '/')) {
      // A root at the start of rel is skipped, so "/x" joins below base instead of replacing it.
      first = 1;
    } else if (c.len == 3 && is_letter(c.p[0]) && c.p[1] == ':' && is_sep(c.p[2])) {
      r[0] = {c.p, 1, c.p[2]};  // a drive in the relative part keeps its letter only
    }
  }
  for (uint64_t i = first; i < nr; i++) {
    // A '..' with nothing left to cancel is kept: base "a" with "../../x" loses "a" to the first
    // one and yields "../x".
    if (is_dotdot(r[i]) && nb > 0 && !is_dotdot(b[nb - 1])) {
      nb--;
      continue;
    }
    b[nb++] = r[i];
  }

  // The parts still point into base and rel, so neither text may lie in out's buffer.
  reset_d_string(out);
  for (uint64_t i = 0; i < nb; i++) {
    append_bytes_d_string(out, b[i].p, b[i].len);
    if (b[i].sep) append_bytes_d_string(out, &b[i].sep, 1);
  }
  free_mem(b);
  free_mem(r);
  return out->buf;
}

int32_t is_absolute_windows_path(const char* text) {
  if (!text || strlen(text) <= 2) return 0;
  if (is_letter(text[0]) && text[1] == ':' && text[2] == '\\') return 1;
  return text[0] == '\\' && text[1] == '\\' ? 1 : 0;
}

const char* resolve_windows_path(d_string* out, const char* base, const char* name) {
  if (!is_absolute_windows_path(base)) return nullptr;
  if (is_absolute_windows_path(name)) {
    set_d_string(out, name);
    return out->buf;
  }
  uint64_t blen = strlen(base);
  if (blen && is_sep(base[blen - 1])) blen--;
  set_n_d_string(out, base, blen);
  const char* s = name;
  while (*s) {
    if (s[0] == '.' && is_sep(s[1])) {
      s += 2;
    } else if (s[0] == '.' && s[1] == '.' && is_sep(s[2])) {
      s += 3;
      // Cuts out just before its last separator, changing buf and len together: "C:\a\b" goes from
      // length 6 to 4, "C:\a".
      uint64_t n = out->len;
      while (n > 0 && !is_sep(out->buf[n - 1])) n--;
      n = n > 0 ? n - 1 : 0;
      out->buf[n] = 0;
      out->len = n;
    } else if (is_sep(*s)) {
      s++;  // an empty component
    } else {
      const char* start = s;
      while (*s && !is_sep(*s)) s++;
      append_bytes_d_string(out, "\\", 1);
      append_bytes_d_string(out, start, (uint64_t)(s - start));
      if (*s) s++;
    }
  }
  return out->buf;
}

const char* get_cwd_utf8(d_string* out) {
  if (!out) return nullptr;
  for (uint64_t size = 100;; size += 100) {
    char* buf = (char*)alloc_mem(size);
    if (!buf) return out->buf;
    if (getcwd(buf, size)) {
      set_d_string(out, buf);
      free_mem(buf);
      return out->buf;
    }
    // Saved before free_mem, which may change errno. ERANGE means the buffer was too small and the
    // loop tries 100 bytes more; other errors leave out as it was.
    int err = errno;
    free_mem(buf);
    if (err != ERANGE) return out->buf;
  }
}

int32_t split_name_file_path(d_string* name, d_string* file, const char* spec, const char* reference) {
  const char* colon = strchr(spec, ':');
  if (!colon) return 0;
  const char* dir_end = nullptr;
  char sep = 0;
  if (reference) {
    const char* slash = strrchr(reference, '/');
    const char* back = strrchr(reference, '\\');
    uint64_t rlen = strlen(reference);
    if (slash) {
      dir_end = slash;
      sep = '/';
    } else if (back && ((rlen > 1 && reference[1] == ':') || (rlen > 2 && reference[2] == '\\'))) {
      dir_end = back;
      sep = '\\';
    }
  }
  set_n_d_string(name, spec, (uint64_t)(colon - spec));
  const char* f = colon + 1;
  // The directory of reference is used for a bare file name: "n:f" with "/d/r" gives "n" and
  // "/d/f". A file part with its own separator is taken as it stands.
  if (dir_end && !strpbrk(f, "/\\")) {
    set_n_d_string(file, reference, (uint64_t)(dir_end - reference));
    append_bytes_d_string(file, &sep, 1);
    append_bytes_d_string(file, f, strlen(f));
  } else {
    set_d_string(file, f);
  }
  return 1;
}

const char* get_doc_type_filename(const char* name) {
  if (!name || !*name) return "txt";
  uint64_t n = strlen(name);
  if (name[n - 1] == '/') return "html";
  const char* dot = strrchr(name, '.');
  if (!dot) return "txt";
  char ext[5] = {0, 0, 0, 0, 0};
  // At most four characters from the last dot, in lower case, so ".HTML" is compared as ".htm" and
  // ".docx" as ".doc". The fifth byte stays 0 as terminator.
  for (int i = 0; i < 4 && dot[i]; i++) ext[i] = (dot[i] >= 'A' && dot[i] <= 'Z') ? (char)(dot[i] + 32) : dot[i];
  if (!strcmp(ext, ".htm")) return "html";
  if (!strcmp(ext, ".xml")) return "xml";
  if (!strcmp(ext, ".pdf")) return "pdf";
  if (!strcmp(ext, ".rtf")) return "rtf";
  if (!strcmp(ext, ".doc")) return "doc";
  return "txt";  // ".sgm" and everything else
}

int32_t file_exists(const char* path) {
  // Non-blocking, so that a FIFO is not waited on; a directory is not a readable file.
  int fd = open_native(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  int ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return ok ? 1 : 0;
}

int32_t copy_file(const char* source, const char* destination) {
  // The source is opened first, so a missing source does not empty an existing destination.
  FILE* in = fopen_native(source, "rb");
  if (!in) return 0;
  FILE* out = fopen_native(destination, "wb+");
  if (!out) {
    fprintf(stderr, "Unable to open file %s to write.\n", destination);
    fclose(in);
    return 0;
  }
  char* buf = (char*)alloc_mem(16384);
  int ok = buf != nullptr;
  while (ok) {
    size_t n = fread(buf, 1, 16384, in);
    if (n && fwrite(buf, 1, n, out) != n) ok = 0;
    // A short read means end of file or an error; ferror tells them apart after the loop. 20000
    // bytes take reads of 16384 and 3616.
    if (n < 16384) break;
  }
  if (ferror(in)) ok = 0;
  free_mem(buf);
  fclose(in);
  // Buffered data may be written only at the close, so a failure there counts too.
  if (fclose(out) != 0) ok = 0;
  return ok;
}

int32_t move_file_path(const char* source, const char* destination) {
  if (rename_native(source, destination) == 0) return 1;
  errno = 0;
  if (!copy_file(source, destination)) return 0;
  // When the source cannot be removed the result is 0, although the destination is complete.
  return remove_native(source) == 0 ? 1 : 0;
}

void print_date_time(FILE* stream) {
  int64_t now = (int64_t)time(nullptr);
  tm_win t;
  if (!localtime_r_win(&now, &t)) return;
  // The month counts from 0 and the year from 1900; minutes and seconds have two digits, as in
  // "1/2/2024 9:05:07".
  fprintf(stream, "%d/%d/%d %d:%2.2d:%2.2d\n", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min,
          t.tm_sec);
}

void abort_message(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fprintf(stderr, "\nAbort at file %s, line %d\n", __FILE__, __LINE__);
  abort();
}

char* cut_line_end(char* text) {
  // strcspn gives the full length when there is no line end, so the terminator is then written
  // over itself. "ab\r\n" is cut at index 2.
  text[strcspn(text, "\r\n")] = 0;
  return text;
}
