/*
 * Maps a rule-node code to its printable name through a constant table indexed by the code itself.
 * The table is checked for gaps while compiling, so the lookup needs only a range check at run
 * time. A code outside the range is reported as an error and answered with null.
 */
#include "rules/rule_build/li_top.h"

#include "base/error/error.h"

namespace {

// Position is meaning here: the entry at index 7 is the name of code 7. A new code needs its name
// at the same index, and the check below notices a gap but not two swapped names.
constexpr const char* kNames[LI_TOP_COUNT] = {
    "LI_TOP_EPSILON",
    "LI_TOP_UNKNOWN",
    "LI_TOP_START_MATCH",
    "LI_TOP_END_MATCH",
    "LI_TOP_START_PUSH",
    "LI_TOP_END_PUSH",
    "LI_TOP_SET_STACK",
    "LI_TOP_SET_PROG_POINTER",
    "LI_TOP_SET_WEIGHT",
    "LI_PUSH_SIGNATURE",
    "LI_TOP_PUSH_STACK",
    "LI_TOP_START_AND",
    "LI_TOP_END_AND",
    "LI_TOP_START_DIST",
    "LI_TOP_END_DIST",
    "LI_TOP_START_ORDDIST",
    "LI_TOP_END_ORDDIST",
    "LI_TOP_START_RTN",
    "LI_TOP_CF_RTN_HEAD",
    "LI_TOP_CF_RTN_TAIL",
    "LI_TOP_EXPORT",
    "LI_TOP_START_ALIGNED",
    "LI_TOP_END_ALIGNED",
    "LI_TOP_START_SENT",
    "LI_TOP_END_SENT",
    "LI_TOP_START_ORD",
    "LI_TOP_END_ORD",
    "LI_TOP_REMOVE_ITEM",
    "LIT_PROGT_PREDICATE_SEQUENCE",
    "LIT_PROGT_CONCEPT_SEQUENCE",
    "LIT_PROGT_REMOVE_ITEM",
    "LIT_PROGT_NO_BREAK",
    "Q",
    "LIT_PROGT_PREDICATE_SEQUENCE_UNIQ",
    "LIT_PROGT_COREF_SEQUENCE",
    "LIT_PROGT_COREF_RULE",
    "LI_TOP_C_MARKER",
    "LI_TOP_REF_MARKER",
    "LI_TOP_CANONICAL_ITEM",
    "LI_TOP_REF_FOLLOW_MARKER",
    "LI_TOP_REF_PRECEDE_MARKER",
    "LI_TOP_REF_EXPORT_MARKER",
    "LI_TOP_START_PARA",
    "LI_TOP_END_PARA",
    "LI_TOP_START_SENTN",
    "LI_TOP_END_SENTN",
    "LI_TOP_START_SENTSTART",
    "LI_TOP_END_SENTSTART",
    "LI_TOP_START_SENTEND",
    "LI_TOP_END_SENTEND",
    "LI_START_FIELD",
    "LI_START_BEFORE",
    "LI_END_BEFORE",
    "LI_START_AFTER",
    "LI_END_AFTER",
    "LI_START_NOT",
    "LI_END_NOT",
    "LIT_PROGT_INTERNAL_CONCEPT",
    "LI_TOP_RULEID",
    "LI_START_UNLESS",
    "LI_END_UNLESS",
    "LI_TOP_RULE_PARAMS",
    "LI_TOP_RULE_START_PARAMS",
    "LI_TOP_RULE_END_PARAMS",
    "LI_TOP_RULE_PARAM_POS",
    "LI_TOP_START_OR_UNLESS_TYPE",
    "LI_TOP_END_OR_UNLESS_TYPE",
    "O",
};

// Entries left out of the initializer are null, so a code added to the enum without a name stops
// the build.
constexpr bool names_complete() {
  for (const char* n : kNames)
    if (!n || !*n) return false;
  return true;
}
static_assert(names_complete(), "every rule-node code has a name");

}  // namespace

const char* li_top_to_string(uint32_t code) {
  // The code is unsigned, so a negative number converted by a caller arrives as a huge value and
  // is refused too.
  if (code >= LI_TOP_COUNT) {
    REPORT_ERROR(ERR_ERROR, "Incorrect LI_TOP type");
    return nullptr;
  }
  return kNames[code];
}
