// A generated web site for crawl tests: nginx in the foreground serving three
// hosts (127.0.0.2-127.0.0.4, one kernel-chosen port) with robots rules,
// redirects, error statuses, a feed, a Basic area, a PDF and an oversize
// page, and a python3 script on 127.0.0.1 with broken answers.
// The access log lines are "$msec $host:$server_port $request $status
// [$remote_user] [$http_accept] [$http_if_modified_since]".
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "http_servers.h"
#include "scratch_dir.h"

namespace crawl_kit {

// Runs two local servers for a crawl test and reads back what was asked of them. start() brings up
// the python script first, then writes the password file, the pages and the nginx configuration,
// and waits until nginx answers on all three addresses. The pages embed both ports in absolute
// links, so host(), url() and broken() give usable addresses only once start() has set those
// ports. Afterwards access() turns the nginx log into access_line records, and the destructor
// stops both processes. Everything written lives under one scratch directory.
struct access_line {
  double msec;
  std::string host, method, path, user, accept, since;
  int status;
};

// argv[1] is the port file and argv[2] the request log. The port is written to a .tmp file and
// renamed, so a reader polling for the file never sees half a number. /stall promises 100 bytes
// and sends none for 15 s, /cut closes after 9 of its 100, and /badgzip sends 12 bytes that are
// not gzip. /trickle logs "whole" after 200 of its 1000 promised bytes, as that only means the
// client stayed connected. The timer ends the script after 50 s even if nobody stops it.
const char* const BROKEN_SCRIPT = R"PY(
import socket, socketserver, sys, threading, time
class H(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(20)
        head = b""
        try:
            while b"\r\n\r\n" not in head and len(head) < 65536:
                p = self.request.recv(4096)
                if not p:
                    return
                head += p
        except OSError:
            return
        path = head.split(b"\r\n", 1)[0].decode("latin-1").split(" ")[1]
        with open(sys.argv[2], "a") as log:
            log.write(path + "\n")
        html = b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
        try:
            if path == "/stall":
                self.request.sendall(html + b"Content-Length: 100\r\n\r\n")
                time.sleep(15)
            elif path == "/cut":
                self.request.sendall(html + b"Content-Length: 100\r\n\r\n<html>cut")
            elif path == "/badgzip":
                self.request.sendall(html + b"Content-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzip!!!!")
            elif path == "/loop":
                self.request.sendall(b"HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")
            elif path == "/trickle":
                # One byte every 0.2 s for 40 s: no wait of the client ever runs
                # out. The log tells whether the client let it finish.
                end = "whole"
                try:
                    self.request.sendall(html + b"Content-Length: 1000\r\n\r\n")
                    for _ in range(200):
                        self.request.sendall(b"x")
                        time.sleep(0.2)
                except OSError:
                    end = "cut"
                with open(sys.argv[2], "a") as log:
                    log.write("/trickle " + end + "\n")
            else:
                self.request.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        except OSError:
            pass
class S(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
s = S(("127.0.0.1", 0), H)
threading.Timer(50, s.shutdown).start()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.server_address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
s.serve_forever()
)PY";

struct crawl_site {
  // Members are destroyed after the destructor's body has run, so this object outlives the
  // stopping of both servers that use its files.
  scratch_dir dir;
  pid_t pid = -1, broken_pid = -1;
  int port = -1, broken_port = -1;

  // Has the same form as access_line::host, so the two can be compared directly.
  std::string host(int h) const { return "127.0.0." + std::to_string(h) + ":" + std::to_string(port); }
  std::string url(int h, const std::string& path) const { return "http://" + host(h) + path; }
  std::string broken(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(broken_port) + path;
  }
  // path must start with "/". For host 2 and "/b/sub/c.html" the file is www2/b/sub/c.html, and
  // cutting at the last slash gives the directory to create.
  void page(int h, const std::string& path, const std::string& body) const {
    std::string p = dir.path + "/www" + std::to_string(h) + path;
    http_servers::run("mkdir -p " + p.substr(0, p.rfind('/')));
    write_file_text(p, body);
  }
  // A page of its own text (so that no two pages are duplicates) and links.
  static std::string links(const std::string& text, const std::vector<std::string>& hrefs) {
    std::string s = "<html><head><title>" + text + "</title></head><body><p>" + text + "</p>";
    // Each href goes in as it stands, so entity coding such as "&amp;" is up to the caller.
    for (auto& h : hrefs) s += "<a href=\"" + h + "\">x</a>\n";
    return s + "</body></html>";
  }

  // Writes the pages (once the ports are known) and starts both servers.
  bool start(const std::string& extra_locations = "") {
    const std::string d = dir.path;
    // Must come before write_pages(), because host 4's index links to broken_port.
    broken_pid = http_servers::spawn({"/usr/bin/python3", "-c", BROKEN_SCRIPT, d + "/broken.port", d + "/broken.log"},
                                     d + "/broken.out");
    if (broken_pid <= 0) return false;
    broken_port = http_servers::wait_port_file(broken_pid, d + "/broken.port");
    if (broken_port <= 0) return false;
    std::string hash;
    {
      FILE* p = popen("openssl passwd -apr1 -salt abcdefgh secret", "r");
      char line[256] = {};
      // fgets keeps the newline, which has to go before the hash is joined into the "ann:" line.
      if (p && fgets(line, sizeof line, p)) hash = std::string(line, strcspn(line, "\n"));
      if (p) pclose(p);
    }
    write_file_text(d + "/htpasswd", "ann:" + hash + "\n");
    // nginx creates only the last directory of each temp path, so their common parent has to exist
    // beforehand.
    http_servers::run("mkdir -p " + d + "/nginx-temp");
    for (int attempt = 0; attempt < 5; attempt++) {
      port = http_servers::free_port("127.0.0.2");
      write_pages();
      std::string temp = d + "/nginx-temp";
      // Without a daemon or master process, the spawned pid is the server itself, so waiting on it
      // and stopping it act on the right process. gzip_types names only text/plain because nginx
      // compresses text/html anyway. "exact" gives a 304 only when the client's date equals the
      // file's modification time.
      std::string conf =
          "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
          "/nginx-error.log;\nevents { worker_connections 512; }\nhttp {\n"
          "  log_format crawl '$msec $host:$server_port $request $status [$remote_user] [$http_accept] "
          "[$http_if_modified_since]';\n"
          "  access_log " + d + "/access.log crawl;\n"
          "  client_body_temp_path " + temp + "/body;\n  proxy_temp_path " + temp + "/proxy;\n"
          "  fastcgi_temp_path " + temp + "/fastcgi;\n  uwsgi_temp_path " + temp + "/uwsgi;\n"
          "  scgi_temp_path " + temp + "/scgi;\n  default_type application/octet-stream;\n"
          "  types { text/html html; text/plain txt; application/rss+xml rss; application/pdf pdf; }\n"
          "  if_modified_since exact;\n  gzip on;\n  gzip_min_length 10;\n  gzip_types text/plain;\n";
      // The "location =" rules answer without a file, so no page is written for them. All three
      // hosts get them, along with extra_locations, but only host 3 has the /target.html that
      // /moved.html leads to.
      for (int h = 2; h <= 4; h++) {
        conf += "  server {\n    listen 127.0.0." + std::to_string(h) + ":" + std::to_string(port) + ";\n    root " + d +
                "/www" + std::to_string(h) + ";\n" +
                "    location = /moved.html { return 301 /target.html; }\n"
                "    location = /busy.html { return 503; }\n    location = /notimpl.html { return 501; }\n"
                "    location = /gone.html { return 410; }\n"
                "    location /auth/ { auth_basic \"test\"; auth_basic_user_file " + d + "/htpasswd; }\n" +
                extra_locations + "  }\n";
      }
      conf += "}\n";
      write_file_text(d + "/nginx.conf", conf);
      pid = http_servers::spawn({"nginx", "-p", d, "-e", d + "/nginx-error.log", "-c", d + "/nginx.conf"},
                                d + "/nginx.log");
      if (pid > 0 && http_servers::wait_ready(pid, "127.0.0.2", port) &&
          http_servers::wait_ready(pid, "127.0.0.3", port) && http_servers::wait_ready(pid, "127.0.0.4", port))
        return true;
      http_servers::stop(pid);
      // Keeps the destructor from passing the id of an already stopped process to stop() again.
      pid = -1;
    }
    return false;
  }

  void write_pages() const {
    // Host 2: relative, absolute, base, entity-coded ("&amp;" in a query),
    // javascript: and mailto: links, a robots-disallowed area, a feed and a Basic area with credentials.
    page(2, "/robots.txt", "User-agent: *\nDisallow: /private/\n");
    page(2, "/index.html", links("2/index.html", {"a.html", "b/base.html", "e.html?y=2&amp;x=1", "javascript:go('x.html')", "mailto:ann@example.com", "private/s.html",
                "feed.rss", "auth/page.html", url(3, "/index.html"), url(4, "/index.html")}));
    page(2, "/a.html", links("2/a.html", {"/index.html"}));
    // With this base, "c.html" means /b/sub/c.html. Resolving it against the page's own address
    // gives /b/c.html, which has no file and answers 404.
    page(2, "/b/base.html", "<html><head><base href=\"" + url(2, "/b/sub/") + "\"></head><body><a href=\"c.html\">c</a></body></html>");
    page(2, "/b/sub/c.html", links("2/b/sub/c.html", {}));
    page(2, "/e.html", links("2/e.html", {}));
    page(2, "/private/s.html", links("2/private/s.html", {}));
    page(2, "/auth/page.html", links("2/auth/page.html", {}));
    // Only the feed links to the two item pages, so requests for them show that its links were
    // followed.
    page(2, "/item1.html", links("2/item1.html", {}));
    page(2, "/item2.html", links("2/item2.html", {}));
    page(2, "/feed.rss",
         "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>f</title><link>" + url(2, "/") +
             "</link><description>d</description>"
             "<item><title>one</title><link>" + url(2, "/item1.html") + "</link><description>first</description></item>"
             "<item><title>two</title><link>" + url(2, "/item2.html") + "</link><description>second</description></item>"
             "</channel></rss>\n");
    // Host 3: an agent group replacing the "*" one, a redirect, types and sizes.
    page(3, "/robots.txt", "User-agent: *\nDisallow: /\n\nUser-agent: rvqbbot\nDisallow: /hidden/\n");
    page(3, "/index.html", links("3/index.html", {"ok.html", "hidden/x.html", "moved.html", "doc.pdf", "big.html", "auth/page.html"}));
    page(3, "/ok.html", links("3/ok.html", {}));
    page(3, "/hidden/x.html", links("3/hidden/x.html", {}));
    page(3, "/target.html", links("3/target.html", {}));
    page(3, "/doc.pdf", "%PDF-1.4 not really");
    // The page is 50026 bytes, but the repeated letter shrinks to very little when the client
    // accepts gzip.
    page(3, "/big.html", "<html><body>" + std::string(50000, 'z') + "</body></html>");
    page(3, "/auth/page.html", links("3/auth/page.html", {}));
    // Host 4: no robots.txt, error statuses and the broken answers.
    page(4, "/index.html", links("4/index.html", {"page.html", "missing.html", "gone.html", "busy.html", "notimpl.html", broken("/stall"), broken("/cut"),
                broken("/badgzip"), broken("/loop")}));
    page(4, "/page.html", links("4/page.html", {}));
  }

  std::vector<access_line> access() const {
    std::vector<access_line> out;
    FILE* f = fopen((dir.path + "/access.log").c_str(), "r");
    if (!f) return out;
    char line[8192];
    while (fgets(line, sizeof line, f)) {
      access_line a{};
      char host[256] = {}, method[16] = {}, path[4096] = {}, proto[32] = {};
      if (sscanf(line, "%lf %255s %15s %4095s %31s %d", &a.msec, host, method, path, proto, &a.status) != 6) continue;
      a.host = host, a.method = method, a.path = path;
      std::string s(line);
      std::vector<std::string> br;
      for (size_t i = 0; (i = s.find('[', i)) != std::string::npos;) {
        size_t j = s.find(']', i);
        if (j == std::string::npos) break;
        br.push_back(s.substr(i + 1, j - i - 1));
        i = j + 1;
      }
      // Brackets inside the path add to the count; the three fields then stay empty, but the
      // record is still returned.
      if (br.size() == 3) a.user = br[0], a.accept = br[1], a.since = br[2];
      out.push_back(a);
    }
    fclose(f);
    return out;
  }

  ~crawl_site() {
    // Also runs after a start() that returned false, so a script spawned before nginx failed is
    // stopped too.
    http_servers::stop(pid);
    http_servers::stop(broken_pid);
  }
};

}  // namespace crawl_kit
