"""A WebSocket client, just enough for a browser's remote protocol on this
machine's loopback address: text messages, each whole, and the close."""

import base64
import os
import socket
import struct
import urllib.parse


class WebSocketClosed(Exception):
    pass


class WebSocket:
    def __init__(self, url, timeout=30):
        address = urllib.parse.urlsplit(url)
        self._socket = socket.create_connection((address.hostname, address.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        path = address.path or "/"
        request = (f"GET {path} HTTP/1.1\r\nHost: {address.netloc}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self._socket.sendall(request.encode())
        self._pending = b""
        head = self._read_until(b"\r\n\r\n")
        status = head.split(b"\r\n", 1)[0]
        if b" 101 " not in status + b" ":
            raise WebSocketClosed(f"{url} refused the WebSocket: {status.decode(errors='replace')}")
        # Replies come when they come: only the connection had a time limit.
        self._socket.settimeout(None)

    def _read_until(self, end):
        while end not in self._pending:
            self._receive()
        head, self._pending = self._pending.split(end, 1)
        return head

    def _receive(self):
        chunk = self._socket.recv(1 << 16)
        if not chunk:
            raise WebSocketClosed("the connection closed")
        self._pending += chunk

    def _read(self, count):
        while len(self._pending) < count:
            self._receive()
        data, self._pending = self._pending[:count], self._pending[count:]
        return data

    def send(self, text):
        """Sends one text message; a client masks what it sends."""
        payload = text.encode()
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", 0x81, 0x80 | length)
        elif length < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, length)
        self._socket.sendall(header + mask + masked(payload, mask))

    def receive(self):
        """The next text message, its fragments joined; answers pings."""
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                (length,) = struct.unpack("!H", self._read(2))
            elif length == 127:
                (length,) = struct.unpack("!Q", self._read(8))
            payload = self._read(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise WebSocketClosed("the browser closed the connection")
            if opcode == 0x9:
                self._control(0xA, payload)
                continue
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if first & 0x80:
                    return message.decode()

    def _control(self, opcode, payload):
        mask = os.urandom(4)
        self._socket.sendall(struct.pack("!BB", 0x80 | opcode, 0x80 | len(payload)) + mask + masked(payload, mask))

    def close(self):
        try:
            self._control(0x8, b"")
        except OSError:
            pass
        self._socket.close()


def masked(payload, mask):
    """The payload XORed with the four mask bytes over and over, as one number."""
    length = len(payload)
    repeated = (mask * (length // 4 + 1))[:length]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(repeated, "big")).to_bytes(length, "big")
