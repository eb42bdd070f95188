// The thesaurus through the entry slots as a host drives it, its user files,
// its indexed-text entries, its image rebuild and its failures.
#include "thesaurus/thesaurus/thesaurus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "hash_string_layout.h"
#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "tokenizers/case/case_semantic.h"
#include "scratch_dir.h"
#include "test_support.h"

using namespace thesaurus_kit;

namespace {

// These signatures have to match load_thesaurus, lookup_word_thesaurus and free_thesaurus, because
// slot_fn is given them for slots 1411, 1412 and 1418.
typedef thesaurus* (*load_fn)(const char*, const char*);
typedef uint32_t (*lookup_fn)(d_string*, const char*, thesaurus*);
typedef void (*free_fn)(thesaurus*);

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

// A case semantics that lower-cases C and R.
bytes lowering_case_semantics() {
  // Only C and R are mapped, so a lookup of "Rover" searches for "rover" and one of "Car" for
  // "car".
  FILE* f = stream_with_text("CASE_STANDARD\nCc\nRr\n\n");
  case_semantic* cs = load_from_txt_stream_case_semantic(f);
  fclose(f);
  EXPECT_NE(cs, nullptr);
  bytes b = bytes_written([&](FILE* s) { write_case_semantic(s, cs); });
  free_case_semantic(cs, 0);
  return b;
}

// A classifier thesaurus file over "term,list" lines.
std::string classifier_file(const scratch_dir& dir, const std::string& name, const std::string& lines) {
  // The first comma of a line ends the term and later ones stay in the list: "car,sedan,coupe"
  // gives car the string "sedan,coupe".
  classifier* c = scan_info_in_filename_for_string(dir.write(name + ".txt", lines).c_str(), '/', ',', 1);
  EXPECT_NE(c, nullptr);
  // The loader does not examine the first word; the second picks the classifier branch, so the
  // classifier's own stream has to follow directly.
  bytes b = le_words({1, THESAURUS_CLASSIFIER});
  add(b, bytes_written([&](FILE* f) { write_classifier(f, c); }));
  release_classifier(c, 0);
  return dir.write(name, as_text(b));
}

// An expected list of "untouched" means the lookup must leave the output string alone, while ""
// means it was emptied.
struct answer {
  const char* word;
  uint32_t count;
  const char* list;
};

void expect_answers(thesaurus* t, const std::vector<answer>& answers, const std::string& what) {
  d_string_holder out;
  for (const answer& a : answers) {
    // Reset before each lookup, so that a list left by the previous word cannot pass for this
    // one's answer.
    set_d_string(out.s, "untouched");
    EXPECT_EQ(slot_fn<lookup_fn>(1412)(out.s, a.word, t), a.count) << what << ": " << a.word;
    EXPECT_EQ(out.text(), a.list) << what << ": " << a.word;
  }
}

// The second car line adds only vehicle, since auto is already in "auto,automobile". The \r\n line
// checks that blue is stored without the carriage return. The last line splits into "", lead, "",
// "" and tail: for tail the others join to "lead,,", which counts as 3 items, while for lead the
// empty members come before any text and leave just "tail".
const char* USER_LINES =
    "car,auto,automobile\n"
    "car,auto,vehicle\n"
    "bike,carts\n"
    "bike,cart\n"
    "red:green:blue\r\n"
    "no separator here\n"
    "Rover,dog\n"
    "train,\n"
    ":lead:::tail\n";

// The plain and the classifier file hold the same three words and are merged with the same user
// file, so one table of answers must fit both.
TEST(Thesaurus, UserFilesMergeIntoBothCompiledKinds) {
  capture_errors errors;
  scratch_dir dir;
  std::string user = dir.write("user.txt", USER_LINES);
  plain_form plain;
  plain.version = 2;
  plain.case_semantics = lowering_case_semantics();
  plain.entries = {{"car", "car|sedan;"}, {"rover", "rover|wanderer,nomad;"}, {"ship", "ship|boat;"}};
  std::string plain_path = dir.write("plain.th", as_text(plain.file()));
  std::string classifier_path = classifier_file(dir, "cl.th", "car,sedan\nrover,wanderer,nomad\nship,boat\n");
  const std::vector<answer> common = {
      {"car", 3, "auto,automobile,vehicle"},  // user entries win over the compiled ones
      {"bike", 1, "carts"},                   // cart already occurs inside carts
      {"red", 2, "green,blue"},
      {"green", 2, "red,blue"},
      {"blue", 2, "red,green"},
      {"no separator here", 0, "untouched"},
      {"ship", 1, "boat"},
      {"train", 0, ""},  // an empty list counts 0
      // Empty members: a comma only once some text was written.
      {"lead", 1, "tail"},
      {"tail", 3, "lead,,"},
  };
  for (const std::string& path : {plain_path, classifier_path}) {
    thesaurus* t = slot_fn<load_fn>(1411)(path.c_str(), user.c_str());
    ASSERT_NE(t, nullptr) << path;
    // With a count of 0 the single free below releases the thesaurus outright.
    EXPECT_EQ(t->refcount, 0u);
    expect_answers(t, common, path);
    slot_fn<free_fn>(1418)(t);
  }
  // With lower-casing case semantics, a user key with a capital is never found;
  // the word falls through to the indexed text.
  thesaurus* t = load_thesaurus(plain_path.c_str(), user.c_str());
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->cs, nullptr);
  // "Car" is lower-cased before the user entries are searched, so it still gets the user list and
  // not sedan.
  expect_answers(
      t, {{"Rover", 2, "wanderer,nomad"}, {"rover", 2, "wanderer,nomad"}, {"Car", 3, "auto,automobile,vehicle"}},
      "cased");
  free_thesaurus(t);
  // A user file alone.
  t = load_thesaurus(nullptr, user.c_str());
  ASSERT_NE(t, nullptr);
  // Without a compiled file there is no case semantics, so "Rover" matches its key as written, and
  // ship has no other source to fall back on.
  expect_answers(t, {{"car", 3, "auto,automobile,vehicle"}, {"ship", 0, "untouched"}, {"Rover", 1, "dog"}},
                 "user alone");
  free_thesaurus(t);
  EXPECT_TRUE(errors.empty());
}

TEST(Thesaurus, ClassifierKindNeverReadsIndexedText) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = classifier_file(dir, "cl.th", "car,sedan,coupe\n");
  thesaurus* t = load_thesaurus(path.c_str(), nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->itext, nullptr);
  ASSERT_NE(t->cl, nullptr);
  // The thesaurus holds one reference to its classifier.
  EXPECT_EQ(t->cl->refcount, 1u);
  expect_answers(t, {{"car", 2, "sedan,coupe"}, {"bus", 0, "untouched"}}, "classifier");
  free_thesaurus(t);
  EXPECT_TRUE(errors.empty());
}

// The window counts from the first byte of the entry, head word included. With 12 bytes, "car|"
// and "auto,van" fill it exactly and the end marker is already outside; "cut|" leaves room for the
// 8 letters "abcdefgh"; "longwordxxxx" uses all 12, so the start marker is not seen and the word
// counts as having no entry.
TEST(Thesaurus, IndexedTextEntriesWithinTheWindow) {
  capture_errors errors;
  scratch_dir dir;
  plain_form plain;
  plain.window = 12;
  plain.entries = {
      {"car", "car|auto,van;"},          // the list
      {"far", "far|;"},                  // empty list: 1
      {"longword", "longwordxxxx|a,b;"},  // marker beyond the window
      {"cut", "cut|abcdefghijklmn;"},    // list cut by the window
      {"open", "open|x,y"},              // no end marker: the text's end
  };
  std::string path = dir.write("plain.th", as_text(plain.file()));
  thesaurus* t = load_thesaurus(path.c_str(), nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entry_window, 12u);
  EXPECT_EQ(t->list_start_marker, '|');
  EXPECT_EQ(t->list_end_marker, ';');
  EXPECT_EQ(t->extra_delimiter_1, '#');
  EXPECT_EQ(t->extra_delimiter_2, '%');
  d_string_holder out;
  EXPECT_EQ(lookup_word_thesaurus(out.s, "car", t), 2u);
  EXPECT_EQ(out.text(), "auto,van");
  // An empty list from the indexed text counts 1, unlike the empty user list of train, which
  // counts 0.
  EXPECT_EQ(lookup_word_thesaurus(out.s, "far", t), 1u);
  EXPECT_EQ(out.text(), "");
  set_d_string(out.s, "kept");
  EXPECT_EQ(lookup_word_thesaurus(out.s, "longword", t), 0u);
  EXPECT_EQ(out.text(), "kept");
  EXPECT_EQ(lookup_word_thesaurus(out.s, "cut", t), 1u);
  EXPECT_EQ(out.text(), "abcdefgh");
  EXPECT_EQ(lookup_word_thesaurus(out.s, "open", t), 2u);
  EXPECT_EQ(out.text().substr(0, 3), "x,y");  // the coded text's last byte may pad
  EXPECT_EQ(lookup_word_thesaurus(out.s, "bus", t), 0u);
  // A corrupt window of 2 GB reads what the text holds, and asks for no more.
  t->entry_window = 0x7FFFFFF0u;
  {
    counting_hooks_scope hooks;
    // The list still stops at the first end marker, so the wider window does not run on into the
    // entry of far.
    EXPECT_EQ(lookup_word_thesaurus(out.s, "car", t), 2u);
    EXPECT_LT(counting_hooks::largest, 1u << 20);
  }
  EXPECT_EQ(out.text(), "auto,van");
  free_thesaurus(t);
  EXPECT_TRUE(errors.empty());
}

TEST(Thesaurus, LoadFailures) {
  scratch_dir dir;
  std::string user = dir.write("user.txt", "a,b\n");
  plain_form plain;
  plain.entries = {{"a", "a|b;"}};
  bytes good = plain.file();
  bytes wrong_kind = good;
  // Bytes 4 to 7 are the kind, low byte first: 30987 becomes 30977, which is neither known kind.
  wrong_kind[4] = 1;
  bytes wrong_version = good;
  // The object starts at byte 8 with its type, so byte 12 is the low byte of its version, which
  // becomes 3.
  wrong_version[12] = 3;
  // A version 1 object ends with the end marker and the window, 4 bytes each; the cut takes the
  // whole window and half of the marker word.
  bytes cut(good.begin(), good.end() - 6);
  std::string missing = dir.file("missing");
  // The two flags tell a null argument from a path. The row with both files missing expects only
  // the user file's message, so that file has to be opened first.
  const struct {
    std::string path, user;
    bool has_path, has_user;
    std::string text;
  } cases[] = {
      {"", "", false, false, ""},
      {"", missing, false, true, "Unable to open " + missing + "."},
      {missing, user, true, true, "I can't open " + missing + "."},
      {missing, missing, true, true, "Unable to open " + missing + "."},
      {dir.write("kind", as_text(wrong_kind)), "", true, false, "Unknown file type."},
      {dir.write("version", as_text(wrong_version)), user, true, true, "Unknown version."},
      {dir.write("cut", as_text(cut)), "", true, false, "Incorrect file type"},
  };
  for (const auto& c : cases) {
    // A new capture for each row, so that the count of one report below belongs to that row alone.
    capture_errors errors;
    EXPECT_EQ(load_thesaurus(c.has_path ? c.path.c_str() : nullptr, c.has_user ? c.user.c_str() : nullptr), nullptr)
        << c.text;
    if (c.text.empty()) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u) << c.text;
      EXPECT_EQ(errors[0], std::make_pair(0u, c.text));
    }
  }
}

TEST(Thesaurus, ReferenceCountAndAddedUserFile) {
  capture_errors errors;
  scratch_dir dir;
  thesaurus* t = load_thesaurus(nullptr, dir.write("u.txt", "a,b\n").c_str());
  ASSERT_NE(t, nullptr);
  FILE* more = stream_with_text("a,c\nd:e\n");
  add_user_file_thesaurus(t, more);
  fclose(more);
  expect_answers(t, {{"a", 2, "b,c"}, {"e", 1, "d"}}, "added");
  // Stands for a second holder: the first free only lowers the count to 1, and the next one,
  // finding no count above 1, frees the thesaurus.
  t->refcount = 2;
  free_thesaurus(t);
  EXPECT_EQ(t->refcount, 1u);
  free_thesaurus(t);
  EXPECT_TRUE(errors.empty());
}

// ---- images

// A thesaurus record, two word filters and a classifier laid out in one block as
// an image writer places them, every pointer aimed at where the block was written.
struct thesaurus_image {
  // Held as 64-bit words so that the block starts on an 8-byte boundary, which the record's
  // pointers need.
  std::vector<uint64_t> written;
  size_t size = 0;
  explicit thesaurus_image(classifier* c, hash_string* allowed, hash_string* excluded) : written(65536) {
    uint8_t* base = (uint8_t*)written.data();
    thesaurus* r = (thesaurus*)base;
    // Zeroing leaves the user entries and the case semantics null, so lookups in the rebuilt copy
    // can only be answered by the classifier.
    memset(r, 0, sizeof *r);
    r->list_start_marker = '|';
    r->itext = (itext_o*)(base + 8);  // a pointer no rebuild may follow
    // The members follow the record, each starting at a multiple of 8; the record's 72 bytes need
    // no padding.
    size = (sizeof(thesaurus) + 7) & ~(size_t)7;
    // Lays the table out for the address it will occupy and moves size past it. A null table takes
    // no room and stays a null pointer.
    auto place_hash = [&](hash_string* h) -> hash_string* {
      if (!h) return nullptr;
      hash_string* at = (hash_string*)(base + size);
      std::vector<uint8_t> b = lay_out(h, base + size, written.size() * 8 - size);
      size += (b.size() + 7) & ~(size_t)7;
      return at;
    };
    r->allowed_words = place_hash(allowed);
    r->excluded_words = place_hash(excluded);
    // The pointer has to be taken before size moves on, as the classifier is written at this very
    // place.
    r->cl = (classifier*)(base + size);
    size += (serialize_classifier(base + size, c) + 7) & ~(size_t)7;
  }
};

hash_string* word_set(std::initializer_list<const char*> words) {
  hash_string* h = new_hash_string(16, 0);
  for (const char* w : words) set_hash_string(h, w, 1);
  return h;
}

TEST(Thesaurus, RebuiltOverAnImageFiltersItsLists) {
  capture_errors errors;
  scratch_dir dir;
  classifier* c = scan_info_in_filename_for_string(
      dir.write("cl.txt", "car,auto,van,truck\nbus,coach\n").c_str(), '/', ',', 1);
  ASSERT_NE(c, nullptr);
  hash_string* allowed = word_set({"auto", "truck", "van"});
  hash_string* excluded = word_set({"van"});
  thesaurus_image image(c, allowed, excluded);
  // A copy at another address plays the mapping: its pointers still aim into image.written, and
  // the move between the two blocks corrects them.
  std::vector<uint64_t> mapped(image.written);
  uint8_t* base = (uint8_t*)mapped.data();
  image_move move = image_move_between(image.written.data(), base);
  // The range ends at the last byte laid out, not at the end of the much larger vector.
  image_range range{base, base + image.size};
  plmr* region = new_plmr(4096);
  // One rebuild on the heap and one in the region, both from the same image, so the first rebuild
  // and its release must leave the image usable.
  for (plmr* in : {(plmr*)nullptr, region}) {
    thesaurus* t = offset_pointers_in_range_thesaurus((thesaurus*)base, move, in, range);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->owner, -1);
    EXPECT_EQ(t->itext, nullptr);
    d_string_holder out;
    // All three items of car are allowed, but van is also excluded, and exclusion wins.
    EXPECT_EQ(lookup_word_thesaurus(out.s, "car", t), 2u);
    EXPECT_EQ(out.text(), "auto,truck");
    set_d_string(out.s, "x");
    EXPECT_EQ(lookup_word_thesaurus(out.s, "bus", t), 0u);  // no allowed item
    // An entry was found but its only item, coach, was filtered out: the count is 0 and the output
    // is emptied, unlike for a word without an entry.
    EXPECT_EQ(out.text(), "");
    free_thesaurus(t);
  }
  free_plmr(region);
  // The unchecked form over the same mapping.
  thesaurus* t = offset_pointers_thesaurus_with_plmr((thesaurus*)base, move.magnitude, move.direction, nullptr);
  ASSERT_NE(t, nullptr);
  free_thesaurus(t);
  EXPECT_TRUE(errors.empty());

  // A member pointer outside the mapping, and a record outside it, are refused.
  thesaurus* record = (thesaurus*)base;
  hash_string* kept = record->allowed_words;
  // After the move this pointer lands 64 bytes past the end of the range.
  record->allowed_words = (hash_string*)((uint8_t*)image.written.data() + image.size + 64);
  EXPECT_EQ(offset_pointers_in_range_thesaurus(record, move, nullptr, range), nullptr);
  // Restored so that the next refusal can only come from the range, which now starts 8 bytes into
  // the record.
  record->allowed_words = kept;
  EXPECT_EQ(offset_pointers_in_range_thesaurus(record, move, nullptr, image_range{base + 8, base + image.size}),
            nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
  // The image holds laid-out copies, so the source tables and classifier are still the test's to
  // free.
  free_hash_string(allowed);
  free_hash_string(excluded);
  release_classifier(c, 0);
}

}  // namespace
