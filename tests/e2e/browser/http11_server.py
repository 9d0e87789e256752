"""An HTTP/1.1 server for the browser's end-to-end test, on Python's
http.server: it answers the way servers do that the browser must read
right, whatever its request asked.

  /chunked     the page in chunks of odd sizes, with chunk extensions and a
               trailer, written in separate sends
  /keepalive   the page with a Content-Length, the connection kept open
               afterwards as HTTP/1.1 allows (until the client closes it)
  /gzip        a gzip-coded body: not a text page to lay out
  /empty       204 No Content

Usage: http11_server.py PORT ADDRESS
"""
import gzip
import http.server
import sys
import time

PAGE = (
    "<html><head><title>Framing</title></head><body>"
    "<h1>Framed page</h1><p>" + " ".join("word%d" % i for i in range(1, 61)) + "</p>"
    "<p>the last line of the framed page</p></body></html>"
).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60  # a kept connection ends on its own in the end

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.requestline, fmt % args))
        sys.stderr.flush()

    def do_GET(self):
        if self.path == "/chunked":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            sizes = [1, 17, 300, 2, 555, 64]
            at, i = 0, 0
            while at < len(PAGE):
                n = sizes[i % len(sizes)]
                piece = PAGE[at:at + n]
                self.wfile.write(b"%X;piece=%d\r\n" % (len(piece), i) + piece + b"\r\n")
                self.wfile.flush()
                time.sleep(0.01)
                at, i = at + n, i + 1
            self.wfile.write(b"0\r\nX-Trailer: end\r\n\r\n")
            self.close_connection = True
        elif self.path == "/keepalive":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)
            self.close_connection = False  # whatever the request said
        elif self.path == "/gzip":
            body = gzip.compress(PAGE)
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/empty":
            self.send_response(204)
            self.end_headers()
        else:
            self.send_error(404)


http.server.ThreadingHTTPServer((sys.argv[2], int(sys.argv[1])), Handler).serve_forever()
