#pragma once
// A small pool of helper threads that runs the iterations of one loop together with the caller.

struct kx_par;

// `helpers` threads besides the caller (0 runs everything on the caller); nullptr when out of resources.
kx_par* kx_par_create(int helpers);
void kx_par_destroy(kx_par* par);
// Runs fn(ctx, i) for every i in 0…count-1 and returns when all have finished. One caller at a time.
void kx_par_run(kx_par* par, int count, void (*fn)(void* ctx, int index), void* ctx);
