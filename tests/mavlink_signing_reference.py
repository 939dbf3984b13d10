# An independent computation of MAVLink 2 signatures for the signing tests
# (mavlink_signing_test.cpp): the frames are built here from their fields, their CRC computed
# byte by byte with the X.25 formula, and each signature is the first 6 bytes of SHA-256
# (Python's hashlib) over the 32-byte secret key, the frame's header, payload and CRC, the link
# id and the 6-byte little-endian time stamp. Run once with python3; its results are the
# literals the tests expect. Not run by the tests.
import hashlib

def x25(data, crc=0xFFFF):
    for b in data:
        tmp = b ^ (crc & 0xFF)
        tmp = (tmp ^ (tmp << 4)) & 0xFF
        crc = ((crc >> 8) ^ (tmp << 8) ^ (tmp << 3) ^ (tmp >> 4)) & 0xFFFF
    return crc

KEY = bytes(range(32))                       # 000102...1f
WRONG_KEY = bytes(range(31)) + b'\x20'       # its last byte differs
HEARTBEAT = bytes([0x10, 0, 0, 0, 2, 3, 0x81, 4, 3])   # mavlink_fixture.h's HeartbeatPayload()
SAMPLE = bytes(0x31 + i for i in range(19))              # SamplePayload()

def frame(msgid, payload, extra, seq, sys=1, comp=1):
    header = bytes([0xFD, len(payload), 0x01, 0, seq, sys, comp, msgid & 0xFF, (msgid >> 8) & 0xFF, msgid >> 16])
    crc = x25(header[1:] + payload + bytes([extra]))
    return header + payload + bytes([crc & 0xFF, crc >> 8])

def block(key, f, link, stamp):
    lt = bytes([link]) + stamp.to_bytes(6, 'little')
    return lt + hashlib.sha256(key + f + lt).digest()[:6]

# 2024-05-01T12:00:00Z in units of 10 us since 2015-01-01T00:00:00Z.
T0 = (1714564800 - 1420070400) * 100000
cases = [
    ('heartbeat_link0', frame(0, HEARTBEAT, 50, 0), 0, T0),
    ('heartbeat_link0_later', frame(0, HEARTBEAT, 50, 1), 0, T0 + 1),
    ('sample_link1', frame(200, SAMPLE, 117, 2), 1, T0 - 5000),
    ('heartbeat_sys2_link0', frame(0, HEARTBEAT, 50, 3, sys=2), 0, T0 - 7),
    ('heartbeat_link0_stamp_back', frame(0, HEARTBEAT, 50, 4), 0, T0),
    # The next in sequence after heartbeat_link0_later, its time stamp back at T0: a replay alone.
    ('heartbeat_link0_seq2_stamp_back', frame(0, HEARTBEAT, 50, 2), 0, T0),
]
print('T0 =', T0, hex(T0))
for name, f, link, stamp in cases:
    print(name, 'frame', f.hex())
    print(name, 'good ', block(KEY, f, link, stamp).hex())
    print(name, 'wrong', block(WRONG_KEY, f, link, stamp).hex())
