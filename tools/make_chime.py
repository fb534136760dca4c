#!/usr/bin/env python3
"""Makes deploy/chime.wav, the chime the package installs as
/usr/share/painel/chime.wav: two bell-like notes (E6, then C6), each a
fundamental with two softer overtones under an exponential decay, 0.9 s in
all, 16-bit PCM mono at 22050 Hz, peaking at half of full scale.

    tools/make_chime.py FILE            writes the chime to FILE
    tools/make_chime.py --check FILE    fails unless FILE is that chime

Only the standard library and plain arithmetic, so the committed file can be
checked against this script: its header byte for byte, each sample to within
one step (another machine's sin() and exp() may differ in the last bit).
"""

import io
import math
import struct
import sys
import wave

RATE = 22050
PEAK = 0.5
# (start in seconds, frequency in Hz, length in seconds)
NOTES = ((0.0, 1318.51, 0.55), (0.3, 1046.50, 0.6))
# Overtones of a small bell: (frequency ratio, relative level).
PARTIALS = ((1.0, 1.0), (2.76, 0.35), (5.40, 0.12))
DECAY = 6.0  # per second
ATTACK = 0.004  # seconds of fade-in, so the note starts without a click


def samples():
    out = [0.0] * max(int(start * RATE) + int(seconds * RATE) for start, _, seconds in NOTES)
    for start, frequency, seconds in NOTES:
        first = int(start * RATE)
        count = int(seconds * RATE)
        for i in range(count):
            t = i / RATE
            envelope = math.exp(-DECAY * t) * min(1.0, t / ATTACK)
            # The last 10 ms fade to silence, so the note ends without a click.
            envelope *= min(1.0, (count - i) / (0.01 * RATE))
            value = sum(level * math.sin(2 * math.pi * frequency * ratio * t)
                        for ratio, level in PARTIALS)
            out[first + i] += envelope * value
    loudest = max(abs(v) for v in out)
    return [round(v / loudest * PEAK * 32767) for v in out]


def chime_bytes(values):
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(values), *values))
    return buffer.getvalue()


def same_chime(have, values):
    want = chime_bytes(values)
    header = len(want) - 2 * len(values)
    if len(have) != len(want) or have[:header] != want[:header]:
        return False
    got = struct.unpack("<%dh" % len(values), have[header:])
    return all(abs(a - b) <= 1 for a, b in zip(got, values))


def main(argv):
    if len(argv) == 2 and not argv[1].startswith("-"):
        with open(argv[1], "wb") as f:
            f.write(chime_bytes(samples()))
        return 0
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], "rb") as f:
            have = f.read()
        if not same_chime(have, samples()):
            print("make_chime: %s is not the chime this script makes" % argv[2], file=sys.stderr)
            return 1
        print("make_chime: %s is the chime this script makes" % argv[2])
        return 0
    print("usage: make_chime.py FILE | make_chime.py --check FILE", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
