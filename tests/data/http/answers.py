"""Canned HTTP/1.0 answers, good and broken, chosen by the request path.

usage: answers.py PORT_FILE
Listens on 127.0.0.1, port 0; writes the port to PORT_FILE once listening.
Every connection ends within 30 seconds.
"""
import socket
import socketserver
import sys
import threading
import time

ANSWERS = {
    "/hello": b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
    "/short": b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhel",
    "/claim": b"HTTP/1.0 200 OK\r\nContent-Length: 200000000\r\n\r\nonly this",
    "/chunked": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    "/chunk-ext": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA;ext=1\r\n0123456789\r\n3\r\nabc\r\n0\r\nX-Trailer: t\r\n\r\n",
    "/chunk-cut": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nonly",
    "/chunk-no-end": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
    "/chunk-huge": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1ffffffff\r\nabc",
    "/identity": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\nto the end",
    "/until-close": b"HTTP/1.0 200 OK\r\nServer: x\r\n\r\nto the end",
    "/x-a": b"HTTP/1.0 200 OK\r\nX-A:b\r\nContent-Length: 0\r\n\r\n",
    "/cookies": b"HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nContent-Length: 2\r\n\r\nok",
    "/long-line": b"HTTP/1.0 200 OK\r\nX-Long: " + b"y" * 102400 + b"\r\n\r\n",
    "/head-cut": b"HTTP/1.0 200 OK\r\nServer: x\r\n",
    "/no-content": b"HTTP/1.0 204 No Content\r\nContent-Length: 5\r\n\r\nhello",
    "/not-modified": b"HTTP/1.0 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello",
    "/garbage": b"\x00\xff\r\nnot http at all\r\n\r\n",
    # Framings that the message rules decide.
    "/cl-no-blank": b"HTTP/1.0 200 OK\r\nContent-Length:12\r\n\r\nhello world!",
    "/cl-blanks": b"HTTP/1.0 200 OK\r\nContent-Length: \t12 \r\n\r\nhello world!",
    "/te-and-cl": b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    "/te-gzip-chunked": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n",
    "/te-not-chunked": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked, identity\r\n\r\n2\r\nhi",
    "/cl-beyond-32-bits": b"HTTP/1.0 200 OK\r\nContent-Length: 4294967299\r\n\r\nabc",
    "/cl-not-a-number": b"HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nhello",
    "/cl-sign": b"HTTP/1.0 200 OK\r\nContent-Length: +5\r\n\r\nhello",
    "/cl-two-values": b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
    "/cl-same-twice": b"HTTP/1.0 200 OK\r\nContent-Length: 5, 5\r\nContent-Length: 5\r\n\r\nhello",
    "/chunk-f": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nf\r\n0123456789abcde\r\nF\r\nfedcba987654321\r\n0\r\n\r\n",
    "/chunk-1f": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f ; x=y\r\n" + b"z" * 31 + b"\r\n0\r\n\r\n",
    "/chunk-not-hex": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nmore\r\n0\r\n\r\n",
    "/chunk-size-junk": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5g\r\nhello\r\n0\r\n\r\n",
    "/chunk-overrun": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n",
    "/status-2OO": b"HTTP/1.0 2OO OK\r\nContent-Length: 2\r\n\r\nok",
    "/status-20": b"HTTP/1.0 20 OK\r\nContent-Length: 2\r\n\r\nok",
    "/status-99999": b"HTTP/1.0 99999 OK\r\nContent-Length: 2\r\n\r\nok",
    "/status-no-reason": b"\r\nHTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok",
    "/interim": b"HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
    "/folded": b"HTTP/1.0 200 OK\r\nX-F: a\r\n \t b \r\nX-G:c\r\nContent-Length: 0\r\n\r\n",
    "/location-no-blank": b"HTTP/1.0 302 Found\r\nLocation:/hello\r\nContent-Length: 0\r\n\r\n",
    "/redirect-308": b"HTTP/1.0 308 Permanent Redirect\r\nLocation: /hello\r\nContent-Length: 0\r\n\r\n",
    "/redirect-loop": b"HTTP/1.0 302 Found\r\nLocation: /redirect-loop\r\nContent-Length: 0\r\n\r\n",
}
# Bodies of a few megabytes, framed each way: the bytes 0-250 over and over.
BIG = bytes(range(251)) * 11953
ANSWERS["/big-until-close"] = b"HTTP/1.0 200 OK\r\n\r\n" + BIG
ANSWERS["/big-chunked"] = (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n" % 1048576 + BIG[:1048576] +
                           b"\r\n%x\r\n" % (len(BIG) - 1048576) + BIG[1048576:] + b"\r\n0\r\n\r\n")
ANSWERS["/big-cut"] = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % (len(BIG) + 1) + BIG
# Heads of exactly the client's field cap (1,000) and one more.
for n, name in ((1000, "/fields-at-cap"), (1001, "/fields-over-cap")):
    ANSWERS[name] = (b"HTTP/1.0 200 OK\r\n" + b"".join(b"X%d: y\r\n" % i for i in range(n - 1)) +
                     b"Content-Length: 2\r\n\r\nok")


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(30)
        head = b""
        try:
            while b"\r\n\r\n" not in head and len(head) < 65536:
                piece = self.request.recv(4096)
                if not piece:
                    return
                head += piece
        except OSError:
            return
        line = head.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
        path = line[1] if len(line) > 1 else "/"
        if path == "/stall":
            # Holds the connection without a byte until the client leaves.
            try:
                self.request.recv(1)
            except OSError:
                pass
            return
        if path.startswith("/trickle"):
            # One byte every 0.2 s for 30 s: the head first when the path says
            # so, else a head at once and the body one byte at a time.
            head = b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n"
            try:
                if path == "/trickle-head":
                    for b in head:
                        self.request.sendall(bytes([b]))
                        time.sleep(0.2)
                else:
                    self.request.sendall(head)
                    for i in range(150):
                        self.request.sendall(b"x")
                        time.sleep(0.2)
            except OSError:
                pass
            return
        if path == "/echo":
            answer = b"HTTP/1.0 200 OK\r\n\r\n" + head
        else:
            answer = ANSWERS.get(path, b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        try:
            self.request.sendall(answer)
            self.request.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
