// Reading geo shapes from their JSON text, and the relation rules between
// points, rectangles and circles, the 180th meridian included.
#include "search/postings/cursors/geo_shape.h"

#include <math.h>

#include "containers/json/json.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

// Added to an east edge that lies west of its west edge, so that a crossing range reads as an
// increasing one: 170 to -170 becomes 170 to 190.
constexpr double FULL_WIDTH = 360.0;

// ---- reading

// ASCII letters compared without regard to case (the C locale's rule).
bool same_word(const char* a, const char* b) {
  // Both words must be non-null. The loop ends at the first difference or at a shared terminator;
  // a shorter word differs at its terminator, so neither string is read past its end.
  for (;; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

// A null value counts as the wrong kind, so callers can pass the result of a lookup straight in.
bool is_kind(json_value* v, int32_t kind) { return v && v->kind == kind; }

// Element i of array a when it is a number, stored in out.
bool number_at(json_value* a, uint64_t i, double* out) {
  // On failure out keeps its old value; a missing element fails in the same way as one that is not
  // a number.
  json_value* v = get_array_json(a, i);
  if (!is_kind(v, JSON_NUMBER)) return false;
  *out = ((json_number*)v)->value;
  return true;
}

void say(d_string* message, const char* text) {
  // Each call replaces the text of the one before, which is why the message of the last failing
  // check is the one left. Callers that want no message pass null.
  if (message) set_d_string(message, text);
}

geo_shape* point_of(double x, double y) {
  // The caller owns the result. The cast back to geo_shape works because kind is the first member
  // of each shape.
  geo_point* p = (geo_point*)alloc_zeroed_mem(sizeof(geo_point));
  if (!p) return nullptr;
  p->kind = GEO_POINT;
  p->x = x;
  p->y = y;
  return (geo_shape*)p;
}

geo_shape* read_point(json_value* o, d_string* message) {
  json_value* c = find_key_json(o, "coordinates");
  if (!is_kind(c, JSON_ARRAY)) {
    say(message, "Cannot find coordinates or invalid value");
    return nullptr;
  }
  double x = 0, y = 0;
  // A bad longitude does not return at once: the latitude is still checked, and its message wins.
  // For ["1"] the result is "Invalid latitude value".
  bool ok = true;
  if (!number_at(c, 0, &x)) {
    say(message, "Invalid longitude value");
    ok = false;
  }
  if (!number_at(c, 1, &y)) {
    say(message, "Invalid latitude value");
    return nullptr;
  }
  return ok ? point_of(x, y) : nullptr;
}

geo_shape* read_rectangle(json_value* o, d_string* message) {
  json_value* c = find_key_json(o, "coordinates");
  if (!is_kind(c, JSON_ARRAY)) {
    say(message, "Cannot find coordinates or invalid value");
    return nullptr;
  }
  double west = 0, north = 0, east = 0, south = 0;
  // Faults in the upper-left corner only clear ok, so the lower-right corner is still checked and
  // may replace the message.
  bool ok = true;
  json_value* upper_left = get_array_json(c, 0);
  if (!is_kind(upper_left, JSON_ARRAY)) {
    say(message, "Cannot find upper left coordinates or invalid value");
    ok = false;
  } else {
    if (!number_at(upper_left, 0, &west)) {
      say(message, "Invalid upper left longitude value");
      ok = false;
    }
    if (!number_at(upper_left, 1, &north)) {
      say(message, "Invalid upper left latitude value");
      ok = false;
    }
  }
  json_value* lower_right = get_array_json(c, 1);
  if (!is_kind(lower_right, JSON_ARRAY)) {
    say(message, "Cannot find lower right coordinates or invalid value");
    return nullptr;
  }
  if (!number_at(lower_right, 0, &east)) {
    say(message, "Invalid lower right longitude value");
    ok = false;
  }
  if (!number_at(lower_right, 1, &south)) {
    say(message, "Invalid lower right latitude value");
    return nullptr;
  }
  if (!ok) return nullptr;
  // Allocated only after all checks have passed, so no earlier return has anything to free.
  geo_rectangle* r = (geo_rectangle*)alloc_zeroed_mem(sizeof(geo_rectangle));
  if (!r) return nullptr;
  r->kind = GEO_RECTANGLE;
  // The order of the edges is not checked. A west of 170 with an east of -170 is stored as it
  // stands, and crosses() later reads it as a rectangle over the meridian.
  r->min_x = west;
  r->max_x = east;
  r->min_y = south;
  r->max_y = north;
  return (geo_shape*)r;
}

geo_shape* read_circle(json_value* o, d_string* message) {
  double x = 0, y = 0, km = 0;
  bool ok = true;
  json_value* c = find_key_json(o, "coordinates");
  if (!is_kind(c, JSON_ARRAY)) {
    say(message, "Cannot find coordinates or invalid value");
    ok = false;
  } else {
    if (!number_at(c, 0, &x)) {
      say(message, "Invalid longitude value");
      ok = false;
    }
    if (!number_at(c, 1, &y)) {
      say(message, "Invalid latitude value");
      ok = false;
    }
  }
  // Checked even when the coordinates have failed, so a bad radius has the last word on the
  // message.
  json_value* radius = find_key_json(o, "radius");
  if (!is_kind(radius, JSON_NUMBER)) {
    say(message, "Cannot find radius or invalid value");
    return nullptr;
  }
  if (!ok) return nullptr;
  km = ((json_number*)radius)->value;
  geo_circle* circle = (geo_circle*)alloc_zeroed_mem(sizeof(geo_circle));
  if (!circle) return nullptr;
  // The centre is an allocation of its own; if it fails, the circle must be freed here because
  // nobody else holds it yet.
  circle->centre = (geo_point*)point_of(x, y);
  if (!circle->centre) {
    free_mem(circle);
    return nullptr;
  }
  circle->kind = GEO_CIRCLE;
  circle->radius_km = km;
  // Arc length to angle: 6371.0087714 km is one radian, about 57.3 degrees, and 100 km is about
  // 0.9 degrees. The relation rules use only this value, not radius_km.
  circle->radius = km / GEO_EARTH_RADIUS_KM * GEO_DEGREES_PER_RADIAN;
  return (geo_shape*)circle;
}

// ---- relations

int32_t transpose(int32_t relation) {
  // Turns the relation of b to a into that of a to b. Disjoint and intersecting read the same both
  // ways.
  if (relation == GEO_WITHIN) return GEO_CONTAINS;
  if (relation == GEO_CONTAINS) return GEO_WITHIN;
  return relation;
}

// Equal edges do not cross: that is a range of zero width.
bool crosses(const geo_rectangle* r) { return r->min_x > r->max_x; }

// Width of a longitude range, plus 360 when it crosses the meridian.
double width(double west, double east) {
  // 170 to -170 gives -340, hence 20. Zero stays zero, so equal edges never count as a full turn.
  double w = east - west;
  return w < 0 ? w + FULL_WIDTH : w;
}

double squared_distance(double x1, double y1, double x2, double y2) {
  // Left squared so that callers can compare it with a squared radius. Longitudes are not wrapped:
  // 179 and -179 are 358 apart here.
  double dx = x1 - x2, dy = y1 - y2;
  return dx * dx + dy * dy;
}

int32_t rectangle_to_point(const geo_rectangle* r, const geo_point* p) {
  if (p->y > r->max_y || p->y < r->min_y) return GEO_DISJOINT;
  // Edges count as inside. With 170 to -170 the range becomes 170 to 190, and a point at -175
  // moves to 185 and is contained, while one at 0 moves to 360 and is not. The shift also serves a
  // rectangle that does not cross: for -180 to -170, a point at 180 moves to -180 and lies on the
  // west edge.
  double east = crosses(r) ? r->max_x + FULL_WIDTH : r->max_x;
  double x = p->x;
  if (x < r->min_x) x += FULL_WIDTH;
  else if (x > east) x -= FULL_WIDTH;
  return r->min_x <= x && x <= east ? GEO_CONTAINS : GEO_DISJOINT;
}

int32_t circle_to_circle(const geo_circle* a, const geo_circle* b) {
  double d = sqrt(squared_distance(a->centre->x, a->centre->y, b->centre->x, b->centre->y));
  double r = a->radius, r2 = b->radius;
  // Circles that just touch, with d equal to the sum of the radii, are not disjoint.
  if (d > r + r2) return GEO_DISJOINT;
  // With radii 10 and 2 and centres 5 apart, 10 >= 7 gives contains. The strict r > d leaves a
  // circle of radius zero on the other's edge as intersecting. Equal circles of positive radius
  // are reported as contains, because this test comes first.
  if (r > d && r >= d + r2) return GEO_CONTAINS;
  if (r2 > d && r2 >= r + d) return GEO_WITHIN;
  return GEO_INTERSECTS;
}

// The closest and farthest coordinate of the range low to high from c.
void near_far(double c, double low, double high, double* closest, double* farthest) {
  // Inside the range the closest coordinate is c itself, unchanged, so the caller can compare it
  // with c exactly. On a tie the farthest is low.
  if (c < low) {
    *closest = low;
    *farthest = high;
  } else if (c > high) {
    *closest = high;
    *farthest = low;
  } else {
    *closest = c;
    *farthest = high - c <= c - low ? low : high;
  }
}

int32_t circle_to_rectangle(const geo_circle* circle, geo_rectangle* r) {
  double cx = circle->centre->x, cy = circle->centre->y, radius = circle->radius;
  double r2 = radius * radius;
  // The edges are not wrapped: a centre at 178 with radius 5 gives 173 to 183, and the longitude
  // test does the shifting by 360.
  geo_rectangle box = {GEO_RECTANGLE, cx - radius, cx + radius, cy - radius, cy + radius};
  int32_t s = relate_rectangles_geo_shape(&box, r);
  if (s == GEO_WITHIN || s == GEO_DISJOINT) return s;
  // Equal rectangles are reported as contains, but the circle lies inside its own box, so for a
  // rectangle equal to the box the answer turns round to within.
  if (s == GEO_CONTAINS && equal_geo_rectangle(&box, r)) return GEO_WITHIN;
  if (box.min_x < box.max_x && r->min_x < r->max_x) {
    double near_x, far_x, near_y, far_y;
    near_far(cx, r->min_x, r->max_x, &near_x, &far_x);
    near_far(cy, r->min_y, r->max_y, &near_y, &far_y);
    // Boxes can overlap where the circle misses a corner. For radius 10 at (0, 0) and a rectangle
    // from (8, 7.5) to (20, 8), the nearest corner gives 64 + 56.25 = 120.25 > 100. If either
    // coordinate equals the centre's, the nearest point is no such corner and the test is skipped.
    if (near_x != cx && near_y != cy && squared_distance(near_x, near_y, cx, cy) > r2) return GEO_DISJOINT;
    // If the farthest corner is inside the circle, so is the whole rectangle.
    if (s == GEO_CONTAINS && squared_distance(far_x, far_y, cx, cy) <= r2) return GEO_CONTAINS;
    return GEO_INTERSECTS;
  }
  // The box or the rectangle meets the meridian, or one has no width.
  bool c1 = squared_distance(r->min_x, r->min_y, cx, cy) <= r2;
  // c1 and c2 are the southern and northern corners of the west edge, c3 and c4 those of the east
  // edge. A corner on the circle counts as inside.
  bool c2 = squared_distance(r->min_x, r->max_y, cx, cy) <= r2;
  bool c3 = squared_distance(r->max_x, r->min_y, cx, cy) <= r2;
  bool c4 = squared_distance(r->max_x, r->max_y, cx, cy) <= r2;
  bool full_rectangle = width(r->min_x, r->max_x) == FULL_WIDTH;
  if (width(box.min_x, box.max_x) == FULL_WIDTH) {
    if (radius == 180.0) return GEO_CONTAINS;
    double top = cy + radius;
    if (top > 90.0) {
      if (r->min_y >= 180.0 - top) return GEO_CONTAINS;
    } else {
      double bottom = cy - radius;
      if (bottom < -90.0 && r->max_y <= -180.0 - bottom) return GEO_CONTAINS;
    }
    if (full_rectangle) return GEO_INTERSECTS;
    if (c1 && c2 && c3 && c4) {
      double antipode = cx <= 0 ? cx + 180.0 : cx - 180.0;
      return relate_x_range_geo_rectangle(r, antipode, antipode) == GEO_DISJOINT ? GEO_CONTAINS : GEO_INTERSECTS;
    }
    if (!c1 && !c2) return relate_x_range_geo_rectangle(r, cx, cx) == GEO_DISJOINT ? GEO_DISJOINT : GEO_INTERSECTS;
    return GEO_INTERSECTS;
  }
  if (full_rectangle) return GEO_INTERSECTS;
  if (c2) {
    // With one end of the west edge inside and the other outside, the circle's outline cuts that
    // edge.
    if (!c1) return GEO_INTERSECTS;
    if (c3 && c4) {
      // Four corners inside do not settle it, since the longitudes between them may run the other
      // way round the globe. The relation is stated from the rectangle, so its within is the
      // circle's contains.
      return relate_x_range_geo_rectangle(r, box.min_x, box.max_x) == GEO_WITHIN ? GEO_CONTAINS : GEO_INTERSECTS;
    }
    return GEO_INTERSECTS;
  }
  if (c1) return GEO_INTERSECTS;
  // Both western corners outside: the circle meets the rectangle when one of
  // its two axes does.
  bool horizontal = cy >= r->min_y && cy <= r->max_y &&
                    relate_x_range_geo_rectangle(r, box.min_x, box.max_x) != GEO_DISJOINT;
  // The centre's longitude, passed as a range of zero width, must fall in the rectangle and the
  // circle's latitudes must reach it.
  bool vertical = relate_x_range_geo_rectangle(r, cx, cx) != GEO_DISJOINT &&
                  relate_y_range_geo_rectangle(r, cy - radius, cy + radius) != GEO_DISJOINT;
  return horizontal || vertical ? GEO_INTERSECTS : GEO_DISJOINT;
}

}  // namespace

geo_shape* parse_geo_shape(const char* text, d_string* message) {
  json_value* o = text ? parse_json(text, nullptr) : nullptr;
  if (!is_kind(o, JSON_OBJECT)) {
    say(message, "Invalid geo shape JSON");
    // A valid array or string also ends here, so there may be a parsed tree to release.
    free_json(o);
    return nullptr;
  }
  geo_shape* shape = nullptr;
  json_value* type = find_key_json(o, "type");
  if (!is_kind(type, JSON_STRING)) {
    say(message, "Cannot find type or invalid value for type");
  } else {
    const char* name = get_text_json(type);
    if (!name) name = "";
    if (same_word(name, "Point")) shape = read_point(o, message);
    else if (same_word(name, "Rectangle")) shape = read_rectangle(o, message);
    else if (same_word(name, "Circle")) shape = read_circle(o, message);
    else say(message, "Invalid geo shape type");
  }
  // The readers copy the numbers out, so the shape keeps no pointer into the tree.
  free_json(o);
  return shape;
}

void free_geo_shape(geo_shape* shape) {
  if (!shape) return;
  // Must come before the circle itself is freed, because the centre is reached through it.
  if (shape->kind == GEO_CIRCLE) free_mem(((geo_circle*)shape)->centre);
  free_mem(shape);
}

int32_t relate_geo_shape(geo_shape* first, geo_shape* second) {
  switch (first->kind) {
    case GEO_POINT: {
      // Both shapes must be non-null. Mixed pairs are answered from one side only and transposed;
      // the swapped call has a case of its own, so the recursion goes one level deep.
      if (second->kind != GEO_POINT) return transpose(relate_geo_shape(second, first));
      geo_point* a = (geo_point*)first;
      geo_point* b = (geo_point*)second;
      // Equal points are reported as intersecting, not as contains or within.
      return a->x == b->x && a->y == b->y ? GEO_INTERSECTS : GEO_DISJOINT;
    }
    case GEO_RECTANGLE:
      if (second->kind == GEO_POINT) return rectangle_to_point((geo_rectangle*)first, (geo_point*)second);
      if (second->kind == GEO_RECTANGLE)
        return relate_rectangles_geo_shape((geo_rectangle*)first, (geo_rectangle*)second);
      return transpose(relate_geo_shape(second, first));
    case GEO_CIRCLE: {
      geo_circle* c = (geo_circle*)first;
      if (second->kind == GEO_POINT) {
        geo_point* p = (geo_point*)second;
        // A point on the circle is contained: (6, 8) against radius 10 gives 100 <= 100.
        return squared_distance(p->x, p->y, c->centre->x, c->centre->y) <= c->radius * c->radius ? GEO_CONTAINS
                                                                                                  : GEO_DISJOINT;
      }
      if (second->kind == GEO_CIRCLE) return circle_to_circle(c, (geo_circle*)second);
      if (second->kind == GEO_RECTANGLE) return circle_to_rectangle(c, (geo_rectangle*)second);
      return GEO_INTERSECTS;
    }
    default:
      return GEO_INTERSECTS;
  }
}

int32_t relate_rectangles_geo_shape(geo_rectangle* a, geo_rectangle* b) {
  // Rectangles that share only an edge are not disjoint.
  if (b->min_y > a->max_y || a->min_y > b->max_y) return GEO_DISJOINT;
  int32_t latitude;
  if (b->min_y >= a->min_y && b->max_y <= a->max_y) latitude = GEO_CONTAINS;
  else if (a->min_y >= b->min_y && a->max_y <= b->max_y) latitude = GEO_WITHIN;
  else latitude = GEO_INTERSECTS;
  int32_t longitude = relate_x_range_geo_rectangle(a, b->min_x, b->max_x);
  if (longitude == GEO_DISJOINT) return GEO_DISJOINT;
  if (latitude == longitude) return latitude;
  // Equal longitudes come back as contains although they fit within just as well, so the latitudes
  // decide. For -10 to 10 on both sides and latitudes -5 to 5 against -10 to 10, the answer is
  // within. The next line does the same for equal latitudes.
  if (a->min_x == b->min_x && a->max_x == b->max_x) return latitude;
  if (a->min_y == b->min_y && a->max_y == b->max_y) return longitude;
  return GEO_INTERSECTS;
}

int32_t relate_x_range_geo_rectangle(geo_rectangle* r, double west, double east) {
  // Full circles are settled before any shifting. Two full ranges give contains, because the
  // rectangle is asked first.
  if (r->max_x - r->min_x == FULL_WIDTH) return GEO_CONTAINS;
  if (east - west == FULL_WIDTH) return GEO_WITHIN;
  double a_west = r->min_x, a_east = crosses(r) ? r->max_x + FULL_WIDTH : r->max_x;
  double b_west = west, b_east = east < west ? east + FULL_WIDTH : east;
  // Once unrolled, the two ranges may still be a turn apart, so the western one moves east by 360.
  // For 170 to 190 against -175 to -160 the second becomes 185 to 200 and they intersect; 0 to 10
  // becomes 360 to 370 and stays disjoint.
  if (b_west > a_east) {
    a_west += FULL_WIDTH;
    a_east += FULL_WIDTH;
  } else if (a_west > b_east) {
    b_west += FULL_WIDTH;
    b_east += FULL_WIDTH;
  }
  if (b_west > a_east || a_west > b_east) return GEO_DISJOINT;
  if (b_west >= a_west && a_east >= b_east) return GEO_CONTAINS;
  if (a_west >= b_west && b_east >= a_east) return GEO_WITHIN;
  return GEO_INTERSECTS;
}

int32_t relate_y_range_geo_rectangle(geo_rectangle* r, double low, double high) {
  // Latitudes do not wrap, so low must not exceed high. Touching ranges are not disjoint, and
  // equal ones give contains.
  if (low > r->max_y || high < r->min_y) return GEO_DISJOINT;
  if (r->min_y <= low && high <= r->max_y) return GEO_CONTAINS;
  if (low <= r->min_y && r->max_y <= high) return GEO_WITHIN;
  return GEO_INTERSECTS;
}

int32_t equal_geo_rectangle(geo_rectangle* a, geo_rectangle* b) {
  // Exact comparison without wrapping: edges at -180 and 180 count as different.
  return a->min_x == b->min_x && a->max_x == b->max_x && a->min_y == b->min_y && a->max_y == b->max_y ? 1 : 0;
}
