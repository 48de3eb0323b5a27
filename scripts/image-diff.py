#!/usr/bin/env python3
"""Compares two PNG images of the same size (pixels converted by ImageMagick).

Prints the mean absolute difference of each channel (R, G, B, A, in levels of 255), the
share of pixels whose four channels all lie within 8 levels, and the largest difference.
With --diff OUT.png it also writes an image of the differences (amplified four times).
"""
import subprocess
import sys


def rgba(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: image-diff.py A.png B.png [--diff OUT.png]")
    wa, ha, a = rgba(argv[1])
    wb, hb, b = rgba(argv[2])
    if (wa, ha) != (wb, hb):
        sys.exit(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
    sums = [0, 0, 0, 0]
    within = 0
    worst = 0
    diff = bytearray(len(a)) if "--diff" in argv else None
    for i in range(0, len(a), 4):
        d0 = abs(a[i] - b[i]); d1 = abs(a[i + 1] - b[i + 1])
        d2 = abs(a[i + 2] - b[i + 2]); d3 = abs(a[i + 3] - b[i + 3])
        sums[0] += d0; sums[1] += d1; sums[2] += d2; sums[3] += d3
        m = max(d0, d1, d2, d3)
        if m <= 8:
            within += 1
        if m > worst:
            worst = m
        if diff is not None:
            diff[i] = min(255, 4 * d0); diff[i + 1] = min(255, 4 * d1)
            diff[i + 2] = min(255, 4 * d2); diff[i + 3] = 255
    n = wa * ha
    print("mean |d| R %.2f G %.2f B %.2f A %.2f; within 8 levels %.2f %%; max %d" %
          (sums[0] / n, sums[1] / n, sums[2] / n, sums[3] / n, 100.0 * within / n, worst))
    if diff is not None:
        out = argv[argv.index("--diff") + 1]
        subprocess.run(["convert", "-size", f"{wa}x{ha}", "-depth", "8", "rgba:-", out],
                       input=bytes(diff), check=True)


if __name__ == "__main__":
    main(sys.argv)
