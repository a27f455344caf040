// The storage behind a bitmap's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "quibrel/bitmap.h"

namespace qb {

// Raw storage for pixel bytes, for the pixel vectors below.
void* AllocatePixelBytes(std::size_t bytes);
void FreePixelBytes(void* pixels) noexcept;

// The allocator of pixel rows. It leaves new bytes unset, since the bitmap
// writes every byte before anyone reads it (sizing fills, unsharing copies),
// and gets large blocks as huge pages where the system offers them, which
// makes first touching a picture-sized block far cheaper.
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixelBytes(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { FreePixelBytes(p); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};
using PixelBytes = std::vector<std::uint8_t, PixelAllocator<std::uint8_t>>;

struct PixelData {
  explicit PixelData(std::size_t size) : bytes(size) {}
  PixelBytes bytes;
};

// New pixel storage of `bytes` bytes, its pages already touched, on every
// core, when large.
std::shared_ptr<PixelData> NewPixels(std::size_t bytes);

// Gives `bitmap` the size `width` x `height` and `pixels`, its rows from the
// first byte on, as a decoder that made them in place hands them over.
void AdoptPixels(TBitmap& bitmap, int width, int height, std::shared_ptr<PixelData> pixels);

}  // namespace qb
