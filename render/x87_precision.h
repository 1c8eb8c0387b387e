#pragma once

#include <cstdint>

namespace render {

// Holds the x87 precision control at a 64-bit significand for its lifetime
// and puts back what was there before. Windows starts threads with a 53-bit
// precision control, under which every extended operation would round like
// a double.
class ExtendedPrecisionScope {
 public:
  ExtendedPrecisionScope() {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(saved_));
    const std::uint16_t extended = saved_ | kPrecisionBits;
    if (extended != saved_) __asm__ volatile("fldcw %0" : : "m"(extended));
#endif
  }
  ~ExtendedPrecisionScope() {
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t current;
    __asm__ volatile("fnstcw %0" : "=m"(current));
    if (current != saved_) __asm__ volatile("fldcw %0" : : "m"(saved_));
#endif
  }
  ExtendedPrecisionScope(const ExtendedPrecisionScope&) = delete;
  ExtendedPrecisionScope& operator=(const ExtendedPrecisionScope&) = delete;

 private:
  static constexpr std::uint16_t kPrecisionBits = 0x0300;  // PC field: 11 = 64-bit significand
  std::uint16_t saved_ = 0;
};

}  // namespace render
