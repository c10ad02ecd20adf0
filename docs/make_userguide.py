#!/usr/bin/env python3
"""Builds userguide.pdf from docs/userguide.txt with ReportLab (Debian's python3-reportlab).

    make_userguide.py SOURCE OUTPUT.pdf [--root FOLDER]

Pictures named in the text are read relative to --root (the repository). The output is the
same for the same input: no dates or random ids go into the file.
"""
import argparse
import html
import io
import re
import sys

try:
    from PIL import Image as PILImage
    from reportlab.lib import colors
    from reportlab.lib.enums import TA_CENTER
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle, getSampleStyleSheet
    from reportlab.lib.units import mm
    from reportlab.platypus import (Image, KeepTogether, ListFlowable, ListItem, PageBreak,
                                    Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle)
except ImportError as error:  # pragma: no cover - reported to the build
    sys.exit("make_userguide.py: %s (scripts/setup.sh installs python3-reportlab)" % error)

ACCENT = colors.HexColor("#E07A1F")
INK = colors.HexColor("#202326")
RULE = colors.HexColor("#C9CDD2")
SHADE = colors.HexColor("#EEF0F2")


def styles():
    base = getSampleStyleSheet()
    s = {
        "body": ParagraphStyle("body", parent=base["BodyText"], fontName="Helvetica", fontSize=10,
                               leading=14, textColor=INK, spaceAfter=6),
        "cell": ParagraphStyle("cell", parent=base["BodyText"], fontName="Helvetica", fontSize=9,
                               leading=12, textColor=INK),
        "head": ParagraphStyle("head", parent=base["BodyText"], fontName="Helvetica-Bold", fontSize=9,
                               leading=12, textColor=colors.white),
        "h1": ParagraphStyle("h1", parent=base["Heading1"], fontName="Helvetica-Bold", fontSize=17,
                             leading=21, textColor=INK, spaceBefore=14, spaceAfter=8, keepWithNext=1),
        "h2": ParagraphStyle("h2", parent=base["Heading2"], fontName="Helvetica-Bold", fontSize=12.5,
                             leading=16, textColor=ACCENT, spaceBefore=10, spaceAfter=5, keepWithNext=1),
        "caption": ParagraphStyle("caption", parent=base["BodyText"], fontName="Helvetica-Oblique",
                                  fontSize=8.5, leading=11, textColor=colors.HexColor("#55595E"),
                                  spaceBefore=3, spaceAfter=10, alignment=TA_CENTER),
        "title": ParagraphStyle("title", parent=base["Title"], fontName="Helvetica-Bold", fontSize=34,
                                leading=40, textColor=INK, spaceAfter=4),
        "subtitle": ParagraphStyle("subtitle", parent=base["Title"], fontName="Helvetica", fontSize=15,
                                   leading=20, textColor=ACCENT, spaceAfter=4),
        "version": ParagraphStyle("version", parent=base["Title"], fontName="Helvetica", fontSize=10,
                                  leading=14, textColor=colors.HexColor("#55595E"), spaceAfter=18),
    }
    return s


def inline(text):
    """Escapes the text and turns *bold* and _italic_ into ReportLab's markup."""
    text = html.escape(text, quote=False)
    text = re.sub(r"\*([^*]+)\*", r"<b>\1</b>", text)
    text = re.sub(r"(?<![\w/])_([^_]+)_(?![\w])", r"<i>\1</i>", text)
    return text


def picture(root, entry, width, st):
    """@image path | caption | crop x,y,w,h | width fraction"""
    parts = [p.strip() for p in entry.split("|")]
    parts += [""] * (4 - len(parts))
    path, caption, crop, fraction = parts[:4]
    image = PILImage.open("%s/%s" % (root, path)).convert("RGB")
    if crop:
        x, y, w, h = (int(v) for v in crop.split(","))
        image = image.crop((x, y, x + w, y + h))
    data = io.BytesIO()
    image.save(data, format="PNG", optimize=True)
    data.seek(0)
    drawn = width * (float(fraction) if fraction else 1.0)
    flow = Image(data, width=drawn, height=drawn * image.height / image.width)
    frame = Table([[flow]], colWidths=[drawn + 4])
    frame.setStyle(TableStyle([("BOX", (0, 0), (-1, -1), 0.6, RULE),
                               ("LEFTPADDING", (0, 0), (-1, -1), 2), ("RIGHTPADDING", (0, 0), (-1, -1), 2),
                               ("TOPPADDING", (0, 0), (-1, -1), 2), ("BOTTOMPADDING", (0, 0), (-1, -1), 2)]))
    items = [frame]
    if caption:
        items.append(Paragraph(inline(caption), st["caption"]))
    return KeepTogether(items)


def table(rows, width, st):
    columns = max(len(r) for r in rows)
    rows = [r + [""] * (columns - len(r)) for r in rows]
    # The last column holds the explanation and gets the room that is left.
    lengths = [max(len(r[c]) for r in rows) for c in range(columns)]
    if columns == 2:
        widths = [min(0.3, max(0.16, lengths[0] / 120.0))]
    else:
        widths = [min(0.22, max(0.13, lengths[c] / 110.0)) for c in range(columns - 1)]
    widths = [w * width for w in widths]
    widths.append(width - sum(widths))
    data = [[Paragraph(inline(c), st["head"]) for c in rows[0]]]
    for r in rows[1:]:
        data.append([Paragraph(("<b>%s</b>" % inline(c)) if i == 0 else inline(c), st["cell"])
                     for i, c in enumerate(r)])
    t = Table(data, colWidths=widths, repeatRows=1, hAlign="LEFT")
    style = [("BACKGROUND", (0, 0), (-1, 0), INK),
             ("VALIGN", (0, 0), (-1, -1), "TOP"),
             ("LINEBELOW", (0, 1), (-1, -1), 0.4, RULE),
             ("TOPPADDING", (0, 0), (-1, -1), 3), ("BOTTOMPADDING", (0, 0), (-1, -1), 4)]
    for i in range(2, len(data), 2):
        style.append(("BACKGROUND", (0, i), (-1, i), SHADE))
    t.setStyle(TableStyle(style))
    return [t, Spacer(1, 8)]


def parse(source, root, width, st):
    story, paragraph, bullets, rows = [], [], [], []
    meta = {}

    def flush():
        if paragraph:
            story.append(Paragraph(inline(" ".join(paragraph)), st["body"]))
            paragraph.clear()
        if bullets:
            story.append(ListFlowable([ListItem(Paragraph(inline(b), st["body"]), leftIndent=12)
                                       for b in bullets], bulletType="bullet", start="\u2022",
                                      leftIndent=12, bulletColor=ACCENT))
            bullets.clear()
        if rows:
            story.extend(table(rows, width, st))
            rows.clear()

    for line in source.splitlines():
        stripped = line.strip()
        if stripped.startswith("%"):
            continue
        if not stripped:
            flush()
        elif stripped.startswith("@title ") or stripped.startswith("@subtitle ") or stripped.startswith("@version "):
            key, value = stripped[1:].split(" ", 1)
            meta[key] = value
        elif stripped.startswith("@pagebreak"):
            flush()
            story.append(PageBreak())
        elif stripped.startswith("@image "):
            flush()
            story.append(picture(root, stripped[len("@image "):], width, st))
        elif stripped.startswith("## "):
            flush()
            story.append(Paragraph(inline(stripped[3:]), st["h2"]))
        elif stripped.startswith("# "):
            flush()
            story.append(Paragraph(inline(stripped[2:]), st["h1"]))
        elif stripped.startswith("- "):
            if paragraph or rows:
                flush()
            bullets.append(stripped[2:])
        elif stripped.startswith("|"):
            if paragraph or bullets:
                flush()
            rows.append([c.strip() for c in stripped.strip("|").split("|")])
        elif bullets:
            bullets[-1] += " " + stripped
        else:
            paragraph.append(stripped)
    flush()

    head = []
    if "title" in meta:
        head.append(Paragraph(inline(meta["title"]), st["title"]))
    if "subtitle" in meta:
        head.append(Paragraph(inline(meta["subtitle"]), st["subtitle"]))
    if "version" in meta:
        head.append(Paragraph(inline(meta["version"]), st["version"]))
    return head + story, meta


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--root", default=".")
    args = parser.parse_args()

    with open(args.source, encoding="utf-8") as f:
        source = f.read()

    st = styles()
    margin = 18 * mm
    width = A4[0] - 2 * margin
    story, meta = parse(source, args.root, width, st)
    title = meta.get("title", "User guide")

    def footer(canvas, doc):
        canvas.saveState()
        canvas.setStrokeColor(RULE)
        canvas.setLineWidth(0.5)
        canvas.line(margin, 12 * mm, A4[0] - margin, 12 * mm)
        canvas.setFont("Helvetica", 8)
        canvas.setFillColor(colors.HexColor("#55595E"))
        canvas.drawString(margin, 8 * mm, "%s - %s" % (title, meta.get("subtitle", "")))
        canvas.drawRightString(A4[0] - margin, 8 * mm, str(doc.page))
        canvas.restoreState()

    out = io.BytesIO()
    doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=margin, rightMargin=margin,
                            topMargin=16 * mm, bottomMargin=18 * mm, title="%s user guide" % title,
                            author="Quillbeck", subject=meta.get("subtitle", ""), creator="Morvalent build",
                            invariant=1)
    doc.build(story, onFirstPage=footer, onLaterPages=footer)
    with open(args.output, "wb") as f:
        f.write(out.getvalue())


if __name__ == "__main__":
    main()
