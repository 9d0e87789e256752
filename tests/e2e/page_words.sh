# What a reader of a page must see of it, and what the browser showed, as
# words; sourced by the scripts that read pages to their end. They have set
# `work` (their temporary directory) and defined `area` (the page area's
# rows, one a line).

# The visible text of a page, as words of letters and digits only, one per
# line: what a reader must see of it in the end, whatever the layout.
page_words() {
  python3 - "$1" <<'PY'
import html.parser, re, sys
# Text inside a line: no word ends at these tags ("<tt>do</tt>-loop" is one word).
INLINE = {"a", "b", "i", "u", "em", "strong", "tt", "code", "kbd", "var", "samp", "cite", "span", "small", "big", "font", "sub", "sup"}
class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.skip = 0
        self.out = []
    def handle_starttag(self, tag, attrs):
        if tag not in INLINE:
            self.out.append(" ")
        if tag in ("head", "title", "script", "style"):
            self.skip += 1
        if tag == "img":
            alt = dict(attrs).get("alt")
            if alt and not self.skip:
                self.out.append(" " + alt + " ")
    def handle_endtag(self, tag):
        if tag not in INLINE:
            self.out.append(" ")
        if tag in ("head", "title", "script", "style") and self.skip:
            self.skip -= 1
    def handle_data(self, data):
        if not self.skip:
            self.out.append(data)
p = Text()
p.feed(open(sys.argv[1], encoding="utf-8", errors="replace").read())
text = "".join(p.out)
# The screen's forms of the characters code page 437 lacks, as the browser writes them.
for fancy, plain in (("\u201c", '"'), ("\u201d", '"'), ("\u2018", "'"), ("\u2019", "'"), ("\u2013", "-"), ("\u2014", "-"),
                     ("\u00a9", "(c)"), ("\u00ae", "(R)"), ("\u2122", "(TM)"), ("\u20ac", "EUR"), ("\u2026", "...")):
    text = text.replace(fancy, plain)
for w in re.split(r"\s+", text):
    w = w.strip("\"'()[]{}<>.,;:!?*-")
    if re.fullmatch(r"[A-Za-z0-9]+", w):
        print(w)
PY
}
# The same for text shown on the screen (standard input).
shown_words() {
  tr -s ' \t' '\n\n' | sed "s/^[][\"'(){}<>.,;:!?*-]*//; s/[][\"'(){}<>.,;:!?*-]*\$//" | grep -xE '[A-Za-z0-9]+'
}

# Appends the page area to $work/read.txt, without the rows that the last
# screen already showed at its bottom (Down adds below what was there).
read_screen() {
  area > "$work/screen.txt"
  python3 - "$work/read.txt" "$work/screen.txt" <<'PY'
import sys
try:
    have = open(sys.argv[1]).read().splitlines()
except FileNotFoundError:
    have = []
new = open(sys.argv[2]).read().splitlines()
overlap = 0
for k in range(min(len(have), len(new)), 0, -1):
    if have[-k:] == new[:k]:
        overlap = k
        break
with open(sys.argv[1], "w") as f:
    f.write("\n".join(have + new[overlap:]) + "\n")
PY
}
