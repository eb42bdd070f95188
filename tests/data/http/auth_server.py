"""An authorization server for the tests of the index's access check.

usage: auth_server.py PORT_FILE LOG_FILE [CERT KEY]
Listens on 127.0.0.1, port 0; writes the port to PORT_FILE once listening.
With a certificate and key it also answers over TLS on a second port, which
it writes to PORT_FILE.tls first.
Reads one POST per connection, checks the body's layout (all integers 32-bit
big-endian: 0, U, U bytes of user name, n, then n items of a length L and L
bytes) and appends one line per question to LOG_FILE:
    path <TAB> user as hex <TAB> n <TAB> items as hex, comma-separated
Answers with n words, word j = 1 when item j starts with "allow", else 0.
Paths: "/forbidden..." answers 403; "/short..." one word less than n;
"/raw/KIND/HEX[/STATUS]" answers the body HEX with Content-Length (length),
until close (close), a Content-Length 4 beyond it (cut), chunked (chunked)
or after a garbage head (anything else);
a body that breaks the layout is answered 400 and logged as "bad".
Every connection ends within 30 seconds.
"""
import os
import socket
import socketserver
import struct
import sys
import threading

LOCK = threading.Lock()


def parse(body):
    """(user, items) of a well-formed body, or None."""
    if len(body) < 8:
        return None
    zero, u = struct.unpack(">II", body[:8])
    if zero != 0 or len(body) < 12 + u:
        return None
    user = body[8:8 + u]
    (n,) = struct.unpack(">I", body[8 + u:12 + u])
    at = 12 + u
    items = []
    for _ in range(n):
        if len(body) < at + 4:
            return None
        (length,) = struct.unpack(">I", body[at:at + 4])
        at += 4
        if len(body) < at + length:
            return None
        items.append(body[at:at + length])
        at += length
    if at != len(body):
        return None
    return user, items


def canned(path):
    """A reply made by the path: /raw/KIND/HEX[/STATUS], HEX the body bytes."""
    parts = path.split("/")
    kind = parts[2] if len(parts) > 2 else ""
    body = bytes.fromhex(parts[3]) if len(parts) > 3 else b""
    status = parts[4] if len(parts) > 4 else "200"
    head = b"HTTP/1.0 %s X\r\n" % status.encode()
    if kind == "length":
        return head + b"Content-Length: %d\r\n\r\n" % len(body) + body
    if kind == "close":
        return head + b"\r\n" + body
    if kind == "cut":
        return head + b"Content-Length: %d\r\n\r\n" % (len(body) + 4) + body
    if kind == "chunked":
        return head + b"Transfer-Encoding: chunked\r\n\r\n%x\r\n" % len(body) + body + b"\r\n0\r\n\r\n"
    return b"\x00\xff garbage\r\n\r\n" + body


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(30)
        data = b""
        try:
            while b"\r\n\r\n" not in data and len(data) < 65536:
                piece = self.request.recv(4096)
                if not piece:
                    return
                data += piece
            head, _, body = data.partition(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            request = lines[0].split(" ")
            path = request[1] if len(request) > 1 else "/"
            length = 0
            for line in lines[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value.strip())
            while len(body) < length:
                piece = self.request.recv(65536)
                if not piece:
                    break
                body += piece
        except (OSError, ValueError):
            return
        parsed = parse(body) if request[0] == "POST" else None
        with LOCK, open(sys.argv[2], "a") as log:
            if parsed is None:
                log.write("%s\tbad\n" % path)
            else:
                user, items = parsed
                log.write("%s\t%s\t%d\t%s\n" % (path, user.hex(), len(items), ",".join(i.hex() for i in items)))
        if parsed is None:
            answer = b"HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n"
        elif path.startswith("/raw/"):
            answer = canned(path)
        elif path.startswith("/forbidden"):
            answer = b"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
        else:
            words = [1 if i.startswith(b"allow") else 0 for i in parsed[1]]
            if path.startswith("/short"):
                words = words[:-1]
            reply = b"".join(struct.pack(">I", w) for w in words)
            answer = b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n" % len(
                reply) + reply
        try:
            self.request.sendall(answer)
            self.request.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    if len(sys.argv) > 4:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        secure = Server(("127.0.0.1", 0), Handler)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        with open(sys.argv[1] + ".tls.tmp", "w") as f:
            f.write(str(secure.server_address[1]))
        os.rename(sys.argv[1] + ".tls.tmp", sys.argv[1] + ".tls")
        threading.Thread(target=secure.serve_forever, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
