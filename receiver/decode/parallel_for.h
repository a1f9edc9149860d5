#pragma once
// A small pool of helper threads that runs the iterations of one loop together with the caller.

struct kx_parallel_for;

// `helpers` threads besides the caller (0 runs everything on the caller); nullptr when out of resources.
kx_parallel_for* kx_parallel_for_create(int helpers);
void kx_parallel_for_destroy(kx_parallel_for* par);
// Runs fn(ctx, i) for every i in 0…count-1 and returns when all have finished. One caller at a time.
void kx_parallel_for_run(kx_parallel_for* par, int count, void (*fn)(void* ctx, int index), void* ctx);
