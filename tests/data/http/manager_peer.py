"""HTTP/1.0 peer for the HTTP manager's tests: statuses on demand, redirects
to a second loopback address, an echo of the request head, oversized bodies
in each framing, and an NTLM handshake on one kept-alive connection.

usage: manager_peer.py PORT_FILE [CERT KEY]
Listens on 127.0.0.1 and 127.0.0.2 on the same port (chosen by the kernel)
and writes it to PORT_FILE once listening; with a certificate and key, also
serves the same paths over TLS on 127.0.0.1, on the port written to
PORT_FILE.tls first. Every connection ends within 30 s.

Paths:
  /status/N            answers status N, Content-Length 0
  /keep/N              the same with Connection: keep-alive
  /redirect?to=URL     302 with Location URL
  /moved/N?to=URL      status N (301, 302, 303, 307, 308) with Location URL
                       written without a blank after the colon
  /hops/N              302 to /hops/N-1, and /hops/0 is the echo
  /trickle             200 announcing 1000 bytes, then one every 0.2 s
  /redirect-userinfo   302 to a URL with a user name and password
  /echo                200 with the request head as body
  /length/N            announces Content-Length N and sends N bytes
  /chunked/N           N bytes in chunks of 1000
  /close/N             N bytes ended by closing
  /cut                 announces 10 bytes, sends 5 and closes
  /bad-length          a Content-Length that is not a number
  /c/...?set=VALUE     200 with Set-Cookie: VALUE (percent-decoded) when
                       set is given, and the request head as body
  /ntlm                NTLM: the NT response must be the one for user
                       CORP\\ann and password Secret1, computed with the
                       openssl command; 200 "ntlm ok" when it is, on the
                       connection that got the challenge
"""
import base64
import urllib.parse
import hashlib
import os
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time

PASSWORD = "Secret1"
SERVER_CHALLENGE = bytes([0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88])


def openssl(args, data):
    return subprocess.run(["openssl"] + args + ["-provider", "legacy", "-provider", "default"],
                          input=data, stdout=subprocess.PIPE, check=True, timeout=10).stdout


def des(key7, block):
    bits = int.from_bytes(key7, "big")
    key8 = bytes((((bits >> (49 - 7 * i)) & 0x7F) << 1) for i in range(8))
    return openssl(["enc", "-des-ecb", "-nopad", "-K", key8.hex()], block)


def expected_nt(client, flags):
    nt_hash = openssl(["dgst", "-md4", "-binary"], PASSWORD.encode("utf-16-le")) + bytes(5)
    if flags & 0x80000:
        h = hashlib.md5(SERVER_CHALLENGE + client).digest()[:8]
    else:
        h = SERVER_CHALLENGE
    return b"".join(des(nt_hash[7 * k:7 * k + 7], h) for k in range(3))


def challenge_message():
    target = "CORP".encode("ascii")
    flags = 0x88207
    head = b"NTLMSSP\x00" + struct.pack("<I", 2)
    head += struct.pack("<HHI", len(target), len(target), 48)
    head += struct.pack("<I", flags) + SERVER_CHALLENGE + bytes(8)
    head += struct.pack("<HHI", 0, 0, 48 + len(target))
    return head + target


class Handler(socketserver.BaseRequestHandler):
    def read_head(self):
        data = self.rest
        while b"\r\n\r\n" not in data:
            if len(data) > 65536:
                return None
            piece = self.request.recv(4096)
            if not piece:
                return None
            data += piece
        head, self.rest = data.split(b"\r\n\r\n", 1)
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip() or b"0")
        while len(self.rest) < length:
            piece = self.request.recv(4096)
            if not piece:
                return None
            self.rest += piece
        self.rest = self.rest[length:]
        return head

    def send(self, status, fields=(), body=b"", keep=False):
        text = "HTTP/1.0 %d X\r\n" % status
        for name, value in fields:
            text += "%s: %s\r\n" % (name, value)
        if keep:
            text += "Connection: keep-alive\r\n"
        self.request.sendall(text.encode("latin-1") + b"\r\n" + body)

    def handle(self):
        self.request.settimeout(30)
        self.rest = b""
        self.ntlm_ready = False
        try:
            while True:
                head = self.read_head()
                if head is None:
                    return
                if not self.answer(head):
                    self.request.shutdown(socket.SHUT_WR)
                    return
        except (OSError, ValueError, subprocess.SubprocessError):
            return

    def answer(self, head):
        """Sends one answer; True when the connection stays open."""
        lines = head.decode("latin-1").split("\r\n")
        target = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "/"
        if target.startswith(("http://", "https://")):
            target = "/" + target.split("://", 1)[1].partition("/")[2]
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        path, _, query = target.partition("?")
        parts = path.split("/")
        if path.startswith("/status/"):
            self.send(int(parts[2]), [("Content-Length", "0")])
        elif path.startswith("/keep/"):
            self.send(int(parts[2]), [("Content-Length", "0")], keep=True)
            return True
        elif path == "/redirect":
            self.send(302, [("Location", query.partition("=")[2]), ("Content-Length", "0")])
        elif path.startswith("/moved/"):
            self.request.sendall(b"HTTP/1.0 %d X\r\nLocation:%s\r\nContent-Length: 0\r\n\r\n"
                                 % (int(parts[2]), query.partition("=")[2].encode("latin-1")))
        elif path.startswith("/hops/"):
            n = int(parts[2])
            if n == 0:
                self.send(200, [("Content-Length", str(len(head)))], head)
            else:
                self.send(302, [("Location", "/hops/%d" % (n - 1)), ("Content-Length", "0")])
        elif path == "/trickle":
            self.send(200, [("Content-Length", "1000")])
            for _ in range(150):
                self.request.sendall(b"x")
                time.sleep(0.2)
        elif path == "/redirect-userinfo":
            self.send(302, [("Location", "http://user:pw@127.0.0.2:1/echo"), ("Content-Length", "0")])
        elif path == "/echo":
            self.send(200, [("Content-Length", str(len(head)))], head)
        elif path.startswith("/length/"):
            n = int(parts[2])
            self.send(200, [("Content-Length", str(n))])
            block = b"x" * 65536
            while n > 0:
                self.request.sendall(block[:min(n, len(block))])
                n -= min(n, len(block))
        elif path.startswith("/chunked/"):
            n = int(parts[2])
            self.send(200, [("Transfer-Encoding", "chunked")])
            while n > 0:
                k = min(n, 1000)
                self.request.sendall(b"%x\r\n" % k + b"y" * k + b"\r\n")
                n -= k
            self.request.sendall(b"0\r\n\r\n")
        elif path.startswith("/close/"):
            self.send(200, [], b"z" * int(parts[2]))
        elif path == "/cut":
            self.send(200, [("Content-Length", "10")], b"hello")
        elif path == "/bad-length":
            self.send(200, [("Content-Length", "abc")], b"hello")
        elif path.startswith("/c/"):
            cookie = urllib.parse.parse_qs(query).get("set")
            fields = [("Set-Cookie", cookie[0])] if cookie else []
            self.send(200, fields + [("Content-Length", str(len(head)))], head)
        elif path == "/ntlm":
            return self.ntlm(fields.get("authorization", ""))
        else:
            self.send(404, [("Content-Length", "0")])
        return False

    def ntlm(self, authorization):
        if not authorization.startswith("NTLM "):
            self.send(401, [("WWW-Authenticate", "NTLM"), ("Content-Length", "0")], keep=True)
            return True
        message = base64.b64decode(authorization[5:])
        kind = struct.unpack("<I", message[8:12])[0]
        if kind == 1:
            self.ntlm_ready = True
            token = base64.b64encode(challenge_message()).decode("ascii")
            self.send(401, [("WWW-Authenticate", "NTLM " + token), ("Content-Length", "0")], keep=True)
            return True
        ok = False
        if kind == 3 and self.ntlm_ready and len(message) >= 64:
            lm_len, _, lm_off = struct.unpack("<HHI", message[12:20])
            nt_len, _, nt_off = struct.unpack("<HHI", message[20:28])
            d_len, _, d_off = struct.unpack("<HHI", message[28:36])
            u_len, _, u_off = struct.unpack("<HHI", message[36:44])
            flags = struct.unpack("<I", message[60:64])[0]
            client = message[lm_off:lm_off + 8]
            nt = message[nt_off:nt_off + nt_len]
            who = message[d_off:d_off + d_len] + b"\\" + message[u_off:u_off + u_len]
            ok = who == b"CORP\\ann" and nt == expected_nt(client, flags)
        if ok:
            self.send(200, [("Content-Length", "7")], b"ntlm ok", keep=True)
        else:
            self.send(401, [("Content-Length", "0")])
        return ok


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsServer(Server):
    def get_request(self):
        sock, address = self.socket.accept()
        sock.settimeout(30)
        try:
            return self.context.wrap_socket(sock, server_side=True), address
        except (OSError, ssl.SSLError):
            sock.close()
            raise OSError("handshake failed")


def main():
    for _ in range(20):
        first = Server(("127.0.0.1", 0), Handler)
        port = first.server_address[1]
        try:
            second = Server(("127.0.0.2", port), Handler)
            break
        except OSError:
            first.server_close()
    else:
        sys.exit(1)
    threading.Thread(target=second.serve_forever, daemon=True).start()
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        secure = TlsServer(("127.0.0.1", 0), Handler)
        secure.context = context
        with open(sys.argv[1] + ".tls.tmp", "w") as f:
            f.write(str(secure.server_address[1]))
        os.rename(sys.argv[1] + ".tls.tmp", sys.argv[1] + ".tls")
        threading.Thread(target=secure.serve_forever, daemon=True).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    first.serve_forever()


if __name__ == "__main__":
    main()
