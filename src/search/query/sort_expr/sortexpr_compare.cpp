// The numeric value of a sort expression for one hit, the comparison of two
// hits by it, and the comparator the sort steps call.
#include "search/query/sort_expr/sortexpr_compare.h"

#include <math.h>
#include <string.h>

#include "search/query/sort_expr/sortexpr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"

namespace {

// Degrees to radians and the Earth's radius in miles, as the distances that
// peers compare were computed with.
constexpr double PI_APPROX = 3.14;
constexpr double EARTH_RADIUS_MILES = 3959.864;

// The binding is one per thread and holds bare pointers: node and hits must stay alive until the
// next binding on the same thread. Another thread sees nothing bound until it binds for itself.
thread_local const sortexpr_node* bound_node = nullptr;
thread_local sortexpr_hits* bound_hits = nullptr;

void warn(const char* text) { report_error_text(ERR_WARNING, text); }

// The sub-expression at i, or none when the argument is missing or of another kind.
const sortexpr_node* child(const sortexpr_node* n, uint32_t i) {
  // A missing range bound is an argument of the node kind whose node is null, so it also comes
  // back as null here. That is why range_value looks at its two bounds directly.
  sortexpr_argument* a = get_sortexpr_argument_qix(n, i);
  return a && a->kind == SORTEXPR_ARG_NODE ? a->node : nullptr;
}

const char* text_argument(const sortexpr_node* n, uint32_t i) {
  sortexpr_argument* a = get_sortexpr_argument_qix(n, i);
  return a && a->kind == SORTEXPR_ARG_TEXT && a->text ? a->text : nullptr;
}

// A sub-expression argument: mismatch reports "arguments mismatch" and gives 0.
double sub_value(const sortexpr_node* n, uint32_t i, const void* hit, sortexpr_hits* h) {
  const sortexpr_node* c = child(n, i);
  if (!c) {
    warn("arguments mismatch");
    return 0;
  }
  return evaluate_sortexpr_qix(c, hit, h);
}

double not_supported(void) {
  warn("not support numeric operator");
  return 0;
}

double info_number(const sortexpr_node* n, const void* hit, sortexpr_hits* h) {
  const char* name = text_argument(n, 0);
  if (!name || n->argument_count != 1) {
    warn("arguments mismatch");
    return 0;
  }
  // The accessors are tested before any call because a hit representation may leave them null.
  if (!h->info_field || !h->doc || !h->first) return not_supported();
  const char* text = h->info_field(h->data, h->doc(h->data, hit), name, h->first);
  // A value that does not start with a number reads as 0.
  return text ? parse_double_c_string(text, nullptr) : 0;
}

// The document's coordinates, or false after the unsupported-method message
// when the index keeps none or the request gives no location.
bool coordinates(const void* hit, sortexpr_hits* h, double* x, double* y) {
  // The location and both accessors are tested before the call. The callers leave x and y unset,
  // so they may read them only after true.
  if (h->has_location && h->coordinates && h->doc && h->coordinates(h->data, h->doc(h->data, hit), x, y)) return true;
  report_error_text(ERR_WARNING, "ERROR CODE 9234560: this sort method is not supported for the index");
  return false;
}

double cartesian(const void* hit, sortexpr_hits* h) {
  double x, y;
  if (!coordinates(hit, h, &x, &y)) return 0;
  double dx = x - h->loc_x, dy = y - h->loc_y;
  // This is the square of the distance, with no root taken. The order of hits is the same, but
  // range bounds and arithmetic see the square: a hit at (3,4) with the request at (0,0) gives 25,
  // not 5.
  return dx * dx + dy * dy;
}

double great_circle(const void* hit, sortexpr_hits* h) {
  double x, y;
  if (!coordinates(hit, h, &x, &y)) return 0;
  // The first coordinate is taken as the latitude and the second as the longitude, both in
  // degrees.
  double lat1 = x * PI_APPROX / 180, lon1 = y * PI_APPROX / 180;
  double lat2 = h->loc_x * PI_APPROX / 180, lon2 = h->loc_y * PI_APPROX / 180;
  double dlon = lon1 - lon2;
  double a = cos(lat1) * sin(dlon);
  double b = cos(lat2) * sin(lat1) - sin(lat2) * cos(lat1) * cos(dlon);
  // The root is the sine of the angle between the two points and the second argument its cosine,
  // so atan2 gives the angle from 0 to pi. With latitudes 0 and longitudes 90 and 0, dlon is 1.57,
  // the angle is 1.57 and the result is about 6217 miles.
  double angle = atan2(sqrt(a * a + b * b), sin(lat2) * sin(lat1) + cos(lat2) * cos(lat1) * cos(dlon));
  return EARTH_RADIUS_MILES * angle;
}

double range_value(const sortexpr_node* n, const void* hit, sortexpr_hits* h) {
  const char* left = text_argument(n, 1);
  const char* right = text_argument(n, 4);
  sortexpr_argument* lower = get_sortexpr_argument_qix(n, 2);
  sortexpr_argument* upper = get_sortexpr_argument_qix(n, 3);
  // Both bounds must be present as arguments even when the range leaves them open; an open bound
  // is an argument with a null node, and its test is then skipped.
  if (n->argument_count != 6 || !left || !right || !lower || lower->kind != SORTEXPR_ARG_NODE || !upper ||
      upper->kind != SORTEXPR_ARG_NODE) {
    warn("arguments mismatch");
    return 0;
  }
  double v = sub_value(n, 0, hit, h);
  bool pass = true;
  if (lower->node) {
    double lo = evaluate_sortexpr_qix(lower->node, hit, h);
    // Only "<" excludes the bound itself. For (range,(date),[10,20>,5) a value of 10 passes and
    // gives 5, while 20 fails the upper test and gives 0.
    pass = left[0] == '<' ? v > lo : v >= lo;
  }
  if (pass && upper->node) {
    double hi = evaluate_sortexpr_qix(upper->node, hit, h);
    pass = right[0] == '>' ? v < hi : v <= hi;
  }
  // The score is evaluated only for a hit inside the range. A hit outside gives 0, the same as a
  // range whose score is 0.
  return pass ? sub_value(n, 5, hit, h) : 0;
}

double feature(const void* hit, sortexpr_hits* h, double (*fn)(void*, const void*)) {
  return fn ? fn(h->data, hit) : not_supported();
}

double feature_n(const void* hit, sortexpr_hits* h, uint32_t which) {
  return h->feature ? h->feature(h->data, hit, which) : not_supported();
}

// The sign follows the ranking: 1 puts a before b, so 7 against 3 gives 1. An ascending order is
// had by negating it.
inline int32_t larger_first(double a, double b) { return a > b ? 1 : a < b ? -1 : 0; }

int32_t wrong_format(void) {
  warn("wrong format sortexpr");
  return 0;
}

int32_t compare_info(const sortexpr_node* n, const void* a, const void* b, sortexpr_hits* h) {
  const char* name = text_argument(n, 0);
  if (!name || n->argument_count != 1) return wrong_format();
  if (!h->info_field || !h->doc || !h->first || !h->second) {
    warn("not supported sort operator");
    return 0;
  }
  // Both texts are needed at once for the comparison, so each goes into its own scratch string;
  // sharing one would let the second overwrite the first.
  const char* x = h->info_field(h->data, h->doc(h->data, a), name, h->first);
  const char* y = h->info_field(h->data, h->doc(h->data, b), name, h->second);
  int c = strcmp(x ? x : "", y ? y : "");  // strcmp compares as unsigned bytes
  // The sign of strcmp is turned round so that the smaller text ranks first: "apple" against
  // "pear" is negative and gives 1.
  return c < 0 ? 1 : c > 0 ? -1 : 0;
}

}  // namespace

double evaluate_sortexpr_qix(const sortexpr_node* n, const void* hit, sortexpr_hits* h) {
  if (!n || !h) return 0;
  switch (n->op) {
    case SORTEXPR_COSINE: return feature(hit, h, h->score);
    case SORTEXPR_DATE: return feature(hit, h, h->date);
    case SORTEXPR_NFIELD: return info_number(n, hit, h);
    case SORTEXPR_DIST: return cartesian(hit, h);
    case SORTEXPR_GEODIST: return great_circle(hit, h);
    case SORTEXPR_PLUS:
    case SORTEXPR_MINUS:
    case SORTEXPR_TIMES:
    case SORTEXPR_DIVIDE: {
      if (n->argument_count != 2) {
        warn("arguments mismatch");
        return 0;
      }
      // The first operand is already a number when the second is evaluated, so both may use the
      // scratch string h->first, as two nfield operands do.
      double x = sub_value(n, 0, hit, h), y = sub_value(n, 1, hit, h);
      if (n->op == SORTEXPR_PLUS) return x + y;
      if (n->op == SORTEXPR_MINUS) return x - y;
      if (n->op == SORTEXPR_TIMES) return x * y;
      return x / y;
    }
    case SORTEXPR_CONSTANT: {
      sortexpr_argument* a = get_sortexpr_argument_qix(n, 0);
      if (!a || a->kind != SORTEXPR_ARG_NUMBER || n->argument_count != 1) {
        warn("arguments mismatch");
        return 0;
      }
      return a->number;
    }
    case SORTEXPR_RANGE: return range_value(n, hit, h);
    case SORTEXPR_NTERM: return feature(hit, h, h->term_count);
    case SORTEXPR_NBFIELD: return feature(hit, h, h->field_count);
    case SORTEXPR_PROXIMITY:
    case SORTEXPR_POSITION:
    case SORTEXPR_DENSITY:
    // The feature number is the distance from SORTEXPR_PROXIMITY: 17 gives 0 and freshness, 20,
    // gives 3. The four codes must stay consecutive and in this order.
    case SORTEXPR_FRESHNESS: return feature_n(hit, h, n->op - SORTEXPR_PROXIMITY);
    default: return not_supported();  // info, tiebreaker, reverse and unknown codes
  }
}

int32_t compare_sortexpr_hits_qix(const sortexpr_node* n, const void* a, const void* b, sortexpr_hits* h) {
  if (!n || !h) return 0;
  switch (n->op) {
    case SORTEXPR_DIST:
    // The nearer hit ranks first: distances 2 and 5 give -1 from larger_first, negated to 1. This
    // holds only when the distance is itself the sort key; inside arithmetic, as in (+,(dist),1),
    // the larger sum ranks first.
    case SORTEXPR_GEODIST: return -larger_first(evaluate_sortexpr_qix(n, a, h), evaluate_sortexpr_qix(n, b, h));
    case SORTEXPR_INFO: return compare_info(n, a, b, h);
    case SORTEXPR_TIEBREAKER: {
      const sortexpr_node* first = child(n, 0);
      const sortexpr_node* second = child(n, 1);
      if (!first || !second || n->argument_count != 2) return wrong_format();
      int32_t c = compare_sortexpr_hits_qix(first, a, b, h);
      // The second expression is compared only when the first finds the hits equal, so a costly
      // one is best placed second.
      return c ? c : compare_sortexpr_hits_qix(second, a, b, h);
    }
    case SORTEXPR_REVERSE: {
      const sortexpr_node* only = child(n, 0);
      if (!only || n->argument_count != 1) return wrong_format();
      // Negation turns round the whole order below it, including both keys of a tiebreaker; equal
      // hits stay equal.
      return -compare_sortexpr_hits_qix(only, a, b, h);
    }
    default:
      // Codes 15 to 20, from nterm to freshness, do not order hits by themselves. They have a
      // value in evaluate_sortexpr_qix and so count as operands, as in (+,(nterm),(cosine)).
      if (n->op < SORTEXPR_COSINE || n->op > SORTEXPR_RANGE) {
        warn("not supported sort operator");
        return 0;
      }
      return larger_first(evaluate_sortexpr_qix(n, a, h), evaluate_sortexpr_qix(n, b, h));
  }
}

void bind_sortexpr_compare_qix(const sortexpr_node* node, sortexpr_hits* hits) {
  bound_node = node;
  // Unbinding drops the hits too, so no pointer to the caller's accessors is left behind.
  bound_hits = node ? hits : nullptr;
}

int32_t compare_sort_values_sortexpr(const void* a, const void* b) {
  if (!bound_node || !bound_hits) return 0;
  return compare_sortexpr_hits_qix(bound_node, a, b, bound_hits);
}
