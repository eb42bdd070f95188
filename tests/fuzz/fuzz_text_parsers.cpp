// Text parsers: dates with a format, ISO 8601, base64, splitting with an
// escape, path helpers and the engine options. The input after the selector is
// cut at its first NUL into two texts where a parser takes two.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "harness.h"
#include "platform/time_win.h"
#include "base/time/iso8601.h"
#include "base/date/parse_time.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/load/load.h"
#include "base/options/pparg.h"
#include "base/path/path.h"
#include "base/runtime/text_helpers.h"
#include "base/stream/stream.h"

namespace {

// The selector byte, reduced below PARSERS, picks one case of parse_one. DATE, SPLIT and PATHS
// work on the two texts cut from the input, while ISO8601, BASE64 and OPTIONS take the input
// whole. A new parser goes before PARSERS, which is the count.
enum parser : uint32_t { DATE, ISO8601, BASE64, SPLIT, PATHS, OPTIONS, PARSERS };

// Runs f with standard output sent nowhere (the options print help texts).
template <class F>
void quietly(F f) {
  // Text already buffered must leave before descriptor 1 is switched, or it would end up in
  // /dev/null.
  fflush(stdout);
  int saved = dup(1);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) dup2(null, 1);
  f();
  // What f printed may still be in the buffer; it is flushed while descriptor 1 still points to
  // /dev/null, and only then is the old output put back.
  fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
}

void parse_one(uint32_t k, const std::string& a, const std::string& b, const std::string& whole) {
  switch (k) {
    case DATE: {
      tm_win t = {};
      // The first text is the format and the second the date, so the arguments are passed in
      // reverse order.
      parse_time_string(b.c_str(), a.c_str(), &t);
      break;
    }
    case ISO8601:
      (void)parse_date_iso8601(whole.c_str());
      break;
    case BASE64: {
      d_string* text = new_d_string(16);
      d_string* back = new_d_string(16);
      decode_base64(whole.c_str(), -1, back);
      decode_base64(whole.data(), (int32_t)whole.size(), back);
      encode_base64_like(whole.data(), whole.size(), text);
      // The comparison below holds only if this call replaces what the two earlier decodes left in
      // back.
      decode_base64(text->buf, (int32_t)text->len, back);
      // Whatever the bytes, encoding then decoding gives them back.
      if (back->len != whole.size() || memcmp(back->buf, whole.data(), whole.size()) != 0) abort();
      free_d_string(back);
      free_d_string(text);
      break;
    }
    case SPLIT: {
      d_strings* l = new_d_strings(4);
      // The first text gives the separator and then the escape, with defaults for what is absent:
      // ";" splits at ';' with a backslash as escape, and an empty text splits at ','.
      char sep = a.empty() ? ',' : a[0], esc = a.size() > 1 ? a[1] : '\\';
      split_escaped_d_strings(l, b.c_str(), sep, esc);
      split_d_strings(l, b.c_str(), sep);
      split_keep_empty_d_strings(l, b.c_str(), sep);
      free_d_strings(l, 0);
      break;
    }
    case PATHS: {
      d_string* out = new_d_string(16);
      d_string* file = new_d_string(16);
      get_dirname_path(out, a.c_str());
      join_path(out, a.c_str(), b.c_str());
      resolve_windows_path(out, a.c_str(), b.c_str());
      (void)is_absolute_windows_path(a.c_str());
      split_name_file_path(out, file, a.c_str(), b.c_str());
      (void)get_doc_type_filename(a.c_str());
      set_d_string(out, whole.c_str());
      prepend_dir_path(out, b.c_str());
      cut_line_end(out->buf);
      free_d_string(file);
      free_d_string(out);
      break;
    }
    case OPTIONS: {
      std::vector<std::string> words = {"command"};
      size_t start = 0;
      // The loop runs one step past the last character so that the final word is also taken. Empty
      // words are dropped: in "-log  x" the second space finds i equal to start, 5, and pushes
      // nothing.
      for (size_t i = 0; i <= whole.size(); i++)
        if (i == whole.size() || whole[i] == ' ') {
          if (i > start) words.push_back(whole.substr(start, i - start));
          start = i + 1;
        }
      // The pointers are taken only once words is complete, since a later push_back could move the
      // strings. They are writable, and a null ends the array without counting in argc.
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(&w[0]);
      argv.push_back(nullptr);
      int32_t argc = (int32_t)words.size();
      char** v = argv.data();
      quietly([&] { pparg_internal(&argc, &v); });
      // The options can set a compatibility date that would outlast this input and change how the
      // next one runs.
      set_compatibility_date(0);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string whole = fuzz::text_of(data + 1, size - 1);
  size_t cut = whole.find('\0');
  std::string a = whole.substr(0, cut);
  std::string b = cut == std::string::npos ? "" : whole.substr(cut + 1);
  // The second text ends at its own first NUL: "ab", NUL, "cd", NUL, "ef" gives "ab" and "cd".
  // Without any NUL the first text is the whole input and the second is empty.
  if (b.find('\0') != std::string::npos) b.resize(b.find('\0'));
  parse_one(fuzz::pick(data[0], PARSERS), a, b, whole);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  auto add = [&](uint32_t k, const std::string& s) { out.push_back(std::string(1, (char)k) + s); };
  add(DATE, std::string("%Y-%m-%d %H:%M:%S %Z", 20) + '\0' + "2024-02-29 23:59:60 GMT");
  add(DATE, std::string("%a, %d %b %Y %s %%", 19) + '\0' + "Mon, 01 Jan 2001 978307200 %");
  for (const char* t : {"2024-02-29T23:59:60.5Z", "2024W017", "2024-366", "T12:30", "1999/12/31 10:00"})
    add(ISO8601, t);
  add(BASE64, "any bytes \xff\x00\x01 here");
  add(BASE64, "aGVsbG8gd29ybGQ=");
  // The first text sets ',' and the backslash; the second holds an escaped separator, an empty
  // field and an escape with nothing after it.
  add(SPLIT, std::string(",\\", 2) + '\0' + "a,b\\,c,,d\\");
  add(PATHS, std::string("C:\\dir\\sub\\file.txt", 19) + '\0' + "..\\other/x.xml");
  add(PATHS, std::string("/abs/path/", 10) + '\0' + "rel");
  add(OPTIONS, "-log -compatibility_date 20120101 -tracefunc f -CL -version -op x");
}
