// Buffers of many megabytes (request bodies, the snapshot's text, byte lists) are touched page by
// page when they are first written, and in a virtual machine each fault of a small page costs
// microseconds: a 40 MB buffer took longer to fault in than to write it to the disk. Such buffers
// ask the kernel for huge pages where it gives them on request; elsewhere the advice is ignored.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace tolmek {

// Below this a buffer is left as the allocator gives it: one call more would cost more than it
// saves.
inline constexpr size_t kLargeBuffer = size_t{4} << 20;

// Advises huge pages for the whole huge pages inside [data, data + size).
inline void prefer_huge_pages(const void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kLargeBuffer) return;
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (start + size) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// Reserves room for `size` elements of a string or vector, in huge pages when it is large.
template <class Buffer>
void reserve_large(Buffer& buffer, size_t size) {
  buffer.reserve(size);
  prefer_huge_pages(buffer.data(), buffer.capacity() * sizeof(*buffer.data()));
}

}  // namespace tolmek
