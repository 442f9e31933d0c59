# Writes probe_cycle_frame.bin, the fixture of tests/gif/StringTableTest.cpp: a frame of indices
# 0..3 (one byte each, minimum code size 2) whose LZW strings fill one probe cycle of a string
# table probed along 2S mod 8009, starting at (key ^ key >> 4) mod 8009 for key = prefix << 8 |
# index. That cycle holds 4,004 slots while a code table of this frame holds up to 4,089
# strings, so such a table would search forever on this frame. Each step takes, in this order:
# an index whose new string lands in the cycle; an index that extends the string matched so far
# towards such an index (a look-ahead of a few steps); any index that extends it; index 0.
# Regenerate with: python3 tests/data/gif/make_probe_cycle_frame.py tests/data/gif/probe_cycle_frame.bin
import sys
SLOTS = 8009
def slot_of(key): return (key ^ (key >> 4)) % SLOTS
def next_slot(s): return SLOTS - 1 if s == 0 else (2 * s) % SLOTS
trap = {0}
s = next_slot(0)
while s not in trap:
    trap.add(s); s = next_slot(s)
taken = [False] * SLOTS
def probed_add(key):
    s = slot_of(key); probes = 0
    while taken[s]:
        if probes > SLOTS: return False
        s = next_slot(s); probes += 1
    taken[s] = True
    return True
d = {}
nxt = 6; cur = 0; frame = [0]
def misses_into_trap(code, index):
    return (code, index) not in d and slot_of(code << 8 | index) in trap
def reaches_trap(code, depth):
    for i in range(4):
        if misses_into_trap(code, i): return True
    if depth == 0: return False
    for i in range(4):
        f = d.get((code, i))
        if f is not None and reaches_trap(f, depth - 1): return True
    return False
while nxt < 4095:
    choice = None
    for i in range(4):
        if misses_into_trap(cur, i): choice = i; break
    depth = 0
    while choice is None and depth < 6:
        for i in range(4):
            f = d.get((cur, i))
            if f is not None and reaches_trap(f, depth): choice = i; break
        depth += 1
    if choice is None:
        for i in range(4):
            if (cur, i) in d: choice = i; break
    index = 0 if choice is None else choice
    frame.append(index)
    f = d.get((cur, index))
    if f is not None:
        cur = f; continue
    if not probed_add(cur << 8 | index):
                break
    d[(cur, index)] = nxt; nxt += 1; cur = index
open(sys.argv[1], 'wb').write(bytes(frame))
