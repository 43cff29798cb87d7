#!/usr/bin/python3
"""A loopback web server for the control's tests.

Serves the files of the folder given as its argument like
`python3 -m http.server`, and in addition:
  /nolength/NAME  the file without a Content-Length (ends at the close)
  /error          a 500 answer
  /slow/NAME      the file in small pieces, 0.2 s apart
Binds 127.0.0.1 on a port the system picks and prints the port first.
"""
import http.server
import os
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _file(self, name):
        with open(os.path.join(self.directory, os.path.basename(name)), 'rb') as f:
            return f.read()

    def do_GET(self):
        if self.path == '/error':
            self.send_error(500, 'broken on purpose')
            return
        if self.path.startswith('/nolength/'):
            data = self._file(self.path[len('/nolength/'):])
            self.protocol_version = 'HTTP/1.0'
            self.send_response(200)
            self.send_header('Content-Type', 'application/x-vostr.kelvoplayer')
            self.send_header('Connection', 'close')
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        if self.path.startswith('/slow/'):
            data = self._file(self.path[len('/slow/'):])
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            for i in range(0, len(data), 1024):
                try:
                    self.wfile.write(data[i:i + 1024])
                    self.wfile.flush()
                except OSError:
                    return
                time.sleep(0.2)
            return
        super().do_GET()


def main():
    folder = sys.argv[1]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    # Ends by itself after a while in any case.
    deadline = time.time() + 120
    server.timeout = 0.5
    while time.time() < deadline:
        server.handle_request()


if __name__ == '__main__':
    main()
