// Views of image files kept after release: reuse for the same file, a fresh
// view for a changed one, the bound on held views and double releases.
#include "deda/qix/image_views.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "deda/qix/qix_mmap.h"
#include "deda/qix/qix_mmap_fixture.h"
#include "qbmemd/mem/mem.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace qix_mmap_fixture;

// The document frequencies of the index image at path, read through a new
// open; empty when it does not open.
std::vector<uint32_t> frequencies(const std::string& path, void** view = nullptr) {
  qix* x = get_mmap_qix_with_plmr(path.c_str(), nullptr);
  if (!x) return {};
  std::vector<uint32_t> f(x->term_doc_freq, x->term_doc_freq + x->term_count);
  if (view) *view = x->mapping;
  rm_qix(x, 0);
  return f;
}

// Writes the image of the small index with the given frequencies to path.
void write_image(const std::string& path, bool full, std::vector<uint32_t> freq) {
  qix* w = index_with(full);
  for (uint32_t t = 0; t < w->term_count && t < freq.size(); t++) w->term_doc_freq[t] = freq[t];
  create_mmapfile_qix(w, path.c_str(), nullptr);
  rm_qix(w, 0);
}

TEST(ImageViews, ReopenedImageGetsItsViewBackWithTouchedPagesIn) {
  capture_errors errors;
  scratch_dir dir;
  drop_held_image_views();
  std::string path = dir.file("i.sidx");
  write_image(path, true, {5, 2, 1, 3});

  qix* first = get_mmap_qix_with_plmr(path.c_str(), nullptr);
  ASSERT_NE(first, nullptr);
  void* view = first->mapping;
  uint64_t size = first->mapping_size;
  EXPECT_EQ(first->term_doc_freq[3], 3u);
  rm_qix(first, 0);
  EXPECT_EQ(held_image_views(), 1u);

  // The same file again: its view, with the page the last holder read.
  qix* again = get_mmap_qix_with_plmr(path.c_str(), nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->mapping, view);
  EXPECT_EQ(held_image_views(), 0u);
  int64_t paged = pages_in(view, size);
  if (paged >= 0) {
    EXPECT_GT(paged, 0);
  }
  // A second open while the view is held by a holder gets a view of its own.
  qix* beside = get_mmap_qix_with_plmr(path.c_str(), nullptr);
  ASSERT_NE(beside, nullptr);
  EXPECT_NE(beside->mapping, view);
  for (qix* x : {again, beside}) {
    ASSERT_EQ(x->term_count, 4u);
    EXPECT_EQ(std::vector<uint32_t>(x->term_doc_freq, x->term_doc_freq + 4), (std::vector<uint32_t>{5, 2, 1, 3}));
    EXPECT_EQ(x->docs->doc_count, 3u);
  }
  rm_qix(again, 0);
  rm_qix(beside, 0);
  EXPECT_EQ(held_image_views(), 2u);

  // An alphabet image is kept the same way and finds its terms through it.
  qix_alph* a = static_alph({"alpha", "beta"});
  std::vector<char> buffer(get_serialized_size_qix_alph(a) + 8);
  char* at = (char*)align8_size((uintptr_t)buffer.data());
  uint64_t n = serialize_qix_alph(at, a);
  std::string alph_path = dir.write("a.salph", std::string(at, n));
  release_qix_alph(a, 0);
  void* alph_view = nullptr;
  for (int round = 0; round < 2; round++) {
    qix_alph* m = get_mmap_qix_alph(alph_path.c_str());
    ASSERT_NE(m, nullptr);
    if (round == 1) {
      EXPECT_EQ(m->mapping, alph_view);
    }
    alph_view = m->mapping;
    std::string beta = "beta";
    EXPECT_EQ(lookup_term_qix_alph(m, beta.data(), 0, 0, 0, nullptr), 1u);
    release_qix_alph(m, 0);
  }
  EXPECT_EQ(drop_held_image_views(), 3u);
  EXPECT_EQ(held_image_views(), 0u);
  EXPECT_TRUE(errors.empty());
}

// A file changed since its view was released is read as it is now: rewritten
// in place with the same size, the view shows the new bytes; with another
// size, or replaced by another file, a new view is made and the old one is
// unmapped.
TEST(ImageViews, AChangedFileIsReadAsItIsNow) {
  capture_errors errors;
  scratch_dir dir;
  struct change {
    const char* name;
    bool full;         // the new image's shape (the old one is full)
    bool replace;      // written to another file and renamed over the path
    bool same_view;
  };
  const change changes[] = {
      {"rewritten, same size", true, false, true},
      {"rewritten, other size", false, false, false},
      {"replaced, same size", true, true, false},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    drop_held_image_views();
    std::string path = dir.file("c.sidx");
    write_image(path, true, {5, 2, 1, 3});
    void* old_view = nullptr;
    EXPECT_EQ(frequencies(path, &old_view), (std::vector<uint32_t>{5, 2, 1, 3}));
    ASSERT_EQ(held_image_views(), 1u);

    if (c.replace) {
      std::string other = dir.file("other.sidx");
      write_image(other, c.full, {9, 8, 7, 6});
      ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    } else {
      write_image(path, c.full, {9, 8, 7, 6});
    }
    qix* x = get_mmap_qix_with_plmr(path.c_str(), nullptr);
    ASSERT_NE(x, nullptr);
    // (A new view may land where the old one was unmapped.)
    if (c.same_view) {
      EXPECT_EQ(x->mapping, old_view);
    }
    // The old file's view is not kept beside the new one.
    EXPECT_EQ(held_image_views(), 0u);
    ASSERT_EQ(x->term_count, 4u);
    EXPECT_EQ(std::vector<uint32_t>(x->term_doc_freq, x->term_doc_freq + 4), (std::vector<uint32_t>{9, 8, 7, 6}));
    EXPECT_EQ(x->docs != nullptr, c.full);
    rm_qix(x, 0);
    EXPECT_EQ(held_image_views(), 1u);
  }
  drop_held_image_views();
  EXPECT_TRUE(errors.empty());
}

// A view released after its file was removed or replaced while a holder had
// it is not kept: the old file's disk space goes with the release.
TEST(ImageViews, AViewOfARemovedOrReplacedFileIsNotKept) {
  capture_errors errors;
  scratch_dir dir;
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    drop_held_image_views();
    std::string path = dir.file("g.sidx");
    write_image(path, true, {5, 2, 1, 3});
    qix* x = get_mmap_qix_with_plmr(path.c_str(), nullptr);
    ASSERT_NE(x, nullptr);
    if (replace) {
      std::string other = dir.file("other.sidx");
      write_image(other, true, {9, 8, 7, 6});
      ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    } else {
      ASSERT_EQ(unlink(path.c_str()), 0);
    }
    EXPECT_EQ(x->term_doc_freq[0], 5u);
    rm_qix(x, 0);
    EXPECT_EQ(held_image_views(), 0u);
    if (replace) {
      EXPECT_EQ(frequencies(path), (std::vector<uint32_t>{9, 8, 7, 6}));
      EXPECT_EQ(held_image_views(), 1u);
    }
  }
  drop_held_image_views();
  EXPECT_TRUE(errors.empty());
}

TEST(ImageViews, HeldViewsAreBoundedAndAViewReleasedTwiceIsHeldOnce) {
  scratch_dir dir;
  drop_held_image_views();
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < HELD_VIEWS_MOST + 2; i++) {
    paths.push_back(dir.file("f" + std::to_string(i)));
    write_file_text(paths.back(), std::string(100 + i, 'x'));
  }
  std::vector<int> fds;
  std::vector<void*> views;
  for (const std::string& p : paths) {
    fds.push_back(open(p.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fds.back(), 0);
    views.push_back(open_image_view(fds.back(), 100 + views.size(), p.c_str()));
    ASSERT_NE(views.back(), (void*)-1);
  }
  for (size_t i = 0; i < views.size(); i++) EXPECT_EQ(close_image_view(views[i], 100 + i), 0);
  EXPECT_EQ(held_image_views(), HELD_VIEWS_MOST);
  // The last released is still held; the first released was unmapped.
  size_t last = views.size() - 1;
  EXPECT_EQ(open_image_view(fds[last], 100 + last, paths[last].c_str()), views[last]);
  EXPECT_EQ(held_image_views(), HELD_VIEWS_MOST - 1);
  void* first = open_image_view(fds[0], 100, paths[0].c_str());
  ASSERT_NE(first, (void*)-1);
  EXPECT_EQ(((const char*)first)[99], 'x');

  // Released twice, a view is held once and handed to one open only.
  EXPECT_EQ(close_image_view(first, 100), 0);
  EXPECT_EQ(close_image_view(first, 100), 0);
  EXPECT_EQ(open_image_view(fds[0], 100, paths[0].c_str()), first);
  void* second = open_image_view(fds[0], 100, paths[0].c_str());
  EXPECT_NE(second, first);
  EXPECT_EQ(close_image_view(second, 100), 0);
  EXPECT_EQ(close_image_view(first, 100), 0);
  EXPECT_EQ(close_image_view(views[last], 100 + last), 0);

  // A view it did not give is unmapped; none is refused.
  void* other = mmap_mem(nullptr, 100, MEM_PROT_READ, 0, fds[1], 0);
  ASSERT_NE(other, (void*)-1);
  uint32_t held = held_image_views();
  EXPECT_EQ(close_image_view(other, 100), 0);
  EXPECT_EQ(held_image_views(), held);
  EXPECT_EQ(close_image_view(nullptr, 100), -1);

  for (int fd : fds) close(fd);
  EXPECT_EQ(drop_held_image_views(), held);
}

// Opens of one file on several threads at once: no view is ever handed to
// two holders, every open reads the file's bytes, and what stays held after
// is within the bound.
TEST(ImageViews, ThreadsOpeningOneFileNeverShareAView) {
  scratch_dir dir;
  drop_held_image_views();
  std::string path = dir.file("t");
  write_file_text(path, std::string(5000, 'y'));
  struct shared_state {
    const char* path;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::set<void*> holding;
    std::atomic<int> faults{0};
  } state;
  state.path = path.c_str();
  auto work = [](void* arg) -> void* {
    shared_state* s = (shared_state*)arg;
    int fd = open(s->path, O_RDONLY | O_CLOEXEC);
    for (int i = 0; i < 200 && fd >= 0; i++) {
      void* v = open_image_view(fd, 5000, s->path);
      if (v == (void*)-1) {
        s->faults++;
        continue;
      }
      pthread_mutex_lock(&s->lock);
      if (!s->holding.insert(v).second) s->faults++;
      pthread_mutex_unlock(&s->lock);
      // Held for a while, so that a view handed out twice is seen.
      const char* bytes = (const char*)v;
      for (int k = 0; k < 5000; k += 100)
        if (bytes[k] != 'y') s->faults++;
      sched_yield();
      pthread_mutex_lock(&s->lock);
      s->holding.erase(v);
      pthread_mutex_unlock(&s->lock);
      if (close_image_view(v, 5000) != 0) s->faults++;
    }
    if (fd < 0) s->faults++;
    else close(fd);
    return nullptr;
  };
  pthread_t threads[4];
  for (pthread_t& t : threads) ASSERT_EQ(pthread_create(&t, nullptr, work, &state), 0);
  for (pthread_t& t : threads) pthread_join(t, nullptr);
  EXPECT_EQ(state.faults.load(), 0);
  EXPECT_LE(held_image_views(), HELD_VIEWS_MOST);
  EXPECT_GE(held_image_views(), 1u);
  drop_held_image_views();
}

}  // namespace
