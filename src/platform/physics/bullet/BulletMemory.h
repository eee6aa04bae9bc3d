#pragma once
// Bullet allocates and frees small blocks all through a step (broadphase tree nodes, proxies,
// pair arrays) as objects join, leave and move between its trees. These come from our own
// recycled blocks instead of the heap, so a warm simulation makes no heap allocations.
//
// One process-wide pool, for Bullet's single-threaded use: small blocks of 16-byte size classes
// carved from slabs of one reserved address range and kept on free lists when freed; anything
// larger, more aligned, or beyond the range goes to the heap in Bullet's own layout, so blocks
// made before the pool was installed are freed correctly.
#include <cstddef>
#include <cstdint>

// Installs the pool as Bullet's allocator; the first call does it, later calls do nothing.
void InstallBulletMemoryPool();

struct BulletMemoryStats {
  uint64_t slabs = 0;        // slabs taken from the reserved range so far
  uint64_t heapBlocks = 0;   // blocks that went to the heap
  uint64_t pooledBlocks = 0; // blocks served from the pool
};
BulletMemoryStats GetBulletMemoryStats();
