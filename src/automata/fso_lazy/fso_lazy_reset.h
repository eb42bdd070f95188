// Reset policies of the lazy objects (determinized, intersection, union) and
// their names in the -log trace lines.
#pragma once
#include <stdint.h>

// 1 drops everything at each resetDyn, 2 only once the output has more states
// than the bound, 3 never; any other value acts as 1.
enum : uint32_t { LAZY_RESET_FULL = 1, LAZY_RESET_BOUND = 2, LAZY_RESET_NONE = 3 };

// The kinds whose names differ in their suffix.
enum class lazy_kind : uint32_t { det = 0, inter = 1, uni = 2 };

// The trace name of a reset type for a kind ("RESET_FULL_DDF", ...).
inline const char* lazy_reset_name(uint32_t type, lazy_kind kind) {
  static const char* const names[3][3] = {
      {"RESET_FULL_DDF", "RESET_BOUND_DDF", "RESET_NORESET_DDF"},
      {"RESET_FULL_DIF", "RESET_BOUND_DIF", "RESET_NORESET_DIF"},
      {"RESET_FULL_DUF", "RESET_BOUND_DUF", "RESET_NORESET_DUF"},
  };
  if (type < 1 || type > 3) return "INCORRECT RESET TYPE";
  return names[(uint32_t)kind][type - 1];
}

// True when resetDyn must drop what the object computed.
inline bool lazy_reset_drops(uint32_t type, uint32_t bound, uint32_t computed_states) {
  if (type == LAZY_RESET_NONE) return false;
  if (type == LAZY_RESET_BOUND) return computed_states > bound;
  return true;
}
