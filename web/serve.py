#!/usr/bin/env python3
"""The page's file server for ./dev web serve and the browser test, on Python's own http.server.

A file with a precompressed copy beside it (game.wasm.br, game.wasm.gz, written by ./dev web) is
sent as that copy when the browser takes its encoding (Brotli first, then gzip), with the
original's type, Content-Encoding and Vary: Accept-Encoding; copies that are not of the file as it
is now (it was changed after the build) are not sent. Every answer carries an ETag of the
bytes sent and Cache-Control: no-cache, so a browser asks again each time and gets 304 Not
Modified while the file is the same; the service worker keeps the build for offline play.

  python3 web/serve.py [--bind ADDRESS] [--directory DIR] [PORT]
"""
import argparse
import email.utils
import gzip
import hashlib
import http.server
import os
import sys

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.json': 'application/json',
    '.webmanifest': 'application/manifest+json',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
}
# Precompressed copies, in the order they are preferred.
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def accepted(header):
    """The encodings an Accept-Encoding header takes (a q of 0 refuses one)."""
    taken = set()
    for part in (header or '').split(','):
        fields = [f.strip() for f in part.split(';')]
        name = fields[0].lower()
        q = 1.0
        for f in fields[1:]:
            if f.startswith('q='):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        if name and q > 0:
            taken.add(name)
    return taken


# Whether the copies beside a file are of it as it is now, by the version of the file they were
# checked against: the gzip copy must unpack to the file's very bytes (its Brotli copy was written
# with it). A file changed after the build is sent as it is, not as its stale copies.
_checked = {}


def fresh_copies(path):
    gz = path + '.gz'
    try:
        st, gst = os.stat(path), os.stat(gz)
    except OSError:
        return False
    version = (st.st_mtime_ns, st.st_size, st.st_ino, gst.st_mtime_ns, gst.st_size, gst.st_ino)
    known = _checked.get(path)
    if known and known[0] == version:
        return known[1]
    try:
        with open(path, 'rb') as f, gzip.open(gz, 'rb') as g:
            fresh = f.read() == g.read()
    except (OSError, EOFError, gzip.BadGzipFile):
        fresh = False
    _checked[path] = (version, fresh)
    return fresh


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            # The site's folder is the page.
            index = os.path.join(path, 'index.html')
            if not self.path.split('?', 1)[0].endswith('/'):
                return super().send_head()
            path = index
        if not os.path.isfile(path) or path.endswith(tuple(s for _, s in ENCODINGS)):
            self.send_error(404, 'File not found')
            return None
        sent, encoding = path, None
        taken = accepted(self.headers.get('Accept-Encoding'))
        if fresh_copies(path):
            for name, suffix in ENCODINGS:
                if name in taken and os.path.isfile(path + suffix):
                    sent, encoding = path + suffix, name
                    break
        try:
            f = open(sent, 'rb')
        except OSError:
            self.send_error(404, 'File not found')
            return None
        data = f.read()
        f.close()
        tag = '"' + hashlib.sha256(data).hexdigest()[:32] + '"'
        has_copies = any(os.path.isfile(path + s) for _, s in ENCODINGS)
        if tag in [t.strip() for t in self.headers.get('If-None-Match', '').split(',')]:
            self.send_response(304)
            self.send_header('ETag', tag)
            self.send_header('Cache-Control', 'no-cache')
            if has_copies:
                self.send_header('Vary', 'Accept-Encoding')
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(path)[1], 'application/octet-stream'))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        if has_copies:
            self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(len(data)))
        self.send_header('ETag', tag)
        self.send_header('Cache-Control', 'no-cache')
        self.send_header('Last-Modified', email.utils.formatdate(os.path.getmtime(sent), usegmt=True))
        self.end_headers()
        return _Body(data)

    def log_message(self, format, *args):
        sys.stderr.write('%s - %s\n' % (self.address_string(), format % args))


class _Body:
    """What send_head hands to copyfile: the bytes already read."""

    def __init__(self, data):
        self.data = data

    def read(self, n=-1):
        data, self.data = self.data, b''
        return data

    def close(self):
        pass


def main():
    parser = argparse.ArgumentParser(description='Serves the page, precompressed where it can.')
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('--directory', default=os.getcwd())
    parser.add_argument('port', nargs='?', type=int, default=8000)
    args = parser.parse_args()
    directory = args.directory

    class SiteHandler(Handler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=directory, **k)

    server = http.server.ThreadingHTTPServer((args.bind, args.port), SiteHandler)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
