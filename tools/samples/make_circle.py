#!/usr/bin/env python3
"""Writes data/samples/circle.txt: a circle of friends of a few dozen people whose friends overlap,
with a few places and other things, in the graph file format the program saves.

The output is committed; run this again only to change the sample:
    python3 tools/samples/make_circle.py > data/samples/circle.txt
"""
import math
import random
import sys

FIRST = ["Alice", "Bruno", "Chen", "Dana", "Emeka", "Farah", "Goran", "Hana", "Ivan", "Jun",
         "Kofi", "Lena", "Mateo", "Nadia", "Omar", "Priya", "Quinn", "Rosa", "Sven", "Tariq",
         "Uma", "Viktor", "Wen", "Ximena", "Yusuf", "Zoe", "Aiko", "Bilal", "Carmen", "Dmitri",
         "Elif", "Felix", "Greta", "Hugo", "Ines", "Jonas"]
LAST = ["Moreau", "Silva", "Wang", "Kowalski", "Okafor", "Haddad", "Novak", "Sato", "Petrov",
        "Lim", "Mensah", "Berg", "Rossi", "Aziz", "Farouk", "Rao", "Kelly", "Diaz", "Lund",
        "Khan", "Iyer", "Horvat", "Zhou", "Reyes", "Demir", "Clark", "Mori", "Qureshi", "Vega",
        "Orlov", "Yilmaz", "Wolf", "Engel", "Blanc", "Costa", "Falk"]
NETWORKS = ["Riverside High", "Northgate University", "Harbour Works", "City Choir"]
# Code page 950 (Big5) names of two places, as the library scraper writes them.
PLACES = [("\xa5\x78\xa5\x5f", "Taipei"), ("\xb0\xaa\xb6\xaf", "Kaohsiung")]
SITE = "http://social.example"


def main():
    rng = random.Random(2026)
    out = []
    people = []
    for i, (first, last) in enumerate(zip(FIRST, LAST)):
        member = str(100000100 + i * 37)
        angle = 2 * math.pi * i / len(FIRST)
        pos = (60 * math.cos(angle), rng.uniform(-15, 15), 60 * math.sin(angle))
        people.append(member)
        out.append(("Node", member, {
            "HyperLink": f"{SITE}/profile.php?id={member}",
            "Type": "0",
            "Pos": "%0.3f %0.3f %0.3f" % pos,
            "Info": f"{first} {last}",
            "Networks": NETWORKS[i % len(NETWORKS)] if i % 3 else "",
            "Icon": f"{SITE}/pics/{member}_q.jpg",
            "Picture": f"{SITE}/pics/{member}_n.jpg",
        }))
    for j, (big5, latin) in enumerate(PLACES):
        out.append(("Node", big5, {
            "HyperLink": "", "Type": "1",
            "Pos": "%0.3f %0.3f %0.3f" % (rng.uniform(-20, 20), 30 + 10 * j, rng.uniform(-20, 20)),
            "Info": "", "Networks": latin, "Icon": "", "Picture": ""}))
    out.append(("Node", "choir", {
        "HyperLink": "", "Type": "2", "Pos": "0.000 -30.000 0.000", "Info": "City Choir",
        "Networks": "", "Icon": "", "Picture": ""}))

    links = set()
    n = len(people)
    for i in range(n):
        # Neighbours on the circle, plus a few chords so that circles of friends overlap.
        for step in (1, 2):
            links.add((people[i], people[(i + step) % n]))
        for _ in range(2):
            j = rng.randrange(n)
            if j != i and (people[j], people[i]) not in links:
                links.add((people[i], people[j]))
    for i in range(0, n, 5):
        links.add((people[i], PLACES[i % 2][0]))
    for i in range(3, n, 3):
        links.add((people[i], "choir"))

    w = sys.stdout.buffer
    for _, name, keys in out:
        w.write(b"Node " + name.encode("latin-1") + b"\r\n{\r\n")
        for key in ("HyperLink", "Type", "Pos", "Info", "Networks", "Icon", "Picture"):
            w.write(b"\t" + key.encode() + b" " + keys[key].encode("latin-1") + b"\r\n")
        w.write(b"}\r\n")
    for a, b in sorted(links):
        w.write(b"Link " + a.encode("latin-1") + b" " + b.encode("latin-1") + b"\r\n{\r\n")
        w.write(b"\tK 2.000000\r\n\tValue 0\r\n}\r\n")


if __name__ == "__main__":
    main()
