#pragma once
// The decode worker: the main loop queues parameter sets (0x20), access units (0x21) and tile-delta
// frames (0x24) as jobs; one thread decodes or assembles them in order and leaves the newest picture
// in a one-frame slot that the main loop takes once per pass.

#include <cstddef>
#include <cstdint>

#include "receiver/decode/job_ring.h"
#include "receiver/decode/picture.h"

struct kx_decode_worker;

// The worker with its decoder, assembler and thread, or nullptr (nothing left behind) on any failure.
kx_decode_worker* kx_decode_worker_create();
// Stops and joins the thread and releases everything.
void kx_decode_worker_destroy(kx_decode_worker* worker);
// Copies the payload into a job of kind KX_JOB_PARAM_SETS, KX_JOB_FRAME or KX_JOB_TILE_DELTA. -1 (the job
// is dropped) when 64 jobs wait, the worker is stopping, memory runs out or the kind is none of these.
int kx_decode_worker_submit(kx_decode_worker* worker, int kind, const std::uint8_t* payload, std::size_t size);
// A descriptor that turns readable when a job has finished (a picture may wait, the queue is shorter);
// kx_decode_worker_clear_wake makes it quiet again.
int kx_decode_worker_wake_fd(const kx_decode_worker* worker);
void kx_decode_worker_clear_wake(kx_decode_worker* worker);
// The largest picture any stream may have (the panel the receiver announced): larger parameter sets and
// tile frames are refused, with one log line per kind and session, before anything is allocated for them.
// Any thread; applies from the next job on.
void kx_decode_worker_set_limit(kx_decode_worker* worker, std::uint32_t max_width, std::uint32_t max_height);
// Jobs queued and not yet taken by the thread.
int kx_decode_worker_pending(kx_decode_worker* worker);
// 0 with the newest picture (now the caller's), -1 when none waits. Either way hands out the pictures
// decoded and skipped (replaced before being taken) since the last take.
int kx_decode_worker_take_latest(kx_decode_worker* worker, kx_picture* picture, std::uint64_t* decoded,
                                 std::uint64_t* skipped);
// Session end: drops the queued jobs and waits until the thread has reset the decoder and the assembler
// and dropped a waiting picture.
void kx_decode_worker_reset(kx_decode_worker* worker);
// 1 when HEVC decodes in hardware here, for the display profile.
int kx_decode_worker_hevc_hardware(kx_decode_worker* worker);
