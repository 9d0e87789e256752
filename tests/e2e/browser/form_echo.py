#!/usr/bin/env python3
"""The forms end-to-end test's server: Python's http.server with a login
form, a search form, a survey of 30 fields over three screens, and an echo
of every GET and POST it gets.

The echo page shows the method and the path, the query or the body one
field a line, and for a POST the body's length against its Content-Length.
Each query and body is also logged on standard output as "METHOD PATH DATA".
Usage: form_echo.py ADDRESS PORT
"""
import http.server
import sys

LOGIN = b"""<html><head><title>Login</title></head><body>
<form action="/login" method="post">
Name <input name="user" value="a"><br>
Password <input type="password" name="pw"><br>
<input type="checkbox" name="keep" value="yes"> Keep me<br>
<input type="radio" name="colour" value="red" checked> Red
<input type="radio" name="colour" value="blue"> Blue<br>
Size <select name="size"><option>S<option selected>M<option>L</select><br>
<input type="hidden" name="token" value="t0k3n">
<input type="submit" name="go" value="Log in"> <input type="reset">
</form>
<form action="/search"><input type="hidden" name="where" value="all">
Search <input name="q" size="14"></form>
</body></html>
"""


def survey():
    """A name on the first screen, a town on the second, the button on the
    third, and fields f1..f30 (values v1..v30) one a line among them."""
    lines = ['<html><body><form action="/survey" method="post">Name <input name="name" size="10">']
    for i in range(1, 31):
        lines.append('<input name="f%d" value="v%d" size="4">' % (i, i))
        if i in (10, 20):
            lines.append("-- part %d --" % (i // 10 + 1))
        if i == 15:
            lines.append('Town <input name="town" size="10">')
    lines += ["-- end --", '<input type="submit" name="go" value="Send"></form></body></html>']
    return "<br>\n".join(lines).encode()


SURVEY = survey()


class Echo(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    timeout = 10

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def echo(self, path, data, extra=""):
        print(self.command, path, data, flush=True)
        lines = [self.command + " " + path] + data.split("&") + ([extra] if extra else [])
        self.answer(("<html><body>" + "<br>".join(lines) + "</body></html>").encode())

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/login.html":
            self.answer(LOGIN)
        elif path == "/survey.html":
            self.answer(SURVEY)
        else:
            self.echo(path, query)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("latin-1")
        self.echo(self.path, body, "length %d of %d" % (len(body), length))

    def log_message(self, *args):
        pass


http.server.HTTPServer((sys.argv[1], int(sys.argv[2])), Echo).serve_forever()
