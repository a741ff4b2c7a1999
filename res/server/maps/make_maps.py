#!/usr/bin/env python3
"""Writes map1.json .. map4.json beside this script.

The boards are laid out on the grid the client projects: a cell (x, y) is drawn as a diamond
whose left edge is at (y - x) * 50 and whose top edge is (x + y) * 25 below the picture's top.
Each road is a rectangle in (x, y), so it shows as a diamond ring on the picture. Lots sit
inside and outside the ring beside plain grids. Run it again after changing a layout; the
server checks every file when it starts and tests/unit/rules checks them too.
"""
import json
import os

NORTH, SOUTH, WEST, EAST = 1, 2, 3, 4
OFFSET = {NORTH: (-1, 0), SOUTH: (1, 0), EAST: (0, -1), WEST: (0, 1)}
OPPOSITE = {NORTH: SOUTH, SOUTH: NORTH, EAST: WEST, WEST: EAST}
BASE_PRICE = {1: 800, 2: 2000, 3: 3600}


def ring_cells(a, b, l1, l2):
    """Cells of the ring in walking order and the edge each one starts."""
    cells = []
    for y in range(b, b + l2):  # top edge, walking west
        cells.append(((a, y), 0))
    for x in range(a, a + l1):  # right edge, walking south
        cells.append(((x, b + l2), 1))
    for y in range(b + l2, b, -1):  # bottom edge, walking east
        cells.append(((a + l1, y), 2))
    for x in range(a + l1, a, -1):  # left edge, walking north
        cells.append(((x, b), 3))
    return cells


# For each edge: (side inside the ring, side outside).
EDGE_SIDES = {0: (SOUTH, NORTH), 1: (EAST, WEST), 2: (NORTH, SOUTH), 3: (WEST, EAST)}


class Builder:
    def __init__(self, layout):
        self.layout = layout
        self.width, self.height = layout["width"], layout["height"]
        self.umax = (self.width - 100) // 50
        self.vmax = (self.height - 50) // 25
        a, b, l1, l2 = layout["ring"]
        self.ring = ring_cells(a, b, l1, l2)
        self.cells = [c for c, _ in self.ring] + layout.get("shortcut", [])
        self.edge = [e for _, e in self.ring] + [-1] * len(layout.get("shortcut", []))
        self.index = {c: i for i, c in enumerate(self.cells)}
        self.kinds = [0] * len(self.cells)
        for i, k in layout["kinds"].items():
            self.kinds[i] = k
        self.used = set(self.cells)
        self.houses = []
        self.serves = [-1] * len(self.cells)
        self.street_of = [-1] * len(self.cells)
        self.streets = []

    def on_picture(self, x, y):
        return x >= 0 and y >= 0 and 0 <= y - x <= self.umax and 0 <= x + y <= self.vmax

    def footprint(self, x, y, n):
        return [(x - i, y + j) for i in range(n) for j in range(n)]

    def fits(self, x, y, n):
        cells = self.footprint(x, y, n)
        return all(self.on_picture(cx, cy) and (cx, cy) not in self.used for cx, cy in cells)

    def anchors(self, cell, side, n):
        """Anchors of an n-lot on `side` of `cell`, the lot spanning the cell along the road."""
        x, y = cell
        out = []
        for k in range(n):
            if side == NORTH:
                out.append((x - 1, y - k))
            elif side == SOUTH:
                out.append((x + n, y - k))
            elif side == EAST:
                out.append((x + k, y - n))
            else:
                out.append((x + k, y + 1))
        return out

    def place(self, pos, side, n, valid=True):
        for ax, ay in self.anchors(self.cells[pos], side, n):
            if self.fits(ax, ay, n):
                for c in self.footprint(ax, ay, n):
                    self.used.add(c)
                price = BASE_PRICE[n] + 100 * ((ax * 7 + ay * 3) % 5)
                self.houses.append({"id": n * 100, "x": ax, "y": ay, "dir": side,
                                    "eprice": price, "street": -1, "valid": valid})
                return len(self.houses) - 1
        return -1

    def adjacent_lot(self, pos, street):
        """A lot of this street that touches the grid, to share."""
        x, y = self.cells[pos]
        for h, lot in enumerate(self.houses):
            if lot["street"] != street or not lot["valid"]:
                continue
            n = lot["id"] // 100
            for cx, cy in self.footprint(lot["x"], lot["y"], n):
                if abs(cx - x) + abs(cy - y) == 1:
                    return h
        return -1

    def build(self):
        layout = self.layout
        # Streets: runs of plain ring grids on one edge.
        run = []
        runs = []
        for i, ((_, _), e) in enumerate(self.ring):
            corner = i > 0 and self.ring[i - 1][1] != e
            if self.kinds[i] != 0 or corner:
                if run:
                    runs.append(run)
                run = [] if self.kinds[i] != 0 else [i]
            else:
                run.append(i)
        if run:
            runs.append(run)
        sizes = layout["sizes"]
        lot_no = 0
        for run in runs:
            street = len(self.streets)
            members = []
            for pos in run:
                inside, outside = EDGE_SIDES[self.edge[pos]]
                n = layout.get("force", {}).get(pos, sizes[lot_no % len(sizes)])
                order = (inside, outside) if lot_no % 3 != 2 else (outside, inside)
                h = -1
                for side in order:
                    for size in (n, 1):
                        h = self.place(pos, side, size)
                        if h >= 0:
                            break
                    if h >= 0:
                        break
                if h >= 0:
                    self.houses[h]["street"] = street
                    lot_no += 1
                else:
                    h = self.adjacent_lot(pos, street)
                if h >= 0:
                    self.serves[pos] = h
                    members.append(pos)
            if members:
                for pos in run:
                    self.street_of[pos] = street
                self.streets.append({"roadgrids": run, "houses": []})
        # Lots that exist on no board: drawn nowhere, served by nothing.
        for cell in layout.get("invalid", []):
            x, y, n = cell
            if self.fits(x, y, n):
                for c in self.footprint(x, y, n):
                    self.used.add(c)
                self.houses.append({"id": n * 100, "x": x, "y": y, "dir": 2,
                                    "eprice": BASE_PRICE[n], "street": -1, "valid": False})
        for h, lot in enumerate(self.houses):
            if lot["street"] >= 0:
                self.streets[lot["street"]]["houses"].append(h)

    def neighbours(self, pos):
        x, y = self.cells[pos]
        out = {}
        for d, (dx, dy) in OFFSET.items():
            out[d] = self.index.get((x + dx, y + dy), -1)
        return out

    def to_json(self):
        roads = []
        for i, (x, y) in enumerate(self.cells):
            nb = self.neighbours(i)
            roads.append({"id": self.kinds[i], "x": x, "y": y, "north": nb[NORTH],
                          "south": nb[SOUTH], "east": nb[EAST], "west": nb[WEST],
                          "house": self.serves[i], "street": self.street_of[i]})
        starts = []
        ring = len(self.ring)
        for seat in range(4):
            pos = self.layout["starts"][seat]
            nxt = (pos + 1) % ring
            (x0, y0), (x1, y1) = self.cells[pos], self.cells[nxt]
            d = [k for k, v in OFFSET.items() if v == (x1 - x0, y1 - y0)][0]
            starts.append({"pos": pos, "dir": d})
        return {"pic": self.layout["name"] + ".png", "width": self.width, "height": self.height,
                "streets": self.streets, "roadgrids": roads, "houses": self.houses,
                "starts": starts}


MAPS = [
    {
        "name": "map1", "width": 1600, "height": 960, "ring": (0, 12, 8, 10),
        # every kind once, two vortexes facing each other across the ring
        "kinds": {0: 7, 4: 1, 7: 9, 10: 6, 13: 11, 15: 2, 18: 10, 21: 5, 23: 4, 25: 8,
                  28: 9, 31: 11, 33: 3},
        "sizes": [1, 2, 1, 1, 2], "force": {2: 3},
        "starts": [1, 11, 19, 29],
    },
    {
        "name": "map2", "width": 1800, "height": 1080, "ring": (0, 14, 10, 12),
        "kinds": {0: 7, 6: 9, 12: 6, 17: 10, 22: 1, 28: 8, 34: 6, 39: 10, 42: 4},
        "sizes": [1, 1, 1, 1, 2, 1, 1, 3],
        "starts": [1, 13, 23, 35],
    },
    {
        "name": "map3", "width": 2000, "height": 1200, "ring": (0, 15, 12, 14),
        "kinds": {0: 7, 7: 9, 14: 6, 20: 10, 26: 2, 33: 8, 40: 6, 46: 10, 50: 5},
        "sizes": [2, 3, 1, 1, 2, 3, 2],
        "starts": [1, 15, 27, 41],
    },
    {
        "name": "map4", "width": 2400, "height": 1400, "ring": (0, 17, 14, 18),
        "kinds": {0: 7, 6: 1, 11: 9, 18: 6, 24: 10, 27: 11, 32: 8, 38: 3, 45: 9, 50: 6,
                  55: 10, 59: 11, 62: 4, 64: 5, 70: 10},
        "sizes": [1, 2, 1, 3, 2, 1],
        # a road across the middle: both of its ends are forks
        "shortcut": [(x, 26) for x in range(1, 14)],
        "invalid": [(5, 21, 2), (9, 31, 1), (7, 24, 1)],
        "starts": [1, 19, 33, 51],
    },
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for layout in MAPS:
        b = Builder(layout)
        b.build()
        with open(os.path.join(here, layout["name"] + ".json"), "w") as f:
            json.dump(b.to_json(), f, indent=1)
            f.write("\n")
        valid = [h for h in b.houses if h["valid"]]
        print("%s: %d road grids, %d lots (%d valid), %d streets, sizes %s" % (
            layout["name"], len(b.cells), len(b.houses), len(valid), len(b.streets),
            sorted(set(h["id"] for h in valid))))


if __name__ == "__main__":
    main()
