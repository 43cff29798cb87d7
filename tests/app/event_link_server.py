"""A TCP server for the player's network event link: listens on
127.0.0.1:port, takes one connection, sends the bytes 0..255 four times
followed by b"end", waits for the peer to close, and exits."""
import socket
import sys

port = int(sys.argv[1])
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(1)
srv.settimeout(20)
conn, _ = srv.accept()
conn.sendall(bytes(range(256)) * 4 + b"end")
conn.settimeout(20)
try:
    conn.recv(1)
except OSError:
    pass
conn.close()
print("sent", 256 * 4 + 3)
