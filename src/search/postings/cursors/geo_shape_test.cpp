// Geo shapes: reading their JSON text, the relation rules, and the relations
// of random points and rectangles against GEOS's predicates.
#include "search/postings/cursors/geo_shape.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "memory/mem/mem.h"
#include "test_support.h"

namespace {

// Parses on construction without asking for a message and frees on leaving scope. s is null when
// the text is refused, which free_geo_shape accepts. A holder must not be copied, since both
// copies would free the same shape.
struct shape_holder {
  geo_shape* s;
  explicit shape_holder(const char* text) : s(parse_geo_shape(text, nullptr)) {}
  ~shape_holder() { free_geo_shape(s); }
};

// One row of the parsing table. A refused row needs a message, since the loop compares against it;
// rows that succeed leave it null.
struct read_case {
  const char* text;
  int32_t kind;         // -1: refused
  const char* message;  // the refusal's message
};

TEST(GeoShape, ReadsShapesAndNamesTheLastFailingCheck) {
  // Set up before the first parse, so that the check after the loop covers every row: a refusal
  // goes into the message and is not reported as an error.
  capture_errors errors;
  const read_case cases[] = {
      {"{\"type\":\"point\",\"coordinates\":[1.5,-2]}", GEO_POINT, nullptr},
      {"{\"type\":\"RECTANGLE\",\"coordinates\":[[-10,20],[10,-20]],\"x\":1}", GEO_RECTANGLE, nullptr},
      {"{\"type\":\"Circle\",\"coordinates\":[3,4],\"radius\":100}", GEO_CIRCLE, nullptr},
      {"[1,2]", -1, "Invalid geo shape JSON"},
      {"{\"type\":\"Point\"", -1, "Invalid geo shape JSON"},
      {"\"Point\"", -1, "Invalid geo shape JSON"},
      {"{\"coordinates\":[1,2]}", -1, "Cannot find type or invalid value for type"},
      {"{\"type\":7,\"coordinates\":[1,2]}", -1, "Cannot find type or invalid value for type"},
      {"{\"type\":\"Polygon\",\"coordinates\":[1,2]}", -1, "Invalid geo shape type"},
      {"{\"type\":\"Point\",\"coordinates\":{}}", -1, "Cannot find coordinates or invalid value"},
      {"{\"type\":\"Point\",\"coordinates\":[\"1\",2]}", -1, "Invalid longitude value"},
      {"{\"type\":\"Point\",\"coordinates\":[\"1\"]}", -1, "Invalid latitude value"},
      {"{\"type\":\"Point\",\"coordinates\":[1]}", -1, "Invalid latitude value"},
      {"{\"type\":\"Rectangle\",\"coordinates\":[[1,\"x\"],[3,4]]}", -1, "Invalid upper left latitude value"},
      {"{\"type\":\"Rectangle\",\"coordinates\":[[null,2],[3,4]]}", -1, "Invalid upper left longitude value"},
      {"{\"type\":\"Rectangle\",\"coordinates\":[7,[3,4]]}", -1, "Cannot find upper left coordinates or invalid value"},
      {"{\"type\":\"Rectangle\",\"coordinates\":[[1,2]]}", -1, "Cannot find lower right coordinates or invalid value"},
      {"{\"type\":\"Rectangle\",\"coordinates\":[[1,2],[true,4]]}", -1, "Invalid lower right longitude value"},
      {"{\"type\":\"Rectangle\",\"coordinates\":[[1,2],[3]]}", -1, "Invalid lower right latitude value"},
      {"{\"type\":\"Rectangle\"}", -1, "Cannot find coordinates or invalid value"},
      {"{\"type\":\"Circle\",\"coordinates\":[3,4]}", -1, "Cannot find radius or invalid value"},
      {"{\"type\":\"Circle\",\"coordinates\":[\"a\",\"b\"]}", -1, "Cannot find radius or invalid value"},
      {"{\"type\":\"Circle\",\"coordinates\":[3,\"b\"],\"radius\":1}", -1, "Invalid latitude value"},
      {"{\"type\":\"Circle\",\"radius\":1}", -1, "Cannot find coordinates or invalid value"},
  };
  d_string_holder message;
  for (const read_case& rc : cases) {
    // Reset for each row, so that a message left by the row before cannot satisfy the check.
    set_d_string(message.s, "untouched");
    geo_shape* s = parse_geo_shape(rc.text, message.s);
    if (rc.kind < 0) {
      EXPECT_EQ(s, nullptr) << rc.text;
      EXPECT_EQ(message.text(), rc.message) << rc.text;
    } else {
      // An assertion and not an expectation, because the next line reads through s.
      ASSERT_NE(s, nullptr) << rc.text << " " << message.text();
      EXPECT_EQ(s->kind, rc.kind) << rc.text;
    }
    // Refused rows arrive here with null, which also exercises that case of free_geo_shape.
    free_geo_shape(s);
  }
  EXPECT_TRUE(errors.empty());
  shape_holder r("{\"type\":\"Rectangle\",\"coordinates\":[[-10,20],[10,-20]]}");
  // The cast is valid because the text names a rectangle. The corners (-10, 20) and (10, -20) must
  // end up as west -10, east 10, south -20 and north 20.
  geo_rectangle* rect = (geo_rectangle*)r.s;
  EXPECT_EQ(rect->min_x, -10);
  EXPECT_EQ(rect->max_x, 10);
  EXPECT_EQ(rect->min_y, -20);
  EXPECT_EQ(rect->max_y, 20);
  // A radius equal to the earth's radius is one radian, so the expected degrees are simply 180 /
  // pi.
  shape_holder c("{\"type\":\"Circle\",\"coordinates\":[3,4],\"radius\":6371.0087714}");
  geo_circle* circle = (geo_circle*)c.s;
  EXPECT_EQ(circle->centre->x, 3);
  EXPECT_EQ(circle->radius_km, 6371.0087714);
  // The degrees come from a division and a multiplication, so a few ulps are allowed; radius_km
  // above is stored as read and compared exactly.
  EXPECT_DOUBLE_EQ(circle->radius, 57.29577951308232);
}

std::string num(double v) {
  char b[40];
  // Seventeen significant digits bring any finite double back unchanged. The longest such text,
  // with sign, point and exponent, is 24 characters and fits the buffer.
  snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// A circle of r degrees at (x, y).
std::string circle(double x, double y, double r) {
  // Undoes the conversion in read_circle, since the JSON carries kilometres. Rounding in both
  // directions can leave the parsed radius slightly off r.
  return "{\"type\":\"Circle\",\"coordinates\":[" + num(x) + "," + num(y) +
         "],\"radius\":" + num(r / 57.29577951308232 * 6371.0087714) + "}";
}
std::string point(double x, double y) {
  return "{\"type\":\"Point\",\"coordinates\":[" + num(x) + "," + num(y) + "]}";
}
std::string rectangle(double west, double north, double east, double south) {
  // Arguments follow the JSON order, upper-left corner and then lower-right: west, north, east,
  // south. This differs from the field order of geo_rectangle.
  return "{\"type\":\"Rectangle\",\"coordinates\":[[" + num(west) + "," + num(north) + "],[" +
         num(east) + "," + num(south) + "]]}";
}

// The expected relation is that of first to second; swapping the two texts swaps within and
// contains.
struct relation_case {
  std::string first, second;
  int32_t relation;
};

TEST(GeoShape, RelatesPointsRectanglesAndCircles) {
  // Several pairs appear in both orders to cover the transposed paths. Some rows sit on a
  // boundary: (6, 8) lies exactly on the circle of radius 10, and equal rectangles must give
  // contains.
  const relation_case cases[] = {
      {circle(0, 0, 10), point(6, 8), GEO_CONTAINS},
      {circle(0, 0, 10), point(8, 8), GEO_DISJOINT},
      {point(6, 8), circle(0, 0, 10), GEO_WITHIN},
      {circle(0, 0, 10), circle(3, 4, 2), GEO_CONTAINS},
      {circle(3, 4, 2), circle(0, 0, 10), GEO_WITHIN},
      {circle(0, 0, 10), circle(25, 0, 10), GEO_DISJOINT},
      {circle(0, 0, 10), circle(15, 0, 10), GEO_INTERSECTS},
      {rectangle(170, 10, -170, -10), point(175, 0), GEO_CONTAINS},
      {rectangle(170, 10, -170, -10), point(-175, 0), GEO_CONTAINS},
      {rectangle(170, 10, -170, -10), point(0, 0), GEO_DISJOINT},
      {rectangle(170, 10, -170, -10), point(175, 11), GEO_DISJOINT},
      {point(175, 0), rectangle(170, 10, -170, -10), GEO_WITHIN},
      {rectangle(-10, 10, 10, -10), rectangle(-10, 10, 10, -10), GEO_CONTAINS},
      {rectangle(-10, 10, 10, -10), rectangle(-5, 5, 5, -5), GEO_CONTAINS},
      {rectangle(-5, 5, 5, -5), rectangle(-10, 10, 10, -10), GEO_WITHIN},
      {rectangle(-10, 10, 10, -10), rectangle(5, 5, 15, -5), GEO_INTERSECTS},
      {rectangle(-10, 10, 10, -10), rectangle(20, 5, 30, -5), GEO_DISJOINT},
      {rectangle(170, 10, -170, -10), rectangle(175, 5, -175, -5), GEO_CONTAINS},
      {rectangle(175, 5, -175, -5), rectangle(170, 10, -170, -10), GEO_WITHIN},
      {rectangle(170, 10, -170, -10), rectangle(-175, 5, -160, -5), GEO_INTERSECTS},
      {rectangle(-180, 10, 180, -10), rectangle(100, 5, 120, -5), GEO_CONTAINS},
      {point(1, 2), point(1, 2), GEO_INTERSECTS},
      {point(1, 2), point(1, 3), GEO_DISJOINT},
      // Circles and rectangles, away from the meridian.
      {circle(0, 0, 10), rectangle(-1, 1, 1, -1), GEO_CONTAINS},
      {rectangle(-1, 1, 1, -1), circle(0, 0, 10), GEO_WITHIN},
      {circle(0, 0, 1), rectangle(-10, 10, 10, -10), GEO_WITHIN},
      {circle(0, 0, 10), rectangle(8, 8, 20, 7.5), GEO_DISJOINT},
      {circle(0, 0, 10), rectangle(5, 5, 20, -5), GEO_INTERSECTS},
      {circle(0, 0, 10), rectangle(50, 5, 60, -5), GEO_DISJOINT},
      // Across the meridian: the axis test and the corner rules.
      {circle(178, 0, 5), rectangle(-179, 1, -178, -1), GEO_INTERSECTS},
      {circle(178, 0, 5), rectangle(170, 1, -179, -1), GEO_INTERSECTS},
      {circle(178, 0, 5), rectangle(-179, 30, -178, 20), GEO_DISJOINT},
      {circle(0, 0, 180), rectangle(-10, 10, 10, -10), GEO_CONTAINS},
  };
  for (const relation_case& rc : cases) {
    // Each pair lives for one iteration and is freed by its holders, also when an assertion below
    // leaves the test.
    shape_holder a(rc.first.c_str()), b(rc.second.c_str());
    ASSERT_NE(a.s, nullptr) << rc.first;
    ASSERT_NE(b.s, nullptr) << rc.second;
    // The cases give whole degrees; kilometres and back may miss them by an ulp.
    for (geo_shape* s : {a.s, b.s}) {
      // Without this, a radius of 10 read back as slightly less would put the point (6, 8)
      // outside. Rounding to nine decimals restores the whole degrees.
      if (s->kind == GEO_CIRCLE) ((geo_circle*)s)->radius = std::round(((geo_circle*)s)->radius * 1e9) / 1e9;
    }
    EXPECT_EQ(relate_geo_shape(a.s, b.s), rc.relation) << rc.first << " to " << rc.second;
  }
}

TEST(GeoShape, RangeHelpers) {
  // The fields run west, east, south, north, so this rectangle crosses the meridian and is 20
  // degrees wide, 170 to 190 once unrolled.
  geo_rectangle r = {GEO_RECTANGLE, 170, -170, -10, 10};
  EXPECT_EQ(relate_x_range_geo_rectangle(&r, 175, 178), GEO_CONTAINS);
  // East is less than west, so the range itself crosses: it unrolls to 160 to 200 and encloses 170
  // to 190.
  EXPECT_EQ(relate_x_range_geo_rectangle(&r, 160, -160), GEO_WITHIN);
  EXPECT_EQ(relate_x_range_geo_rectangle(&r, 0, 10), GEO_DISJOINT);
  // Shifted by 360 the range becomes 185 to 360, which overlaps 170 to 190 only in part.
  EXPECT_EQ(relate_x_range_geo_rectangle(&r, -175, 0), GEO_INTERSECTS);
  // A range exactly 360 wide encloses the rectangle, whatever its edges are.
  EXPECT_EQ(relate_x_range_geo_rectangle(&r, -180, 180), GEO_WITHIN);
  EXPECT_EQ(relate_y_range_geo_rectangle(&r, -5, 5), GEO_CONTAINS);
  EXPECT_EQ(relate_y_range_geo_rectangle(&r, -20, 20), GEO_WITHIN);
  EXPECT_EQ(relate_y_range_geo_rectangle(&r, 11, 20), GEO_DISJOINT);
  EXPECT_EQ(relate_y_range_geo_rectangle(&r, 5, 20), GEO_INTERSECTS);
  geo_rectangle same = r;
  EXPECT_EQ(equal_geo_rectangle(&r, &same), 1);
  // Changing a single edge must be enough to make them unequal.
  same.max_y = 11;
  EXPECT_EQ(equal_geo_rectangle(&r, &same), 0);
}

// ---- GEOS as oracle, loaded at run time

struct geos_api {
  // The library handle and the entry points taken from it. They stay null until load() finds them
  // and may be called only after it has returned true.
  void* lib = nullptr;
  void* (*init)(void) = nullptr;
  void (*finish)(void*) = nullptr;
  void* (*point)(void*, double, double) = nullptr;
  void* (*rectangle)(void*, double, double, double, double) = nullptr;
  void (*destroy)(void*, void*) = nullptr;
  char (*disjoint)(void*, const void*, const void*) = nullptr;
  char (*covers)(void*, const void*, const void*) = nullptr;
  char (*covered_by)(void*, const void*, const void*) = nullptr;
  bool load() {
    // Opened at run time, so the test program builds and starts without the library. RTLD_LOCAL
    // keeps its symbols from being used to resolve those of libraries loaded later.
    lib = dlopen("libgeos_c.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    // dlsym returns an untyped address, so nothing checks these casts: each must match the C
    // signature of the function it names. The functions ending in _r take the context handle
    // first, except the one that creates it.
    init = (void* (*)(void))dlsym(lib, "GEOS_init_r");
    finish = (void (*)(void*))dlsym(lib, "GEOS_finish_r");
    point = (void* (*)(void*, double, double))dlsym(lib, "GEOSGeom_createPointFromXY_r");
    rectangle = (void* (*)(void*, double, double, double, double))dlsym(lib, "GEOSGeom_createRectangle_r");
    destroy = (void (*)(void*, void*))dlsym(lib, "GEOSGeom_destroy_r");
    disjoint = (char (*)(void*, const void*, const void*))dlsym(lib, "GEOSDisjoint_r");
    covers = (char (*)(void*, const void*, const void*))dlsym(lib, "GEOSCovers_r");
    covered_by = (char (*)(void*, const void*, const void*))dlsym(lib, "GEOSCoveredBy_r");
    // A single missing symbol makes the load fail, so the test is skipped and never calls through
    // a null pointer.
    return init && finish && point && rectangle && destroy && disjoint && covers && covered_by;
  }
};

// The same geometry in both forms. Each half has its own allocator and must be released by its own
// side.
struct oracle_shape {
  geo_shape* ours;
  void* theirs;
};

TEST(GeoShape, PointsAndRectanglesAgreeWithGeos) {
  geos_api g;
  if (!g.load()) GTEST_SKIP() << "libgeos_c.so.1 is not installed";
  // The context that each later GEOS call needs; it must outlive the geometries made with it.
  void* h = g.init();
  // The fixed seed makes a run repeatable, so a pair number in a failure can be found again.
  std::mt19937_64 rng(20261215);
  // GEOS works on a flat plane and knows no wrapping. Longitudes kept from -170 to 170 leave a gap
  // at the meridian, so our shifts by 360 cannot bring two shapes together that GEOS sees apart.
  std::uniform_real_distribution<double> lon(-170, 170), lat(-80, 80), size(0.0, 60.0);
  std::uniform_int_distribution<int> kind(0, 2);
  auto make = [&](bool rectangle_kind) {
    oracle_shape s;
    if (!rectangle_kind) {
      geo_point* p = (geo_point*)alloc_zeroed_mem(sizeof(geo_point));
      p->kind = GEO_POINT;
      p->x = lon(rng);
      p->y = lat(rng);
      s.ours = (geo_shape*)p;
      s.theirs = g.point(h, p->x, p->y);
    } else {
      geo_rectangle* r = (geo_rectangle*)alloc_zeroed_mem(sizeof(geo_rectangle));
      r->kind = GEO_RECTANGLE;
      // The divisor is 1, 5 or 9, so sides reach up to 60, 12 or about 6.7 degrees. Mixing large
      // and small rectangles makes containment in either direction common enough to be tested.
      double w = size(rng) / (1 + kind(rng) * 4), t = size(rng) / (1 + kind(rng) * 4);
      r->min_x = lon(rng);
      // Cut off at the limit, so that a wide rectangle does not run on towards the meridian.
      r->max_x = std::min(r->min_x + w, 170.0);
      r->min_y = lat(rng);
      r->max_y = std::min(r->min_y + t, 80.0);
      s.ours = (geo_shape*)r;
      // GEOS takes both minimums first and then both maximums, unlike the field order of
      // geo_rectangle.
      s.theirs = g.rectangle(h, r->min_x, r->min_y, r->max_x, r->max_y);
    }
    return s;
  };
  uint32_t counts[4] = {0, 0, 0, 0}, mismatches = 0;
  for (int i = 0; i < 100000; i++) {
    int pair = kind(rng);  // 0 rectangle-point, 1 point-rectangle, 2 rectangle-rectangle
    // Two points are never paired: for equal points our answer is intersects, while the chain
    // below would give contains.
    oracle_shape a = make(pair != 1), b = make(pair != 0);
    int32_t ours = relate_geo_shape(a.ours, b.ours);
    // The order matters. Covers is asked before covered-by, so equal rectangles give contains, as
    // ours do. Both predicates accept shapes that lie on the boundary, which matches our inclusive
    // comparisons.
    int32_t theirs = g.disjoint(h, a.theirs, b.theirs) ? GEO_DISJOINT
                     : g.covers(h, a.theirs, b.theirs)   ? GEO_CONTAINS
                     : g.covered_by(h, a.theirs, b.theirs) ? GEO_WITHIN
                                                           : GEO_INTERSECTS;
    // The relation serves as the index, which relies on the four values running from 0 to 3.
    counts[ours]++;
    // The counter goes up only on a disagreement, and only the first ten are printed; the total is
    // checked after the loop.
    if (ours != theirs && mismatches++ < 10) ADD_FAILURE() << "pair " << i << ": " << ours << " against " << theirs;
    g.destroy(h, a.theirs);
    g.destroy(h, b.theirs);
    // Freeing the block alone is enough here, because points and rectangles own nothing else; a
    // circle would need free_geo_shape.
    free_mem(a.ours);
    free_mem(b.ours);
  }
  EXPECT_EQ(mismatches, 0u);
  // Every relation occurred.
  for (uint32_t c : counts) EXPECT_GT(c, 100u);
  // Comes last, after each geometry made with this context has been destroyed.
  g.finish(h);
}

}  // namespace
