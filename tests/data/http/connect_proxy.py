"""A CONNECT proxy that records each request head it receives and tunnels.

usage: connect_proxy.py PORT_FILE HEAD_FILE
Listens on 127.0.0.1, port 0; writes the port to PORT_FILE once listening.
Each request head is appended to HEAD_FILE. Only CONNECT is served, and only
to 127.0.0.1; anything else gets 405. Tunnels end after 30 idle seconds.
"""
import os
import select
import socket
import socketserver
import sys

HEADS = None


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(30)
        head = b""
        while b"\r\n\r\n" not in head and len(head) < 65536:
            piece = self.request.recv(1)
            if not piece:
                return
            head += piece
        with open(HEADS, "ab") as f:
            f.write(head)
        words = head.split(b"\r\n", 1)[0].split(b" ")
        if len(words) < 2 or words[0] != b"CONNECT":
            self.request.sendall(b"HTTP/1.0 405 Method Not Allowed\r\n\r\n")
            return
        host, _, port = words[1].decode("latin-1").rpartition(":")
        if host != "127.0.0.1":
            self.request.sendall(b"HTTP/1.0 403 Forbidden\r\n\r\n")
            return
        upstream = socket.create_connection((host, int(port)), timeout=10)
        self.request.sendall(b"HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n")
        ends = [self.request, upstream]
        while True:
            ready, _, _ = select.select(ends, [], [], 30)
            if not ready:
                break
            done = False
            for s in ready:
                data = s.recv(65536)
                if not data:
                    done = True
                    break
                (upstream if s is self.request else self.request).sendall(data)
            if done:
                break
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global HEADS
    HEADS = sys.argv[2]
    server = Server(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
