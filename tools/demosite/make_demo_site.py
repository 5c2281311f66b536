#!/usr/bin/env python3
"""Writes data/demo-site/: a small social site and digital library in the page shapes Orbin's
scrapers read, with a picture of every member, for `orbin serve-demo` and the tests.

The site is written for http://127.0.0.1:8765/ (the library below /thdl); the server rewrites
that origin when it serves on another port. The output is committed; run this again only to
change the site:
    python3 tools/demosite/make_demo_site.py data/demo-site
"""
import os
import random
import struct
import sys
import zlib

ORIGIN = "http://127.0.0.1:8765"
ROOT = ORIGIN + "/"
LIBRARY = ORIGIN + "/thdl"

# id, name, networks ("" for none), how the friends pages write the name.
#   plain: \uXXXX escapes, lower-case hex; upper: upper-case hex; double: \\uXXXX escapes;
#   ascii: the name as it stands; nopicture: the entry has its icon only (no picture, no name)
PEOPLE = [
    ("1001", "林雅婷", "Taipei, Taiwan", "plain"),
    ("1002", "陳志明", "National Taiwan University", "plain"),
    ("1003", "王美玲", "", "plain"),  # no networks; the next friend has some
    ("1004", "張家豪", "Tainan, Taiwan", "plain"),
    ("1005", "李怡君", "Kaohsiung, Taiwan", "upper"),
    ("1006", "黃俊傑", "National Tsing Hua University", "double"),
    ("1007", "Amy Wu", "New York, NY", "ascii"),
    ("1008", "许晓峰", "Xiamen, China", "plain"),  # simplified characters code page 950 lacks
    ("1009", "鄭雅文😀", "Taichung, Taiwan", "plain"),  # a character beyond the BMP
    ("1010", "許文龍", "Tainan, Taiwan", "nopicture"),
    ("1011", "吳淑芬", "Taipei, Taiwan", "plain"),
    ("1012", "劉建宏", "Hsinchu, Taiwan", "plain"),
    ("1013", "蔡佩珊", "National Taiwan University", "plain"),
    ("1014", "楊宗翰", "", "plain"),
    ("1015", "周子瑜", "Tainan, Taiwan", "plain"),
    ("1016", "謝欣怡", "Kaohsiung, Taiwan", "plain"),
    ("1017", "郭台生", "Taipei, Taiwan", "plain"),
    ("1018", "洪秀柱", "Taoyuan, Taiwan", "plain"),
    ("1019", "邱淑貞", "", "plain"),
    ("1020", "曾國城", "Taipei, Taiwan", "plain"),
    ("1021", "廖文強", "Yilan, Taiwan", "plain"),
    ("1022", "賴清華", "Tainan, Taiwan", "plain"),
    ("1023", "徐若瑄", "Taipei, Taiwan", "plain"),
    ("1024", "葉玉卿", "Hualien, Taiwan", "plain"),
    ("1025", "潘瑋柏", "National Chengchi University", "plain"),
    ("1026", "羅大佑", "Taipei, Taiwan", "plain"),
    ("1027", "蕭敬騰", "", "plain"),
    ("1028", "簡嘉芳", "Chiayi, Taiwan", "plain"),
    ("1029", "Ben Lee", "Vancouver, BC", "ascii"),
    ("1030", "余光中", "Kaohsiung, Taiwan", "plain"),
    ("1031", "高凌風", "Taichung, Taiwan", "plain"),
    ("1032", "何潤東", "Taipei, Taiwan", "plain"),
    ("1033", "方季惟", "Keelung, Taiwan", "plain"),
    ("1034", "江蕙", "Taipei, Taiwan", "plain"),
    ("1035", "孫燕姿", "Singapore", "plain"),
    ("1036", "馬念先", "Taipei, Taiwan", "plain"),  # keeps the friends list private
]
MEMBER = "1001"
PRIVATE = "1036"


def friendships():
    """Symmetric friend lists: the member knows 1002..1016; everyone else sits on a ring with
    chords, so circles overlap."""
    ids = [p[0] for p in PEOPLE]
    friends = {i: [] for i in ids}

    def link(a, b):
        if a != b and b not in friends[a]:
            friends[a].append(b)
            friends[b].append(a)

    for other in ids[1:16]:
        link(MEMBER, other)
    ring = [i for i in ids[1:] if i != PRIVATE]
    rng = random.Random(1001)
    for k, a in enumerate(ring):
        link(a, ring[(k + 1) % len(ring)])
        link(a, ring[(k + 3) % len(ring)])
        link(a, ring[rng.randrange(len(ring))])
    for other in ("1002", "1017", "1020"):
        link(PRIVATE, other)
    return friends


# --- pictures --------------------------------------------------------------------------------

def png(width, height, pixels):
    """An 8-bit RGB PNG from rows of (r, g, b) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def face(seed, size):
    """A simple face on a coloured ground: skin, hair, two eyes and a smile."""
    rng = random.Random(seed)
    ground = rng.choice([(66, 133, 244), (219, 68, 55), (244, 180, 0), (15, 157, 88),
                         (171, 71, 188), (0, 172, 193), (255, 112, 67), (92, 107, 192)])
    skin = rng.choice([(255, 224, 189), (241, 194, 125), (224, 172, 105), (198, 134, 66)])
    hair = rng.choice([(35, 25, 20), (80, 50, 30), (20, 20, 20), (120, 80, 40)])
    s = size / 50.0
    cx, cy, r = 25 * s, 27 * s, 15 * s
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - cx, y - cy
            d2 = dx * dx + dy * dy
            c = ground
            if d2 <= (r + 3 * s) ** 2 and y < cy - 2 * s:
                c = hair
            if d2 <= r * r and not (y < cy - 8 * s and abs(dx) < r):
                c = skin
            for ex in (-6 * s, 6 * s):
                if (x - cx - ex) ** 2 + (y - cy + 2 * s) ** 2 <= (2 * s) ** 2:
                    c = (30, 30, 30)
            if abs(d2 ** 0.5 - 8 * s) < 1.2 * s and y > cy + 3 * s:
                c = (160, 40, 40)
            row.append(c)
        rows.append(row)
    return png(size, size, rows)


# --- pages -----------------------------------------------------------------------------------

def esc_url(url):
    """A URL as a script string literal writes it: every "/" as "\\/"."""
    return url.replace("/", "\\/")


def esc_name(name, style):
    if style == "ascii":
        return name
    units = []
    for ch in name:
        code = ord(ch)
        if code < 0x80:
            units.append(ch)
            continue
        if code > 0xFFFF:
            code -= 0x10000
            pair = [0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)]
        else:
            pair = [code]
        for u in pair:
            if style == "upper":
                units.append("\\u%04X" % u)
            elif style == "double":
                units.append("\\\\u%04x" % u)
            else:
                units.append("\\u%04x" % u)
    return "".join(units)


HEAD = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title>
<style>body{{font-family:sans-serif;margin:0;background:#eceff5}}#bar{{background:#3b5998;color:#fff;padding:6px 12px}}
#bar a{{color:#fff;text-decoration:none;margin-right:16px}}.page{{background:#fff;margin:12px;padding:12px;border:1px solid #ccc}}
.friend{{display:inline-block;width:130px;vertical-align:top;margin:6px;font-size:12px}}.friend .photo{{width:100px;height:100px}}
td{{font-size:12px}}</style>{script}</head>
<body><div id="bar"><div class="fb_menu_title"><a href="{root}profile.php?id={member}&amp;ref=profile">Profile</a></div>
<a href="{root}home.php">Home</a> <a href="{root}friends/?id={member}">Friends</a> <a href="{library}/">Library</a></div>
"""


def page_head(title, script=""):
    return HEAD.format(title=title, script=script, root=ROOT, member=MEMBER, library=LIBRARY)


def home_page(people):
    name = people[MEMBER][0]
    return page_head("Facebook | Home") + f"""<div class="page"><h2>Welcome, {name}</h2>
<div class="status"><a href="{ROOT}profile.php?id={MEMBER}" class="home_status_editor_photo"><img src="{ROOT}pics/{MEMBER}.png" alt="{name}" width="50" height="50"></a>
<span>What are you doing right now?</span></div>
<p>News feed: your friends updated their profiles.</p>
<p><a href="{LIBRARY}/">Taiwan history digital library (demo)</a></p>
</div></body></html>
"""


def profile_page(pid, people, friends):
    name, networks, _ = people[pid]
    rows = "".join(f'<li><a href="{ROOT}profile.php?id={f}">{people[f][0]}</a></li>'
                   for f in friends[pid][:6])
    return page_head(f"Facebook | {name}") + f"""<div class="page"><h1>{name}</h1>
<img src="{ROOT}pics/{pid}_n.png" alt="{name}" width="100" height="100">
<table><tr><td>Networks:</td><td>{networks or "-"}</td></tr></table>
<p><a href="{ROOT}friends/?id={pid}">{name}'s friends ({len(friends[pid])})</a></p>
<ul>{rows}</ul>
</div></body></html>
"""


FRIENDS_SCRIPT = """
<script>
var Friends = {
  initialize: function (data) {
    var run = function () { document.getElementById("friends_list").innerHTML = data.html; };
    if (document.readyState == "loading") document.addEventListener("DOMContentLoaded", run); else run();
  },
  friendClick: function (link, event, id) {
    window.location.href = "/profile.php?id=" + id;
    return false;
  }
};
</script>"""


def friend_entry(fid, people):
    name, networks, style = people[fid]
    icon = esc_url(f"{ROOT}pics/{fid}.png")
    picture = esc_url(f"{ROOT}pics/{fid}_n.png")
    out = ('<div class=\\"friend\\"><a href=\\"#\\" onclick=\\"return Friends.friendClick(this, event, '
           f'{fid});\\"><img src=\\"{icon}\\" class=\\"icon\\" width=\\"50\\" height=\\"50\\"\\/><\\/a>')
    if style != "nopicture":
        out += (f'<br\\/><img src=\\"{picture}\\" alt=\\"{esc_name(name, style)}\\" '
                'class=\\"photo\\"\\/>')
    if networks:
        out += f'<table><tr><td>Networks:<\\/td><td>{networks}<\\/td><\\/tr><\\/table>'
    return out + '<\\/div>'


def friends_page(pid, people, friends):
    name = people[pid][0]
    head = page_head(f"Facebook | {name}'s Friends", FRIENDS_SCRIPT)
    if pid == PRIVATE:
        return head + f"""<div class="page"><h2>{name}'s Friends</h2>
<p>{name} only shares the friends list with friends.</p></div></body></html>
"""
    entries = [friend_entry(f, people) for f in friends[pid]]
    if pid == MEMBER:
        # A half-saved entry: a call without an id right before the next friend's. Its id word
        # is missing, so it is skipped.
        entries[4] = entries[4].replace("return Friends.friendClick",
                                        "return Friends.friendClick(this, event, ) Friends.friendClick", 1)
    html = "".join(entries)
    return head + f"""<div class="page"><h2>{name}'s Friends ({len(friends[pid])})</h2>
<div id="friends_list">Loading...</div></div>
<script type="text/javascript">
Friends.initialize({{"owner":"{pid}","count":{len(friends[pid])},"html":"{html}"}});
</script>
</body></html>
"""


# --- library ---------------------------------------------------------------------------------

LIBRARY_SCRIPT = """
<script>
function LongQueryFun(query) { window.location.href = "/thdl/THDL/RetrieveDocs.php" + query; }
</script>"""

# query, page name, sections: (title, [(tag, count)]) in page order
SEARCHES = [
    ("林爽文", "lin-shuangwen", [
        ("人名", [("林爽文", 128), ("莊大田", 41), ("福康安", 37), ("柴大紀", 22)]),
        ("地名", [("彰化縣", 64), ("大里杙", 19), ("諸羅縣", 33)]),
        ("其他", [("天地會", 52), ("義民", 28)]),
    ]),
    ("福康安", "fu-kangan", [
        ("人名", [("福康安", 90), ("林爽文", 37), ("乾隆", 45)]),
        ("地名", [("鹿港", 17), ("諸羅縣", 12)]),
        ("其他", [("義民", 9)]),
    ]),
    ("臺南", "tainan-places", [
        ("地名", [("臺灣府", 210), ("安平", 75), ("赤崁", 31)]),
    ]),
]


def library_page(query, sections):
    rows = []
    for title, tags in sections:
        rows.append(f'<tr><td class="TagInListTitle" colspan="4"><font size="-1">{title}</font></td></tr>')
        for tag, count in tags:
            argument = f"?tag={tag}&amp;type={title}"
            rows.append(f'<tr><td><a class="TagLink" title="{title}({tag})" '
                        f'href="javascript:LongQueryFun(\'{argument}\')">{tag}</a></td>'
                        f'<td><font size="-1">篇數</font></td><td><font size="-1">{count}</font></td>'
                        '<td></td></tr>')
    table = "\n".join(rows)
    return f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>THDL 臺灣歷史數位圖書館</title>{LIBRARY_SCRIPT}</head>
<body><p><a href="{LIBRARY}/">THDL</a> | <a href="{ROOT}home.php">Facebook</a></p>
<form action="{LIBRARY}/search/" method="get"><span class="SearchTitle">文件搜尋</span>
<input type="text" name="query" value="{query}" size="30"></form>
<table class="TagList">
{table}
</table>
</body></html>
"""


def library_index():
    links = "".join(f'<li><a href="{LIBRARY}/search/{slug}.html">{q}</a></li>' for q, slug, _ in SEARCHES)
    return f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>THDL 臺灣歷史數位圖書館</title></head>
<body><h1>臺灣歷史數位圖書館 (demo)</h1><p>Tag searches:</p><ul>{links}</ul>
<p><a href="{ROOT}home.php">Back to the social site</a></p></body></html>
"""


DOCUMENTS = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>THDL 文件</title></head>
<body><h1>文件列表</h1><p>The documents of a tag are not part of the demo.</p>
<p><a href="{LIBRARY}/">THDL</a></p></body></html>
"""


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_demo_site.py OUTPUT_FOLDER")
    out = sys.argv[1]
    people = {pid: (name, networks, style) for pid, name, networks, style in PEOPLE}
    friends = friendships()

    def write(rel, data):
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))

    write("index.html", home_page(people))
    write("home.php", home_page(people))
    for pid in people:
        write(f"profile/{pid}.html", profile_page(pid, people, friends))
        write(f"friends/{pid}.html", friends_page(pid, people, friends))
        write(f"pics/{pid}.png", face(int(pid), 50))
        write(f"pics/{pid}_n.png", face(int(pid), 100))
    write("thdl/index.html", library_index())
    write("thdl/THDL/RetrieveDocs.php", DOCUMENTS)
    for query, slug, sections in SEARCHES:
        write(f"thdl/search/{slug}.html", library_page(query, sections))


if __name__ == "__main__":
    main()
