#!/usr/bin/env python3
"""Real tunes at their own addresses in 64 KiB memory dumps, several to a dump and at least one
byte apart among random bytes, scanned with zebrin-scan --json as a ripper would; each module it
reports compared with its file.

Usage: scan_placements.py ZEBRIN_SCAN TUNES [SEEDS]

A module is exact when its address and length are the file's segment; whole when it is shorter
only by bytes that no pattern entry of the file reaches; otherwise shorter or longer. The rows of
the failing cases name the file, the seed and both lengths.
"""
import glob
import json
import os
import random
import subprocess
import sys
import tempfile


def reached_end(module, address):
    """One past the last byte of the module that the replay routine reads."""
    last = 0x300
    for slot in range(64):
        hi = module[0x54 + slot]
        if hi == 0xFF:
            continue
        p = module[0x14 + slot] + 256 * hi - address
        rows = 0
        while 0 <= p < len(module) and rows < 64:
            b = module[p]
            p += 1
            last = max(last, p)
            if b >= 0xC0:
                break
            rows += (b & 0x3F) + 1 if b >= 0x80 else (1 if b >= 0x40 else 0)
    return last


def read_tunes(folder):
    tunes = []
    for path in sorted(glob.glob(os.path.join(folder, '*'))):
        data = open(path, 'rb').read()
        if len(data) < 7 or data[:2] != b'\xff\xff':
            continue
        start, end = data[2] | data[3] << 8, data[4] | data[5] << 8
        if end >= start and len(data) >= 6 + end - start + 1:
            tunes.append((os.path.basename(path), start, data[6:6 + end - start + 1]))
    return tunes


def dumps_of(tunes, rnd):
    """Every tune once, packed into as many dumps as it takes."""
    order = list(range(len(tunes)))
    rnd.shuffle(order)
    while order:
        used = bytearray(0x10000)
        image = bytearray(rnd.randbytes(0x10000))
        placed, rest = [], []
        for i in order:
            _, address, module = tunes[i]
            lo, hi = max(address - 1, 0), address + len(module) + 1
            if hi - 1 > 0x10000 or any(used[lo:min(hi, 0x10000)]):
                rest.append(i)
                continue
            used[lo:min(hi, 0x10000)] = b'\x01' * (min(hi, 0x10000) - lo)
            image[address:address + len(module)] = module
            placed.append(i)
        if not placed:
            return
        yield image, placed
        order = rest


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    scan, folder = sys.argv[1], sys.argv[2]
    seeds = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    tunes = read_tunes(folder)
    counts, failing = {}, []
    with tempfile.TemporaryDirectory() as work:
        for seed in range(seeds):
            for k, (image, placed) in enumerate(dumps_of(tunes, random.Random(seed))):
                path = os.path.join(work, f'dump-{seed}-{k}.bin')
                open(path, 'wb').write(image)
                rows = json.loads(subprocess.run([scan, '--json', path], capture_output=True,
                                                 text=True, check=True).stdout)
                found = {r['offset']: r['module'] for r in rows if r.get('module')}
                for i in placed:
                    name, address, module = tunes[i]
                    m = found.get(address)
                    if m is None:
                        outcome = 'not recognised'
                    elif m['address'] != address:
                        outcome = 'wrong address'
                    elif m['length'] == len(module):
                        outcome = 'exact'
                    elif m['length'] < len(module):
                        whole = reached_end(module, address) <= m['length']
                        outcome = 'whole' if whole else 'too short'
                    else:
                        outcome = 'too long'
                    counts[outcome] = counts.get(outcome, 0) + 1
                    if outcome not in ('exact', 'whole'):
                        failing.append(f'  {outcome}: {name} (seed {seed}, '
                                       f'{m["length"] if m else "-"} of {len(module)} bytes)')
    cases = sum(counts.values())
    print(f'{len(tunes)} tunes, {seeds} seed(s), {cases} cases')
    for outcome, n in sorted(counts.items(), key=lambda x: -x[1]):
        print(f'  {outcome:15} {n:6} {100.0 * n / cases:7.2f}%')
    print('\n'.join(sorted(failing)))


if __name__ == '__main__':
    main()
