#pragma once

// The SIMD kernels' code, for lanes of doubles: included only by the
// sources that build it for one instruction set (lanes_*.cpp), each of
// which gives the lanes' type and its few instructions of its own in a
// namespace of its own. Everything here is a template over those lanes, so
// every function a source builds is named by its instruction set: no
// function built for one instruction set stands in for another's.

#include <cstdint>
#include <type_traits>

#include "render/certified_model.h"
#include "render/newton_rows.h"
#include "render/newton_steps.h"

namespace render {
inline namespace NEWTON_FRACTAL_UINT128_NAMESPACE {
namespace lanes {

// The operations of a vector of lanes, from Isa: its Value and Mask types
// (GCC's and clang's vector extensions), its kLanes, and its own
// instructions: bits(mask), one bit a lane, and fma(a, b, c) where it
// fuses.
template <class Isa>
struct VectorLanes : Isa {
  using Value = typename Isa::Value;
  using Mask = typename Isa::Mask;
  static Value splat(double value) { return value - Value{}; }
  static Value iota() {
    Value lanes{};
    for (int i = 0; i < Isa::kLanes; ++i) lanes[i] = i;
    return lanes;
  }
  static Value abs(Value value) { return reinterpret_cast<Value>(reinterpret_cast<Mask>(value) & 0x7FFFFFFFFFFFFFFF); }
  static Value select(Mask mask, Value ifSet, Value ifClear) {
    return reinterpret_cast<Value>((reinterpret_cast<Mask>(ifSet) & mask) | (reinterpret_cast<Mask>(ifClear) & ~mask));
  }
  static Mask butNot(Mask mask, Mask without) { return mask & ~without; }
  static bool any(Mask mask) { return Isa::bits(mask) != 0; }
};

// Exact products from the lanes' fused multiply-add.
template <class Isa>
struct FusedLanes : VectorLanes<Isa> {
  using V = typename Isa::Value;
  static certified::PairOf<V> twoProduct(V a, V b) {
    const V product = a * b;
    return {product, Isa::fma(a, b, -product)};
  }
  static certified::PairOf<V> twoSquare(V a) { return twoProduct(a, a); }
  static V remainder(V a, V q, V b) { return Isa::fma(-q, b, a); }
  static V multiplyAdd(V a, V b, V c) { return Isa::fma(a, b, c); }
};

// Exact products split in plain doubles (exact_products.h), lane by lane.
template <class Isa>
struct SplitLanes : VectorLanes<Isa> {
  using V = typename Isa::Value;
  static certified::PairOf<V> twoProduct(V a, V b) { return SplitProducts::twoProduct(a, b); }
  static certified::PairOf<V> twoSquare(V a) { return SplitProducts::twoSquare(a); }
  static V remainder(V a, V q, V b) { return SplitProducts::remainder(a, q, b); }
  static V multiplyAdd(V a, V b, V c) { return SplitProducts::multiplyAdd(a, b, c); }
};

// The iteration of newtonIteration (newton_iteration.h) on L's lanes: a
// lane a pixel, each lane stopped where its own pixel's iteration stops,
// and held, its values unchanged and unstored, until every lane has
// stopped.
template <class L>
struct LaneKernel {
  using Model = certified::CertifiedLanes<L>;
  using V = typename L::Value;
  using M = typename L::Mask;
  static constexpr int kLanes = L::kLanes;

  // Each wanted lane's value: the fast path's where it vouches for it, the
  // model's own, exact(lane), where not.
  template <class Value, class Exact>
  static Value vouched(certified::Certified<Value, M> lanes, M wanted, Exact exact) {
    const M missing = L::butNot(wanted, lanes.certified);
    if (L::any(missing)) [[unlikely]] {
      for (unsigned bits = L::bits(missing); bits != 0; bits &= bits - 1) {
        const int lane = __builtin_ctz(bits);
        if constexpr (std::is_same_v<Value, M>)
          lanes.value[lane] = exact(lane) ? -1 : 0;
        else
          lanes.value[lane] = exact(lane);
      }
    }
    return lanes.value;
  }

  static V load(const double* values, std::int32_t count) {
    V lanes{};
    for (int i = 0; i < kLanes && i < count; ++i) lanes[i] = values[i];
    return lanes;
  }

  // Watch: start(first, valid, x, y) and step(first, active, values...)
  // are told the lanes' stores (lane_rows.h's watchers below).
  template <class Watch>
  static void rowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps, Watch& watch) {
    const M all = L::iota() == L::iota();
    const V y0 = vouched(Model::coordinate(L::splat(row)), all, [=](int) { return exact::coordinate(row); });
    for (std::int32_t first = 0; first < count; first += kLanes) {
      const std::int32_t col = firstCol + first;
      const M valid = L::iota() < static_cast<double>(count - first);
      const V x0 = vouched(Model::coordinate(L::splat(col) + L::iota()), valid,
                           [=](int lane) { return exact::coordinate(col + lane); });
      watch.start(first, valid, x0, y0);
      V x = x0, y = y0, dx = x0, dy = y0, k = L::splat(0);
      M active = valid;
      for (;;) {
        active = active & vouched(Model::inside(x, y), active, [&](int i) { return exact::inside(x[i], y[i]); });
        active = active & vouched(Model::moving(dx, dy), active, [&](int i) { return exact::moving(dx[i], dy[i]); });
        active = active & (k < static_cast<double>(kStepLimit));
        if (!L::any(active)) break;
        const V m = vouched(Model::modulus(x, y), active, [&](int i) { return exact::modulus(x[i], y[i]); });
        const V nextX =
            vouched(Model::nextX(x, y, m), active, [&](int i) { return exact::nextX(x[i], y[i], m[i]); });
        const V nextY =
            vouched(Model::nextY(x, y, m), active, [&](int i) { return exact::nextY(x[i], y[i], m[i]); });
        const V movedX =
            vouched(Model::moved(x, nextX), active, [&](int i) { return exact::moved(x[i], nextX[i]); });
        const V movedY =
            vouched(Model::moved(y, nextY), active, [&](int i) { return exact::moved(y[i], nextY[i]); });
        watch.step(first, active, m, nextX, nextY, movedX, movedY);
        x = L::select(active, nextX, x);
        y = L::select(active, nextY, y);
        dx = L::select(active, movedX, dx);
        dy = L::select(active, movedY, dy);
        k = L::select(active, k + 1.0, k);
      }
      for (int i = 0; i < kLanes && first + i < count; ++i) steps[first + i] = static_cast<int>(k[i]);
    }
  }

  // The drawing's watcher: nobody.
  struct Nobody {
    void start(std::int32_t, M, V, V) {}
    template <class... Values>
    void step(std::int32_t, M, Values...) {}
  };

  // The tests': each lane's stores, told to `stores` out of line.
  struct Watching {
    LaneStores& stores;
    template <class... Values>
    void each(std::int32_t first, M lanes, Values... values) {
      for (unsigned bits = L::bits(lanes); bits != 0; bits &= bits - 1) {
        const int lane = __builtin_ctz(bits);
        (stores.stored(first + lane, values[lane]), ...);
      }
    }
    void start(std::int32_t first, M valid, V x, V y) { each(first, valid, x, y); }
    template <class... Values>
    void step(std::int32_t first, M active, Values... values) {
      each(first, active, values...);
    }
  };

  static void rowSteps(std::int32_t row, std::int32_t firstCol, std::int32_t count, int* steps, LaneStores* stores) {
    if (stores == nullptr) {
      Nobody nobody;
      rowSteps(row, firstCol, count, steps, nobody);
    } else {
      Watching watching{*stores};
      rowSteps(row, firstCol, count, steps, watching);
    }
  }

  static void quantities(LaneQuantity quantity, const double* a, const double* b, const double* c, double* out,
                         std::int32_t count) {
    for (std::int32_t first = 0; first < count; first += kLanes) {
      const std::int32_t left = count - first;
      const V x = load(a + first, left), y = load(b + first, left), z = load(c + first, left);
      const M valid = L::iota() < static_cast<double>(left);
      V value;
      const auto comparison = [&](certified::Certified<M, M> lanes, auto exact) {
        return L::select(vouched(lanes, valid, exact), L::splat(1), L::splat(0));
      };
      switch (quantity) {
        case LaneQuantity::coordinate:
          value = vouched(Model::coordinate(x), valid,
                          [&](int i) { return exact::coordinate(static_cast<std::int32_t>(x[i])); });
          break;
        case LaneQuantity::inside:
          value = comparison(Model::inside(x, y), [&](int i) { return exact::inside(x[i], y[i]); });
          break;
        case LaneQuantity::moving:
          value = comparison(Model::moving(x, y), [&](int i) { return exact::moving(x[i], y[i]); });
          break;
        case LaneQuantity::modulus:
          value = vouched(Model::modulus(x, y), valid, [&](int i) { return exact::modulus(x[i], y[i]); });
          break;
        case LaneQuantity::nextX:
          value = vouched(Model::nextX(x, y, z), valid, [&](int i) { return exact::nextX(x[i], y[i], z[i]); });
          break;
        case LaneQuantity::nextY:
          value = vouched(Model::nextY(x, y, z), valid, [&](int i) { return exact::nextY(x[i], y[i], z[i]); });
          break;
        default:
          value = vouched(Model::moved(x, y), valid, [&](int i) { return exact::moved(x[i], y[i]); });
          break;
      }
      for (int i = 0; i < kLanes && i < left; ++i) out[first + i] = value[i];
    }
  }
};

}  // namespace lanes
}  // namespace NEWTON_FRACTAL_UINT128_NAMESPACE
}  // namespace render
