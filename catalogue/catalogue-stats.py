#!/usr/bin/env python3
# Expands catalogue/devices.txt as the program does and prints the catalogue's shape next to
# the figures it is designed for (rows, brands, families, listings, codes, device list).
import sys, collections
path = sys.argv[1] if len(sys.argv) > 1 else __import__('os').path.join(__import__('os').path.dirname(__file__), 'devices.txt')
entries = []
for ln in open(path, encoding='utf-8'):
    ln = ln.rstrip('\n')
    if not ln.strip() or ln.startswith('#'): continue
    f = ln.split('\t')
    if len(f) != 10: print('BAD', ln); continue
    entries.append(f)
rows = []
def variants(r):
    out = []
    for suf, a, fmt in ((' FAST', None, 'mpeg4_generic'), (' HQ', '160', 'h264_generic_hq'), (' HQXT', '160', 'h264_generic_hqxt')):
        v = dict(r); v['model'] = r['model'] + suf; v['fmt'] = fmt
        if a: v['abr'] = a
        out.append(v)
    return out
kinds = collections.Counter()
for f in entries:
    r = dict(brand=f[0], model=f[1], size=f[2], vbr=f[3], abr=f[4], fmt=f[5], fps=f[6], ch=f[7] or '2')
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
print('listing', dict(kinds), '(plain 186, copies 39, variants 1172)')
for b, t in targets.items(): print(f'  {b:16} {brands.get(b,0):5} / {t}')
small = {b: n for b, n in brands.items() if b not in targets}
print('others', sum(small.values()), 'max', max(small.values()) if small else 0, sorted(small.items(), key=lambda x: -x[1])[:12])
fmts = collections.Counter(r['fmt'] for r in rows)
print('codes', len(fmts), '(68)')
for c, t in (('h264_ipod', 963), ('h264_android', 623), ('h264_xoom', 525), ('divx5_mp3', 73), ('h264_ipod_hq', 38), ('3gp1_amr-nb', 34), ('h264_apple', 23), ('mpeg4_ipod', 16), ('xvid_mp3', 16)):
    print(f'  {c:14} {fmts.get(c,0):5} / {t}')
dl = sorted(set(r['brand'] + ' > ' + r['model'] for r in rows if not any(s in r['model'] for s in (' FAST', ' HQXT', ' HQ')) and 'Android' not in r['brand']))
print('device list', len(dl), '(1568)')
print('sizes', len(set(r['size'] for r in rows)), '(64)', 'video rates', len(set(r['vbr'] for r in rows)), '(33)')
dup = collections.Counter((r['brand'], r['model']) for r in rows)
print('duplicate pairs', [k for k, v in dup.items() if v > 1][:5])
