// The build's work record and the entry-line splitter.
#include <string.h>

#include "cjk/universal_tagger/uhtagger.h"
#include "containers/hash/hash_lset.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"

// Only the scratch pool is made here. The zeroed record leaves pairs and both tagger pointers null
// until something fills them, and a failed pool gives the record back.
li_classifier_work* new_li_classifier_work(void) {
  li_classifier_work* w = (li_classifier_work*)alloc_zeroed_mem(sizeof(li_classifier_work));
  if (!w) return nullptr;
  w->scratch = new_scratch_pool();
  if (!w->scratch) {
    free_mem(w);
    return nullptr;
  }
  return w;
}

void free_li_classifier_work(li_classifier_work* w, uint32_t owner) {
  if (!w) return;
  release_scratch_pool(w->scratch, (int32_t)owner);
  if (w->pairs) free_hash_lpair(w->pairs);
  free_uhtagger_result((uhtagger_result*)w->tagger_result, owner);
  free_uhtagger_context((uhtagger_context*)w->tagger_context, owner);
  free_mem(w);
}

// Empties the pair table but keeps it, along with the scratch pool and tagger state, for further
// use.
void clear_li_classifier_work(li_classifier_work* w) {
  if (w && w->pairs) clear_hash_lpair(w->pairs);
}

// Splits at the first colon after the prefix, so the body may hold colons itself:
// "REGEX:ANIMAL:a:b" gives kind 2, "ANIMAL" and "a:b". A missing colon or empty body returns 0
// before any output is written, and each output may be null.
int32_t parse_entry_li_classifier(uint32_t* kind, d_string* concept_name, d_string* body, const char* line) {
  static const char CLASSIFIER[] = "CLASSIFIER:";
  static const char REGEX[] = "REGEX:";
  if (!line) return 0;
  uint32_t k;
  const char* p;
  if (strncmp(line, CLASSIFIER, sizeof CLASSIFIER - 1) == 0) {
    k = 1, p = line + sizeof CLASSIFIER - 1;
  } else if (strncmp(line, REGEX, sizeof REGEX - 1) == 0) {
    k = 2, p = line + sizeof REGEX - 1;
  } else {
    return 0;
  }
  const char* colon = strchr(p, ':');
  if (!colon || colon[1] == 0) return 0;
  if (kind) *kind = k;
  if (concept_name) set_n_d_string(concept_name, p, (uint64_t)(colon - p));
  if (body) set_d_string(body, colon + 1);
  return 1;
}
