"""A very small X11 client over the local socket, for what the command-line tools cannot do.

The tests need a window of their own that stays up while a program draws on it, and a way to
close another client's window the way a window manager does (WM_DELETE_WINDOW). Only the few
requests those need are here. The server is a private Xvfb started without access control.
"""
import os
import socket
import struct

_CREATE_WINDOW, _DESTROY_WINDOW, _MAP_WINDOW = 1, 4, 8
_INTERN_ATOM, _SEND_EVENT, _GET_INPUT_FOCUS = 16, 25, 43
_CLIENT_MESSAGE = 33
_CW_BACK_PIXEL = 0x0002
_INPUT_OUTPUT = 1


class XError(Exception):
    pass


class Connection:
    def __init__(self, display):
        number = display.lstrip(":").split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        self.sock.connect(os.path.join("/tmp/.X11-unix", "X" + number))
        self.sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        head = self._read(8)
        status, _, _, _, extra = struct.unpack("<BBHHH", head)
        body = self._read(extra * 4)
        if status != 1:
            raise XError("the server refused the connection: %r" % body)
        self.id_base, self.id_mask = struct.unpack_from("<II", body, 4)
        vendor_length, = struct.unpack_from("<H", body, 16)
        screen_count, format_count = struct.unpack_from("<BB", body, 20)
        offset = 32 + (vendor_length + 3) // 4 * 4 + 8 * format_count
        if screen_count < 1:
            raise XError("the server has no screen")
        self.root, = struct.unpack_from("<I", body, offset)
        self.black, = struct.unpack_from("<I", body, offset + 12)
        self.next_id = 0
        self.sequence = 0

    def close(self):
        self.sock.close()

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise XError("the server closed the connection")
            data += chunk
        return data

    def _request(self, opcode, data_byte, body):
        length = 1 + len(body) // 4
        self.sock.sendall(struct.pack("<BBH", opcode, data_byte, length) + body)
        self.sequence = (self.sequence + 1) & 0xFFFF

    def _reply(self):
        """Reads up to the reply of the last request; events are dropped, errors raised."""
        while True:
            packet = self._read(32)
            kind = packet[0]
            if kind == 0:
                code, sequence, value = struct.unpack_from("<BHI", packet, 1)
                raise XError("X error %d on request %d (value 0x%x)" % (code, sequence, value))
            if kind == 1:
                extra, = struct.unpack_from("<I", packet, 4)
                return packet + self._read(extra * 4)

    def sync(self):
        """A round trip: every request sent before has been carried out, or raised its error."""
        self._request(_GET_INPUT_FOCUS, 0, b"")
        self._reply()

    def create_window(self, width, height, x=0, y=0):
        wid = self.id_base | (self.next_id & self.id_mask)
        self.next_id += 1
        body = struct.pack("<IIhhHHHHIII", wid, self.root, x, y, width, height, 0, _INPUT_OUTPUT,
                           0, _CW_BACK_PIXEL, self.black)
        self._request(_CREATE_WINDOW, 0, body)
        self._request(_MAP_WINDOW, 0, struct.pack("<I", wid))
        self.sync()
        return wid

    def destroy_window(self, wid):
        self._request(_DESTROY_WINDOW, 0, struct.pack("<I", wid))
        self.sync()

    def intern_atom(self, name):
        raw = name.encode("ascii")
        body = struct.pack("<HH", len(raw), 0) + raw + b"\0" * (-len(raw) % 4)
        self._request(_INTERN_ATOM, 0, body)
        atom, = struct.unpack_from("<I", self._reply(), 8)
        return atom

    def ask_to_close(self, wid):
        """Sends what a window manager sends when the user closes a window."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", _CLIENT_MESSAGE, 32, 0, wid, protocols, delete, 0, 0, 0, 0)
        self._request(_SEND_EVENT, 0, struct.pack("<II", wid, 0) + event)
        self.sync()
