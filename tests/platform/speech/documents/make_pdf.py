#!/usr/bin/env python3
"""Writes the PDF the document tests read: two pages of Chinese in an embedded CJK font, a
running header and a page number on each, paragraphs broken across lines and across the page,
and two chapter headings. Usage: make_pdf.py OUT.pdf [--password PW]"""
import sys

from reportlab.lib.pagesizes import A5
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def main():
    out = sys.argv[1]
    password = sys.argv[sys.argv.index("--password") + 1] if "--password" in sys.argv else None
    pdfmetrics.registerFont(TTFont("WQY", FONT, subfontIndex=0))
    c = canvas.Canvas(out, pagesize=A5, encrypt=password, invariant=1)
    c.setTitle("风起长安")
    c.setAuthor("李四")
    width, height = A5
    pages = [
        ["第一章 风起", "长安城的春天来得很早，城外的柳树已经发", "芽了。街上的行人很多，商贩们大声地叫卖。", "",
         "他走过朱雀大街，看见一座很高的楼，楼上", "挂着红色的灯笼，风一吹就轻轻地摇"],
        ["动起来。他停下脚步，看了很久。", "", "第二章 云涌", "第二天早上，天空忽然暗了下来。"],
    ]
    for number, lines in enumerate(pages, start=1):
        c.setFont("WQY", 9)
        c.drawString(40, height - 30, "风起长安 · 小说")
        c.drawString(width / 2, 25, str(number))
        c.setFont("WQY", 14)
        y = height - 70
        for line in lines:
            if line:
                c.drawString(40, y, line)
            y -= 24
        c.showPage()
    c.save()


if __name__ == "__main__":
    main()
