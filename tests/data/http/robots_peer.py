"""robots.txt answers for the HTTP client's robots loader, one host each.

usage: robots_peer.py PORT_FILE LOG_FILE
Listens on 127.0.0.1-127.0.0.4 at one port the kernel chooses for the first,
writes it to PORT_FILE once listening, logs "host path" per request to
LOG_FILE and stops by itself after 60 seconds.
  127.0.0.1  /robots.txt answers 500
  127.0.0.2  /robots.txt moves (301) to 127.0.0.3's /moved/robots.txt
  127.0.0.3  /moved/robots.txt holds "Disallow: /secret/" for every agent
  127.0.0.4  /robots.txt redirects (302) to itself without end
"""
import http.server
import os
import socketserver
import sys
import threading

PORT = 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        host = self.server.server_address[0]
        with open(sys.argv[2], "a") as log:
            log.write("%s %s\n" % (host, self.path))
        status, fields, body = 404, {}, b""
        if host == "127.0.0.1" and self.path == "/robots.txt":
            status = 500
        elif host == "127.0.0.2" and self.path == "/robots.txt":
            status, fields = 301, {"Location": "http://127.0.0.3:%d/moved/robots.txt" % PORT}
        elif host == "127.0.0.3" and self.path == "/moved/robots.txt":
            status, body = 200, b"User-agent: *\nDisallow: /secret/\n"
        elif host == "127.0.0.4" and self.path == "/robots.txt":
            status, fields = 302, {"Location": "/robots.txt"}
        self.send_response(status)
        for name, value in fields.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    global PORT
    servers = []
    for _ in range(20):
        try:
            servers = [Server(("127.0.0.1", 0), Handler)]
            PORT = servers[0].server_address[1]
            for host in ("127.0.0.2", "127.0.0.3", "127.0.0.4"):
                servers.append(Server((host, PORT), Handler))
            break
        except OSError:
            for s in servers:
                s.server_close()
            servers = []
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(PORT))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    threading.Event().wait(60)


if __name__ == "__main__":
    main()
