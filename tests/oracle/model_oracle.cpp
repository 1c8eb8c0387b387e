#include "tests/oracle/model_oracle.h"

#include <gmp.h>
#include <mpfr.h>

#include <utility>

namespace oracle {
namespace {

constexpr mpfr_prec_t kExtendedBits = 64;
constexpr int kStepLimit = 50;

// One extended value. Every arithmetic call below rounds its exact result to
// kExtendedBits, which is what one x87 operation does.
class Ext {
 public:
  Ext() { mpfr_init2(value_, kExtendedBits); }
  explicit Ext(double exact) : Ext() { mpfr_set_d(value_, exact, MPFR_RNDN); }
  Ext(const Ext&) = delete;
  Ext& operator=(const Ext&) = delete;
  ~Ext() { mpfr_clear(value_); }

  mpfr_ptr get() { return value_; }
  mpfr_srcptr get() const { return value_; }

 private:
  mpfr_t value_;
};

// MPFR keeps its exponent range per thread; the widest one is set before any
// value is made.
struct WideExponentRange {
  WideExponentRange() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
};

struct Constants {
  WideExponentRange range;
  Ext unitsPerPixel, newtonFactor, escapeBound, settleBound;
  Constants() {
    mpfr_set_str(unitsPerPixel.get(), "0.005", 10, MPFR_RNDN);  // nearest to 0.005
    mpfr_set_ui(newtonFactor.get(), 2, MPFR_RNDN);
    mpfr_div_ui(newtonFactor.get(), newtonFactor.get(), 3, MPFR_RNDN);  // nearest to 2/3
    mpfr_set_ui(escapeBound.get(), 1000000, MPFR_RNDN);                 // exact
    mpfr_set_str(settleBound.get(), "1e-6", 10, MPFR_RNDN);             // nearest to 10^-6
  }
};

// The store to double: one rounding of the extended value to 53 bits.
// mpfr_get_d rounds correctly, into double's subnormal range too.
double store(const Ext& value) { return mpfr_get_d(value.get(), MPFR_RNDN); }

// The model's loop for one start point. Its registers are made once per
// thread and reused, which keeps MPFR's allocations out of the loop.
class Model {
 public:
  Trace run(std::int32_t col, std::int32_t row) {
    trace_ = Trace{};

    // x := col * 0.005: the integer (exact in 64 bits) times the extended
    // constant, rounded to extended, then to double; y likewise.
    mpfr_mul_si(t1_.get(), c_.unitsPerPixel.get(), col, MPFR_RNDN);
    double x = keep(t1_);
    mpfr_mul_si(t1_.get(), c_.unitsPerPixel.get(), row, MPFR_RNDN);
    double y = keep(t1_);
    double dx = x;
    double dy = y;
    int k = 0;

    for (;;) {
      // The three tests, each strict, before every step.
      sumOfSquares(t1_, x, y);
      const bool inside = mpfr_less_p(t1_.get(), c_.escapeBound.get()) != 0;
      sumOfSquares(t1_, dx, dy);
      const bool moving = mpfr_greater_p(t1_.get(), c_.settleBound.get()) != 0;
      if (!(inside && moving && k < kStepLimit)) break;

      const double xo = x;
      const double yo = y;
      mpfr_set_d(xo_.get(), xo, MPFR_RNDN);
      mpfr_set_d(yo_.get(), yo, MPFR_RNDN);

      // m := (xo*xo + yo*yo)^2
      sumOfSquares(t1_, xo, yo);
      mpfr_sqr(t1_.get(), t1_.get(), MPFR_RNDN);
      const double m = keep(t1_);
      mpfr_set_d(m_.get(), m, MPFR_RNDN);

      // x := (xo*xo - yo*yo) / (m * 3) + xo * 2/3
      mpfr_sqr(t1_.get(), xo_.get(), MPFR_RNDN);
      mpfr_sqr(t2_.get(), yo_.get(), MPFR_RNDN);
      mpfr_sub(t1_.get(), t1_.get(), t2_.get(), MPFR_RNDN);
      mpfr_mul_d(t2_.get(), m_.get(), 3.0, MPFR_RNDN);
      mpfr_div(t1_.get(), t1_.get(), t2_.get(), MPFR_RNDN);
      mpfr_mul(t2_.get(), xo_.get(), c_.newtonFactor.get(), MPFR_RNDN);
      mpfr_add(t1_.get(), t1_.get(), t2_.get(), MPFR_RNDN);
      x = keep(t1_);

      // y := (1 - xo / m) * (yo * 2/3)
      mpfr_div(t1_.get(), xo_.get(), m_.get(), MPFR_RNDN);
      mpfr_ui_sub(t1_.get(), 1, t1_.get(), MPFR_RNDN);
      mpfr_mul(t2_.get(), yo_.get(), c_.newtonFactor.get(), MPFR_RNDN);
      mpfr_mul(t1_.get(), t1_.get(), t2_.get(), MPFR_RNDN);
      y = keep(t1_);

      // dx := |xo - x|, dy := |yo - y|, against the stored x and y
      dx = keep(absoluteDifference(xo_, x));
      dy = keep(absoluteDifference(yo_, y));

      ++k;
    }
    trace_.steps = k;
    return std::move(trace_);
  }

 private:
  double keep(const Ext& value) {
    const double stored = store(value);
    trace_.stored.push_back(stored);
    return stored;
  }

  // a*a + b*b, each product and the sum rounded to extended.
  void sumOfSquares(Ext& sum, double a, double b) {
    mpfr_set_d(t2_.get(), a, MPFR_RNDN);
    mpfr_sqr(t2_.get(), t2_.get(), MPFR_RNDN);
    mpfr_set_d(t3_.get(), b, MPFR_RNDN);
    mpfr_sqr(t3_.get(), t3_.get(), MPFR_RNDN);
    mpfr_add(sum.get(), t2_.get(), t3_.get(), MPFR_RNDN);
  }

  // |from - to| in extended.
  const Ext& absoluteDifference(const Ext& from, double to) {
    mpfr_set_d(t3_.get(), to, MPFR_RNDN);
    mpfr_sub(t3_.get(), from.get(), t3_.get(), MPFR_RNDN);
    mpfr_abs(t3_.get(), t3_.get(), MPFR_RNDN);
    return t3_;
  }

  Constants c_;
  Ext xo_, yo_, m_, t1_, t2_, t3_;
  Trace trace_;
};

ExtendedValue valueOf(const Ext& value) {
  mpz_t significand;
  mpz_init(significand);
  const auto exponent = static_cast<std::int32_t>(mpfr_get_z_2exp(significand, value.get()));
  const ExtendedValue result{mpz_get_ui(significand), exponent};
  mpz_clear(significand);
  return result;
}

Model& model() {
  thread_local Model instance;
  return instance;
}

}  // namespace

ModelConstants modelConstants() {
  const Constants constants;
  return {valueOf(constants.unitsPerPixel), valueOf(constants.newtonFactor), valueOf(constants.escapeBound),
          valueOf(constants.settleBound)};
}

Trace modelTrace(std::int32_t col, std::int32_t row) { return model().run(col, row); }

int modelSteps(std::int32_t col, std::int32_t row) { return model().run(col, row).steps; }

}  // namespace oracle
