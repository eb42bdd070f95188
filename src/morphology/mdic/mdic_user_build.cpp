// User dictionaries: the build from a lexicon and its entry points.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "containers/external_sort/join_key_lines.h"
#include "containers/external_sort/t_sort.h"
#include "automata/at_dir_13/at_dir_13.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/at_l13/at_l13_union.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_minus_band.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "morphology/mdic/mdic.h"
#include "morphology/mdic/mdic_user.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/shared/shared_bodies.h"
#include "base/stream/stream.h"
#include "base/error/report_count.h"
#include "base/load/refused_file.h"

namespace {

constexpr uint32_t SORT_CHUNK = 1000000;
constexpr uint32_t CODE_HASH_HINT = 14057;
constexpr uint32_t LIST_CHUNK = 0x10000;
// The type code a wrapper carries when its inner object is an at_l13. The inner pointer may be
// cast to that type only after this comparison.
constexpr uint32_t AT_L13_CODE = 24;

// The index is shared with the file array in write_entry: 0 whole words, 1 prefix, 2 middle and 3
// suffix parts. A stage digit is appended for the build-file name, so "a" becomes a1 as written,
// a2 once sorted and a3 once joined. The name lists "a3,p3,m3,s3" further down repeat these
// letters and must change with them.
const char* const GROUPS[] = {"a", "p", "m", "s"};

// The code line of an entry: the word bytes after the common prefix of word
// and lemma (in decimal, left out when 0), the rest of the lemma, ":", the tag.
void code_line(d_string* out, const char* word, uint64_t word_len, const char* lemma, uint64_t lemma_len,
               const char* tag, uint64_t tag_len) {
  // The comparison is by bytes, so two letters that share a leading UTF-8 byte count that byte as
  // common. "running" with lemma "run" shares 3 bytes and gives "4:V"; "went" with "go" shares
  // none and gives "4go:V"; "run" with "run" gives ":V".
  uint64_t common = 0;
  while (common < word_len && common < lemma_len && word[common] == lemma[common]) common++;
  set_d_string(out, "");
  if (word_len - common) append_uint_d_string(out, (uint32_t)(word_len - common));
  append_n_d_string(out, lemma + common, lemma_len - common);
  append_char_d_string(out, ':');
  append_n_d_string(out, tag, tag_len);
}

// Step 2: one lexicon line into the group files.
void write_entry(const char* line, FILE* files[4], d_string* code, d_string* word) {
  // The first comma ends the word and the first colon after it ends the lemma, so a word cannot
  // hold a comma nor a lemma a colon. A line lacking either is dropped without a report.
  const char* comma = strchr(line, ',');
  if (!comma) return;
  const char* colon = strchr(comma + 1, ':');
  if (!colon) return;
  const char* tag = colon + 1;
  const char* semi = strchr(tag, ';');
  uint64_t tag_len = semi ? (uint64_t)(semi - tag) : strlen(tag);
  set_n_d_string(word, line, (uint64_t)(comma - line));
  code_line(code, line, word->len, comma + 1, (uint64_t)(colon - comma - 1), tag, tag_len);
  const char* flags = semi ? semi + 1 : "A";
  // A line that ends in a bare ";" is treated like one without flags, as a whole word.
  if (semi && !*flags) flags = "A";
  // Each flag letter writes its own line, so "haus,haus:N;PS" puts "haus#,:N" into p1 and
  // "!haus,:N" into s1. A leading "!" marks a part that can follow another and a trailing "#" one
  // that must be continued; link_compounds_fso later ties the two together. Unknown letters are
  // ignored.
  for (const char* f = flags; *f; f++) {
    switch (*f) {
      case 'A': fprintf(files[0], "%s,%s\n", word->buf, code->buf); break;
      case 'P': fprintf(files[1], "%s#,%s\n", word->buf, code->buf); break;
      case 'M': fprintf(files[2], "!%s#,%s\n", word->buf, code->buf); break;
      case 'S': fprintf(files[3], "!%s,%s\n", word->buf, code->buf); break;
      default: break;
    }
  }
}

// The base forms the user automaton does not accept, with their values: the
// product of the two automata, its useless states cut off. Built over state
// pairs, it stays within base states x (user states + 1) whatever the base
// holds; listing the base's words instead takes time without bound on a base
// with cycles or with many paths. Null when no memory.
at_l13* base_without(at_l13* base, at_l13* user) {
  at_l13* out = init_at_l13(base->nb_states ? base->nb_states : 1);
  if (!out) return nullptr;
  fsobject* from = fso_from_at_l13(base);
  fsobject* filter = fso_from_at_l13(user);
  fsobject* kept = fso_from_at_l13(out);
  bool ok = from && filter && kept;
  if (ok) {
    // The result is written into out through its wrapper: the paths of base that user does not
    // also accept, keeping the base values.
    minus_band_fso(kept, from, filter, 0, 0);
    prune_fso(kept, 1);
  }
  // The wrappers go; each automaton keeps its own count.
  free_fso_surface(&from);
  free_fso_surface(&filter);
  free_fso_surface(&kept);
  if (!ok) {
    free_at_l13(out);
    return nullptr;
  }
  return out;
}

// Steps 4 to 9 and the automata; null when a step fails.
mdic* build_in_dir(mdic_user* u) {
  // Data passes through build files: the lexicon is split into four groups, each is sorted and
  // joined by word, code strings are collected in cod2 and cod3, and words with their code numbers
  // go through dicnum1 and dicnum2 into an automaton. Once ok turns false the later steps are
  // skipped, but the closing and releasing code still runs, so a new step must test ok and keep
  // its cleanup outside that test.
  mdic_bindata* b = u->bindata;
  d_string* p1 = new_d_string(128);
  d_string* p2 = new_d_string(128);
  d_string* line = new_d_string(256);
  d_string* code = new_d_string(64);
  d_string* word = new_d_string(64);
  hash_string* numbers = new_hash_string(CODE_HASH_HINT, 0);
  mdic* d = nullptr;
  bool ok = p1 && p2 && line && code && word && numbers;
  // Steps 1 to 3.
  FILE* lexicon = ok ? get_file_mdic_builder("user", "r", u) : nullptr;
  FILE* groups[4] = {};
  ok = ok && lexicon;
  for (uint32_t g = 0; ok && g < 4; g++) {
    set_printf_d_string(word, "%s1", GROUPS[g]);
    ok = (groups[g] = get_file_mdic_builder(word->buf, "w", u)) != nullptr;
  }
  while (ok && read_line_d_string(line, lexicon)) write_entry(line->buf, groups, code, word);
  if (lexicon) close_file_cookies(lexicon);
  // The close result counts because buffered output may fail only when it is flushed. The close
  // stands before "&& ok" so that every opened file is closed even after an earlier failure.
  for (FILE* f : groups)
    if (f) ok = close_file_cookies(f) == 0 && ok;
  // Steps 4 and 5.
  for (uint32_t g = 0; ok && g < 4; g++) {
    set_printf_d_string(word, "%s1", GROUPS[g]);
    path_of_file_mdic_builder(p1, word->buf, u);
    set_printf_d_string(word, "%s2", GROUPS[g]);
    path_of_file_mdic_builder(p2, word->buf, u);
    // Joining needs equal words next to each other, hence the sort first. The lines "walks,1:V"
    // and "walks,1:N" come out as the single line "walks,1:N,1:V".
    ok = t_sort(p1->buf, p2->buf, 0, 0, 0, SORT_CHUNK) == 0;
    unlink_native(p1->buf);
    // p1 is reused for the stage 3 path, which is possible only because the stage 1 file has
    // already been removed.
    set_printf_d_string(word, "%s3", GROUPS[g]);
    ok = ok && join_key_lines(p2->buf, path_of_file_mdic_builder(p1, word->buf, u)) == 0;
    unlink_native(p2->buf);
  }
  // Steps 6 to 8: the base codes keep their numbers, new code strings follow.
  FILE* cod2 = ok ? get_file_mdic_builder("cod2", "w", u) : nullptr;
  ok = ok && cod2;
  // next is the number for the next code string, lines the lines written to cod2 and total their
  // bytes with newlines. Both loops below advance next and lines together, so a code's number is
  // also its line position in the table.
  uint32_t next = 0, lines = 0;
  uint64_t total = 0;
  if (ok) {
    const char* text = b->codes ? b->codes : "";
    const char* end = text + b->code_size;
    for (const char* p = text; p < end;) {
      // The search is bounded by end because the last base line may have no newline; it then runs
      // to the end of the text.
      const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
      uint64_t len = (uint64_t)((nl ? nl : end) - p);
      set_n_d_string(line, p, len);
      // A carriage return would make the base string differ from the same lexicon code, which
      // would then get a second number.
      if (line->len && line->buf[line->len - 1] == '\r') set_len_d_string(line, line->len - 1);
      // A repeated or empty base line still takes a number and a line, since the base automaton
      // refers to codes by position.
      set_hash_string(numbers, line->buf, next++);
      fprintf(cod2, "%s\n", line->buf);
      lines++;
      total += line->len + 1;
      p += len + (nl ? 1 : 0);
    }
    set_files_mdic_builder(u, "a3,p3,m3,s3");
    while (read_line_mdic_builder(line, u)) {
      const char* comma = strchr(line->buf, ',');
      // 100000000 is the lookup's "not found" value, so strings that already have a number are
      // passed over. The key is everything after the first comma: "1:N,1:V" is one code string
      // with its own number. With base codes "4:V", ":V" and "1:N" as 0 to 2, it would get 3 as
      // the first new one.
      if (!comma || find_hash_string(comma + 1, numbers) != 100000000) continue;
      set_hash_string(numbers, comma + 1, next++);
      fprintf(cod2, "%s\n", comma + 1);
      lines++;
      total += strlen(comma + 1) + 1;
    }
  }
  if (cod2) ok = close_file_cookies(cod2) == 0 && ok;
  FILE* cod3 = ok ? get_file_mdic_builder("cod3", "w", u) : nullptr;
  FILE* in = cod3 ? get_file_mdic_builder("cod2", "r", u) : nullptr;
  ok = ok && cod3 && in;
  if (ok) {
    fprintf(cod3, "%d\n%d\n", (int)lines, (int)total);
    while (read_line_d_string(line, in)) fprintf(cod3, "%s\n", line->buf);
  }
  if (in) close_file_cookies(in);
  if (cod3) ok = close_file_cookies(cod3) == 0 && ok;
  // Step 9: word numbers.
  FILE* dicnum = ok ? get_file_mdic_builder("dicnum1", "w", u) : nullptr;
  ok = ok && dicnum;
  if (ok) {
    // Setting the list again rewinds the reader for a second pass over the same files.
    set_files_mdic_builder(u, "a3,p3,m3,s3");
    while (read_line_mdic_builder(line, u)) {
      char* comma = strchr(line->buf, ',');
      if (!comma) continue;
      *comma = 0;
      // The comma has been overwritten, so the buffer now prints as the word alone. The lookup
      // finds a number for each string because the pass above registered them all.
      fprintf(dicnum, "%s,%u\n", line->buf, find_hash_string(comma + 1, numbers));
    }
    set_files_mdic_builder(u, "");
  }
  if (dicnum) ok = close_file_cookies(dicnum) == 0 && ok;
  if (ok) {
    path_of_file_mdic_builder(p1, "dicnum1", u);
    path_of_file_mdic_builder(p2, "dicnum2", u);
    // The groups were sorted one by one and then written one after the other, so the whole list
    // needs a sort of its own.
    ok = t_sort(p1->buf, p2->buf, 0, 0, 0, SORT_CHUNK) == 0;
  }
  // Steps 10 to 15: the automata.
  fsobject* words = nullptr;
  if (ok) {
    FILE* list = fopen_native(p2->buf, "rb");
    at_l13* user = list ? build_from_list_file_at_l13(list, ',', LIST_CHUNK, 0) : nullptr;
    if (list) close_file_cookies(list);
    at_l13* base = b->base;
    at_l13* reduced = nullptr;
    // The base automaton belongs to the base data and is not freed here; only the reduced copy is,
    // through its own pointer.
    if (user && base && has_option_mdic_user(u, "minus")) base = reduced = base_without(base, user);
    // Without a base automaton joined is the user automaton itself, which is why the next line
    // compares the two before freeing.
    at_l13* joined = user && base ? union_l13(base, user) : user;
    if (joined != user && user) free_at_l13(user);
    if (reduced) free_at_l13(reduced);
    bool compress = has_option_mdic_user(u, "compress") != 0;
    if (joined && compress) minimize_at_l13(joined, 1, nullptr, nullptr);
    fsobject* plain = joined ? fso_from_at_l13(joined) : nullptr;
    // From here each stage takes a reference on its result and releases its input once the next
    // object exists. Releasing that one reference is what destroys an intermediate object.
    if (plain) add_ref_object(plain);
    fsobject* linked = plain ? link_compounds_fso(plain) : nullptr;
    release_or_destroy_fso(plain);
    if (linked) add_ref_object(linked);
    fsobject* det = linked ? det_simple_fsobject_buff(nullptr, linked, 0) : nullptr;
    release_or_destroy_fso(linked);
    if (det) add_ref_object(det);
    if (det && compress) {
      gmnm_fso_buff(det, 0, nullptr, nullptr, nullptr);
      fsobject* pruned = prune_fso(det, 0);
      at_dir_13* direct = nullptr;
      // The conversion reads the pruned automaton directly, so it must come before pruned and det
      // are released.
      if (pruned && pruned->fso_type_code == AT_L13_CODE) {
        int_array* work = new_int_array(pruned->nb_states ? pruned->nb_states : 1);
        direct = at_l13_to_at_dir_13((at_l13*)pruned->inner, work, 0);
        free_array(work);
      }
      if (pruned) {
        add_ref_object(pruned);
        release_or_destroy_fso(pruned);
      }
      release_or_destroy_fso(det);
      // If pruning or conversion gave nothing, det becomes null and the build fails rather than
      // falling back to the uncompressed automaton.
      det = direct ? fso_from_at_dir_13(direct) : nullptr;
      if (det) add_ref_object(det);
    }
    words = det;
    ok = words != nullptr;
  }
  // Steps 16 and 17.
  FILE* table = ok ? get_file_mdic_builder("cod3", "r", u) : nullptr;
  if (table) {
    d = new_from_cod_mdic(words, table, b->case_sem);
    close_file_cookies(table);
  }
  if (words) {
    // The dictionary took its own reference.
    release_or_destroy_fso(words);
  }
  if (d) {
    d->compound_switch = 1;
    // These members are shared with the base data, not copied. The added references keep them
    // alive when the caller frees the build configuration and, with it, its hold on the base data.
    d->expansion2 = b->first;
    add_ref_object(b->first);
    d->prefix2 = b->second;
    add_ref_object(b->second);
    d->normalizer = b->transducer;
    add_ref_object(b->transducer);
  }
  if (numbers) release_hash_string(numbers, 0);
  free_d_string(p1);
  free_d_string(p2);
  free_d_string(line);
  free_d_string(code);
  free_d_string(word);
  return d;
}

}  // namespace

fsobject* link_compounds_fso(fsobject* fso) {
  if (!fso || fso->fso_type_code != AT_L13_CODE || !fso->inner) {
    REPORT_ERROR(ERR_ERROR, "operation not available");
    return nullptr;
  }
  at_l13* a = (at_l13*)fso->inner;
  at_l13* out = init_at_l13(a->nb_states ? a->nb_states : 1);
  if (!out) return nullptr;
  // The same "none" value as in the code lookup; it stays when state 0 has no "!" transition.
  uint32_t member = 100000000;
  if (a->nb_states)
    for (at_l13_trans* t = a->states[0].first; t; t = t->next)
      if (label_of_trans_at_l13(t->word) == (uint32_t)'!') {
        member = arr_state_of_trans_at_l13(t->word);
        break;
      }
  // All states are added before any transition, so they keep their numbers in the copy and a
  // transition may lead to a higher state.
  for (uint32_t s = 0; s < a->nb_states; s++) {
    add_state_atl13(out);
    out->states[s].value = a->states[s].value;
  }
  for (uint32_t s = 0; s < a->nb_states; s++)
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) {
      uint32_t label = label_of_trans_at_l13(t->word), arrival = arr_state_of_trans_at_l13(t->word);
      if (label == (uint32_t)'#') {
        if (member == 100000000) continue;  // nowhere to continue: no compound part
        // With "haus#" and "!tür" in the automaton, "#" now leads to the state after "!", so
        // "haus#tür" is accepted. A middle part "!x#" returns to that same state, which allows any
        // number of parts in a row.
        arrival = member;
      }
      add_trans_at_l13(out, s, label, arrival);
    }
  return fso_from_at_l13(out);
}

mdic* build_from_lexicon_mdic(mdic_user* u) {
  if (!u || !u->bindata) return nullptr;
  if (!open_build_dir_mdic_user(u)) return nullptr;
  mdic* d = build_in_dir(u);
  // Runs whether or not the build succeeded. The dictionary is complete by then, its code table
  // having been read from cod3 inside build_in_dir.
  close_build_dir_mdic_user(u);
  return d;
}

mdic* build_user_mdic(mdic_user* u) {
  set_quiet_builders(1);
  if (!u || !has_option_mdic_user(u, "user") || !has_option_mdic_user(u, "germanic")) return nullptr;
  return build_from_lexicon_mdic(u);
}

mdic* create_user_mdic(const char* bindata, const char* user, const char* tmpdir, uint32_t compress, uint32_t minus) {
  mdic_user* u = new_mdic_user();
  if (!u) return nullptr;
  set_tmpdir_mdic_user(u, tmpdir);
  // The base data reader is silent on a file it cannot open or that is not
  // base data; the build says which file and why.
  const uint64_t reports = reports_made_error();
  mdic_bindata* b = read_mdic_bindata(bindata);
  if (!b) report_refused_file(bindata, reports);
  mdic* d = nullptr;
  if (b) {
    // The configuration now holds the reference to the base data, so b is not released separately;
    // free_mdic_user does it below.
    set_bindata_mdic_user(u, b);
    // This also sets the option "user", which build_user_mdic requires along with "germanic".
    set_user_path_mdic_user(u, user);
    set_option_mdic_user(u, "germanic");
    if (compress) set_option_mdic_user(u, "compress");
    if (minus) set_option_mdic_user(u, "minus");
    d = build_user_mdic(u);
  }
  free_mdic_user(u, 0);
  return d;
}

mdic* create_simple_user_mdic(const char* bindata, const char* user, const char* tmpdir, uint32_t compress) {
  return create_user_mdic(bindata, user, tmpdir, compress, 0);
}

static mdic* load_from_conf_mdic_unreported(const char* path) {
  FILE* f = path ? fopen_native(path, "r") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "Unable to open configuration file %s.", path ? path : "");
    return nullptr;
  }
  d_string* line = new_d_string(256);
  d_string* bindata = new_d_string(64);
  d_string* user = new_d_string(64);
  d_string* tmpdir = new_d_string(64);
  bool have_bindata = false, have_user = false, have_tmpdir = false, compress = false;
  // If one of the strings could not be allocated, no line is read, the flags stay false and the
  // result is null.
  while (line && bindata && user && tmpdir && read_line_d_string(line, f)) {
    const char* l = line->buf;
    // The value is the rest of the line exactly as written, spaces included. When a key occurs
    // twice the later line wins, and unknown lines are ignored.
    if (strncmp(l, "M_BINDATA:", 10) == 0) {
      set_d_string(bindata, l + 10);
      have_bindata = true;
    } else if (strncmp(l, "USER:", 5) == 0) {
      set_d_string(user, l + 5);
      have_user = true;
    } else if (strncmp(l, "TMPDIR:", 7) == 0) {
      set_d_string(tmpdir, l + 7);
      have_tmpdir = true;
    } else if (strncmp(l, "COMPRESS", 8) == 0) {
      compress = true;
    }
  }
  close_file_cookies(f);
  mdic* d = nullptr;
  // A missing base data or lexicon line gives null without a report here; the public function
  // below adds it. Without a TMPDIR line the current directory is used, and "minus" cannot be
  // chosen from a configuration file.
  if (have_bindata && have_user)
    d = create_simple_user_mdic(bindata->buf, user->buf, have_tmpdir ? tmpdir->buf : ".", compress ? 1 : 0);
  free_d_string(line);
  free_d_string(bindata);
  free_d_string(user);
  free_d_string(tmpdir);
  return d;
}

// Every refusal is reported once, naming the file (whatever part of the
// reader found the fault).
mdic* load_from_conf_mdic(const char* path) { return load_naming_file(path, load_from_conf_mdic_unreported); }
