# Compares where objects are in two pictures of one view, coarsely.
#   compare_silhouettes.py WINDOW.png WINDOW_WITHOUT_OBJECTS.png OTHER.png R,G,B
# The window's objects are the pixels where its picture differs from the same view drawn
# without objects; the other program's are the pixels that are not its background colour.
# Both masks are taken on 8 x 8 cells (a cell counts when most of its pixels do). Prints the
# cells of each mask, their intersection over union, and the share of the shared cells whose
# mean object colours agree in chromaticity (colour divided by brightness) within 0.08.
import sys

from PIL import Image

window, empty, other = (Image.open(p).convert('RGB') for p in sys.argv[1:4])
background = tuple(int(v) for v in sys.argv[4].split(','))
if not (window.size == empty.size == other.size):
    sys.exit('the pictures differ in size')
W, H = window.size
wp, ep, op = window.load(), empty.load(), other.load()
CELL = 8


def ours(x, y):
    a, b = wp[x, y], ep[x, y]
    return max(abs(a[i] - b[i]) for i in range(3)) > 24


def theirs(x, y):
    c = op[x, y]
    return max(abs(c[i] - background[i]) for i in range(3)) > 20


cw, ch = W // CELL, H // CELL
a = [[False] * cw for _ in range(ch)]
b = [[False] * cw for _ in range(ch)]
means = {}
for j in range(ch):
    for i in range(cw):
        na = nb = 0
        sa, sb = [0, 0, 0], [0, 0, 0]
        for y in range(j * CELL, (j + 1) * CELL):
            for x in range(i * CELL, (i + 1) * CELL):
                if ours(x, y):
                    na += 1
                    sa = [s + c for s, c in zip(sa, wp[x, y])]
                if theirs(x, y):
                    nb += 1
                    sb = [s + c for s, c in zip(sb, op[x, y])]
        a[j][i] = na > CELL * CELL // 2
        b[j][i] = nb > CELL * CELL // 2
        if a[j][i] and b[j][i]:
            means[(j, i)] = (sa, sb)


def chroma(s):
    total = sum(s) + 1e-6
    return [v / total for v in s]


inter = len(means)
union = sum(a[j][i] or b[j][i] for j in range(ch) for i in range(cw))
agree = sum(max(abs(p - q) for p, q in zip(chroma(sa), chroma(sb))) < 0.08
            for sa, sb in means.values())
print('window %d other %d iou %.3f colours %.3f' % (
    sum(map(sum, a)), sum(map(sum, b)), inter / union if union else 0.0,
    agree / inter if inter else 0.0))
