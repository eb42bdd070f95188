// Spatial relations of random point, rectangle and circle pairs (fixed seed):
// relate_geo_shape against GEOS's GEOSRelatePattern over the same shapes,
// built once (a circle as GEOS's buffer of its centre, 8 segments a quarter).
// One run relates 10,000,000 pairs drawn in turn from 4,096; items are
// relations.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <random>
#include <vector>

#include "search/postings/cursors/geo_shape.h"
#include "memory/mem/mem.h"

namespace {

// Builds one set of random shapes in two forms, ours and GEOS's, stored at the same index of two
// vectors, so both benchmarks relate the same pairs in the same order. The set is made on the
// first call of the_shapes, ahead of the timed loop, and shared until exit. Each loop adds up its
// results so that the calls can't be dropped.
constexpr uint32_t kShapes = 4096;
constexpr uint64_t kRelations = 10'000'000;

struct shapes {
  // Initialised before the constructor body runs, which needs the context for every GEOS call.
  GEOSContextHandle_t geos = GEOS_init_r();
  std::vector<geo_shape*> ours;
  std::vector<GEOSGeometry*> theirs;
  shapes() {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> lon(-170, 170), lat(-80, 80), size(0.1, 20);
    for (uint32_t i = 0; i < kShapes; i++) {
      double x = lon(rng), y = lat(rng);
      switch (i % 3) {
        case 0: {
          geo_point* p = (geo_point*)alloc_zeroed_mem(sizeof(geo_point));
          *p = {GEO_POINT, x, y};
          ours.push_back((geo_shape*)p);
          theirs.push_back(GEOSGeom_createPointFromXY_r(geos, x, y));
          break;
        }
        case 1: {
          double w = size(rng), h = size(rng);
          geo_rectangle* r = (geo_rectangle*)alloc_zeroed_mem(sizeof(geo_rectangle));
          *r = {GEO_RECTANGLE, x, x + w, y, y + h};
          ours.push_back((geo_shape*)r);
          // GEOS takes both minimums and then both maximums, while geo_rectangle above is filled
          // as x, x + w, y, y + h.
          theirs.push_back(GEOSGeom_createRectangle_r(geos, x, y, x + w, y + h));
          break;
        }
        default: {
          double radius = size(rng);
          geo_circle* c = (geo_circle*)alloc_zeroed_mem(sizeof(geo_circle));
          c->kind = GEO_CIRCLE;
          c->centre = (geo_point*)alloc_zeroed_mem(sizeof(geo_point));
          *c->centre = {GEO_POINT, x, y};
          c->radius = radius;
          // Degrees become radians, then an arc length on the sphere; radius itself stays in
          // degrees.
          c->radius_km = radius / GEO_DEGREES_PER_RADIAN * GEO_EARTH_RADIUS_KM;
          ours.push_back((geo_shape*)c);
          GEOSGeometry* centre = GEOSGeom_createPointFromXY_r(geos, x, y);
          // The buffer is a polygon of about 32 edges, so answers close to the rim may differ from
          // those for a true circle.
          theirs.push_back(GEOSBuffer_r(geos, centre, radius, 8));
          GEOSGeom_destroy_r(geos, centre);
          break;
        }
      }
    }
  }
  ~shapes() {
    for (geo_shape* s : ours) free_geo_shape(s);
    // Geometries go before the context they were made with.
    for (GEOSGeometry* g : theirs) GEOSGeom_destroy_r(geos, g);
    GEOS_finish_r(geos);
  }
};

shapes& the_shapes() {
  static shapes s;
  return s;
}

// Pair k: shapes k and k x 7 + 1 of the set.
inline uint32_t second_of(uint64_t k) { return (uint32_t)((k * 7 + 1) % kShapes); }

void BM_Relate_Rvqb(benchmark::State& state) {
  shapes& s = the_shapes();
  for (auto _ : state) {
    uint64_t sum = 0;
    // 7 is coprime to 4,096, so the second index also visits every shape once per 4,096 pairs; k =
    // 600 gives 4,201 % 4,096 = 105. A shape never meets itself, since 6k + 1 is odd.
    for (uint64_t k = 0; k < kRelations; k++) sum += relate_geo_shape(s.ours[k % kShapes], s.ours[second_of(k)]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kRelations));
}

void BM_Relate_Geos(benchmark::State& state) {
  shapes& s = the_shapes();
  for (auto _ : state) {
    uint64_t sum = 0;
    // The pattern asks whether the first shape contains the second: interiors meet, and nothing of
    // the second lies outside the first.
    for (uint64_t k = 0; k < kRelations; k++)
      sum += GEOSRelatePattern_r(s.geos, s.theirs[k % kShapes], s.theirs[second_of(k)], "T*****FF*");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed((int64_t)(state.iterations() * kRelations));
}

}  // namespace

BENCHMARK(BM_Relate_Rvqb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relate_Geos)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
