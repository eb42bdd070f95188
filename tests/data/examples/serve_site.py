"""A directory served over HTTP/1.0 on 127.0.0.1 for the example hosts.

usage: serve_site.py PORT_FILE DIRECTORY
Listens on a port the kernel chooses, writes it to PORT_FILE once listening,
and stops by itself after 120 seconds.
"""
import functools
import http.server
import os
import sys
import threading


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    handler = functools.partial(Quiet, directory=sys.argv[2])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Timer(120, server.shutdown).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
