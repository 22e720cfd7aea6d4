"""An X client of the tests' own, spoken on the socket, and one that counts frames with it."""

import select
import socket
import struct
import time

from poll import poll
from programs import WINE_BUILD


def _pad(n):
    return -n % 4


class XClient:
    """Just enough of the X protocol to watch windows being mapped and to send the
    close-box message, which no command-line tool here sends without a window manager."""

    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{display_number}")
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        status, _, _, _, length = struct.unpack("<BBHHH", self._recv(8))
        body = self._recv(length * 4)
        if status != 1:
            raise RuntimeError("X server refused the connection")
        vendor_len = struct.unpack_from("<H", body, 16)[0]
        formats = body[21]
        self._id_base, self._id_mask = struct.unpack_from("<II", body, 4)
        self._ids = 0
        self.root = struct.unpack_from("<I", body, 32 + vendor_len + _pad(vendor_len) + 8 * formats)[0]
        self.seq = 0
        self.events = []
        self._unmapped = None

    def close(self):
        self.sock.close()

    def _recv(self, n):
        # Into one buffer: an image of the screen comes in hundreds of pieces.
        data = bytearray(n)
        view, got = memoryview(data), 0
        while got < n:
            chunk = self.sock.recv_into(view[got:])
            if not chunk:
                raise RuntimeError("X server closed the connection")
            got += chunk
        return bytes(data)

    def new_id(self):
        """A fresh resource id of this connection's own."""
        self._ids += 1
        return self._id_base | self._ids * (self._id_mask & -self._id_mask)

    def _request(self, data):
        self.sock.sendall(data)
        self.seq = (self.seq + 1) & 0xFFFF
        return self.seq

    def _reply(self, seq):
        while True:
            packet = self._recv(32)
            if packet[0] == 1:
                packet += self._recv(struct.unpack_from("<I", packet, 4)[0] * 4)
                if struct.unpack_from("<H", packet, 2)[0] == seq:
                    return packet
            else:
                self._incoming(packet)

    def _incoming(self, packet):
        """An error or an event, as it arrives."""
        if packet[0] == 0:
            raise RuntimeError(f"X error {packet[1]} for request {packet[10]}")
        self.events.append(packet)

    def pump(self, until):
        """Takes in what arrives before the monotonic time until."""
        while True:
            left = until - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return
            self._incoming(self._recv(32))

    def sync(self):
        self._reply(self._request(struct.pack("<BxH", 43, 1)))  # GetInputFocus

    def extension(self, name):
        """The major opcode and first event code of an extension."""
        n = name.encode()
        reply = self._reply(self._request(struct.pack("<BxHHxx", 98, 2 + (len(n) + 3) // 4, len(n))
                                          + n + b"\0" * _pad(len(n))))  # QueryExtension
        if not reply[8]:
            raise RuntimeError(f"the X server has no {name}")
        return reply[9], reply[10]

    def intern_atom(self, name):
        n = name.encode()
        seq = self._request(struct.pack("<BBHHxx", 16, 0, 2 + (len(n) + 3) // 4, len(n))
                            + n + b"\0" * _pad(len(n)))
        return struct.unpack_from("<I", self._reply(seq), 8)[0]

    def watch_root(self):
        substructure_notify = 1 << 19
        self._request(struct.pack("<BxHIII", 2, 4, self.root, 0x800, substructure_notify))
        self.sync()
        self.events.clear()

    def mapped_windows(self):
        """Windows mapped on the root since watch_root, in order. Under Wine, not the input-only
        window it maps over a full-screen window a moment after it, to clip the pointer."""
        self.sync()
        mapped = [struct.unpack_from("<I", e, 8)[0] for e in self.events if e[0] & 0x7F == 19]
        return [w for w in mapped if not (WINE_BUILD and self.input_only(w))]

    def viewable_geometries(self):
        """For each window mapped on the root since watch_root, every (x, y, width, height) it
        was viewable at, in order and without repeats. From the server's notices, which a window
        shown for a single frame cannot slip past, as it can slip between two polls."""
        self.sync()
        geometry, mapped, seen = {}, set(), {}
        for e in self.events:
            code = e[0] & 0x7F
            if code in (16, 22):  # CreateNotify, ConfigureNotify: the window's new geometry
                window = struct.unpack_from("<I", e, 8)[0]
                geometry[window] = struct.unpack_from("<hhHH", e, 12 if code == 16 else 16)
            elif code in (19, 18):  # MapNotify, UnmapNotify
                window = struct.unpack_from("<I", e, 8)[0]
                (mapped.add if code == 19 else mapped.discard)(window)
            else:
                continue
            if window in mapped and window in geometry:
                shown = seen.setdefault(window, [])
                if not shown or shown[-1] != geometry[window]:
                    shown.append(geometry[window])
        return seen

    def grabs_refused(self):
        """Whether another client holds the keyboard and the pointer, as (keyboard, pointer). Asked
        by grabbing for a window of this client's that is never mapped: the server refuses that as
        already grabbed while another client holds a grab, and as not viewable otherwise. So this
        client never holds a grab, not for the moment in which the program's own would fail."""
        if not self._unmapped:
            self._unmapped = self.new_id()
            self._request(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, self._unmapped, self.root, 0, 0, 1, 1,
                                      0, 1, 0, 0))  # CreateWindow
        now, asynchronous = 0, 1
        keyboard = self._reply(self._request(struct.pack("<BBHIIBBxx", 31, 0, 4, self._unmapped, now,
                                                         asynchronous, asynchronous)))[1]  # GrabKeyboard
        pointer = self._reply(self._request(struct.pack("<BBHIHBBIII", 26, 0, 6, self._unmapped, 0, asynchronous,
                                                        asynchronous, 0, 0, now)))[1]  # GrabPointer
        already_grabbed, not_viewable = 1, 3
        if not {keyboard, pointer} <= {already_grabbed, not_viewable}:
            raise RuntimeError(f"grabs for an unmapped window answered {keyboard}, {pointer}")
        return keyboard == already_grabbed, pointer == already_grabbed

    def input_only(self, window):
        reply = self._reply(self._request(struct.pack("<BxHI", 3, 2, window)))  # GetWindowAttributes
        return struct.unpack_from("<H", reply, 12)[0] == 2

    def cursor_image(self):
        """The ARGB pixels of the pointer's current image, by the XFIXES extension."""
        opcode, _ = self.extension("XFIXES")
        self._reply(self._request(struct.pack("<BBHII", opcode, 0, 3, 4, 0)))  # QueryVersion
        reply = self._reply(self._request(struct.pack("<BBH", opcode, 4, 1)))  # GetCursorImage
        width, height = struct.unpack_from("<HH", reply, 12)
        return struct.unpack_from(f"<{width * height}I", reply, 32)

    def property_cardinals(self, window, name, type_atom=6):
        """The 32-bit values of a window property, CARDINAL unless told, empty when it has none."""
        seq = self._request(struct.pack("<BBHIIIII", 20, 0, 6, window, self.intern_atom(name),
                                        type_atom, 0, 1 << 20))  # GetProperty
        reply = self._reply(seq)
        if reply[1] != 32:
            return ()
        count = struct.unpack_from("<I", reply, 16)[0]
        return struct.unpack_from(f"<{count}I", reply, 32)

    def property_atoms(self, window, name):
        return self.property_cardinals(window, name, type_atom=4)

    def create_window(self, x, y, width, height, pixel=0, input_only=False):
        """A window of one colour, mapped, outside any window manager's care: a notification, or the
        window a screen-saver framework hands its hacks. An input-only one has no pixels at all."""
        window = self.new_id()
        back_pixel, override_redirect = 0x2, 0x200
        if input_only:
            self._request(struct.pack("<BBHIIhhHHHHIII", 1, 0, 9, window, self.root, x, y, width, height,
                                      0, 2, 0, override_redirect, 1))  # CreateWindow, InputOnly
        else:
            self._request(struct.pack("<BBHIIhhHHHHIIII", 1, 0, 10, window, self.root, x, y, width, height,
                                      0, 1, 0, back_pixel | override_redirect, pixel, 1))  # CreateWindow
        self._request(struct.pack("<BxHI", 8, 2, window))  # MapWindow
        self.sync()
        return window

    def resize_window(self, window, width, height):
        self._request(struct.pack("<BxHIHxxII", 12, 5, window, 0x4 | 0x8, width, height))  # ConfigureWindow
        self.sync()

    def destroy_window(self, window):
        self._request(struct.pack("<BxHI", 4, 2, window))  # DestroyWindow
        self.sync()

    def frame_extents_answered(self, timeout):
        """Whether a window manager tells within timeout what a program asks before it maps its
        window: the frame the window will have. Asked for a window of this client's, never mapped,
        and asked again while unanswered: a manager still starting has not yet heard the first."""
        window = self.new_id()
        self._request(struct.pack("<BBHIIhhHHHHII", 1, 0, 8, window, self.root, 0, 0, 1, 1,
                                  0, 1, 0, 0))  # CreateWindow
        request = self.intern_atom("_NET_REQUEST_FRAME_EXTENTS")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, request, 0, 0, 0, 0, 0)
        redirect = 0x80000 | 0x100000  # SubstructureNotify, SubstructureRedirect
        deadline = time.monotonic() + timeout
        try:
            while time.monotonic() < deadline:
                self._request(struct.pack("<BBHII", 25, 0, 11, self.root, redirect) + event)  # SendEvent
                if poll(lambda: self.property_cardinals(window, "_NET_FRAME_EXTENTS"), 0.5):
                    return True
            return False
        finally:
            self.destroy_window(window)

    def stacking(self):
        """The root's children, bottom to top."""
        reply = self._reply(self._request(struct.pack("<BxHI", 15, 2, self.root)))  # QueryTree
        count = struct.unpack_from("<H", reply, 16)[0]
        return list(struct.unpack_from(f"<{count}I", reply, 32))

    def send_delete_window(self, window):
        """What a window manager sends when the user clicks the close box."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        self._request(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)
        self.sync()


class DamageCounter(XClient):
    """Counts the frames a window shows by the X DAMAGE extension, whatever part of it each one
    repaints: the damage is wiped as soon as it is reported, so the server reports again only when
    drawing starts anew, once for a tick's batch of requests. The first report comes at once, for
    what the window shows already. Drawing into any window also damages the root: without a
    compositor, every window draws straight into the screen."""

    REPORT_NON_EMPTY = 3

    def __init__(self, display_number, window=None):
        super().__init__(display_number)
        self.window = window or self.root
        self._opcode, self._notify = self.extension("DAMAGE")
        self._reply(self._request(struct.pack("<BBHII", self._opcode, 0, 3, 1, 1)))  # QueryVersion 1.1
        self.reports = []   # (server time ms, monotonic s) of each frame
        self.restart()
        self._damage = self.new_id()
        self._request(struct.pack("<BBHIIB3x", self._opcode, 1, 4, self._damage, self.window,
                                  self.REPORT_NON_EMPTY))  # Create
        self.sync()

    def restart(self):
        """Counts afresh from now; the latest frame stays as the start of the next interval."""
        self.count = 0
        self._taken = 0
        self.reports = self.reports[-1:]
        self.intervals = []   # ms between two frames, by the server's clock
        self.longest_gap = 0

    @property
    def last_report(self):
        return self.reports[-1][0] if self.reports else None

    @property
    def last_seen(self):
        return self.reports[-1][1] if self.reports else None

    def _incoming(self, packet):
        if packet[0] & 0x7F != self._notify:
            return super()._incoming(packet)
        seen = time.monotonic()
        self._request(struct.pack("<BBHIII", self._opcode, 3, 4, self._damage, 0, 0))  # Subtract: all
        stamp = struct.unpack_from("<I", packet, 12)[0]
        if self.reports:
            gap = (stamp - self.reports[-1][0]) & 0xFFFFFFFF
            self.intervals.append(gap)
            self.longest_gap = max(self.longest_gap, gap)
        self.reports.append((stamp, seen))
        self.count += 1

    def frames(self):
        """Frames since the last call."""
        new, self._taken = self.count - self._taken, self.count
        return new

    def white_pixels(self):
        """About how many white pixels the window shows now (32-bit pixels, low byte first)."""
        seq = self._request(struct.pack("<BBHIhhHHI", 73, 2, 5, self.window, 0, 0,
                                        *self._size(), 0xFFFFFFFF))  # GetImage, ZPixmap
        return self._reply(seq)[32:].count(b"\xff\xff\xff")

    def _size(self):
        reply = self._reply(self._request(struct.pack("<BxHI", 14, 2, self.window)))  # GetGeometry
        return struct.unpack_from("<HH", reply, 16)
