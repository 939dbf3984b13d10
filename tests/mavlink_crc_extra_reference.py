# An independent computation of CRC_EXTRA and the payload lengths for the made-up dialect of the
# tests (mavlink_fixture.h), from the field lists written out by hand below: run once with
# python3, its results are the literals the tests expect. Not run by the tests.
def x25(data, crc=0xFFFF):
    for b in data:
        tmp = b ^ (crc & 0xFF)
        tmp = (tmp ^ (tmp << 4)) & 0xFF
        crc = ((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4)) & 0xFFFF
    return crc

SIZES = {'char':1,'int8_t':1,'uint8_t':1,'int16_t':2,'uint16_t':2,'int32_t':4,'uint32_t':4,'float':4,'int64_t':8,'uint64_t':8,'double':8}
def extra(name, fields):  # fields: (type, name, arraylen, ext)
    base = [f for f in fields if not f[3]]
    base = sorted(base, key=lambda f: SIZES[f[0]], reverse=True)   # python sort is stable, also with reverse
    text = (name + ' ').encode()
    for t, n, a, _ in base:
        text += (t + ' ').encode() + (n + ' ').encode()
        if a: text += bytes([a])
    c = x25(text)
    mn = sum(SIZES[f[0]] * (f[2] or 1) for f in fields if not f[3])
    mx = sum(SIZES[f[0]] * (f[2] or 1) for f in fields)
    return (c & 0xFF) ^ (c >> 8), mn, mx, text

msgs = {
 'HEARTBEAT': [('uint8_t','type',0,0),('uint8_t','autopilot',0,0),('uint8_t','base_mode',0,0),('uint32_t','custom_mode',0,0),('uint8_t','system_status',0,0),('uint8_t','mavlink_version',0,0)],
 'LAB_SAMPLE': [('int16_t','temperature',0,0),('float','pressure',0,0),('uint16_t','humidity',0,0),('int32_t','altitude',0,0),('uint8_t','state',0,0),('int8_t','trend',0,0),('uint32_t','uptime',0,1),('uint8_t','quality',0,1)],
 'LAB_LABEL': [('char','label',16,0),('uint16_t','channels',4,0),('uint8_t','count',0,0)],
 'LAB_WIDE': [('uint64_t','stamp',0,0),('double','value',0,0),('uint8_t','flags',3,0)],
 'LAB_EMPTY': [('uint8_t','note',0,1)],
 # twenty fields, many of one size: a sort that is not stable reorders them
 'LAB_MANY': [(['uint16_t','uint8_t','float'][i % 3], 'f%02d' % i, 0, 0) for i in range(20)],
 # array lengths that are printable characters ('2', '~'), which -v still writes as \xNN
 'LAB_NOTE': [('char','note',50,0),('uint8_t','pad',126,0)],
 # the same message under its other definitions, for the tests of disagreement
 'LAB_SAMPLE_RENAMED': [('int16_t','temperature',0,0),('float','pressure',0,0),('uint16_t','humidity',0,0),('int32_t','height',0,0),('uint8_t','state',0,0),('int8_t','trend',0,0),('uint32_t','uptime',0,1),('uint8_t','quality',0,1)],
}
for n, f in msgs.items():
    e, mn, mx, t = extra(n if n != 'LAB_SAMPLE_RENAMED' else 'LAB_SAMPLE', f)
    print(n, e, mn, mx, t)
print('check 123456789:', hex(x25(b'123456789')))
# One-field messages of the error tests.
for n in ['A', 'B', 'HEARTBEAT']:
    print(n, 'with one uint8_t x:', extra(n, [('uint8_t', 'x', 0, 0)])[:3])
