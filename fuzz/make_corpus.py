#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/seed-*.

Seeds are small hand-made inputs that reach the main paths of each target; the fuzzer
grows from them. Files named crash-* in the same folders are inputs that once found a
fault and stay as regression cases; this script leaves them alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def w(v):
    return struct.pack("<H", v)


# ---- menu script ----
write("script", "menu", """; a small menu
CONFIG
ANSI = MAIN
INFOSET = 2,24,14,1,60
BARCOLOR = 15,1,7,0
HOTKEYS = ON
STARTKEY = M
DEFAULTSEC = 10,0
EXEMPTKEYS = GQ
END
ITEM 10,5
TEXT = Files
HOTKEY = F
INFO = The file areas
DISPLAY = FILES
SECURITY = 20,100
FLAGS = A1
SAVEPOS = ON
END
ITEM 10,6
TEXT = Goodbye
HOTKEY = G
END
""".replace("\n", "\r\n"))
write("script", "odd", "CONFIG\rITEM 99999,-3\nTEXT\nEND\nITEM 1\n" + "x" * 300 + "\nITEM\x1aEND")
write("script", "many", "".join("ITEM %d,%d\nTEXT = I%d\nEND\n" % (i, i % 25, i) for i in range(55)))

# ---- display: options, board data length, board data, text ----
def display(options, board, text):
    return bytes([options]) + w(len(board)) + board + text.encode("latin-1")

write("display", "ascii", display(0x00, b"", "Hello \x0b" "O \x06" "A\x0b....B|\x0b.O\r\n"))
write("display", "hostile-values", display(0x00, bytes(range(256)), "\x06" "A \x06" "B \x0b" "B \x0b%\x06....3 \x06" "W \x06]"))
write("display", "ansi", display(0x01, b"\x05", "\x1b[1;31mRed\x1b[2J\x1b[10;20H\x1b[s\x1b[5C\x1b[u\x1b[=7h\x1b[K"))
write("display", "avatar", display(0x02, b"", "\x16\x01\x1e\x16\x02\x16\x03\x16\x08\x05\x0a\x19-\x28\x0c\x16\x07"))
write("display", "codes", display(0x13, b"\x00\x01\xff",
      "\x01\x02\x03\x04\x05\x17\x18echo hi|\x0b!SELF|\x0b]003\x0b[9F\x0b/\x0bJ\x0bK\x06" "7\x06W\x06" "8\x06'\x06<\x06H\x0b...T"))
write("display", "file", display(0x08, b"\x41\x20", "Line one\x0b!NEWS|\r\n" + "x" * 200 + "\x1b[0m\x1a rest"))
write("display", "stoppable", display(0x2D, b"\x10\x27\x00", "\x02" + "text " * 60 + "\x01end"))
write("display", "local-wait", display(0x44, b"", "Press Enter\x01 then \x0b]002"))
write("display", "hangup", display(0x85, b"", "Bye\x0bX after"))
write("display", "records", display(0x63, bytes(range(256)), "\x0b" "0\x0b" "1\x0bA\x0bG\x0bI\x0bM\x0bQ\x0bV\x0bW\x0bY\x0bZ\x06#\x06)\x06!\x06L\x06[\x06^"))

# ---- prompt file: prompt number, then the file ----
def prompt_file(prompts):
    last = len(prompts)
    index_size = 2 + 2 * last
    body = b""
    index = w(last)
    for colour, text in prompts:
        pos = index_size + len(body)
        high = 0
        while (pos + high) // 256 != high:
            high = (pos + high) // 256
        index += w(pos + high)
        body += bytes([colour]) + text.encode("latin-1")
    return index + body

write("prompts", "small", w(2) + prompt_file([(0x1E, "first"), (0x8F, "secondY"), (0, "YN Third\xff")]))
write("prompts", "long", w(1) + prompt_file([(7, "a" * 300), (7, "x")]))
write("prompts", "damaged", w(3) + w(5) + w(0xFFFF) + w(2) + b"\x07ab")
write("prompts", "empty", w(0))

# ---- caller keys: reader choice, then caller bytes ----
write("callerkeys", "raw", b"\x00abc\r\x1b[A\x16\x03\x1b\x1bx\x16")
write("callerkeys", "poll", b"\x01\x1b[B\x1b[C\x1b[D\x16\x04\x16\x05\x16\x06q\x1b[Zz\x1b")

# ---- local keys: terminal bytes ----
write("localkeys", "keys", b"a\x1b[A\x1bOP\x1b[15;3~\x1b[1;5A\x1bx\x1b\r\x1b[13;5u")
write("localkeys", "utf8", "h\u00e9\u2591\u2500".encode("utf-8") + b"\xe2\x94\xff\xc3")

# ---- telnet: piece size, then the bytes ----
IAC, DO, DONT, WILL, WONT, SB, SE = 255, 253, 254, 251, 252, 250, 240
write("telnet", "negotiation", bytes([3, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 1, IAC, WILL, 3, IAC, DONT, 34]) + b"hi\r\n\r\0")
write("telnet", "subneg", bytes([1, IAC, SB, 24, 0]) + b"ANSI" + bytes([IAC, SE, IAC, IAC, 65, IAC, 241, IAC]))

# ---- callerterm: piece size, then the bytes (the caller's, and the door's output) ----
write("callerterm", "answers", b"\x03k\x1b[9;2R\x1b[A\x1b[9;80R\x1b[9;80R\xc3\xa9")
write("callerterm", "false-starts", b"\x01\x1b[1\x1b[4;5R!\x1b\x1b[1;" + b"9" * 20 + b"x\x1b[2R")
write("callerterm", "output", b"\x05" + b"\xb0" * 80 + b"\r\n\x10\x0e\x7f\x09\x1bx\x1b[1;80HX\x1b[5C\x1b[s\x1b[u\x1b[1;23r\x00")
def arrivals(owed, stop_at, chunks):
    """An odd input: what is owed, the arrival the probe stops waiting at, then each
    arrival as (gap in 4 ms steps, bytes of at most 16)."""
    out = bytes([1, owed | (stop_at << 2)])
    for gap, data in chunks:
        out += bytes([gap, len(data) - 1]) + data
    return out


A1, A2, A3 = b"\x1b[5;3R", b"\x1b[5;80R", b"\x1b[6;1R"
write("callerterm", "late-whole", arrivals(3, 0, [(25, A1 + A2), (1, A3 + b"k")]))
write("callerterm", "late-slow", arrivals(3, 0, [(25, A1), (40, A2), (1, A3)]))
write("callerterm", "lone-esc", arrivals(3, 0, [(0, b"\x1b"), (250, b"G"), (5, b"\x1b[1;2R"), (9, b"x")]))
write("callerterm", "across-stop", arrivals(3, 2, [(0, b"k" + A1[:4]), (5, A1[4:] + A2[:3]),
                                                 (5, A2[3:] + A3), (200, b"\x1b")]))
write("callerterm", "avatar", b"\x02\x16\x01\x1e\x16\x08\x05\x0a\x16\x19\x02ab\x03\x16x\x0c\x16")

# ---- records: selector, four parameter bytes, then the file ----
def record(selector, p01=0, p2=0, p3=0, body=b""):
    return bytes([selector]) + w(p01) + bytes([p2, p3]) + body

write("records", "exitinfo", record(0, body=bytes(range(256)) * 10))
write("records", "exitinfo-short", record(0, body=b"\x05SYSOP"))
write("records", "config", record(1, body=b"\x00" * 6331))
write("records", "pagestat", record(2, body=b"3"))
write("records", "msginfo", record(3, body=b"\x01" * 406))
write("records", "limits", record(4, p01=20, body=b"".join(w(lv) + bytes(78) for lv in (10, 20, 30))))
write("records", "language", record(5, p2=2, body=bytes(466) + b"\x07English" + bytes(458)))
write("records", "msgarea", record(6, p01=2, p2=4, body=w(0) + w(1) + bytes(224)))
write("records", "filegroup-past", record(9, p01=1, p2=2, body=w(3) + bytes(153)))
write("records", "taglist", record(10, body=bytes(34) + struct.pack("<i", 5000) + bytes(12) + bytes(50)))
write("records", "useron", record(11, p2=2, body=bytes(214) + b"\x04NODE" + bytes(209)))
write("records", "doorsys", record(12, body=b"COM2:\r\n38400\r\n8\r\n12\r\nY\r\n"))
write("records", "doorsys-hostile-node", record(12, body=b"COM1:\r\n0\r\n8\r\n/..\r\nY\r\n"))
write("records", "doorsys-control-node", record(12, body=b"COM1:\r\n0\r\n8\r\n\\\x1b:\x00\r\n"))
write("records", "protocol", record(13, p2=ord("A"), body=b"\x06Kermit" + bytes(9) + b"A" + bytes(533)))
write("records", "usersxi", record(14, body=bytes(450)))

# ---- command lines: lengths of name, handle and location, those texts, then the line ----
def cmdline(name, handle, city, line):
    name, handle, city, line = (t.encode("latin-1") if isinstance(t, str) else t
                                for t in (name, handle, city, line))
    return bytes([len(name), len(handle), len(city)]) + name + handle + city + line

write("cmdline", "plain", cmdline("Jane Caller", "Sky", "Town", "DOOR.EXE *N *T *F *L"))
write("cmdline", "rescan", cmdline("*L ;touch X;#", "*A", "*D", "/bin/echo hello *F *L *Ux *!"))
write("cmdline", "star-cut", cmdline("x* ;touch X;#", "", "", "*UPlaying /bin/echo *F*L *h*#*m"))
write("cmdline", "contexts", cmdline("O'Ne\\il \"$(x)`y`\n\xff", "H", "C",
                                     "printf '[%s]' \"<*F>\" '<*L>' x\\*F \"\\*L\" $*F \"$*L\" # *F"))
write("cmdline", "redirect", cmdline("2 0", "", "", "echo *F>out *L<in *N>x *L2>y"))
write("cmdline", "tilde", cmdline("root x", "", "", "ls ~*F $[*L] a=~*L"))
write("cmdline", "opaque", cmdline("a'b c\"d", "", "", "echo $(echo *F) `echo *L` ${X:-*F} <<E *L"))
write("cmdline", "long", cmdline("'" * 17 + " " + "'" * 17, "", "", "a" * 200 + " *F *L *! *0 *1"))
# Quotes that grow fourfold, against a line whose end is a command of the sysop's own.
write("cmdline", "grown-past-cap", cmdline("'" * 17 + "xaa y" + "'" * 13, "", "",
                                           "/bbs/doors/game/start.sh --dropfile /bbs/node1/DOOR.SYS"
                                           " --player *F *L --node *N --time 60;"
                                           " rm -rf /bbs/doors/game/work/node1.tmp"))

# ---- pipeline: options (graphics mode, window), then the text ----
def art(lines):
    out = ""
    for i in range(lines):
        out += "\x1b[%d;%dm" % (30 + i % 8, 40 + i % 7) + "\xdb" * (1 + i % 17)
        out += "\x1b[%dC" % (1 + i % 5) + "word " * (i % 4)
        if i % 5 == 0:
            out += "\x1b[s\x1b[%d;%dH*\x1b[u\x1b[K" % (1 + i % 23, 1 + i % 80)
        if i % 23 == 0:
            out += "\x1b[0;37;40m\x1b[2J"
        out += "\r\n"
    return out


write("pipeline", "ansi", bytes([1]) + art(40).encode("latin-1"))
write("pipeline", "avatar", bytes([2]) + b"\x16\x01\x1eNews\x16\x08\x05\x0a*\x19-\x28\x0c\x1b[1m\x1b[1;3")
write("pipeline", "ascii-window", bytes([4]) + b"plain\r\n\x1b[5;5Hx\x1bx\x1b[99C\x1b[0;1;5;31;42;17m")
# Longer than the blocks a file is read in, so that sequences stand across their ends.
write("pipeline", "long", bytes([1]) + art(2000).encode("latin-1"))
