// Geo shapes: the points, rectangles and circles of geo filters, read from
// their JSON text, and the spatial relation of one shape to another.
//
// Coordinates are degrees in 64-bit floating point, x the longitude and y the
// latitude; nothing checks their ranges. Distances are flat: squared degree
// differences of longitude and latitude against the squared radius in
// degrees. A rectangle whose west edge lies east of its east edge crosses the
// 180th meridian; a width of exactly 360 covers every longitude.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

enum : int32_t { GEO_POINT = 0, GEO_RECTANGLE = 1, GEO_CIRCLE = 2 };
// Relations of a first shape to a second.
enum : int32_t { GEO_WITHIN = 0, GEO_CONTAINS = 1, GEO_DISJOINT = 2, GEO_INTERSECTS = 3 };

// Kilometres to degrees of a radius: / 6371.0087714 x 180 / pi.
constexpr double GEO_EARTH_RADIUS_KM = 6371.0087714;
constexpr double GEO_DEGREES_PER_RADIAN = 57.29577951308232;

struct geo_shape {
  int32_t kind;
};

struct geo_point {
  int32_t kind;  // 0
  double x;
  double y;
};
static_assert(sizeof(geo_point) == 24);
static_assert(offsetof(geo_point, x) == 8);
static_assert(offsetof(geo_point, y) == 16);

struct geo_rectangle {
  int32_t kind;  // 1
  double min_x;  // west edge
  double max_x;  // east edge
  double min_y;  // south edge
  double max_y;  // north edge
};
static_assert(sizeof(geo_rectangle) == 40);
static_assert(offsetof(geo_rectangle, min_x) == 8);
static_assert(offsetof(geo_rectangle, max_x) == 16);
static_assert(offsetof(geo_rectangle, min_y) == 24);
static_assert(offsetof(geo_rectangle, max_y) == 32);

struct geo_circle {
  int32_t kind;         // 2
  geo_point* centre;    // owned by the circle
  double radius_km;     // as read
  double radius;        // in degrees
};
static_assert(sizeof(geo_circle) == 32);
static_assert(offsetof(geo_circle, centre) == 8);
static_assert(offsetof(geo_circle, radius_km) == 16);
static_assert(offsetof(geo_circle, radius) == 24);

// The shape of a JSON object {"type": "Point" | "Rectangle" | "Circle" (any
// letter case), "coordinates": ..., "radius": km}; null when it does not
// read, message then holding the message of the last check that failed
// (nothing is reported). A rectangle's coordinates are its upper-left and
// lower-right corners.
geo_shape* parse_geo_shape(const char* text, d_string* message);
// The relation of first to second (GEO_WITHIN ... GEO_INTERSECTS).
int32_t relate_geo_shape(geo_shape* first, geo_shape* second);
// Frees a shape (a circle with its centre); nothing for null.
void free_geo_shape(geo_shape* shape);

// ---- rectangles

int32_t relate_rectangles_geo_shape(geo_rectangle* first, geo_rectangle* second);
// The relation of the rectangle's longitudes to the range west to east (which
// crosses the meridian when east < west).
int32_t relate_x_range_geo_rectangle(geo_rectangle* r, double west, double east);
// The relation of the rectangle's latitudes to the range low to high.
int32_t relate_y_range_geo_rectangle(geo_rectangle* r, double low, double high);
// 1 when all four edges are equal, else 0.
int32_t equal_geo_rectangle(geo_rectangle* first, geo_rectangle* second);
