#pragma once

#include <cstdint>

// Where the CPU has an x87 unit, whose control word sets the precision of
// every extended operation.
#if defined(__i386__) || defined(__x86_64__)
#define NEWTON_FRACTAL_HAS_X87 1
#endif

namespace render {

#if defined(NEWTON_FRACTAL_HAS_X87)
// The x87 control word, and its precision-control field.
inline constexpr std::uint16_t kX87PrecisionField = 0x0300;
inline constexpr std::uint16_t kX87Precision53 = 0x0200;  // a double's significand
inline constexpr std::uint16_t kX87Precision64 = 0x0300;  // extended: the picture's arithmetic

inline std::uint16_t x87ControlWord() {
  std::uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

inline void setX87ControlWord(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control)); }
#endif

// Holds the x87 precision control at a 64-bit significand for its lifetime
// and puts back what was there before. Windows starts threads with a 53-bit
// precision control, under which every extended operation would round like
// a double.
class ExtendedPrecisionScope {
 public:
  ExtendedPrecisionScope() {
#if defined(NEWTON_FRACTAL_HAS_X87)
    saved_ = x87ControlWord();
    const auto extended = static_cast<std::uint16_t>((saved_ & ~kX87PrecisionField) | kX87Precision64);
    if (extended != saved_) setX87ControlWord(extended);
#endif
  }
  ~ExtendedPrecisionScope() {
#if defined(NEWTON_FRACTAL_HAS_X87)
    if (x87ControlWord() != saved_) setX87ControlWord(saved_);
#endif
  }
  ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
  ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

 private:
  [[maybe_unused]] std::uint16_t saved_ = 0;
};

}  // namespace render
