#!/usr/bin/env python3
# Expands catalogue/devices.txt as the program does and prints the catalogue's shape next to
# the figures it is designed for (rows, brands, families, listings, codes, device list), then
# every row that asks for more than its device family's player decodes (device-limits.tsv,
# the H.264 level limits of convert/h264-levels.tsv) and every row whose bits per pixel at its
# frame box are below the floor (H.264 0.04, MPEG-4 Part 2 0.045, at the row's frame rate).
import os, sys, collections
here = os.path.dirname(os.path.abspath(__file__))
path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'devices.txt')

def table(name):
    out = []
    for ln in open(name, encoding='utf-8'):
        ln = ln.rstrip('\n')
        if ln.strip() and not ln.startswith('#'): out.append(ln.split('\t'))
    return out

entries = []
for f in table(path):
    if len(f) != 10: print('BAD', '\t'.join(f)); continue
    entries.append(f)

# Decoding limits of device families, first match wins.
limits = []
for f in table(os.path.join(here, 'device-limits.tsv')):
    limits.append(dict(brand=f[0], model=f[1], level=None if f[2] == '-' else float(f[2]),
                       mpeg4=f[3], mpeg4rate=None if f[4] == '-' else int(f[4])))
def family(brand, model):
    for l in limits:
        if l['brand'] not in ('*', brand): continue
        if l['model'].endswith('*') and model.startswith(l['model'][:-1]): return l
        if l['model'] == model: return l
    return None
maxfs = {float(f[0]): int(f[3]) for f in table(os.path.join(here, '..', 'convert', 'h264-levels.tsv')) if f[0] != '1b'}
codec = {}
for f in table(os.path.join(here, 'formats.tsv')):
    cmd = f[2]
    codec[f[0]] = 'h264' if 'x264' in cmd else 'mpeg4' if ('vcodec=mpeg4' in cmd or '-ovc xvid' in cmd or 'libxvid' in cmd) else 'other'

rows = []
def variants(r):
    out = []
    lim = family(r['brand'], r['model'])
    for suf, a, fmt in ((' FAST', None, 'mpeg4_generic'), (' HQ', '160', 'h264_generic_hq'), (' HQXT', '160', 'h264_generic_hqxt')):
        v = dict(r); v['model'] = r['model'] + suf; v['fmt'] = fmt; v['base'] = r['model']
        if a: v['abr'] = a
        v['cq'] = suf == ' HQXT'
        if lim and suf == ' FAST':
            if lim['mpeg4'] == 'none': v['fmt'] = r['fmt']
            elif lim['mpeg4'] != '-':
                W, H = map(int, lim['mpeg4'].split('x')); w, h = map(int, r['size'].split('x'))
                if w > W or h > H: v['size'] = f'{min(w, W)}x{min(h, H)}'
                if lim['mpeg4rate'] and int(r['vbr']) > lim['mpeg4rate']: v['vbr'] = str(lim['mpeg4rate'])
        if lim and suf == ' HQXT' and lim['level'] and lim['level'] < 4.1: v['fmt'] = 'h264_generic_hq'
        out.append(v)
    return out
kinds = collections.Counter()
for f in entries:
    r = dict(brand=f[0], model=f[1], size=f[2], vbr=f[3], abr=f[4], fmt=f[5], fps=f[6], ch=f[7] or '2', base=f[1], cq=bool(f[8]))
    lst = f[9]; kind, _, more = lst.partition(':'); kinds[kind] += 1
    further = [b for b in more.split(',') if b] if more else []
    rows.append(r)
    if kind == 'copies':
        for b in further: c = dict(r); c['brand'] = b; rows.append(c)
    elif kind == 'variants':
        rows += variants(r)
        for b in further:
            c = dict(r); c['brand'] = b; rows.append(c); rows += variants(c)
for r in rows:
    r['family'] = family(r['brand'], r['base'])
    if r['brand'] == 'Android':
        m = r['model']
        if ' HQXT' in m: r['brand'] = 'Android HQXT'
        elif ' HQ' in m: r['brand'] = 'Android HQ'
        elif ' FAST' in m: r['brand'] = 'Android FAST'
brands = collections.Counter(r['brand'] for r in rows)
targets = {'Android': 900, 'Android FAST': 898, 'Android HQ': 898, 'Android HQXT': 898, 'Samsung': 639, 'LG': 494,
           'HTC': 437, 'Motorola': 292, 'Huawei': 252, 'Sony': 237, 'Acer': 220, 'Nokia': 189, 'ZTE': 172,
           'Archos': 171, 'Blackberry': 170, 'Windows Mobile': 170, 'Windows Phone': 148, 'Yarvik': 124,
           'Microsoft': 120, 'Apple': 116}
print('entries', len(entries), 'rows', len(rows), '(target 9075)', 'brands', len(brands), '(126)')
# "AVI AVC AC3" is copied under AVI only and "MP4 AVC AAC" under XBOX 360, which plays no
# H.264 in AVI: one plain entry became a copies entry.
print('listing', dict(kinds), '(plain 185, copies 40, variants 1172)')
for b, t in targets.items(): print(f'  {b:16} {brands.get(b,0):5} / {t}')
small = {b: n for b, n in brands.items() if b not in targets}
print('others', sum(small.values()), 'max', max(small.values()) if small else 0, sorted(small.items(), key=lambda x: -x[1])[:12])
fmts = collections.Counter(r['fmt'] for r in rows)
# 69 codes: the PS3 row took the H.264 format made for it (h264_ps3) in place of xvid_mp3;
# the Chromecast's FAST variant takes its own format (it plays no MPEG-4 Part 2). The counts
# per code follow the devices' real screens and formats (twins agree, makers are right).
print('codes', len(fmts), '(69)')
for c, t in (('h264_ipod', 965), ('h264_android', 626), ('h264_xoom', 519), ('divx5_mp3', 73), ('h264_ipod_hq', 38), ('3gp1_amr-nb', 31), ('h264_apple', 23), ('mpeg4_ipod', 17), ('xvid_mp3', 15)):
    print(f'  {c:14} {fmts.get(c,0):5} / {t}')
dl = sorted(set(r['brand'] + ' > ' + r['model'] for r in rows if not any(s in r['model'] for s in (' FAST', ' HQXT', ' HQ')) and 'Android' not in r['brand']))
print('device list', len(dl), '(1568)')
print('sizes', len(set(r['size'] for r in rows)), '(57)', 'video rates', len(set(r['vbr'] for r in rows)), '(32)')
dup = collections.Counter((r['brand'], r['model']) for r in rows)
print('duplicate pairs', [k for k, v in dup.items() if v > 1][:5])

def beyond(r):
    lim = r['family']
    if not lim: return None
    c = codec.get(r['fmt'], 'other'); w, h = map(int, r['size'].split('x'))
    if c == 'h264' and lim['level']:
        mbs = ((w + 15) // 16) * ((h + 15) // 16)
        if mbs > maxfs[lim['level']]: return f'{mbs} macroblocks a frame, level {lim["level"]} holds {maxfs[lim["level"]]}'
    if c == 'mpeg4' and lim['mpeg4'] == 'none': return 'MPEG-4 Part 2, which the player does not play'
    if c == 'mpeg4' and lim['mpeg4'] != '-':
        W, H = map(int, lim['mpeg4'].split('x'))
        if ((w + 15) // 16) * ((h + 15) // 16) > ((W + 15) // 16) * ((H + 15) // 16): return f'MPEG-4 Part 2 at {w}x{h}, the player decodes {W}x{H}'
        if lim['mpeg4rate'] and int(r['vbr']) > lim['mpeg4rate']: return f'MPEG-4 Part 2 at {r["vbr"]} kbit/s, the player takes {lim["mpeg4rate"]}'
    return None
over = [(r, why) for r in rows for why in [beyond(r)] if why]
print('rows beyond their family\'s decoder:', len(over), '(0)')
for r, why in over: print(f'  {r["brand"]} > {r["model"]}: {why}')
FLOOR = {'h264': 0.04, 'mpeg4': 0.045}
low = []
for r in rows:
    c = codec.get(r['fmt'], 'other')
    if c not in FLOOR or r['cq']: continue
    w, h = map(int, r['size'].split('x')); fps = float(r['fps'] or 30)
    bpp = int(r['vbr']) * 1000 / (w * h * fps)
    if bpp < FLOOR[c]: low.append((r, bpp))
print('rows below the bits-per-pixel floor (H.264 0.04, MPEG-4 Part 2 0.045):', len(low), '(0)')
for r, bpp in low: print(f'  {r["brand"]} > {r["model"]}: {r["size"]} at {r["vbr"]} kbit/s, {bpp:.3f}')
