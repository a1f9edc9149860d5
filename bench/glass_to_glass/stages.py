#!/usr/bin/env python3
"""Where one row's glass-to-glass time goes, from the stage marks both programs wrote (QV_FRAME_TRACE).

usage: stages.py TRACE START_NS END_NS WIDTH HEIGHT
Prints one JSON object: per stage the median and p95 in ms over the frames that went all the way, and the
bound it is set against, measured here in the same run (a memcpy of the same number of bytes)."""
import bisect
import json
import statistics
import sys
import time

VIDEO_TYPES = {0x21, 0x22, 0x24}
CODED_JOBS = {1, 2, 3}


def read_marks(path, start, end):
    marks = {}
    for line in open(path, errors="replace"):
        parts = line.split()
        if len(parts) != 4:
            continue
        stage, ident, detail, t = parts[0], int(parts[1]), int(parts[2]), int(parts[3])
        if start <= t <= end:
            marks.setdefault(stage, []).append((t, ident, detail))
    for values in marks.values():
        values.sort()
    return marks


def memcpy_ms(size, repeats=15):
    source, target = bytearray(size), bytearray(size)
    view = memoryview(target)
    times = []
    for _ in range(repeats):
        began = time.perf_counter()
        view[:] = source
        times.append(time.perf_counter() - began)
    return statistics.median(times) * 1000


def first_after(times, t):
    i = bisect.bisect_left(times, t)
    return times[i] if i < len(times) else None


def frames(marks):
    """One dict of stage times (ns) per video packet that reached the receiver's window."""
    by_id = lambda stage: {ident: t for t, ident, _ in marks.get(stage, [])}
    damage = [t for t, _, _ in marks.get("damage", [])]
    grabbed, pipeline, encoded = by_id("grabbed"), by_id("pipeline"), by_id("encoded")
    handed = [(t, ident) for t, ident, detail in marks.get("handed", []) if detail in VIDEO_TYPES]
    sealed = [(t, ident) for t, ident, detail in marks.get("sealed", []) if detail in VIDEO_TYPES]
    written, received = by_id("written"), by_id("received")
    opened = [(t, ident, detail) for t, ident, detail in marks.get("opened", []) if detail in VIDEO_TYPES]
    decoded = [t for t, _, detail in marks.get("decoded", []) if detail in CODED_JOBS]
    presenting = [t for t, _, _ in marks.get("presenting", [])]
    presented = [t for t, _, _ in marks.get("presented", [])]
    grab_starts = sorted(grabbed)
    # The k-th video packet handed over is the k-th sealed one; the k-th coded packet opened is the k-th
    # decoded. The trace may start mid-stream, so both sides count from their first mark in the window.
    opened_coded = [o for o in opened if o[2] != 0x22]
    decode_of = {o[1]: decoded[i] for i, o in enumerate(opened_coded) if i < len(decoded)}
    open_of = {ident: t for t, ident, _ in opened}
    out = []
    for (handed_t, capture), (sealed_t, seq) in zip(handed, sealed):
        if capture not in grabbed or seq not in open_of:
            continue
        f = {"grab_begin": capture, "grabbed": grabbed[capture], "handed": handed_t, "sealed": sealed_t,
             "received": received.get(seq), "opened": open_of[seq], "seq": seq}
        before = bisect.bisect_left(grab_starts, capture)
        previous = grab_starts[before - 1] if before > 0 else 0
        f["damage"] = first_after(damage, previous)
        if f["damage"] is not None and f["damage"] > capture:
            f["damage"] = None
        f["pipeline"] = pipeline.get(capture)
        f["encoded"] = encoded.get(capture)
        f["written"] = written.get(seq)
        ready = decode_of.get(seq, f["opened"])
        f["decoded"] = decode_of.get(seq)
        f["presenting"] = first_after(presenting, ready)
        f["presented"] = first_after(presented, f["presenting"]) if f["presenting"] else None
        if f["presented"] is not None:
            out.append(f)
    return out


STAGES = [  # name, from, to, bound
    ("capture wake (damage to grab)", "damage", "grab_begin", None),
    ("grab", "grab_begin", "grabbed", "frame"),
    ("to the pipeline", "grabbed", "pipeline", None),
    ("encode (convert, compress)", "pipeline", "handed", "frame"),
    ("  of which the encoder", "pipeline", "encoded", "frame"),
    ("seal (queue, encrypt)", "handed", "sealed", "packet"),
    ("write to the socket", "sealed", "written", "packet"),
    ("to the receiver (send, read)", "sealed", "received", "packet"),
    ("open (decrypt)", "received", "opened", "packet"),
    ("decode", "opened", "decoded", "frame"),
    ("wait for the main loop", "decoded", "presenting", None),
    ("present (draw)", "presenting", "presented", "frame"),
    ("total (damage to drawn)", "damage", "presented", None),
]


def main():
    path, start, end, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    marks = read_marks(path, start, end)
    chain = frames(marks)
    sizes = {ident: detail for _, ident, detail in marks.get("written", [])}
    packet = int(statistics.median([sizes[f["seq"]] for f in chain if f["seq"] in sizes] or [0]))
    bounds = {"frame": ("memcpy %d x %d BGRA" % (width, height), memcpy_ms(width * height * 4)),
              "packet": ("memcpy %d B (median packet)" % packet, memcpy_ms(max(packet, 1)))}
    rows = []
    for name, a, b, bound in STAGES:
        spans = [(f[b] - f[a]) / 1e6 for f in chain if f.get(a) is not None and f.get(b) is not None]
        if not spans:
            continue
        spans.sort()
        row = {"stage": name, "frames": len(spans), "median_ms": round(statistics.median(spans), 2),
               "p95_ms": round(spans[min(len(spans) - 1, int(0.95 * len(spans)))], 2)}
        if bound:
            row["bound"], row["bound_ms"] = bounds[bound][0], round(bounds[bound][1], 2)
        rows.append(row)
    print(json.dumps({"frames": len(chain), "frame_memcpy_ms": round(bounds["frame"][1], 2), "stages": rows}))


if __name__ == "__main__":
    main()
