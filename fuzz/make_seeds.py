#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: real inputs of the
kind each parser reads, and a few broken ones. Run it again after changing a format; the files
are checked in, and libFuzzer grows its own corpus from them elsewhere (fuzz/run.sh)."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
RESOURCES = os.path.join(HERE, "..", "resources")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def utf16_field(name, units=255):
    raw = name.encode("utf-16-le")[: units * 2]
    return raw + b"\0" * (units * 2 - len(raw))


def traffic_report(direction, adapter, program, nbytes, name, second="", program2=0, bytes2=0,
                   raw_name=None):
    head = struct.pack("<5I", direction, adapter, program, nbytes, 0)
    first = raw_name if raw_name is not None else utf16_field(name)
    return head + first + utf16_field(second) + struct.pack("<2I", program2, bytes2)


# --- common/traffic_report: the 1048-byte report ---
put("traffic_report", "received_gprs", traffic_report(0, 0, 0x4D000001, 1500, "GPRS"))
put("traffic_report", "sent_two_connections",
    traffic_report(1, 1, 0x4D000002, 800, "Work GPRS", "GPRS", 0x4D000003, 40))
put("traffic_report", "unicode_name", traffic_report(0, 0, 0, 20, "Mobilfunk \u00dc \U0001F4F6"))
put("traffic_report", "name_fills_field", traffic_report(0, 0, 0, 1, "", raw_name=b"N\0" * 255))
put("traffic_report", "lone_surrogate",
    traffic_report(0, 0, 0, 1, "", raw_name=b"\x00\xd8A\0" + b"\0" * 506))
put("traffic_report", "short_block", traffic_report(0, 0, 0, 1, "GPRS")[:1047])

# --- common/messages: the 40-byte DataReply ---
reply = struct.pack("<2Id5iI", 0, 1234567, 3.75, 2048, 80, 95, 1, 1, 0)
put("data_reply", "day_on_battery", reply)
put("data_reply", "session_unknown_battery", struct.pack("<2Id5iI", 3, 0, 0.0, 0, 100, -1, 1, 0, 0))
put("data_reply", "short_block", reply[:39])

# --- common/tariff ---
put("tariff", "default_home", "0 1.900000 20.000000 39.950000 0.000000 0 0 2|Home")
put("tariff", "per_hour", "3 0.050000 100.000000 9.990000 0.100000 1 1 5|Flat rate | evenings")
put("tariff", "per_day_no_blocks", "8 0.5 0 0 1.5 2 0 0|")
put("tariff", "no_bar", "0 1.9 20 39.95 0 0 0 2")
put("tariff", "too_few", "0 1.9 20|Short")
put("tariff", "not_finite", "0 inf 20 39.95 nan 0 0 2|Broken")

# --- common/tariff_catalogue: the catalogue server's response body ---
put("tariff_catalogue", "example_crlf", "12\r\n0 1.5 10 19.9 0 0 0 2|Basic\r\n\r\n")
put("tariff_catalogue", "mixed_keys_lf",
    "12a\n0 1.5 10 19.9 0 0 0 2|Basic\n-3\n0 1 1 1 0 0 0 1|Neg\n+7\n0 1 1 1 0 0 0 1|Plus\n")
put("tariff_catalogue", "seven_numbers_cr", "7\r0 1.5 10 19.9 0 0 0|Short\r")
put("tariff_catalogue", "latin1_name", b"8\n0 1 2 3 0 0 0 1|Caf\xe9\n")
put("tariff_catalogue", "cut_after_key", "12\r\n")
put("tariff_catalogue", "html_error_page", "<html>\n<body>not found</body>\n</html>\n")

# --- common/warning_rule ---
put("warning_rule", "percent", "1 80.000000 0")
put("warning_rule", "megabytes", "1 10.000000 1")
put("warning_rule", "kilobytes_off", "0 500.000000 2")
put("warning_rule", "huge", "1 1e300 1")
put("warning_rule", "not_a_number", "1 x 0")

# --- common/icon_bar_settings ---
put("icon_bar", "speed", "0 19.000000 0 -1 ffffff")
put("icon_bar", "day_percent", "2 80.000000 1 0 ff00")
put("icon_bar", "month_megabytes", "3 500.000000 0 1 0000ff")
put("icon_bar", "battery", "4 0.000000 0 -1 00ff00")
put("icon_bar", "too_few", "1 2 3")

# --- common/localization: localization.txt ---
service_text = ("Today's traffic exceeds %s.|Das heutige Datenvolumen \u00fcberschreitet %s.\r\n"
                "Month^Mar|M\u00e4r\r\n"
                "Line\\nbreak|Zeilen\\numbruch\r\n"
                "%.2lf %% of inclusive data|%.2lf %% des Inklusivvolumens\r\n"
                "no separator here\r\n"
                "Close|Schlie\u00dfen|extra\r\n")
put("localization", "service_cp1252", service_text.encode("cp1252"))
put("localization", "utf16", b"\xff\xfe" + service_text.encode("utf-16-le"))
put("localization", "application", "Options|Optionen\nExit|Beenden\rHelp|\n|empty key\n")
put("localization", "bad_format", "%.2lf %% of inclusive data|%s %n %d\r\n")
put("localization", "bom_only", b"\xff\xfe")

# --- platform/gfx pictures: PNG from the resources, a GIF, a BMP, broken ones ---
for name in ("today/icon_118_12x11.png", "app/bitmap_161_12x6.png", "today/icon_102_43x11.png"):
    with open(os.path.join(RESOURCES, name), "rb") as f:
        put("image", os.path.basename(name), f.read())
gif = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
       b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
put("image", "one_pixel.gif", gif)
width, height = 3, 2
row = bytes([0, 0, 255, 0, 255, 0, 255, 0, 0]) + b"\0" * 3  # padded to 4 bytes
pixels = row * height
bmp_header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
dib = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
put("image", "three_by_two.bmp", bmp_header + dib + pixels)
with open(os.path.join(RESOURCES, "app/bitmap_161_12x6.png"), "rb") as f:
    put("image", "truncated.png", f.read()[:60])
put("image", "jpeg_header", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")

# --- drivers/netlog scenario files ---
put("scenario", "documented",
    "# a browser and a mail check on GPRS, then a second connection\n"
    "at=0   dir=recv bytes=15000 conn=GPRS prog=\"\\Windows\\iexplore.exe\"\n"
    "at=0.5 dir=send bytes=800   conn=GPRS prog=\"\\Windows\\tmail.exe\"\n"
    "at=2   dir=recv bytes=1200  conn=\"Work GPRS\" conn2=GPRS bytes2=40 adapter=1\n"
    "at=3   dir=recv bytes=1460  conn=GPRS repeat=10000\n")
put("scenario", "crlf_hex_unicode",
    "at=1.25\tdir=0x2 bytes=0xFFFFFFFF conn=\"Mobilfunk \u00dc #1\" prog2=\\b.exe conn2=x bytes2=1\r\n"
    "at=0 dir=send bytes=0 conn=\r\n")
put("scenario", "bad_line", "at=0 dir=send bytes=1 conn=a\nat=1 dir=sideways bytes=1 conn=a\n")
put("scenario", "unterminated_quote", "at=0 dir=send bytes=1 conn=\"My GPRS\n")

# --- common/history_file ---
records = struct.pack("<9I", 0x5F000000, 1500, 800, 0x5F000E10, 0, 20, 0x5F001C20, 4294967295, 1)
put("history", "three_hours", records)
put("history", "partial_tail", records + b"\x10\x20\x30\x40\x50")
put("history", "empty", b"")


# --- platform/linux/shell_protocol ---
def text(s):
    b = s.encode("utf-8")
    return struct.pack("<I", len(b)) + b


def bubble(bid, class_id, title, html, sink=0x10004):
    return struct.pack("<6I", bid, 1, 0xFFFFFFFF, 101, 0, sink) + text(class_id) + text(title) + text(html)


warning = bubble(1001, "{Tallyband}", "Tallyband",
                 "<html><body><p>Today's traffic exceeds 10MB.</p><p align=right><input "
                 "type=button name='cmd:10' value='Ok'></body></html>")
box = struct.pack("<3I", 0x10008, 7, 0x24) + text("Tallyband") + text("Soft reset now?")
put("shell_protocol", "bubble", warning)
put("shell_protocol", "bubble_ref", struct.pack("<2I", 1001, 10) + text("{Tallyband}"))
put("shell_protocol", "message_box", box)
put("shell_protocol", "shell_state", struct.pack("<I", 1) + warning + struct.pack("<I", 1) + box)
put("shell_protocol", "box_answer", struct.pack("<Ii", 7, 6))
put("shell_protocol", "cut_text", warning[:40])
put("shell_protocol", "huge_count", struct.pack("<I", 0xFFFFFFFF) + warning)

# --- platform/linux/provisioning ---
put("provisioning", "access_point_query",
    "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
    "<characteristic type=\"GPRS\"><characteristic type=\"DevSpecificCellular\">"
    "<parm-query name=\"GPRSInfoAccessPointName\"/></characteristic></characteristic>"
    "</characteristic></wap-provisioningdoc>")
put("provisioning", "declaration_comments_entities",
    "<?xml version=\"1.0\"?>\n<!-- query -->\n<wap-provisioningdoc>\n"
    "  <characteristic type='CM_GPRSEntries'>\n"
    "    <characteristic type=\"Work GPRS\"> text &amp; more\n"
    "      <characteristic type=\"DevSpecificCellular\">"
    "<parm-query name=\"GPRSInfoAccessPointName\" note=\"&lt;&quot;&apos;&gt;\"/>"
    "</characteristic>\n    </characteristic>\n  </characteristic>\n</wap-provisioningdoc>\n")
put("provisioning", "unknown_entry",
    "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
    "<characteristic type=\"Nowhere\"/></characteristic></wap-provisioningdoc>")
put("provisioning", "not_closed", "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">")
put("provisioning", "bad_entity", "<a b=\"&unknown;\"/>")


# --- window frames: 48-byte header (size, kind, flags, seq, hwnd, msg, reserved, wparam,
# lparam, extra) and payload ---
def frame(kind, payload=b"", flags=0, hwnd=0, msg=0, wparam=0, lparam=0, extra=0, reserved=0,
          size=None):
    if size is None:
        size = 48 + len(payload)
    return struct.pack("<IHHIIIIQqQ", size, kind, flags, 0, hwnd, msg, reserved, wparam, lparam,
                       extra) + payload


def pack(lo, hi):
    return (lo & 0xFFFFFFFF) | ((hi & 0xFFFFFFFF) << 32)


def wire_str(s):
    b = s.encode("utf-8")
    return struct.pack("<I", len(b)) + b


HELLO, REGISTER, CREATE, DESTROY, SETPOS, SHOW, SETTEXT, QUERY, GETWINDOW, TOPLEVEL, FIND = range(1, 12)
SURFACE_CHANGED, GET_SCREEN, SET_CAPTURE, GET_CAPTURE, SET_ACTIVE = range(12, 17)
GET_ACTIVE, SET_FOCUS, GET_FOCUS, POINTER, KEY, ROTATE, SCREEN_INFO = range(17, 24)
WS_CHILD, WS_VISIBLE = 0x40000000, 0x10000000
WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_COPYDATA = 0x201, 0x202, 0x100, 0x4A

session = (frame(HELLO, b"@tb-fuzz-endpoint", wparam=4242)
           + frame(REGISTER, b"GPRSRequestDataMessage")
           + frame(CREATE, wire_str("HHTaskBar") + wire_str(""), msg=WS_VISIBLE,
                   wparam=pack(0, 294), lparam=pack(240, 26), reserved=2 | (19 << 2))
           + frame(CREATE, wire_str("TbIcon") + wire_str("STNotifyIcon"), hwnd=1,
                   msg=WS_CHILD | WS_VISIBLE, wparam=pack(200, 2), lparam=pack(22, 22))
           + frame(SETTEXT, b"Tallyband", hwnd=2)
           + frame(QUERY, hwnd=2)
           + frame(FIND, wire_str("HHTaskBar") + wire_str(""))
           + frame(SETPOS, hwnd=1, wparam=pack(0, 0), lparam=pack(240, 320), extra=0)
           + frame(SURFACE_CHANGED, hwnd=1, wparam=pack(0, 0), lparam=pack(240, 26))
           + frame(POINTER, msg=WM_LBUTTONDOWN, wparam=pack(210, 300))
           + frame(POINTER, msg=WM_LBUTTONUP, wparam=pack(210, 300))
           + frame(KEY, msg=WM_KEYDOWN, wparam=0x0D)
           + frame(SET_ACTIVE, hwnd=1) + frame(SET_FOCUS, hwnd=2) + frame(SET_CAPTURE, hwnd=2)
           + frame(TOPLEVEL) + frame(GETWINDOW, hwnd=1, msg=5)
           + frame(GET_SCREEN) + frame(SCREEN_INFO) + frame(ROTATE)
           + frame(SHOW, hwnd=1, wparam=0) + frame(DESTROY, hwnd=1))
put("window_server", "taskbar_session", session)
put("window_server", "popup_with_surface",
    frame(CREATE, wire_str("TbPopup") + wire_str("Tallyband"), msg=WS_VISIBLE,
          wparam=pack(10, 40), lparam=pack(220, 200), reserved=2 | (129 << 2))
    + frame(SETPOS, hwnd=1, msg=0, wparam=pack(-20, -20), lparam=pack(300, 400), reserved=2 | (352 << 2))
    + frame(SURFACE_CHANGED, hwnd=1, wparam=pack(0, 0), lparam=pack(300, 400)))
put("window_server", "wrong_size", frame(QUERY, hwnd=1, size=47, reserved=1))
put("window_server", "create_without_parent",
    frame(CREATE, wire_str("X") + wire_str("Y"), hwnd=9, msg=WS_CHILD))
put("window_server", "cut_payload", frame(CREATE, wire_str("HHTaskBar")[:6]))

KREPLY, SEND, SEND_NO_REPLY, POST, INVALIDATE, UPDATE = range(100, 106)
HAS_COPY_DATA = 1
report = traffic_report(0, 0, 0x4D000001, 1500, "GPRS")
put("peer_frames", "traffic_reports",
    frame(SEND_NO_REPLY, report, flags=HAS_COPY_DATA, hwnd=1, msg=WM_COPYDATA, extra=0)
    + frame(SEND_NO_REPLY, report, flags=HAS_COPY_DATA, hwnd=1, msg=WM_COPYDATA, extra=0))
put("peer_frames", "shell_request",
    frame(SEND, warning, flags=HAS_COPY_DATA, hwnd=2, msg=WM_COPYDATA, extra=1))
put("peer_frames", "post_invalidate_update",
    frame(POST, hwnd=1, msg=0x0400 + 5, wparam=7, lparam=9)
    + frame(INVALIDATE, hwnd=1, msg=1, wparam=pack(0, 0), lparam=pack(50, 40))
    + frame(INVALIDATE, hwnd=2, msg=0) + frame(UPDATE, hwnd=1)
    + frame(SEND, hwnd=3, msg=0x0010))
put("peer_frames", "request_data_message", frame(SEND, hwnd=1, msg=0xC000 + 5, wparam=0x10008, lparam=0))
put("peer_frames", "answers_and_cut_frame",
    frame(KREPLY, lparam=1) + frame(SEND, hwnd=1, msg=0x8001)[:30])
put("peer_frames", "oversized", frame(SEND, hwnd=1, size=0x7FFFFFFF))
