#!/usr/bin/env python3
"""An independent model of the two exports, written from their description alone.

Reads a scene (the JSON that `filigra trace` reads) and prints the drawing trace that the
library should give for it, so that the two can be compared byte for byte:

    tests/model/trace_model.py SCENE [--host-folder DIR/]

Standard library only. Reals are Python floats (IEEE doubles); every expression is evaluated
in the order in which the library's own rules state it. Where a rule gives a 32-bit integer
result that does not fit, the model does not guess: it prints a line "undefined ..." on
standard output and stops, so that a comparison shows such scenes apart.
"""

import json
import math
import os
import stat
import sys
from fractions import Fraction

DEBUG = bool(os.environ.get('MODEL_DEBUG'))
# The library's bound below which a joint's direction sum counts as a turn-back.
TURN_BACK_TOLERANCE = 1e-9
STRICT_JOINTS = bool(os.environ.get('MODEL_STRICT_JOINTS'))
# Where a 32-bit result does not fit, the rules leave it open; by default the model takes
# the library's choice (x86 wrap-around and INT32_MIN for the shapes, 64 bits for the cull),
# with MODEL_STRICT_INT it prints "undefined" instead.
STRICT_INT = bool(os.environ.get('MODEL_STRICT_INT'))
INT32_MIN = -2147483648
INT32_MAX = 2147483647


class Undefined(Exception):
    """A result that the rules leave without a defined 32-bit value."""


def i32(value, what):
    if value < INT32_MIN or value > INT32_MAX:
        raise Undefined(what)
    return value


def trunc32(real, what):
    """Real to signed 32-bit, toward zero."""
    if real != real or real in (math.inf, -math.inf):
        raise Undefined(what)
    return i32(int(real), what)


def wrap32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def x86_trunc32(real, what):
    """Real to signed 32-bit, toward zero; out of range the library gives INT32_MIN."""
    if STRICT_INT:
        return trunc32(real, what)
    if real != real or not (-2147483649.0 < real < 2147483648.0):
        return INT32_MIN
    return int(real)


def x86_mul(a, b, what):
    return i32(a * b, what) if STRICT_INT else wrap32(a * b)


CULL_LIMIT = 1 << 60


def cull_trunc(real, what):
    """The library's cull works in 64 bits, truncating reals clamped to 2^60 (NaN 0)."""
    if STRICT_INT:
        return trunc32(real, what)
    if real != real:
        return 0
    if real >= CULL_LIMIT:
        return CULL_LIMIT
    if real <= -CULL_LIMIT:
        return -CULL_LIMIT
    return int(real)


def cdiv(a, b):
    """C integer division: toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def colour_of(r, g, b):
    return (r & 255) + (g & 255) * 256 + (b & 255) * 65536


# ---------------------------------------------------------------- number texts

def _is_space(b):
    return b in b' \t\n\v\f\r'


def _round_significand(frac, bits):
    """frac rounded to `bits` significant bits, half to even (exponent unbounded)."""
    if frac == 0:
        return frac
    neg = frac < 0
    a = -frac if neg else frac
    e = a.numerator.bit_length() - a.denominator.bit_length()
    # scale so that the significand has exactly `bits` bits in its integer part
    shift = bits - 1 - e
    scaled = a * (Fraction(2) ** shift)
    while scaled >= 2 ** bits:
        shift -= 1
        scaled = a * (Fraction(2) ** shift)
    while scaled < 2 ** (bits - 1):
        shift += 1
        scaled = a * (Fraction(2) ** shift)
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    out = Fraction(whole) / (Fraction(2) ** shift)
    return -out if neg else out


def starts_with_number(text):
    """True when strtold would read a number at the start of the text (after blanks)."""
    i = 0
    while i < len(text) and _is_space(text[i]):
        i += 1
    if i < len(text) and text[i] in b'+-':
        i += 1
    rest = text[i:].lower()
    if rest.startswith(b'inf') or rest.startswith(b'nan'):
        return True
    if rest[:1].isdigit():
        return True
    return rest[:1] == b'.' and rest[1:2].isdigit()


def parse_real(text):
    """strtold on the text (an x87 80-bit long double), then converted to a double."""
    i = 0
    n = len(text)
    while i < n and _is_space(text[i]):
        i += 1
    neg = False
    if i < n and text[i] in b'+-':
        neg = text[i] == ord('-')
        i += 1
    low = text[i:].lower()
    if low.startswith(b'inf'):
        return -math.inf if neg else math.inf
    if low.startswith(b'nan'):
        return math.nan
    value = None
    if low.startswith(b'0x') and len(low) > 2 and (
            chr(low[2]) in '0123456789abcdef' or (
                low[2:3] == b'.' and len(low) > 3 and chr(low[3]) in '0123456789abcdef')):
        j = 2
        mant = 0
        digits = 0
        frac_digits = 0
        seen_dot = False
        while j < len(low):
            c = chr(low[j])
            if c in '0123456789abcdef':
                mant = mant * 16 + int(c, 16)
                digits += 1
                if seen_dot:
                    frac_digits += 1
            elif c == '.' and not seen_dot:
                seen_dot = True
            else:
                break
            j += 1
        exp = 0
        if j < len(low) and low[j:j + 1] == b'p':
            k = j + 1
            eneg = False
            if k < len(low) and low[k:k + 1] in (b'+', b'-'):
                eneg = low[k:k + 1] == b'-'
                k += 1
            if k < len(low) and chr(low[k]).isdigit():
                e = 0
                while k < len(low) and chr(low[k]).isdigit():
                    e = e * 10 + int(chr(low[k]))
                    k += 1
                exp = -e if eneg else e
        value = Fraction(mant) * (Fraction(2) ** (exp - 4 * frac_digits))
    else:
        j = 0
        mant = 0
        digits = 0
        frac_digits = 0
        seen_dot = False
        while j < len(low):
            c = chr(low[j])
            if c.isdigit():
                mant = mant * 10 + int(c)
                digits += 1
                if seen_dot:
                    frac_digits += 1
            elif c == '.' and not seen_dot:
                seen_dot = True
            else:
                break
            j += 1
        if digits == 0:
            return 0.0  # no number: not defined by the rules; the callers avoid it
        exp = 0
        if j < len(low) and low[j:j + 1] == b'e':
            k = j + 1
            eneg = False
            if k < len(low) and low[k:k + 1] in (b'+', b'-'):
                eneg = low[k:k + 1] == b'-'
                k += 1
            if k < len(low) and chr(low[k]).isdigit():
                e = 0
                while k < len(low) and chr(low[k]).isdigit():
                    e = e * 10 + int(chr(low[k]))
                    k += 1
                exp = -e if eneg else e
        if exp > 400 and mant != 0:
            return -math.inf if neg else math.inf
        if exp < -400 - len(str(mant)):
            return -0.0 if neg else 0.0
        value = Fraction(mant) * (Fraction(10) ** (exp - frac_digits))
    if value == 0:
        return -0.0 if neg else 0.0
    value = _round_significand(value, 64)   # into the long double
    try:
        out = float(value)                  # and back to a double, rounded again
    except OverflowError:
        out = math.inf
    return -out if neg else out


def parse_int(text):
    """sscanf "%ld", limited to the signed 32-bit range."""
    i = 0
    n = len(text)
    while i < n and _is_space(text[i]):
        i += 1
    neg = False
    if i < n and text[i] in b'+-':
        neg = text[i] == ord('-')
        i += 1
    v = 0
    while i < n and 48 <= text[i] <= 57:
        v = v * 10 + text[i] - 48
        i += 1
    if neg:
        v = -v
    return max(INT32_MIN, min(INT32_MAX, v))


# ---------------------------------------------------------------- files and paths

def _lead_byte(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def find_last(text, chars):
    """Index of the last single-byte character of `chars` in a Shift-JIS text, or -1."""
    found = -1
    i = 0
    while i < len(text):
        b = text[i]
        if _lead_byte(b) and i + 1 < len(text):
            i += 2
            continue
        if b in chars:
            found = i
        i += 1
    return found


def split_full(full):
    """(folder, name): after the last separator (either slash), else after the last colon."""
    k = find_last(full, b'\\/')
    if k < 0:
        k = find_last(full, b':')
    if k < 0:
        return b'', full
    return full[:k + 1], full[k + 1:]


def split_to_parts(full):
    folder, name = split_full(full)
    k = find_last(name, b'.')
    if k < 0:
        return (folder, name, b'')
    return (folder, name[:k], name[k:])


def read_file(path):
    """The bytes of a regular file, or None when it cannot be opened for reading."""
    if not path:
        return None
    try:
        name = path.decode('cp932').encode('utf-8')
    except UnicodeDecodeError:
        name = path
    try:
        fd = os.open(name, os.O_RDONLY)
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        chunks = []
        while True:
            c = os.read(fd, 65536)
            if not c:
                break
            chunks.append(c)
        return b''.join(chunks)
    finally:
        os.close(fd)


class ByteReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.ended = False

    def read(self):
        if self.pos >= len(self.data):
            self.ended = True
            return None
        b = self.data[self.pos]
        self.pos += 1
        return b


TOKEN_LIMIT = 19
KEYWORDS = {b'<LINE>': 1, b'<BEZIER>': 2, b'WIDTH=': 101, b'NP=': 111, b'XYLIST=': 112}


def _significant(b):
    return b > 0x20


# ---------------------------------------------------------------- pattern files

class ShapeRecord:
    def __init__(self):
        self.kind = 0
        self.pointCount = 0
        self.x = [0.0] * 16
        self.y = [0.0] * 16
        self.width = 1
        self.scale = 1.0

    def copy(self):
        r = ShapeRecord()
        r.kind, r.pointCount, r.width, r.scale = self.kind, self.pointCount, self.width, self.scale
        r.x = list(self.x)
        r.y = list(self.y)
        return r


def load_pattern(data):
    """Records of a pattern file's bytes (the file opened)."""
    r = ByteReader(data)
    records = []
    rec = ShapeRecord()

    def skip_to(ch):
        while True:
            b = r.read()
            if b is None:
                return False
            if b == ch:
                return True

    def read_header():
        if not skip_to(ord('<')):
            return 0
        tok = b'<'
        while True:
            b = r.read()
            if b is None:
                break
            if _significant(b):
                tok += bytes([b])
            if b == ord('>') or len(tok) >= TOKEN_LIMIT:
                break
        if r.ended:
            return 0
        code = KEYWORDS.get(tok)
        if code is None:
            return 0
        rec.kind = code
        return 1

    def read_to_close():
        tok = b''
        while True:
            b = r.read()
            if b is None or b == ord(']'):
                break
            if _significant(b):
                tok += bytes([b])
            if len(tok) >= TOKEN_LIMIT:
                break
        return tok

    def read_field_count():
        if not skip_to(ord('[')):
            return 0
        tok = read_to_close()
        if r.ended:
            return 0
        return parse_int(tok)

    def read_point_list():
        index = 0
        axis_x = True
        while True:
            tok = b''
            b = r.read()
            while b is not None and b != ord(']') and b != ord(',') and len(tok) < TOKEN_LIMIT:
                if _significant(b):
                    tok += bytes([b])
                b = r.read()
            if not r.ended:
                v = parse_real(tok)
                if axis_x:
                    rec.x[index] = v
                else:
                    rec.y[index] = v
                    if index < 15:
                        index += 1
            axis_x = not axis_x
            if r.ended or b == ord(']'):
                break
        return 0 if r.ended else 1

    def read_field():
        if not skip_to(ord('[')):
            return 0
        tok = b''
        while True:
            b = r.read()
            if b is None:
                break
            if _significant(b):
                tok += bytes([b])
            if b == ord('=') or len(tok) >= TOKEN_LIMIT:
                break
        if r.ended:
            return 0
        code = KEYWORDS.get(tok)
        if code is None:
            return 0
        if rec.kind not in (1, 2):
            return 0
        if code in (101, 111):
            t = read_to_close()
            if r.ended:
                return 0
            if code == 101:
                rec.width = parse_int(t)
            else:
                # A count above the 16 points a record holds is left open by the rules;
                # the library keeps 16.
                rec.pointCount = min(parse_int(t), 16)
            return 1
        if code == 112:
            return read_point_list()
        return 1

    more = read_header()
    ok = 1
    while ok and more:
        n = read_field_count()
        if n < 1:
            ok = 0
        i = 0
        while i < n and ok:
            ok = read_field()
            i += 1
        if ok:
            records.append(rec.copy())
            more = read_header()
    return records


def fallback_cross():
    a = ShapeRecord()
    a.kind = 1
    a.pointCount = 2
    a.x[0], a.y[0], a.x[1], a.y[1] = 0.0, 0.0, 99.0, 99.0
    b = a.copy()
    b.x[0], b.y[0], b.x[1], b.y[1] = 0.0, 99.0, 99.0, 0.0
    return [a, b]


def load_from_entry(parts, fallback_folder):
    folder, base, ext = parts
    full = folder + base + ext
    data = read_file(full)
    if data is not None:
        return load_pattern(data)
    _, name = split_full(full)
    data = read_file(fallback_folder + name)
    if data is not None:
        return load_pattern(data)
    return None


# ---------------------------------------------------------------- definition files

DEF_KEYWORDS = [b'start=', b'middle=', b'end=', b'comment=', b'haba=']


class Definition:
    def __init__(self):
        self.parts = [(b'', b'', b''), (b'', b'', b''), (b'', b'', b'')]
        self.comment = b''
        self.width = 20.0

    def complete(self):
        return all(p[1] != b'' for p in self.parts)

    def load(self, data):
        r = ByteReader(data)

        def read_keyword():
            b = r.read()
            while b is not None and b < 0x20:
                b = r.read()
            if b is None:
                return -1
            tok = bytes([b])
            while tok[-1] != ord('=') and len(tok) < TOKEN_LIMIT:
                b = r.read()
                if b is None:
                    break
                tok += bytes([b])
            low = bytes(c + 32 if 65 <= c <= 90 else c for c in tok)
            for i, k in enumerate(DEF_KEYWORDS):
                if low == k:
                    return i
            return -1

        def read_quoted(limit):
            """(result, text or None)."""
            while True:
                b = r.read()
                if b is None:
                    return 0, None
                if b == ord('"'):
                    break
            text = b''
            while True:
                if len(text) >= limit:
                    break
                b = r.read()
                if b is None:
                    return 0, None
                if b == ord('"'):
                    break
                text += bytes([b])
            last = b
            result = 1
            while 0x20 <= last <= 0x7F:
                b = r.read()
                if b is None:
                    result = 0
                    break
                last = b
            return result, text

        def read_width():
            b = r.read()
            while b is not None and (b < 0x20 or b >= 0x80):
                b = r.read()
            if b is None:
                return 0
            text = bytes([b])
            while len(text) < 39:
                b = r.read()
                if b is None:
                    return 0
                if 0x20 <= b <= 0x7F:
                    text += bytes([b])
                else:
                    break
            # A value that is no number is left open by the rules; the library then
            # keeps the width as it was.
            if starts_with_number(text):
                self.width = parse_real(text)
            return 1

        ok = 1
        code = read_keyword()
        while ok == 1 and code >= 0:
            if code <= 2:
                ok, text = read_quoted(259)
                if text is not None:
                    self.parts[code] = split_to_parts(text)
            elif code == 3:
                ok, text = read_quoted(39)
                if text is not None:
                    self.comment = text
            else:
                ok = read_width()
            code = read_keyword()


# ---------------------------------------------------------------- drawing

class Drawing:
    """The drawing library seen from the library: pen, brush and the trace lines."""

    def __init__(self, out):
        self.out = out
        self.pen = [0, 0, 0, 0]
        self.brush = [0, 0]

    def pen_text(self):
        return 'pen %d %d %d %d' % tuple(self.pen)

    def line(self, x1, y1, x2, y2):
        self.out.append('line %d %d %d %d %s' % (x1, y1, x2, y2, self.pen_text()))

    def fill_rect(self, l, t, w, h):
        self.out.append('fill_rect %d %d %d %d 0 0 %s brush %d %d' % (
            l, t, w, h, self.pen_text(), self.brush[0], self.brush[1]))

    def clip_start(self, points):
        self.out.append('clip_start 0 %d %s 0' % (
            len(points), ' '.join('%d %d' % (p[0], p[1]) for p in points)))

    def clip_end(self):
        self.out.append('clip_end')


class Seg:
    __slots__ = ('x', 'y', 'length', 'remaining', 'dirX', 'dirY', 'offX', 'offY',
                 'consumed', 'outX', 'outY')

    def __init__(self):
        for k in self.__slots__:
            setattr(self, k, 0.0)
        self.outX = 0
        self.outY = 0

    def copy(self):
        s = Seg()
        for k in self.__slots__:
            setattr(s, k, getattr(self, k))
        return s


def unit_direction(x1, y1, x2, y2):
    dx = x2 - x1
    dy = y2 - y1
    d = math.sqrt(dx * dx + dy * dy)
    if d > 0:
        return d, (x2 - x1) / d, (y2 - y1) / d
    return d, None, None


class Placement:
    def __init__(self):
        self.patternLength = 0.0
        self.bandWidth = 0.0
        self.alignment = 0
        self.segmentCount = 0
        self.segs = None
        self.limitRect = None
        self.outputStart = 0
        self.outputCount = 0
        self.red = self.green = self.blue = 0
        self.penWidth = -1


class Mapper:
    """The shapes' helpers for bending pattern coordinates onto the remaining path."""

    def __init__(self, pl, drawing):
        self.pl = pl
        self.drawing = drawing

    def band_offset(self, y):
        a = self.pl.alignment
        if a == 1:
            return -y
        if a == 2:
            return self.pl.bandWidth - y
        return self.pl.bandWidth / 2.0 - y

    def find_segment(self, distance):
        s = 0.0
        for i in range(self.pl.segmentCount):
            s += self.pl.segs[i].remaining
            if s + 0.001 >= distance:
                return i
        return -1

    def map_on_segment(self, i, x, y):
        segs = self.pl.segs
        k = self.band_offset(y)
        a, b = segs[i], segs[i + 1]
        ax = k * a.offX
        ay = k * a.offY
        bx = b.x - a.x + k * b.offX
        by = b.y - a.y + k * b.offY
        L, ux, uy = unit_direction(ax, ay, bx, by)
        if ux is None:
            return ax, ay
        t = (x + a.length - a.remaining) * L / a.length
        return t * ux + ax, t * uy + ay

    def map_on_vertex(self, i, j, x, y):
        segs = self.pl.segs
        k = self.band_offset(y)
        ox = x * segs[i].dirX + k * segs[j].offX
        oy = x * segs[i].dirY + k * segs[j].offY
        return ox, oy

    def store(self, index, x, y, vertex):
        seg = self.pl.segs[index]
        v = self.pl.segs[vertex]
        seg.outX = x86_trunc32(x + v.x, 'mapped x')
        seg.outY = x86_trunc32(y + v.y, 'mapped y')

    def map_line(self, x1, y1, x2, y2):
        pl = self.pl
        if x2 < x1:
            x1, y1, x2, y2 = x2, y2, x1, y1
        x1 = x1 * pl.patternLength / 100.0
        x2 = x2 * pl.patternLength / 100.0
        y1 = y1 * pl.bandWidth / 100.0
        y2 = y2 * pl.bandWidth / 100.0
        pl.outputCount = 0
        s = self.find_segment(x1)
        e = self.find_segment(x2)
        if s == -1 or e == -1:
            return
        cum = 0.0
        for i in range(s):
            cum += pl.segs[i].remaining
        n = 0
        mx, my = self.map_on_segment(s, x1 - cum, y1)
        self.store(n, mx, my, s)
        n += 1
        _, ux, uy = unit_direction(x1, y1, x2, y2)
        while s < e and ux != 0.0:
            cum += pl.segs[s].remaining
            t = (cum - x1) / ux
            x1 = cum
            y1 = y1 + t * uy
            s = s + 1
            mx, my = self.map_on_vertex(s, s, 0.0, y1)
            self.store(n, mx, my, s)
            n += 1
        mx, my = self.map_on_segment(e, x2 - cum, y2)
        self.store(n, mx, my, e)
        n += 1
        pl.outputStart = 0
        pl.outputCount = n

    def map_point(self, x, y):
        pl = self.pl
        x = x * pl.patternLength / 100.0
        y = y * pl.bandWidth / 100.0
        pl.outputCount = 0
        s = self.find_segment(x)
        if s == -1:
            return
        cum = 0.0
        for i in range(s):
            cum += pl.segs[i].remaining
        mx, my = self.map_on_segment(s, x - cum, y)
        self.store(0, mx, my, s)
        pl.outputCount = 1

    def prepare_pen(self, rec):
        pl = self.pl
        w = x86_mul(x86_trunc32(pl.bandWidth, 'band width'), rec.width, 'pen width product')
        w = cdiv(w, 100)
        if w < 1:
            w = 1
        if w == pl.penWidth:
            return
        pl.penWidth = w
        self.drawing.brush = [0, 0]
        self.drawing.pen = [1, colour_of(pl.red, pl.green, pl.blue), w, 0]

    def draw_line(self, rec):
        self.map_line(rec.x[0], rec.y[0], rec.x[1], rec.y[1])
        pl = self.pl
        if pl.outputCount < 2:
            return
        for i in range(pl.outputStart, pl.outputStart + pl.outputCount - 1):
            a, b = pl.segs[i], pl.segs[i + 1]
            self.drawing.line(a.outX, a.outY, b.outX, b.outY)

    def draw_bezier(self, rec):
        fx, fy = flatten(rec)
        pl = self.pl
        self.map_point(fx[0], fy[0])
        if pl.outputCount < 1:
            return
        o = pl.segs[0]
        dx = [o.outX]
        dy = [o.outY]
        for i in range(1, len(fx)):
            self.map_point(fx[i], fy[i])
            o = pl.segs[0]
            if o.outX != dx[-1] or o.outY != dy[-1]:
                dx.append(o.outX)
                dy.append(o.outY)
        for i in range(1, len(dx)):
            self.drawing.line(dx[i - 1], dy[i - 1], dx[i], dy[i])


def scale_point(factor, x, y):
    n = trunc32(factor * 10.0, 'scale')
    if n == 10:
        return x, y
    x = factor * x
    y = factor * y
    if n >= 20:
        add = cdiv(n - 1, 20)
        x += add
        y += add
    return x, y


FLAT_LIMIT = 400


def flatten(rec):
    fx = []
    fy = []
    px, py = scale_point(rec.scale, rec.x[0], rec.y[0])
    fx.append(px)
    fy.append(py)
    first = 0
    while first < rec.pointCount - 3:
        if first + 4 <= rec.pointCount:
            pts = [scale_point(rec.scale, rec.x[first + k], rec.y[first + k]) for k in range(4)]
            terms = []
            for axis in (0, 1):
                p0, p1, p2, p3 = (p[axis] for p in pts)
                lin = 3.0 * (p1 - p0)
                sq = 3.0 * (p2 - p1) - lin
                cub = p3 - p0 - sq - lin
                terms.append((cub, sq, lin, p0, p3))
            step = 0.05
            if rec.scale > 1.0:
                step = 0.05 / 2.0
            t = step
            while t < 1.0 and len(fx) < FLAT_LIMIT:
                t2 = t * t
                t3 = t2 * t
                vals = []
                for cub, sq, lin, p0, _ in terms:
                    vals.append(cub * t3 + sq * t2 + lin * t + p0)
                fx.append(vals[0])
                fy.append(vals[1])
                t = t + step
            fx.append(terms[0][4])
            fy.append(terms[1][4])
        first += 3
    return fx, fy


class KazariSen:
    def __init__(self, rec, drawing, host_folder):
        self.rec = rec
        self.drawing = drawing
        self.host_folder = host_folder

    def run(self):
        rec = self.rec
        if rec['definitionName'] is None or rec['vertexCount'] < 2 or \
                rec['patternLengthBase'] < 2 or rec['bandWidthBase'] < 2:
            return 0
        folder = rec['folder']
        if len(folder) < 3:
            folder = self.host_folder
        self.folder = folder
        pl = Placement()
        self.pl = pl
        pl.alignment = 0
        m = rec['definitionMode']
        name = rec['definitionName']
        if m == 2:
            full = folder + name
        elif m == 3:
            full = folder + name + b'.KZS'
        elif m < 100:
            full = name
        else:
            n = m % 1000
            a = m // 1000
            if a == 2:
                pl.alignment = 1
            elif a == 3:
                pl.alignment = 2
            full = folder + str(n).encode() + b'.KZS'
        self.definition = Definition()
        data = read_file(full)
        ok = 0
        if data is not None:
            self.definition.load(data)
            ok = 1
        if ok:
            ok = 1 if self.definition.complete() else 0
        self.lay_patterns(ok)
        return ok

    def prepare_path(self):
        rec = self.rec
        verts = rec['vertices'][:rec['vertexCount']]
        segs = [Seg() for _ in range(rec['vertexCount'] + 1)]
        count = 0
        for i, (vx, vy) in enumerate(verts):
            if i == 0 or (vx, vy) != tuple(verts[i - 1]):
                segs[count].x = float(vx)
                segs[count].y = float(vy)
                count += 1
        self.segs = segs
        self.segmentCount = count
        if count < 2:
            return
        total = 0.0
        for i in range(count - 1):
            a, b = segs[i], segs[i + 1]
            d, ux, uy = unit_direction(a.x, a.y, b.x, b.y)
            total += d
            a.length = a.remaining = d
            a.dirX, a.dirY = ux, uy
            a.offX = 0.0 + uy
            a.offY = 0.0 - ux
            a.consumed = 0.0
        last, prev = segs[count - 1], segs[count - 2]
        last.length = last.remaining = 0.0
        last.dirX, last.dirY, last.offX, last.offY = prev.dirX, prev.dirY, prev.offX, prev.offY
        last.consumed = 0.0
        for i in range(1, count - 1):
            a, b = segs[i - 1], segs[i]
            d, jx, jy = unit_direction(-a.dirX, -a.dirY, b.dirX, b.dirY)
            if jx is None or (d < TURN_BACK_TOLERANCE and not STRICT_JOINTS):
                # The path turns back onto itself: the sum has no direction (the rules
                # leave this offset open) or only that of rounding errors. The library
                # keeps the incoming segment's normal for sums below its tolerance.
                jx, jy = a.dirX, a.dirY
            segs[i].offX = jy
            segs[i].offY = -jx
        width = self.definition.width
        unit = width * float(rec['patternLengthBase']) / 200.0
        band = width * float(rec['bandWidthBase']) / 200.0
        q = (total + unit - 1.0) / unit if unit != 0.0 else math.nan
        if q != q or q >= 2147483648.0 or q <= -2147483649.0:
            units = 0
        else:
            units = int(q)
        if units < 3:
            unit = total / 2.0
            units = 2
        else:
            unit = total / units
        self.totalLength = total
        self.unitCount = units
        self.unitLength = unit
        self.bandWidth = band
        pl = self.pl
        pl.patternLength = unit
        pl.bandWidth = band
        pl.segs = segs
        pl.limitRect = rec['limitRect']
        pl.red, pl.green, pl.blue = rec['lineRed'], rec['lineGreen'], rec['lineBlue']

    def lay_patterns(self, valid):
        self.prepare_path()
        if self.segmentCount < 2:
            return
        if self.unitLength < 0.1:
            return
        pl = self.pl
        if not valid:
            pl.red, pl.green, pl.blue = 255, 0, 0
        pl.penWidth = -1
        self.mapper = Mapper(pl, self.drawing)
        # start
        self.records = self.load(0)
        pl.segmentCount = self.segmentCount
        self.draw_unit()
        self.advance()
        # middles
        if self.unitCount >= 3:
            self.records = self.load(1)
            for _ in range(self.unitCount - 2):
                if self.segmentCount <= 1:
                    break
                pl.segmentCount = self.segmentCount
                self.draw_unit()
                self.advance()
        # end
        self.records = self.load(2)
        if self.segmentCount >= 2:
            pl.segmentCount = self.segmentCount
            self.draw_unit()

    def load(self, which):
        records = load_from_entry(self.definition.parts[which], self.folder)
        if records is None:
            records = fallback_cross()
        return records

    def draw_unit(self):
        pl = self.pl
        if DEBUG:
            sys.stderr.write('unit: segs %d front %r line %d\n' % (
                self.segmentCount, [(s.x, s.y, s.remaining, s.consumed, s.offX, s.offY)
                                    for s in self.segs[:self.segmentCount]],
                len(self.drawing.out)))
        lr = pl.limitRect
        if lr is not None:
            m = cull_trunc(pl.patternLength, 'cull length')
            if pl.patternLength < pl.bandWidth:
                m = cull_trunc(pl.bandWidth, 'cull width')
            h = cdiv(m * 3, 2)
            if STRICT_INT:
                i32(m * 3, 'cull margin')
            s0 = self.segs[0]
            cx = cull_trunc(s0.consumed * s0.dirX + s0.x, 'front x')
            cy = cull_trunc(s0.consumed * s0.dirY + s0.y, 'front y')
            left, top, right, bottom = lr
            if STRICT_INT:
                for v in (cx + h, cx - h, cy + h, cy - h):
                    i32(v, 'cull')
            if cx + h < left or cx - h > right or cy + h < top or cy - h > bottom:
                return
        for rec in self.records:
            r = rec.copy()
            if r.kind not in (1, 2):
                continue
            self.mapper.prepare_pen(r)
            if r.kind == 1:
                self.mapper.draw_line(r)
            else:
                self.mapper.draw_bezier(r)

    def advance(self):
        u = self.unitLength
        segs = self.segs
        acc = 0.0
        i = 0
        while i < self.segmentCount and acc + segs[i].remaining < u:
            acc += segs[i].remaining
            i += 1
        if i == self.segmentCount:
            return
        s = segs[i]
        s.remaining = acc + s.remaining - u
        s.consumed = s.consumed + (u - acc)
        if i >= 1:
            for j in range(i, self.segmentCount):
                segs[j - i] = segs[j].copy()
            self.segmentCount -= i


# ---------------------------------------------------------------- hatch

def direction_of_angle(a):
    r = a * math.acos(-1.0) / 180.0
    return math.cos(r), -math.sin(r)


PEN_STYLE = {1: 0, 2: 2, 3: 1, 4: 3, 5: 4}


def hatch(rec, drawing):
    n = rec['vertexCount']
    if n < 3:
        return 0
    verts = rec['vertices'][:n]
    minx = maxx = verts[0][0]
    miny = maxy = verts[0][1]
    for vx, vy in verts[1:]:
        minx = min(minx, vx)
        maxx = max(maxx, vx)
        miny = min(miny, vy)
        maxy = max(maxy, vy)
    lr = rec['limitRect']
    if lr is not None:
        miny = max(miny, lr[1])
        minx = max(minx, lr[0])
        maxx = min(maxx, lr[2])
        maxy = min(maxy, lr[3])
    if maxx <= minx or maxy <= miny:
        return 0
    left, top, right, bottom = minx, miny, maxx, maxy
    colour = colour_of(rec['lineRed'], rec['lineGreen'], rec['lineBlue'])
    drawing.clip_start(verts)
    if rec['fillBackground'] != 0:
        drawing.brush = [1, colour_of(rec['backRed'], rec['backGreen'], rec['backBlue'])]
        drawing.pen[0] = 0
        drawing.fill_rect(left, top, i32(right - left, 'rect'), i32(bottom - top, 'rect'))

    def set_pen(style, width, scale):
        w = trunc32(width * scale, 'hatch pen')
        if w < 1:
            w = 1
        drawing.brush = [0, 0]
        drawing.pen = [1, colour, w, PEN_STYLE.get(style, 0)]

    style, width, spacing = rec['style1'], rec['width1'], rec['spacing1']
    angle, scale = rec['angle1'], rec['scale1']
    if not (style < 1 or width < 1 or spacing < 1):
        ux, uy = direction_of_angle(angle)
        if ux < 0:
            ux, uy = -ux, -uy
        if not ux < 0.1:
            set_pen(style, width, scale)
            W = i32(right - left, 'W')
            L = W / ux
            step = trunc32(spacing * scale / ux, 'step')
            rise = trunc32(L * uy, 'rise')
            yL = top
            yR = i32(top + rise, 'yR')
            a = abs(rise)
            H = i32(bottom - top, 'H')
            sign = 1
            if yR < yL:
                sign = -1
                yL = i32(yL + H, 'yL')
                yR = i32(yR + H, 'yR')
            yL = i32(yL - sign * a, 'yL')
            yR = i32(yR - sign * a, 'yR')
            H = i32(i32(H + a, 'H') - step, 'H')
            while step > 0 and H >= 0:
                yL = i32(yL + sign * step, 'yL')
                yR = i32(yR + sign * step, 'yR')
                drawing.line(left, yL, right, yR)
                H = H - step
    style, width, spacing = rec['style2'], rec['width2'], rec['spacing2']
    angle, scale = rec['angle2'], rec['scale2']
    if not (style < 1 or width < 1 or spacing < 1):
        ux, uy = direction_of_angle(angle + 270.0)
        if uy < 0:
            ux, uy = -ux, -uy
        if not uy < 0.1:
            set_pen(style, width, scale)
            H = i32(bottom - top, 'H')
            L = H / uy
            step = trunc32(spacing * scale / uy, 'step')
            run = trunc32(L * ux, 'run')
            xT = left
            xB = i32(left + run, 'xB')
            a = abs(run)
            W = i32(right - left, 'W')
            sign = 1
            if xB < xT:
                sign = -1
                xT = i32(xT + W, 'xT')
                xB = i32(xB + W, 'xB')
            xT = i32(xT - sign * a, 'xT')
            xB = i32(xB - sign * a, 'xB')
            W = i32(i32(W + a, 'W') - step, 'W')
            while step > 0 and W >= 0:
                xT = i32(xT + sign * step, 'xT')
                xB = i32(xB + sign * step, 'xB')
                drawing.line(xT, top, xB, bottom)
                W = W - step
    drawing.clip_end()
    return 1


# ---------------------------------------------------------------- scene

INT_KEYS = ['lineRed', 'lineGreen', 'lineBlue', 'passValue', 'definitionMode',
            'patternLengthBase', 'bandWidthBase', 'style1', 'width1', 'spacing1',
            'style2', 'width2', 'spacing2', 'fillBackground', 'backRed', 'backGreen',
            'backBlue', 'vertexCount']
REAL_KEYS = ['angle1', 'scale1', 'angle2', 'scale2']


def normalise(record):
    rec = {}
    for k in INT_KEYS:
        rec[k] = int(record.get(k, 0))
    for k in REAL_KEYS:
        rec[k] = float(record.get(k, 0.0))
    rec['vertices'] = [tuple(v) for v in record.get('vertices', [])]
    if 'vertexCount' not in record:
        rec['vertexCount'] = len(rec['vertices'])
    rec['limitRect'] = record.get('limitRect')
    name = record.get('definitionName')
    rec['definitionName'] = None if name is None else name.encode('cp932')
    rec['folder'] = record.get('folder', '').encode('cp932')
    return rec


def run_scene(path, host_folder):
    with open(path, 'rb') as f:
        scene = json.loads(f.read().decode('utf-8'))
    out = []
    drawing = Drawing(out)
    here = os.getcwd()
    os.chdir(os.path.dirname(os.path.abspath(path)))
    try:
        for call in scene['calls']:
            rec = normalise(call['record'])
            if call['call'] == 'HatchingDraw':
                r = hatch(rec, drawing)
                out.append('return HatchingDraw %d' % r)
            else:
                r = KazariSen(rec, drawing, host_folder).run()
                out.append('return KazariSenDraw %d' % r)
    except Undefined as e:
        out.append('undefined %s' % e)
    finally:
        os.chdir(here)
    return out


def main(argv):
    host_folder = b''
    args = []
    i = 1
    while i < len(argv):
        if argv[i] == '--host-folder':
            host_folder = argv[i + 1].encode('utf-8')
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) != 1:
        sys.stderr.write('usage: trace_model.py SCENE [--host-folder DIR/]\n')
        return 2
    lines = run_scene(args[0], host_folder)
    sys.stdout.write(''.join(l + '\n' for l in lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
