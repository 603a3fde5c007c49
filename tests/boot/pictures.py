"""What the boot test expects on the guest's screen: the headless display's PNG of the same state
(made by the guard built with the package, run headless), compared pixel for pixel with QEMU's
screen dump at whole-pixel blocks centred on black; and, where the guard shows the terminal display
on the Linux console (no exact picture there), the panel told by its colours."""
import os
import struct
import subprocess
import tempfile
import zlib

# The default EGA palette, as the headless PNG and the console display give it.
EGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
       (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
WIDTH, HEIGHT = 640, 200
DENIAL_KEYS = "QWERTY\rSECRET\rABCD\r"  # three wrong entries (the guest's table holds ABC)


def read_palette_png(path):
    """A palette PNG's colour indices, row by row (bit depths 1 to 8, no interlace)."""
    with open(path, "rb") as picture:
        data = picture.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    position, idat, width, height, depth = 8, b"", 0, 0, 0
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            assert colour_type == 3, "not a palette PNG: " + path
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous = [], bytearray(stride)
    bytes_per_pixel = 1
    for row_index in range(height):
        start = row_index * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - bytes_per_pixel] if i >= bytes_per_pixel else 0
            up = previous[i]
            up_left = previous[i - bytes_per_pixel] if i >= bytes_per_pixel else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 255
        previous = line
        per_byte = 8 // depth
        indices = []
        for x in range(width):
            byte = line[x // per_byte]
            shift = 8 - depth * (x % per_byte + 1)
            indices.append((byte >> shift) & ((1 << depth) - 1))
        rows.append(indices)
    return rows


def exact_scale(screen, indices):
    """The block size (sx, sy) at which the screen dump is the picture exactly, centred on black,
    or None."""
    width, height, pixels = screen
    for sx in range(width // WIDTH, 0, -1):
        for sy in range(height // HEIGHT, 0, -1):
            if matches(width, height, pixels, indices, sx, sy):
                return sx, sy
    return None


def matches(width, height, pixels, indices, sx, sy):
    left, top = (width - WIDTH * sx) // 2, (height - HEIGHT * sy) // 2
    black = bytes(3)
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        picture_y = (y - top) // sy if top <= y < top + HEIGHT * sy else None
        if picture_y is None:
            if row.count(0) != len(row):
                return False
            continue
        expected = bytearray(black * left)
        for index in indices[picture_y]:
            expected += bytes(EGA[index]) * sx
        expected += black * (width - left - WIDTH * sx)
        if row != expected:
            return False
    return True


def in_whole_blocks(screen, sx, sy):
    """Whether the screen dump is some 640 x 200 picture at blocks of sx x sy centred on black,
    each block one EGA colour: what the guard draws, and not a console's text (strokes of one
    pixel) nor anything drawn beside the picture."""
    width, height, pixels = screen
    left, top = (width - WIDTH * sx) // 2, (height - HEIGHT * sy) // 2
    if left < 0 or top < 0:
        return False
    palette = {bytes(colour) for colour in EGA}
    stride = width * 3
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        inside = top <= y < top + HEIGHT * sy
        if not inside or left > 0:
            outside = row if not inside else row[:left * 3] + row[(left + WIDTH * sx) * 3:]
            if outside.count(0) != len(outside):
                return False
        if not inside:
            continue
        if (y - top) % sy and row != pixels[(y - 1) * stride:y * stride]:
            return False
        for x in range(left, left + WIDTH * sx, sx):
            block = row[x * 3:(x + sx) * 3]
            if block[:3] not in palette or block != block[:3] * sx:
                return False
    return True


def expected_screen(width, height, indices, sx, sy):
    """The screen dump's pixels of the picture `indices` at blocks of sx x sy centred on black."""
    left, top = (width - WIDTH * sx) // 2, (height - HEIGHT * sy) // 2
    black_row = bytes(3 * width)
    rows = [black_row] * top
    for picture_row in indices:
        row = bytearray(3 * left)
        for index in picture_row:
            row += bytes(EGA[index]) * sx
        row += bytes(3 * (width - left - WIDTH * sx))
        rows += [bytes(row)] * sy
    rows += [black_row] * (height - top - HEIGHT * sy)
    return b"".join(rows)


def is_black(screen):
    return screen[2].count(0) == len(screen[2])


def is_bare_cursor(screen):
    """Black but for one character cell (8 x 16) of the text console: its cursor on an empty
    screen."""
    width, height, pixels = screen
    stride = width * 3
    rows = [y for y in range(height) if pixels[y * stride:(y + 1) * stride].count(0) != stride]
    if not rows or rows[-1] - rows[0] >= 16:
        return False
    columns = [x for x in range(width) if any(pixels[y * stride + x * 3:y * stride + x * 3 + 3]
                                              != bytes(3) for y in rows)]
    return columns[-1] - columns[0] < 8


def is_splash(screen):
    """Plymouth's spinner theme: black but for its throbber and logo below the middle of the
    screen; nothing in the upper half, where the text console's lines begin."""
    width, height, pixels = screen
    upper = pixels[:width * 3 * (height // 2)]
    return upper.count(0) == len(upper) and not is_black(screen)


def colours(screen, step=7):
    width, height, pixels = screen
    return {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3 * step)}


class Expectations:
    """The guard's states as the headless display draws them; `exact` when the guest is expected
    to show them pixel for pixel (the console display), else the terminal display's colours."""

    def __init__(self, guard, exact):
        self.exact = exact
        self.references = {}
        with tempfile.TemporaryDirectory() as folder:
            drive = os.path.join(folder, "c")
            os.makedirs(os.path.join(drive, "memryutl"))
            for state, keys, table in [("panel", b"", True), ("break_key", b"\x03", True),
                                       ("notice", b"", False),
                                       ("refused_then_ab", b"QWERTY\rAB", True)]:
                table_path = os.path.join(drive, "memryutl", "vesto.dat")
                if table:
                    with open(table_path, "wb") as file:
                        file.write(b"ABC      ")
                elif os.path.exists(table_path):
                    os.remove(table_path)
                base = os.path.join(folder, state)
                subprocess.run([os.path.abspath(guard)], input=keys, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=folder,
                               env={"PATH": "/usr/bin:/bin", "VESTO_VIDEO": "headless",
                                    "VESTO_DRIVE_C": drive, "VESTO_DELAY_NS": "0",
                                    "VESTO_SCREEN": base})
                self.references[state] = read_palette_png(base + ".png")
            # Every frame the guard shows from its start through three wrong entries to the end
            # of its flashing denial.
            frames = os.path.join(folder, "denial-frames")
            with open(os.path.join(drive, "memryutl", "vesto.dat"), "wb") as file:
                file.write(b"ABC      ")
            subprocess.run([os.path.abspath(guard)], input=DENIAL_KEYS.encode(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder,
                           env={"PATH": "/usr/bin:/bin", "VESTO_VIDEO": "headless",
                                "VESTO_DRIVE_C": drive, "VESTO_DELAY_NS": "0",
                                "VESTO_FRAMES": frames})
            self.denial_frames = [read_palette_png(os.path.join(frames, name))
                                  for name in sorted(os.listdir(frames))]
        self.denial_screens = {}  # (width, height, sx, sy) -> the frames' screen dumps

    def on_text_console(self):
        """The same states where the guest has no DRM device: the terminal display's colours."""
        text = Expectations.__new__(Expectations)
        text.exact, text.references = False, self.references
        return text

    def scale_of(self, screen, state):
        return exact_scale(screen, self.references[state])

    def shows_panel(self, screen):
        if self.exact:
            return self.scale_of(screen, "panel") is not None
        # The terminal display's plate is magenta (the VGA text mode's palette is a little off).
        seen = colours(screen)
        return len(seen) >= 5 and any(r > 150 and g < 110 and b > 150 for r, g, b in seen)

    def is_panel(self, screen):
        return self.shows_panel(screen)

    def is_denial_frame(self, screen, block):
        """Whether the screen dump is, pixel for pixel, one of the frames the guard shows from
        its panel to the end of its denial, at `block`."""
        width, height, pixels = screen
        if WIDTH * block[0] > width or HEIGHT * block[1] > height:
            return False
        key = (width, height) + tuple(block)
        if key not in self.denial_screens:
            self.denial_screens[key] = {expected_screen(width, height, frame, *block)
                                        for frame in self.denial_frames}
        return pixels in self.denial_screens[key]

    @staticmethod
    def same_picture(first, second):
        return first == second

    def is_break_key(self, screen, panel):
        if self.exact:
            return self.scale_of(screen, "break_key") is not None
        return self.shows_panel(screen) and not self.same_picture(screen, panel)

    def shows_state(self, screen, state):
        """Exactly the headless picture of `state` (one of the references) in whole blocks."""
        return self.scale_of(screen, state) is not None

    def shows_notice(self, screen):
        if self.exact:
            return self.scale_of(screen, "notice") is not None
        return not self.shows_panel(screen) and len(colours(screen, 1)) >= 2
