#pragma once
// Counts every heap allocation of the process, whoever makes it (our code, the standard library,
// Bullet, SQLite): malloc and its relatives are replaced by counting forwarders to the C library's
// own. Include it in exactly one source file of a benchmark program; count between
// gCounting = true and gCounting = false.
#include <atomic>
#include <cerrno>
#include <cstddef>

inline std::atomic<long> gAllocations{0};
inline std::atomic<bool> gCounting{false};

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

static inline void Counted() {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
void* malloc(size_t n) {
  Counted();
  return __libc_malloc(n);
}
void free(void* p) { __libc_free(p); }
void* calloc(size_t n, size_t size) {
  Counted();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  Counted();
  return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
  Counted();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  Counted();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  Counted();
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}
