"""Checks on what the window end-to-end test recorded.

sound FILE            raw float32 mono: a stretch of clearly non-silent audio
meter FILE W H        raw RGB screenshot: pixels of the meter's cool and hot ramps
                      and of the window's background
"""
import array
import math
import sys


def check_sound(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if len(samples) < 48000:
        print(f"only {len(samples)} samples recorded", file=sys.stderr)
        return False
    # One-second windows: the tone (peak 0.95) has an RMS near 0.67.
    best = 0.0
    for start in range(0, len(samples) - 48000, 4800):
        window = samples[start:start + 48000]
        best = max(best, math.sqrt(sum(x * x for x in window[::8]) / len(window[::8])))
    peak = max(abs(x) for x in samples)
    print(f"recorded {len(samples)} samples, peak {peak:.3f}, best 1 s RMS {best:.3f}")
    return 0.9 < peak < 1.0 and best > 0.6


def check_meter(path, width, height):
    with open(path, "rb") as f:
        rgb = f.read()
    cool = hot = background = 0
    for i in range(0, width * height * 3, 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        # The window: (0.19, 0.18, 0.23).
        if abs(r - 48) <= 2 and abs(g - 46) <= 2 and abs(b - 59) <= 2:
            background += 1
            continue
        # The lower part: base (0, 0.3, 0.3) to cool(1/sqrt 2) = (0.71, 0.61, 0.09).
        t = r / 180.3
        if 0.05 < t <= 1.02 and abs(g - (76.5 + 78.0 * t)) < 10 and abs(b - (76.5 - 54.1 * t)) < 10:
            cool += 1
            continue
        # The hot part: hot base (0.7, 0.5, 0.2) towards hot(0.95) = (0.98, 0.03, 0.3).
        t = (127.5 - g) / 121.1
        if 0.05 < t <= 1.02 and abs(r - (178.5 + 71.4 * t)) < 10 and abs(b - (51.0 + 24.2 * t)) < 10:
            hot += 1
    print(f"meter pixels: cool {cool}, hot {hot}; window background {background}")
    return cool > 500 and hot > 50 and background > 1000


if __name__ == "__main__":
    if sys.argv[1] == "sound":
        ok = check_sound(sys.argv[2])
    else:
        ok = check_meter(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    sys.exit(0 if ok else 1)
