#include "platform/physics/bullet/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t GRAIN = 16;                  // Bullet asks for 16-byte alignment
// Larger blocks are rare (arrays growing); up to this size they include the traversal stacks a
// broadphase query makes afresh each time, which on a long level's deep trees pass 1 KB.
constexpr size_t MAX_POOLED = 4096;
constexpr size_t CLASSES = MAX_POOLED / GRAIN;
constexpr size_t SLAB = 64 * 1024;
#ifdef __EMSCRIPTEN__
// The browser has no lazy pages: a range taken at once would be zeroed at once, tens of
// milliseconds before the page's first frame. Slabs come from the heap one at a time instead,
// aligned to their size, and a table over the whole 32-bit address space says whose each is.
constexpr bool LAZY_SLABS = true;
constexpr size_t RANGE = 0;
constexpr size_t SLABS = size_t((uint64_t(1) << 32) / SLAB);
#else
constexpr bool LAZY_SLABS = false;
constexpr size_t RANGE = size_t(1) << 30;     // reserved, not committed: pages come as touched
constexpr size_t SLABS = RANGE / SLAB;
#endif

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  char* base = nullptr;
  size_t slabsUsed = 0;
  uint16_t slabClass[SLABS] = {};  // a slab's class plus one; 0: not the pool's
  FreeBlock* freeLists[CLASSES] = {};
  char* bump[CLASSES] = {};     // the unused rest of each class's newest slab
  char* bumpEnd[CLASSES] = {};
  BulletMemoryStats stats;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // lives as long as the process: Bullet may free at exit
  return *pool;
}

// Bullet's own layout for a heap block: the start of the allocation sits just before the block.
void* HeapAlloc(size_t size, int alignment) {
  size_t align = alignment < int(sizeof(void*)) ? sizeof(void*) : size_t(alignment);
  char* real = static_cast<char*>(std::malloc(size + sizeof(void*) + align - 1));
  if (!real) return nullptr;
  uintptr_t at = (reinterpret_cast<uintptr_t>(real) + sizeof(void*) + align - 1) & ~uintptr_t(align - 1);
  void* block = reinterpret_cast<void*>(at);
  reinterpret_cast<void**>(block)[-1] = real;
  return block;
}

void HeapFree(void* block) { std::free(reinterpret_cast<void**>(block)[-1]); }

// The pool's place in slabClass for an address (in the range, or anywhere with lazy slabs).
size_t SlabIndex(const Pool& pool, const char* p) {
  return LAZY_SLABS ? size_t(reinterpret_cast<uintptr_t>(p) / SLAB) : size_t(p - pool.base) / SLAB;
}

bool Refill(Pool& pool, size_t cls) {
  char* slab = nullptr;
  if (LAZY_SLABS) {
    slab = static_cast<char*>(std::aligned_alloc(SLAB, SLAB));
    if (!slab) return false;
  } else {
    if (!pool.base || pool.slabsUsed >= SLABS) return false;
    slab = pool.base + pool.slabsUsed * SLAB;
  }
  pool.slabClass[SlabIndex(pool, slab)] = uint16_t(cls + 1);
  ++pool.slabsUsed;
  ++pool.stats.slabs;
  pool.bump[cls] = slab;
  pool.bumpEnd[cls] = slab + SLAB;
  return true;
}

void* PoolAlloc(size_t size, int alignment) {
  Pool& pool = ThePool();
  if (size == 0) size = 1;
  if (size > MAX_POOLED || alignment > int(GRAIN) || !(pool.base || LAZY_SLABS)) {
    ++pool.stats.heapBlocks;
    return HeapAlloc(size, alignment);
  }
  size_t cls = (size - 1) / GRAIN;
  size_t blockSize = (cls + 1) * GRAIN;
  if (FreeBlock* b = pool.freeLists[cls]) {
    pool.freeLists[cls] = b->next;
    ++pool.stats.pooledBlocks;
    return b;
  }
  if (size_t(pool.bumpEnd[cls] - pool.bump[cls]) < blockSize && !Refill(pool, cls)) {
    ++pool.stats.heapBlocks;
    return HeapAlloc(size, alignment);
  }
  void* block = pool.bump[cls];
  pool.bump[cls] += blockSize;
  ++pool.stats.pooledBlocks;
  return block;
}

void PoolFree(void* p) {
  if (!p) return;
  Pool& pool = ThePool();
  char* c = static_cast<char*>(p);
  if (LAZY_SLABS || (pool.base && c >= pool.base && c < pool.base + RANGE)) {
    const size_t slot = pool.slabClass[SlabIndex(pool, c)];
    if (slot == 0) {  // a lazy pool's heap block
      HeapFree(p);
      return;
    }
    size_t cls = slot - 1;
    auto* b = static_cast<FreeBlock*>(p);
    b->next = pool.freeLists[cls];
    pool.freeLists[cls] = b;
    return;
  }
  HeapFree(p);
}

}  // namespace

void InstallBulletMemoryPool() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Pool& pool = ThePool();
  if (!LAZY_SLABS) {
    void* range = mmap(nullptr, RANGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    pool.base = range == MAP_FAILED ? nullptr : static_cast<char*>(range);
  }
  btAlignedAllocSetCustomAligned(PoolAlloc, PoolFree);
}

BulletMemoryStats GetBulletMemoryStats() { return ThePool().stats; }
