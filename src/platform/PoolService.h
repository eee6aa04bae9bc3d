#pragma once
// Placeholder until the pool service lands.
class PoolService {};
