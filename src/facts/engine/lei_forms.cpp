// Stored forms and releases of the person-names holder and first-name rules.
#include "facts/engine/lei_forms.h"

#include "termlookup/classifier/classifier.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "facts/engine/lei_rules.h"

namespace {

// Stores, reads back and releases the nested name records. A person_names record may hold a
// first_name_rules record, which may hold a classifier and a fact rule table; a mark word before
// each part tells whether it follows. Readers take the marks in the order the writers put them, so
// the two sides must change together.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t VERSION = 1;

// Reads the header of a record of type tag: false after the two messages.
bool header(FILE* stream, uint32_t tag_wanted) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != tag_wanted) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return false;
  }
  if (version != VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return false;
  }
  return true;
}

}  // namespace

void write_first_name_rules(FILE* stream, first_name_rules* r) {
  write_header_stream(stream, FIRST_NAME_RULES_TYPE, VERSION);
  // A null r is written as two ABSENT marks, so it reads back as an object with two null fields,
  // not as null.
  if (r && r->derived_names) {
    write_uint32_stream(stream, DERIVED_NAMES_MARK);
    write_classifier(stream, r->derived_names);
  } else {
    write_uint32_stream(stream, ABSENT);
  }
  if (r && r->history) {
    write_uint32_stream(stream, FACT_RULES_TYPE);
    write_fact_rules(stream, r->history);
  } else {
    write_uint32_stream(stream, ABSENT);
  }
}

first_name_rules* read_first_name_rules(FILE* stream) {
  if (!header(stream, FIRST_NAME_RULES_TYPE)) return nullptr;
  first_name_rules* r = (first_name_rules*)alloc_zeroed_mem(sizeof(first_name_rules));
  if (!r) return nullptr;
  uint32_t mark = 0;
  bool ok = read_uint32_checked_stream(stream, &mark);
  // ABSENT leaves the field null with ok still true; only a part that is announced and cannot be
  // read fails the record.
  if (ok && mark == DERIVED_NAMES_MARK) ok = (r->derived_names = read_classifier(stream)) != nullptr;
  ok = ok && read_uint32_checked_stream(stream, &mark);
  if (ok && mark == FACT_RULES_TYPE) ok = (r->history = read_fact_rules(stream)) != nullptr;
  if (!ok) {
    // Zeroed memory means owner 0 and refcount 0, so this call passes the owner check and frees
    // the half-read object at once.
    free_first_name_rules(r, 0);
    return nullptr;
  }
  return r;
}

// A call with another owner value does nothing. A count of 2 drops to 1 and keeps the object; 1
// and 0 both free it.
void free_first_name_rules(first_name_rules* r, int32_t owner) {
  if (!r || owner != r->owner) return;
  if (r->refcount >= 2) {
    r->refcount--;
    return;
  }
  if (r->derived_names) release_classifier(r->derived_names, r->derived_names->owner);
  free_fact_rules(r->history, 0);
  free_mem(r);
}

void write_person_names(FILE* stream, person_names* p) {
  write_header_stream(stream, PERSON_NAMES_TYPE, VERSION);
  if (p && p->first_names) {
    write_uint32_stream(stream, FIRST_NAME_RULES_TYPE);
    write_first_name_rules(stream, p->first_names);
  } else {
    write_uint32_stream(stream, ABSENT);
  }
}

person_names* read_person_names(FILE* stream) {
  if (!header(stream, PERSON_NAMES_TYPE)) return nullptr;
  person_names* p = (person_names*)alloc_zeroed_mem(sizeof(person_names));
  if (!p) return nullptr;
  uint32_t mark = 0;
  bool ok = read_uint32_checked_stream(stream, &mark);
  // The mark is followed by a full record, whose own header read_first_name_rules checks again.
  if (ok && mark == FIRST_NAME_RULES_TYPE) ok = (p->first_names = read_first_name_rules(stream)) != nullptr;
  if (!ok) {
    free_person_names(p, 0);
    return nullptr;
  }
  return p;
}

void free_person_names(person_names* p, int32_t owner) {
  if (!p || owner != p->owner) return;
  if (p->refcount >= 2) {
    p->refcount--;
    return;
  }
  // The nested rules lose this holder's reference only when the holder itself goes, not at each
  // counted release.
  free_first_name_rules(p->first_names, 0);
  free_mem(p);
}
